// The dynamics controller's joints: the named table with its kinds' defaults and clamps, the library joints
// built from it (anchors, axes, values the library would stop on), the limits pushed, and joints that outlive
// a reset of their body or lose their other object.
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>

#include "DYNControllerTestSupport.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/LowLevel/Core/Base/CRC32.h"
#include "EngineCore/LowLevel/Core/Math/Transform.h"

namespace {

using namespace DYNControllerTestSupport;

const float kPi = 3.1415927f;

uint32_t Key(const char* name) { return CRC32::ComputeText(name); }

// The first three values of the joint: its anchor, or a slider's axis (owner space).
Vector3 GetSlotAnchor(DYNController* c, const char* name) {
    const DYNController::Joint* joint = c->FindJoint(Key(name));
    return joint != nullptr ? Vector3(joint->values[0], joint->values[1], joint->values[2]) : Vector3(kNaN, 0, 0);
}

bool SameJoint(const DYNController::Joint& a, const DYNController::Joint& b) {
    return a.kind == b.kind && a.dirty == b.dirty && a.other == b.other && a.joint == b.joint &&
           std::memcmp(a.values, b.values, sizeof(a.values)) == 0;
}

void ExpectNear(const Vector3& a, const Vector3& b, float tolerance = 1e-5f) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

class DYNControllerJointTest : public DynamicsFixture {
protected:
    // A simulated sphere of radius 0.5 at the position, without gravity.
    DYNController* Body(const Vector3& position) {
        DYNController* c = NewController(nextID++);
        Object* owner = c->GetOwner();
        owner->GetTransform().SetTranslation(position, kGlobalSpace);
        owner->UpdateHierarchyTransforms(true);
        EXPECT_TRUE(c->CreateSphereBody(0.5f));
        c->EnableDynamics(true);
        c->EnableGravity(false);
        return c;
    }
    Vector3 BodyAt(DYNController* c) { return Read(dBodyGetPosition(c->GetBody())); }
    uint32_t nextID = 100;
};

TEST_F(DYNControllerJointTest, CreationRefusesTakenNamesMissingShapesAndTheOwnerItself) {
    DYNController* a = Body(Vector3(0, 0, 0));
    DYNController* b = Body(Vector3(2, 0, 0));
    EXPECT_TRUE(a->CreateHingeJoint(Key("Door"), b->GetOwner()));
    // Another kind under a taken name is refused as well.
    EXPECT_FALSE(a->CreateHingeJoint(Key("Door"), nullptr));
    EXPECT_FALSE(a->CreateBallJoint(Key("Door"), nullptr));
    EXPECT_FALSE(a->CreateBallJoint(Key("Self"), a->GetOwner()));
    DYNController* shapeless = NewController(nextID++);
    EXPECT_FALSE(shapeless->CreateBallJoint(Key("Door"), nullptr));
    EXPECT_EQ(shapeless->GetJointCount(), 0u);
    ASSERT_EQ(a->GetJointCount(), 1u);
    const DYNController::Joint* door = a->FindJoint(Key("Door"));
    ASSERT_NE(door, nullptr);
    EXPECT_EQ(door->kind, kDYNJointHinge);
    EXPECT_EQ(door->dirty, 1);
    EXPECT_EQ(door->joint, nullptr);
    EXPECT_NE(a->GetDirtyFlags() & kDYNDirtyJoints, 0u);

    a->DestroyJoint(Key("Unknown"));
    EXPECT_EQ(a->GetJointCount(), 1u);
    a->DestroyJoint(Key("Door"));
    EXPECT_EQ(a->FindJoint(Key("Door")), nullptr);
    ASSERT_TRUE(a->CreateBallJoint(Key("One"), nullptr) && a->CreateSliderJoint(Key("Two"), b->GetOwner()));
    a->DestroyAllJoints();
    EXPECT_EQ(a->GetJointCount(), 0u);
}

// Anchors: a hinge at the owner even between two objects, hinge-2 and universal joints between them; stored in
// the owner's space, global once built. A joint whose other body is built in the same frame is made then.
TEST_F(DYNControllerJointTest, AnchorsAndAxesOfEachKindReachTheLibrary) {
    DYNController* owner = Body(Vector3(1, 2, 3));
    DYNController* other = Body(Vector3(3, 2, 3));
    ASSERT_TRUE(owner->CreateHingeJoint(Key("Hinge"), other->GetOwner()));
    ASSERT_TRUE(owner->CreateHinge2Joint(Key("Wheel"), other->GetOwner()));
    ASSERT_TRUE(owner->CreateUniversalJoint(Key("Cross"), other->GetOwner()));
    ASSERT_TRUE(owner->CreateSliderJoint(Key("Rail"), other->GetOwner()));
    ASSERT_TRUE(owner->CreateBallJoint(Key("Ball"), nullptr));
    ExpectNear(GetSlotAnchor(owner, "Hinge"), Vector3(0, 0, 0));
    ExpectNear(GetSlotAnchor(owner, "Wheel"), Vector3(1, 0, 0));
    // The slider's axis points from the owner to the other object.
    ExpectNear(GetSlotAnchor(owner, "Rail"), Vector3(1, 0, 0));

    manager->Update(1.0f / 120.0f);
    ASSERT_NE(other->GetBody(), nullptr);
    EXPECT_EQ(dBodyGetNumJoints(owner->GetBody()), 5);
    dVector3 v;
    dJointGetHingeAnchor(owner->FindJoint(Key("Hinge"))->joint, v);
    ExpectNear(Read(v), Vector3(1, 2, 3), 1e-4f);
    dJointGetHingeAxis(owner->FindJoint(Key("Hinge"))->joint, v);
    ExpectNear(Read(v), Vector3(0, 1, 0));
    dJointGetHinge2Anchor(owner->FindJoint(Key("Wheel"))->joint, v);
    ExpectNear(Read(v), Vector3(2, 2, 3), 1e-4f);
    dJointGetHinge2Axis2(owner->FindJoint(Key("Wheel"))->joint, v);
    ExpectNear(Read(v), Vector3(1, 0, 0), 1e-4f);
    EXPECT_EQ(dBodyGetFiniteRotationMode(other->GetBody()), 1);
    dJointGetUniversalAnchor(owner->FindJoint(Key("Cross"))->joint, v);
    ExpectNear(Read(v), Vector3(2, 2, 3), 1e-4f);
    dJointGetSliderAxis(owner->FindJoint(Key("Rail"))->joint, v);
    ExpectNear(Read(v), Vector3(1, 0, 0));
    dJointGetBallAnchor(owner->FindJoint(Key("Ball"))->joint, v);
    ExpectNear(Read(v), Vector3(1, 2, 3), 1e-4f);
}

// An object past the world's reach keeps its body within it; the joints built then are anchored at that body,
// not at the object (lever arms of 1e38 gave the step NaN velocities, which the library aborts on).
TEST_F(DYNControllerJointTest, AnObjectPastTheWorldAnchorsItsJointsAtItsBody) {
    DYNController* far = Body(Vector3(-1.7e38f, 0, 0));
    DYNController* near = Body(Vector3(0, 0, 0));
    ASSERT_TRUE(far->CreateHingeJoint(Key("Hinge"), near->GetOwner()));
    ASSERT_TRUE(far->CreateHinge2Joint(Key("Wheel"), near->GetOwner()));
    ASSERT_TRUE(far->CreateUniversalJoint(Key("Cross"), near->GetOwner()));
    ASSERT_TRUE(far->CreateBallJoint(Key("Ball"), nullptr));
    for (int frame = 0; frame < 4; ++frame) manager->Update(1.0f / 60.0f);
    ASSERT_NE(far->GetBody(), nullptr);
    ASSERT_EQ(dBodyGetNumJoints(far->GetBody()), 4);
    const Vector3 body = BodyAt(far);
    EXPECT_TRUE(SceneDynamicsManager::IsWithinWorld(body));
    dVector3 v;
    dJointGetHingeAnchor(far->FindJoint(Key("Hinge"))->joint, v);
    ExpectNear(Read(v), body, 1e-3f);
    dJointGetHinge2Anchor(far->FindJoint(Key("Wheel"))->joint, v);
    ExpectNear(Read(v), body, 1e-3f);
    dJointGetUniversalAnchor(far->FindJoint(Key("Cross"))->joint, v);
    ExpectNear(Read(v), body, 1e-3f);
    dJointGetBallAnchor(far->FindJoint(Key("Ball"))->joint, v);
    ExpectNear(Read(v), body, 1e-3f);
    for (DYNController* c : {far, near}) {
        const dReal* w = dBodyGetAngularVel(c->GetBody());
        EXPECT_TRUE(std::isfinite(w[0]) && std::isfinite(w[1]) && std::isfinite(w[2]));
    }
}

// Values the library would abort on never reach it: a slider between objects at one place, zero axes,
// parallel axes of hinge-2 and universal joints; the frames keep running.
TEST_F(DYNControllerJointTest, DegenerateAxesGiveWayToTheirDefaults) {
    DYNController* a = Body(Vector3(0, 0, 0));
    DYNController* b = Body(Vector3(0, 0, 0));
    ASSERT_TRUE(a->CreateSliderJoint(Key("Rail"), b->GetOwner()));
    ExpectNear(GetSlotAnchor(a, "Rail"), Vector3(0, 1, 0));
    ASSERT_TRUE(a->CreateHingeJoint(Key("Hinge"), nullptr));
    a->SetHingeJointAxis(Key("Hinge"), Vector3(0, 0, 0));
    a->SetHingeJointAxis(Key("Hinge"), Vector3(kNaN, 1, 0));  // refused: the zero axis stays stored
    ASSERT_TRUE(a->CreateHinge2Joint(Key("Wheel"), b->GetOwner()));
    a->SetHinge2JointAxis1(Key("Wheel"), Vector3(1, 0, 0));
    a->SetHinge2JointAxis2(Key("Wheel"), Vector3(2, 0, 0));
    ASSERT_TRUE(b->CreateUniversalJoint(Key("Cross"), a->GetOwner()));
    b->SetUniversalJointAxis1(Key("Cross"), Vector3(1e-6f, 0, 0));
    b->SetUniversalJointAxis2(Key("Cross"), Vector3(0, 1, 0));
    manager->Update(1.0f / 120.0f);

    dVector3 v;
    dJointGetSliderAxis(a->FindJoint(Key("Rail"))->joint, v);
    ExpectNear(Read(v), Vector3(0, 1, 0));
    dJointGetHingeAxis(a->FindJoint(Key("Hinge"))->joint, v);
    ExpectNear(Read(v), Vector3(0, 1, 0));
    dVector3 w;
    dJointGetHinge2Axis1(a->FindJoint(Key("Wheel"))->joint, v);
    dJointGetHinge2Axis2(a->FindJoint(Key("Wheel"))->joint, w);
    EXPECT_LT(std::fabs(v[0] * w[0] + v[1] * w[1] + v[2] * w[2]), 0.9);
    dJointGetUniversalAxis1(b->FindJoint(Key("Cross"))->joint, v);
    dJointGetUniversalAxis2(b->FindJoint(Key("Cross"))->joint, w);
    ExpectNear(Read(v), Vector3(0, 1, 0));
    EXPECT_LT(std::fabs(v[0] * w[0] + v[1] * w[1] + v[2] * w[2]), 0.9);
    for (int frame = 0; frame < 30; ++frame) manager->Update(1.0f / 60.0f);
    EXPECT_TRUE(std::isfinite(BodyAt(a).x) && std::isfinite(BodyAt(b).y));
}

// Axes of any finite size keep their direction: a float length of (3e38, 0, 3e38) overflows, and its unit form
// came out zero, on which the library aborts.
TEST_F(DYNControllerJointTest, HugeAxesKeepTheirDirection) {
    DYNController* a = Body(Vector3(0, 0, 0));
    DYNController* b = Body(Vector3(0, 2, 0));
    ASSERT_TRUE(a->CreateSliderJoint(Key("Rail"), b->GetOwner()));
    a->SetSliderJointAxis(Key("Rail"), Vector3(3e38f, 0, 3e38f));
    ASSERT_TRUE(a->CreateHingeJoint(Key("Hinge"), nullptr));
    a->SetHingeJointAxis(Key("Hinge"), Vector3(0, -2e19f, 0));
    ASSERT_TRUE(b->CreateUniversalJoint(Key("Cross"), a->GetOwner()));
    b->SetUniversalJointAxis1(Key("Cross"), Vector3(0, 0, 1e30f));
    b->SetUniversalJointAxis2(Key("Cross"), Vector3(-3.4e38f, 0, 0));
    manager->Update(1.0f / 120.0f);

    const float half = std::sqrt(0.5f);
    dVector3 v;
    dJointGetSliderAxis(a->FindJoint(Key("Rail"))->joint, v);
    ExpectNear(Read(v), Vector3(half, 0, half));
    dJointGetHingeAxis(a->FindJoint(Key("Hinge"))->joint, v);
    ExpectNear(Read(v), Vector3(0, -1, 0));
    dJointGetUniversalAxis1(b->FindJoint(Key("Cross"))->joint, v);
    ExpectNear(Read(v), Vector3(0, 0, 1));
    dJointGetUniversalAxis2(b->FindJoint(Key("Cross"))->joint, v);
    ExpectNear(Read(v), Vector3(-1, 0, 0));
}

// A script turning a jointed object can lay a hinge-2 or universal joint's axes (each fixed to its own body)
// along each other; the library solves such a joint through their normalised cross product and aborts on it.
// The library joint is made again before the step, at the bodies' poses, its axes crossing.
TEST_F(DYNControllerJointTest, AxesTurnedParallelByAMoveRemakeTheirJoint) {
    for (const char* kind : {"hinge-2", "universal"}) {
        SCOPED_TRACE(kind);
        const bool hinge2 = std::strcmp(kind, "hinge-2") == 0;
        DYNController* a = Body(Vector3(0, 0, 0));
        DYNController* b = Body(Vector3(0, 1.5f, 0));
        ASSERT_TRUE(hinge2 ? a->CreateHinge2Joint(Key("J"), b->GetOwner())
                           : a->CreateUniversalJoint(Key("J"), b->GetOwner()));
        manager->Update(1.0f / 60.0f);
        ASSERT_NE(a->FindJoint(Key("J"))->joint, nullptr);

        // A third of a turn about (1, 1, 1) lays the second body's axis (x) exactly along the first body's (y).
        Object* turned = b->GetOwner();
        turned->GetTransform().SetRotation(Quaternion(-0.5f, -0.5f, -0.5f, 0.5f), kGlobalSpace);
        turned->UpdateHierarchyTransforms(true);
        manager->Update(1.0f / 60.0f);
        dJointID joint = a->FindJoint(Key("J"))->joint;
        ASSERT_NE(joint, nullptr);
        dVector3 first;
        dVector3 second;
        if (hinge2) {
            dJointGetHinge2Axis1(joint, first);
            dJointGetHinge2Axis2(joint, second);
        } else {
            dJointGetUniversalAxis1(joint, first);
            dJointGetUniversalAxis2(joint, second);
        }
        EXPECT_LT(std::fabs(first[0] * second[0] + first[1] * second[1] + first[2] * second[2]), 0.9);
        for (int frame = 0; frame < 10; ++frame) manager->Update(1.0f / 60.0f);
        EXPECT_TRUE(std::isfinite(BodyAt(a).x) && std::isfinite(BodyAt(b).y));
    }
}

TEST_F(DYNControllerJointTest, SettersClampTheirValuesAndIgnoreOtherKinds) {
    DYNController* c = Body(Vector3(0, 0, 0));
    ASSERT_TRUE(c->CreateHingeJoint(Key("H"), nullptr) && c->CreateHinge2Joint(Key("W"), nullptr) &&
                c->CreateSliderJoint(Key("S"), nullptr) && c->CreateUniversalJoint(Key("U"), nullptr) &&
                c->CreateBallJoint(Key("B"), nullptr));
    const struct {
        const char* name;
        void (DYNController::*set)(uint32_t, float);
        const char* joint;
        uint32_t slot;
        float asked;
        float stored;
    } rows[] = {
        {"hinge low", &DYNController::SetHingeJointAxisAngleLimitMin, "H", DYNController::kSlotHingeLow, 4.0f, kPi},
        {"hinge high", &DYNController::SetHingeJointAxisAngleLimitMax, "H", DYNController::kSlotHingeHigh, -4.0f,
         -kPi},
        {"hinge ERP", &DYNController::SetHingeJointAxisAngleLimitERP, "H", DYNController::kSlotHingeERP, 2.0f, 1.0f},
        {"hinge CFM", &DYNController::SetHingeJointAxisAngleLimitCFM, "H", DYNController::kSlotHingeCFM, -1.0f, 0.0f},
        {"slider low", &DYNController::SetSliderJointAxisExtensionLimitMin, "S", DYNController::kSlotSliderLow,
         -12.0f, -12.0f},
        {"slider bounce", &DYNController::SetSliderJointAxisExtensionLimitBounce, "S",
         DYNController::kSlotSliderBounce, 3.0f, 1.0f},
        {"motor acceleration", &DYNController::SetHinge2JointAxis2MotorAcceleration, "W",
         DYNController::kSlotHinge2MotorAcceleration, -3.0f, 0.0f},
        {"motor speed", &DYNController::SetHinge2JointAxis2MotorSpeedLimit, "W", DYNController::kSlotHinge2MotorSpeed,
         -30.0f, -30.0f},
        {"suspension", &DYNController::SetHinge2JointAxis1SuspensionERP, "W",
         DYNController::kSlotHinge2SuspensionERP, 0.25f, 0.25f},
        {"universal low 2", &DYNController::SetUniversalJointAxis2AngleLimitMin, "U",
         DYNController::kSlotUniversalLow2, -7.0f, -kPi},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        (c->*row.set)(Key(row.joint), row.asked);
        EXPECT_EQ(c->FindJoint(Key(row.joint))->values[row.slot], row.stored);
        (c->*row.set)(Key(row.joint), kNaN);
        EXPECT_EQ(c->FindJoint(Key(row.joint))->values[row.slot], row.stored);
        // The ball joint has no such value: nothing of it changes.
        const DYNController::Joint before = *c->FindJoint(Key("B"));
        (c->*row.set)(Key("B"), 0.5f);
        EXPECT_TRUE(SameJoint(before, *c->FindJoint(Key("B"))));
    }
    const DYNController::Joint ball = *c->FindJoint(Key("B"));
    c->SetHingeJointAnchor(Key("B"), Vector3(5, 5, 5));
    EXPECT_TRUE(SameJoint(ball, *c->FindJoint(Key("B"))));
}

// The low stop goes in again after the high one, so a low stop above the high one holds in the library.
TEST_F(DYNControllerJointTest, LimitsArePushedOnceDirty) {
    DYNController* c = Body(Vector3(0, 0, 0));
    DYNController* wheel = Body(Vector3(2, 0, 0));
    ASSERT_TRUE(c->CreateHingeJoint(Key("H"), nullptr) && c->CreateHinge2Joint(Key("W"), wheel->GetOwner()));
    c->SetHingeJointAxisAngleLimitMin(Key("H"), 1.0f);
    c->SetHingeJointAxisAngleLimitMax(Key("H"), 0.5f);
    c->SetHinge2JointAxis2MotorSpeedLimit(Key("W"), 4.0f);
    c->SetHinge2JointAxis2MotorAcceleration(Key("W"), 20.0f);
    manager->Update(1.0f / 120.0f);
    dJointID hinge = c->FindJoint(Key("H"))->joint;
    ASSERT_NE(hinge, nullptr);
    EXPECT_EQ(dJointGetHingeParam(hinge, dParamLoStop), 1.0);
    EXPECT_EQ(dJointGetHingeParam(hinge, dParamHiStop), 0.5);
    EXPECT_EQ(dJointGetHingeParam(hinge, dParamStopERP), 0.5f);
    EXPECT_EQ(c->FindJoint(Key("H"))->dirty, 0);
    dJointID w = c->FindJoint(Key("W"))->joint;
    EXPECT_EQ(dJointGetHinge2Param(w, dParamVel2), 4.0);
    EXPECT_EQ(dJointGetHinge2Param(w, dParamFMax2), 20.0);
    // The wheel turns about its joint's second axis.
    dVector3 axis;
    dBodyGetFiniteRotationAxis(wheel->GetBody(), axis);
    ExpectNear(Read(axis), Vector3(1, 0, 0), 1e-4f);
    // A changed value waits for the next stepping frame.
    c->SetHingeJointAxisAngleLimitMin(Key("H"), -1.0f);
    EXPECT_EQ(dJointGetHingeParam(hinge, dParamLoStop), 1.0);
    manager->Update(1.0f / 120.0f);
    EXPECT_EQ(dJointGetHingeParam(hinge, dParamLoStop), -1.0);
}

// A pendulum on a ball joint at the origin, two units long: after a reset of its object (the scene
// restarting) its joint is made again with the new body, and the length holds.
TEST_F(DYNControllerJointTest, APendulumKeepsItsLengthAfterAReset) {
    DYNController* bob = Body(Vector3(2, 0, 0));
    bob->EnableGravity(true);
    ASSERT_TRUE(bob->CreateBallJoint(Key("Pivot"), nullptr));
    bob->SetBallJointAnchor(Key("Pivot"), Vector3(-2, 0, 0));
    for (int frame = 0; frame < 60; ++frame) manager->Update(1.0f / 60.0f);
    EXPECT_NEAR(BodyAt(bob).GetLength(), 2.0f, 0.05f);
    EXPECT_LT(BodyAt(bob).y, -0.5f);

    Object* owner = bob->GetOwner();
    ASSERT_TRUE(bob->Reset());
    EXPECT_EQ(bob->FindJoint(Key("Pivot"))->joint, nullptr);
    owner->GetTransform().SetTranslation(Vector3(2, 0, 0), kGlobalSpace);
    owner->GetTransform().SetRotation(Quaternion(), kGlobalSpace);
    owner->UpdateHierarchyTransforms(true);
    for (int frame = 0; frame < 60; ++frame) manager->Update(1.0f / 60.0f);
    ASSERT_NE(bob->GetBody(), nullptr);
    EXPECT_EQ(dBodyGetNumJoints(bob->GetBody()), 1);
    EXPECT_NEAR(BodyAt(bob).GetLength(), 2.0f, 0.05f);
    EXPECT_LT(BodyAt(bob).y, -0.5f);
}

// A joint naming an object whose body goes (a reset, a new shape) is made again with the new body; one naming
// an object that is destroyed goes with it, and its contacts too.
TEST_F(DYNControllerJointTest, PartnersThatResetOrGoLeaveNothingLoose) {
    DYNController* a = Body(Vector3(0, 0, 0));
    DYNController* b = Body(Vector3(0.8f, 0, 0));
    DYNController* c = Body(Vector3(5, 0, 0));
    for (DYNController* body : {a, b, c}) body->EnableCollisions(true);
    ASSERT_TRUE(c->CreateHingeJoint(Key("ToA"), a->GetOwner()));
    manager->Update(1.0f / 60.0f);
    ASSERT_EQ(dBodyGetNumJoints(a->GetBody()), 1);
    ASSERT_FALSE(b->GetLastContacts().IsEmpty());
    EXPECT_EQ(b->GetLastContacts()[0].other, a->GetOwner());

    ASSERT_TRUE(a->CreateBoxBody(Vector3(1, 1, 1)));
    EXPECT_EQ(c->FindJoint(Key("ToA"))->joint, nullptr);
    manager->Update(1.0f / 60.0f);
    ASSERT_NE(a->GetBody(), nullptr);
    EXPECT_EQ(dBodyGetNumJoints(a->GetBody()), 1);
    EXPECT_EQ(dBodyGetNumJoints(c->GetBody()), 1);

    Object* gone = a->GetOwner();
    ASSERT_TRUE(scene->RemoveObject(gone, true));
    EXPECT_EQ(c->GetJointCount(), 0u);
    EXPECT_EQ(dBodyGetNumJoints(c->GetBody()), 0);
    for (const DYNController::Contact& contact : b->GetLastContacts()) EXPECT_NE(contact.other, gone);
    for (int frame = 0; frame < 10; ++frame) manager->Update(1.0f / 60.0f);
}

}  // namespace
