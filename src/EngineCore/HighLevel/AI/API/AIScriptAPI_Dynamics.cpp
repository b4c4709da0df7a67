// The dynamics package, its bodies and properties: the object's body shape and composite geometries, mass,
// surface, damping, speed limits, guard box, state switches, collision bits and the last collision, and the
// package's whole function, constant and native tables (forces and velocities are in
// AIScriptAPI_DynamicsForces.cpp, joints in AIScriptAPI_DynamicsJoints.cpp); each native shares its script
// function's body. The controller refuses what its physics library would abort on (values that are not finite,
// zero sizes), so every value is handed on as it comes.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Dynamics.h"

#include <lua.hpp>

#include "EngineCore/External/ScriptGuard.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_DynamicsFunctions.h"
#include "EngineCore/HighLevel/Object/Object.h"

namespace Nalvora {
namespace EngineCore {

namespace {

using Dynamics::ControllerOf;
using Dynamics::NativeCall;
using Dynamics::ScriptCall;

// --- Bodies ---

// The controller of the object, made when it has none; null for an invalid handle or when it cannot be made.
template <class Call>
DYNController* CreatedControllerOf(const Call& call) {
    Object* object = call.GetObject(1);
    if (object == nullptr || !object->CreateDYNController()) return nullptr;
    return object->GetDYNController();
}

// The body makers answer whether the controller took the shape: a size it refuses (0, not finite, too large)
// answers false rather than claiming a body that will never be built.
template <class Call>
int CreateSphereBody(Call& call) {
    DYNController* controller = CreatedControllerOf(call);
    return call.ReturnBoolean(controller != nullptr && controller->CreateSphereBody(call.Number(2)));
}

template <class Call>
int CreateBoxBody(Call& call) {
    DYNController* controller = CreatedControllerOf(call);
    return call.ReturnBoolean(controller != nullptr && controller->CreateBoxBody(call.Vector(2)));
}

// The axis argument (kAxisX, kAxisY, kAxisZ) truncated; the controller keeps its low byte.
template <class Call>
uint8_t AxisArgument(const Call& call, int index) {
    return static_cast<uint8_t>(call.Integer(index));
}

template <class Call>
int CreateCapsuleBody(Call& call) {
    DYNController* controller = CreatedControllerOf(call);
    return call.ReturnBoolean(controller != nullptr && controller->CreateCapsuleBody(call.Number(2), call.Number(3),
                                                                                      AxisArgument(call, 4)));
}

template <class Call>
int CreateCompositeBody(Call& call) {
    DYNController* controller = CreatedControllerOf(call);
    if (controller != nullptr) controller->CreateCompositeBody();
    return call.ReturnBoolean(controller != nullptr);
}

template <class Call>
int AddCompositeBodySphereGeometry(Call& call) {
    DYNController* controller = ControllerOf(call);
    return call.ReturnBoolean(controller != nullptr &&
                              controller->AddCompositeBodySphereGeometry(call.Vector(3), call.Number(2)));
}

template <class Call>
int AddCompositeBodyBoxGeometry(Call& call) {
    DYNController* controller = ControllerOf(call);
    return call.ReturnBoolean(controller != nullptr &&
                              controller->AddCompositeBodyBoxGeometry(call.Vector(5), call.Vector(2)));
}

template <class Call>
int AddCompositeBodyCapsuleGeometry(Call& call) {
    DYNController* controller = ControllerOf(call);
    return call.ReturnBoolean(controller != nullptr &&
                              controller->AddCompositeBodyCapsuleGeometry(call.Vector(5), call.Number(2),
                                                                          call.Number(3), AxisArgument(call, 4)));
}

template <class Call>
int FinalizeCompositeBody(Call& call) {
    DYNController* controller = ControllerOf(call);
    return call.ReturnBoolean(controller != nullptr && controller->FinalizeCompositeBody());
}

template <class Call>
int DestroyBody(Call& call) {
    Object* object = call.GetObject(1);
    if (object != nullptr) object->DestroyDYNController();
    return call.ReturnNothing();
}

// The shape kind; nil before any shape.
template <class Call>
int GetBodyType(Call& call) {
    const DYNController* controller = ControllerOf(call);
    if (controller == nullptr || controller->GetShape() == DYNController::kShapeNone) return call.ReturnNil();
    return call.ReturnUnsigned(controller->GetShape());
}

// --- Properties ---

template <class Call>
int SetOffset(Call& call) {
    if (DYNController* controller = ControllerOf(call)) controller->SetOffset(call.Vector(2));
    return call.ReturnNothing();
}

// A number setter of the controller, given argument 2.
template <void (DYNController::*Setter)(float)>
struct SetNumber {
    template <class Call>
    static int Run(Call& call) {
        if (DYNController* controller = ControllerOf(call)) (controller->*Setter)(call.Number(2));
        return call.ReturnNothing();
    }
};

// A number getter of the controller; the default without one.
template <float (DYNController::*Getter)() const, int Default>
struct GetNumber {
    template <class Call>
    static int Run(Call& call) {
        const DYNController* controller = ControllerOf(call);
        return call.ReturnNumber(controller != nullptr ? (controller->*Getter)() : static_cast<float>(Default));
    }
};

// A vector getter of the controller; 0, 0, 0 without one.
template <const Vector3& (DYNController::*Getter)() const>
struct GetVector {
    template <class Call>
    static int Run(Call& call) {
        const DYNController* controller = ControllerOf(call);
        return call.ReturnVector(controller != nullptr ? (controller->*Getter)() : Vector3());
    }
};

// A switch of the controller, given argument 2 by the script's truth rule.
template <void (DYNController::*Setter)(bool)>
struct SetSwitch {
    template <class Call>
    static int Run(Call& call) {
        if (DYNController* controller = ControllerOf(call)) (controller->*Setter)(call.Boolean(2));
        return call.ReturnNothing();
    }
};

// A state bit of the controller; the default without one.
template <uint16_t Option, bool Default>
struct HasOption {
    template <class Call>
    static int Run(Call& call) {
        const DYNController* controller = ControllerOf(call);
        return call.ReturnBoolean(controller != nullptr ? controller->HasOption(Option) : Default);
    }
};

// Damping: one coefficient for the three axes (argument 2), or one per axis (arguments 2 to 4).
template <void (DYNController::*Setter)(float, float, float), bool PerAxis>
struct SetDamping {
    template <class Call>
    static int Run(Call& call) {
        const Vector3 v = PerAxis ? call.Vector(2) : Vector3(call.Number(2), call.Number(2), call.Number(2));
        if (DYNController* controller = ControllerOf(call)) (controller->*Setter)(v.x, v.y, v.z);
        return call.ReturnNothing();
    }
};

// (hObject, xmin, ymin, zmin, xmax, ymax, zmax).
template <class Call>
int SetGuardBox(Call& call) {
    if (DYNController* controller = ControllerOf(call)) controller->SetGuardBox(call.Vector(2), call.Vector(5));
    return call.ReturnNothing();
}

// The bit index truncated and taken modulo 32; the controller holds bits 0 to 15 and leaves the rest alone.
template <class Call>
uint32_t BitArgument(const Call& call) {
    return static_cast<uint32_t>(call.Integer(2)) & 31u;
}

template <void (DYNController::*Setter)(uint32_t, bool)>
struct SetCollisionBit {
    template <class Call>
    static int Run(Call& call) {
        if (DYNController* controller = ControllerOf(call)) (controller->*Setter)(BitArgument(call), call.Boolean(3));
        return call.ReturnNothing();
    }
};

template <uint16_t (DYNController::*Bits)() const>
struct GetCollisionBit {
    template <class Call>
    static int Run(Call& call) {
        const DYNController* controller = ControllerOf(call);
        const uint32_t bit = BitArgument(call);
        return call.ReturnBoolean(controller != nullptr && bit < 16 && (((controller->*Bits)() >> bit) & 1u) != 0);
    }
};

// --- Last collision ---

template <class Call>
int GetLastCollisionContactCount(Call& call) {
    const DYNController* controller = ControllerOf(call);
    return call.ReturnUnsigned(controller != nullptr ? controller->GetLastContacts().GetCount() : 0u);
}

// The contact of argument 2 (truncated, compared unsigned with the count, so -1 is past the end), or null.
template <class Call>
const DYNController::Contact* ContactArgument(const Call& call) {
    const DYNController* controller = ControllerOf(call);
    if (controller == nullptr) return nullptr;
    uint32_t index = 0;
    const Array<DYNController::Contact, kMemoryTagDynamics>& contacts = controller->GetLastContacts();
    return call.Index(2, contacts.GetCount(), index) ? &contacts[index] : nullptr;
}

// A vector of the contact; three nils without one.
template <Vector3 DYNController::Contact::*Field>
struct GetContactVector {
    template <class Call>
    static int Run(Call& call) {
        const DYNController::Contact* contact = ContactArgument(call);
        if (contact != nullptr) return call.ReturnVector(contact->*Field);
        call.ReturnNil();
        call.ReturnNil();
        call.ReturnNil();
        return 3;
    }
};

// A handle to the object touched; nil past the count and for a contact with the terrain.
template <class Call>
int GetLastCollisionContactObjectAt(Call& call) {
    const DYNController::Contact* contact = ContactArgument(call);
    return call.ReturnHandle(kAIHandleKindObject, contact != nullptr ? contact->other : nullptr);
}

// --- Kept for old scripts ---

template <class Call>
int SetCenterOfGravityOffset(Call& call) {
    return call.ReturnNothing();
}

template <class Call>
int GetCenterOfGravityOffset(Call& call) {
    return call.ReturnVector(Vector3());
}

template <class F>
constexpr lua_CFunction SharedRun = Shared<&F::template Run<ScriptCall>>;
template <class F>
constexpr Q3VX::AINativeFunction NativeRun = Native<&F::template Run<NativeCall>>;

using C = DYNController;
using SetLinearDamping = SetDamping<&C::SetLinearDamping, false>;
using SetLinearDampingEx = SetDamping<&C::SetLinearDamping, true>;
using SetAngularDamping = SetDamping<&C::SetAngularDamping, false>;
using SetAngularDampingEx = SetDamping<&C::SetAngularDamping, true>;
using Dynamics::JointValue;
using Dynamics::JointVector;

constexpr const char* kVectorArguments = "hObject, x, y, z, kSpace";
constexpr const char* kJointVectorArguments = "hObject, sJointName, x, y, z, kSpace";
constexpr const char* kJointAngleArguments = "hObject, sJointName, nAngle";
constexpr const char* kJointValueArguments = "hObject, sJointName, nValue";
constexpr const char* kJointDistanceArguments = "hObject, sJointName, nDistance";
constexpr const char* kJointCreateArguments = "hObject, hOtherObject, sJointName";

const ScriptAPIFunction kFunctions[] = {
    {"getBodyType", Shared<GetBodyType<ScriptCall>>, "kType", "hObject", "", 0},
    {"createSphereBody", Shared<CreateSphereBody<ScriptCall>>, "bOK", "hObject, nRadius", "", 0},
    {"createBoxBody", Shared<CreateBoxBody<ScriptCall>>, "bOK", "hObject, nSx, nSy, nSz", "", 0},
    {"createCapsuleBody", Shared<CreateCapsuleBody<ScriptCall>>, "bOK", "hObject, nRadius, nLength, kAxis", "", 0},
    {"createCompositeBody", Shared<CreateCompositeBody<ScriptCall>>, "bOK", "hObject", "", 0},
    {"addCompositeBodySphereGeometry", Shared<AddCompositeBodySphereGeometry<ScriptCall>>, "bOK",
     "hObject, nRadius, nOx, nOy, nOz", "", 0},
    {"addCompositeBodyBoxGeometry", Shared<AddCompositeBodyBoxGeometry<ScriptCall>>, "bOK",
     "hObject, nSx, nSy, nSz, nOx, nOy, nOz", "", 0},
    {"addCompositeBodyCapsuleGeometry", Shared<AddCompositeBodyCapsuleGeometry<ScriptCall>>, "bOK",
     "hObject, nRadius, nLength, kAxis, nOx, nOy, nOz", "", 0},
    {"finalizeCompositeBody", Shared<FinalizeCompositeBody<ScriptCall>>, "bOK", "hObject", "", 0},
    {"destroyBody", Shared<DestroyBody<ScriptCall>>, "", "hObject", "", 0},
    {"setOffset", Shared<SetOffset<ScriptCall>>, "", "hObject, x, y, z", "", 0},
    {"getOffset", SharedRun<GetVector<&C::GetOffset>>, "x, y, z", "hObject", "", 0},
    {"setMass", SharedRun<SetNumber<&C::SetMass>>, "", "hObject, nMass", "", 0},
    {"getMass", SharedRun<GetNumber<&C::GetMass, 0>>, "nMass", "hObject", "", 0},
    {"setKinematic", SharedRun<SetSwitch<&C::SetKinematic>>, "", "hObject, bKinematic", "", 0},
    {"isKinematic", SharedRun<HasOption<kDYNOptionKinematic, false>>, "bKinematic", "hObject", "", 0},
    {"setFriction", SharedRun<SetNumber<&C::SetFriction>>, "", "hObject, nCoef", "", 0},
    {"getFriction", SharedRun<GetNumber<&C::GetFriction, 0>>, "nFriction", "hObject", "", 0},
    {"setBounce", SharedRun<SetNumber<&C::SetBounce>>, "", "hObject, nCoef", "", 0},
    {"getBounce", SharedRun<GetNumber<&C::GetBounce, 0>>, "nBounce", "hObject", "", 0},
    {"setBounceThreshold", SharedRun<SetNumber<&C::SetBounceThreshold>>, "", "hObject, nThreshold", "", 0},
    {"getBounceThreshold", SharedRun<GetNumber<&C::GetBounceThreshold, 0>>, "nThreshold", "hObject", "", 0},
    {"setLinearDamping", SharedRun<SetLinearDamping>, "", "hObject, nCoef", "", 0},
    {"setLinearDampingEx", SharedRun<SetLinearDampingEx>, "", "hObject, x, y, z", "", 0},
    {"getLinearDamping", SharedRun<GetVector<&C::GetLinearDamping>>, "x, y, z", "hObject", "", 0},
    {"setAngularDamping", SharedRun<SetAngularDamping>, "", "hObject, nCoef", "", 0},
    {"setAngularDampingEx", SharedRun<SetAngularDampingEx>, "", "hObject, x, y, z", "", 0},
    {"getAngularDamping", SharedRun<GetVector<&C::GetAngularDamping>>, "x, y, z", "hObject", "", 0},
    {"addForce", Shared<Dynamics::AddForce<ScriptCall>>, "", kVectorArguments, "", 0},
    {"addTorque", Shared<Dynamics::AddTorque<ScriptCall>>, "", kVectorArguments, "", 0},
    {"addLinearImpulse", Shared<Dynamics::AddLinearImpulse<ScriptCall>>, "", kVectorArguments, "", 0},
    {"addAngularImpulse", Shared<Dynamics::AddAngularImpulse<ScriptCall>>, "", kVectorArguments, "", 0},
    {"getAngularVelocity", Shared<Dynamics::GetAngularVelocity<ScriptCall>>, "vx, vy, vz", "hObject, kSpace", "", 0},
    {"setAngularVelocity", Shared<Dynamics::SetAngularVelocity<ScriptCall>>, "", kVectorArguments, "", 0},
    {"setAngularSpeedLimit", SharedRun<SetNumber<&C::SetAngularSpeedLimit>>, "", "hObject, nLimit", "", 0},
    {"getAngularSpeedLimit", SharedRun<GetNumber<&C::GetAngularSpeedLimit, 999>>, "nLimit", "hObject", "", 0},
    {"getLinearVelocity", Shared<Dynamics::GetLinearVelocity<ScriptCall>>, "vx, vy, vz", "hObject, kSpace", "", 0},
    {"setLinearVelocity", Shared<Dynamics::SetLinearVelocity<ScriptCall>>, "", kVectorArguments, "", 0},
    {"getLinearSpeed", Shared<Dynamics::GetLinearSpeed<ScriptCall>>, "nSpeed", "hObject", "", 0},
    {"setLinearSpeedLimit", SharedRun<SetNumber<&C::SetLinearSpeedLimit>>, "", "hObject, nLimit", "", 0},
    {"getLinearSpeedLimit", SharedRun<GetNumber<&C::GetLinearSpeedLimit, 9999>>, "nLimit", "hObject", "", 0},
    {"setGuardBox", Shared<SetGuardBox<ScriptCall>>, "", "hObject, xmin, ymin, zmin, xmax, ymax, zmax", "", 0},
    {"enableDynamics", SharedRun<SetSwitch<&C::EnableDynamics>>, "", "hObject, bEnable", "", 0},
    {"enableCollisions", SharedRun<SetSwitch<&C::EnableCollisions>>, "", "hObject, bEnable", "", 0},
    {"enableRotations", SharedRun<SetSwitch<&C::EnableRotations>>, "", "hObject, bEnable", "", 0},
    {"enableGuardBox", SharedRun<SetSwitch<&C::EnableGuardBox>>, "", "hObject, bEnable", "", 0},
    {"enableGravity", SharedRun<SetSwitch<&C::EnableGravity>>, "", "hObject, bEnable", "", 0},
    {"enableAutoIdle", SharedRun<SetSwitch<&C::EnableAutoIdle>>, "", "hObject, bEnable", "", 0},
    {"setCollisionCategoryBit", SharedRun<SetCollisionBit<&C::SetCollisionCategoryBit>>, "", "hObject, nBit, bValue",
     "", 0},
    {"getCollisionCategoryBit", SharedRun<GetCollisionBit<&C::GetCollisionCategoryBits>>, "bValue", "hObject, nBit",
     "", 0},
    {"setCollisionMaskBit", SharedRun<SetCollisionBit<&C::SetCollisionMaskBit>>, "", "hObject, nBit, bValue", "", 0},
    {"getCollisionMaskBit", SharedRun<GetCollisionBit<&C::GetCollisionMaskBits>>, "bValue", "hObject, nBit", "", 0},
    {"setAutoIdleLinearThreshold", SharedRun<SetNumber<&C::SetAutoIdleLinearThreshold>>, "", "hObject, nThreshold",
     "", 0},
    {"setAutoIdleAngularThreshold", SharedRun<SetNumber<&C::SetAutoIdleAngularThreshold>>, "",
     "hObject, nThreshold", "", 0},
    {"setAutoIdleTime", SharedRun<SetNumber<&C::SetAutoIdleTime>>, "", "hObject, nTime", "", 0},
    {"setIdle", SharedRun<SetSwitch<&C::SetIdle>>, "", "hObject, bIdle", "", 0},
    {"isIdle", SharedRun<HasOption<kDYNOptionIdle, true>>, "bIdle", "hObject", "", 0},
    {"getLastCollisionTime", SharedRun<GetNumber<&C::GetTimeSinceLastCollision, 0>>, "nTime", "hObject", "", 0},
    {"getLastCollisionContactCount", Shared<GetLastCollisionContactCount<ScriptCall>>, "nCount", "hObject", "", 0},
    {"getLastCollisionContactPositionAt", SharedRun<GetContactVector<&C::Contact::position>>, "x, y, z",
     "hObject, nContact", "", 0},
    {"getLastCollisionContactNormalAt", SharedRun<GetContactVector<&C::Contact::normal>>, "x, y, z",
     "hObject, nContact", "", 0},
    {"getLastCollisionContactObjectAt", Shared<GetLastCollisionContactObjectAt<ScriptCall>>, "hObject",
     "hObject, nContact", "", 0},
    {"createBallJoint", Shared<Dynamics::CreateBallJoint<ScriptCall>>, "bOK", kJointCreateArguments, "", 0},
    {"createSliderJoint", Shared<Dynamics::CreateSliderJoint<ScriptCall>>, "bOK", kJointCreateArguments, "", 0},
    {"createHingeJoint", Shared<Dynamics::CreateHingeJoint<ScriptCall>>, "bOK", kJointCreateArguments, "", 0},
    {"createHinge2Joint", Shared<Dynamics::CreateHinge2Joint<ScriptCall>>, "bOK", kJointCreateArguments, "", 0},
    {"createUniversalJoint", Shared<Dynamics::CreateUniversalJoint<ScriptCall>>, "bOK", kJointCreateArguments, "", 0},
    {"destroyJoint", Shared<Dynamics::DestroyJoint<ScriptCall>>, "", "hObject, sJointName", "", 0},
    {"setBallJointAnchor", SharedRun<JointVector<&C::SetBallJointAnchor, true>>, "", kJointVectorArguments, "", 0},
    {"setSliderJointAxis", SharedRun<JointVector<&C::SetSliderJointAxis, false>>, "", kJointVectorArguments, "", 0},
    {"setSliderJointAxisExtensionLimitMin", SharedRun<JointValue<&C::SetSliderJointAxisExtensionLimitMin, false>>,
     "", kJointDistanceArguments, "", 0},
    {"setSliderJointAxisExtensionLimitMax", SharedRun<JointValue<&C::SetSliderJointAxisExtensionLimitMax, false>>,
     "", kJointDistanceArguments, "", 0},
    {"setSliderJointAxisExtensionLimitERP", SharedRun<JointValue<&C::SetSliderJointAxisExtensionLimitERP, false>>,
     "", kJointValueArguments, "", 0},
    {"setSliderJointAxisExtensionLimitCFM", SharedRun<JointValue<&C::SetSliderJointAxisExtensionLimitCFM, false>>,
     "", kJointValueArguments, "", 0},
    {"setSliderJointAxisExtensionLimitBounce",
     SharedRun<JointValue<&C::SetSliderJointAxisExtensionLimitBounce, false>>, "", kJointValueArguments, "", 0},
    {"setHingeJointAnchor", SharedRun<JointVector<&C::SetHingeJointAnchor, true>>, "", kJointVectorArguments, "", 0},
    {"setHingeJointAxis", SharedRun<JointVector<&C::SetHingeJointAxis, false>>, "", kJointVectorArguments, "", 0},
    {"setHingeJointAxisAngleLimitMin", SharedRun<JointValue<&C::SetHingeJointAxisAngleLimitMin, true>>, "",
     kJointAngleArguments, "", 0},
    {"setHingeJointAxisAngleLimitMax", SharedRun<JointValue<&C::SetHingeJointAxisAngleLimitMax, true>>, "",
     kJointAngleArguments, "", 0},
    {"setHingeJointAxisAngleLimitERP", SharedRun<JointValue<&C::SetHingeJointAxisAngleLimitERP, false>>, "",
     kJointValueArguments, "", 0},
    {"setHingeJointAxisAngleLimitCFM", SharedRun<JointValue<&C::SetHingeJointAxisAngleLimitCFM, false>>, "",
     kJointValueArguments, "", 0},
    {"setHinge2JointAnchor", SharedRun<JointVector<&C::SetHinge2JointAnchor, true>>, "", kJointVectorArguments, "",
     0},
    {"setHinge2JointAxis1", SharedRun<JointVector<&C::SetHinge2JointAxis1, false>>, "", kJointVectorArguments, "", 0},
    {"setHinge2JointAxis2", SharedRun<JointVector<&C::SetHinge2JointAxis2, false>>, "", kJointVectorArguments, "", 0},
    {"setHinge2JointAxis1AngleLimitMin", SharedRun<JointValue<&C::SetHinge2JointAxis1AngleLimitMin, true>>, "",
     kJointAngleArguments, "", 0},
    {"setHinge2JointAxis1AngleLimitMax", SharedRun<JointValue<&C::SetHinge2JointAxis1AngleLimitMax, true>>, "",
     kJointAngleArguments, "", 0},
    {"setHinge2JointAxis1AngleLimitERP", SharedRun<JointValue<&C::SetHinge2JointAxis1AngleLimitERP, false>>, "",
     kJointValueArguments, "", 0},
    {"setHinge2JointAxis1AngleLimitCFM", SharedRun<JointValue<&C::SetHinge2JointAxis1AngleLimitCFM, false>>, "",
     kJointValueArguments, "", 0},
    {"setHinge2JointAxis2MotorSpeedLimit", SharedRun<JointValue<&C::SetHinge2JointAxis2MotorSpeedLimit, true>>, "",
     "hObject, sJointName, nSpeed", "", 0},
    {"setHinge2JointAxis2MotorAcceleration", SharedRun<JointValue<&C::SetHinge2JointAxis2MotorAcceleration, true>>,
     "", "hObject, sJointName, nPower", "", 0},
    {"setHinge2JointAxis1SuspensionERP", SharedRun<JointValue<&C::SetHinge2JointAxis1SuspensionERP, false>>, "",
     kJointValueArguments, "", 0},
    {"setHinge2JointAxis1SuspensionCFM", SharedRun<JointValue<&C::SetHinge2JointAxis1SuspensionCFM, false>>, "",
     kJointValueArguments, "", 0},
    {"setUniversalJointAnchor", SharedRun<JointVector<&C::SetUniversalJointAnchor, true>>, "", kJointVectorArguments,
     "", 0},
    {"setUniversalJointAxis1", SharedRun<JointVector<&C::SetUniversalJointAxis1, false>>, "", kJointVectorArguments,
     "", 0},
    {"setUniversalJointAxis2", SharedRun<JointVector<&C::SetUniversalJointAxis2, false>>, "", kJointVectorArguments,
     "", 0},
    {"setUniversalJointAxis1AngleLimitMin", SharedRun<JointValue<&C::SetUniversalJointAxis1AngleLimitMin, true>>, "",
     kJointAngleArguments, "", 0},
    {"setUniversalJointAxis1AngleLimitMax", SharedRun<JointValue<&C::SetUniversalJointAxis1AngleLimitMax, true>>, "",
     kJointAngleArguments, "", 0},
    {"setUniversalJointAxis1AngleLimitERP", SharedRun<JointValue<&C::SetUniversalJointAxis1AngleLimitERP, false>>,
     "", kJointValueArguments, "", 0},
    {"setUniversalJointAxis1AngleLimitCFM", SharedRun<JointValue<&C::SetUniversalJointAxis1AngleLimitCFM, false>>,
     "", kJointValueArguments, "", 0},
    {"setUniversalJointAxis2AngleLimitMin", SharedRun<JointValue<&C::SetUniversalJointAxis2AngleLimitMin, true>>, "",
     kJointAngleArguments, "", 0},
    {"setUniversalJointAxis2AngleLimitMax", SharedRun<JointValue<&C::SetUniversalJointAxis2AngleLimitMax, true>>, "",
     kJointAngleArguments, "", 0},
    {"setUniversalJointAxis2AngleLimitERP", SharedRun<JointValue<&C::SetUniversalJointAxis2AngleLimitERP, false>>,
     "", kJointValueArguments, "", 0},
    {"setUniversalJointAxis2AngleLimitCFM", SharedRun<JointValue<&C::SetUniversalJointAxis2AngleLimitCFM, false>>,
     "", kJointValueArguments, "", 0},
    // Entries kept for old scripts: a centre of gravity that is not used, older names of four functions, the
    // contact softness, and the older names of two hinge-2 limits.
    {"setCenterOfGravityOffset", Shared<SetCenterOfGravityOffset<ScriptCall>>, "", "hObject, x, y, z", "", 1},
    {"getCenterOfGravityOffset", Shared<GetCenterOfGravityOffset<ScriptCall>>, "x, y, z", "hObject", "", 1},
    {"addPonctualForce", Shared<Dynamics::AddLinearImpulse<ScriptCall>>, "", "", "", 1},
    {"addConstantForce", Shared<Dynamics::AddForce<ScriptCall>>, "", "", "", 1},
    {"addPonctualTorque", Shared<Dynamics::AddAngularImpulse<ScriptCall>>, "", "", "", 1},
    {"addConstantTorque", Shared<Dynamics::AddTorque<ScriptCall>>, "", "", "", 1},
    {"setSoftness", SharedRun<SetNumber<&C::SetSoftness>>, "", "hObject, nCoef", "", 1},
    {"getSoftness", SharedRun<GetNumber<&C::GetSoftness, 0>>, "nSoftness", "hObject", "", 1},
    {"setHinge2JointAxis1AngleMin", SharedRun<JointValue<&C::SetHinge2JointAxis1AngleLimitMin, true>>, "",
     kJointAngleArguments, "", 1},
    {"setHinge2JointAxis1AngleMax", SharedRun<JointValue<&C::SetHinge2JointAxis1AngleLimitMax, true>>, "",
     kJointAngleArguments, "", 1},
    kScriptAPIFunctionEnd,
};

// The natives by slot, each running the body of its script function.
const ScriptAPINative kNatives[] = {
    {207, Native<GetBodyType<NativeCall>>},
    {208, Native<CreateSphereBody<NativeCall>>},
    {209, Native<CreateBoxBody<NativeCall>>},
    {210, Native<CreateCapsuleBody<NativeCall>>},
    {211, Native<CreateCompositeBody<NativeCall>>},
    {212, Native<AddCompositeBodySphereGeometry<NativeCall>>},
    {213, Native<AddCompositeBodyBoxGeometry<NativeCall>>},
    {214, Native<AddCompositeBodyCapsuleGeometry<NativeCall>>},
    {215, Native<FinalizeCompositeBody<NativeCall>>},
    {216, Native<DestroyBody<NativeCall>>},
    {217, Native<SetOffset<NativeCall>>},
    {218, NativeRun<GetVector<&C::GetOffset>>},
    {219, NativeRun<SetNumber<&C::SetMass>>},
    {220, NativeRun<GetNumber<&C::GetMass, 0>>},
    {221, NativeRun<SetNumber<&C::SetFriction>>},
    {222, NativeRun<GetNumber<&C::GetFriction, 0>>},
    {223, NativeRun<SetNumber<&C::SetBounce>>},
    {224, NativeRun<GetNumber<&C::GetBounce, 0>>},
    {225, NativeRun<SetNumber<&C::SetBounceThreshold>>},
    {226, NativeRun<GetNumber<&C::GetBounceThreshold, 0>>},
    {227, NativeRun<SetLinearDamping>},
    {228, NativeRun<SetLinearDampingEx>},
    {229, NativeRun<GetVector<&C::GetLinearDamping>>},
    {230, NativeRun<SetAngularDamping>},
    {231, NativeRun<SetAngularDampingEx>},
    {232, NativeRun<GetVector<&C::GetAngularDamping>>},
    {233, Native<Dynamics::AddForce<NativeCall>>},
    {234, Native<Dynamics::AddTorque<NativeCall>>},
    {235, Native<Dynamics::AddLinearImpulse<NativeCall>>},
    {236, Native<Dynamics::AddAngularImpulse<NativeCall>>},
    {237, Native<Dynamics::GetAngularVelocity<NativeCall>>},
    {238, Native<Dynamics::SetAngularVelocity<NativeCall>>},
    {239, NativeRun<SetNumber<&C::SetAngularSpeedLimit>>},
    {240, Native<Dynamics::GetLinearVelocity<NativeCall>>},
    {241, Native<Dynamics::SetLinearVelocity<NativeCall>>},
    {242, Native<Dynamics::GetLinearSpeed<NativeCall>>},
    {243, NativeRun<SetNumber<&C::SetLinearSpeedLimit>>},
    {244, Native<SetGuardBox<NativeCall>>},
    {245, NativeRun<SetSwitch<&C::EnableDynamics>>},
    {246, NativeRun<SetSwitch<&C::EnableCollisions>>},
    {247, NativeRun<SetSwitch<&C::EnableRotations>>},
    {248, NativeRun<SetSwitch<&C::EnableGuardBox>>},
    {249, NativeRun<SetSwitch<&C::EnableGravity>>},
    {250, NativeRun<SetSwitch<&C::EnableAutoIdle>>},
    {251, NativeRun<SetNumber<&C::SetAutoIdleLinearThreshold>>},
    {252, NativeRun<SetNumber<&C::SetAutoIdleAngularThreshold>>},
    {253, NativeRun<SetNumber<&C::SetAutoIdleTime>>},
    {254, NativeRun<SetSwitch<&C::SetIdle>>},
    {255, NativeRun<HasOption<kDYNOptionIdle, true>>},
    {256, NativeRun<GetNumber<&C::GetTimeSinceLastCollision, 0>>},
    {257, Native<GetLastCollisionContactCount<NativeCall>>},
    {258, NativeRun<GetContactVector<&C::Contact::position>>},
    {259, NativeRun<GetContactVector<&C::Contact::normal>>},
    // Joints.
    {260, Native<Dynamics::CreateBallJoint<NativeCall>>},
    {261, Native<Dynamics::CreateSliderJoint<NativeCall>>},
    {262, Native<Dynamics::CreateHingeJoint<NativeCall>>},
    {263, Native<Dynamics::CreateHinge2Joint<NativeCall>>},
    {264, Native<Dynamics::CreateUniversalJoint<NativeCall>>},
    {265, Native<Dynamics::DestroyJoint<NativeCall>>},
    {266, NativeRun<JointVector<&C::SetBallJointAnchor, true>>},
    {267, NativeRun<JointVector<&C::SetSliderJointAxis, false>>},
    {268, NativeRun<JointVector<&C::SetHingeJointAnchor, true>>},
    {269, NativeRun<JointVector<&C::SetHingeJointAxis, false>>},
    {270, NativeRun<JointValue<&C::SetHingeJointAxisAngleLimitMin, true>>},
    {271, NativeRun<JointValue<&C::SetHingeJointAxisAngleLimitMax, true>>},
    {272, NativeRun<JointValue<&C::SetHingeJointAxisAngleLimitERP, false>>},
    {273, NativeRun<JointValue<&C::SetHingeJointAxisAngleLimitCFM, false>>},
    {274, NativeRun<JointVector<&C::SetHinge2JointAnchor, true>>},
    {275, NativeRun<JointVector<&C::SetHinge2JointAxis1, false>>},
    {276, NativeRun<JointVector<&C::SetHinge2JointAxis2, false>>},
    {277, NativeRun<JointValue<&C::SetHinge2JointAxis1AngleLimitMin, true>>},
    {278, NativeRun<JointValue<&C::SetHinge2JointAxis1AngleLimitMax, true>>},
    {279, NativeRun<JointValue<&C::SetHinge2JointAxis1AngleLimitERP, false>>},
    {280, NativeRun<JointValue<&C::SetHinge2JointAxis1AngleLimitCFM, false>>},
    {281, NativeRun<JointValue<&C::SetHinge2JointAxis2MotorSpeedLimit, true>>},
    {282, NativeRun<JointValue<&C::SetHinge2JointAxis2MotorAcceleration, true>>},
    {283, NativeRun<JointValue<&C::SetHinge2JointAxis1SuspensionERP, false>>},
    {284, NativeRun<JointValue<&C::SetHinge2JointAxis1SuspensionCFM, false>>},
    {285, NativeRun<JointVector<&C::SetUniversalJointAnchor, true>>},
    {286, NativeRun<JointVector<&C::SetUniversalJointAxis1, false>>},
    {287, NativeRun<JointVector<&C::SetUniversalJointAxis2, false>>},
    {288, NativeRun<JointValue<&C::SetUniversalJointAxis1AngleLimitMin, true>>},
    {289, NativeRun<JointValue<&C::SetUniversalJointAxis1AngleLimitMax, true>>},
    {290, NativeRun<JointValue<&C::SetUniversalJointAxis1AngleLimitERP, false>>},
    {291, NativeRun<JointValue<&C::SetUniversalJointAxis1AngleLimitCFM, false>>},
    {292, NativeRun<JointValue<&C::SetUniversalJointAxis2AngleLimitMin, true>>},
    {293, NativeRun<JointValue<&C::SetUniversalJointAxis2AngleLimitMax, true>>},
    {294, NativeRun<JointValue<&C::SetUniversalJointAxis2AngleLimitERP, false>>},
    {295, NativeRun<JointValue<&C::SetUniversalJointAxis2AngleLimitCFM, false>>},
    {296, Native<GetLastCollisionContactObjectAt<NativeCall>>},
    {299, NativeRun<JointValue<&C::SetSliderJointAxisExtensionLimitMin, false>>},
    {300, NativeRun<JointValue<&C::SetSliderJointAxisExtensionLimitMax, false>>},
    {301, NativeRun<JointValue<&C::SetSliderJointAxisExtensionLimitERP, false>>},
    {302, NativeRun<JointValue<&C::SetSliderJointAxisExtensionLimitCFM, false>>},
    {303, NativeRun<JointValue<&C::SetSliderJointAxisExtensionLimitBounce, false>>},
    {304, NativeRun<SetSwitch<&C::SetKinematic>>},
    {305, NativeRun<HasOption<kDYNOptionKinematic, false>>},
    {306, NativeRun<SetCollisionBit<&C::SetCollisionCategoryBit>>},
    {307, NativeRun<GetCollisionBit<&C::GetCollisionCategoryBits>>},
    {308, NativeRun<SetCollisionBit<&C::SetCollisionMaskBit>>},
    {309, NativeRun<GetCollisionBit<&C::GetCollisionMaskBits>>},
    kScriptAPINativeEnd,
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

int Native_dynamics_setCenterOfGravityOffset(int argumentCount, const Q3VX::AIVariable* arguments,
                                              Q3VX::AIVariable* results) {
    return Native<SetCenterOfGravityOffset<NativeCall>>(argumentCount, arguments, results);
}

int Native_dynamics_getCenterOfGravityOffset(int argumentCount, const Q3VX::AIVariable* arguments,
                                              Q3VX::AIVariable* results) {
    return Native<GetCenterOfGravityOffset<NativeCall>>(argumentCount, arguments, results);
}

AIScriptAPI_Dynamics::AIScriptAPI_Dynamics() : StaticScriptAPIPackage("dynamics", kFunctions, kConstants, kNatives) {}

AIScriptAPI_Dynamics& AIScriptAPI_Dynamics::GetInstance() {
    static AIScriptAPI_Dynamics instance;
    return instance;
}

}  // namespace EngineCore
}  // namespace Nalvora
