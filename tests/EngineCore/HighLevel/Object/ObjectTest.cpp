// The object: reference counts through its links, visibility up the parents, copies, attribute hooks and
// their order, bounds, and the distance-clipping fade.
#include <gtest/gtest.h>

#include <new>
#include <vector>

#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/Dynamics/DYNController.h"
#include "EngineCore/HighLevel/Object/ObjectTestSupport.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Sound/SoundController.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXSkinningData.h"

namespace ObjectTestFile {

namespace {

using namespace Nalvora::EngineCore;
using namespace ObjectTestSupport;
using Strings = std::vector<std::string>;

// Compares the six coordinates one by one with EXPECT_FLOAT_EQ, so a failure names the coordinate
// that differs and rounding within a few units in the last place passes.
void ExpectBox(const Box& box, const Vector3& min, const Vector3& max) {
    EXPECT_FLOAT_EQ(box.min.x, min.x);
    EXPECT_FLOAT_EQ(box.min.y, min.y);
    EXPECT_FLOAT_EQ(box.min.z, min.z);
    EXPECT_FLOAT_EQ(box.max.x, max.x);
    EXPECT_FLOAT_EQ(box.max.y, max.y);
    EXPECT_FLOAT_EQ(box.max.z, max.z);
}

// The caller owns the reference that comes with the new scene and ends its test with Release on
// it.
Scene* NewScene() { return Memory::New<Scene>(kMemoryTagNone); }

// An object in a scene is held twice: by its creator and by the scene link. Once the creator lets
// go, SetScene(nullptr) drops the last reference, and the recorded calls show that both rounds of
// hooks still reach the attributes before they are destroyed.
TEST_F(RecordingFixture, LeavingTheLastSceneDestroysTheObjectAfterItsSceneEnterHooks) {
    Object* object = factory->CreateObject(kTypeShape | kTypeLight, 0);
    Scene* scene = NewScene();
    object->SetScene(scene);
    EXPECT_EQ(object->GetReferenceCount(), 2);
    object->Release();
    // Read after the Release above, so this count still includes the object, which only the scene
    // link now keeps alive.
    const uint32_t live = factory->GetLiveCount();
    // Drops the calls from creation and from entering the scene, so the list below holds only what
    // leaving causes.
    recorder.calls.clear();

    object->SetScene(nullptr);

    EXPECT_EQ(factory->GetLiveCount(), live - 1);
    // The enter hooks run even though the new scene is null. Each round visits light before shape.
    EXPECT_EQ(recorder.calls, (Strings{"light.OnSceneLeave", "shape.OnSceneLeave", "light.OnSceneEnter",
                                       "shape.OnSceneEnter", "light.destroyed", "shape.destroyed"}));
    scene->Release();
}

// The count goes 1 at creation, 2 with the parent link, back to 1 when the creator releases, and 0
// on detaching, which destroys the child.
TEST_F(ObjectFixture, ParentLinksHoldOneReferenceEach) {
    Object* group = factory->CreateObject(kTypeGroup, 0);
    Object* child = factory->CreateObject(0, 0);
    EXPECT_TRUE(child->SetParent(group, true));
    EXPECT_EQ(child->GetReferenceCount(), 2);
    EXPECT_TRUE(child->GetFlags() & kObjectHasParent);
    // Setting the parent it already has reports false and takes no second reference; otherwise the
    // count would reach 3 and the child would outlive the detach below.
    EXPECT_FALSE(child->SetParent(group, true));
    EXPECT_EQ(child->GetReferenceCount(), 2);
    EXPECT_TRUE(Object::IsAncestorOf(group, child));
    EXPECT_FALSE(Object::IsAncestorOf(child, child));
    EXPECT_FALSE(Object::IsAncestorOf(child, group));

    // Moved to (1, 2, 3) under the group: detaching with keepGlobal keeps the world place.
    group->GetTransform().SetTranslation(Vector3(1.0f, 2.0f, 3.0f), kGlobalSpace);
    // The group goes first because the child's world place is built on it: the child's own x of 0
    // plus the group's 1 gives the 1 checked below.
    group->UpdateHierarchyTransforms(false);
    child->UpdateHierarchyTransforms(false);
    EXPECT_FLOAT_EQ(child->GetTransform().GetTranslation(kGlobalSpace).x, 1.0f);

    const uint32_t live = factory->GetLiveCount();
    child->Release();
    EXPECT_EQ(factory->GetLiveCount(), live);
    // This drops the child's last reference, so the call destroys the object it was made on and
    // still returns true. The child pointer must not be used after it.
    EXPECT_TRUE(child->SetParent(nullptr, true));
    EXPECT_EQ(factory->GetLiveCount(), live - 1);
    group->Release();
}

// Visibility needs kObjectVisible on the child and on its parent, while reflection and refraction
// are lost as soon as either of them carries the matching "not" bit. The rows show that the three
// answers are independent: an invisible child can still be reflected.
TEST_F(ObjectFixture, VisibilityReflectionAndRefractionFollowTheAncestors) {
    Object* group = factory->CreateObject(kTypeGroup, 0);
    Object* child = factory->CreateObject(0, 0);
    child->SetParent(group, false);
    struct Case {
        uint32_t groupFlags, childFlags;
        bool visible, reflected, refracted;
    };
    const Case cases[] = {
        {kObjectVisible, kObjectVisible, true, true, true},
        {0, kObjectVisible, false, true, true},
        {kObjectVisible, 0, false, true, true},
        {kObjectVisible | kObjectNotReflected, kObjectVisible, true, false, true},
        {kObjectVisible, kObjectVisible | kObjectNotRefracted, true, true, false},
    };
    for (const Case& c : cases) {
        group->SetFlags(c.groupFlags);
        // SetFlags replaces the whole word, so the parent bit has to be given again. Without it
        // the walk would stop at the child and the group's flags would have no effect.
        child->SetFlags(c.childFlags | kObjectHasParent);
        EXPECT_EQ(child->IsVisible(), c.visible) << c.groupFlags << " " << c.childFlags;
        EXPECT_EQ(child->CanBeReflected(), c.reflected) << c.groupFlags << " " << c.childFlags;
        EXPECT_EQ(child->CanBeRefracted(), c.refracted) << c.groupFlags << " " << c.childFlags;
    }
    // The visibility walk stops at the first object without kObjectHasParent.
    child->SetFlags(kObjectVisible);
    group->SetFlags(0);
    EXPECT_TRUE(child->IsVisible());
    // Puts the parent bit back before the link is undone, so that the flags again agree with the
    // parent the child really has.
    child->SetFlags(kObjectVisible | kObjectHasParent);
    child->SetParent(nullptr, false);
    group->Release();
    child->Release();
}

// The copy starts with a type and a controller that the source lacks, and the source has a parent
// that the copy must not take over. The test therefore shows what CopyFrom replaces as well as
// what it brings along.
TEST_F(ObjectFixture, CopyTakesTheSettingsBitsAndTheSourcesControllersButNoLinkBit) {
    Object* group = factory->CreateObject(kTypeGroup, 0);
    Object* source = factory->CreateObject(kTypeShape, 0);
    source->SetParent(group, false);
    // The current flags are kept in the new value because SetParent has already set the parent bit
    // in them.
    source->SetFlags(source->GetFlags() | kObjectVisible | kObjectForcedInactive | kObjectKeptSetting);
    ASSERT_TRUE(source->CreateSoundController());
    source->GetSoundController()->EnableDopplerEffect(true);
    source->GetSoundController()->SetSpatializationRolloffFactor(3.0f);
    source->SetClippingDistances(5.0f, 9.0f);
    source->GetTransform().SetTranslation(Vector3(4.0f, 0.0f, 0.0f), kParentSpace);

    Object* copy = factory->CreateObject(kTypeLight, 0);
    ASSERT_TRUE(copy->CreateAIController());
    EXPECT_TRUE(copy->CopyFrom(*source, true));

    // The whole word is compared, so the source's kObjectHasParent and the copy's earlier AI
    // controller bit would both show up here if they survived.
    EXPECT_EQ(copy->GetFlags(), static_cast<uint32_t>(kObjectVisible | kObjectForcedInactive | kObjectKeptSetting |
                                                      kObjectHasSoundController));
    EXPECT_EQ(copy->GetAIController(), nullptr);
    ASSERT_NE(copy->GetSoundController(), nullptr);
    EXPECT_TRUE(copy->GetSoundController()->IsDopplerEffectEnabled());
    EXPECT_FLOAT_EQ(copy->GetSoundController()->GetSpatializationRolloffFactor(), 3.0f);
    EXPECT_EQ(copy->GetTypeFlags(), static_cast<uint32_t>(kTypeShape));
    EXPECT_FLOAT_EQ(copy->GetClippingDistanceFar(), 9.0f);
    // The copy takes the local translation of 4 but neither the parent pointer nor the parent
    // flag, and its transform is left dirty so that it is computed again in its new surroundings.
    EXPECT_EQ(copy->GetTransform().parent, nullptr);
    EXPECT_FALSE(copy->GetTransform().HasFlag(kTransformFlagHasParent));
    EXPECT_TRUE(copy->GetTransform().IsDirty());
    EXPECT_FLOAT_EQ(copy->GetTransform().translation.x, 4.0f);

    // The parent link holds a second reference to the source, so it is undone first; then the
    // single Release in the loop brings the count to 0.
    source->SetParent(nullptr, false);
    for (Object* object : {copy, source, group}) object->Release();
}

// The type bits are passed in a mixed order, yet the hooks run in the fixed order of the kinds,
// camera first and projector last.
TEST_F(RecordingFixture, HooksVisitTheAttributesInTypeOrder) {
    Object* object = factory->CreateObject(0, 0);
    Scene* scene = NewScene();
    object->SetScene(scene);
    recorder.calls.clear();

    // Added in a scene: attached before the call returns, never entered.
    object->AddTypeFlags(kTypeProjector | kTypeShape | kTypeCamera | kTypeCollider | kTypeSfx, false);
    EXPECT_EQ(recorder.KindsOf("OnAttached"), (Strings{"camera", "sfx", "shape", "collider", "projector"}));
    EXPECT_TRUE(recorder.KindsOf("OnSceneEnter").empty());

    recorder.calls.clear();
    object->NotifyTransformChanged();
    object->ResetControllers();
    EXPECT_EQ(recorder.KindsOf("OnTransformChanged"), (Strings{"camera", "sfx", "shape", "collider", "projector"}));
    // Both hooks were recorded into the same list; KindsOf separates them by name, so the two
    // orders can be compared directly.
    EXPECT_EQ(recorder.KindsOf("OnSceneReset"), recorder.KindsOf("OnTransformChanged"));

    recorder.calls.clear();
    object->UpdateControllers(0.1f, nullptr);
    object->OnActivate();
    object->OnDeactivate();
    // Five attributes are attached, but the frame update reaches only the sfx one, and activation
    // and deactivation reach only the collider.
    EXPECT_EQ(recorder.calls, (Strings{"sfx.Update", "collider.OnActivate", "collider.OnDeactivate"}));

    recorder.calls.clear();
    // The object has no light, so asking to remove one records nothing; only the shape is
    // destroyed and the other four type bits stay.
    object->RemoveTypeFlags(kTypeShape | kTypeLight, false);
    EXPECT_EQ(recorder.calls, (Strings{"shape.destroyed"}));
    EXPECT_EQ(object->GetTypeFlags(), static_cast<uint32_t>(kTypeProjector | kTypeCamera | kTypeCollider | kTypeSfx));

    // The scene link holds a reference, so the object has to leave the scene before the creator's
    // Release can be the last one.
    object->SetScene(nullptr);
    object->Release();
    scene->Release();
}

// Every type bit is set, so each kind could be asked, but camera and collider never are. Shape and
// occluder answer false and are passed over; group is the first to answer true, and from then on
// each box is merged whatever its kind answers.
TEST_F(RecordingFixture, BoundsAskTheKindsInTheirOwnOrderAndMergeAfterTheFirstAnswer) {
    Object* object = factory->CreateObject(0xFFFFFFFFu, 0);
    recorder.answers[kObjectAttributesGroup] = true;
    recorder.boxes[kObjectAttributesGroup] = Box(Vector3(0, 0, 0), Vector3(2, 2, 2));
    recorder.answers[kObjectAttributesLight] = false;  // ignored after the first answer; its box still merges
    recorder.boxes[kObjectAttributesLight] = Box(Vector3(-1, 1, 1), Vector3(1, 3, 1));
    recorder.calls.clear();

    object->UpdateBoundingBox();

    EXPECT_EQ(recorder.KindsOf("box"),
              (Strings{"shape", "occluder", "group", "sensor", "light", "reflector", "projector", "sfx"}));
    // Group (0, 0, 0)-(2, 2, 2) merged with light (-1, 1, 1)-(1, 3, 1) gives (-1, 0, 0)-(2, 3, 2).
    // That is a size of (3, 3, 2), so the sphere's radius is half of sqrt(22), about 2.35, around
    // the centre (0.5, 1.5, 1).
    ExpectBox(object->GetBoundingBox(), Vector3(-1, 0, 0), Vector3(2, 3, 2));
    EXPECT_FLOAT_EQ(object->GetBoundingSphere().center.x, 0.5f);
    EXPECT_FLOAT_EQ(object->GetBoundingSphere().radius, Vector3(3, 3, 2).GetLength() * 0.5f);
    // The distance runs from the object's origin to the centre of the box: sqrt(0.25 + 2.25 + 1),
    // about 1.87.
    EXPECT_FLOAT_EQ(object->GetCenterDistance(), Vector3(0.5f, 1.5f, 1.0f).GetLength());
    EXPECT_EQ(object->GetState() & kObjectStateBoundsChanged, 0u);
    object->Release();
}

// Both kinds answer true but leave their boxes at the default, so there is no extent to use. The
// object then gets a cube of side 1 centred on its world position: x = 10 gives 9.5 to 10.5.
TEST_F(RecordingFixture, AttributesAnsweringAZeroBoxGiveTheUnitCubeAroundTheWorldPosition) {
    Object* object = factory->CreateObject(kTypeShape | kTypeSensor, 0);
    recorder.answers[kObjectAttributesShape] = true;
    recorder.answers[kObjectAttributesSensor] = true;
    object->GetTransform().SetTranslation(Vector3(10.0f, -2.0f, 4.0f), kGlobalSpace);
    object->MarkTransformChanged(true, true);
    EXPECT_TRUE(object->GetState() & kObjectStateBoundsChanged);

    // No explicit UpdateBoundingBox is needed here: with the bounds marked as changed, the
    // transform update computes them again.
    EXPECT_TRUE(object->UpdateHierarchyTransforms(false));

    ExpectBox(object->GetBoundingBox(), Vector3(9.5f, -2.5f, 3.5f), Vector3(10.5f, -1.5f, 4.5f));
    // Half the diagonal of a unit cube is sqrt(3) / 2, about 0.866.
    EXPECT_NEAR(object->GetBoundingSphere().radius, 0.866f, 1e-3f);
    object->Release();
}

// The factor moves by timeStep / fadeTime per update and stays within 0 to 1. Both limits are
// inclusive: at 100 the object fades in, at 125 it fades out, and in between no new fade starts.
TEST_F(ObjectFixture, DistanceClippingFades) {
    // One call of UpdateDistanceFactor and the factor expected right after it. Each step builds on
    // the state left by the one before, so the order of the steps matters.
    struct Step {
        float distance, timeStep, factor;
    };
    // With a fade time of 0.5, a step of 0.125 moves the factor by 0.25. An interrupted fade does
    // not go on from where it stood: at 0.5 on the way out, coming near again gives 0 + 0.25 =
    // 0.25, not 0.75; the other way round gives 1 - 0.25 = 0.75.
    struct Case {
        const char* name;
        float fadeTime;
        std::vector<Step> steps;
    };
    // Near 100, far 125 (the defaults); the factor starts at 0.
    const Case cases[] = {
        {"no fade time switches at the limits",
         0.0f,
         {{110, 0.1f, 0}, {100, 0.1f, 1}, {124, 0.1f, 1}, {125, 0.1f, 0}, {101, 0.1f, 0}}},
        {"fade in over half a second",
         0.5f,
         {{50, 0.125f, 0.25f}, {50, 0.125f, 0.5f}, {50, 0.125f, 0.75f}, {50, 0.125f, 1}, {50, 0.125f, 1}}},
        {"between the limits a started fade goes on",
         0.5f,
         {{50, 0.125f, 0.25f}, {110, 0.125f, 0.5f}, {110, 0.5f, 1}, {110, 0.5f, 1}}},
        {"a fade in that interrupts a fade out restarts from 0",
         0.5f,
         {{50, 1000, 1}, {200, 0.25f, 0.5f}, {50, 0.125f, 0.25f}}},
        {"a fade out that interrupts a fade in restarts from 1",
         0.5f,
         {{50, 0.25f, 0.5f}, {200, 0.125f, 0.75f}}},
        {"a step of 1000 completes any fade", 0.5f, {{50, 1000, 1}, {200, 1000, 0}, {50, 1000, 1}}},
    };
    for (const Case& c : cases) {
        // A new object for each case, so that the factor starts at 0 and no half-finished fade
        // carries over.
        Object* object = factory->CreateObject(0, 0);
        object->SetClippingFadeTime(c.fadeTime);
        // Near enough and long enough to complete a fade, but without the clipping flag the factor
        // must not move.
        object->UpdateDistanceFactor(50, 1000);
        EXPECT_FLOAT_EQ(object->GetClippingFadeFactor(), 0.0f) << "without kObjectDistanceClipping";
        object->SetFlags(kObjectDistanceClipping);
        for (size_t i = 0; i < c.steps.size(); ++i) {
            object->UpdateDistanceFactor(c.steps[i].distance, c.steps[i].timeStep);
            EXPECT_FLOAT_EQ(object->GetClippingFadeFactor(), c.steps[i].factor) << c.name << ", step " << i;
        }
        object->Release();
    }
}

// Follows each optional part through its life: a type bit goes with an attribute object, a flag
// bit with a controller, and a getter returns null when the part is not there.
TEST_F(ObjectFixture, ControllersAndAttributesComeAndGoWithTheirBits) {
    Object* object = factory->CreateObject(kTypeCamera | kTypeGroup, 0);
    EXPECT_NE(object->GetCameraAttributes(), nullptr);
    EXPECT_NE(object->GetGroupAttributes(), nullptr);
    EXPECT_EQ(object->GetLightAttributes(), nullptr);
    EXPECT_EQ(object->GetGroupAttributes()->GetOwner(), object);

    // Masks the five controller bits out of the flags, so other bits that are set do not disturb
    // the comparisons.
    const uint32_t bits = kObjectHasAIController | kObjectHasAnimController | kObjectHasNAVController |
                          kObjectHasDYNController | kObjectHasSoundController;
    ASSERT_TRUE(object->CreateAIController() && object->CreateAnimController() && object->CreateNAVController() &&
                object->CreateDYNController() && object->CreateSoundController());
    EXPECT_EQ(object->GetFlags() & bits, bits);
    EXPECT_EQ(object->GetDYNController()->GetOwner(), object);
    // Creating one again keeps the controller in place (LeakSanitizer would see a replaced one).
    AnimController* const anim = object->GetAnimController();
    ASSERT_TRUE(object->CreateAnimController());
    EXPECT_EQ(object->GetAnimController(), anim);

    // A physics frame ends with nothing pending; a transform change then marks the body to follow.
    object->GetDYNController()->InterpolatePose(0.0f);
    ASSERT_EQ(object->GetDYNController()->GetDirtyFlags(), 0u);
    object->NotifyTransformChanged();
    EXPECT_TRUE(object->GetDYNController()->GetDirtyFlags() & kDYNDirtyTransform);

    object->DestroyNAVController();
    object->DestroyAIController();
    // Two of the five bits are gone; the anim, DYN and sound controllers stay until the object
    // itself is destroyed.
    EXPECT_EQ(object->GetFlags() & bits, bits & ~(kObjectHasNAVController | kObjectHasAIController));
    EXPECT_EQ(object->GetNAVController(), nullptr);

    object->RemoveTypeFlags(Object::kAllTypes, true);
    EXPECT_EQ(object->GetTypeFlags(), 0u);
    EXPECT_EQ(object->GetCameraAttributes(), nullptr);
    object->Release();  // the remaining controllers go with the object (LeakSanitizer checks)
}

// Binding goes by joint key, while the skinning data is read by index: key 0xA is joint 0 and key
// 0xB is joint 1, in the order they were added. The joint keeps a pointer to the child's
// transform, so each change of key or parent has to take that pointer out again.
TEST_F(ObjectFixture, JointBindingAttachesTheTransformToTheParentsSkinnedJoint) {
    Resource* resource = nullptr;
    ASSERT_TRUE(GFXSkeleton::Create(&resource));
    GFXSkeleton* skeleton = static_cast<GFXSkeleton*>(resource);
    skeleton->AddJoint(0xA);
    skeleton->AddJoint(0xB);
    GFXMesh* mesh = GFXMesh::Create();
    mesh->SetSkeleton(skeleton);
    // The mesh keeps the skeleton alive from here on, so the creator's reference can go; the same
    // happens with the mesh once the shape has it.
    skeleton->Release();
    Object* parent = factory->CreateObject(kTypeShape | kTypeGroup, 0);
    ASSERT_TRUE(parent->GetShapeAttributes()->SetMesh(mesh));
    mesh->Release();
    // Has to stop the test on failure, because the next line dereferences the pointer.
    ASSERT_NE(parent->GetShapeAttributes()->GetMeshInstance()->GetSkinningData(), nullptr);
    GFXSkinningData& skinning = *parent->GetShapeAttributes()->GetMeshInstance()->GetSkinningData();
    Object* child = factory->CreateObject(0, 0);
    child->SetParent(parent, false);
    const GFXSkinningData::JointState& b = skinning.GetJoint(1);

    child->SetParentSkeletonJoint(0xB);
    ASSERT_EQ(b.attachedTransforms.GetCount(), 1u);
    EXPECT_EQ(b.attachedTransforms[0], &child->GetTransform());
    EXPECT_EQ(b.flags & GFXSkinningData::kJointHasAttachedTransforms, GFXSkinningData::kJointHasAttachedTransforms);

    // A key the skeleton does not know is kept, and nothing follows it.
    child->SetParentSkeletonJoint(0xC);
    // The child has left joint B although no joint was found to replace it, and the flag is
    // cleared together with the last attached transform.
    EXPECT_TRUE(b.attachedTransforms.IsEmpty());
    EXPECT_EQ(b.flags & GFXSkinningData::kJointHasAttachedTransforms, 0u);
    EXPECT_EQ(child->GetParentSkeletonJoint(), 0xCu);
    EXPECT_TRUE(child->GetFlags() & kObjectBoundToParentJoint);

    // Leaving the parent unbinds first.
    child->SetParentSkeletonJoint(0xA);
    EXPECT_EQ(skinning.GetJoint(0).attachedTransforms.GetCount(), 1u);
    // Detaching also resets the key to kNoParentJoint and clears the bound flag, so nothing of the
    // old binding is left for a later parent.
    child->SetParent(nullptr, false);
    EXPECT_TRUE(skinning.GetJoint(0).attachedTransforms.IsEmpty());
    EXPECT_EQ(child->GetParentSkeletonJoint(), Object::kNoParentJoint);
    EXPECT_FALSE(child->GetFlags() & kObjectBoundToParentJoint);

    // Without a parent only the key is recorded.
    child->SetParentSkeletonJoint(0xB);
    EXPECT_TRUE(b.attachedTransforms.IsEmpty());
    EXPECT_EQ(child->GetParentSkeletonJoint(), 0xBu);
    child->Release();
    parent->Release();
}

// A joint holds plain pointers to the transforms attached to it. An object destroyed while bound
// must take its own out, or the next pose would write into freed memory.
TEST_F(ObjectFixture, AnObjectDestroyedWhileBoundLeavesItsJointBeforeTheNextPose) {
    Resource* resource = nullptr;
    ASSERT_TRUE(GFXSkeleton::Create(&resource));
    GFXSkeleton* skeleton = static_cast<GFXSkeleton*>(resource);
    skeleton->AddJoint(0xA);
    GFXMesh* mesh = GFXMesh::Create();
    mesh->SetSkeleton(skeleton);
    skeleton->Release();
    Object* parent = factory->CreateObject(kTypeShape, 0);
    ASSERT_TRUE(parent->GetShapeAttributes()->SetMesh(mesh));
    mesh->Release();
    GFXSkinningData& skinning = *parent->GetShapeAttributes()->GetMeshInstance()->GetSkinningData();
    Object* kept = factory->CreateObject(0, 0);
    Object* destroyed = factory->CreateObject(0, 0);
    // Both children share joint 0, so the test can tell removing one entry from emptying the whole
    // list.
    for (Object* child : {kept, destroyed}) {
        child->SetParent(parent, false);
        child->SetParentSkeletonJoint(0xA);
    }
    ASSERT_EQ(skinning.GetJoint(0).attachedTransforms.GetCount(), 2u);
    // The creator's reference, then the parent link's: the object goes while it is still bound.
    destroyed->Release();
    // Returns the count that is left; 0 means the object is gone, and its pointer must not be used
    // any more.
    ASSERT_EQ(destroyed->Release(), 0);
    ASSERT_EQ(skinning.GetJoint(0).attachedTransforms.GetCount(), 1u);
    EXPECT_EQ(skinning.GetJoint(0).attachedTransforms[0], &kept->GetTransform());
    // The flag stays up because the kept child is still attached; it falls only when that one
    // leaves, as checked at the end.
    EXPECT_EQ(skinning.GetJoint(0).flags & GFXSkinningData::kJointHasAttachedTransforms,
              GFXSkinningData::kJointHasAttachedTransforms);

    // The next pose moves the remaining object only.
    skinning.SetControlMode(GFXSkinningData::kControlWrite);
    skinning.SetJointLocalTranslation(0, Vector3(1.0f, 2.0f, 3.0f));
    // This is the step that passes the joint's pose on to the attached transforms; setting the
    // local translation comes before it.
    skinning.UpdateJointMatrices();
    EXPECT_EQ(kept->GetTransform().translation, Vector3(1.0f, 2.0f, 3.0f));
    kept->SetParent(nullptr, false);
    EXPECT_EQ(skinning.GetJoint(0).flags & GFXSkinningData::kJointHasAttachedTransforms, 0u);
    kept->Release();
    parent->Release();
}

// The single joint is moved 40 units up, so a box that ignored the pose would not reach it. The
// reset must then undo the pose completely.
TEST_F(ObjectFixture, ASkinnedShapesBoxHoldsItsJointsAndAControllerResetRestoresTheBindPose) {
    Resource* resource = nullptr;
    ASSERT_TRUE(GFXSkeleton::Create(&resource));
    GFXSkeleton* skeleton = static_cast<GFXSkeleton*>(resource);
    skeleton->AddJoint(0xA);
    GFXMesh* mesh = GFXMesh::Create();
    mesh->SetSkeleton(skeleton);
    skeleton->Release();
    Object* object = factory->CreateObject(kTypeShape, 0);
    ASSERT_TRUE(object->GetShapeAttributes()->SetMesh(mesh));
    mesh->Release();
    GFXSkinningData& skinning = *object->GetShapeAttributes()->GetMeshInstance()->GetSkinningData();
    skinning.SetControlMode(GFXSkinningData::kControlWrite);
    skinning.SetJointLocalTranslation(0, Vector3(0.0f, 40.0f, 0.0f));
    skinning.UpdateJointMatrices();
    Box box;
    ASSERT_TRUE(object->GetShapeAttributes()->GetBoundingBox(box));
    // Only a lower bound is checked: the box has to hold the joint but may reach beyond it.
    EXPECT_GE(box.max.y, 40.0f);

    object->ResetControllers();
    // UpdateJointMatrices is not called again after the reset, so ResetControllers alone has to
    // bring back both the joint's translation and its skinning matrix.
    EXPECT_EQ(skinning.GetJoint(0).translation, Vector3());
    EXPECT_EQ(skinning.GetSkinningMatrix(0), Matrix44());
    object->Release();
}

}  // namespace

}  // namespace ObjectTestFile
