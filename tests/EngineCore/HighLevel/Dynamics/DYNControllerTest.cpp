// The dynamics controller's settings: defaults, the mass and kinematic rules, which dirty bits each setter
// raises, clamps, and values that are not finite changing nothing.
#include <cfloat>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "DYNControllerTestSupport.h"

namespace {

using namespace DYNControllerTestSupport;

const float kInfinity = std::numeric_limits<float>::infinity();

// Dirty bits pile up until a frame ends, so the tests below clear them right before the call under
// test and then compare the whole word. A bit raised by mistake therefore fails just as a missing
// one does.
class DYNControllerSettingsTest : public DynamicsFixture {
protected:
    // Ends a physics frame of a controller without a body: every dirty bit falls.
    static void ClearDirty(DYNController* controller) { controller->InterpolatePose(0.0f); }
    // Every setting as numbers, to tell whether a call changed any.
    static std::vector<float> Snapshot(const DYNController& c) {
        // Dirty bits, collision words and geometries are left out; tests that care about those
        // check them separately. The twelve numbers here come first, so an index from 12 up in a
        // failed comparison falls in a vector, three numbers to each.
        std::vector<float> values = {c.GetMass(), c.GetFriction(), c.GetSoftness(), c.GetBounce(),
                                     c.GetBounceThreshold(), c.GetLinearSpeedLimit(), c.GetAngularSpeedLimit(),
                                     c.GetAutoIdleLinearThreshold(), c.GetAutoIdleAngularThreshold(),
                                     c.GetAutoIdleTime(), static_cast<float>(c.GetOptions()),
                                     static_cast<float>(c.GetShape())};
        // The loop takes addresses, so these getters must return references to the stored vectors;
        // one that returned a copy would not compile here.
        for (const Vector3* v : {&c.GetLinearDamping(), &c.GetAngularDamping(), &c.GetLinearVelocity(),
                                 &c.GetAngularVelocity(), &c.GetForce(), &c.GetTorque(), &c.GetLinearImpulse(),
                                 &c.GetAngularImpulse(), &c.GetGuardBox().min, &c.GetGuardBox().max, &c.GetOffset(),
                                 &c.GetShapeSize()}) {
            values.insert(values.end(), {v->x, v->y, v->z});
        }
        return values;
    }
};

TEST_F(DYNControllerSettingsTest, MassAndKinematicRaiseTheirBitsAsTheRulesSay) {
    // This controller has no owner and never joins a scene, so it shows the constructor's own
    // values.
    const DYNController fresh;
    EXPECT_EQ(fresh.GetOptions(), 0x0028);
    // Every bit but 25 and 26 (0x06000000) is raised at construction; a controller that has joined
    // a scene has those two as well.
    EXPECT_EQ(fresh.GetDirtyFlags(), 0xF9FFFFFFu);
    EXPECT_FLOAT_EQ(fresh.GetMass(), 75.0f);
    // The setting is already 75 while the mass held for the body is still 0, since no body has
    // been built: the two are separate values.
    EXPECT_EQ(fresh.GetBodyMass()->mass, 0.0);

    // Joining a scene resets the controller, which raises every bit.
    DYNController* c = NewController();
    EXPECT_EQ(c->GetDirtyFlags(), 0xFFFFFFFFu);

    // The rows run in order on one controller and each starts from the state the last one left, so
    // they can't be reordered. The largest float acts as a switch and is not stored, which is why
    // the mass stays 75 for two rows; a real infinity is stored and does not make the body
    // kinematic. Setting 10 after that both stores the mass and ends the kinematic state, hence
    // two bits. Asking for the kinematic state already in force raises nothing.
    const struct {
        const char* what;
        std::function<void()> call;
        uint32_t raised;
        bool kinematic;
        float mass;
    } steps[] = {
        {"largest float", [c] { c->SetMass(FLT_MAX); }, kDYNDirtyKinematic, true, 75.0f},
        {"largest float again", [c] { c->SetMass(FLT_MAX); }, 0, true, 75.0f},
        {"finite after kinematic", [c] { c->SetMass(10.0f); }, kDYNDirtyMass | kDYNDirtyKinematic, false, 10.0f},
        {"negative", [c] { c->SetMass(-5.0f); }, kDYNDirtyMass, false, 0.0f},
        {"infinite", [c] { c->SetMass(kInfinity); }, kDYNDirtyMass, false, kInfinity},
        {"not a number", [c] { c->SetMass(kNaN); }, kDYNDirtyMass, false, 0.0f},
        {"kinematic", [c] { c->SetKinematic(true); }, kDYNDirtyKinematic, true, 0.0f},
        {"kinematic again", [c] { c->SetKinematic(true); }, 0, true, 0.0f},
        {"dynamic", [c] { c->SetKinematic(false); }, kDYNDirtyKinematic, false, 0.0f},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        // Without this the first row would still see every bit from joining the scene, and later
        // rows the bits of the rows before them.
        ClearDirty(c);
        step.call();
        EXPECT_EQ(c->GetDirtyFlags(), step.raised);
        EXPECT_EQ(c->HasOption(kDYNOptionKinematic), step.kinematic);
        EXPECT_FLOAT_EQ(c->GetMass(), step.mass);
    }
}

TEST_F(DYNControllerSettingsTest, SettersClampAndRaiseTheirBit) {
    DYNController* c = NewController();
    // Each row pairs a call with a check of what it stored and the exact bits it raised. Some rows
    // lean on earlier ones: the mask is 0 in the bit 16 row because the row before it turned bit 0
    // off. That row also shows that a setter may raise its bit though the stored value did not
    // change. The category word starts at 1, so adding bit 15 gives 0x8001.
    const struct {
        const char* what;
        std::function<void()> call;
        std::function<bool()> holds;
        uint32_t raised;
    } rows[] = {
        {"friction", [c] { c->SetFriction(-1.0f); }, [c] { return c->GetFriction() == 0.0f; }, kDYNDirtyFriction},
        {"softness", [c] { c->SetSoftness(0.5f); }, [c] { return c->GetSoftness() == 0.5f; }, kDYNDirtySoftness},
        {"bounce", [c] { c->SetBounce(-2.0f); }, [c] { return c->GetBounce() == 0.0f; }, kDYNDirtyBounce},
        {"bounce threshold", [c] { c->SetBounceThreshold(3.0f); }, [c] { return c->GetBounceThreshold() == 3.0f; },
         kDYNDirtyBounceThreshold},
        {"linear damping", [c] { c->SetLinearDamping(-1.0f, 0.5f, 2.0f); },
         [c] { return c->GetLinearDamping().x == 0.0f && c->GetLinearDamping().z == 2.0f; }, kDYNDirtyLinearDamping},
        {"angular damping", [c] { c->SetAngularDamping(1.0f, -1.0f, 0.0f); },
         [c] { return c->GetAngularDamping().x == 1.0f && c->GetAngularDamping().y == 0.0f; },
         kDYNDirtyAngularDamping},
        {"linear speed limit", [c] { c->SetLinearSpeedLimit(-4.0f); }, [c] { return c->GetLinearSpeedLimit() == 0.0f; },
         kDYNDirtyLinearSpeedLimit},
        {"angular speed limit", [c] { c->SetAngularSpeedLimit(12.0f); },
         [c] { return c->GetAngularSpeedLimit() == 12.0f; }, kDYNDirtyAngularSpeedLimit},
        {"auto-idle time, not clamped", [c] { c->SetAutoIdleTime(-1.0f); }, [c] { return c->GetAutoIdleTime() == -1.0f; },
         kDYNDirtyAutoIdleTime},
        {"gravity already on", [c] { c->EnableGravity(true); }, [c] { return c->HasOption(kDYNOptionGravity); },
         kDYNDirtyGravityEnabled},
        {"guard box", [c] { c->EnableGuardBox(true); }, [c] { return c->HasOption(kDYNOptionGuardBox); },
         kDYNDirtyGuardBoxEnabled},
        {"auto idle", [c] { c->EnableAutoIdle(true); }, [c] { return c->HasOption(kDYNOptionAutoIdle); },
         kDYNDirtyAutoIdleEnabled},
        {"category bit 15", [c] { c->SetCollisionCategoryBit(15, true); },
         [c] { return c->GetCollisionCategoryBits() == 0x8001; }, kDYNDirtyCollisionBits},
        {"mask bit 0 off", [c] { c->SetCollisionMaskBit(0, false); }, [c] { return c->GetCollisionMaskBits() == 0; },
         kDYNDirtyCollisionBits},
        {"bit 16 changes no bit", [c] { c->SetCollisionMaskBit(16, true); },
         [c] { return c->GetCollisionMaskBits() == 0; }, kDYNDirtyCollisionBits},
        {"corners kept in the order given", [c] { c->SetGuardBox(Vector3(5, 5, 5), Vector3(-5, -6, -7)); },
         [c] { return c->GetGuardBox().min.x == 5.0f && c->GetGuardBox().max.y == -6.0f; }, kDYNDirtyGuardBox},
        {"offset raises nothing", [c] { c->SetOffset(Vector3(0, 1, 0)); }, [c] { return c->GetOffset().y == 1.0f; },
         0},
        {"forces add up", [c] { c->AddForce(Vector3(1, 0, 0)); c->AddForce(Vector3(2, 0, 0)); },
         [c] { return c->GetForce().x == 3.0f; }, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // This also drops the accumulated forces, so the row that adds 1 and then 2 starts from 0
        // and ends at exactly 3.
        ClearDirty(c);
        row.call();
        EXPECT_TRUE(row.holds());
        EXPECT_EQ(c->GetDirtyFlags(), row.raised);
    }
}

TEST_F(DYNControllerSettingsTest, ValuesThatAreNotFiniteChangeNothing) {
    DYNController* c = NewController();
    // A valid shape gives the refused create calls below something to spoil: after each of them
    // the shape must still be this sphere with its size.
    ASSERT_TRUE(c->CreateSphereBody(2.0f));
    const Vector3 bad(kNaN, 0, 0);
    const Vector3 infinite(0, kInfinity, 0);
    // Not all of these arguments are NaN or infinite. A capsule radius of 0 and a sphere radius of
    // 2e6 are finite but outside the accepted range, and the create calls must return false for
    // them too. The lambdas capture by reference, so they are only good inside this test.
    const std::function<void()> calls[] = {
        [&] { c->SetAutoIdleLinearThreshold(kNaN); },
        [&] { c->SetAutoIdleAngularThreshold(kInfinity); },
        [&] { c->SetAutoIdleTime(kNaN); },
        [&] { c->SetGuardBox(bad, Vector3()); },
        [&] { c->SetGuardBox(Vector3(), infinite); },
        [&] { c->SetOffset(bad); },
        [&] { c->SetLinearVelocity(bad); },
        [&] { c->SetAngularVelocity(infinite); },
        [&] { c->AddForce(bad); },
        [&] { c->AddForce(Vector3(FLT_MAX, 0, 0)); },  // a sum that overflows
        [&] { c->AddTorque(infinite); },
        [&] { c->AddLinearImpulse(bad); },
        [&] { c->AddAngularImpulse(infinite); },
        [&] { EXPECT_FALSE(c->CreateSphereBody(kNaN)); },
        [&] { EXPECT_FALSE(c->CreateBoxBody(Vector3(1, kInfinity, 1))); },
        [&] { EXPECT_FALSE(c->CreateCapsuleBody(1, kNaN, DYNController::kAxisY)); },
        [&] { EXPECT_FALSE(c->CreateCapsuleBody(0.0f, 1, DYNController::kAxisY)); },
        [&] { EXPECT_FALSE(c->CreateSphereBody(2e6f)); },
    };
    for (size_t i = 0; i < sizeof(calls) / sizeof(calls[0]); ++i) {
        // The calls carry no label, so a failure is told by its index in the array.
        SCOPED_TRACE(i);
        ClearDirty(c);
        // The end of a frame drops the forces: the largest one comes back for the overflowing sum.
        c->AddForce(Vector3(FLT_MAX, 0, 0));
        // The snapshot has to follow the added force, or that force would itself count as a
        // change. For the overflowing row the stored x is already FLT_MAX, and FLT_MAX + FLT_MAX
        // is infinite, so the second add must leave it alone.
        const std::vector<float> before = Snapshot(*c);
        calls[i]();
        // A NaN that got into a field would fail here too, since NaN is not equal even to itself.
        EXPECT_EQ(Snapshot(*c), before);
        // Adding the force in the setup raises no bit, so 0 is the right expectation although
        // something was called after the clearing.
        EXPECT_EQ(c->GetDirtyFlags(), 0u);
    }

    // Composite geometries are refused alike, and only on a composite body.
    EXPECT_FALSE(c->AddCompositeBodySphereGeometry(Vector3(), 1.0f));
    c->CreateCompositeBody();
    EXPECT_FALSE(c->AddCompositeBodySphereGeometry(bad, 1.0f));
    // One side of 0 is enough to refuse a box, even with the other two valid.
    EXPECT_FALSE(c->AddCompositeBodyBoxGeometry(Vector3(), Vector3(1, 0, 1)));
    // Here the sizes are fine and the position is too far out, so positions have a range limit as
    // well as sizes.
    EXPECT_FALSE(c->AddCompositeBodyCapsuleGeometry(Vector3(0, 2e6f, 0), 1, 1, DYNController::kAxisX));
    // Every add so far was refused, so the composite is empty, and an empty composite can't be
    // finalized.
    EXPECT_FALSE(c->FinalizeCompositeBody());
    EXPECT_TRUE(c->GetGeometries().IsEmpty());
}

// The setters that store max(0, value) store 0 for NaN and keep an infinity; a body built and stepped with them
// all takes them as none or as no limit, and its velocity stays finite.
TEST_F(DYNControllerSettingsTest, NaNStoresZeroAndAnInfinityIsKeptWhereTheLargerOfTheValueAndZeroIsStored) {
    DYNController* c = NewController();
    // The expected value is compared exactly: an infinity equals itself, while a NaN that was
    // stored would not equal 0. Negative infinity is clamped to 0 like any other negative number.
    // The values are left in place for the body built after the loop.
    const struct {
        const char* what;
        std::function<void()> call;
        std::function<float()> read;
        float expected;
        uint32_t raised;
    } rows[] = {
        {"mass NaN", [c] { c->SetMass(kNaN); }, [c] { return c->GetMass(); }, 0.0f, kDYNDirtyMass},
        {"friction NaN", [c] { c->SetFriction(kNaN); }, [c] { return c->GetFriction(); }, 0.0f, kDYNDirtyFriction},
        {"softness infinite", [c] { c->SetSoftness(kInfinity); }, [c] { return c->GetSoftness(); }, kInfinity,
         kDYNDirtySoftness},
        {"bounce infinite", [c] { c->SetBounce(kInfinity); }, [c] { return c->GetBounce(); }, kInfinity,
         kDYNDirtyBounce},
        {"bounce threshold -infinity", [c] { c->SetBounceThreshold(-kInfinity); },
         [c] { return c->GetBounceThreshold(); }, 0.0f, kDYNDirtyBounceThreshold},
        {"linear damping NaN", [c] { c->SetLinearDamping(1, kNaN, 1); }, [c] { return c->GetLinearDamping().y; },
         0.0f, kDYNDirtyLinearDamping},
        {"angular damping infinite", [c] { c->SetAngularDamping(kInfinity, 0, 0); },
         [c] { return c->GetAngularDamping().x; }, kInfinity, kDYNDirtyAngularDamping},
        {"linear speed limit infinite", [c] { c->SetLinearSpeedLimit(kInfinity); },
         [c] { return c->GetLinearSpeedLimit(); }, kInfinity, kDYNDirtyLinearSpeedLimit},
        {"angular speed limit NaN", [c] { c->SetAngularSpeedLimit(kNaN); },
         [c] { return c->GetAngularSpeedLimit(); }, 0.0f, kDYNDirtyAngularSpeedLimit},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        ClearDirty(c);
        row.call();
        EXPECT_EQ(row.read(), row.expected);
        EXPECT_EQ(c->GetDirtyFlags(), row.raised);
    }
    // An infinite mass leaves the body the library's own; the body falls, finite, onto nothing.
    c->SetMass(kInfinity);
    // The rows set only settings; without a shape there would be nothing to build.
    ASSERT_TRUE(c->CreateSphereBody(0.5f));
    c->EnableDynamics(true);
    c->EnableCollisions(true);
    ASSERT_TRUE(Build(c));
    // Thirty steps of 1/60 make half a second, enough for a value that is not finite to spread
    // from the settings into the motion.
    for (int i = 0; i < 30; ++i) manager->Update(1.0f / 60.0f);
    ASSERT_NE(c->GetBody(), nullptr);
    EXPECT_TRUE(std::isfinite(c->GetLinearVelocity().y));
    // The owner's position is checked as well as the velocity, because the position is what the
    // rest of the scene sees of the body.
    EXPECT_TRUE(std::isfinite(c->GetOwner()->GetTransform().GetTranslation(kGlobalSpace).y));
}

TEST_F(DYNControllerSettingsTest, ShapesStoreAbsoluteSizesAndTheSameShapeAgainChangesNothing) {
    DYNController* c = NewController();
    // Joining the scene raised every bit, which would hide the single body bit expected below.
    ClearDirty(c);
    ASSERT_TRUE(c->CreateCapsuleBody(-0.5f, -2.0f, DYNController::kAxisY));
    EXPECT_EQ(c->GetShape(), DYNController::kShapeCapsule);
    EXPECT_EQ(c->GetShapeSize().x, 0.5f);
    EXPECT_EQ(c->GetShapeSize().y, 2.0f);
    // The third number of a capsule's size is its axis index, 1 for Y, and not a length.
    EXPECT_EQ(c->GetShapeSize().z, 1.0f);
    EXPECT_EQ(c->GetDirtyFlags(), kDYNDirtyBody);
    ClearDirty(c);
    // The new sizes are compared with the stored absolute ones, so 0.5 and 2 match what -0.5 and
    // -2 left behind and no rebuild is asked for.
    ASSERT_TRUE(c->CreateCapsuleBody(0.5f, 2.0f, DYNController::kAxisY));
    EXPECT_EQ(c->GetDirtyFlags(), 0u);
    // Only the axis differs from the stored capsule, and that alone must ask for a new body.
    ASSERT_TRUE(c->CreateCapsuleBody(0.5f, 2.0f, DYNController::kAxisZ));
    EXPECT_EQ(c->GetDirtyFlags(), kDYNDirtyBody);

    // A composite collects geometries without asking for the body until it is finalized.
    ClearDirty(c);
    c->CreateCompositeBody();
    EXPECT_EQ(c->GetDirtyFlags(), 0u);
    // Sizes lose their sign as with the simple shapes, so (-1, 2, -3) is stored as (1, 2, 3).
    ASSERT_TRUE(c->AddCompositeBodyBoxGeometry(Vector3(1, 2, 3), Vector3(-1, 2, -3)));
    ASSERT_TRUE(c->AddCompositeBodyCapsuleGeometry(Vector3(), 1, 2, DYNController::kAxisX));
    EXPECT_EQ(c->GetDirtyFlags(), 0u);
    // The list now holds two geometries, so this succeeds, and it is the one step of the composite
    // sequence that asks for the body.
    ASSERT_TRUE(c->FinalizeCompositeBody());
    EXPECT_EQ(c->GetDirtyFlags(), kDYNDirtyBody);
    const DYNController::Geometry& box = c->GetGeometries()[0];
    EXPECT_EQ(box.kind, DYNController::kGeometryBox);
    EXPECT_EQ(box.reserved, 0);
    EXPECT_EQ(box.size.x, 1.0f);
    EXPECT_EQ(box.size.z, 3.0f);
    EXPECT_EQ(box.position.z, 3.0f);
    EXPECT_EQ(c->GetGeometries()[1].size.z, 0.0f);  // the axis index
    // Calling this on a controller that is already composite keeps the collected geometries; it
    // does not start a new list.
    c->CreateCompositeBody();
    EXPECT_EQ(c->GetGeometries().GetCount(), 2u);
    // Changing to another shape is what empties the list.
    ASSERT_TRUE(c->CreateSphereBody(1.0f));
    EXPECT_TRUE(c->GetGeometries().IsEmpty());
}

}  // namespace
