// The controller's frame step on real objects: the evaluation throttle, fades and cursors by playback mode with
// the carried object-channel displacement; the blend of the layers into the owner's transform and into the joints
// of a skinned mesh, the unseen-mesh rule, and an evaluation that allocates nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "EngineCore/HighLevel/Animation/AnimBank.h"
#include "EngineCore/HighLevel/Animation/AnimClip.h"
#include "EngineCore/HighLevel/Animation/AnimController.h"
#include "EngineCore/HighLevel/Object/ObjectTestSupport.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderable.h"
#include "EngineCore/LowLevel/Graphics/GFXSkeleton.h"
#include "EngineCore/LowLevel/Graphics/GFXSkinningData.h"

namespace {

using namespace Nalvora::EngineCore;
using Controller = AnimController;

// Drives AnimController on real objects and compares the results with values worked out by hand.
// ClipBuilder makes clips and AddClip files them in the bank; Animate gives an object a controller
// on that bank, and SkinnedObject adds a mesh with a skeleton to pose. Update first evaluates the
// layers at their present cursors and then moves the cursors, so a movement shows in the owner one
// update later. Tests of the blend alone call ApplyObjectChannel or ApplySkeleton directly, which
// leaves the cursors where they are. The fixture owns the objects and the bank and releases them
// after each test.
constexpr float kPi = 3.14159265f;

void ExpectNear(const Vector3& expected, const Vector3& actual, float tolerance = 1e-5f) {
    EXPECT_NEAR(expected.x, actual.x, tolerance);
    EXPECT_NEAR(expected.y, actual.y, tolerance);
    EXPECT_NEAR(expected.z, actual.z, tolerance);
}

Quaternion TurnAboutZ(float degrees) {
    Quaternion q;
    q.SetAxisAngle(Vector3(0.0f, 0.0f, 1.0f), degrees * kPi / 180.0f);
    return q;
}

// A clip built key by key: channels by name, each track of the kind with its keys.
class ClipBuilder {
public:
    // Create hands out a reference that the builder does not release. AddClip gives it up once the
    // bank holds its own, so a builder is passed to AddClip exactly once, after which the clip
    // lives as long as the bank keeps it.
    ClipBuilder() {
        Resource* resource = nullptr;
        EXPECT_TRUE(AnimClip::Create(&resource));
        m_clip = static_cast<AnimClip*>(resource);
    }
    AnimClip* Get() const { return m_clip; }

    ClipBuilder& Vectors(const char* channel, uint32_t kind, std::initializer_list<std::pair<uint32_t, Vector3>> keys) {
        AnimCurve& curve = Track(channel, kind);
        curve.SetKind(kAnimCurveVector3);
        for (const auto& key : keys) EXPECT_TRUE(curve.AddKey(key.first, key.second));
        // The keys go straight into the curve, so the clip's frame range is worked out again after
        // each batch. The loop and end positions of the playback tests depend on it.
        m_clip->UpdateKeyFrameRange();
        return *this;
    }
    ClipBuilder& Rotations(const char* channel, std::initializer_list<std::pair<uint32_t, Quaternion>> keys) {
        AnimCurve& curve = Track(channel, kAnimTrackRotation);
        curve.SetKind(kAnimCurveQuaternion);
        for (const auto& key : keys) EXPECT_TRUE(curve.AddKey(key.first, key.second));
        m_clip->UpdateKeyFrameRange();
        return *this;
    }
    ClipBuilder& Translations(const char* channel, std::initializer_list<std::pair<uint32_t, Vector3>> keys) {
        return Vectors(channel, kAnimTrackTranslation, keys);
    }

private:
    AnimCurve& Track(const char* name, uint32_t kind) {
        const uint32_t key = AnimClip::GetChannelKey(String(name));
        // A channel is added only the first time its name is used, so calls for translation,
        // rotation and scale of one name fill the same channel.
        if (m_clip->FindChannel(key) == nullptr) {
            EXPECT_TRUE(m_clip->AddChannel(String(name)));
        }
        AnimChannel* channel = m_clip->FindChannel(key);
        // The result is ignored because AddTrack refuses a kind the channel already has, and
        // FindTrack then returns the existing track. The returned curve is used up before the next
        // call to Track, which may move the tracks.
        channel->AddTrack(kind);
        return channel->FindTrack(kind)->GetCurve();
    }

    AnimClip* m_clip = nullptr;
};

// The Kernel up, a bank the test fills, and helpers that give an object a controller playing it.
class AnimControllerUpdate : public ObjectTestSupport::ObjectFixture {
protected:
    void SetUp() override {
        ObjectFixture::SetUp();
        Resource* resource = nullptr;
        ASSERT_TRUE(AnimBank::Create(&resource));
        bank = static_cast<AnimBank*>(resource);
    }
    void TearDown() override {
        // Objects go in reverse order of creation, then the bank their controllers play, and the
        // base fixture comes down last.
        for (auto it = objects.rbegin(); it != objects.rend(); ++it) (*it)->Release();
        bank->Release();
        // One test points the engine time at a local variable that is gone by now; clearing the
        // pointer keeps later tests from reading it.
        GFXRenderable::SetEngineTimeForTests(nullptr);
        ObjectFixture::TearDown();
    }

    // The clip under the index (the bank keeps the reference).
    void AddClip(uint32_t index, ClipBuilder& builder) {
        // The order matters: the bank takes its reference before the builder's is released, or the
        // clip would be destroyed in between.
        bank->SetClip(index, builder.Get());
        builder.Get()->Release();
    }
    Object* NewObject(uint32_t types) {
        Object* object = factory->CreateObject(types, 0);
        // The list holds the object's creation reference until TearDown, so tests use the pointer
        // without releasing it.
        objects.push_back(object);
        return object;
    }
    // An object of the types whose controller plays the bank, with the object channel "Root" when asked.
    Controller& Animate(Object* object, const char* objectChannel = "") {
        EXPECT_TRUE(object->CreateAnimController());
        // The controller belongs to its object, so the returned reference stays good until
        // TearDown releases the object.
        Controller& controller = *object->GetAnimController();
        controller.SetAnimBank(bank);
        controller.SetObjectChannel(String(objectChannel));
        return controller;
    }

    AnimBank* bank = nullptr;
    std::vector<Object*> objects;
};

// A shape object of a skinned mesh whose skeleton has the joints (bind translation i + 1 along Y, a bind turn
// and bind scale 2 for joint i), and its skinning data.
class SkinnedObject {
public:
    SkinnedObject(Object* object, std::initializer_list<const char*> joints) : m_object(object) {
        Resource* resource = nullptr;
        EXPECT_TRUE(GFXSkeleton::Create(&resource));
        GFXSkeleton* skeleton = static_cast<GFXSkeleton*>(resource);
        float i = 0.0f;
        for (const char* name : joints) {
            EXPECT_TRUE(skeleton->AddJoint(String(name)));
            GFXSkeleton::Joint& joint = skeleton->GetJoint(Index(skeleton, name));
            // The bind values differ from zero and from the identity, so a fallback to the bind
            // pose can be told from a cleared joint. The first joint gets (0, 1, 0) and the second
            // (0, 2, 0).
            joint.bindTranslation = Vector3(0.0f, i + 1.0f, 0.0f);
            joint.bindRotation = TurnAboutZ(10.0f);
            joint.bindScale = Vector3(2.0f, 2.0f, 2.0f);
            i += 1.0f;
        }
        // The model-space pose is derived from the local bind values, so it is computed once they
        // are all set.
        skeleton->ComputeModelSpaceBindPose();
        GFXMesh* mesh = GFXMesh::Create();
        mesh->SetSkeleton(skeleton);
        // The mesh holds the skeleton and the shape holds the mesh, so both creation references
        // are given up here and the object's release frees the chain.
        skeleton->Release();
        EXPECT_TRUE(object->GetShapeAttributes()->SetMesh(mesh));
        mesh->Release();
    }
    GFXMeshInstance* Instance() const { return m_object->GetShapeAttributes()->GetMeshInstance(); }
    GFXSkinningData& Skinning() const { return *Instance()->GetSkinningData(); }
    const GFXSkinningData::JointState& Joint(const char* name) const {
        return Skinning().GetJoint(Index(Skinning().GetSkeleton(), name));
    }
    const GFXSkeleton::Joint& Bind(const char* name) const {
        return Skinning().GetSkeleton()->GetJoint(Index(Skinning().GetSkeleton(), name));
    }
    // Writes a pose input of the joint outside the controller.
    void SetTranslation(const char* name, const Vector3& value) const {
        // Write control is taken before the joint is set, and the matrices are updated afterwards,
        // so the pose the controller finds is complete and not half changed.
        Skinning().SetControlMode(GFXSkinningData::kControlWrite);
        Skinning().SetJointLocalTranslation(static_cast<uint8_t>(Index(Skinning().GetSkeleton(), name)), value);
        Skinning().UpdateJointMatrices();
    }

private:
    static uint32_t Index(const GFXSkeleton* skeleton, const char* name) {
        uint32_t index = 0;
        // Joints and clip channels are matched by the same key made from the name. A missing joint
        // fails the expectation and yields index 0.
        EXPECT_TRUE(skeleton->FindJoint(AnimClip::GetChannelKey(String(name)), index));
        return index;
    }
    Object* m_object;
};

// --- Playback ---

TEST_F(AnimControllerUpdate, PlaybackModesFadesAndSteps) {
    // T(c): 0 at frame 0, 1 at 5, 4 at 10 (along X): T(10) - T(9.5) + T(0.5) - T(0) = 0.3 + 0.1.
    ClipBuilder walk;
    walk.Translations("Root", {{0, Vector3(0, 0, 0)}, {5, Vector3(1, 0, 0)}, {10, Vector3(4, 0, 0)}});
    AddClip(0, walk);

    struct Case {
        const char* name;
        uint32_t mode;
        float cursor;
        float step;
        float cursorAfter;
        uint8_t flagsAfter;  // layer flags after the update
    };
    // At the default speed a step of 1/60 s is one frame. Loop: 9.5 + 1 = 10.5, less the length 10
    // is 0.5. Mirrored: 10.5 is reflected at 10 to 9.5, and bit 0x01 is cleared because the layer
    // now runs backwards; the reversed modes leave that bit set. Once: 9.9 + 1 is held at 10.
    const Case cases[] = {
        {"loop wraps", Controller::kPlaybackModeLoop, 9.5f, 1.0f / 60.0f, 0.5f, 0x0D},
        {"loop reversed wraps", Controller::kPlaybackModeLoopReversed, 0.5f, 1.0f / 60.0f, 9.5f, 0x0D},
        {"once stops at the end", Controller::kPlaybackModeOnce, 9.9f, 1.0f / 60.0f, 10.0f, 0x0D},
        {"once reversed stops at the start", Controller::kPlaybackModeOnceReversed, 0.1f, 1.0f / 60.0f, 0.0f, 0x0D},
        {"mirrored turns back", Controller::kPlaybackModeLoopMirrored, 9.5f, 1.0f / 60.0f, 9.5f, 0x0C},
        {"a mode above 4 stays", 7, 4.0f, 1.0f / 60.0f, 4.0f, 0x0D},
        {"a zero step moves nothing", Controller::kPlaybackModeLoop, 4.0f, 0.0f, 4.0f, 0x0D},
        {"a step that is no number moves nothing", Controller::kPlaybackModeLoop, 4.0f, std::nanf(""), 4.0f, 0x0D},
        {"an infinite step moves nothing", Controller::kPlaybackModeLoop, 4.0f, INFINITY, 4.0f, 0x0D},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Controller& controller = Animate(NewObject(kTypeDummy), "Root");
        controller.SetPlaybackMode(0, c.mode);
        controller.SetPlaybackCursor(0, c.cursor);
        // A second layer is set to fade from 0 to 1 over two seconds, to show whether a bad step
        // leaks into the levels as well as the cursors.
        controller.SetPlaybackLevel(1, 1.0f, 2.0f);
        EXPECT_TRUE(controller.Update(c.step, nullptr, false));
        EXPECT_NEAR(c.cursorAfter, controller.GetLayer(0)->cursor, 1e-5f);
        EXPECT_EQ(c.flagsAfter, controller.GetLayer(0)->flags);
        // Every update without a camera evaluates.
        EXPECT_EQ(0.0f, controller.GetTimeSinceEvaluation());
        // With a step that is NaN or infinite the level has to stay exactly 0; a NaN taken in once
        // would never leave the level again.
        if (!std::isfinite(c.step)) {
            EXPECT_EQ(0.0f, controller.GetLayer(1)->level);
        }
    }

    // A Once layer resting at its end is stopped by the next update and no longer takes part.
    Controller& once = Animate(NewObject(kTypeDummy), "Root");
    once.SetPlaybackMode(0, Controller::kPlaybackModeOnce);
    once.SetPlaybackCursor(0, 9.9f);
    once.SetPlaybackSpeed(0, 60.0f);
    // The update that reaches the end leaves the layer active, so its last frame is still applied.
    // Only the next update, which finds the cursor already resting there, sets the stop bit 0x02
    // and turns 0x0D into 0x0F.
    once.Update(1.0f / 60.0f, nullptr, false);
    EXPECT_FLOAT_EQ(10.0f, once.GetLayer(0)->cursor);
    EXPECT_TRUE(once.ApplyObjectChannel(0.0f));
    once.Update(1.0f / 60.0f, nullptr, false);
    EXPECT_EQ(0x0F, once.GetLayer(0)->flags);
    EXPECT_FALSE(once.ApplyObjectChannel(0.0f));
    // Without kBlendLayerIgnoreIfCursorOutOfRange the resting layer plays on.
    once.SetPlaybackIgnoreIfCursorOutOfRange(0, false);
    once.Update(1.0f / 60.0f, nullptr, false);
    EXPECT_EQ(0x05, once.GetLayer(0)->flags);
}

TEST_F(AnimControllerUpdate, LoopWrapsCarryTheObjectChannelsDisplacement) {
    ClipBuilder walk;
    walk.Translations("Root", {{0, Vector3(0, 0, 0)}, {5, Vector3(1, 0, 0)}, {10, Vector3(4, 0, 0)}});
    AddClip(0, walk);
    Object* object = NewObject(kTypeDummy);
    Controller& controller = Animate(object, "Root");
    controller.SetFlags(controller.GetFlags() | kAnimControllerIncrementalTranslation);
    controller.SetPlaybackCursor(0, 9.5f);
    // Setting the cursor samples the root at once, so a jump does not count as movement. At 9.5
    // the value is 1 + 3 * 4.5 / 5 = 3.7.
    ExpectNear(Vector3(3.7f, 0, 0), controller.GetLayer(0)->lastRootTranslation);

    // The evaluation at 9.5 finds no movement, then the cursor wraps to 0.5. The carry collects
    // the rest of the old pass, 4 - 3.7 = 0.3, and the start of the new one, 0.1 - 0 = 0.1.
    // Without it the plain difference 0.1 - 3.7 would throw the owner back.
    controller.Update(1.0f / 60.0f, nullptr, false);
    EXPECT_NEAR(0.5f, controller.GetLayer(0)->cursor, 1e-5f);
    ExpectNear(Vector3(0.4f, 0, 0), controller.GetLayer(0)->rootTranslationCarry);
    ExpectNear(Vector3(0.1f, 0, 0), controller.GetLayer(0)->lastRootTranslation);
    // The next evaluation, at 0.5, moves the owner by the carry.
    const Vector3 before = object->GetTransform().translation;
    controller.Update(1.0f / 60.0f, nullptr, false);
    ExpectNear(Vector3(0.4f, 0, 0), object->GetTransform().translation - before);
    // The carry is used up by the evaluation that applies it; left in place it would move the
    // owner again on the next update.
    ExpectNear(Vector3(), controller.GetLayer(0)->rootTranslationCarry);

    // A mirrored turn resamples the last root translation instead: 8.5 on by 2 turns back to 9.5.
    controller.SetPlaybackMode(0, Controller::kPlaybackModeLoopMirrored);
    controller.SetPlaybackSpeed(0, 120.0f);
    controller.SetPlaybackCursor(0, 8.5f);
    ExpectNear(Vector3(3.1f, 0, 0), controller.GetLayer(0)->lastRootTranslation);
    // At 120 frames per second the step is two frames: 8.5 + 2 = 10.5, reflected to 9.5, where the
    // root is at 3.7 again.
    controller.Update(1.0f / 60.0f, nullptr, false);
    EXPECT_NEAR(9.5f, controller.GetLayer(0)->cursor, 1e-5f);
    ExpectNear(Vector3(3.7f, 0, 0), controller.GetLayer(0)->lastRootTranslation);
}

TEST_F(AnimControllerUpdate, FadesLandOnTheTarget) {
    Controller controller;
    // The rate is the level difference over the fade time, 1 / 2 = 0.5 per second. Six steps of
    // 0.3 s give 0.9 and the seventh would give 1.05, so the level is set to exactly 1 and the
    // rate to 0. Fades run without a bank or an owner.
    controller.SetPlaybackLevel(1, 1.0f, 2.0f);
    EXPECT_FLOAT_EQ(0.5f, controller.GetLayer(1)->levelRate);
    for (int i = 0; i < 6; ++i) controller.AdvanceLayers(0.3f);
    EXPECT_NEAR(0.9f, controller.GetLayer(1)->level, 1e-5f);
    controller.AdvanceLayers(0.3f);
    EXPECT_EQ(1.0f, controller.GetLayer(1)->level);
    EXPECT_EQ(0.0f, controller.GetLayer(1)->levelRate);
    // Fading out lands on 0 the same way.
    controller.SetPlaybackLevel(1, 0.0f, 0.5f);
    // A step of 1 s is twice the fade time, so the level would pass below 0 and is held there.
    controller.AdvanceLayers(1.0f);
    EXPECT_EQ(0.0f, controller.GetLayer(1)->level);
}

TEST_F(AnimControllerUpdate, DisabledOrBanklessControllersDoNothing) {
    ClipBuilder walk;
    walk.Translations("Root", {{0, Vector3(0, 0, 0)}, {10, Vector3(4, 0, 0)}});
    AddClip(0, walk);
    Object* object = NewObject(kTypeDummy);
    Controller& disabled = Animate(object, "Root");
    disabled.SetPlaybackCursor(0, 5.0f);
    disabled.SetFlags(disabled.GetFlags() & ~kAnimControllerPlaybackEnabled);
    // Even a forced update leaves a disabled controller's cursor and owner alone, and still
    // returns true.
    EXPECT_TRUE(disabled.Update(0.5f, nullptr, true));
    EXPECT_FLOAT_EQ(5.0f, disabled.GetLayer(0)->cursor);
    EXPECT_EQ(Vector3(), object->GetTransform().translation);

    Controller& bankless = Animate(NewObject(kTypeDummy), "Root");
    bankless.SetAnimBank(nullptr);
    bankless.SetPlaybackCursor(0, 5.0f);
    EXPECT_TRUE(bankless.Update(0.5f, nullptr, true));
    EXPECT_FLOAT_EQ(5.0f, bankless.GetLayer(0)->cursor);

    // A zero step evaluates (the owner takes the clip's place) and moves no cursor.
    object = NewObject(kTypeDummy);
    Controller& forced = Animate(object, "Root");
    forced.SetPlaybackCursor(0, 5.0f);
    EXPECT_TRUE(forced.Update(0.0f, nullptr, true));
    EXPECT_FLOAT_EQ(5.0f, forced.GetLayer(0)->cursor);
    // The evaluation is at frame 5, halfway from 0 to 4 over ten frames, which puts the owner at
    // 2.
    ExpectNear(Vector3(2.0f, 0, 0), object->GetTransform().translation);
}

TEST_F(AnimControllerUpdate, TheThrottleFollowsTheOwnersSizeOnTheScreen) {
    ClipBuilder walk;
    walk.Translations("Root", {{0, Vector3(0, 0, 0)}, {10, Vector3(4, 0, 0)}});
    AddClip(0, walk);
    Object* camera = NewObject(kTypeCamera);
    camera->GetTransform().SetTranslation(Vector3(0.0f, 0.0f, 10.0f), kGlobalSpace);
    camera->UpdateHierarchyTransforms(true);

    struct Case {
        const char* name;
        Vector3 position;  // of the owner; its box is the side-1 cube around it
        float thresholds[2];  // near, far; far interval 0.35 s, near 0
        int evaluations;  // of 8 updates of 0.1 s
    };
    // The box's diagonal sqrt(3) over the distance, times the camera's screen-size factor: 0.5 at this place.
    const float halfway =
        10.0f - std::sqrt(3.0f) * camera->GetCameraAttributes()->GetInverseViewHeightFactor() / 0.5f;
    // The first update evaluates, and later ones wait until the interval has passed in steps of
    // 0.1 s. The far interval 0.35 needs four steps, so updates 1 and 5 evaluate. Half of it,
    // 0.175, needs two, so updates 1, 3, 5 and 7 do.
    const Case cases[] = {
        {"defaults: every update", Vector3(0, 0, 0), {0.0f, 0.0f}, 8},
        {"centre on the camera: far", Vector3(0, 0, 10), {0.5f, 0.01f}, 2},
        {"small: far", Vector3(0, 0, -1000), {0.5f, 0.01f}, 2},
        {"large: near", Vector3(0, 0, 9), {0.5f, 0.01f}, 8},
        {"halfway between the thresholds: half the far interval", Vector3(0, 0, halfway), {0.9f, 0.1f}, 4},
    };
    // This controller runs without a camera and so without a throttle; its cursor is the reference
    // for the cases below.
    Controller& unthrottled = Animate(NewObject(kTypeDummy), "Root");
    for (int i = 0; i < 8; ++i) unthrottled.Update(0.1f, nullptr, false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Object* object = NewObject(kTypeDummy);
        object->GetTransform().SetTranslation(c.position, kGlobalSpace);
        object->UpdateHierarchyTransforms(true);
        Controller& controller = Animate(object, "Root");
        if (c.thresholds[0] != 0.0f) controller.SetEvaluationIntervals(0.0f, 0.35f, c.thresholds[0], c.thresholds[1]);
        // The first update evaluates at once.
        int evaluations = 0;
        for (int i = 0; i < 8; ++i) {
            controller.Update(0.1f, camera, false);
            // The time since the evaluation is exactly 0 only after an update that evaluated,
            // which makes it a counter of evaluations.
            evaluations += controller.GetTimeSinceEvaluation() == 0.0f ? 1 : 0;
        }
        EXPECT_EQ(c.evaluations, evaluations);
        // Cursors move on every update all the same.
        EXPECT_EQ(unthrottled.GetLayer(0)->cursor, controller.GetLayer(0)->cursor);
    }
}

// --- Object channel ---

TEST_F(AnimControllerUpdate, ObjectChannelMovesTheOwner) {
    ClipBuilder first, second;
    first.Translations("Root", {{0, Vector3(1, 0, 0)}, {2, Vector3(2, 0, 0)}, {10, Vector3(2, 0, 0)}});
    first.Rotations("Root", {{0, TurnAboutZ(30.0f)}});
    first.Vectors("Root", kAnimTrackScale, {{0, Vector3(3, 3, 3)}});
    second.Translations("Root", {{0, Vector3(0, 1, 0)}, {10, Vector3(0, 1, 0)}});
    AddClip(0, first);
    AddClip(1, second);

    // Incremental: readings (1, 0, 0), (1.5, 0, 0), (2, 0, 0) move the owner by 0.5 along its own X axis.
    for (float turn : {0.0f, 90.0f}) {
        SCOPED_TRACE(turn);
        Object* object = NewObject(kTypeDummy);
        Controller& controller = Animate(object, "Root");
        // Rotation is skipped because the clip has a rotation track of its own, which would
        // replace the owner's turn and with it the axis the movement follows.
        controller.SetFlags(controller.GetFlags() | kAnimControllerIncrementalTranslation |
                            kAnimControllerObjectChannelSkipRotation);
        Quaternion q;
        q.SetAxisAngle(Vector3(0.0f, 1.0f, 0.0f), turn * kPi / 180.0f);
        object->GetTransform().SetRotation(q, kParentSpace);
        Vector3 ownX(0.5f, 0.0f, 0.0f);
        // The expected step of 0.5 along the owner's X axis is turned into the parent's space,
        // where the translation is compared.
        object->GetTransform().LocalToParent(ownX, false, true, false, false);
        controller.Update(1.0f / 60.0f, nullptr, false);
        for (int i = 0; i < 2; ++i) {
            const Vector3 before = object->GetTransform().translation;
            controller.Update(1.0f / 60.0f, nullptr, false);
            ExpectNear(ownX, object->GetTransform().translation - before);
        }
        // At 90 degrees about Y the step must have left the parent's X axis; otherwise both turns
        // would test the same direction.
        if (turn != 0.0f) {
            EXPECT_NEAR(0.0f, ownX.x, 1e-5f);
        }
    }

    // Absolute: translation, rotation and scale of the one layer.
    Object* object = NewObject(kTypeDummy);
    Controller& controller = Animate(object, "Root");
    EXPECT_TRUE(controller.ApplyObjectChannel(0.0f));
    EXPECT_EQ(Vector3(1, 0, 0), object->GetTransform().translation);
    EXPECT_NEAR(TurnAboutZ(30.0f).z, object->GetTransform().rotation.z, 1e-6f);
    EXPECT_NEAR(TurnAboutZ(30.0f).w, object->GetTransform().rotation.w, 1e-6f);
    EXPECT_EQ(Vector3(3, 3, 3), object->GetTransform().scale);
    EXPECT_TRUE(object->GetTransform().HasFlag(kTransformFlagScale));

    // Two layers at 0.1: averaged, or summed at full level.
    controller.ChangeClip(1, 1);
    // A fade time of 0 sets the level at once. With 0.1 and 0.1 each layer weighs 0.1 / 0.2 = 0.5,
    // so (1, 0, 0) and (0, 1, 0) give (0.5, 0.5, 0). The full-level flag leaves the weights out
    // and adds the values to (1, 1, 0).
    controller.SetPlaybackLevel(0, 0.1f, 0.0f);
    controller.SetPlaybackLevel(1, 0.1f, 0.0f);
    controller.ApplyObjectChannel(0.0f);
    ExpectNear(Vector3(0.5f, 0.5f, 0), object->GetTransform().translation);
    controller.SetFlags(controller.GetFlags() | kAnimControllerFullLevelTranslation);
    controller.ApplyObjectChannel(0.0f);
    ExpectNear(Vector3(1, 1, 0), object->GetTransform().translation);

    // Without an object channel the transform stays.
    controller.SetObjectChannel(String());
    object->GetTransform().SetTranslation(Vector3(7, 7, 7), kParentSpace);
    EXPECT_FALSE(controller.ApplyObjectChannel(0.0f));
    controller.Update(0.1f, nullptr, true);
    EXPECT_EQ(Vector3(7, 7, 7), object->GetTransform().translation);
}

// --- Skeleton ---

TEST_F(AnimControllerUpdate, LayersBlendIntoTheJoints) {
    const Quaternion spin = TurnAboutZ(80.0f);
    ClipBuilder zero, three, added, scaled;
    zero.Translations("A", {{0, Vector3(0, 0, 0)}});
    zero.Vectors("A", kAnimTrackScale, {{0, Vector3(5, 5, 5)}});
    three.Translations("A", {{0, Vector3(3, 0, 0)}});
    // Additive: A at its bind translation (0, 1, 0) + (2, 0, 0), turned far from the bind pose.
    added.Translations("A", {{0, Vector3(2, 1, 0)}});
    added.Rotations("A", {{0, spin}});
    // A with a translation track, B with a rotation track only.
    scaled.Translations("A", {{0, Vector3(1, 0, 0)}});
    scaled.Rotations("B", {{0, spin}});
    // Channels of joints the skeleton lacks, filed among its joints' keys, are passed over.
    for (const char* other : {"C", "D", "E", "F"}) scaled.Translations(other, {{0, Vector3(7, 7, 7)}});
    AddClip(0, zero);
    AddClip(1, three);
    AddClip(2, added);
    AddClip(3, scaled);
    // Turns of 0, 60 and 120 degrees, the second on the other side of the sphere (the blend takes the shorter arc).
    const Quaternion sixty = TurnAboutZ(60.0f);
    // Negating all four parts gives the same turn of 60 degrees, but a blend that does not check
    // the sign would go the long way round.
    const Quaternion turns[3] = {TurnAboutZ(0.0f), Quaternion(-sixty.x, -sixty.y, -sixty.z, -sixty.w),
                                 TurnAboutZ(120.0f)};
    for (uint32_t i = 0; i < 3; ++i) {
        ClipBuilder turn;
        turn.Rotations("A", {{0, turns[i]}});
        AddClip(4 + i, turn);
    }

    struct Layer {
        uint32_t clip;
        float level;
        uint32_t blendMode;
    };
    struct Case {
        const char* name;
        std::initializer_list<Layer> layers;
        Vector3 translation;
        float turn;  // degrees about Z of A's rotation; NaN: A's bind rotation
    };
    // NaN marks the cases that expect the bind rotation. It equals no value, itself included, so
    // it has to be found with isnan.
    const float bindTurn = std::nanf("");
    // Average: (0 * 1 + 3 * 0.5) / 1.5 = 1. A lone layer at 0.2 is divided by its own level and
    // keeps 3. Additive: 3 + 0.5 * ((2, 1, 0) - (0, 1, 0)) = 4 in x, and its rotation track does
    // not turn the joint. Slerp: each level is a third of the total, so 0 moves a third of the way
    // to 60, giving 20, and then a third of the way to 120, giving 53.3.
    const Case cases[] = {
        {"levels 1 and 0.5 average", {{0, 1.0f, 0}, {1, 0.5f, 0}}, Vector3(1, 0, 0), bindTurn},
        {"one layer keeps its value", {{1, 0.2f, 0}}, Vector3(3, 0, 0), bindTurn},
        {"an additive layer adds its offset", {{1, 1.0f, 0}, {2, 0.5f, 1}}, Vector3(4, 0, 0), bindTurn},
        {"rotations blend by running slerp", {{4, 1.0f, 0}, {5, 1.0f, 0}, {6, 1.0f, 0}}, Vector3(0, 1, 0),
         20.0f + 100.0f / 3.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh object, as joints a clip does not animate keep their last pose
        // and would carry one case into the next.
        Object* object = NewObject(kTypeShape);
        SkinnedObject skinned(object, {"A", "B"});
        Controller& controller = Animate(object);
        uint8_t index = 0;
        for (const Layer& layer : c.layers) {
            controller.ChangeClip(index, layer.clip);
            controller.SetPlaybackLevel(index, layer.level, 0.0f);
            controller.SetPlaybackBlendMode(index, layer.blendMode);
            ++index;
        }
        EXPECT_TRUE(controller.ApplySkeleton(0.0f, true));
        ExpectNear(c.translation, skinned.Joint("A").localTranslation);
        const Quaternion expected = std::isnan(c.turn) ? skinned.Bind("A").bindRotation : TurnAboutZ(c.turn);
        EXPECT_NEAR(expected.z, skinned.Joint("A").localRotation.z, 1e-5f);
        EXPECT_NEAR(expected.w, skinned.Joint("A").localRotation.w, 1e-5f);
    }

    // Joints no clip animates: untouched with the default layer flags, the bind pose without 0x04.
    Object* object = NewObject(kTypeShape);
    SkinnedObject skinned(object, {"A", "B"});
    Controller& controller = Animate(object);
    controller.ChangeClip(0, 3);
    // The scale stays with layer 0 through the clip changes that follow: it turns 3 into 6 for one
    // clip and 1 into 2 for another.
    controller.SetSkeletonScale(0, 2.0f);
    // The value (9, 9, 9) is neither sampled nor a bind value, so it shows whether a joint was
    // written at all.
    skinned.SetTranslation("B", Vector3(9, 9, 9));
    skinned.SetTranslation("A", Vector3(9, 9, 9));
    controller.ChangeClip(0, 1);
    ASSERT_TRUE(controller.ApplySkeleton(0.0f, true));
    EXPECT_EQ(Vector3(6, 0, 0), skinned.Joint("A").localTranslation);
    EXPECT_EQ(Vector3(9, 9, 9), skinned.Joint("B").localTranslation);
    // With the option off, a joint the clip does not animate is written with its bind pose, so the
    // 9s in B give way to (0, 2, 0).
    controller.SetPlaybackIgnoreNotAnimatedChannels(0, false);
    controller.ApplySkeleton(0.0f, true);
    EXPECT_EQ(skinned.Bind("B").bindTranslation, skinned.Joint("B").localTranslation);

    // The skeleton scale doubles the sampled translation, not the bind-pose fallback.
    controller.ChangeClip(0, 3);
    controller.ApplySkeleton(0.0f, true);
    EXPECT_EQ(Vector3(2, 0, 0), skinned.Joint("A").localTranslation);
    // B has only a rotation track, so its translation falls back to the bind value (0, 2, 0);
    // scaled by mistake it would be (0, 4, 0).
    EXPECT_EQ(skinned.Bind("B").bindTranslation, skinned.Joint("B").localTranslation);
    EXPECT_NEAR(spin.z, skinned.Joint("B").localRotation.z, 1e-6f);

    // Scale tracks count unless the controller ignores them.
    controller.ChangeClip(0, 0);
    controller.ApplySkeleton(0.0f, true);
    // The skeleton scale of 2 applies to translations alone: the sampled joint scale stays 5 and
    // does not become 10.
    EXPECT_EQ(Vector3(5, 5, 5), skinned.Joint("A").localScale);
    controller.SetFlags(controller.GetFlags() | kAnimControllerIgnoreJointsScaleTracks);
    controller.ApplySkeleton(0.0f, true);
    // With scale tracks ignored, the scale counts as not animated. As the layer no longer skips
    // such channels, the joint gets its bind scale of 2 and does not keep the 5.
    EXPECT_EQ(skinned.Bind("A").bindScale, skinned.Joint("A").localScale);
}

TEST_F(AnimControllerUpdate, UnseenMeshesAreNotPosedAndPosesReachTheOwnerAndItsParents) {
    float now = 100.0f;
    // The engine time is read through the pointer, so changing the variable moves the clock
    // without another call.
    GFXRenderable::SetEngineTimeForTests(&now);
    ClipBuilder reach;
    reach.Translations("A", {{0, Vector3(4, 0, 0)}});
    AddClip(0, reach);
    Object* parent = NewObject(kTypeGroup);
    Object* object = NewObject(kTypeShape);
    ASSERT_TRUE(object->SetParent(parent, false));
    SkinnedObject skinned(object, {"A"});
    Controller& controller = Animate(object);

    // Drawn 1.5 s ago: posed only when forced or always updated.
    now += 1.5f;
    // A refused call returns false and leaves the joints as they were, here still in the bind
    // pose.
    EXPECT_FALSE(controller.ApplySkeleton(0.0f, false));
    EXPECT_EQ(skinned.Bind("A").bindTranslation, skinned.Joint("A").localTranslation);
    controller.SetFlags(controller.GetFlags() | kAnimControllerAlwaysUpdateSkeleton);
    EXPECT_TRUE(controller.ApplySkeleton(0.0f, false));
    controller.SetFlags(controller.GetFlags() & ~kAnimControllerAlwaysUpdateSkeleton);
    skinned.SetTranslation("A", Vector3());
    EXPECT_TRUE(controller.ApplySkeleton(0.0f, true));

    // Drawn just now: posed; the skinning is evaluated and the bounds of the owner and its parent go stale.
    skinned.Instance()->ResetTime();
    // Updating the boxes, child before parent, clears both stale marks, which the assertions
    // confirm before the pose is applied.
    object->UpdateBoundingBox();
    parent->UpdateBoundingBox();
    ASSERT_FALSE(parent->GetState() & kObjectStateBoundsChanged);
    ASSERT_FALSE(object->GetState() & kObjectStateBoundsChanged);
    skinned.SetTranslation("A", Vector3());
    // The count is read after the joint has been reset, since that also updates the matrices. The
    // pose then has to add exactly one evaluation.
    const uint32_t evaluations = skinned.Skinning().GetEvaluationCount();
    EXPECT_TRUE(controller.ApplySkeleton(0.0f, false));
    EXPECT_EQ(evaluations + 1, skinned.Skinning().GetEvaluationCount());
    EXPECT_EQ(Vector3(4, 0, 0), skinned.Joint("A").localTranslation);
    // A has no parent joint, so its resulting translation equals the local one; a value still at
    // the old input would mean the matrices were not updated.
    EXPECT_EQ(Vector3(4, 0, 0), skinned.Joint("A").translation);
    EXPECT_FALSE(skinned.Skinning().IsDirty());
    EXPECT_TRUE(object->GetState() & kObjectStateBoundsChanged);
    EXPECT_TRUE(parent->GetState() & kObjectStateBoundsChanged);

    // A shape without a skinned mesh is not posed.
    Controller& plain = Animate(NewObject(kTypeShape));
    // Forcing lifts the unseen rule only; without a skinned mesh there is nothing to pose and the
    // result is false.
    EXPECT_FALSE(plain.ApplySkeleton(0.0f, true));
}

TEST_F(AnimControllerUpdate, EvaluationsAllocateNothing) {
    // 64 joints, each animated by 8 clips with translation, rotation and scale keys.
    std::vector<std::string> names;
    for (int j = 0; j < 64; ++j) names.push_back("J" + std::to_string(j));
    Object* object = NewObject(kTypeShape);
    Resource* resource = nullptr;
    ASSERT_TRUE(GFXSkeleton::Create(&resource));
    GFXSkeleton* skeleton = static_cast<GFXSkeleton*>(resource);
    for (const std::string& name : names) ASSERT_TRUE(skeleton->AddJoint(String(name.c_str())));
    GFXMesh* mesh = GFXMesh::Create();
    mesh->SetSkeleton(skeleton);
    skeleton->Release();
    ASSERT_TRUE(object->GetShapeAttributes()->SetMesh(mesh));
    mesh->Release();
    for (uint32_t c = 0; c < 8; ++c) {
        ClipBuilder clip;
        for (const std::string& name : names) {
            clip.Translations(name.c_str(), {{0, Vector3(0, 0, 0)}, {30, Vector3(float(c), 1, 0)}});
            clip.Rotations(name.c_str(), {{0, TurnAboutZ(0.0f)}, {30, TurnAboutZ(10.0f * c)}});
            clip.Vectors(name.c_str(), kAnimTrackScale, {{0, Vector3(1, 1, 1)}, {30, Vector3(2, 2, 2)}});
        }
        AddClip(c, clip);
    }
    // J0 names both a joint and the object channel, so each update runs the owner's blend as well
    // as the skeleton's.
    Controller& controller = Animate(object, "J0");
    for (uint8_t l = 0; l < 8; ++l) {
        controller.ChangeClip(l, l);
        controller.SetPlaybackLevel(l, 0.5f, 0.0f);
        // Layers 2 and 5 are additive and the other six are averaged, so both blend paths run in
        // every evaluation.
        controller.SetPlaybackBlendMode(l, l % 3 == 2 ? 1 : 0);
    }
    // One update runs before the counters are read, so anything set up on first use is not charged
    // to the loop.
    controller.Update(0.01f, nullptr, true);

    const uint32_t blocks = Memory::GetAllocationCount();
    const uint32_t bytes = Memory::GetAllocatedBytes();
    // The peak restarts from the present total. An unchanged block count alone would miss memory
    // that is taken and given back within one update; the peak would show it.
    Memory::ResetPeakAllocatedBytes();
    // Each update moves 0.6 frames, so 100 of them cover 60 frames and take the 30-frame clips
    // through their loop wrap as well.
    for (int i = 0; i < 100; ++i) controller.Update(0.01f, nullptr, true);
    EXPECT_EQ(blocks, Memory::GetAllocationCount());
    EXPECT_EQ(bytes, Memory::GetPeakAllocatedBytes());
    const GFXSkinningData& skinning = *object->GetShapeAttributes()->GetMeshInstance()->GetSkinningData();
    // A joint away from the origin shows that the loop really posed the skeleton; updates that did
    // nothing would also allocate nothing.
    EXPECT_NE(Vector3(), skinning.GetJoint(5).localTranslation);
}

}  // namespace
