// Skinning data: the bind pose giving identity matrices, parent-first evaluation whatever the storage order, custom
// values and inherited scale, the override blends, the access protocol's evaluations, attached transforms, the
// bounding box, rebinding, and clone modifiers with the same, a related or an unrelated skeleton and in a cycle.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Base/CRC32.h"
#include "EngineCore/LowLevel/Core/Math/Transform.h"
#include "EngineCore/LowLevel/Graphics/GFXSkinningData.h"

namespace GFXSkinningDataTestFile {

namespace {

using namespace Nalvora::EngineCore;

// Hashes the characters without the terminating null, which has to match how the skeleton derives
// a key from a name given to AddJoint.
uint32_t Key(const std::string& name) { return CRC32::Compute(static_cast<uint32_t>(name.size()), name.data()); }

// The angle is in radians.
Quaternion AxisAngle(float x, float y, float z, float angle) {
    Quaternion q;
    q.SetAxisAngle(Vector3(x, y, z), angle);
    return q;
}

// One joint described by names. Indexes follow from key order and are unknown until the skeleton
// is filled, so tests name joints and ask Index for the number.
struct JointDesc {
    std::string name;
    std::string parent;  // empty: a root
    Vector3 translation;
    Quaternion rotation;
    Quaternion orientation;
};

void ExpectNear(const Vector3& a, const Vector3& b, float tolerance = 1e-5f) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}
// The sign counts: q and -q are the same turn but fail this check, so expected values must lie in
// the right hemisphere.
void ExpectNear(const Quaternion& a, const Quaternion& b, float tolerance = 1e-5f) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
    EXPECT_NEAR(a.w, b.w, tolerance);
}
void ExpectNear(const Matrix44& a, const Matrix44& b, float tolerance = 1e-5f) {
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(a.m[i], b.m[i], tolerance) << "element " << i;
}

// Owns the skeletons and skinning data that its helpers make. Tests link, bind and pose them but
// leave the last release to TearDown.
class SkinningData : public ::testing::Test {
protected:
    void SetUp() override { Kernel::GetInstance()->SetResourceFactoryForTests(&factory); }
    void TearDown() override {
        // Skinning data goes first, since each one bound to a skeleton holds a reference on it.
        // The skeletons can then end with the test's own reference.
        for (GFXSkinningData* data : datas) data->Release();
        for (GFXSkeleton* skeleton : skeletons) skeleton->Release();
        Kernel::GetInstance()->SetResourceFactoryForTests(nullptr);
    }
    // Builds a skeleton in two passes and hands its reference to the fixture. A parent name that
    // matches no joint is stored as it is, which the tests on missing parents rely on.
    GFXSkeleton* Skeleton(const std::vector<JointDesc>& joints) {
        GFXSkeleton* skeleton = static_cast<GFXSkeleton*>(factory.NewResource(kResourceTypeSkeleton));
        skeletons.push_back(skeleton);
        // All joints are added before any is filled in: the table is ordered by key, so an index
        // taken halfway could point to another joint after the next insertion.
        for (const JointDesc& desc : joints) EXPECT_TRUE(skeleton->AddJoint(String(desc.name.c_str())));
        for (const JointDesc& desc : joints) {
            GFXSkeleton::Joint& joint = skeleton->GetJoint(Index(skeleton, desc.name));
            joint.bindTranslation = desc.translation;
            joint.bindRotation = desc.rotation;
            joint.orientation = desc.orientation;
            joint.parentKey = desc.parent.empty() ? 0 : Key(desc.parent);
        }
        // Has to come after the last field is set, because the model-space pose is computed from
        // these fields and does not follow later edits by itself.
        skeleton->ComputeModelSpaceBindPose();
        return skeleton;
    }
    // Binding a skeleton that has joints already evaluates the pose once, so evaluation counts in
    // the tests start at 1 and not at 0.
    GFXSkinningData* Bound(GFXSkeleton* skeleton) {
        GFXSkinningData* data = GFXSkinningData::Create();
        datas.push_back(data);
        EXPECT_TRUE(data->SetSkeleton(skeleton));
        return data;
    }
    // Narrowed to 8 bits because the setters take joint indexes of that size; a skeleton holds at
    // most 255 joints. A missing name is reported as a failure together with the name.
    static uint8_t Index(const GFXSkeleton* skeleton, const std::string& name) {
        uint32_t index = 0;
        EXPECT_TRUE(skeleton->FindJoint(Key(name), index)) << name;
        return static_cast<uint8_t>(index);
    }

    ResourceFactory factory;
    std::vector<GFXSkeleton*> skeletons;
    std::vector<GFXSkinningData*> datas;
};

// A body with rotations and orientations at every level, and a branch.
std::vector<JointDesc> Body() {
    // Spine has two children, Neck and Hand, and Head sits three joints below Hips, so an error at
    // one level carries on into the ones beneath it.
    return {
        {"Hips", "", Vector3(0.0f, 1.0f, 0.2f), AxisAngle(0, 1, 0, 0.3f), AxisAngle(1, 0, 0, -0.2f)},
        {"Spine", "Hips", Vector3(0.0f, 0.4f, 0.0f), AxisAngle(1, 0, 0, 0.1f), AxisAngle(0, 0, 1, 0.4f)},
        {"Neck", "Spine", Vector3(0.1f, 0.5f, 0.0f), AxisAngle(0, 0, 1, -0.6f), Quaternion()},
        {"Head", "Neck", Vector3(0.0f, 0.2f, 0.05f), AxisAngle(1, 1, 0, 0.5f), AxisAngle(0, 1, 0, 1.0f)},
        {"Hand", "Spine", Vector3(0.6f, 0.3f, 0.0f), AxisAngle(0, 1, 1, 1.2f), AxisAngle(1, 0, 0, 0.7f)},
    };
}

// A skinning matrix takes the bind pose to the current pose, so with a joint at rest the two
// cancel and the identity is left, whatever the joint's bind values are.
void ExpectBindPose(const GFXSkinningData& data) {
    for (uint32_t i = 0; i < data.GetJointCount(); ++i) {
        SCOPED_TRACE(i);
        ExpectNear(data.GetSkinningMatrix(i), Matrix44());
        ExpectNear(data.GetJoint(i).bindRelativeTranslation, Vector3());
    }
}

TEST_F(SkinningData, TheBindPoseGivesIdentityMatricesAfterBindingAndAfterAReset) {
    GFXSkeleton* skeleton = Skeleton(Body());
    GFXSkinningData* data = Bound(skeleton);
    ASSERT_EQ(data->GetJointCount(), 5u);
    // The evaluation done by binding itself; no access has been opened yet.
    EXPECT_EQ(data->GetEvaluationCount(), 1u);
    EXPECT_EQ(data->GetControlMode(), GFXSkinningData::kControlNone);
    EXPECT_FALSE(data->IsDirty());
    // One reference is the test's, the other is held by the skinning data.
    EXPECT_EQ(skeleton->GetReferenceCount(), 2u);
    // The skeleton names a parent by key, the skinning data by index, resolved while binding.
    EXPECT_EQ(data->GetJoint(Index(skeleton, "Head")).parent, Index(skeleton, "Neck"));
    EXPECT_EQ(data->GetJoint(Index(skeleton, "Hips")).parent, GFXSkinningData::kNoParent);
    ExpectBindPose(*data);

    // Every kind of input moves the pose away from it.
    const uint8_t spine = Index(skeleton, "Spine");
    const uint8_t head = Index(skeleton, "Head");
    // Inputs lead to an evaluation only within a write access, so it is opened before the setters.
    ASSERT_TRUE(data->SetControlMode(GFXSkinningData::kControlWrite));
    data->SetJointLocalRotation(spine, AxisAngle(0, 0, 1, 1.0f));
    data->SetJointCustomScale(head, Vector3(2.0f, 2.0f, 2.0f));
    data->SetJointCustomTranslation(head, Vector3(0.0f, 1.0f, 0.0f));
    data->SetJointTranslationOverride(spine, Vector3(3.0f, 3.0f, 3.0f), 0.5f);
    data->SetJointRotationOverride(head, Quaternion(), 0.5f);
    data->SetJointInheritsParentUniformScale(head, true);
    data->SetJointCustomRotation(head, AxisAngle(1, 0, 0, 1.0f));
    data->UpdateJointMatrices();
    // In an identity matrix element 12 is 0 and element 0 is 1. The sum of both deviations must be
    // clearly above rounding error, otherwise the reset below would have nothing to undo.
    EXPECT_GT(std::fabs(data->GetSkinningMatrix(head).m[12]) + std::fabs(data->GetSkinningMatrix(head).m[0] - 1.0f),
              1e-3f);

    // No access is opened and no update follows: the reset has to bring the matrices up to date on
    // its own.
    data->ResetPose();
    ExpectBindPose(*data);
    const GFXSkinningData::JointState& state = data->GetJoint(head);
    EXPECT_EQ(state.customScale, Vector3(1.0f, 1.0f, 1.0f));
    EXPECT_EQ(state.customTranslation, Vector3());
    EXPECT_EQ(state.customRotation, Quaternion());
    EXPECT_EQ(state.rotationOverrideFactor, 0.0f);
    EXPECT_EQ(data->GetJoint(spine).translationOverrideFactor, 0.0f);
    // The mask leaves only this flag, so other bits in the field do not disturb the comparison.
    EXPECT_EQ(state.flags & GFXSkinningData::kJointInheritsParentUniformScale,
              GFXSkinningData::kJointInheritsParentUniformScale);  // kept by the reset
}

TEST_F(SkinningData, AChainStoredChildFirstPosesAsTheSameChainStoredInOrder) {
    // Four names ordered by key: a chain rooted at the lowest key is stored parent first, one rooted at the
    // highest key child first.
    std::vector<std::string> names = {"Bone0", "Bone1", "Bone2", "Bone3"};
    // Sorted by key rather than by name, because the key decides where a joint is stored.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) { return Key(a) < Key(b); });
    std::vector<std::string> reversed(names.rbegin(), names.rend());
    // The three arrays below are indexed by depth in the chain, so both chains get the same values
    // at the same depth although their joints have different names and indexes.
    const Vector3 translations[] = {Vector3(0, 1, 0), Vector3(0.5f, 0, 0), Vector3(0, 0, 0.7f), Vector3(1, 1, 0)};
    const Quaternion rotations[] = {AxisAngle(0, 1, 0, 0.4f), AxisAngle(1, 0, 0, 0.8f), AxisAngle(0, 0, 1, -0.3f),
                                    AxisAngle(1, 1, 1, 0.2f)};
    const Quaternion poses[] = {AxisAngle(1, 0, 0, 0.5f), AxisAngle(0, 1, 0, -0.9f), AxisAngle(0, 0, 1, 0.6f),
                                AxisAngle(0, 1, 1, 1.1f)};
    GFXSkinningData* chains[2];
    const std::vector<std::string>* orders[2] = {&names, &reversed};
    for (int c = 0; c < 2; ++c) {
        const std::vector<std::string>& order = *orders[c];
        std::vector<JointDesc> descs;
        for (int depth = 0; depth < 4; ++depth) {
            // Orientations are the rotations read backwards: depth 0 takes entry 3 and depth 1
            // takes entry 2. No joint has the same value for both, so mixing up rotation and
            // orientation would show.
            descs.push_back({order[depth], depth == 0 ? "" : order[depth - 1], translations[depth], rotations[depth],
                             rotations[3 - depth]});
        }
        GFXSkeleton* skeleton = Skeleton(descs);
        chains[c] = Bound(skeleton);
        chains[c]->SetControlMode(GFXSkinningData::kControlWrite);
        for (int depth = 0; depth < 4; ++depth) {
            // Looked up by name, since the same depth is another index in each chain.
            chains[c]->SetJointLocalRotation(Index(skeleton, order[depth]), poses[depth]);
            // The X scale grows from 1.0 at the root to 1.3 at the last joint, so the scale of
            // each depth is distinct.
            chains[c]->SetJointLocalScale(Index(skeleton, order[depth]), Vector3(1.0f + 0.1f * depth, 1.0f, 1.0f));
        }
        chains[c]->UpdateJointMatrices();
    }
    // Depth d is index d in the first chain and index 3 - d in the second.
    EXPECT_EQ(chains[1]->GetJoint(0).parent, 1u);
    for (int depth = 0; depth < 4; ++depth) {
        SCOPED_TRACE(depth);
        const GFXSkinningData::JointState& a = chains[0]->GetJoint(depth);
        const GFXSkinningData::JointState& b = chains[1]->GetJoint(3 - depth);
        ExpectNear(a.translation, b.translation);
        ExpectNear(a.rotation, b.rotation);
        ExpectNear(a.skinningMatrix, b.skinningMatrix);
    }
}

TEST_F(SkinningData, CustomTranslationAndInheritedScaleActOnlyBelowAParent) {
    GFXSkeleton* skeleton = Skeleton({{"Root", "", Vector3(1, 0, 0), AxisAngle(0, 0, 1, 0.5f), Quaternion()},
                                      {"Child", "Root", Vector3(0, 1, 0), Quaternion(), Quaternion()}});
    const uint8_t root = Index(skeleton, "Root");
    const uint8_t child = Index(skeleton, "Child");
    GFXSkinningData* data = Bound(skeleton);
    // Copies and not references, since the update below changes the joint states themselves.
    const Vector3 rootAtRest = data->GetJoint(root).translation;
    const Vector3 childAtRest = data->GetJoint(child).translation;

    data->SetControlMode(GFXSkinningData::kControlWrite);
    // A large offset on the root, so that it would be noticed if it were applied. The translation
    // must stay equal to the one at rest.
    data->SetJointCustomTranslation(root, Vector3(5.0f, 0.0f, 0.0f));
    data->SetJointCustomTranslation(child, Vector3(0.0f, 0.0f, 2.0f));
    data->UpdateJointMatrices();
    EXPECT_EQ(data->GetJoint(root).translation, rootAtRest);
    // The child's offset is taken in its own frame: a turn about Z leaves (0, 0, 2) as it is.
    ExpectNear(data->GetJoint(child).translation, childAtRest + Vector3(0.0f, 0.0f, 2.0f));

    // The child keeps its own scale of 1, so its result is either the parent's uniform scale or 1.
    // In the second case 2.1 on a single axis is enough for nothing to be inherited.
    const struct {
        Vector3 parentScale;
        bool inherits;
        Vector3 childScale;
    } cases[] = {
        {Vector3(2, 2, 2), true, Vector3(2, 2, 2)},
        {Vector3(2, 2, 2.1f), true, Vector3(1, 1, 1)},  // not uniform
        {Vector3(2, 2, 2), false, Vector3(1, 1, 1)},
    };
    for (const auto& c : cases) {
        // Opened again in each round, because the update at the end of the round before has closed
        // the access.
        data->SetControlMode(GFXSkinningData::kControlWrite);
        data->SetJointLocalScale(root, c.parentScale);
        data->SetJointInheritsParentUniformScale(child, c.inherits);
        data->SetJointInheritsParentUniformScale(root, true);  // a root has no parent to inherit from
        data->UpdateJointMatrices();
        // Equality is possible because the child's scale is either multiplied by 2 or left alone.
        EXPECT_EQ(data->GetJoint(child).scale, c.childScale);
        EXPECT_EQ(data->GetJoint(root).scale, c.parentScale);
    }
}

TEST_F(SkinningData, OverridesBlendTowardsTheirTargets) {
    const Quaternion pose = AxisAngle(0, 1, 0, 0.8f);
    // Chooses which of the two overrides a row sets. The target of the other kind is a filler in
    // that row and is not used.
    enum Kind { kRotation, kTranslation };
    const struct {
        const char* name;
        Kind kind;
        float factor;
        Quaternion rotationTarget;
        Vector3 translationTarget;
        Quaternion rotation;
        Vector3 translation;
    } cases[] = {
        {"opposite hemisphere", kRotation, 1.0f, Quaternion(-0.5f, 0.5f, -0.5f, -0.5f), Vector3(),
         Quaternion(0.5f, -0.5f, 0.5f, 0.5f), Vector3(1, 2, 3)},
        {"target equals rotation", kRotation, 0.5f, pose, Vector3(), pose, Vector3(1, 2, 3)},
        {"rotation factor 1e-6", kRotation, 1e-6f, Quaternion(1, 0, 0, 0), Vector3(), pose, Vector3(1, 2, 3)},
        {"halfway", kRotation, 0.5f, Quaternion(), Vector3(), AxisAngle(0, 1, 0, 0.4f), Vector3(1, 2, 3)},
        {"translation factor 1e-6", kTranslation, 1e-6f, Quaternion(), Vector3(9, 9, 9), pose, Vector3(1, 2, 3)},
        {"translation halfway", kTranslation, 0.5f, Quaternion(), Vector3(3, 2, 1), pose, Vector3(2, 2, 2)},
        {"translation whole", kTranslation, 1.0f, Quaternion(), Vector3(3, 2, 1), pose, Vector3(3, 2, 1)},
    };
    // Worked through: the pose is about (0, 0.389, 0, 0.921), and its dot product with the first
    // target is about -0.27. Being negative, it makes the blend use the negated target, which is
    // the expected (0.5, -0.5, 0.5, 0.5). Halfway from 0.8 radians to the identity is 0.4, and
    // halfway from (1, 2, 3) to (3, 2, 1) is (2, 2, 2). A factor of 1e-6 would move x from 1
    // towards 9 by 8e-6, which is within the tolerance, so the pose itself is expected.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new skeleton and binding for each row, so no override is left over from the row
        // before. The single joint is a root with identity bind rotation and orientation, so its
        // result is the pose with the override and nothing else.
        GFXSkinningData* data = Bound(Skeleton({{"Only", "", Vector3(1, 2, 3), Quaternion(), Quaternion()}}));
        data->SetControlMode(GFXSkinningData::kControlWrite);
        data->SetJointLocalRotation(0, pose);
        if (c.kind == kRotation) {
            data->SetJointRotationOverride(0, c.rotationTarget, c.factor);
        } else {
            data->SetJointTranslationOverride(0, c.translationTarget, c.factor);
        }
        data->UpdateJointMatrices();
        ExpectNear(data->GetJoint(0).rotation, c.rotation);
        ExpectNear(data->GetJoint(0).translation, c.translation);
    }
}

// The steps share one skinning data and run in order. Several expect no evaluation only because an
// earlier step stored the same value, so moving or removing a step changes what the later ones
// mean.
TEST_F(SkinningData, OnlyAWriteThatChangedSomethingEvaluates) {
    GFXSkinningData* data = Bound(Skeleton(Body()));
    const Vector3 target(1.0f, 2.0f, 3.0f);
    const Quaternion turn = AxisAngle(0, 1, 0, 0.5f);
    const struct {
        const char* name;
        // 1 opens a read access and 2 a write access.
        uint8_t mode;
        // A plain function pointer is enough because the lambdas capture nothing; target and turn
        // are passed in.
        void (*write)(GFXSkinningData*, const Vector3&, const Quaternion&);
        uint32_t evaluations;
    } steps[] = {
        {"a new override", 2, [](GFXSkinningData* d, const Vector3& t, const Quaternion&) {
             d->SetJointTranslationOverride(1, t, 0.5f);
         }, 1},
        {"the same override again", 2, [](GFXSkinningData* d, const Vector3& t, const Quaternion&) {
             // 1 + 1e-7 rounds to the next float above 1, so an exact comparison would see a
             // change. Expecting no evaluation means that the setter compares with a tolerance.
             d->SetJointTranslationOverride(1, t + Vector3(1e-7f, 0.0f, 0.0f), 0.5f);
         }, 0},
        {"changed then rewritten in one write", 2, [](GFXSkinningData* d, const Vector3& t, const Quaternion& q) {
             // The first call changes the value, while the second one and the translation only
             // repeat what is stored. A repeat must not cancel the change noted earlier in the
             // same write.
             d->SetJointRotationOverride(2, q, 1.0f);
             d->SetJointRotationOverride(2, q, 1.0f);
             d->SetJointTranslationOverride(1, t, 0.5f);
         }, 1},
        {"a custom rotation alone", 2, [](GFXSkinningData* d, const Vector3&, const Quaternion& q) {
             // A custom rotation on its own is not a reason to evaluate, unlike the overrides and
             // the local scale.
             d->SetJointCustomRotation(3, q);
         }, 0},
        {"the inherited scale flag unchanged", 2, [](GFXSkinningData* d, const Vector3&, const Quaternion&) {
             // The flag is already off after binding, so switching it off is no change.
             d->SetJointInheritsParentUniformScale(3, false);
         }, 0},
        {"any input in a read access", 1, [](GFXSkinningData* d, const Vector3& t, const Quaternion& q) {
             // The local rotation and translation are new values here, and still a read access
             // ends without an evaluation.
             d->SetJointLocalTranslation(0, t);
             d->SetJointLocalRotation(0, q);
         }, 0},
        {"the same values stored by the read", 2, [](GFXSkinningData* d, const Vector3&, const Quaternion& q) {
             // Repeats the override that the third step set on joint 2, so this write changes
             // nothing. It also shows that the inputs given during the read access do not cause an
             // evaluation later on.
             d->SetJointRotationOverride(2, q, 1.0f);
         }, 0},
        {"a local scale", 2, [](GFXSkinningData* d, const Vector3&, const Quaternion&) {
             // Index 4 is the last of the five joints of Body.
             d->SetJointLocalScale(4, Vector3(2.0f, 2.0f, 2.0f));
         }, 1},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        // The counter runs on over the life of the data, so each step looks at the difference.
        const uint32_t before = data->GetEvaluationCount();
        ASSERT_TRUE(data->SetControlMode(step.mode));
        step.write(data, target, turn);
        data->UpdateJointMatrices();
        EXPECT_EQ(data->GetEvaluationCount() - before, step.evaluations);
        EXPECT_FALSE(data->IsDirty());
        // The update closes the access whether or not it evaluated anything.
        EXPECT_EQ(data->GetControlMode(), GFXSkinningData::kControlNone);
    }
}

TEST_F(SkinningData, AttachedTransformsFollowTheirJointAndTheBoxHoldsEveryJoint) {
    GFXSkeleton* skeleton = Skeleton({{"Root", "", Vector3(0, 1, 0), Quaternion(), Quaternion()},
                                      {"Tip", "Root", Vector3(2, 0, -1), Quaternion(), Quaternion()}});
    GFXSkinningData* data = Bound(skeleton);
    // The root is at (0, 1, 0) and the tip at (2, 1, -1), and the box is the smallest one around
    // those two points. This is the box that binding alone has computed.
    EXPECT_EQ(data->GetBoundingBox().min, Vector3(0, 1, -1));
    EXPECT_EQ(data->GetBoundingBox().max, Vector3(2, 1, 0));

    const uint8_t tip = Index(skeleton, "Tip");
    Transform attached;
    // Cleared first, so that the dirty flag found after the update can only have been set by it.
    attached.flags &= ~kTransformFlagDirty;
    data->GetJoint(tip).attachedTransforms.Add(&attached);
    // The transform goes straight into the joint's list, so the flag that announces it is set by
    // hand as well.
    data->GetJoint(tip).flags |= GFXSkinningData::kJointHasAttachedTransforms;
    data->SetControlMode(GFXSkinningData::kControlWrite);
    data->SetJointLocalRotation(Index(skeleton, "Root"), AxisAngle(0, 0, 1, 1.5707964f));
    // A scale other than 1, so that both the copied value and the scale flag on the attached
    // transform can be checked.
    data->SetJointLocalScale(tip, Vector3(1.0f, 3.0f, 1.0f));
    data->UpdateJointMatrices();
    const GFXSkinningData::JointState& state = data->GetJoint(tip);
    // Exact, because the joint's result is handed over and not computed a second time.
    EXPECT_EQ(attached.translation, state.translation);
    EXPECT_EQ(attached.rotation, state.rotation);
    EXPECT_EQ(attached.scale, Vector3(1.0f, 3.0f, 1.0f));
    EXPECT_TRUE(attached.HasFlag(kTransformFlagScale));
    EXPECT_TRUE(attached.IsDirty());
    // The quarter turn about Z takes the tip's (2, 0, -1) to (0, -2, -1).
    ExpectNear(state.translation, Vector3(0, -1, -1));
    // The root stays at (0, 1, 0) and the tip is now at (0, 1, 0) + (0, -2, -1) = (0, -1, -1). The
    // old extent of 2 along X is gone, so the box is built anew and does not merely grow.
    ExpectNear(data->GetBoundingBox().min, Vector3(0, -1, -1));
    ExpectNear(data->GetBoundingBox().max, Vector3(0, 1, 0));
}

TEST_F(SkinningData, RebindingKeepsTheSameSkeletonAndDropsAnother) {
    GFXSkeleton* skeleton = Skeleton({{"Root", "", Vector3(), Quaternion(), Quaternion()},
                                      {"Lost", "Nobody", Vector3(1, 0, 0), Quaternion(), Quaternion()}});
    GFXSkinningData* data = Bound(skeleton);
    // The parent's key is in no joint of the skeleton, so the joint is treated as a root and the
    // binding still succeeds.
    EXPECT_EQ(data->GetJoint(Index(skeleton, "Lost")).parent, GFXSkinningData::kNoParent);
    data->SetControlMode(GFXSkinningData::kControlWrite);
    data->SetJointLocalTranslation(0, Vector3(4.0f, 0.0f, 0.0f));
    data->UpdateJointMatrices();
    GFXSkinningData* clone = Bound(skeleton);
    data->AddCloneModifier(clone);

    // Binding the skeleton that is already bound succeeds without resetting the pose or
    // evaluating: the count stays at 2, one from binding and one from the write.
    EXPECT_TRUE(data->SetSkeleton(skeleton));
    EXPECT_EQ(data->GetJoint(0).localTranslation, Vector3(4.0f, 0.0f, 0.0f));
    EXPECT_EQ(data->GetEvaluationCount(), 2u);

    // Null is a valid argument: it unbinds, drops the joints and gives back the reference on the
    // skeleton.
    EXPECT_TRUE(data->SetSkeleton(nullptr));
    EXPECT_EQ(data->GetJointCount(), 0u);
    EXPECT_EQ(skeleton->GetReferenceCount(), 2u);  // the test's and the clone's
    // Clone links belong to the data and not to the binding, so they outlast it.
    EXPECT_EQ(data->GetCloneModifierCount(), 1u);

    // No joints: nothing is evaluated, the box stays.
    GFXSkinningData* empty = Bound(Skeleton({}));
    EXPECT_EQ(empty->GetEvaluationCount(), 0u);
    EXPECT_EQ(empty->GetControlMode(), GFXSkinningData::kControlNone);
    EXPECT_EQ(empty->GetBoundingBox().max, Vector3());
}

TEST_F(SkinningData, ParentLoopsInTheSkeletonEndAsRoots) {
    GFXSkeleton* skeleton = Skeleton({{"Self", "Self", Vector3(1, 0, 0), Quaternion(), Quaternion()},
                                      {"LoopA", "LoopB", Vector3(0, 1, 0), Quaternion(), Quaternion()},
                                      {"LoopB", "LoopA", Vector3(0, 0, 1), Quaternion(), Quaternion()}});
    GFXSkinningData* data = Bound(skeleton);
    // Reaching this line already shows that binding ends although no joint of this skeleton has a
    // parentless ancestor.
    EXPECT_EQ(data->GetEvaluationCount(), 1u);
    data->SetControlMode(GFXSkinningData::kControlWrite);
    for (uint8_t i = 0; i < 3; ++i) data->SetJointLocalRotation(i, AxisAngle(0, 1, 0, 0.5f));
    data->UpdateJointMatrices();
    // Each joint is posed once: the one met again on a walk is composed as a root.
    const GFXSkinningData::JointState& self = data->GetJoint(Index(skeleton, "Self"));
    // Self is its own parent, but it is composed as a root: its offset counts once and is not
    // turned by its own rotation.
    EXPECT_EQ(self.translation, Vector3(1, 0, 0));
    const GFXSkinningData::JointState& a = data->GetJoint(Index(skeleton, "LoopA"));
    const GFXSkinningData::JointState& b = data->GetJoint(Index(skeleton, "LoopB"));
    // Which of the two is cut off as a root depends on where the walk enters the loop, and that
    // follows from key order. Either one is accepted.
    EXPECT_TRUE(a.translation == Vector3(0, 1, 0) || b.translation == Vector3(0, 0, 1));
    for (uint32_t i = 0; i < 3; ++i) {
        // A joint composed with a parent that was not ready could bring in values that are not
        // finite.
        for (float value : data->GetSkinningMatrix(i).m) EXPECT_TRUE(std::isfinite(value));
        // Each joint has to be marked as evaluated, including those inside a loop.
        EXPECT_EQ(data->GetJoint(i).flags & GFXSkinningData::kJointEvaluated, GFXSkinningData::kJointEvaluated);
    }
}

TEST_F(SkinningData, ClonesFollowTheirSourceWithTheirOwnSkeleton) {
    // Four bindings for the three ways a clone can relate to its source: twin has the same
    // skeleton, cousin one with some joint names in common, and stranger one with none.
    GFXSkeleton* body = Skeleton(Body());
    // Shares Spine and Head (with other bind values) and adds a joint of its own.
    GFXSkeleton* related = Skeleton({{"Spine", "", Vector3(0, 2, 0), AxisAngle(0, 1, 0, 0.2f), Quaternion()},
                                     {"Head", "Spine", Vector3(0, 0.3f, 0), Quaternion(), AxisAngle(1, 0, 0, 0.3f)},
                                     {"Tail", "Spine", Vector3(0, -1, 0), Quaternion(), Quaternion()}});
    GFXSkeleton* unrelated = Skeleton({{"Wing", "", Vector3(1, 0, 0), Quaternion(), Quaternion()}});
    GFXSkinningData* source = Bound(body);
    GFXSkinningData* twin = Bound(body);
    GFXSkinningData* cousin = Bound(related);
    GFXSkinningData* stranger = Bound(unrelated);
    source->AddCloneModifier(twin);
    // A repeated add has no effect: three links are counted, and twin has one reference from the
    // link beside the test's own.
    source->AddCloneModifier(twin);
    source->AddCloneModifier(cousin);
    source->AddCloneModifier(stranger);
    EXPECT_EQ(source->GetCloneModifierCount(), 3u);
    EXPECT_EQ(twin->GetReferenceCount(), 2u);

    const uint8_t spine = Index(body, "Spine");
    const uint8_t head = Index(body, "Head");
    source->SetControlMode(GFXSkinningData::kControlWrite);
    source->SetJointLocalRotation(spine, AxisAngle(0, 0, 1, 0.7f));
    source->SetJointLocalRotation(head, AxisAngle(1, 0, 0, -0.4f));
    // The related skeleton has no Hand, so this input reaches twin through the finished matrices
    // but has no joint to go to in cousin.
    source->SetJointRotationOverride(Index(body, "Hand"), AxisAngle(0, 1, 0, 1.0f), 0.5f);
    source->UpdateJointMatrices();

    // The same skeleton receives the matrices ready-made, bit for bit.
    for (uint32_t i = 0; i < source->GetJointCount(); ++i) {
        // Compares bytes, which is stricter than comparing floats: even 0 and -0 would differ. It
        // holds only if the matrices are copied and not computed again.
        EXPECT_EQ(std::memcmp(&twin->GetSkinningMatrix(i), &source->GetSkinningMatrix(i), sizeof(Matrix44)), 0) << i;
    }
    // Still the one evaluation from its own binding.
    EXPECT_EQ(twin->GetEvaluationCount(), 1u);
    // Another skeleton gets the shared joints' inputs and evaluates them with its own bind values: as a skinning
    // data of that skeleton given the same inputs directly.
    GFXSkinningData* direct = Bound(related);
    direct->SetControlMode(GFXSkinningData::kControlWrite);
    direct->SetJointLocalRotation(Index(related, "Spine"), AxisAngle(0, 0, 1, 0.7f));
    // Read back from the source because the local translations are passed on too, not only the
    // rotations written above.
    direct->SetJointLocalTranslation(Index(related, "Spine"), source->GetJoint(spine).localTranslation);
    direct->SetJointLocalRotation(Index(related, "Head"), AxisAngle(1, 0, 0, -0.4f));
    direct->SetJointLocalTranslation(Index(related, "Head"), source->GetJoint(head).localTranslation);
    direct->UpdateJointMatrices();
    // One evaluation from binding and one from the source's update. The shared joints arrive
    // together and do not cause an evaluation each.
    EXPECT_EQ(cousin->GetEvaluationCount(), 2u);
    // Tail is compared as well. It is not shared with the source, but it hangs below Spine and has
    // to follow it.
    for (uint32_t i = 0; i < related->GetJointCount(); ++i) {
        SCOPED_TRACE(i);
        ExpectNear(cousin->GetSkinningMatrix(i), direct->GetSkinningMatrix(i));
    }
    // Passing the pose on must not leave an access open on the clone.
    EXPECT_EQ(cousin->GetControlMode(), GFXSkinningData::kControlNone);
    // No shared name: nothing is evaluated.
    EXPECT_EQ(stranger->GetEvaluationCount(), 1u);

    source->RemoveCloneModifier(twin);
    // Removing the link gives back its reference, and the test's own is left.
    EXPECT_EQ(twin->GetReferenceCount(), 1u);
    EXPECT_EQ(source->GetCloneModifierCount(), 2u);
}

TEST_F(SkinningData, ClonesThatFollowEachOtherEndTheirPropagation) {
    GFXSkeleton* one = Skeleton(Body());
    GFXSkeleton* other = Skeleton({{"Spine", "", Vector3(0, 1, 0), Quaternion(), Quaternion()}});
    GFXSkinningData* a = Bound(one);
    GFXSkinningData* b = Bound(other);
    // Each one is now the other's clone, and each link holds a reference on its target.
    a->AddCloneModifier(b);
    b->AddCloneModifier(a);
    a->SetControlMode(GFXSkinningData::kControlWrite);
    a->SetJointLocalRotation(Index(one, "Spine"), AxisAngle(0, 0, 1, 0.7f));
    a->UpdateJointMatrices();
    // One evaluation from binding and one from the write for both. The update goes from a to b,
    // and the way back to a must not evaluate a again, or the two would drive each other without
    // end.
    EXPECT_EQ(a->GetEvaluationCount(), 2u);
    EXPECT_EQ(b->GetEvaluationCount(), 2u);
    // The rotation did arrive in b, whose only joint is the shared Spine, so the propagation was
    // not simply cut off before it.
    ExpectNear(b->GetJoint(0).localRotation, AxisAngle(0, 0, 1, 0.7f));
    // The links hold references on each other: they are undone before the test releases its own.
    a->RemoveAllCloneModifiers();
    b->RemoveAllCloneModifiers();
    // Back to the test's own reference, so the release in TearDown is the last one.
    EXPECT_EQ(a->GetReferenceCount(), 1u);
}

}  // namespace

}  // namespace GFXSkinningDataTestFile
