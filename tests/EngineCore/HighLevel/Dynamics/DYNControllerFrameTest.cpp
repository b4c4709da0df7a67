// The dynamics controller's physics frame: settings pushed into the body, impulses and averaged forces before a
// step, damping, speed limit and guard box after it, poses given to the object and moved from it, and the
// contacts kept between steps.
#include <cmath>
#include <initializer_list>

#include "DYNControllerTestSupport.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/LowLevel/Core/Math/Transform.h"

namespace {

using namespace DYNControllerTestSupport;

constexpr float kStep = 1.0f / 120.0f;

void ExpectClose(const Vector3& a, const Vector3& b, float tolerance = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

class DYNControllerFrameTest : public DynamicsFixture {
protected:
    // A simulated box of side 1 at the position, without gravity or damping, built with its settings pushed.
    DYNController* Body(const Vector3& position) {
        DYNController* c = NewController(nextID++);
        Place(c, position);
        EXPECT_TRUE(c->CreateBoxBody(Vector3(1, 1, 1)));
        c->EnableDynamics(true);
        c->EnableGravity(false);
        c->SetLinearDamping(0, 0, 0);
        c->SetAngularDamping(0, 0, 0);
        EXPECT_TRUE(Build(c));
        c->ApplyDirtySettings(0.0f);
        return c;
    }
    static void Place(DYNController* c, const Vector3& position) {
        Object* owner = c->GetOwner();
        owner->GetTransform().SetTranslation(position, kGlobalSpace);
        owner->UpdateHierarchyTransforms(true);
        owner->NotifyTransformChanged();
    }
    // One step as the physics world runs it, for one controller.
    void Step(DYNController* c) {
        c->PreStep(kStep);
        dWorldQuickStep(manager->GetWorld(), kStep);
        c->PostStep(kStep);
    }
    uint32_t nextID = 200;
};

// An impulse acts for one step (over that step); a constant force asked for in the frames since the last step
// is averaged over them in the first step and acts whole in the later steps of the frame.
TEST_F(DYNControllerFrameTest, ImpulsesAndForcesBecomeTheStepsForce) {
    DYNController* c = Body(Vector3(0, 0, 0));
    c->AddLinearImpulse(Vector3(0, 10, 0));
    c->PreStep(kStep);
    ExpectClose(Read(dBodyGetForce(c->GetBody())), Vector3(0, 1200, 0), 1e-2f);
    EXPECT_FLOAT_EQ(c->GetLinearImpulse().y, 0.0f);
    dWorldQuickStep(manager->GetWorld(), kStep);
    c->PostStep(kStep);
    c->PreStep(kStep);
    ExpectClose(Read(dBodyGetForce(c->GetBody())), Vector3(0, 0, 0));

    const Vector3 push(8, 0, -4);
    for (int frame = 0; frame < 3; ++frame) {
        c->AddForce(push);
        c->AddFrameWithoutStep();
    }
    c->AddForce(push);
    c->PreStep(kStep);
    ExpectClose(Read(dBodyGetForce(c->GetBody())), push);
    dWorldQuickStep(manager->GetWorld(), kStep);
    c->PostStep(kStep);
    c->PreStep(kStep);
    ExpectClose(Read(dBodyGetForce(c->GetBody())), push * 4.0f);
    // The frame's end drops the forces.
    c->InterpolatePose(0.0f);
    EXPECT_FLOAT_EQ(c->GetForce().x, 0.0f);
}

TEST_F(DYNControllerFrameTest, DampingAndTheSpeedLimitActAfterEachStep) {
    const struct {
        const char* name;
        Vector3 damping;
        float limit;
        Vector3 velocity;
        Vector3 expected;
    } rows[] = {
        {"damped x", Vector3(0.5f, 0, 0), 9999, Vector3(10, 2, 0), Vector3(10 * (1 - 0.5f / 120), 2, 0)},
        {"stopped x", Vector3(120, 0, 0), 9999, Vector3(10, 2, 0), Vector3(0, 2, 0)},
        {"beyond stopping", Vector3(500, 0, 0), 9999, Vector3(10, 2, 0), Vector3(0, 2, 0)},
        {"limited", Vector3(0, 0, 0), 10, Vector3(0, 20, 0), Vector3(0, 10, 0)},
        {"no limit", Vector3(0, 0, 0), 9999, Vector3(10000, 0, 0), Vector3(10000, 0, 0)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        DYNController* c = Body(Vector3(static_cast<float>(nextID) * 3.0f, 0, 0));
        c->SetLinearDamping(row.damping.x, row.damping.y, row.damping.z);
        c->SetLinearSpeedLimit(row.limit);
        c->SetLinearVelocity(row.velocity);
        c->ApplyDirtySettings(0.0f);
        Step(c);
        EXPECT_FLOAT_EQ(c->GetLinearVelocity().x, row.expected.x);
        EXPECT_FLOAT_EQ(c->GetLinearVelocity().y, row.expected.y);
        EXPECT_FLOAT_EQ(c->GetLinearVelocity().z, row.expected.z);
        ExpectClose(Read(dBodyGetLinearVel(c->GetBody())), row.expected, 1e-3f);
    }
}

// A body that a step took past the world goes back to its last pose, held within the world: with an offset near
// the largest float, the object's turn since that pose made the pose itself infinite, and the library's
// collision pass aborts on such a body.
TEST_F(DYNControllerFrameTest, ABodyPutBackAfterLeavingTheWorldStaysWithinIt) {
    DYNController* c = Body(Vector3(0, 0, 0));
    c->SetOffset(Vector3(0, 0, 3e38f));
    Step(c);
    Object* owner = c->GetOwner();
    owner->GetTransform().SetRotation(Quaternion(0, 1, 0, 0), kGlobalSpace);  // half a turn about y
    owner->UpdateHierarchyTransforms(true);
    owner->NotifyTransformChanged();
    dBodySetLinearVel(c->GetBody(), 0, 0, 2e10);
    Step(c);
    const Vector3 at = Read(dBodyGetPosition(c->GetBody()));
    EXPECT_TRUE(SceneDynamicsManager::IsWithinWorld(at)) << at.x << " " << at.y << " " << at.z;
    dSpaceCollide(manager->GetSpace(), nullptr, [](void*, dGeomID, dGeomID) {});
}

// A record's negative speed limit acts as 0, as the setter would have stored it: the body stops (scaled by the
// limit over its speed, the velocity came out flipped and, for a limit of -2e38, past what a float holds).
TEST_F(DYNControllerFrameTest, ARecordsNegativeSpeedLimitStopsTheBody) {
    for (float limit : {-2.0f, -2e38f}) {
        SCOPED_TRACE(limit);
        DYNController* c = NewController(nextID++);
        LaidSection section;
        section.linearSpeedLimit = limit;
        ASSERT_TRUE(LoadBytes(*c, LaySection(section), 52));
        c->EnableDynamics(true);
        c->EnableGravity(false);
        ASSERT_TRUE(Build(c));
        c->SetLinearVelocity(Vector3(0, 0.5f, 0));
        c->ApplyDirtySettings(0.0f);
        Step(c);
        ExpectClose(c->GetLinearVelocity(), Vector3(0, 0, 0));
        ExpectClose(Read(dBodyGetLinearVel(c->GetBody())), Vector3(0, 0, 0));
    }
}

TEST_F(DYNControllerFrameTest, TheGuardBoxPutsTheBodyBackAndStopsItOnTheAxisOnly) {
    DYNController* c = Body(Vector3(0, -0.2f, 0));
    c->SetGuardBox(Vector3(-100, 0, -100), Vector3(100, 100, 100));
    c->EnableGuardBox(true);
    c->SetLinearVelocity(Vector3(1, -0.5f, 2));
    c->ApplyDirtySettings(0.0f);
    Step(c);
    EXPECT_FLOAT_EQ(static_cast<float>(dBodyGetPosition(c->GetBody())[1]), 0.0f);
    ExpectClose(Read(dBodyGetLinearVel(c->GetBody())), Vector3(1, 0, 2));
    EXPECT_FLOAT_EQ(c->GetCurrentPosition().y, 0.0f);
}

// A guard box whose corners lie past the world's reach (a record may hold any finite value) holds the body at
// the world's edge: a body put beyond it stopped the library's collision pass.
TEST_F(DYNControllerFrameTest, AGuardBoxBeyondTheWorldHoldsTheBodyAtItsEdge) {
    const float reach = SceneDynamicsManager::kWorldBound;
    const struct {
        const char* name;
        Vector3 min, max, expected;
    } rows[] = {
        {"box past +y", Vector3(-1, 1.6e19f, -1), Vector3(1, 1.7e19f, 1), Vector3(0, reach, 0)},
        {"box past -x", Vector3(-3e38f, -1, -1), Vector3(-1e12f, 1, 1), Vector3(-reach, 0, 0)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        DYNController* c = Body(Vector3(0, 0, 0));
        c->SetGuardBox(row.min, row.max);
        c->EnableGuardBox(true);
        c->ApplyDirtySettings(0.0f);
        Step(c);
        ExpectClose(Read(dBodyGetPosition(c->GetBody())), row.expected);
        dSpaceCollide(manager->GetSpace(), nullptr, [](void*, dGeomID, dGeomID) {});
    }
}

// Without rotations the body cannot turn and the object's rotation is never written; with them, an object
// turned a quarter about y has the same world x axis in its body as in the engine.
TEST_F(DYNControllerFrameTest, RotationsCrossOverUnmirroredAndOnlyWhenAllowed) {
    DYNController* turned = NewController(nextID++);
    Object* owner = turned->GetOwner();
    owner->GetTransform().SetRotation(Quaternion(0, std::sin(0.7853982f), 0, std::cos(0.7853982f)), kGlobalSpace);
    owner->UpdateHierarchyTransforms(true);
    ASSERT_TRUE(turned->CreateBoxBody(Vector3(1, 2, 3)));
    ASSERT_TRUE(Build(turned));
    Vector3 engineX(1, 0, 0);
    owner->GetTransform().LocalToGlobal(engineX, false, true, false, true);
    const dReal* r = dBodyGetRotation(turned->GetBody());
    ExpectClose(Vector3(static_cast<float>(r[0]), static_cast<float>(r[4]), static_cast<float>(r[8])), engineX);
    EXPECT_NEAR(std::fabs(engineX.z), 1.0f, 1e-5f);

    DYNController* fixed = Body(Vector3(10, 0, 0));
    fixed->EnableRotations(false);
    fixed->SetAngularVelocity(Vector3(0, 3, 0));
    fixed->AddTorque(Vector3(5, 5, 5));
    const Quaternion before = fixed->GetOwner()->GetTransform().GetRotation(kGlobalSpace);
    for (int frame = 0; frame < 10; ++frame) manager->Update(1.0f / 30.0f);
    const Quaternion after = fixed->GetOwner()->GetTransform().GetRotation(kGlobalSpace);
    EXPECT_EQ(after.x, before.x);
    EXPECT_EQ(after.y, before.y);
    EXPECT_EQ(after.w, before.w);
    const dReal* q = dBodyGetQuaternion(fixed->GetBody());
    EXPECT_NEAR(std::fabs(q[0]), 1.0, 1e-6);
}

TEST_F(DYNControllerFrameTest, AVelocityWakesAnIdleBodyAndAScriptMoveRestartsThePoses) {
    DYNController* c = Body(Vector3(0, 0, 0));
    c->SetIdle(true);
    manager->Update(kStep);
    EXPECT_FALSE(dBodyIsEnabled(c->GetBody()));
    EXPECT_TRUE(c->HasOption(kDYNOptionIdle));
    c->SetLinearVelocity(Vector3(1, 0, 0));
    manager->Update(kStep);
    EXPECT_TRUE(dBodyIsEnabled(c->GetBody()));
    EXPECT_FALSE(c->HasOption(kDYNOptionIdle));
    EXPECT_GT(c->GetCurrentPosition().x, 0.0f);

    // The object put elsewhere by a script: the body follows at the next frame and nothing is interpolated.
    Place(c, Vector3(5, 6, 7));
    c->ApplyDirtySettings(0.0f);
    ExpectClose(Read(dBodyGetPosition(c->GetBody())), Vector3(5, 6, 7));
    for (const Vector3& pose : {c->GetPreviousPosition(), c->GetCurrentPosition(), c->GetDisplayPosition()}) {
        ExpectClose(pose, Vector3(5, 6, 7), 0.0f);
    }
}

// The body's origin sits at the offset in the object's space: the object is where the body is less that.
TEST_F(DYNControllerFrameTest, AnOffsetBodyMovesItsObjectByTheBodysMotion) {
    DYNController* c = NewController(nextID++);
    Place(c, Vector3(0, 10, 0));
    ASSERT_TRUE(c->CreateSphereBody(0.5f));
    c->SetOffset(Vector3(0, 1, 0));
    c->EnableDynamics(true);
    c->SetLinearDamping(0, 0, 0);
    manager->Update(kStep);
    EXPECT_NEAR(static_cast<float>(dBodyGetPosition(c->GetBody())[1]), 11.0f, 1e-2f);
    for (int frame = 0; frame < 30; ++frame) manager->Update(1.0f / 60.0f);
    const float bodyY = static_cast<float>(dBodyGetPosition(c->GetBody())[1]);
    EXPECT_NEAR(c->GetCurrentPosition().y, bodyY - 1.0f, 1e-4f);
    EXPECT_LT(bodyY, 10.0f);
}

// Contacts of a frame's last step stay readable through frames without a step and go at the next stepping frame.
TEST_F(DYNControllerFrameTest, ContactsLastUntilTheNextSteppingFrame) {
    DYNController* a = Body(Vector3(0, 0, 0));
    DYNController* b = Body(Vector3(0.9f, 0, 0));
    for (DYNController* c : {a, b}) c->EnableCollisions(true);
    manager->Update(kStep);
    ASSERT_FALSE(a->GetLastContacts().IsEmpty());
    EXPECT_EQ(a->GetLastContacts()[0].other, b->GetOwner());
    manager->Update(kStep / 4.0f);
    manager->Update(kStep / 4.0f);
    EXPECT_FALSE(a->GetLastContacts().IsEmpty());
    Place(b, Vector3(50, 0, 0));
    manager->Update(kStep);
    EXPECT_TRUE(a->GetLastContacts().IsEmpty());
    EXPECT_TRUE(b->GetLastContacts().IsEmpty());
}

}  // namespace
