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
    {"getOffset", Shared<GetVector<&C::GetOffset>::Run<ScriptCall>>, "x, y, z", "hObject", "", 0},
    {"setMass", Shared<SetNumber<&C::SetMass>::Run<ScriptCall>>, "", "hObject, nMass", "", 0},
    {"getMass", Shared<GetNumber<&C::GetMass, 0>::Run<ScriptCall>>, "nMass", "hObject", "", 0},
    {"setKinematic", Shared<SetSwitch<&C::SetKinematic>::Run<ScriptCall>>, "", "hObject, bKinematic", "", 0},
    {"isKinematic", Shared<HasOption<kDYNOptionKinematic, false>::Run<ScriptCall>>, "bKinematic", "hObject", "", 0},
    {"setFriction", Shared<SetNumber<&C::SetFriction>::Run<ScriptCall>>, "", "hObject, nCoef", "", 0},
    {"getFriction", Shared<GetNumber<&C::GetFriction, 0>::Run<ScriptCall>>, "nFriction", "hObject", "", 0},
    {"setBounce", Shared<SetNumber<&C::SetBounce>::Run<ScriptCall>>, "", "hObject, nCoef", "", 0},
    {"getBounce", Shared<GetNumber<&C::GetBounce, 0>::Run<ScriptCall>>, "nBounce", "hObject", "", 0},
    {"setBounceThreshold", Shared<SetNumber<&C::SetBounceThreshold>::Run<ScriptCall>>, "", "hObject, nThreshold", "", 0},
    {"getBounceThreshold", Shared<GetNumber<&C::GetBounceThreshold, 0>::Run<ScriptCall>>, "nThreshold", "hObject", "", 0},
    {"setLinearDamping", Shared<SetLinearDamping::Run<ScriptCall>>, "", "hObject, nCoef", "", 0},
    {"setLinearDampingEx", Shared<SetLinearDampingEx::Run<ScriptCall>>, "", "hObject, x, y, z", "", 0},
    {"getLinearDamping", Shared<GetVector<&C::GetLinearDamping>::Run<ScriptCall>>, "x, y, z", "hObject", "", 0},
    {"setAngularDamping", Shared<SetAngularDamping::Run<ScriptCall>>, "", "hObject, nCoef", "", 0},
    {"setAngularDampingEx", Shared<SetAngularDampingEx::Run<ScriptCall>>, "", "hObject, x, y, z", "", 0},
    {"getAngularDamping", Shared<GetVector<&C::GetAngularDamping>::Run<ScriptCall>>, "x, y, z", "hObject", "", 0},
    {"addForce", Shared<Dynamics::AddForce<ScriptCall>>, "", kVectorArguments, "", 0},
    {"addTorque", Shared<Dynamics::AddTorque<ScriptCall>>, "", kVectorArguments, "", 0},
    {"addLinearImpulse", Shared<Dynamics::AddLinearImpulse<ScriptCall>>, "", kVectorArguments, "", 0},
    {"addAngularImpulse", Shared<Dynamics::AddAngularImpulse<ScriptCall>>, "", kVectorArguments, "", 0},
    {"getAngularVelocity", Shared<Dynamics::GetAngularVelocity<ScriptCall>>, "vx, vy, vz", "hObject, kSpace", "", 0},
    {"setAngularVelocity", Shared<Dynamics::SetAngularVelocity<ScriptCall>>, "", kVectorArguments, "", 0},
    {"setAngularSpeedLimit", Shared<SetNumber<&C::SetAngularSpeedLimit>::Run<ScriptCall>>, "", "hObject, nLimit", "", 0},
    {"getAngularSpeedLimit", Shared<GetNumber<&C::GetAngularSpeedLimit, 999>::Run<ScriptCall>>, "nLimit", "hObject", "", 0},
    {"getLinearVelocity", Shared<Dynamics::GetLinearVelocity<ScriptCall>>, "vx, vy, vz", "hObject, kSpace", "", 0},
    {"setLinearVelocity", Shared<Dynamics::SetLinearVelocity<ScriptCall>>, "", kVectorArguments, "", 0},
    {"getLinearSpeed", Shared<Dynamics::GetLinearSpeed<ScriptCall>>, "nSpeed", "hObject", "", 0},
    {"setLinearSpeedLimit", Shared<SetNumber<&C::SetLinearSpeedLimit>::Run<ScriptCall>>, "", "hObject, nLimit", "", 0},
    {"getLinearSpeedLimit", Shared<GetNumber<&C::GetLinearSpeedLimit, 9999>::Run<ScriptCall>>, "nLimit", "hObject", "", 0},
    {"setGuardBox", Shared<SetGuardBox<ScriptCall>>, "", "hObject, xmin, ymin, zmin, xmax, ymax, zmax", "", 0},
    {"enableDynamics", Shared<SetSwitch<&C::EnableDynamics>::Run<ScriptCall>>, "", "hObject, bEnable", "", 0},
    {"enableCollisions", Shared<SetSwitch<&C::EnableCollisions>::Run<ScriptCall>>, "", "hObject, bEnable", "", 0},
    {"enableRotations", Shared<SetSwitch<&C::EnableRotations>::Run<ScriptCall>>, "", "hObject, bEnable", "", 0},
    {"enableGuardBox", Shared<SetSwitch<&C::EnableGuardBox>::Run<ScriptCall>>, "", "hObject, bEnable", "", 0},
    {"enableGravity", Shared<SetSwitch<&C::EnableGravity>::Run<ScriptCall>>, "", "hObject, bEnable", "", 0},
    {"enableAutoIdle", Shared<SetSwitch<&C::EnableAutoIdle>::Run<ScriptCall>>, "", "hObject, bEnable", "", 0},
    {"setCollisionCategoryBit", Shared<SetCollisionBit<&C::SetCollisionCategoryBit>::Run<ScriptCall>>, "", "hObject, nBit, bValue",
     "", 0},
    {"getCollisionCategoryBit", Shared<GetCollisionBit<&C::GetCollisionCategoryBits>::Run<ScriptCall>>, "bValue", "hObject, nBit",
     "", 0},
    {"setCollisionMaskBit", Shared<SetCollisionBit<&C::SetCollisionMaskBit>::Run<ScriptCall>>, "", "hObject, nBit, bValue", "", 0},
    {"getCollisionMaskBit", Shared<GetCollisionBit<&C::GetCollisionMaskBits>::Run<ScriptCall>>, "bValue", "hObject, nBit", "", 0},
    {"setAutoIdleLinearThreshold", Shared<SetNumber<&C::SetAutoIdleLinearThreshold>::Run<ScriptCall>>, "", "hObject, nThreshold",
     "", 0},
    {"setAutoIdleAngularThreshold", Shared<SetNumber<&C::SetAutoIdleAngularThreshold>::Run<ScriptCall>>, "",
     "hObject, nThreshold", "", 0},
    {"setAutoIdleTime", Shared<SetNumber<&C::SetAutoIdleTime>::Run<ScriptCall>>, "", "hObject, nTime", "", 0},
    {"setIdle", Shared<SetSwitch<&C::SetIdle>::Run<ScriptCall>>, "", "hObject, bIdle", "", 0},
    {"isIdle", Shared<HasOption<kDYNOptionIdle, true>::Run<ScriptCall>>, "bIdle", "hObject", "", 0},
    {"getLastCollisionTime", Shared<GetNumber<&C::GetTimeSinceLastCollision, 0>::Run<ScriptCall>>, "nTime", "hObject", "", 0},
    {"getLastCollisionContactCount", Shared<GetLastCollisionContactCount<ScriptCall>>, "nCount", "hObject", "", 0},
    {"getLastCollisionContactPositionAt", Shared<GetContactVector<&C::Contact::position>::Run<ScriptCall>>, "x, y, z",
     "hObject, nContact", "", 0},
    {"getLastCollisionContactNormalAt", Shared<GetContactVector<&C::Contact::normal>::Run<ScriptCall>>, "x, y, z",
     "hObject, nContact", "", 0},
    {"getLastCollisionContactObjectAt", Shared<GetLastCollisionContactObjectAt<ScriptCall>>, "hObject",
     "hObject, nContact", "", 0},
    {"createBallJoint", Shared<Dynamics::CreateBallJoint<ScriptCall>>, "bOK", kJointCreateArguments, "", 0},
    {"createSliderJoint", Shared<Dynamics::CreateSliderJoint<ScriptCall>>, "bOK", kJointCreateArguments, "", 0},
    {"createHingeJoint", Shared<Dynamics::CreateHingeJoint<ScriptCall>>, "bOK", kJointCreateArguments, "", 0},
    {"createHinge2Joint", Shared<Dynamics::CreateHinge2Joint<ScriptCall>>, "bOK", kJointCreateArguments, "", 0},
    {"createUniversalJoint", Shared<Dynamics::CreateUniversalJoint<ScriptCall>>, "bOK", kJointCreateArguments, "", 0},
    {"destroyJoint", Shared<Dynamics::DestroyJoint<ScriptCall>>, "", "hObject, sJointName", "", 0},
    {"setBallJointAnchor", Shared<JointVector<&C::SetBallJointAnchor, true>::Run<ScriptCall>>, "", kJointVectorArguments, "", 0},
    {"setSliderJointAxis", Shared<JointVector<&C::SetSliderJointAxis, false>::Run<ScriptCall>>, "", kJointVectorArguments, "", 0},
    {"setSliderJointAxisExtensionLimitMin", Shared<JointValue<&C::SetSliderJointAxisExtensionLimitMin, false>::Run<ScriptCall>>,
     "", kJointDistanceArguments, "", 0},
    {"setSliderJointAxisExtensionLimitMax", Shared<JointValue<&C::SetSliderJointAxisExtensionLimitMax, false>::Run<ScriptCall>>,
     "", kJointDistanceArguments, "", 0},
    {"setSliderJointAxisExtensionLimitERP", Shared<JointValue<&C::SetSliderJointAxisExtensionLimitERP, false>::Run<ScriptCall>>,
     "", kJointValueArguments, "", 0},
    {"setSliderJointAxisExtensionLimitCFM", Shared<JointValue<&C::SetSliderJointAxisExtensionLimitCFM, false>::Run<ScriptCall>>,
     "", kJointValueArguments, "", 0},
    {"setSliderJointAxisExtensionLimitBounce",
     Shared<JointValue<&C::SetSliderJointAxisExtensionLimitBounce, false>::Run<ScriptCall>>, "", kJointValueArguments, "", 0},
    {"setHingeJointAnchor", Shared<JointVector<&C::SetHingeJointAnchor, true>::Run<ScriptCall>>, "", kJointVectorArguments, "", 0},
    {"setHingeJointAxis", Shared<JointVector<&C::SetHingeJointAxis, false>::Run<ScriptCall>>, "", kJointVectorArguments, "", 0},
    {"setHingeJointAxisAngleLimitMin", Shared<JointValue<&C::SetHingeJointAxisAngleLimitMin, true>::Run<ScriptCall>>, "",
     kJointAngleArguments, "", 0},
    {"setHingeJointAxisAngleLimitMax", Shared<JointValue<&C::SetHingeJointAxisAngleLimitMax, true>::Run<ScriptCall>>, "",
     kJointAngleArguments, "", 0},
    {"setHingeJointAxisAngleLimitERP", Shared<JointValue<&C::SetHingeJointAxisAngleLimitERP, false>::Run<ScriptCall>>, "",
     kJointValueArguments, "", 0},
    {"setHingeJointAxisAngleLimitCFM", Shared<JointValue<&C::SetHingeJointAxisAngleLimitCFM, false>::Run<ScriptCall>>, "",
     kJointValueArguments, "", 0},
    {"setHinge2JointAnchor", Shared<JointVector<&C::SetHinge2JointAnchor, true>::Run<ScriptCall>>, "", kJointVectorArguments, "",
     0},
    {"setHinge2JointAxis1", Shared<JointVector<&C::SetHinge2JointAxis1, false>::Run<ScriptCall>>, "", kJointVectorArguments, "", 0},
    {"setHinge2JointAxis2", Shared<JointVector<&C::SetHinge2JointAxis2, false>::Run<ScriptCall>>, "", kJointVectorArguments, "", 0},
    {"setHinge2JointAxis1AngleLimitMin", Shared<JointValue<&C::SetHinge2JointAxis1AngleLimitMin, true>::Run<ScriptCall>>, "",
     kJointAngleArguments, "", 0},
    {"setHinge2JointAxis1AngleLimitMax", Shared<JointValue<&C::SetHinge2JointAxis1AngleLimitMax, true>::Run<ScriptCall>>, "",
     kJointAngleArguments, "", 0},
    {"setHinge2JointAxis1AngleLimitERP", Shared<JointValue<&C::SetHinge2JointAxis1AngleLimitERP, false>::Run<ScriptCall>>, "",
     kJointValueArguments, "", 0},
    {"setHinge2JointAxis1AngleLimitCFM", Shared<JointValue<&C::SetHinge2JointAxis1AngleLimitCFM, false>::Run<ScriptCall>>, "",
     kJointValueArguments, "", 0},
    {"setHinge2JointAxis2MotorSpeedLimit", Shared<JointValue<&C::SetHinge2JointAxis2MotorSpeedLimit, true>::Run<ScriptCall>>, "",
     "hObject, sJointName, nSpeed", "", 0},
    {"setHinge2JointAxis2MotorAcceleration", Shared<JointValue<&C::SetHinge2JointAxis2MotorAcceleration, true>::Run<ScriptCall>>,
     "", "hObject, sJointName, nPower", "", 0},
    {"setHinge2JointAxis1SuspensionERP", Shared<JointValue<&C::SetHinge2JointAxis1SuspensionERP, false>::Run<ScriptCall>>, "",
     kJointValueArguments, "", 0},
    {"setHinge2JointAxis1SuspensionCFM", Shared<JointValue<&C::SetHinge2JointAxis1SuspensionCFM, false>::Run<ScriptCall>>, "",
     kJointValueArguments, "", 0},
    {"setUniversalJointAnchor", Shared<JointVector<&C::SetUniversalJointAnchor, true>::Run<ScriptCall>>, "", kJointVectorArguments,
     "", 0},
    {"setUniversalJointAxis1", Shared<JointVector<&C::SetUniversalJointAxis1, false>::Run<ScriptCall>>, "", kJointVectorArguments,
     "", 0},
    {"setUniversalJointAxis2", Shared<JointVector<&C::SetUniversalJointAxis2, false>::Run<ScriptCall>>, "", kJointVectorArguments,
     "", 0},
    {"setUniversalJointAxis1AngleLimitMin", Shared<JointValue<&C::SetUniversalJointAxis1AngleLimitMin, true>::Run<ScriptCall>>, "",
     kJointAngleArguments, "", 0},
    {"setUniversalJointAxis1AngleLimitMax", Shared<JointValue<&C::SetUniversalJointAxis1AngleLimitMax, true>::Run<ScriptCall>>, "",
     kJointAngleArguments, "", 0},
    {"setUniversalJointAxis1AngleLimitERP", Shared<JointValue<&C::SetUniversalJointAxis1AngleLimitERP, false>::Run<ScriptCall>>,
     "", kJointValueArguments, "", 0},
    {"setUniversalJointAxis1AngleLimitCFM", Shared<JointValue<&C::SetUniversalJointAxis1AngleLimitCFM, false>::Run<ScriptCall>>,
     "", kJointValueArguments, "", 0},
    {"setUniversalJointAxis2AngleLimitMin", Shared<JointValue<&C::SetUniversalJointAxis2AngleLimitMin, true>::Run<ScriptCall>>, "",
     kJointAngleArguments, "", 0},
    {"setUniversalJointAxis2AngleLimitMax", Shared<JointValue<&C::SetUniversalJointAxis2AngleLimitMax, true>::Run<ScriptCall>>, "",
     kJointAngleArguments, "", 0},
    {"setUniversalJointAxis2AngleLimitERP", Shared<JointValue<&C::SetUniversalJointAxis2AngleLimitERP, false>::Run<ScriptCall>>,
     "", kJointValueArguments, "", 0},
    {"setUniversalJointAxis2AngleLimitCFM", Shared<JointValue<&C::SetUniversalJointAxis2AngleLimitCFM, false>::Run<ScriptCall>>,
     "", kJointValueArguments, "", 0},
    // Entries kept for old scripts: a centre of gravity that is not used, older names of four functions, the
    // contact softness, and the older names of two hinge-2 limits.
    {"setCenterOfGravityOffset", Shared<SetCenterOfGravityOffset<ScriptCall>>, "", "hObject, x, y, z", "", 1},
    {"getCenterOfGravityOffset", Shared<GetCenterOfGravityOffset<ScriptCall>>, "x, y, z", "hObject", "", 1},
    {"addPonctualForce", Shared<Dynamics::AddLinearImpulse<ScriptCall>>, "", "", "", 1},
    {"addConstantForce", Shared<Dynamics::AddForce<ScriptCall>>, "", "", "", 1},
    {"addPonctualTorque", Shared<Dynamics::AddAngularImpulse<ScriptCall>>, "", "", "", 1},
    {"addConstantTorque", Shared<Dynamics::AddTorque<ScriptCall>>, "", "", "", 1},
    {"setSoftness", Shared<SetNumber<&C::SetSoftness>::Run<ScriptCall>>, "", "hObject, nCoef", "", 1},
    {"getSoftness", Shared<GetNumber<&C::GetSoftness, 0>::Run<ScriptCall>>, "nSoftness", "hObject", "", 1},
    {"setHinge2JointAxis1AngleMin", Shared<JointValue<&C::SetHinge2JointAxis1AngleLimitMin, true>::Run<ScriptCall>>, "",
     kJointAngleArguments, "", 1},
    {"setHinge2JointAxis1AngleMax", Shared<JointValue<&C::SetHinge2JointAxis1AngleLimitMax, true>::Run<ScriptCall>>, "",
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
    {218, Native<GetVector<&C::GetOffset>::Run<NativeCall>>},
    {219, Native<SetNumber<&C::SetMass>::Run<NativeCall>>},
    {220, Native<GetNumber<&C::GetMass, 0>::Run<NativeCall>>},
    {221, Native<SetNumber<&C::SetFriction>::Run<NativeCall>>},
    {222, Native<GetNumber<&C::GetFriction, 0>::Run<NativeCall>>},
    {223, Native<SetNumber<&C::SetBounce>::Run<NativeCall>>},
    {224, Native<GetNumber<&C::GetBounce, 0>::Run<NativeCall>>},
    {225, Native<SetNumber<&C::SetBounceThreshold>::Run<NativeCall>>},
    {226, Native<GetNumber<&C::GetBounceThreshold, 0>::Run<NativeCall>>},
    {227, Native<SetLinearDamping::Run<NativeCall>>},
    {228, Native<SetLinearDampingEx::Run<NativeCall>>},
    {229, Native<GetVector<&C::GetLinearDamping>::Run<NativeCall>>},
    {230, Native<SetAngularDamping::Run<NativeCall>>},
    {231, Native<SetAngularDampingEx::Run<NativeCall>>},
    {232, Native<GetVector<&C::GetAngularDamping>::Run<NativeCall>>},
    {233, Native<Dynamics::AddForce<NativeCall>>},
    {234, Native<Dynamics::AddTorque<NativeCall>>},
    {235, Native<Dynamics::AddLinearImpulse<NativeCall>>},
    {236, Native<Dynamics::AddAngularImpulse<NativeCall>>},
    {237, Native<Dynamics::GetAngularVelocity<NativeCall>>},
    {238, Native<Dynamics::SetAngularVelocity<NativeCall>>},
    {239, Native<SetNumber<&C::SetAngularSpeedLimit>::Run<NativeCall>>},
    {240, Native<Dynamics::GetLinearVelocity<NativeCall>>},
    {241, Native<Dynamics::SetLinearVelocity<NativeCall>>},
    {242, Native<Dynamics::GetLinearSpeed<NativeCall>>},
    {243, Native<SetNumber<&C::SetLinearSpeedLimit>::Run<NativeCall>>},
    {244, Native<SetGuardBox<NativeCall>>},
    {245, Native<SetSwitch<&C::EnableDynamics>::Run<NativeCall>>},
    {246, Native<SetSwitch<&C::EnableCollisions>::Run<NativeCall>>},
    {247, Native<SetSwitch<&C::EnableRotations>::Run<NativeCall>>},
    {248, Native<SetSwitch<&C::EnableGuardBox>::Run<NativeCall>>},
    {249, Native<SetSwitch<&C::EnableGravity>::Run<NativeCall>>},
    {250, Native<SetSwitch<&C::EnableAutoIdle>::Run<NativeCall>>},
    {251, Native<SetNumber<&C::SetAutoIdleLinearThreshold>::Run<NativeCall>>},
    {252, Native<SetNumber<&C::SetAutoIdleAngularThreshold>::Run<NativeCall>>},
    {253, Native<SetNumber<&C::SetAutoIdleTime>::Run<NativeCall>>},
    {254, Native<SetSwitch<&C::SetIdle>::Run<NativeCall>>},
    {255, Native<HasOption<kDYNOptionIdle, true>::Run<NativeCall>>},
    {256, Native<GetNumber<&C::GetTimeSinceLastCollision, 0>::Run<NativeCall>>},
    {257, Native<GetLastCollisionContactCount<NativeCall>>},
    {258, Native<GetContactVector<&C::Contact::position>::Run<NativeCall>>},
    {259, Native<GetContactVector<&C::Contact::normal>::Run<NativeCall>>},
    // Joints.
    {260, Native<Dynamics::CreateBallJoint<NativeCall>>},
    {261, Native<Dynamics::CreateSliderJoint<NativeCall>>},
    {262, Native<Dynamics::CreateHingeJoint<NativeCall>>},
    {263, Native<Dynamics::CreateHinge2Joint<NativeCall>>},
    {264, Native<Dynamics::CreateUniversalJoint<NativeCall>>},
    {265, Native<Dynamics::DestroyJoint<NativeCall>>},
    {266, Native<JointVector<&C::SetBallJointAnchor, true>::Run<NativeCall>>},
    {267, Native<JointVector<&C::SetSliderJointAxis, false>::Run<NativeCall>>},
    {268, Native<JointVector<&C::SetHingeJointAnchor, true>::Run<NativeCall>>},
    {269, Native<JointVector<&C::SetHingeJointAxis, false>::Run<NativeCall>>},
    {270, Native<JointValue<&C::SetHingeJointAxisAngleLimitMin, true>::Run<NativeCall>>},
    {271, Native<JointValue<&C::SetHingeJointAxisAngleLimitMax, true>::Run<NativeCall>>},
    {272, Native<JointValue<&C::SetHingeJointAxisAngleLimitERP, false>::Run<NativeCall>>},
    {273, Native<JointValue<&C::SetHingeJointAxisAngleLimitCFM, false>::Run<NativeCall>>},
    {274, Native<JointVector<&C::SetHinge2JointAnchor, true>::Run<NativeCall>>},
    {275, Native<JointVector<&C::SetHinge2JointAxis1, false>::Run<NativeCall>>},
    {276, Native<JointVector<&C::SetHinge2JointAxis2, false>::Run<NativeCall>>},
    {277, Native<JointValue<&C::SetHinge2JointAxis1AngleLimitMin, true>::Run<NativeCall>>},
    {278, Native<JointValue<&C::SetHinge2JointAxis1AngleLimitMax, true>::Run<NativeCall>>},
    {279, Native<JointValue<&C::SetHinge2JointAxis1AngleLimitERP, false>::Run<NativeCall>>},
    {280, Native<JointValue<&C::SetHinge2JointAxis1AngleLimitCFM, false>::Run<NativeCall>>},
    {281, Native<JointValue<&C::SetHinge2JointAxis2MotorSpeedLimit, true>::Run<NativeCall>>},
    {282, Native<JointValue<&C::SetHinge2JointAxis2MotorAcceleration, true>::Run<NativeCall>>},
    {283, Native<JointValue<&C::SetHinge2JointAxis1SuspensionERP, false>::Run<NativeCall>>},
    {284, Native<JointValue<&C::SetHinge2JointAxis1SuspensionCFM, false>::Run<NativeCall>>},
    {285, Native<JointVector<&C::SetUniversalJointAnchor, true>::Run<NativeCall>>},
    {286, Native<JointVector<&C::SetUniversalJointAxis1, false>::Run<NativeCall>>},
    {287, Native<JointVector<&C::SetUniversalJointAxis2, false>::Run<NativeCall>>},
    {288, Native<JointValue<&C::SetUniversalJointAxis1AngleLimitMin, true>::Run<NativeCall>>},
    {289, Native<JointValue<&C::SetUniversalJointAxis1AngleLimitMax, true>::Run<NativeCall>>},
    {290, Native<JointValue<&C::SetUniversalJointAxis1AngleLimitERP, false>::Run<NativeCall>>},
    {291, Native<JointValue<&C::SetUniversalJointAxis1AngleLimitCFM, false>::Run<NativeCall>>},
    {292, Native<JointValue<&C::SetUniversalJointAxis2AngleLimitMin, true>::Run<NativeCall>>},
    {293, Native<JointValue<&C::SetUniversalJointAxis2AngleLimitMax, true>::Run<NativeCall>>},
    {294, Native<JointValue<&C::SetUniversalJointAxis2AngleLimitERP, false>::Run<NativeCall>>},
    {295, Native<JointValue<&C::SetUniversalJointAxis2AngleLimitCFM, false>::Run<NativeCall>>},
    {296, Native<GetLastCollisionContactObjectAt<NativeCall>>},
    {299, Native<JointValue<&C::SetSliderJointAxisExtensionLimitMin, false>::Run<NativeCall>>},
    {300, Native<JointValue<&C::SetSliderJointAxisExtensionLimitMax, false>::Run<NativeCall>>},
    {301, Native<JointValue<&C::SetSliderJointAxisExtensionLimitERP, false>::Run<NativeCall>>},
    {302, Native<JointValue<&C::SetSliderJointAxisExtensionLimitCFM, false>::Run<NativeCall>>},
    {303, Native<JointValue<&C::SetSliderJointAxisExtensionLimitBounce, false>::Run<NativeCall>>},
    {304, Native<SetSwitch<&C::SetKinematic>::Run<NativeCall>>},
    {305, Native<HasOption<kDYNOptionKinematic, false>::Run<NativeCall>>},
    {306, Native<SetCollisionBit<&C::SetCollisionCategoryBit>::Run<NativeCall>>},
    {307, Native<GetCollisionBit<&C::GetCollisionCategoryBits>::Run<NativeCall>>},
    {308, Native<SetCollisionBit<&C::SetCollisionMaskBit>::Run<NativeCall>>},
    {309, Native<GetCollisionBit<&C::GetCollisionMaskBits>::Run<NativeCall>>},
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
