// Tests of the dynamics package called from Lua on objects of a scene with a physics world: its tables, bodies
// and properties read back as stored, the last collision, forces and velocities across spaces, joints, and
// hostile values that must leave the process and the world running.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <cmath>
#include <string>

#include "EngineCore/HighLevel/AI/AIHostFixture.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Dynamics.h"
#include "EngineCore/HighLevel/Dynamics/DYNController.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneDynamicsManager.h"
#include "EngineCore/HighLevel/Scene/SceneFactory.h"
#include "EngineCore/Kernel/KernelServices.h"
#include "EngineCore/LowLevel/Core/Base/CRC32.h"
#include "EngineCore/LowLevel/Core/Math/Transform.h"

namespace DynamicsPackageTestFile {

namespace {

using namespace AIModelTestSupport;

// The largest finite 32-bit float, as scripts write the infinite mass.
const char* const kInfinity = "3.4028234663852886e38";

// Scripts run through Run and Eval on objects bound to Lua globals, and the tests then compare
// Lua's answers with the controller in C++. NewObject links the two sides: it returns the object
// and gives scripts a handle to it.
class DynamicsPackage : public AIHostFixture {
protected:
    // The base class goes first because it provides the engine used by every later line. The
    // package has to be registered before any chunk can name the dynamics table.
    void SetUp() override {
        AIHostFixture::SetUp();
        ASSERT_TRUE(engine->RegisterPackage(&AIScriptAPI_Dynamics::GetInstance()));
        scene = KernelServices::GetSceneFactory()->CreateScene(String("World"), String());
        ASSERT_NE(scene, nullptr);
        manager = scene->GetDynamicsManager();
        ASSERT_NE(manager, nullptr);
        // Without a physics world the frames run by Step would simulate nothing, so the setup ends
        // here instead of letting the tests fail later for unclear reasons.
        ASSERT_TRUE(manager->HasWorld());
        // join ( ... ): the results as text, separated by blanks.
        Run("function join ( ... ) local s = '' for i = 1, select ( '#', ... ) do "
            "s = s .. ( i > 1 and ' ' or '' ) .. tostring ( ( select ( i, ... ) ) ) end return s end");
    }
    void TearDown() override {
        // The check matters because gtest calls TearDown even after a fatal failure in SetUp, when
        // there may be no scene. The scene is released while the engine still exists, in the
        // reverse order of the setup.
        if (scene != nullptr) scene->Release();
        scene = nullptr;
        AIHostFixture::TearDown();
    }

    // The ASSERT leaves only Run, not the test that called it. After a chunk that fails to run,
    // the test goes on and its later checks may fail too; the chunk printed here is the cause.
    void Run(const std::string& chunk) { ASSERT_TRUE(engine->RunString(chunk.c_str())) << chunk; }
    // An object of the scene at the global position, bound to the Lua global of that name.
    Object* NewObject(const char* global, const Vector3& at = Vector3()) {
        Object* object = KernelServices::GetObjectFactory()->CreateObject(0, 0);
        if (object == nullptr) return nullptr;
        // Counts up before use, so the first object gets ID 1 and no two objects of a test share
        // an ID.
        object->SetID(++lastID);
        EXPECT_TRUE(scene->AddObject(object));
        // Gives up the creator's reference, after which the scene's keeps the object alive. The
        // pointer returned is borrowed and must not be released by the test.
        object->Release();
        object->GetTransform().SetTranslation(at, kGlobalSpace);
        Bind(global, kAIHandleKindObject, object);
        return object;
    }
    void Bind(const char* global, uint32_t kind, void* object) {
        // Scripts see a handle made for a kind and not the pointer. Binding the scene with its own
        // kind lets a test pass a handle that is valid but names no object.
        const int32_t handle = engine->CreateHandle(kind, object, false);
        // The handle number itself travels as the light userdata. It is widened through uintptr_t
        // first, because a 32-bit number and a pointer may differ in size.
        lua_pushlightuserdata(Lua(), reinterpret_cast<void*>(static_cast<uintptr_t>(handle)));
        lua_setglobal(Lua(), global);
    }
    // Frames of the physics world.
    void Step(int frames, float frameTime = 1.0f / 60.0f) {
        // Settings made by a script reach the physics bodies in these updates, so tests that care
        // about the effect in the world call Step after Run.
        for (int i = 0; i < frames; ++i) manager->Update(frameTime);
    }
    // The same key the controller files joints under, so tests can look up by name what a script
    // has created.
    static uint32_t Key(const char* name) { return CRC32::ComputeText(name, 0); }

    // Holds a reference that TearDown releases. The manager below comes from this scene and is not
    // released separately.
    Scene* scene = nullptr;
    SceneDynamicsManager* manager = nullptr;
    uint32_t lastID = 0;
};

// Scripts depend on these names, and the order and the flags are part of what is checked. A new
// function therefore means changing the count, the boundary index and the list of names together.
TEST_F(DynamicsPackage, TablesListEveryFunctionInOrderWithTheOlderNamesLast) {
    const ScriptAPIPackage& package = AIScriptAPI_Dynamics::GetInstance();
    // 103 current names and 10 older ones. Fatal, as the index checks below are written for
    // exactly this table.
    ASSERT_EQ(package.GetFunctionCount(), 113u);
    std::string names;
    for (uint32_t i = 0; i < package.GetFunctionCount(); ++i) {
        // Each name is followed by a blank, the last one included, which is why the expected text
        // ends in a blank.
        names += package.GetFunctionAt(i)->name;
        names += ' ';
        // The older names start at index 103, and the flag must be 1 from there on and 0 before.
        EXPECT_EQ(package.GetFunctionAt(i)->flag, i >= 103 ? 1u : 0u) << package.GetFunctionAt(i)->name;
        EXPECT_STREQ(package.GetFunctionAt(i)->note, "");
    }
    // One comparison of the joined names finds a missing, renamed, added or moved function, and
    // the printed texts show where.
    EXPECT_EQ(names,
              "getBodyType createSphereBody createBoxBody createCapsuleBody createCompositeBody "
              "addCompositeBodySphereGeometry addCompositeBodyBoxGeometry addCompositeBodyCapsuleGeometry "
              "finalizeCompositeBody destroyBody setOffset getOffset setMass getMass setKinematic isKinematic "
              "setFriction getFriction setBounce getBounce setBounceThreshold getBounceThreshold setLinearDamping "
              "setLinearDampingEx getLinearDamping setAngularDamping setAngularDampingEx getAngularDamping addForce "
              "addTorque addLinearImpulse addAngularImpulse getAngularVelocity setAngularVelocity "
              "setAngularSpeedLimit getAngularSpeedLimit getLinearVelocity setLinearVelocity getLinearSpeed "
              "setLinearSpeedLimit getLinearSpeedLimit setGuardBox enableDynamics enableCollisions enableRotations "
              "enableGuardBox enableGravity enableAutoIdle setCollisionCategoryBit getCollisionCategoryBit "
              "setCollisionMaskBit getCollisionMaskBit setAutoIdleLinearThreshold setAutoIdleAngularThreshold "
              "setAutoIdleTime setIdle isIdle getLastCollisionTime getLastCollisionContactCount "
              "getLastCollisionContactPositionAt getLastCollisionContactNormalAt getLastCollisionContactObjectAt "
              "createBallJoint createSliderJoint createHingeJoint createHinge2Joint createUniversalJoint "
              "destroyJoint setBallJointAnchor setSliderJointAxis setSliderJointAxisExtensionLimitMin "
              "setSliderJointAxisExtensionLimitMax setSliderJointAxisExtensionLimitERP "
              "setSliderJointAxisExtensionLimitCFM setSliderJointAxisExtensionLimitBounce setHingeJointAnchor "
              "setHingeJointAxis setHingeJointAxisAngleLimitMin setHingeJointAxisAngleLimitMax "
              "setHingeJointAxisAngleLimitERP setHingeJointAxisAngleLimitCFM setHinge2JointAnchor "
              "setHinge2JointAxis1 setHinge2JointAxis2 setHinge2JointAxis1AngleLimitMin "
              "setHinge2JointAxis1AngleLimitMax setHinge2JointAxis1AngleLimitERP setHinge2JointAxis1AngleLimitCFM "
              "setHinge2JointAxis2MotorSpeedLimit setHinge2JointAxis2MotorAcceleration "
              "setHinge2JointAxis1SuspensionERP setHinge2JointAxis1SuspensionCFM setUniversalJointAnchor "
              "setUniversalJointAxis1 setUniversalJointAxis2 setUniversalJointAxis1AngleLimitMin "
              "setUniversalJointAxis1AngleLimitMax setUniversalJointAxis1AngleLimitERP "
              "setUniversalJointAxis1AngleLimitCFM setUniversalJointAxis2AngleLimitMin "
              "setUniversalJointAxis2AngleLimitMax setUniversalJointAxis2AngleLimitERP "
              "setUniversalJointAxis2AngleLimitCFM setCenterOfGravityOffset getCenterOfGravityOffset "
              "addPonctualForce addConstantForce addPonctualTorque addConstantTorque setSoftness getSoftness "
              "setHinge2JointAxis1AngleMin setHinge2JointAxis1AngleMax ");
    // A plain search by name that gives null for an unknown one. The checks below use the result
    // at once, so they may ask only for names that are in the table.
    const auto entry = [&package](const char* name) -> const ScriptAPIFunction* {
        for (uint32_t i = 0; i < package.GetFunctionCount(); ++i) {
            if (std::string(package.GetFunctionAt(i)->name) == name) return package.GetFunctionAt(i);
        }
        return nullptr;
    };
    // The older names share the functions of the newer ones.
    const struct {
        // These six pairs are the older names that must lead to the same function as a newer one.
        // The centre of gravity and softness functions are not among them.
        const char* alias;
        const char* function;
    } aliases[] = {
        {"addPonctualForce", "addLinearImpulse"},
        {"addConstantForce", "addForce"},
        {"addPonctualTorque", "addAngularImpulse"},
        {"addConstantTorque", "addTorque"},
        {"setHinge2JointAxis1AngleMin", "setHinge2JointAxis1AngleLimitMin"},
        {"setHinge2JointAxis1AngleMax", "setHinge2JointAxis1AngleLimitMax"},
    };
    // Comparing the function pointers proves equal behaviour for every input, so the older names
    // need no tests of their own.
    for (const auto& a : aliases) EXPECT_EQ(entry(a.alias)->function, entry(a.function)->function) << a.alias;
    EXPECT_STREQ(entry("setHingeJointAxis")->arguments, "hObject, sJointName, x, y, z, kSpace");
    EXPECT_STREQ(entry("setHinge2JointAxis2MotorAcceleration")->arguments, "hObject, sJointName, nPower");
    EXPECT_STREQ(entry("getLinearVelocity")->results, "vx, vy, vz");
    // An older name carries no argument text, even though the function it shares has one under its
    // newer name.
    EXPECT_STREQ(entry("addPonctualTorque")->arguments, "");

    // There is no constant for the composite type, although getBodyType gives 4 for it.
    ASSERT_EQ(package.GetConstantCount(), 6u);
    const char* constants[] = {"kTypeSphere", "kTypeBox", "kTypeCapsule", "kAxisX", "kAxisY", "kAxisZ"};
    const float values[] = {1, 2, 3, 0, 1, 2};
    for (uint32_t i = 0; i < 6; ++i) {
        EXPECT_STREQ(package.GetConstantAt(i)->name, constants[i]);
        // The axis constants start at 0 and the body types at 1, so a type of 0 does not occur
        // among them.
        EXPECT_EQ(package.GetConstantAt(i)->value.GetNumberValue(), values[i]) << constants[i];
    }
    // Reads the constants through Lua as well, which shows that registration carried them into the
    // table scripts use.
    EXPECT_EQ(Eval("join ( dynamics.kTypeCapsule, dynamics.kAxisZ )"), "3 2");

    // The centre of gravity is not kept: three zeros even for a body whose offset is set.
    Object* body = NewObject("hBody");
    ASSERT_NE(body, nullptr);
    Run("dynamics.createSphereBody ( hBody, 1 ) dynamics.setOffset ( hBody, 1, 2, 3 )"
        "dynamics.setCenterOfGravityOffset ( hBody, 4, 5, 6 )");
    // The setter accepts 4, 5, 6 without an error and keeps nothing. The offset read next shows
    // that it did not write there by mistake either.
    EXPECT_EQ(Eval("join ( dynamics.getCenterOfGravityOffset ( hBody ) )"), "0 0 0");
    EXPECT_EQ(Eval("join ( dynamics.getOffset ( hBody ) )"), "1 2 3");
}

// The same object is turned from nothing into a sphere, a composite and a capsule, and then
// destroyed. The C++ checks between the scripts show when the controller comes and goes.
TEST_F(DynamicsPackage, BodiesAreMadeOnTheControllerTheyCreate) {
    Object* object = NewObject("hObject");
    ASSERT_NE(object, nullptr);
    // A valid handle of another kind, used further down to show that the functions check what a
    // handle refers to.
    Bind("hScene", kAIHandleKindScene, scene);
    EXPECT_EQ(Eval("dynamics.getBodyType ( hObject )"), "nil");
    // Asking for the type must not create a controller as a side effect. Only the creator in the
    // next line does.
    EXPECT_EQ(object->GetDYNController(), nullptr);
    EXPECT_EQ(Eval("dynamics.createSphereBody ( hObject, 0.5 )"), "true");
    // Fatal, since the test reads the controller's geometries through this pointer later on.
    ASSERT_NE(object->GetDYNController(), nullptr);
    EXPECT_EQ(Eval("dynamics.getBodyType ( hObject ) == dynamics.kTypeSphere"), "true");
    // A size the controller refuses makes no body, and says so.
    EXPECT_EQ(Eval("join ( dynamics.createBoxBody ( hObject, 1, 0, 1 ), dynamics.getBodyType ( hObject ) )"),
              "false 1");
    // The object is still a sphere here, and geometries are taken by composite bodies only.
    EXPECT_EQ(Eval("dynamics.addCompositeBodyBoxGeometry ( hObject, 1, 1, 1, 0, 0, 0 )"), "false");

    EXPECT_EQ(Eval("dynamics.createCompositeBody ( hObject )"), "true");
    EXPECT_EQ(Eval("dynamics.getBodyType ( hObject )"), "4");
    // An empty composite cannot be finished. The refusal does not end the composite, as the
    // geometries added next are accepted.
    EXPECT_EQ(Eval("dynamics.finalizeCompositeBody ( hObject )"), "false");
    // Lua works through the arguments of join from left to right, so the body is finished after
    // both geometries are in. With finalizeCompositeBody first, the result would begin with false.
    EXPECT_EQ(Eval("join ( dynamics.addCompositeBodySphereGeometry ( hObject, 0.5, 1, 2, 3 ),"
                   "dynamics.addCompositeBodyCapsuleGeometry ( hObject, 0.25, 2, dynamics.kAxisX, 0, -1, 0 ),"
                   "dynamics.finalizeCompositeBody ( hObject ) )"),
              "true true true");
    // A reference to the controller's own list. It is read before the capsule body below replaces
    // the composite.
    const auto& geometries = object->GetDYNController()->GetGeometries();
    ASSERT_EQ(geometries.GetCount(), 2u);
    EXPECT_EQ(geometries[0].position.z, 3.0f);
    // Geometries keep the order in which they were added: index 1 is the capsule, with its length
    // of 2 in y.
    EXPECT_EQ(geometries[1].size.y, 2.0f);
    EXPECT_EQ(geometries[1].position.y, -1.0f);

    EXPECT_EQ(Eval("join ( dynamics.createCapsuleBody ( hObject, 0.5, 2, dynamics.kAxisZ ),"
                   "dynamics.getBodyType ( hObject ) )"),
              "true 3");
    EXPECT_EQ(object->GetDYNController()->GetShapeSize().z, 2.0f);

    // Handles of no object, or of another kind, make nothing.
    EXPECT_EQ(Eval("join ( dynamics.createSphereBody ( nil, 1 ), dynamics.createSphereBody ( hScene, 1 ),"
                   "dynamics.getBodyType ( hScene ), dynamics.createCompositeBody ( 12 ) )"),
              "false false nil false");

    Run("dynamics.destroyBody ( hObject )");
    // The controller goes together with the body and the object's flag is cleared with it, so code
    // that tests only the flag sees the same state.
    EXPECT_EQ(object->GetDYNController(), nullptr);
    EXPECT_EQ(object->GetFlags() & kObjectHasDYNController, 0u);
    // Back to the answers of an object that never had a body.
    EXPECT_EQ(Eval("join ( dynamics.getBodyType ( hObject ), dynamics.finalizeCompositeBody ( hObject ) )"),
              "nil false");
}

// Three stages: the answers without a controller, setters read back one by one, and the words that
// have built up by the end.
TEST_F(DynamicsPackage, PropertiesReadBackAsStoredAndDefaultWithoutAController) {
    ASSERT_NE(NewObject("hBare"), nullptr);
    const struct {
        // The fallbacks are not uniform: 9999 and 999 for the speed limits, true for idle, nil for
        // contact data, and 0 or false for the others listed.
        const char* expression;
        const char* result;
    } defaults[] = {
        {"dynamics.getLinearSpeedLimit ( hBare )", "9999"},
        {"dynamics.getAngularSpeedLimit ( hBare )", "999"},
        {"dynamics.isIdle ( hBare )", "true"},
        {"dynamics.isIdle ( nil )", "true"},
        {"dynamics.isKinematic ( hBare )", "false"},
        {"join ( dynamics.getMass ( hBare ), dynamics.getFriction ( hBare ), dynamics.getSoftness ( hBare ) )",
         "0 0 0"},
        {"join ( dynamics.getLinearDamping ( hBare ) )", "0 0 0"},
        {"join ( dynamics.getLinearVelocity ( hBare, 0 ) )", "0 0 0"},
        {"dynamics.getCollisionCategoryBit ( hBare, 0 )", "false"},
        {"join ( dynamics.getLastCollisionContactPositionAt ( hBare, 0 ) )", "nil nil nil"},
        {"dynamics.createHingeJoint ( hBare, nil, 'j' )", "false"},
    };
    for (const auto& d : defaults) EXPECT_EQ(Eval(d.expression), d.result) << d.expression;
    // Setters do not create a controller as the body creators do. On a bare object they are
    // dropped without an error, and the mass still reads 0.
    Run("dynamics.setMass ( hBare, 5 ) dynamics.setIdle ( hBare, false )");
    EXPECT_EQ(Eval("dynamics.getMass ( hBare )"), "0");

    Object* object = NewObject("hObject");
    ASSERT_NE(object, nullptr);
    Run("dynamics.createSphereBody ( hObject, 1 )");
    // Fetched once and used to the end, which works because no row below destroys the body.
    const DYNController* controller = object->GetDYNController();
    ASSERT_NE(controller, nullptr);
    // Has to outlive the table, which keeps only the pointer from c_str. A temporary string in the
    // row would leave that pointer dangling.
    const std::string infiniteMass = std::string("dynamics.setMass ( hObject, ") + kInfinity + " )";
    const struct {
        // Rows run in order on one object. The row with the infinite mass expects 20 because the
        // row before set it, and the checks after the loop depend on what all of them left behind.
        const char* chunk;
        const char* expression;
        const char* result;
    } cases[] = {
        {"dynamics.setMass ( hObject, 20 )", "dynamics.getMass ( hObject )", "20"},
        // The infinite mass makes the body kinematic and keeps the mass; a finite one ends that.
        {infiniteMass.c_str(),
         "join ( dynamics.isKinematic ( hObject ), dynamics.getMass ( hObject ) )", "true 20"},
        {"dynamics.setMass ( hObject, 5 )", "join ( dynamics.isKinematic ( hObject ), dynamics.getMass ( hObject ) )",
         "false 5"},
        {"dynamics.setKinematic ( hObject, 1 )", "dynamics.isKinematic ( hObject )", "true"},
        {"dynamics.setKinematic ( hObject, nil )", "dynamics.isKinematic ( hObject )", "false"},
        {"dynamics.setFriction ( hObject, -2 )", "dynamics.getFriction ( hObject )", "0"},
        {"dynamics.setBounce ( hObject, 0.5 ) dynamics.setBounceThreshold ( hObject, -1 )",
         "join ( dynamics.getBounce ( hObject ), dynamics.getBounceThreshold ( hObject ) )", "0.5 0"},
        {"dynamics.setSoftness ( hObject, 0.25 )", "dynamics.getSoftness ( hObject )", "0.25"},
        {"dynamics.setLinearDamping ( hObject, 0.5 )", "join ( dynamics.getLinearDamping ( hObject ) )",
         "0.5 0.5 0.5"},
        {"dynamics.setAngularDampingEx ( hObject, 0.25, -3, 2 )", "join ( dynamics.getAngularDamping ( hObject ) )",
         "0.25 0 2"},
        {"dynamics.setLinearSpeedLimit ( hObject, -4 ) dynamics.setAngularSpeedLimit ( hObject, 12 )",
         "join ( dynamics.getLinearSpeedLimit ( hObject ), dynamics.getAngularSpeedLimit ( hObject ) )", "0 12"},
        // Bit indices wrap at 32; bits 16 to 31 are outside the words.
        {"dynamics.setCollisionMaskBit ( hObject, 20, true )", "dynamics.getCollisionMaskBit ( hObject, 20 )",
         "false"},
        {"dynamics.setCollisionCategoryBit ( hObject, 35, true )",
         "join ( dynamics.getCollisionCategoryBit ( hObject, 3 ), dynamics.getCollisionCategoryBit ( hObject, -29 ) )",
         "true true"},
        {"dynamics.setCollisionCategoryBit ( hObject, 0, false )", "dynamics.getCollisionCategoryBit ( hObject, 0 )",
         "false"},
        {"dynamics.enableDynamics ( hObject, true ) dynamics.enableGravity ( hObject, false )"
         "dynamics.enableAutoIdle ( hObject, 'yes' ) dynamics.setIdle ( hObject, true )",
         "dynamics.isIdle ( hObject )", "true"},
    };
    for (const auto& c : cases) {
        // No step runs between setting and reading, so these rows test what is stored and not what
        // the physics world makes of it.
        Run(c.chunk);
        EXPECT_EQ(Eval(c.expression), c.result) << c.chunk;
    }
    // Bit 20 was the only mask bit a script set, and it lies outside the word, so the mask still
    // has just bit 0.
    EXPECT_EQ(controller->GetCollisionMaskBits(), 1u);
    // 35 modulo 32 is 3, and -29 wraps to 3 as well. With bit 3 set and bit 0 cleared, the word is
    // 8.
    EXPECT_EQ(controller->GetCollisionCategoryBits(), 0x8u);
    // Rotations were touched by no row and are on from the start. Auto idle was enabled with the
    // text 'yes', which Lua counts as true. Gravity is absent because the last row turned it off.
    EXPECT_EQ(controller->GetOptions(), kDYNOptionDynamics | kDYNOptionRotations | kDYNOptionAutoIdle | kDYNOptionIdle);

    Run("dynamics.setGuardBox ( hObject, -1, -2, -3, 4, 5, 6 )"
        "dynamics.setAutoIdleLinearThreshold ( hObject, 0.5 ) dynamics.setAutoIdleAngularThreshold ( hObject, -1 )"
        "dynamics.setAutoIdleTime ( hObject, 2 )");
    // The first three numbers are the minimum corner and the last three the maximum.
    EXPECT_EQ(controller->GetGuardBox().min.y, -2.0f);
    EXPECT_EQ(controller->GetGuardBox().max.x, 4.0f);
    EXPECT_EQ(controller->GetAutoIdleLinearThreshold(), 0.5f);
    // The angular threshold keeps its -1, unlike friction, damping and the speed limits, which
    // turn a negative number into 0.
    EXPECT_EQ(controller->GetAutoIdleAngularThreshold(), -1.0f);
    EXPECT_EQ(controller->GetAutoIdleTime(), 2.0f);
}

// Here the partner is another object, so the contact leads back to a handle that scripts can use.
// The ground is never given dynamics and serves as a fixed floor.
TEST_F(DynamicsPackage, TheLastCollisionListsItsContactsByIndex) {
    // With a radius of 0.5 the ball's lowest point is at 0.55, a short fall onto the box, whose
    // height of 1 around the origin puts its top at 0.5.
    Object* ball = NewObject("hBall", Vector3(0.0f, 1.05f, 0.0f));
    Object* ground = NewObject("hGround");
    ASSERT_NE(ball, nullptr);
    ASSERT_NE(ground, nullptr);
    Run("dynamics.createSphereBody ( hBall, 0.5 ) dynamics.enableDynamics ( hBall, true )"
        "dynamics.enableCollisions ( hBall, true )"
        "dynamics.createBoxBody ( hGround, 4, 1, 4 ) dynamics.enableCollisions ( hGround, true )"
        "dynamics.enableGravity ( hGround, false )");
    // Before the first step the list is empty and the count reads 0, not nil.
    EXPECT_EQ(Eval("dynamics.getLastCollisionContactCount ( hBall )"), "0");
    // At most two simulated seconds. Stopping at the first frame with contacts keeps the collision
    // time at 0 and the list current.
    for (int frame = 0; frame < 120 && ball->GetDYNController()->GetLastContacts().IsEmpty(); ++frame) Step(1);
    // A reference to the live list. No step runs after this line, so the contacts and their count
    // stay the same for the remaining checks.
    const auto& contacts = ball->GetDYNController()->GetLastContacts();
    ASSERT_FALSE(contacts.IsEmpty());
    // The count is compared with the list and not with a fixed number, as the collision library
    // decides how many points it reports.
    EXPECT_EQ(Eval("dynamics.getLastCollisionContactCount ( hBall )"), std::to_string(contacts.GetCount()));
    EXPECT_EQ(Eval("dynamics.getLastCollisionTime ( hBall )"), "0");
    // The index truncates: 0.9 reads contact 0.
    lua_pushnumber(Lua(), contacts[0].normal.y);
    // Passing the number as a global lets Lua compare it exactly. Written into the chunk as text,
    // it could lose digits.
    lua_setglobal(Lua(), "ny");
    // select with 2 drops the x component, and the comparison then uses the first value left,
    // which is y.
    EXPECT_EQ(Eval("select ( 2, dynamics.getLastCollisionContactNormalAt ( hBall, 0.9 ) ) == ny"), "true");
    EXPECT_GT(std::fabs(contacts[0].normal.y), 0.99f);
    // The contact should lie at the top of the box, at 0.5. The margin of 0.1 allows for how far
    // the ball has sunk in during the step.
    EXPECT_NEAR(contacts[0].position.y, 0.5f, 0.1f);
    EXPECT_EQ(contacts[0].other, ground);
    // Puts the returned handle straight into another function: type 2 is the box, so the handle
    // does refer to the ground.
    EXPECT_EQ(Eval("dynamics.getBodyType ( dynamics.getLastCollisionContactObjectAt ( hBall, 0 ) )"), "2");
    // An index equal to the count, or negative, is past the end.
    const std::string count = std::to_string(contacts.GetCount());
    // Valid indices run from 0 to the count minus 1, so the count is the first one that must give
    // nils.
    EXPECT_EQ(Eval("join ( dynamics.getLastCollisionContactPositionAt ( hBall, " + count + " ) )"), "nil nil nil");
    EXPECT_EQ(Eval("join ( dynamics.getLastCollisionContactNormalAt ( hBall, -1 ) )"), "nil nil nil");
    EXPECT_EQ(Eval("dynamics.getLastCollisionContactObjectAt ( hBall, " + count + " )"), "nil");
}

// Every vector function takes its space as the last argument: 0 global, 1 parent, 2 local. The
// controller's own values are global, so the test compares those with vectors turned by hand.
TEST_F(DynamicsPackage, ForcesAddUpAndVelocitiesCrossSpaces) {
    Object* object = NewObject("hObject");
    ASSERT_NE(object, nullptr);
    Run("dynamics.createSphereBody ( hObject, 1 )");
    DYNController* controller = object->GetDYNController();
    ASSERT_NE(controller, nullptr);
    Run("dynamics.addForce ( hObject, 0, 10, 0, 0 ) dynamics.addConstantForce ( hObject, 0, 10, 0, 0 )"
        "dynamics.addTorque ( hObject, 1, 0, 0, 0 ) dynamics.addPonctualTorque ( hObject, 0, 2, 0, 0 )");
    // addForce and the older addConstantForce feed the same sum, 10 + 10 = 20, and nothing is used
    // up before a step.
    EXPECT_EQ(controller->GetForce().y, 20.0f);
    EXPECT_EQ(controller->GetTorque().x, 1.0f);
    EXPECT_EQ(controller->GetAngularImpulse().y, 2.0f);

    // A quarter turn about Y: local vectors reach the controller turned, and come back as they were given.
    Quaternion turn;
    // The angle is in radians, a quarter turn. It takes local x onto the global z axis, so a
    // vector that was not turned is easy to tell from one that was.
    turn.SetAxisAngle(Vector3(0.0f, 1.0f, 0.0f), 1.5707964f);
    object->GetTransform().SetRotation(turn, kGlobalSpace);
    Vector3 expected(1.0f, 0.0f, 0.0f);
    // Asks the transform where local x points, so the test does not depend on which way a positive
    // angle turns.
    object->GetTransform().LocalToGlobal(expected, false, true, false, false);
    // Makes sure that the vector did turn. If it had stayed 1, 0, 0, the checks below would also
    // pass for a function that ignores the space.
    ASSERT_GT(std::fabs(expected.z), 0.99f);
    Run("dynamics.setLinearVelocity ( hObject, 1, 0, 0, 2 )");
    EXPECT_NEAR(controller->GetLinearVelocity().x, expected.x, 1e-6f);
    EXPECT_NEAR(controller->GetLinearVelocity().z, expected.z, 1e-6f);
    Run("vx, vy, vz = dynamics.getLinearVelocity ( hObject, 2 )");
    // x and z went through a turn and back and may be off by rounding. A turn about Y leaves y
    // untouched, so y is compared exactly.
    EXPECT_EQ(Eval("vx > 0.999999 and vx < 1.000001 and vy == 0 and vz > -0.000001 and vz < 0.000001"), "true");
    // Turning does not change the length, so the speed must be that of the vector as given, 1.
    EXPECT_EQ(Eval("dynamics.getLinearSpeed ( hObject ) > 0.999999 and dynamics.getLinearSpeed ( hObject ) < 1.000001"),
              "true");
    // Global space, and unknown spaces, take the vector as it is.
    Run("dynamics.setAngularVelocity ( hObject, 0, 0, 3, 7 )");
    // Space 7 does not exist, so the vector is stored unchanged, just as with space 0.
    EXPECT_EQ(controller->GetAngularVelocity().z, 3.0f);
    EXPECT_EQ(Eval("join ( dynamics.getAngularVelocity ( hObject, 0 ) )"), "0 0 3");

    // Parent space: the parent's turn, not the object's own.
    Object* parent = NewObject("hParent");
    ASSERT_NE(parent, nullptr);
    ASSERT_TRUE(object->SetParent(parent, false));
    // The child gets a turn about another axis than its parent. Using the child's own rotation by
    // mistake would send x towards y, which the check on y below would catch.
    Quaternion roll;
    roll.SetAxisAngle(Vector3(0.0f, 0.0f, 1.0f), 1.5707964f);
    object->GetTransform().SetRotation(roll, kLocalSpace);
    // The parent now has the quarter turn the object had before, so the vector worked out above
    // serves again as the expected result.
    parent->GetTransform().SetRotation(turn, kGlobalSpace);
    Run("dynamics.setLinearVelocity ( hObject, 1, 0, 0, 1 )");
    EXPECT_NEAR(controller->GetLinearVelocity().z, expected.z, 1e-6f);
    EXPECT_NEAR(controller->GetLinearVelocity().y, 0.0f, 1e-6f);
    // Read back in the same parent space, the vector must be the one given, which checks the way
    // back as well.
    Run("vx, vy, vz = dynamics.getLinearVelocity ( hObject, 1 )");
    EXPECT_EQ(Eval("vx > 0.999999 and vx < 1.000001"), "true");
    // Takes the object out of the parent's space again before the part that steps the world.
    ASSERT_TRUE(object->SetParent(nullptr, false));

    // An impulse is taken by the next step: the body moves off.
    Run("dynamics.enableDynamics ( hObject, true ) dynamics.enableGravity ( hObject, false )"
        "dynamics.setLinearVelocity ( hObject, 0, 0, 0, 0 ) dynamics.addLinearImpulse ( hObject, 0, 75, 0, 0 )");
    // A new controller has a mass of 75, so an impulse of 75 gives about 1 unit per second. The
    // limit of 0.5 below leaves room for damping, and gravity is off so that it cannot hide the
    // effect.
    Step(2);
    EXPECT_GT(controller->GetLinearVelocity().y, 0.5f);
}

// The first object owns all the joints here, and its positions are chosen so that global anchors
// differ from local ones only in x.
TEST_F(DynamicsPackage, JointsAreMadeOnceByNameAndTakeTheirKindsValues) {
    Object* object = NewObject("hObject", Vector3(1.0f, 0.0f, 0.0f));
    Object* partner = NewObject("hPartner", Vector3(3.0f, 0.0f, 0.0f));
    // Never given a controller. It stands for a partner that exists in the scene but has no body.
    Object* bare = NewObject("hBare", Vector3(0.0f, 5.0f, 0.0f));
    ASSERT_TRUE(object != nullptr && partner != nullptr && bare != nullptr);
    // A controller without a body takes no joint.
    ASSERT_TRUE(object->CreateDYNController());
    EXPECT_EQ(Eval("dynamics.createHingeJoint ( hObject, hPartner, 'Hinge' )"), "false");
    Run("dynamics.createSphereBody ( hObject, 0.5 ) dynamics.createSphereBody ( hPartner, 0.5 )");
    // Stays valid to the end: creating a box later replaces the shape and drops the joints but
    // keeps the controller.
    const DYNController* controller = object->GetDYNController();
    EXPECT_EQ(Eval("dynamics.createHingeJoint ( hObject, hPartner, 'Hinge' )"), "true");
    EXPECT_EQ(Eval("dynamics.createHingeJoint ( hObject, hPartner, 'Hinge' )"), "false");
    // Names are unique within the object whatever the kind, so a ball joint cannot take the name
    // of the hinge.
    EXPECT_EQ(Eval("dynamics.createBallJoint ( hObject, hPartner, 'Hinge' )"), "false");
    EXPECT_EQ(Eval("join ( dynamics.createBallJoint ( hObject, hPartner, 'Ball' ),"
                   "dynamics.createSliderJoint ( hObject, hPartner, 'Slider' ),"
                   "dynamics.createHinge2Joint ( hObject, hPartner, 'Wheel' ),"
                   "dynamics.createUniversalJoint ( hObject, hPartner, 'Cross' ) )"),
              "true true true true");
    // The first hinge and the four joints after it. The refused attempts left no records.
    ASSERT_EQ(controller->GetJointCount(), 5u);

    // Limits: degrees to radians, clamped by the controller.
    const struct {
        // Each row runs its chunk and then reads one slot of the named joint. The slot numbers
        // depend on the kind of joint, so joint and slot must belong together.
        const char* chunk;
        const char* joint;
        uint32_t slot;
        float value;
    } values[] = {
        {"dynamics.setHingeJointAxisAngleLimitMax ( hObject, 'Hinge', 270 )", "Hinge", DYNController::kSlotHingeHigh,
         3.1415927f},
        {"dynamics.setHingeJointAxisAngleLimitMax ( hObject, 'Hinge', 45 )", "Hinge", DYNController::kSlotHingeHigh,
         0.7853982f},
        {"dynamics.setHingeJointAxisAngleLimitMin ( hObject, 'Hinge', -400 )", "Hinge", DYNController::kSlotHingeLow,
         -3.1415927f},
        {"dynamics.setSliderJointAxisExtensionLimitERP ( hObject, 'Slider', 2 )", "Slider",
         DYNController::kSlotSliderERP, 1.0f},
        {"dynamics.setSliderJointAxisExtensionLimitMax ( hObject, 'Slider', 7.5 )", "Slider",
         DYNController::kSlotSliderHigh, 7.5f},
        {"dynamics.setHinge2JointAxis2MotorAcceleration ( hObject, 'Wheel', -5 )", "Wheel",
         DYNController::kSlotHinge2MotorAcceleration, 0.0f},
        {"dynamics.setHinge2JointAxis2MotorSpeedLimit ( hObject, 'Wheel', -90 )", "Wheel",
         DYNController::kSlotHinge2MotorSpeed, -90.0f * 0.017453292f},
        {"dynamics.setHinge2JointAxis1AngleMin ( hObject, 'Wheel', 30 )", "Wheel", DYNController::kSlotHinge2Low,
         30.0f * 0.017453292f},
        {"dynamics.setHinge2JointAxis1SuspensionCFM ( hObject, 'Wheel', -1 )", "Wheel",
         DYNController::kSlotHinge2SuspensionCFM, 0.0f},
        {"dynamics.setUniversalJointAxis2AngleLimitCFM ( hObject, 'Cross', 0.25 )", "Cross",
         DYNController::kSlotUniversalCFM2, 0.25f},
        // A setter of another kind changes nothing.
        {"dynamics.setHingeJointAxisAngleLimitERP ( hObject, 'Ball', 0.9 ) "
         "dynamics.setHingeJointAxisAngleLimitERP ( hObject, 'Nowhere', 0.9 )",
         "Hinge", DYNController::kSlotHingeERP, 0.5f},
    };
    // Several rows write the same slot, so each is checked straight after its own chunk. The last
    // row expects the hinge's ERP at 0.5, the value it has had from the start, because neither
    // call in it reaches the hinge.
    for (const auto& v : values) {
        Run(v.chunk);
        const DYNController::Joint* joint = controller->FindJoint(Key(v.joint));
        ASSERT_NE(joint, nullptr) << v.joint;
        // Exact comparison, so expected angles are written as the same float product of degrees
        // and 0.017453292 where no rounded constant is given.
        EXPECT_EQ(joint->values[v.slot], v.value) << v.chunk;
    }

    // Vectors reach the joint in the object's local space: points moved, directions only turned.
    const float ballBefore[3] = {controller->FindJoint(Key("Ball"))->values[0],
                                 controller->FindJoint(Key("Ball"))->values[1],
                                 controller->FindJoint(Key("Ball"))->values[2]};
    // Covers three cases at once: a setter for the wrong kind, global vectors that must be
    // converted, and a local vector that must not be.
    Run("dynamics.setHingeJointAxis ( hObject, 'Ball', 1, 0, 0, 2 )"
        "dynamics.setHingeJointAnchor ( hObject, 'Hinge', 1, 2, 3, 0 )"
        "dynamics.setHingeJointAxis ( hObject, 'Hinge', 0, 0, 2, 0 )"
        "dynamics.setUniversalJointAnchor ( hObject, 'Cross', 1, 2, 3, 2 )");
    const DYNController::Joint* ball = controller->FindJoint(Key("Ball"));
    // The ball joint keeps its anchor, although a hinge axis was addressed to it by name.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(ball->values[i], ballBefore[i]) << i;
    const DYNController::Joint* hinge = controller->FindJoint(Key("Hinge"));
    // The object is at x = 1, so the global anchor 1, 2, 3 becomes 0, 2, 3 in its own space.
    EXPECT_EQ(hinge->values[0], 0.0f);
    EXPECT_EQ(hinge->values[1], 2.0f);
    // A direction is not moved by the object's position, and its length of 2 is kept, so no
    // normalizing takes place when it is stored.
    EXPECT_EQ(hinge->values[DYNController::kSlotAxis1 + 2], 2.0f);
    // Given in local space, so the 1 is stored as it is and the object's position is not
    // subtracted.
    EXPECT_EQ(controller->FindJoint(Key("Cross"))->values[0], 1.0f);

    // An object without a controller: a ball joint holds on to the world, a hinge keeps it as its other object,
    // a hinge-2 needs a body there.
    EXPECT_EQ(Eval("join ( dynamics.createBallJoint ( hObject, hBare, 'ToWorld' ),"
                   "dynamics.createHingeJoint ( hObject, hBare, 'Waiting' ),"
                   "dynamics.createHinge2Joint ( hObject, hBare, 'NoWheel' ),"
                   "dynamics.createHinge2Joint ( hObject, nil, 'NoWheel' ) )"),
              "true true false false");
    // The record names no partner, so the bare object is not remembered: giving it a body later
    // would not bring it into this joint.
    EXPECT_EQ(controller->FindJoint(Key("ToWorld"))->other, nullptr);
    // The hinge does remember the object, unlike the ball joint above, even though there is no
    // body to attach to yet.
    EXPECT_EQ(controller->FindJoint(Key("Waiting"))->other, bare);
    EXPECT_EQ(controller->FindJoint(Key("NoWheel")), nullptr);
    // Names that are no string or number are the empty name.
    EXPECT_EQ(Eval("dynamics.createBallJoint ( hObject, nil, {} )"), "true");
    // The table given as a name counted as the empty text, so the joint is found under the key of
    // "".
    EXPECT_NE(controller->FindJoint(Key("")), nullptr);
    // A nil name is the empty name as well, which the line above has just used, so the joint is
    // refused as a duplicate.
    EXPECT_EQ(Eval("dynamics.createBallJoint ( hObject, nil, nil )"), "false");

    Run("dynamics.enableDynamics ( hObject, true ) dynamics.enableDynamics ( hPartner, true )");
    // Runs the world with all the joints in place, including the hinge whose partner has no body.
    Step(3);
    Run("dynamics.destroyJoint ( hObject, 'Hinge' ) dynamics.destroyJoint ( hObject, 'Nowhere' )");
    EXPECT_EQ(controller->FindJoint(Key("Hinge")), nullptr);
    // Destroying a joint frees its name for a new one. Destroying the unknown name in the same
    // chunk had no effect.
    EXPECT_EQ(Eval("dynamics.createHingeJoint ( hObject, hPartner, 'Hinge' )"), "true");
    Step(3);
    // A new body shape drops every joint.
    Run("dynamics.createBoxBody ( hObject, 1, 1, 1 )");
    // This covers every joint left, among them those already used in steps. Scripts have to create
    // their joints again after changing the shape.
    EXPECT_EQ(controller->GetJointCount(), 0u);
}

// The rows pass zeros, NaNs and infinities, and each is followed by frames of the world, as a bad
// value may do its damage only when the library uses it.
TEST_F(DynamicsPackage, HostileValuesLeaveTheProcessAndTheWorldRunning) {
    Object* object = NewObject("hObject");
    // Shares the origin with the first object, so the two spheres overlap completely and their
    // centres give no direction to push them apart.
    Object* twin = NewObject("hTwin");
    Object* other = NewObject("hOther", Vector3(0.0f, 3.0f, 0.0f));
    ASSERT_TRUE(object != nullptr && twin != nullptr && other != nullptr);
    Run("dynamics.createSphereBody ( hObject, 0.5 ) dynamics.enableDynamics ( hObject, true )"
        "dynamics.createSphereBody ( hTwin, 0.5 ) dynamics.enableDynamics ( hTwin, true )"
        "dynamics.createBoxBody ( hOther, 1, 1, 1 ) dynamics.enableDynamics ( hOther, true )"
        "dynamics.enableCollisions ( hObject, true ) dynamics.enableCollisions ( hTwin, true )");
    const DYNController* controller = object->GetDYNController();
    ASSERT_NE(controller, nullptr);
    const struct {
        const char* chunk;
        const char* expression;  // read back after the frames that follow
        // Often a plain fact such as the body type: for those rows it is enough that the frames
        // ran and the body still answers.
        const char* result;
    } cases[] = {
        {"dynamics.setMass ( hObject, 0 )", "dynamics.getMass ( hObject )", "0"},
        {"dynamics.setMass ( hObject, -1 )", "dynamics.getMass ( hObject )", "0"},
        // The larger of the number and 0: NaN gives 0, an infinity stays.
        {"dynamics.setMass ( hObject, 2 ) dynamics.setMass ( hObject, 0 / 0 )", "dynamics.getMass ( hObject )", "0"},
        {"dynamics.setMass ( hOther, -1 / 0 )", "dynamics.getMass ( hOther )", "0"},
        {"dynamics.createSphereBody ( hOther, 0 )", "dynamics.getBodyType ( hOther )", "2"},
        {"dynamics.createSphereBody ( hOther, 0 / 0 )", "dynamics.getBodyType ( hOther )", "2"},
        {"dynamics.createHingeJoint ( hObject, hOther, 'Zero' ) dynamics.setHingeJointAxis ( hObject, 'Zero', 0, 0, "
         "0, 2 )",
         "dynamics.getBodyType ( hObject )", "1"},
        {"dynamics.createSliderJoint ( hObject, hTwin, 'Same' )", "dynamics.getBodyType ( hTwin )", "1"},
        {"dynamics.addForce ( hObject, 0 / 0, 0, 0, 0 ) dynamics.addTorque ( hObject, 1 / 0, 0, 0, 2 )"
         "dynamics.addLinearImpulse ( hObject, 0, -1 / 0, 0, 1 )",
         "join ( dynamics.getLinearSpeed ( hObject ) < 1000 )", "true"},
        {"dynamics.setLinearVelocity ( hObject, 0 / 0, 0, 0, 0 ) dynamics.setAngularVelocity ( hObject, 1e30, 0, 0, 0 )",
         "join ( dynamics.getLinearSpeed ( hObject ) < 1000 )", "true"},
        {"dynamics.setLinearDamping ( hObject, 0 / 0 ) dynamics.setFriction ( hObject, 1 / 0 )",
         "join ( dynamics.getFriction ( hObject ), dynamics.getLinearDamping ( hObject ) )", "inf 0 0 0"},
        {"dynamics.setHingeJointAxisAngleLimitMax ( hObject, 'Zero', 0 / 0 ) "
         "dynamics.setHingeJointAnchor ( hObject, 'Zero', 1 / 0, 0, 0, 0 )",
         "dynamics.getBodyType ( hObject )", "1"},
        {"dynamics.createCapsuleBody ( hTwin, 0.5, 1, 300 )", "dynamics.getBodyType ( hTwin )", "3"},
        {"dynamics.setGuardBox ( hObject, 0 / 0, 0, 0, 1, 1, 1 ) dynamics.setOffset ( hObject, 0 / 0, 0, 0 )",
         "join ( dynamics.getOffset ( hObject ) )", "0 0 0"},
    };
    // The objects are not reset between rows, so odd values pile up. The hinge 'Zero' stays from
    // its own row on and takes part in all the frames after it.
    for (const auto& c : cases) {
        Run(c.chunk);
        // Five frames between setting and reading hand the value to the physics library and let
        // its results flow back into the object.
        Step(5);
        // The speed rows ask only for less than 1000, because gravity and contacts move the body
        // meanwhile. A NaN speed would fail as well, since comparing NaN gives false.
        EXPECT_EQ(Eval(c.expression), c.result) << c.chunk;
    }
    // What the script set reads back as stored: the zero axis is kept for the controller to replace at build.
    const DYNController::Joint* zero = controller->FindJoint(Key("Zero"));
    ASSERT_NE(zero, nullptr);
    EXPECT_EQ(zero->values[DYNController::kSlotAxis1 + 1], 0.0f);
    // A NaN was passed as this limit, yet the record holds infinity, so the NaN itself did not
    // stay in the joint.
    EXPECT_EQ(zero->values[DYNController::kSlotHingeHigh], HUGE_VALF);
    // The world steps on: the free body falls.
    const float before = other->GetTransform().GetTranslation(kGlobalSpace).y;
    // Half a simulated second, enough for the fall to show clearly in the position.
    Step(30);
    const float after = other->GetTransform().GetTranslation(kGlobalSpace).y;
    // Tested apart from the comparison below, so that a broken position is reported as such and
    // not as a body that failed to fall.
    EXPECT_TRUE(std::isfinite(after));
    // The body still falls although its mass was set to 0 by a row above, and although it hangs on
    // the hinge with the zero axis.
    EXPECT_LT(after, before);
}

}  // namespace

}  // namespace DynamicsPackageTestFile
