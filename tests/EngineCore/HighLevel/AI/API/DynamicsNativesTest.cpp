// The dynamics natives seen from a plug-in: called by slot through the probe plug-in's table on objects of a real
// scene whose physics world steps, the body settings as stored and the dirty bits they raise, the values held back
// from the physics library, bodies and composites, forces and velocities across spaces, the contacts of a body
// dropped on terrain ground, and each native beside its script function on a twin object.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "ControllerNativesFixture.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Dynamics.h"
#include "EngineCore/HighLevel/Dynamics/DYNController.h"
#include "EngineCore/HighLevel/Scene/SceneDynamicsManager.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "EngineCore/HighLevel/Terrain/TerrainTestChunks.h"
#include "EngineCore/LowLevel/Core/Base/CRC32.h"

namespace DynamicsNativesTestFile {

namespace {

using namespace ControllerNativesTestSupport;

// Slots of the dynamics natives, and of the object native that turns an object.
enum Slot : uint32_t {
    // Call picks a native by this number alone, so a wrong value compiles and silently reaches
    // another function. The list has gaps, and kGetContactObject, 296, lies in the middle of the
    // joint range 260 to 303.
    kGetBodyType = 207, kCreateSphereBody = 208, kCreateBoxBody = 209, kCreateCapsuleBody = 210,
    kCreateCompositeBody = 211, kAddCompositeSphere = 212, kAddCompositeBox = 213, kAddCompositeCapsule = 214,
    kFinalizeCompositeBody = 215, kDestroyBody = 216, kSetOffset = 217, kGetOffset = 218, kSetMass = 219,
    kGetMass = 220, kSetFriction = 221, kGetFriction = 222, kSetBounce = 223, kGetBounce = 224,
    kSetBounceThreshold = 225,
    kSetLinearDamping = 227, kSetLinearDampingEx = 228, kGetLinearDamping = 229, kSetAngularDamping = 230,
    kSetAngularDampingEx = 231, kGetAngularDamping = 232, kAddForce = 233, kAddTorque = 234,
    kAddLinearImpulse = 235, kAddAngularImpulse = 236, kGetAngularVelocity = 237, kSetAngularVelocity = 238,
    kSetAngularSpeedLimit = 239, kGetLinearVelocity = 240, kSetLinearVelocity = 241, kGetLinearSpeed = 242,
    kSetLinearSpeedLimit = 243, kSetGuardBox = 244, kEnableDynamics = 245, kEnableCollisions = 246,
    kEnableGravity = 249, kSetAutoIdleTime = 253, kSetIdle = 254, kIsIdle = 255, kGetLastCollisionTime = 256,
    kGetContactCount = 257, kGetContactPosition = 258, kGetContactNormal = 259, kGetContactObject = 296,
    kSetKinematic = 304, kIsKinematic = 305, kSetCategoryBit = 306, kGetCategoryBit = 307, kSetMaskBit = 308,
    kGetMaskBit = 309, kObjectSetRotation = 871,
};

// Slots of the joint natives.
enum JointSlot : uint32_t {
    // A second enum for the same table: the values share one numbering with Slot, so no number may
    // appear in both. Arguments differ from the body natives in that a joint setter takes the
    // joint's name right after the handle.
    kCreateBallJoint = 260, kCreateSliderJoint = 261, kCreateHingeJoint = 262, kCreateHinge2Joint = 263,
    kCreateUniversalJoint = 264, kDestroyJoint = 265, kSetBallJointAnchor = 266, kSetSliderJointAxis = 267,
    kSetHingeJointAnchor = 268, kSetHingeJointAxis = 269, kSetHingeLimitMin = 270, kSetHingeLimitMax = 271,
    kSetHingeLimitERP = 272, kSetHinge2Axis1 = 275, kSetHinge2LimitMin = 277, kSetHinge2MotorSpeed = 281,
    kSetHinge2MotorAcceleration = 282, kSetUniversalAxis2 = 287, kSetUniversalLimitMin2 = 292,
    kSetSliderLimitMax = 300, kSetSliderLimitBounce = 303,
};

// NaN compares unequal even to itself, so no test can expect it back. The tests look for what is
// left in its place: 0 after setFriction, the earlier vector after setOffset.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// A real infinity, which is not the same input as FLT_MAX: setMass stores infinity as the mass,
// while FLT_MAX switches the body to kinematic and leaves the mass alone.
constexpr float kInfinity = std::numeric_limits<float>::infinity();
// No other object: a joint to the world.
const Q3VX::AIVariable kNoObject;

// Tests act through the natives and then read the DYNController directly, so a setter and getter
// that are wrong in the same way cannot hide each other. Natives get the handle made by H, while
// the helpers here take the Object itself.
class DynamicsNatives : public ControllerNativesFixture {
protected:
    // A new object with a dynamics controller and no body yet.
    Object* MakeBody() {
        // The null test comes first in the condition, so a failed Make is reported instead of
        // dereferenced. EXPECT is used because gtest's ASSERT macros only compile in functions
        // that return void.
        Object* made = Make();
        EXPECT_TRUE(made != nullptr && made->CreateDYNController());
        return made;
    }
    // The object must have a controller, since the pointer is dereferenced unchecked. Do not keep
    // the reference across kDestroyBody, after which GetDYNController gives null.
    static DYNController& Controller(Object* object) { return *object->GetDYNController(); }
    // The joint record under the name, or null.
    static const DYNController::Joint* JointOf(Object* object, const char* name) {
        // Joints are keyed by the CRC32 of their name with seed 0, not by the text. The empty name
        // therefore has key 0, which the joint test uses to find the joint that a nil name
        // addresses.
        return Controller(object).FindJoint(CRC32::ComputeText(name, 0));
    }
    void Step(int frames) {
        // A fixed frame time keeps the runs repeatable. Sixty calls make one simulated second, so
        // the 120 frame limit of the contact test is two seconds.
        for (int i = 0; i < frames; ++i) scene->GetDynamicsManager()->Update(1.0f / 60.0f);
    }

    // The settings a plug-in can change, the dirty word and the options, to tell two controllers apart.
    static std::vector<float> Snapshot(const DYNController& c) {
        // The dirty word is split because a float holds only 24 significant bits. With bits 0 and
        // 24 set, 0x01000001 as one float would round to 0x01000000 and lose bit 0; as halves it
        // gives 1 and 256, both exact.
        std::vector<float> fields = {float(c.GetDirtyFlags() & 0xFFFFu), float(c.GetDirtyFlags() >> 16),
                                     float(c.GetOptions()), float(c.GetShape()), c.GetMass(), c.GetFriction(),
                                     c.GetBounce(), c.GetBounceThreshold(), c.GetLinearSpeedLimit(),
                                     c.GetAngularSpeedLimit(), c.GetAutoIdleTime(), float(c.GetCollisionMaskBits()),
                                     float(c.GetCollisionCategoryBits()), float(c.GetGeometries().GetCount())};
        // Vectors follow the 14 single values, three floats each, in this order. When two
        // snapshots differ, the index tells the field: 14 to 16 is the shape size, 17 to 19 the
        // offset, 20 to 22 the linear damping.
        for (const Vector3* v : {&c.GetShapeSize(), &c.GetOffset(), &c.GetLinearDamping(), &c.GetAngularDamping(),
                                 &c.GetLinearVelocity(), &c.GetAngularVelocity(), &c.GetForce(), &c.GetTorque(),
                                 &c.GetLinearImpulse(), &c.GetAngularImpulse(), &c.GetGuardBox().min,
                                 &c.GetGuardBox().max}) {
            fields.insert(fields.end(), {v->x, v->y, v->z});
        }
        // Snapshots are compared with ==, so a NaN in a field would make even identical
        // controllers differ. That suits the twin test, where a NaN must not end up stored in
        // these settings.
        return fields;
    }
};

// The parts share one controller and run in order, each starting from what the one before left.
// Moving a part means checking the values it relies on, such as the mass of 75 that must survive
// the FLT_MAX call.
TEST_F(DynamicsNatives, BodySettingsAsStoredWithTheirDirtyBits) {
    Object* plain = Make();
    Object* body = MakeBody();
    // A reference is enough here because no call in this test destroys the body or replaces the
    // controller.
    DYNController& controller = Controller(body);
    const Q3VX::AIVariable h = H(body);
    // A new controller, and the defaults of objects without one.
    EXPECT_EQ(Number1(kGetMass, {h}), 75.0f);
    EXPECT_EQ(Number1(kGetFriction, {h}), 1.0f);
    ExpectNumbers(Numbers(kGetLinearDamping, {h}), {0.01f, 0.01f, 0.01f}, "linear damping");
    // A controller alone is not yet a body: the type stays nil until a creator gives it a shape.
    EXPECT_TRUE(Call(kGetBodyType, {h})[0].IsNil());
    // Having no controller is told apart from having a new one: the mass reads 0 here and 75
    // above.
    EXPECT_EQ(Number1(kGetMass, {H(plain)}), 0.0f);
    // Idle is the flag that falls back to true, as an object without a controller has nothing
    // moving. Kinematic falls back to false.
    EXPECT_TRUE(Flag(kIsIdle, {H(plain)}));
    EXPECT_TRUE(Flag(kIsIdle, {H(nullptr)}));
    EXPECT_FALSE(Flag(kIsKinematic, {H(plain)}));
    ExpectNumbers(Numbers(kGetAngularDamping, {H(nullptr)}), {0, 0, 0}, "angular damping of a bad handle");

    // The largest float makes the body kinematic and keeps the mass; another mass ends that state.
    Call(kSetMass, {h, Number(FLT_MAX)});
    EXPECT_TRUE(Flag(kIsKinematic, {h}));
    // FLT_MAX is taken as a switch and is not stored, so the getter still gives the mass from
    // before the call.
    EXPECT_EQ(Number1(kGetMass, {h}), 75.0f);
    Call(kSetMass, {h, Number(10)});
    EXPECT_EQ(Number1(kGetMass, {h}), 10.0f);
    EXPECT_FALSE(Flag(kIsKinematic, {h}));

    // Setters that keep a value at least 0: NaN stores 0, an infinity is kept, and each raises its own dirty bit.
    struct Case {
        const char* name;
        uint32_t slot;
        // The arguments after the handle, which the loop puts in front.
        Arguments values;
        uint32_t slotRead;
        // One entry for each number the read slot returns, so three for dampings and the offset
        // even when the setter took a single number.
        std::vector<float> expected;
        // The bit the setter must add to the dirty word. It is 0 for the offset, whose setter
        // raises none.
        uint32_t dirty;
    };
    // The damping rows show the rule for each axis: NaN, infinity and minus infinity become 0,
    // infinity and 0. The offset follows another rule, in which one NaN refuses the whole vector,
    // so its last row expects the 1, 2, 3 stored by the row before and must stay behind it.
    const Case cases[] = {
        {"friction 0.5", kSetFriction, {Number(0.5f)}, kGetFriction, {0.5f}, kDYNDirtyFriction},
        {"friction NaN", kSetFriction, {Number(kNaN)}, kGetFriction, {0}, kDYNDirtyFriction},
        {"friction infinite", kSetFriction, {Number(kInfinity)}, kGetFriction, {kInfinity}, kDYNDirtyFriction},
        {"friction -1", kSetFriction, {Number(-1)}, kGetFriction, {0}, kDYNDirtyFriction},
        {"mass NaN", kSetMass, {Number(kNaN)}, kGetMass, {0}, kDYNDirtyMass},
        {"mass infinite", kSetMass, {Number(kInfinity)}, kGetMass, {kInfinity}, kDYNDirtyMass},
        {"bounce NaN", kSetBounce, {Number(kNaN)}, kGetBounce, {0}, kDYNDirtyBounce},
        {"angular damping NaN and infinite", kSetAngularDampingEx,
         {Number(kNaN), Number(kInfinity), Number(-kInfinity)}, kGetAngularDamping, {0, kInfinity, 0},
         kDYNDirtyAngularDamping},
        {"angular damping -1", kSetAngularDamping, {Number(-1)}, kGetAngularDamping, {0, 0, 0},
         kDYNDirtyAngularDamping},
        {"linear damping per axis", kSetLinearDampingEx, {Number(1), Number(-2), Number(3)}, kGetLinearDamping,
         {1, 0, 3}, kDYNDirtyLinearDamping},
        {"offset", kSetOffset, {Number(1), Number(2), Number(3)}, kGetOffset, {1, 2, 3}, 0},
        {"offset NaN", kSetOffset, {Number(kNaN), Number(2), Number(3)}, kGetOffset, {1, 2, 3}, 0},
    };
    for (const Case& test : cases) {
        Step(1);  // hands the pending settings to the body, which clears their bits
        // Read after the step so that bits of earlier rows are not carried in. With the friction
        // bit still set from the row before, a setter that raised nothing would pass the check
        // below.
        const uint32_t before = controller.GetDirtyFlags();
        Arguments arguments = {h};
        arguments.insert(arguments.end(), test.values.begin(), test.values.end());
        EXPECT_TRUE(Call(test.slot, arguments).empty()) << test.name;
        ExpectNumbers(Numbers(test.slotRead, {h}), test.expected, test.name);
        // Compares the whole word, so the row fails both when its own bit is missing and when the
        // setter raises or clears some other bit.
        EXPECT_EQ(controller.GetDirtyFlags(), before | test.dirty) << test.name;
    }

    // No speed limit at all: the body steps unlimited, as it does with 9999.
    Call(kSetLinearSpeedLimit, {h, Number(kInfinity)});
    // The infinity is stored as it is and not swapped for a large finite limit. The two steps that
    // follow hand it to the world.
    EXPECT_EQ(controller.GetLinearSpeedLimit(), kInfinity);
    Step(2);

    // Gravity off clears its option and raises bit 16.
    Step(1);
    Call(kEnableGravity, {h, Boolean(false)});
    EXPECT_EQ(controller.GetOptions() & kDYNOptionGravity, 0u);
    // Tested as a raw bit number, which ties the position in the word down as well as the fact
    // that something was raised.
    EXPECT_NE(controller.GetDirtyFlags() & (1u << 16), 0u);

    // Collision bits: the number modulo 32, and bits 16 to 31 lie outside the 16-bit words.
    Call(kSetMaskBit, {h, Number(33), Boolean(false)});
    // 33 modulo 32 is 1, so the call clears bit 1 and leaves bit 0, giving 1. Setting it again
    // gives 1 | 2 = 3.
    EXPECT_EQ(controller.GetCollisionMaskBits(), 1u);
    Call(kSetMaskBit, {h, Number(33), Boolean(true)});
    EXPECT_EQ(controller.GetCollisionMaskBits(), 3u);
    // A bit from 16 to 31 changes no bit of either word and still raises dirty bit 24.
    Step(1);
    Call(kSetMaskBit, {h, Number(20), Boolean(true)});
    EXPECT_EQ(controller.GetCollisionMaskBits(), 3u);
    EXPECT_NE(controller.GetDirtyFlags() & kDYNDirtyCollisionBits, 0u);
    // Kept to compare against, because the next call must leave the word alone whatever it holds.
    const uint16_t categories = controller.GetCollisionCategoryBits();
    Step(1);
    // Minus one wraps to 31, which is beyond the 16-bit word, so no category bit is cleared
    // although the dirty bit is still raised.
    Call(kSetCategoryBit, {h, Number(-1), Boolean(false)});
    EXPECT_EQ(controller.GetCollisionCategoryBits(), categories);
    EXPECT_NE(controller.GetDirtyFlags() & (1u << 24), 0u);
    // Bit 20 was set to true above and still reads false, since the word has no place for it. Bit
    // 1 shows that the getter does find bits inside the word.
    EXPECT_FALSE(Flag(kGetMaskBit, {h, Number(20)}));
    EXPECT_TRUE(Flag(kGetMaskBit, {h, Number(1)}));
}

// One object goes through the whole life of a body: sphere, refused shapes, composite,
// destruction. Each refusal is followed by a check that the earlier state is still there.
TEST_F(DynamicsNatives, BodiesAndCompositeGeometries) {
    Object* plain = Make();
    // A body creator gives an object without a controller one; a bad handle gets none.
    EXPECT_TRUE(Flag(kCreateSphereBody, {H(plain), Number(-2)}));
    // Fatal, because the lines below dereference the controller.
    ASSERT_NE(plain->GetDYNController(), nullptr);
    EXPECT_NE(plain->GetFlags() & kObjectHasDYNController, 0u);
    // The radius was given as -2: its sign is dropped and the size is stored as 2. Zero and NaN
    // have no such reading and are refused below.
    EXPECT_EQ(Controller(plain).GetShapeSize().x, 2.0f);
    EXPECT_EQ(Number1(kGetBodyType, {H(plain)}), 1.0f);
    EXPECT_FALSE(Flag(kCreateSphereBody, {H(nullptr), Number(1)}));
    // Sizes the physics library would abort on are refused, and the body stays as it was.
    EXPECT_FALSE(Flag(kCreateBoxBody, {H(plain), Number(1), Number(0), Number(1)}));
    // NaN needs a refusal of its own, because a test such as size <= 0 is false for it.
    EXPECT_FALSE(Flag(kCreateCapsuleBody, {H(plain), Number(kNaN), Number(1), Number(1)}));
    EXPECT_EQ(Controller(plain).GetShape(), DYNController::kShapeSphere);

    // Geometries join composite bodies only, and a composite needs one to be finished.
    EXPECT_FALSE(Flag(kAddCompositeSphere, {H(plain), Number(1), Number(0), Number(0), Number(0)}));
    // Replaces the sphere. From here on geometries are accepted, but finishing fails until one has
    // been added.
    EXPECT_TRUE(Flag(kCreateCompositeBody, {H(plain)}));
    EXPECT_FALSE(Flag(kFinalizeCompositeBody, {H(plain)}));
    EXPECT_TRUE(Flag(kAddCompositeSphere, {H(plain), Number(1), Number(0), Number(0), Number(0)}));
    // The box's middle size is -2 and is stored as 2, the same treatment as the sphere's radius.
    // It is read back below as geometry 1, behind the sphere at index 0.
    EXPECT_TRUE(Flag(kAddCompositeBox, {H(plain), Number(1), Number(-2), Number(3), Number(0), Number(1), Number(0)}));
    EXPECT_FALSE(Flag(kAddCompositeCapsule,
                      {H(plain), Number(0.5f), Number(kNaN), Number(1), Number(0), Number(0), Number(1)}));
    EXPECT_TRUE(Flag(kFinalizeCompositeBody, {H(plain)}));
    // Two, the sphere and the box: the capsule refused for its NaN left no entry behind.
    EXPECT_EQ(Controller(plain).GetGeometries().GetCount(), 2u);
    EXPECT_EQ(Controller(plain).GetGeometries()[1].size.y, 2.0f);
    // Type 4 is the composite, following sphere 1, box 2 and capsule 3.
    EXPECT_EQ(Number1(kGetBodyType, {H(plain)}), 4.0f);
    Step(2);  // the composite is built and steps

    EXPECT_TRUE(Call(kDestroyBody, {H(plain)}).empty());
    // Destroying the body removes the controller itself and not just the shape. A second destroy
    // then finds nothing, returns no values and does no harm.
    EXPECT_EQ(plain->GetDYNController(), nullptr);
    EXPECT_FALSE(Flag(kFinalizeCompositeBody, {H(plain)}));
    EXPECT_TRUE(Call(kDestroyBody, {H(plain)}).empty());
}

// Velocities, forces and impulses are kept in global space by the controller. The last argument of
// these natives names the space of the given vector: 0 global, 1 parent, 2 local.
TEST_F(DynamicsNatives, ForcesAndVelocitiesAcrossSpaces) {
    Object* body = MakeBody();
    DYNController& controller = Controller(body);
    const Q3VX::AIVariable h = H(body);
    ASSERT_TRUE(Flag(kCreateSphereBody, {h, Number(0.5f)}));
    // Forces add up until the frame's steps have used them.
    Call(kAddForce, {h, Number(1), Number(0), Number(0), Number(0)});
    Call(kAddForce, {h, Number(1), Number(0), Number(0), Number(0)});
    // No step runs between the two calls, so both are still pending: 1 + 1 = 2 along x.
    EXPECT_EQ(controller.GetForce(), Vector3(2, 0, 0));
    Call(kAddForce, {h, Number(kNaN), Number(0), Number(0), Number(0)});
    // A vector with a NaN is dropped as a whole. Added in, it would turn the sum into NaN for
    // good, since NaN plus any number is NaN.
    EXPECT_EQ(controller.GetForce(), Vector3(2, 0, 0));
    // Space 1 on an object without a parent is global.
    Call(kAddTorque, {h, Number(0), Number(3), Number(0), Number(1)});
    EXPECT_EQ(controller.GetTorque(), Vector3(0, 3, 0));

    // Turned 90 degrees about y, the object's local x points along global -z.
    Call(kObjectSetRotation, {h, Number(0), Number(90), Number(0), Number(0)});
    body->GetTransform().Update();
    Call(kSetLinearVelocity, {h, Number(2), Number(0), Number(0), Number(2)});
    // A reference into the controller, not a copy, so it would show later changes. The comparisons
    // below rely on the velocity staying as it is until the set to 3, 4, 0.
    const Vector3& velocity = controller.GetLinearVelocity();
    EXPECT_NEAR(velocity.x, 0.0f, 1e-5f);
    EXPECT_NEAR(velocity.y, 0.0f, 1e-5f);
    // The sign is left open and only the axis and the length are checked. The read in local space
    // that follows is what proves the direction: it must give 2, 0, 0 again.
    EXPECT_NEAR(std::fabs(velocity.z), 2.0f, 1e-5f);
    ExpectNumbers(Numbers(kGetLinearVelocity, {h, Number(2)}), {2, 0, 0}, "back in local space");
    // 3 and -1 name no space and are treated like 0. No conversion is made for these reads, so
    // they must match the stored vector with a tolerance of 0.
    for (const float space : {0.0f, 3.0f, -1.0f}) {
        ExpectNumbers(Numbers(kGetLinearVelocity, {h, Number(space)}), {velocity.x, velocity.y, velocity.z},
                      "global", 0.0f);
    }
    Call(kAddLinearImpulse, {h, Number(0), Number(0), Number(1), Number(2)});
    // After the same quarter turn, local z lies along the global x axis, so the impulse of 1
    // appears in x.
    EXPECT_NEAR(std::fabs(controller.GetLinearImpulse().x), 1.0f, 1e-5f);

    Call(kSetLinearVelocity, {h, Number(3), Number(4), Number(0), Number(0)});
    // The speed is the length of the vector: the root of 9 + 16 is 5. The next check uses it to
    // show that a refused velocity left this one in place.
    EXPECT_EQ(Number1(kGetLinearSpeed, {h}), 5.0f);
    // A velocity the world could not take is refused.
    Call(kSetLinearVelocity, {h, Number(FLT_MAX), Number(0), Number(0), Number(0)});
    EXPECT_EQ(Number1(kGetLinearSpeed, {h}), 5.0f);
    Call(kSetAngularVelocity, {h, Number(0), Number(1), Number(0), Number(0)});
    // The refused linear velocity does not block later calls, and the angular velocity is stored
    // on its own.
    ExpectNumbers(Numbers(kGetAngularVelocity, {h, Number(0)}), {0, 1, 0}, "angular velocity");
    ExpectNumbers(Numbers(kGetLinearVelocity, {H(nullptr), Number(0)}), {0, 0, 0}, "bad handle");
}

// Terrain is not an Object, so its contacts have a position and a normal but no partner. That sets
// this test apart from contacts between two bodies, where the object getter gives a handle.
TEST_F(DynamicsNatives, ASphereDroppedOnTheGroundListsContactsWithoutObject) {
    ASSERT_TRUE(scene->CreateTerrain());
    Terrain* terrain = scene->GetTerrain();
    // The ground must exist for the ball to hit anything, so a failure here ends the test at once
    // instead of after 120 empty frames.
    ASSERT_NE(TerrainTestChunks::AddChunk(*terrain, Box(Vector3(-5, 0, -5), Vector3(5, 1, 5)), 4), nullptr);
    terrain->SetFlags(Terrain::kFlagChunkCollision);
    scene->Reinitialize();
    Object* ball = MakeBody();
    // With a radius of 0.5 the ball's lowest point starts at height 0.5, and it is let go without
    // a velocity.
    ball->GetTransform().SetTranslation(Vector3(0.0f, 1.0f, 0.0f), kGlobalSpace);
    const Q3VX::AIVariable h = H(ball);
    ASSERT_TRUE(Flag(kCreateSphereBody, {h, Number(0.5f)}));
    Call(kEnableDynamics, {h, Boolean(true)});
    Call(kEnableCollisions, {h, Boolean(true)});
    // Three nils and not an empty result: the position and normal getters keep their number of
    // results even when there is no contact to report.
    const Values nils = {Value(), Value(), Value()};
    EXPECT_EQ(Call(kGetContactPosition, {h, Number(0)}), nils);

    // Stops at the first frame that reports contacts. The time since the last collision is
    // therefore still exactly 0 below, and the list is the one of that frame.
    for (int frame = 0; frame < 120 && Controller(ball).GetLastContacts().IsEmpty(); ++frame) Step(1);
    const float count = Number1(kGetContactCount, {h});
    // Fatal, since the checks below read contact 0 straight from the controller's list.
    ASSERT_GT(count, 0.0f);
    EXPECT_EQ(Number1(kGetLastCollisionTime, {h}), 0.0f);
    EXPECT_EQ(Call(kGetContactObject, {h, Number(0)}), Values({Value()}));
    const std::vector<float> normal = Numbers(kGetContactNormal, {h, Number(0)});
    ASSERT_EQ(normal.size(), 3u);
    // On level ground the normal is close to vertical. Its sign is left open, so either direction
    // passes.
    EXPECT_GT(std::fabs(normal[1]), 0.99f);
    // The index 0.9 is cut to 0 and not rounded to 1. The tolerance is 0 because the native must
    // return the stored floats unchanged.
    ExpectNumbers(Numbers(kGetContactPosition, {h, Number(0.9f)}), {Controller(ball).GetLastContacts()[0].position.x,
                                                                     Controller(ball).GetLastContacts()[0].position.y,
                                                                     Controller(ball).GetLastContacts()[0].position.z},
                  "contact 0", 0.0f);
    // An index of -1 or of the count is past the end.
    for (const float index : {-1.0f, count}) {
        // The count itself is the first index that does not exist, so together with -1 it checks
        // both ends of the range.
        EXPECT_EQ(Call(kGetContactPosition, {h, Number(index)}), nils) << index;
        EXPECT_EQ(Call(kGetContactNormal, {h, Number(index)}), nils) << index;
        EXPECT_EQ(Call(kGetContactObject, {h, Number(index)}), Values({Value()})) << index;
    }
    // An object without a controller answers in the same form as a body without contacts.
    EXPECT_EQ(Call(kGetContactNormal, {H(Make()), Number(0)}), nils);
}

// Each native gives what its script function gives, and leaves the controller as the script function leaves its
// twin.
TEST_F(DynamicsNatives, EachNativeDoesWhatItsScriptFunctionDoes) {
    // One row is one call, made on the first twin through the native slot and on the second
    // through the script function of that name.
    struct TwinCase {
        uint32_t slot;
        const char* function;
        Arguments arguments;  // after the handle
    };
    // Rows build on each other: the shape comes first, the velocity getters read what the setters
    // above them stored, and the composite rows stand last because they replace the capsule.
    // Inputs such as a length of -2 or an axis of 258 need no expected result here, as only
    // agreement between the two ways is checked.
    const TwinCase cases[] = {
        {kCreateCapsuleBody, "createCapsuleBody", {Number(0.5f), Number(-2), Number(258)}},
        {kGetBodyType, "getBodyType", {}},
        {kSetMass, "setMass", {Number(-4)}},
        {kSetBounce, "setBounce", {Number(0.5f)}},
        {kSetBounceThreshold, "setBounceThreshold", {Number(-1)}},
        {kSetLinearDamping, "setLinearDamping", {Number(0.2f)}},
        {kSetAngularDampingEx, "setAngularDampingEx", {Number(0.2f), Number(kNaN), Number(1)}},
        {kSetLinearSpeedLimit, "setLinearSpeedLimit", {Number(-5)}},
        {kSetAngularSpeedLimit, "setAngularSpeedLimit", {Number(5)}},
        {kSetGuardBox, "setGuardBox", {Number(1), Number(1), Number(1), Number(-1), Number(-1), Number(-1)}},
        {kSetAutoIdleTime, "setAutoIdleTime", {Number(-2)}},
        {kSetIdle, "setIdle", {Boolean(true)}},
        {kIsIdle, "isIdle", {}},
        {kSetKinematic, "setKinematic", {Number(0)}},
        {kSetCategoryBit, "setCollisionCategoryBit", {Number(-31), Boolean(true)}},
        {kGetCategoryBit, "getCollisionCategoryBit", {Number(1)}},
        {kAddForce, "addForce", {Number(1), Number(2), Number(3), Number(2)}},
        {kAddForce, "addForce", {Number(1), Number(2), Number(3), Number(0)}},
        {kAddAngularImpulse, "addAngularImpulse", {Number(1), Number(2), Number(3), Number(1)}},
        {kSetAngularVelocity, "setAngularVelocity", {Number(0), Number(0), Number(2), Number(2)}},
        {kGetAngularVelocity, "getAngularVelocity", {Number(1)}},
        {kGetLinearVelocity, "getLinearVelocity", {Number(2)}},
        {kSetLinearVelocity, "setLinearVelocity", {Number(1), Number(2), Number(3), Number(0)}},
        {kGetLinearVelocity, "getLinearVelocity", {Number(2)}},
        {kGetLinearVelocity, "getLinearVelocity", {Number(0)}},
        {kGetContactCount, "getLastCollisionContactCount", {}},
        {kGetContactPosition, "getLastCollisionContactPositionAt", {Number(0)}},
        {kGetContactObject, "getLastCollisionContactObjectAt", {Number(0)}},
        {kCreateCompositeBody, "createCompositeBody", {}},
        {kAddCompositeCapsule, "addCompositeBodyCapsuleGeometry",
         {Number(0.5f), Number(1), Number(2), Number(0), Number(1), Number(0)}},
        {kFinalizeCompositeBody, "finalizeCompositeBody", {}},
    };
    const ScriptAPIPackage& package = AIScriptAPI_Dynamics::GetInstance();
    // Both twins are made the same way and no step runs in this test, so any difference between
    // them comes from the calls.
    Object* twins[2] = {MakeBody(), MakeBody()};
    // Without this turn, local and global vectors would be the same numbers and a call that
    // confused the two spaces would go unnoticed.
    for (Object* twin : twins) Call(kObjectSetRotation, {H(twin), Number(10), Number(20), Number(30), Number(0)});
    for (const TwinCase& test : cases) {
        Arguments native = {H(twins[0])};
        Arguments script = {H(twins[1])};
        native.insert(native.end(), test.arguments.begin(), test.arguments.end());
        script.insert(script.end(), test.arguments.begin(), test.arguments.end());
        // Returned values and stored state are checked separately, because a call could agree in
        // one and differ in the other.
        EXPECT_EQ(Call(test.slot, native), Script(package, test.function, script)) << test.function;
        // Taken after every row, so the first function named in the output is the one where the
        // twins parted. Later rows may fail only as a result of it.
        EXPECT_EQ(Snapshot(Controller(twins[0])), Snapshot(Controller(twins[1]))) << test.function;
    }
}

// Goes from creation by name to the stored values and on to the library joint. The hinge "h" and
// the hinge-2 "w" made here are used by the table further down.
TEST_F(DynamicsNatives, JointsAreMadeByNameAndTakeTheirSettingsInRadians) {
    Object* body = MakeBody();
    Object* other = MakeBody();
    const Q3VX::AIVariable h = H(body);
    const Q3VX::AIVariable name = PluginText("h");
    // No body shape yet: every creator answers false.
    for (const uint32_t slot :
         {kCreateBallJoint, kCreateSliderJoint, kCreateHingeJoint, kCreateHinge2Joint, kCreateUniversalJoint}) {
        // Both objects do have a controller at this point, so it is the missing shape alone that
        // makes the creators refuse.
        EXPECT_FALSE(Flag(slot, {h, H(other), name})) << slot;
    }
    ASSERT_TRUE(Flag(kCreateBoxBody, {h, Number(1), Number(1), Number(1)}));
    ASSERT_TRUE(Flag(kCreateBoxBody, {H(other), Number(1), Number(1), Number(1)}));
    EXPECT_TRUE(Flag(kCreateHingeJoint, {h, kNoObject, name}));
    // The name is taken, and it stays taken for other kinds of joint too, as the ball joint on the
    // next line shows. The kind check below confirms that the first hinge was not replaced.
    EXPECT_FALSE(Flag(kCreateHingeJoint, {h, kNoObject, name}));
    EXPECT_FALSE(Flag(kCreateBallJoint, {h, kNoObject, name}));
    ASSERT_NE(JointOf(body, "h"), nullptr);
    EXPECT_EQ(JointOf(body, "h")->kind, kDYNJointHinge);
    // A hinge-2 joint needs another body; a plain object is none.
    EXPECT_FALSE(Flag(kCreateHinge2Joint, {h, H(Make()), PluginText("w")}));
    EXPECT_TRUE(Flag(kCreateHinge2Joint, {h, H(other), PluginText("w")}));

    // The joint named "" answers to a nil name (both hash to 0).
    EXPECT_TRUE(Flag(kCreateSliderJoint, {h, kNoObject, PluginText("")}));
    Call(kSetSliderLimitMax, {h, Q3VX::AIVariable(), Number(2)});
    // A slider limit is a length, so the 2 is stored as given, with no turn from degrees to
    // radians.
    EXPECT_EQ(JointOf(body, "")->values[DYNController::kSlotSliderHigh], 2.0f);

    // Angles in degrees, stored in radians within [-pi, pi]; motor values are turned as well.
    struct Case {
        uint32_t slot;
        const char* joint;
        float value;
        // The index into the joint's values. It depends on the kind of joint, so it must fit the
        // joint named in the same row.
        uint8_t field;
        float stored;
    };
    // Limits are clamped and not wrapped: 270 degrees is about 4.71 radians and becomes pi, not
    // -90 degrees. The ERP is held to at most 1, a negative motor acceleration becomes 0, and the
    // motor speed keeps its sign, so -10 gives -0.17453292.
    const Case cases[] = {
        {kSetHingeLimitMin, "h", 90, DYNController::kSlotHingeLow, 1.5707964f},
        {kSetHingeLimitMax, "h", 270, DYNController::kSlotHingeHigh, 3.1415927f},
        {kSetHingeLimitMin, "h", -180, DYNController::kSlotHingeLow, -3.1415927f},
        {kSetHingeLimitERP, "h", 1.5f, DYNController::kSlotHingeERP, 1.0f},
        {kSetHinge2MotorAcceleration, "w", -10, DYNController::kSlotHinge2MotorAcceleration, 0.0f},
        {kSetHinge2MotorAcceleration, "w", 10, DYNController::kSlotHinge2MotorAcceleration, 0.17453292f},
        {kSetHinge2MotorSpeed, "w", -10, DYNController::kSlotHinge2MotorSpeed, -0.17453292f},
    };
    for (const Case& test : cases) {
        Call(test.slot, {h, PluginText(test.joint), Number(test.value)});
        EXPECT_FLOAT_EQ(JointOf(body, test.joint)->values[test.field], test.stored) << test.slot << " " << test.value;
    }
    // A hinge-2 setter on a hinge changes nothing.
    const DYNController::Joint before = *JointOf(body, "h");
    Call(kSetHinge2Axis1, {h, name, Number(0), Number(0), Number(1), Number(2)});
    Call(kSetHinge2LimitMin, {h, name, Number(10)});
    // Comparing the bytes of the whole array also catches a write into a slot that means something
    // else for a hinge.
    EXPECT_EQ(std::memcmp(before.values, JointOf(body, "h")->values, sizeof(before.values)), 0);

    // After a step the library joint holds the stored limit.
    Step(1);
    // The library joint is passed to an ODE function next, which needs a live joint.
    ASSERT_NE(JointOf(body, "h")->joint, nullptr);
    // The last minimum set on "h" came from -180 degrees, so both sides should be -pi. The cast
    // brings the library's number to the float precision of the record.
    EXPECT_FLOAT_EQ(static_cast<float>(dJointGetHingeParam(JointOf(body, "h")->joint, dParamLoStop)),
                    JointOf(body, "h")->values[DYNController::kSlotHingeLow]);

    EXPECT_TRUE(Call(kDestroyJoint, {h, PluginText("w")}).empty());
    // Destroying takes the record away at once, without waiting for a step.
    EXPECT_EQ(JointOf(body, "w"), nullptr);
    EXPECT_FALSE(Flag(kCreateHingeJoint, {H(nullptr), kNoObject, PluginText("x")}));
}

// Joint anchors and axes are stored relative to the object, unlike forces and velocities, which
// are stored in global space.
TEST_F(DynamicsNatives, JointVectorsAreTakenIntoTheObjectsSpace) {
    Object* body = MakeBody();
    const Q3VX::AIVariable h = H(body);
    // Moved but not turned, so the position is the only difference between global and local
    // points, and the expected anchors can be worked out by hand.
    body->GetTransform().SetTranslation(Vector3(1, 2, 3), kGlobalSpace);
    body->GetTransform().Update();
    ASSERT_TRUE(Flag(kCreateBoxBody, {h, Number(1), Number(1), Number(1)}));
    ASSERT_TRUE(Flag(kCreateHingeJoint, {h, kNoObject, PluginText("h")}));
    // An anchor at the object's own position is its origin; kSpace 7 leaves a vector as given.
    Call(kSetHingeJointAnchor, {h, PluginText("h"), Number(1), Number(2), Number(3), Number(0)});
    // Points into the joint's record, so the second check sees the new anchor without another
    // lookup. No joint is created or destroyed while it is in use.
    const float* values = JointOf(body, "h")->values;
    // Global 1, 2, 3 minus the object's position 1, 2, 3 gives the origin.
    EXPECT_EQ(Vector3(values[0], values[1], values[2]), Vector3(0, 0, 0));
    Call(kSetHingeJointAnchor, {h, PluginText("h"), Number(1), Number(2), Number(3), Number(7)});
    // An unknown space means no conversion. For an anchor the numbers then count as local, while
    // for a velocity the same rule makes them global.
    EXPECT_EQ(Vector3(values[0], values[1], values[2]), Vector3(1, 2, 3));
    // A zero axis never reaches the library: the world keeps stepping.
    Call(kSetHingeJointAxis, {h, PluginText("h"), Number(0), Number(0), Number(0), Number(2)});
    Call(kSetHingeJointAnchor, {h, PluginText("h"), Number(kNaN), Number(0), Number(0), Number(2)});
    // The steps come after both odd inputs, the zero axis and the NaN anchor, so the world runs
    // with whatever the record kept of them.
    Step(3);
    ASSERT_NE(JointOf(body, "h")->joint, nullptr);
    const Vector3 position = body->GetTransform().GetTranslation(kGlobalSpace);
    // A NaN in the joint would spread through the solver into the body's position, so a finite
    // position shows that none got through.
    EXPECT_TRUE(std::isfinite(position.x) && std::isfinite(position.y) && std::isfinite(position.z));
}

// The joint natives beside their script functions, on twin bodies each jointed to the world.
TEST_F(DynamicsNatives, EachJointNativeDoesWhatItsScriptFunctionDoes) {
    // Used like the table of body natives, but each comparison covers the joint records instead of
    // the body settings.
    struct TwinCase {
        uint32_t slot;
        const char* function;
        Arguments arguments;  // after the handle
    };
    // The four creators stand first because the setters need their joints. The universal joint is
    // created under the text "3" and then addressed by the number 3, so both forms must lead to
    // the same key. The ball joint is destroyed last, which also checks removal.
    const TwinCase cases[] = {
        {kCreateHingeJoint, "createHingeJoint", {kNoObject, PluginText("h")}},
        {kCreateBallJoint, "createBallJoint", {kNoObject, PluginText("b")}},
        {kCreateUniversalJoint, "createUniversalJoint", {kNoObject, PluginText("3")}},
        {kCreateSliderJoint, "createSliderJoint", {kNoObject, PluginText("s")}},
        {kSetBallJointAnchor, "setBallJointAnchor", {PluginText("b"), Number(1), Number(2), Number(3), Number(0)}},
        {kSetHingeJointAxis, "setHingeJointAxis", {PluginText("h"), Number(1), Number(2), Number(3), Number(1)}},
        {kSetHingeJointAnchor, "setHingeJointAnchor", {PluginText("h"), Number(1), Number(2), Number(3), Number(0)}},
        {kSetSliderJointAxis, "setSliderJointAxis", {PluginText("s"), Number(0), Number(0), Number(-2), Number(0)}},
        {kSetUniversalAxis2, "setUniversalJointAxis2", {Number(3), Number(0), Number(1), Number(0), Number(2)}},
        {kSetUniversalLimitMin2, "setUniversalJointAxis2AngleLimitMin", {Number(3), Number(-45)}},
        {kSetHingeLimitMax, "setHingeJointAxisAngleLimitMax", {PluginText("h"), Number(30)}},
        {kSetSliderLimitBounce, "setSliderJointAxisExtensionLimitBounce", {PluginText("s"), Number(0.5f)}},
        {kDestroyJoint, "destroyJoint", {PluginText("b")}},
    };
    const ScriptAPIPackage& package = AIScriptAPI_Dynamics::GetInstance();
    Object* twins[2] = {MakeBody(), MakeBody()};
    for (Object* twin : twins) {
        Call(kObjectSetRotation, {H(twin), Number(10), Number(20), Number(30), Number(0)});
        // The turn makes axes differ between spaces and the position makes anchors differ, so a
        // mistake in either conversion shows up in the stored values.
        twin->GetTransform().SetTranslation(Vector3(4, 5, 6), kGlobalSpace);
        twin->GetTransform().Update();
        // Joint creators refuse an object without a shape. Both twins would then fail alike and
        // the rows would agree about nothing.
        ASSERT_TRUE(Flag(kCreateBoxBody, {H(twin), Number(1), Number(1), Number(1)}));
    }
    for (const TwinCase& test : cases) {
        Arguments native = {H(twins[0])};
        Arguments script = {H(twins[1])};
        native.insert(native.end(), test.arguments.begin(), test.arguments.end());
        script.insert(script.end(), test.arguments.begin(), test.arguments.end());
        EXPECT_EQ(Call(test.slot, native), Script(package, test.function, script)) << test.function;
        // Checked before the records, so that a joint found on just one twin ends the test with
        // the name of the function.
        ASSERT_EQ(Controller(twins[0]).GetJointCount(), Controller(twins[1]).GetJointCount()) << test.function;
        for (const char* joint : {"h", "b", "3", "s"}) {
            const DYNController::Joint* mine = JointOf(twins[0], joint);
            const DYNController::Joint* twin = JointOf(twins[1], joint);
            // A joint may be missing, as before its creator row or after the destroy row, but then
            // it must be missing on both twins.
            ASSERT_EQ(mine == nullptr, twin == nullptr) << test.function << " " << joint;
            if (mine == nullptr) continue;
            for (int i = 0; i < DYNController::kJointSlotCount; ++i) {
                // Goes over every slot, not just the one the setter writes, so a value put in the
                // wrong place is found as well.
                EXPECT_FLOAT_EQ(mine->values[i], twin->values[i]) << test.function << " " << joint << " " << i;
            }
        }
    }
}

}  // namespace

}  // namespace DynamicsNativesTestFile
