// The dynamics package, its bodies and properties: the object's body shape and composite geometries, mass,
// surface, damping, speed limits, guard box, state switches, collision bits and the last collision, and the
// package's whole function and constant tables (forces and velocities are in AIScriptAPI_DynamicsForces.cpp,
// joints in AIScriptAPI_DynamicsJoints.cpp). The controller refuses what its physics library would abort on
// (values that are not finite, zero sizes), so every script value is handed on as it comes.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Dynamics.h"

#include <lua.hpp>

#include "EngineCore/External/ScriptGuard.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_DynamicsFunctions.h"
#include "EngineCore/HighLevel/Object/Object.h"

namespace Nalvora {
namespace EngineCore {

namespace Dynamics {

Object* ObjectArgument(lua_State* state, int index) {
    return GetScriptHandleObject<Object>(state, index, kAIHandleKindObject);
}

DYNController* ControllerArgument(lua_State* state) {
    const Object* object = ObjectArgument(state, 1);
    return object != nullptr && (object->GetFlags() & kObjectHasDYNController) != 0 ? object->GetDYNController()
                                                                                     : nullptr;
}

Vector3 VectorArguments(lua_State* state, int index) {
    return Vector3(ReadScriptNumber(state, index), ReadScriptNumber(state, index + 1),
                   ReadScriptNumber(state, index + 2));
}

void PushVector(lua_State* state, const Vector3& v) {
    lua_pushnumber(state, v.x);
    lua_pushnumber(state, v.y);
    lua_pushnumber(state, v.z);
}

}  // namespace Dynamics

namespace {

using Dynamics::ControllerArgument;
using Dynamics::ObjectArgument;
using Dynamics::PushVector;
using Dynamics::VectorArguments;

// --- Bodies ---

// The controller of the object, made when it has none; null for an invalid handle or when it cannot be made.
DYNController* CreatedControllerArgument(lua_State* state) {
    Object* object = ObjectArgument(state, 1);
    if (object == nullptr || !object->CreateDYNController()) return nullptr;
    return object->GetDYNController();
}

// The body makers answer whether the controller took the shape: a size it refuses (0, not finite, too large)
// answers false rather than claiming a body that will never be built.
int CreateSphereBody(lua_State* state) {
    DYNController* controller = CreatedControllerArgument(state);
    lua_pushboolean(state, controller != nullptr && controller->CreateSphereBody(ReadScriptNumber(state, 2)));
    return 1;
}

int CreateBoxBody(lua_State* state) {
    DYNController* controller = CreatedControllerArgument(state);
    lua_pushboolean(state, controller != nullptr && controller->CreateBoxBody(VectorArguments(state, 2)));
    return 1;
}

// The axis argument (kAxisX, kAxisY, kAxisZ) truncated; the controller keeps its low byte.
uint8_t AxisArgument(lua_State* state, int index) { return static_cast<uint8_t>(ReadScriptInteger(state, index)); }

int CreateCapsuleBody(lua_State* state) {
    DYNController* controller = CreatedControllerArgument(state);
    lua_pushboolean(state, controller != nullptr &&
                               controller->CreateCapsuleBody(ReadScriptNumber(state, 2), ReadScriptNumber(state, 3),
                                                             AxisArgument(state, 4)));
    return 1;
}

int CreateCompositeBody(lua_State* state) {
    DYNController* controller = CreatedControllerArgument(state);
    if (controller != nullptr) controller->CreateCompositeBody();
    lua_pushboolean(state, controller != nullptr);
    return 1;
}

int AddCompositeBodySphereGeometry(lua_State* state) {
    DYNController* controller = ControllerArgument(state);
    lua_pushboolean(state, controller != nullptr && controller->AddCompositeBodySphereGeometry(
                                                        VectorArguments(state, 3), ReadScriptNumber(state, 2)));
    return 1;
}

int AddCompositeBodyBoxGeometry(lua_State* state) {
    DYNController* controller = ControllerArgument(state);
    lua_pushboolean(state, controller != nullptr && controller->AddCompositeBodyBoxGeometry(
                                                        VectorArguments(state, 5), VectorArguments(state, 2)));
    return 1;
}

int AddCompositeBodyCapsuleGeometry(lua_State* state) {
    DYNController* controller = ControllerArgument(state);
    lua_pushboolean(state, controller != nullptr && controller->AddCompositeBodyCapsuleGeometry(
                                                        VectorArguments(state, 5), ReadScriptNumber(state, 2),
                                                        ReadScriptNumber(state, 3), AxisArgument(state, 4)));
    return 1;
}

int FinalizeCompositeBody(lua_State* state) {
    DYNController* controller = ControllerArgument(state);
    lua_pushboolean(state, controller != nullptr && controller->FinalizeCompositeBody());
    return 1;
}

int DestroyBody(lua_State* state) {
    Object* object = ObjectArgument(state, 1);
    if (object != nullptr) object->DestroyDYNController();
    return 0;
}

// The shape kind; nil before any shape.
int GetBodyType(lua_State* state) {
    const DYNController* controller = ControllerArgument(state);
    if (controller != nullptr && controller->GetShape() != DYNController::kShapeNone) {
        lua_pushnumber(state, controller->GetShape());
    } else {
        lua_pushnil(state);
    }
    return 1;
}

// --- Properties ---

int SetOffset(lua_State* state) {
    if (DYNController* controller = ControllerArgument(state)) controller->SetOffset(VectorArguments(state, 2));
    return 0;
}

// A number setter of the controller, given argument 2.
template <void (DYNController::*Setter)(float)>
int SetNumber(lua_State* state) {
    if (DYNController* controller = ControllerArgument(state)) (controller->*Setter)(ReadScriptNumber(state, 2));
    return 0;
}

// A number getter of the controller; the default without one.
template <float (DYNController::*Getter)() const, int Default>
int GetNumber(lua_State* state) {
    const DYNController* controller = ControllerArgument(state);
    lua_pushnumber(state, controller != nullptr ? (controller->*Getter)() : static_cast<float>(Default));
    return 1;
}

// A vector getter of the controller; 0, 0, 0 without one.
template <const Vector3& (DYNController::*Getter)() const>
int GetVector(lua_State* state) {
    const DYNController* controller = ControllerArgument(state);
    PushVector(state, controller != nullptr ? (controller->*Getter)() : Vector3());
    return 3;
}

// A switch of the controller, given argument 2 by the script's truth rule.
template <void (DYNController::*Setter)(bool)>
int SetSwitch(lua_State* state) {
    if (DYNController* controller = ControllerArgument(state)) (controller->*Setter)(ReadScriptBoolean(state, 2));
    return 0;
}

// A state bit of the controller; the default without one.
template <uint16_t Option, bool Default>
int HasOption(lua_State* state) {
    const DYNController* controller = ControllerArgument(state);
    lua_pushboolean(state, controller != nullptr ? controller->HasOption(Option) : Default);
    return 1;
}

// One coefficient for the three axes, or one per axis.
int SetLinearDamping(lua_State* state) {
    const float value = ReadScriptNumber(state, 2);
    if (DYNController* controller = ControllerArgument(state)) controller->SetLinearDamping(value, value, value);
    return 0;
}

int SetLinearDampingEx(lua_State* state) {
    const Vector3 v = VectorArguments(state, 2);
    if (DYNController* controller = ControllerArgument(state)) controller->SetLinearDamping(v.x, v.y, v.z);
    return 0;
}

int SetAngularDamping(lua_State* state) {
    const float value = ReadScriptNumber(state, 2);
    if (DYNController* controller = ControllerArgument(state)) controller->SetAngularDamping(value, value, value);
    return 0;
}

int SetAngularDampingEx(lua_State* state) {
    const Vector3 v = VectorArguments(state, 2);
    if (DYNController* controller = ControllerArgument(state)) controller->SetAngularDamping(v.x, v.y, v.z);
    return 0;
}

// (hObject, xmin, ymin, zmin, xmax, ymax, zmax).
int SetGuardBox(lua_State* state) {
    if (DYNController* controller = ControllerArgument(state)) {
        controller->SetGuardBox(VectorArguments(state, 2), VectorArguments(state, 5));
    }
    return 0;
}

// The bit index truncated and taken modulo 32; the controller holds bits 0 to 15 and leaves the rest alone.
uint32_t BitArgument(lua_State* state) { return static_cast<uint32_t>(ReadScriptInteger(state, 2)) & 31u; }

template <void (DYNController::*Setter)(uint32_t, bool)>
int SetCollisionBit(lua_State* state) {
    if (DYNController* controller = ControllerArgument(state)) {
        (controller->*Setter)(BitArgument(state), ReadScriptBoolean(state, 3));
    }
    return 0;
}

template <uint16_t (DYNController::*Bits)() const>
int GetCollisionBit(lua_State* state) {
    const DYNController* controller = ControllerArgument(state);
    const uint32_t bit = BitArgument(state);
    lua_pushboolean(state, controller != nullptr && bit < 16 && (((controller->*Bits)() >> bit) & 1u) != 0);
    return 1;
}

// --- Last collision ---

int GetLastCollisionContactCount(lua_State* state) {
    const DYNController* controller = ControllerArgument(state);
    lua_pushnumber(state, controller != nullptr ? controller->GetLastContacts().GetCount() : 0);
    return 1;
}

// The contact of argument 2 (truncated, compared unsigned with the count), or null.
const DYNController::Contact* ContactArgument(lua_State* state) {
    const DYNController* controller = ControllerArgument(state);
    if (controller == nullptr) return nullptr;
    uint32_t index = 0;
    const Array<DYNController::Contact, kMemoryTagDynamics>& contacts = controller->GetLastContacts();
    return ReadScriptIndex(state, 2, contacts.GetCount(), index) ? &contacts[index] : nullptr;
}

template <Vector3 DYNController::Contact::*Field>
int GetContactVector(lua_State* state) {
    const DYNController::Contact* contact = ContactArgument(state);
    if (contact != nullptr) {
        PushVector(state, contact->*Field);
    } else {
        lua_pushnil(state);
        lua_pushnil(state);
        lua_pushnil(state);
    }
    return 3;
}

// A handle to the object touched; nil past the count and for a contact with the terrain.
int GetLastCollisionContactObjectAt(lua_State* state) {
    const DYNController::Contact* contact = ContactArgument(state);
    PushScriptHandle(state, kAIHandleKindObject, contact != nullptr ? contact->other : nullptr);
    return 1;
}

// --- Kept for old scripts ---

int SetCenterOfGravityOffset(lua_State* /*state*/) { return 0; }

int GetCenterOfGravityOffset(lua_State* state) {
    PushVector(state, Vector3());
    return 3;
}

template <int (*Function)(lua_State*)>
constexpr lua_CFunction Guarded = GuardedScriptFunction<Function>;

using C = DYNController;
using Dynamics::JointValue;
using Dynamics::JointVector;

constexpr const char* kVectorArguments = "hObject, x, y, z, kSpace";
constexpr const char* kJointVectorArguments = "hObject, sJointName, x, y, z, kSpace";
constexpr const char* kJointAngleArguments = "hObject, sJointName, nAngle";
constexpr const char* kJointValueArguments = "hObject, sJointName, nValue";
constexpr const char* kJointDistanceArguments = "hObject, sJointName, nDistance";
constexpr const char* kJointCreateArguments = "hObject, hOtherObject, sJointName";

const ScriptAPIFunction kFunctions[] = {
    {"getBodyType", Guarded<GetBodyType>, "kType", "hObject", "", 0},
    {"createSphereBody", Guarded<CreateSphereBody>, "bOK", "hObject, nRadius", "", 0},
    {"createBoxBody", Guarded<CreateBoxBody>, "bOK", "hObject, nSx, nSy, nSz", "", 0},
    {"createCapsuleBody", Guarded<CreateCapsuleBody>, "bOK", "hObject, nRadius, nLength, kAxis", "", 0},
    {"createCompositeBody", Guarded<CreateCompositeBody>, "bOK", "hObject", "", 0},
    {"addCompositeBodySphereGeometry", Guarded<AddCompositeBodySphereGeometry>, "bOK",
     "hObject, nRadius, nOx, nOy, nOz", "", 0},
    {"addCompositeBodyBoxGeometry", Guarded<AddCompositeBodyBoxGeometry>, "bOK",
     "hObject, nSx, nSy, nSz, nOx, nOy, nOz", "", 0},
    {"addCompositeBodyCapsuleGeometry", Guarded<AddCompositeBodyCapsuleGeometry>, "bOK",
     "hObject, nRadius, nLength, kAxis, nOx, nOy, nOz", "", 0},
    {"finalizeCompositeBody", Guarded<FinalizeCompositeBody>, "bOK", "hObject", "", 0},
    {"destroyBody", Guarded<DestroyBody>, "", "hObject", "", 0},
    {"setOffset", Guarded<SetOffset>, "", "hObject, x, y, z", "", 0},
    {"getOffset", Guarded<GetVector<&C::GetOffset>>, "x, y, z", "hObject", "", 0},
    {"setMass", Guarded<SetNumber<&C::SetMass>>, "", "hObject, nMass", "", 0},
    {"getMass", Guarded<GetNumber<&C::GetMass, 0>>, "nMass", "hObject", "", 0},
    {"setKinematic", Guarded<SetSwitch<&C::SetKinematic>>, "", "hObject, bKinematic", "", 0},
    {"isKinematic", Guarded<HasOption<kDYNOptionKinematic, false>>, "bKinematic", "hObject", "", 0},
    {"setFriction", Guarded<SetNumber<&C::SetFriction>>, "", "hObject, nCoef", "", 0},
    {"getFriction", Guarded<GetNumber<&C::GetFriction, 0>>, "nFriction", "hObject", "", 0},
    {"setBounce", Guarded<SetNumber<&C::SetBounce>>, "", "hObject, nCoef", "", 0},
    {"getBounce", Guarded<GetNumber<&C::GetBounce, 0>>, "nBounce", "hObject", "", 0},
    {"setBounceThreshold", Guarded<SetNumber<&C::SetBounceThreshold>>, "", "hObject, nThreshold", "", 0},
    {"getBounceThreshold", Guarded<GetNumber<&C::GetBounceThreshold, 0>>, "nThreshold", "hObject", "", 0},
    {"setLinearDamping", Guarded<SetLinearDamping>, "", "hObject, nCoef", "", 0},
    {"setLinearDampingEx", Guarded<SetLinearDampingEx>, "", "hObject, x, y, z", "", 0},
    {"getLinearDamping", Guarded<GetVector<&C::GetLinearDamping>>, "x, y, z", "hObject", "", 0},
    {"setAngularDamping", Guarded<SetAngularDamping>, "", "hObject, nCoef", "", 0},
    {"setAngularDampingEx", Guarded<SetAngularDampingEx>, "", "hObject, x, y, z", "", 0},
    {"getAngularDamping", Guarded<GetVector<&C::GetAngularDamping>>, "x, y, z", "hObject", "", 0},
    {"addForce", Guarded<Dynamics::AddForce>, "", kVectorArguments, "", 0},
    {"addTorque", Guarded<Dynamics::AddTorque>, "", kVectorArguments, "", 0},
    {"addLinearImpulse", Guarded<Dynamics::AddLinearImpulse>, "", kVectorArguments, "", 0},
    {"addAngularImpulse", Guarded<Dynamics::AddAngularImpulse>, "", kVectorArguments, "", 0},
    {"getAngularVelocity", Guarded<Dynamics::GetAngularVelocity>, "vx, vy, vz", "hObject, kSpace", "", 0},
    {"setAngularVelocity", Guarded<Dynamics::SetAngularVelocity>, "", kVectorArguments, "", 0},
    {"setAngularSpeedLimit", Guarded<SetNumber<&C::SetAngularSpeedLimit>>, "", "hObject, nLimit", "", 0},
    {"getAngularSpeedLimit", Guarded<GetNumber<&C::GetAngularSpeedLimit, 999>>, "nLimit", "hObject", "", 0},
    {"getLinearVelocity", Guarded<Dynamics::GetLinearVelocity>, "vx, vy, vz", "hObject, kSpace", "", 0},
    {"setLinearVelocity", Guarded<Dynamics::SetLinearVelocity>, "", kVectorArguments, "", 0},
    {"getLinearSpeed", Guarded<Dynamics::GetLinearSpeed>, "nSpeed", "hObject", "", 0},
    {"setLinearSpeedLimit", Guarded<SetNumber<&C::SetLinearSpeedLimit>>, "", "hObject, nLimit", "", 0},
    {"getLinearSpeedLimit", Guarded<GetNumber<&C::GetLinearSpeedLimit, 9999>>, "nLimit", "hObject", "", 0},
    {"setGuardBox", Guarded<SetGuardBox>, "", "hObject, xmin, ymin, zmin, xmax, ymax, zmax", "", 0},
    {"enableDynamics", Guarded<SetSwitch<&C::EnableDynamics>>, "", "hObject, bEnable", "", 0},
    {"enableCollisions", Guarded<SetSwitch<&C::EnableCollisions>>, "", "hObject, bEnable", "", 0},
    {"enableRotations", Guarded<SetSwitch<&C::EnableRotations>>, "", "hObject, bEnable", "", 0},
    {"enableGuardBox", Guarded<SetSwitch<&C::EnableGuardBox>>, "", "hObject, bEnable", "", 0},
    {"enableGravity", Guarded<SetSwitch<&C::EnableGravity>>, "", "hObject, bEnable", "", 0},
    {"enableAutoIdle", Guarded<SetSwitch<&C::EnableAutoIdle>>, "", "hObject, bEnable", "", 0},
    {"setCollisionCategoryBit", Guarded<SetCollisionBit<&C::SetCollisionCategoryBit>>, "", "hObject, nBit, bValue",
     "", 0},
    {"getCollisionCategoryBit", Guarded<GetCollisionBit<&C::GetCollisionCategoryBits>>, "bValue", "hObject, nBit",
     "", 0},
    {"setCollisionMaskBit", Guarded<SetCollisionBit<&C::SetCollisionMaskBit>>, "", "hObject, nBit, bValue", "", 0},
    {"getCollisionMaskBit", Guarded<GetCollisionBit<&C::GetCollisionMaskBits>>, "bValue", "hObject, nBit", "", 0},
    {"setAutoIdleLinearThreshold", Guarded<SetNumber<&C::SetAutoIdleLinearThreshold>>, "", "hObject, nThreshold",
     "", 0},
    {"setAutoIdleAngularThreshold", Guarded<SetNumber<&C::SetAutoIdleAngularThreshold>>, "",
     "hObject, nThreshold", "", 0},
    {"setAutoIdleTime", Guarded<SetNumber<&C::SetAutoIdleTime>>, "", "hObject, nTime", "", 0},
    {"setIdle", Guarded<SetSwitch<&C::SetIdle>>, "", "hObject, bIdle", "", 0},
    {"isIdle", Guarded<HasOption<kDYNOptionIdle, true>>, "bIdle", "hObject", "", 0},
    {"getLastCollisionTime", Guarded<GetNumber<&C::GetTimeSinceLastCollision, 0>>, "nTime", "hObject", "", 0},
    {"getLastCollisionContactCount", Guarded<GetLastCollisionContactCount>, "nCount", "hObject", "", 0},
    {"getLastCollisionContactPositionAt", Guarded<GetContactVector<&C::Contact::position>>, "x, y, z",
     "hObject, nContact", "", 0},
    {"getLastCollisionContactNormalAt", Guarded<GetContactVector<&C::Contact::normal>>, "x, y, z",
     "hObject, nContact", "", 0},
    {"getLastCollisionContactObjectAt", Guarded<GetLastCollisionContactObjectAt>, "hObject", "hObject, nContact",
     "", 0},
    {"createBallJoint", Guarded<Dynamics::CreateBallJoint>, "bOK", kJointCreateArguments, "", 0},
    {"createSliderJoint", Guarded<Dynamics::CreateSliderJoint>, "bOK", kJointCreateArguments, "", 0},
    {"createHingeJoint", Guarded<Dynamics::CreateHingeJoint>, "bOK", kJointCreateArguments, "", 0},
    {"createHinge2Joint", Guarded<Dynamics::CreateHinge2Joint>, "bOK", kJointCreateArguments, "", 0},
    {"createUniversalJoint", Guarded<Dynamics::CreateUniversalJoint>, "bOK", kJointCreateArguments, "", 0},
    {"destroyJoint", Guarded<Dynamics::DestroyJoint>, "", "hObject, sJointName", "", 0},
    {"setBallJointAnchor", Guarded<JointVector<&C::SetBallJointAnchor, true>>, "", kJointVectorArguments, "", 0},
    {"setSliderJointAxis", Guarded<JointVector<&C::SetSliderJointAxis, false>>, "", kJointVectorArguments, "", 0},
    {"setSliderJointAxisExtensionLimitMin", Guarded<JointValue<&C::SetSliderJointAxisExtensionLimitMin, false>>,
     "", kJointDistanceArguments, "", 0},
    {"setSliderJointAxisExtensionLimitMax", Guarded<JointValue<&C::SetSliderJointAxisExtensionLimitMax, false>>,
     "", kJointDistanceArguments, "", 0},
    {"setSliderJointAxisExtensionLimitERP", Guarded<JointValue<&C::SetSliderJointAxisExtensionLimitERP, false>>,
     "", kJointValueArguments, "", 0},
    {"setSliderJointAxisExtensionLimitCFM", Guarded<JointValue<&C::SetSliderJointAxisExtensionLimitCFM, false>>,
     "", kJointValueArguments, "", 0},
    {"setSliderJointAxisExtensionLimitBounce",
     Guarded<JointValue<&C::SetSliderJointAxisExtensionLimitBounce, false>>, "", kJointValueArguments, "", 0},
    {"setHingeJointAnchor", Guarded<JointVector<&C::SetHingeJointAnchor, true>>, "", kJointVectorArguments, "", 0},
    {"setHingeJointAxis", Guarded<JointVector<&C::SetHingeJointAxis, false>>, "", kJointVectorArguments, "", 0},
    {"setHingeJointAxisAngleLimitMin", Guarded<JointValue<&C::SetHingeJointAxisAngleLimitMin, true>>, "",
     kJointAngleArguments, "", 0},
    {"setHingeJointAxisAngleLimitMax", Guarded<JointValue<&C::SetHingeJointAxisAngleLimitMax, true>>, "",
     kJointAngleArguments, "", 0},
    {"setHingeJointAxisAngleLimitERP", Guarded<JointValue<&C::SetHingeJointAxisAngleLimitERP, false>>, "",
     kJointValueArguments, "", 0},
    {"setHingeJointAxisAngleLimitCFM", Guarded<JointValue<&C::SetHingeJointAxisAngleLimitCFM, false>>, "",
     kJointValueArguments, "", 0},
    {"setHinge2JointAnchor", Guarded<JointVector<&C::SetHinge2JointAnchor, true>>, "", kJointVectorArguments, "",
     0},
    {"setHinge2JointAxis1", Guarded<JointVector<&C::SetHinge2JointAxis1, false>>, "", kJointVectorArguments, "", 0},
    {"setHinge2JointAxis2", Guarded<JointVector<&C::SetHinge2JointAxis2, false>>, "", kJointVectorArguments, "", 0},
    {"setHinge2JointAxis1AngleLimitMin", Guarded<JointValue<&C::SetHinge2JointAxis1AngleLimitMin, true>>, "",
     kJointAngleArguments, "", 0},
    {"setHinge2JointAxis1AngleLimitMax", Guarded<JointValue<&C::SetHinge2JointAxis1AngleLimitMax, true>>, "",
     kJointAngleArguments, "", 0},
    {"setHinge2JointAxis1AngleLimitERP", Guarded<JointValue<&C::SetHinge2JointAxis1AngleLimitERP, false>>, "",
     kJointValueArguments, "", 0},
    {"setHinge2JointAxis1AngleLimitCFM", Guarded<JointValue<&C::SetHinge2JointAxis1AngleLimitCFM, false>>, "",
     kJointValueArguments, "", 0},
    {"setHinge2JointAxis2MotorSpeedLimit", Guarded<JointValue<&C::SetHinge2JointAxis2MotorSpeedLimit, true>>, "",
     "hObject, sJointName, nSpeed", "", 0},
    {"setHinge2JointAxis2MotorAcceleration", Guarded<JointValue<&C::SetHinge2JointAxis2MotorAcceleration, true>>,
     "", "hObject, sJointName, nPower", "", 0},
    {"setHinge2JointAxis1SuspensionERP", Guarded<JointValue<&C::SetHinge2JointAxis1SuspensionERP, false>>, "",
     kJointValueArguments, "", 0},
    {"setHinge2JointAxis1SuspensionCFM", Guarded<JointValue<&C::SetHinge2JointAxis1SuspensionCFM, false>>, "",
     kJointValueArguments, "", 0},
    {"setUniversalJointAnchor", Guarded<JointVector<&C::SetUniversalJointAnchor, true>>, "", kJointVectorArguments,
     "", 0},
    {"setUniversalJointAxis1", Guarded<JointVector<&C::SetUniversalJointAxis1, false>>, "", kJointVectorArguments,
     "", 0},
    {"setUniversalJointAxis2", Guarded<JointVector<&C::SetUniversalJointAxis2, false>>, "", kJointVectorArguments,
     "", 0},
    {"setUniversalJointAxis1AngleLimitMin", Guarded<JointValue<&C::SetUniversalJointAxis1AngleLimitMin, true>>, "",
     kJointAngleArguments, "", 0},
    {"setUniversalJointAxis1AngleLimitMax", Guarded<JointValue<&C::SetUniversalJointAxis1AngleLimitMax, true>>, "",
     kJointAngleArguments, "", 0},
    {"setUniversalJointAxis1AngleLimitERP", Guarded<JointValue<&C::SetUniversalJointAxis1AngleLimitERP, false>>,
     "", kJointValueArguments, "", 0},
    {"setUniversalJointAxis1AngleLimitCFM", Guarded<JointValue<&C::SetUniversalJointAxis1AngleLimitCFM, false>>,
     "", kJointValueArguments, "", 0},
    {"setUniversalJointAxis2AngleLimitMin", Guarded<JointValue<&C::SetUniversalJointAxis2AngleLimitMin, true>>, "",
     kJointAngleArguments, "", 0},
    {"setUniversalJointAxis2AngleLimitMax", Guarded<JointValue<&C::SetUniversalJointAxis2AngleLimitMax, true>>, "",
     kJointAngleArguments, "", 0},
    {"setUniversalJointAxis2AngleLimitERP", Guarded<JointValue<&C::SetUniversalJointAxis2AngleLimitERP, false>>,
     "", kJointValueArguments, "", 0},
    {"setUniversalJointAxis2AngleLimitCFM", Guarded<JointValue<&C::SetUniversalJointAxis2AngleLimitCFM, false>>,
     "", kJointValueArguments, "", 0},
    // Entries kept for old scripts: a centre of gravity that is not used, older names of four functions, the
    // contact softness, and the older names of two hinge-2 limits.
    {"setCenterOfGravityOffset", Guarded<SetCenterOfGravityOffset>, "", "hObject, x, y, z", "", 1},
    {"getCenterOfGravityOffset", Guarded<GetCenterOfGravityOffset>, "x, y, z", "hObject", "", 1},
    {"addPonctualForce", Guarded<Dynamics::AddLinearImpulse>, "", "", "", 1},
    {"addConstantForce", Guarded<Dynamics::AddForce>, "", "", "", 1},
    {"addPonctualTorque", Guarded<Dynamics::AddAngularImpulse>, "", "", "", 1},
    {"addConstantTorque", Guarded<Dynamics::AddTorque>, "", "", "", 1},
    {"setSoftness", Guarded<SetNumber<&C::SetSoftness>>, "", "hObject, nCoef", "", 1},
    {"getSoftness", Guarded<GetNumber<&C::GetSoftness, 0>>, "nSoftness", "hObject", "", 1},
    {"setHinge2JointAxis1AngleMin", Guarded<JointValue<&C::SetHinge2JointAxis1AngleLimitMin, true>>, "",
     kJointAngleArguments, "", 1},
    {"setHinge2JointAxis1AngleMax", Guarded<JointValue<&C::SetHinge2JointAxis1AngleLimitMax, true>>, "",
     kJointAngleArguments, "", 1},
    kScriptAPIFunctionEnd,
};

constexpr ScriptAPIConstant Constant(const char* name, float value) {
    return {name, Q3VX::AIVariable::Number(value), 0};
}

// Body shapes (the composite, 4, has no name) and capsule axes.
const ScriptAPIConstant kConstants[] = {
    Constant("kTypeSphere", 1), Constant("kTypeBox", 2), Constant("kTypeCapsule", 3),
    Constant("kAxisX", 0),      Constant("kAxisY", 1),   Constant("kAxisZ", 2),
    kScriptAPIConstantEnd,
};

}  // namespace

int Native_dynamics_setCenterOfGravityOffset(int, const Q3VX::AIVariable*, Q3VX::AIVariable*) { return 0; }

int Native_dynamics_getCenterOfGravityOffset(int, const Q3VX::AIVariable*, Q3VX::AIVariable* results) {
    NativeResults out(results);
    out.WriteNumber(0.0f);
    out.WriteNumber(0.0f);
    out.WriteNumber(0.0f);
    return out.GetCount();
}

AIScriptAPI_Dynamics::AIScriptAPI_Dynamics() : StaticScriptAPIPackage("dynamics", kFunctions, kConstants) {}

AIScriptAPI_Dynamics& AIScriptAPI_Dynamics::GetInstance() {
    static AIScriptAPI_Dynamics instance;
    return instance;
}

}  // namespace EngineCore
}  // namespace Nalvora
