// Tests of the shape package's skeleton joints called from Lua on a skinned shape at (10, 0, 0) whose skeleton
// (Root, Arm, Hand) is built in memory: names and counts, joint positions, rotations and axes by space, overrides
// with their factors and the recomputations they cause, custom values, the scale inheritance flag, clone
// modifiers, and every joint function with bad handles and joint names.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Object.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Shape.h"
#include "EngineCore/HighLevel/AI/API/ObjectPackageFixture.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/LowLevel/Core/Base/CRC32.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXSkeleton.h"
#include "EngineCore/LowLevel/Graphics/GFXSkinningData.h"

namespace ShapeJointsTestFile {

namespace {

using namespace AIModelTestSupport;

// Checks skeleton joints by changing them from Lua and reading them back, either through the
// getters in a chosen space or from the JointState held in the shape's skinning data. Joints are
// looked up by the CRC32 of their name, taken without the terminating zero, which is what Key
// computes. SetUp gives one skeleton to two skinned shapes, while each shape has its own skinning
// data. Where a result alone cannot show whether the pose was worked out again, the tests compare
// the evaluation count before and after.
uint32_t Key(const char* name) { return CRC32::Compute(static_cast<uint32_t>(strlen(name)), name); }

// Besides the skinned hBody and hClone, the scene holds two kinds of unsuitable object: hDummy,
// which is not a shape, and hRigid, a shape whose mesh has no skeleton.
class ShapeJoints : public ObjectPackageFixture {
protected:
    // The skeleton has to be complete, bind pose included, before NewSkinned attaches it to the
    // meshes.
    void SetUp() override {
        SetUpPackage(AIScriptAPI_Shape::GetInstance());
        ASSERT_TRUE(engine->RegisterPackage(&AIScriptAPI_Object::GetInstance()));  // spaces and rotations
        SetUpScene();
        Resource* resource = nullptr;
        ASSERT_TRUE(GFXSkeleton::Create(&resource));
        skeleton = static_cast<GFXSkeleton*>(resource);
        held.push_back(skeleton);
        // Root at the origin, Arm one up, Hand one along x from the Arm.
        const struct {
            const char* name;
            const char* parent;
            // Offsets are relative to the parent joint, so they add up along the chain: Arm ends
            // at (0, 1, 0) and Hand at (1, 1, 0) in the shape's local space.
            Vector3 offset;
        } joints[] = {{"Root", nullptr, Vector3()}, {"Arm", "Root", Vector3(0, 1, 0)}, {"Hand", "Arm", Vector3(1, 0, 0)}};
        for (const auto& joint : joints) {
            ASSERT_TRUE(skeleton->AddJoint(String(joint.name)));
            uint32_t index = 0;
            // AddJoint reports only success, so the index is found by key before the joint's
            // fields are filled in.
            ASSERT_TRUE(skeleton->FindJoint(Key(joint.name), index));
            skeleton->GetJoint(index).bindTranslation = joint.offset;
            // A parent key of 0 marks a joint without a parent, as for Root.
            skeleton->GetJoint(index).parentKey = joint.parent != nullptr ? Key(joint.parent) : 0;
        }
        // Must follow the loop, since it combines the offsets and parent keys of the joints set
        // there.
        skeleton->ComputeModelSpaceBindPose();
        body = NewSkinned("hBody");
        // The shift along x makes local and global positions differ: Hand is at x = 1 on the
        // object and x = 11 in the world.
        body->GetTransform().SetTranslation(Vector3(10, 0, 0), kParentSpace);
        clone = NewSkinned("hClone");
        ASSERT_NE(NewObject("hDummy", kTypeDummy), nullptr);
        Object* rigid = NewObject("hRigid", kTypeShape);
        GFXMesh* mesh = GFXMesh::Create();
        held.push_back(mesh);
        // With a mesh in place, hRigid gets past any test for a shape or a mesh and fails only for
        // lack of a skeleton.
        ASSERT_TRUE(rigid->GetShapeAttributes()->SetMesh(mesh));
    }
    // The mesh gets its skeleton before the shape gets the mesh, and the check afterwards confirms
    // that the shape then has skinning data. Each call makes a new mesh, so the two shapes share
    // only the skeleton.
    Object* NewSkinned(const char* name) {
        GFXMesh* mesh = GFXMesh::Create();
        held.push_back(mesh);
        mesh->SetSkeleton(skeleton);
        Object* object = NewObject(name, kTypeShape);
        EXPECT_TRUE(object->GetShapeAttributes()->SetMesh(mesh));
        EXPECT_NE(Skinning(object), nullptr);
        return object;
    }
    // Meant for objects made by NewSkinned: it follows the chain from shape to mesh instance
    // without testing for null.
    static GFXSkinningData* Skinning(Object* object) {
        return object->GetShapeAttributes()->GetMeshInstance()->GetSkinningData();
    }
    // Returns a reference into the live joint state, so a value read through it after another
    // script call is the new one. A failed lookup is only recorded as a test failure and does not
    // stop the read.
    const GFXSkinningData::JointState& Joint(Object* object, const char* name) {
        uint32_t index = 0;
        EXPECT_TRUE(skeleton->FindJoint(Key(name), index));
        return Skinning(object)->GetJoint(index);
    }

    GFXSkeleton* skeleton = nullptr;
    Object* body = nullptr;
    Object* clone = nullptr;
};

TEST_F(ShapeJoints, NamesCountsAndPlacesBySpace) {
    // The name index wraps at 256, so 256 names the same joint as 0, while -1 becomes 255 and is
    // past the three joints. Global and parent space both add the object's shift of 10, giving
    // (11, 1, 0). An unknown joint yields nil for each component, which sets it apart from a joint
    // at the origin.
    RunCases(R"(
        return {
            { "count", function ( ) return shape.getSkeletonJointCount ( hBody ), shape.getSkeletonJointCount ( hRigid ) end,
              "3, 0" },
            { "index keeps its low 8 bits", function ( )
              return shape.getSkeletonJointNameAt ( hBody, 256 ) == shape.getSkeletonJointNameAt ( hBody, 0 ),
                     shape.getSkeletonJointNameAt ( hBody, 0 ) ~= "" end, "true, true" },
            { "index at the count", function ( ) return shape.getSkeletonJointNameAt ( hBody, 3 ),
              shape.getSkeletonJointNameAt ( hBody, -1 ) end, ", " },
            { "parents", function ( ) return shape.getSkeletonJointParentJointName ( hBody, "Hand" ),
              shape.getSkeletonJointParentJointName ( hBody, "Root" ), shape.getSkeletonJointParentJointName ( hBody, "Foot" ) end,
              "Arm, , " },
            { "local", function ( ) return shape.getSkeletonJointTranslation ( hBody, "Hand", object.kLocalSpace ) end,
              { 1, 1, 0 } },
            { "global", function ( ) return shape.getSkeletonJointTranslation ( hBody, "Hand", object.kGlobalSpace ) end,
              { 11, 1, 0 } },
            { "parent", function ( ) return shape.getSkeletonJointTranslation ( hBody, "Hand", object.kParentSpace ) end,
              { 11, 1, 0 } },
            { "identity rotation", function ( ) return shape.getSkeletonJointRotation ( hBody, "Hand", object.kLocalSpace ) end,
              { 0, 0, 0 } },
            { "axes", function ( ) local a, b, c = shape.getSkeletonJointXAxis ( hBody, "Hand", object.kLocalSpace )
              local d, e, f = shape.getSkeletonJointYAxis ( hBody, "Hand", object.kGlobalSpace )
              return a, b, c, d, e, f, shape.getSkeletonJointZAxis ( hBody, "Hand", object.kParentSpace ) end,
              { 1, 0, 0, 0, 1, 0, 0, 0, 1 } },
            { "unknown and nil joints", function ( ) local a, b, c = shape.getSkeletonJointTranslation ( hBody, "Foot", 2 )
              return a, b, c, shape.getSkeletonJointRotation ( hBody, nil, 2 ) end, "nil, nil, nil, nil, nil, nil" },
        }
    )");
    // Turned a quarter about y, the object turns the joint's axes in global space only.
    Run("object.setRotation ( hBody, 0, 90, 0, object.kParentSpace )");
    // A quarter turn about y carries the x axis (1, 0, 0) to (0, 0, -1). The local reading stays
    // put because the turn belongs to the object and not to the joint. The angle in degrees is
    // given its own tolerance.
    RunCases(R"(
        return {
            { "turned x axis", function ( ) return shape.getSkeletonJointXAxis ( hBody, "Hand", object.kGlobalSpace ) end,
              { 0, 0, -1 } },
            { "local x axis", function ( ) return shape.getSkeletonJointXAxis ( hBody, "Hand", object.kLocalSpace ) end,
              { 1, 0, 0 } },
            { "turned rotation", function ( ) return shape.getSkeletonJointRotation ( hBody, "Hand", object.kGlobalSpace ) end,
              { 0, 90, 0, tolerance = 1e-3 } },
        }
    )");
}

TEST_F(ShapeJoints, OverridesBlendByTheirFactorAndRepeatsRecomputeNothing) {
    GFXSkinningData* skinning = Skinning(body);
    Run("shape.overrideSkeletonJointTranslation ( hBody, 'Hand', 0, 1, 0, object.kLocalSpace, 0.5 )");
    // Half way from the bind position (1, 1, 0) to the target (0, 1, 0) is (0.5, 1, 0).
    EXPECT_EQ(Call("getSkeletonJointTranslation", "hBody, 'Hand', object.kLocalSpace"), "0.5, 1, 0");
    // Counted after the read above, so any work that the read itself may cause is not blamed on
    // the repeated override.
    const uint32_t evaluations = skinning->GetEvaluationCount();
    Run("shape.overrideSkeletonJointTranslation ( hBody, 'Hand', 0, 1, 0, object.kLocalSpace, 0.5 )");
    EXPECT_EQ(skinning->GetEvaluationCount(), evaluations);
    // Global space: (10, 1, 0) in the world is (0, 1, 0) on the object.
    Run("shape.overrideSkeletonJointTranslation ( hBody, 'Hand', 10, 1, 0, object.kGlobalSpace, 2 )");
    // The factor of 2 is limited to 1: the Hand lands on the target, where an unlimited blend
    // would overshoot to x = 1 + 2 * (0 - 1) = -1.
    EXPECT_EQ(Call("getSkeletonJointTranslation", "hBody, 'Hand', object.kLocalSpace"), "0, 1, 0");
    Run("shape.overrideSkeletonJointTranslation ( hBody, 'Hand', 0, 1, 0, object.kLocalSpace, 0 )");
    // A factor of 0 gives the target no weight, so the Hand is back at its bind position.
    EXPECT_EQ(Call("getSkeletonJointTranslation", "hBody, 'Hand', object.kLocalSpace"), "1, 1, 0");
    // A quarter turn about z, fully: the Hand's x axis points up.
    Run("shape.overrideSkeletonJointRotation ( hBody, 'Hand', 0, 0, 90, object.kLocalSpace, 1 )");
    EXPECT_EQ(Joint(body, "Hand").rotationOverrideFactor, 1.0f);
    RunCases(R"(
        return {
            { "turned", function ( ) return shape.getSkeletonJointXAxis ( hBody, "Hand", object.kLocalSpace ) end, { 0, 1, 0 } },
        }
    )");
    // A quaternion of zero length cannot be normalised; the target is expected to stay all zero,
    // not turn into NaN, and the factor is still stored.
    Run("shape.overrideSkeletonJointRotationQuaternion ( hBody, 'Hand', 0, 0, 0, 0, object.kLocalSpace, 0.25 )");
    // This refers to the live target, so it has to be checked before the next override replaces
    // the value.
    const Quaternion& zero = Joint(body, "Hand").rotationOverrideTarget;
    EXPECT_EQ(zero.x * zero.x + zero.y * zero.y + zero.z * zero.z + zero.w * zero.w, 0.0f);
    EXPECT_EQ(Joint(body, "Hand").rotationOverrideFactor, 0.25f);
    Run("shape.overrideSkeletonJointRotationQuaternion ( hBody, 'Hand', 0, 0, 0, 2, object.kLocalSpace, 1 )");
    // The length of (0, 0, 0, 2) is 2, so w becomes 1 and then changes sign to -1.
    EXPECT_FLOAT_EQ(Joint(body, "Hand").rotationOverrideTarget.w, -1.0f);  // normalised, w turned
}

TEST_F(ShapeJoints, CustomValuesAndTheScaleInheritanceFlag) {
    GFXSkinningData* skinning = Skinning(body);
    Run("shape.setSkeletonJointTranslation ( hBody, 'Hand', 0, 1, 0 )");
    // A custom translation is added to the bind position, (1, 1, 0) + (0, 1, 0), whereas a full
    // override replaces it.
    EXPECT_EQ(Call("getSkeletonJointTranslation", "hBody, 'Hand', object.kLocalSpace"), "1, 2, 0");
    Run("shape.setSkeletonJointUniformScale ( hBody, 'Hand', 2 )");
    EXPECT_EQ(Joint(body, "Hand").customScale.x, 2.0f);
    EXPECT_EQ(Joint(body, "Hand").customScale.y, 2.0f);
    EXPECT_EQ(Joint(body, "Hand").customScale.z, 2.0f);
    // Both names write the same custom scale. Setting it back to 1 after each round means the
    // second function's 3 cannot be left over from the first.
    for (const char* function : {"setSkeletonJointScale", "setSkeletonJointCustomScale"}) {
        Run(std::string("shape.") + function + " ( hBody, 'Arm', 1, 2, 3 )");
        EXPECT_EQ(Joint(body, "Arm").customScale.z, 3.0f) << function;
        Run(std::string("shape.") + function + " ( hBody, 'Arm', 1, 1, 1 )");
    }
    // The custom rotation is kept without effect: nothing is recomputed.
    uint32_t evaluations = skinning->GetEvaluationCount();
    Run("shape.setSkeletonJointRotation ( hBody, 'Hand', 0, 0, 90 )");
    EXPECT_EQ(skinning->GetEvaluationCount(), evaluations);
    // The stored value did change, so the steady evaluation count does not come from the call
    // being ignored.
    EXPECT_NE(Joint(body, "Hand").customRotation.z, 0.0f);
    RunCases(R"(
        return {
            { "no visible turn", function ( ) return shape.getSkeletonJointRotation ( hBody, "Hand", object.kLocalSpace ) end,
              { 0, 0, 0 } },
        }
    )");
    // The flag's current value opens nothing; a change recomputes.
    const bool inherits = (Joint(body, "Hand").flags & GFXSkinningData::kJointInheritsParentUniformScale) != 0;
    // Counted afresh, so that the reads made since the last count cannot disturb the comparison.
    evaluations = skinning->GetEvaluationCount();
    Run(std::string("shape.setSkeletonJointInheritsParentUniformScale ( hBody, 'Hand', ") + (inherits ? "true" : "false") + " )");
    EXPECT_EQ(skinning->GetEvaluationCount(), evaluations);
    Run(std::string("shape.setSkeletonJointInheritsParentUniformScale ( hBody, 'Hand', ") + (inherits ? "false" : "true") + " )");
    // Exactly one recomputation is expected for one real change of the flag.
    EXPECT_EQ(skinning->GetEvaluationCount(), evaluations + 1);
    EXPECT_NE((Joint(body, "Hand").flags & GFXSkinningData::kJointInheritsParentUniformScale) != 0, inherits);
}

TEST_F(ShapeJoints, ACloneModifierLetsTheMastersUpdatesMoveTheClone) {
    Run("shape.addSkeletonCloneModifier ( hClone, hBody ) shape.addSkeletonCloneModifier ( hClone, hBody )");
    // The modifier is kept by the master, the second argument, so hBody's skinning data is asked.
    // Adding the same pair twice leaves one entry.
    EXPECT_EQ(Skinning(body)->GetCloneModifierCount(), 1u);
    Run("shape.addSkeletonCloneModifier ( hClone, hRigid ) shape.addSkeletonCloneModifier ( hRigid, hBody )");
    // Neither pair is accepted, because hRigid has no skeleton to serve as master or as clone.
    EXPECT_EQ(Skinning(body)->GetCloneModifierCount(), 1u);
    Run("shape.setSkeletonJointTranslation ( hBody, 'Hand', 0, 3, 0 )");
    // Only the master was moved, by (0, 3, 0) from (1, 1, 0), yet the clone's own Hand reads (1,
    // 4, 0).
    EXPECT_EQ(Call("getSkeletonJointTranslation", "hClone, 'Hand', object.kLocalSpace"), "1, 4, 0");
}

TEST_F(ShapeJoints, EveryJointFunctionGivesItsDefaultForBadHandlesAndJoints) {
    const std::map<std::string, std::string> defaults = {
        {"getSkeletonName", ""}, {"getSkeletonJointCount", "0"}, {"getSkeletonJointNameAt", ""},
        {"overrideSkeletonJointTranslation", ""}, {"overrideSkeletonJointRotation", ""},
        {"overrideSkeletonJointRotationQuaternion", ""}, {"setSkeletonJointCustomScale", ""},
        {"getSkeletonJointTranslation", "nil, nil, nil"}, {"getSkeletonJointRotation", "nil, nil, nil"},
        {"getSkeletonJointXAxis", "nil, nil, nil"}, {"getSkeletonJointYAxis", "nil, nil, nil"},
        {"getSkeletonJointZAxis", "nil, nil, nil"}, {"getSkeletonJointParentJointName", ""},
        {"setSkeletonJointInheritsParentUniformScale", ""}, {"addSkeletonCloneModifier", ""},
        {"setSkeletonJointTranslation", ""}, {"setSkeletonJointRotation", ""}, {"setSkeletonJointUniformScale", ""},
        {"setSkeletonJointScale", ""},
    };
    // Baseline for the end of the test: setters give the same result whether or not they act, so
    // this count is what shows that no call brought about a new evaluation of hBody.
    const uint32_t evaluations = Skinning(body)->GetEvaluationCount();
    for (const auto& entry : defaults) {
        for (const char* bad : {"nil", "hUser", "hDummy", "hRigid", "-1"}) {
            // The joint name and numbers are usable, so for the joint functions the handle is the
            // only thing wrong.
            EXPECT_EQ(ScriptCaseTable::Call(Lua(), "shape", entry.first, std::string(bad) + ", 'Hand', 1, 1, 1, 1, 1, 1"),
                      entry.second)
                << entry.first << " with " << bad;
        }
        // Leaves out the functions whose second argument is not a joint name: those without Joint
        // in their name, the one taking an index, and the joint count. The parent name getter
        // stays in, as it contains neither NameAt nor JointCount.
        if (entry.first.find("Joint") == std::string::npos || entry.first.find("NameAt") != std::string::npos ||
            entry.first.find("JointCount") != std::string::npos) {
            continue;
        }
        // The name with a trailing zero byte has five characters and must not match Hand, which
        // would happen if it were cut at the zero. The others are a missing name, an unknown one,
        // bytes that are not valid UTF-8, and a table.
        for (const char* joint : {"nil", "'Foot'", "'Hand\\0'", "'\\255\\254'", "{}"}) {
            EXPECT_EQ(ScriptCaseTable::Call(Lua(), "shape", entry.first, std::string("hBody, ") + joint + ", 1, 1, 1, 1, 1, 1"),
                      entry.second)
                << entry.first << " with " << joint;
        }
    }
    EXPECT_EQ(Skinning(body)->GetEvaluationCount(), evaluations);
    // Asked once more with the handle alone, without the extra arguments used in the loop.
    EXPECT_EQ(Call("getSkeletonName", "hRigid"), "");
}

}  // namespace

}  // namespace ShapeJointsTestFile
