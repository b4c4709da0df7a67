// The dynamics package's functions kept outside its table's file: forces, impulses and velocities
// (AIScriptAPI_DynamicsForces.cpp) and joints (AIScriptAPI_DynamicsJoints.cpp), with the argument readers they
// share with the body and property functions (AIScriptAPI_Dynamics.cpp, which holds the tables). Every function
// takes an object handle first; an invalid handle, or an object without a dynamics controller, gives the
// function's default. The functions plug-ins reach too are templates over the call (ScriptCall
// or NativeCall), so that a script function and its native share one body. Main thread only
// (inside AI calls).
#pragma once

#include <cstdint>

#include "EngineCore/HighLevel/AI/API/AIScriptAPI_ObjectFunctions.h"
#include "EngineCore/HighLevel/Dynamics/DYNController.h"
#include "EngineCore/HighLevel/Object/Object.h"

namespace Nalvora {
namespace EngineCore {

namespace Dynamics {

// The object of argument 1 when it has a dynamics controller, or null: a bad handle, a handle of another kind, or
// an object without one. Inlined: every native of the package starts with it. The controller pointer alone
// tells: Object::CreateDYNController and DestroyDYNController set and clear kObjectHasDYNController with it.
template <class Call>
[[gnu::always_inline]] inline Object* BodyObjectOf(const Call& call) {
    Object* object = call.GetObject(1);
    return object != nullptr && object->GetDYNController() != nullptr ? object : nullptr;
}
// Its dynamics controller, or null.
template <class Call>
[[gnu::always_inline]] inline DYNController* ControllerOf(const Call& call) {
    const Object* object = BodyObjectOf(call);
    return object != nullptr ? object->GetDYNController() : nullptr;
}

// --- Forces, impulses and velocities: (hObject, x, y, z, kSpace) in, velocities out in kSpace ---
// Instantiated for ScriptCall in AIScriptAPI_DynamicsForces.cpp, which also makes their natives (below).
template <class Call>
int AddForce(Call& call);
template <class Call>
int AddTorque(Call& call);
template <class Call>
int AddLinearImpulse(Call& call);
template <class Call>
int AddAngularImpulse(Call& call);
template <class Call>
int SetLinearVelocity(Call& call);
template <class Call>
int SetAngularVelocity(Call& call);
template <class Call>
int GetLinearVelocity(Call& call);
template <class Call>
int GetAngularVelocity(Call& call);
template <class Call>
int GetLinearSpeed(Call& call);

// --- Joints, keyed by the CRC-32 of their name ---
// Instantiated for both calls in AIScriptAPI_DynamicsJoints.cpp.
template <class Call>
int CreateBallJoint(Call& call);
template <class Call>
int CreateSliderJoint(Call& call);
template <class Call>
int CreateHingeJoint(Call& call);
template <class Call>
int CreateHinge2Joint(Call& call);
template <class Call>
int CreateUniversalJoint(Call& call);
template <class Call>
int DestroyJoint(Call& call);

using JointVectorSetter = void (DYNController::*)(uint32_t key, const Vector3& value);
using JointValueSetter = void (DYNController::*)(uint32_t key, float value);
// (hObject, sJointName, x, y, z, kSpace): the vector turned into the object's local space (a point with the
// translation, a direction without) and handed to the setter.
template <class Call>
int SetJointVector(Call& call, JointVectorSetter setter, bool isPoint);
// (hObject, sJointName, n): the number, turned from degrees into radians when asked, handed to the setter.
template <class Call>
int SetJointValue(Call& call, JointValueSetter setter, bool isAngle);

template <JointVectorSetter Setter, bool IsPoint>
struct JointVector {
    template <class Call>
    static int Run(Call& call) {
        return SetJointVector(call, Setter, IsPoint);
    }
};
template <JointValueSetter Setter, bool IsAngle>
struct JointValue {
    template <class Call>
    static int Run(Call& call) {
        return SetJointValue(call, Setter, IsAngle);
    }
};

}  // namespace Dynamics

// The natives of the forces and velocities, made in AIScriptAPI_DynamicsForces.cpp with the bodies inlined;
// addForce and getLinearVelocity, which plug-ins call on many bodies each frame, with a fast path of their own.
template <>
int NativeEntry<Dynamics::AddForce<NativeCall>>(int, const Q3VX::AIVariable*, Q3VX::AIVariable*);
template <>
int NativeEntry<Dynamics::GetLinearVelocity<NativeCall>>(int, const Q3VX::AIVariable*, Q3VX::AIVariable*);
extern template int NativeEntry<Dynamics::AddTorque<NativeCall>>(int, const Q3VX::AIVariable*, Q3VX::AIVariable*);
extern template int NativeEntry<Dynamics::AddLinearImpulse<NativeCall>>(int, const Q3VX::AIVariable*, Q3VX::AIVariable*);
extern template int NativeEntry<Dynamics::AddAngularImpulse<NativeCall>>(int, const Q3VX::AIVariable*, Q3VX::AIVariable*);
extern template int NativeEntry<Dynamics::SetLinearVelocity<NativeCall>>(int, const Q3VX::AIVariable*, Q3VX::AIVariable*);
extern template int NativeEntry<Dynamics::SetAngularVelocity<NativeCall>>(int, const Q3VX::AIVariable*, Q3VX::AIVariable*);
extern template int NativeEntry<Dynamics::GetAngularVelocity<NativeCall>>(int, const Q3VX::AIVariable*, Q3VX::AIVariable*);
extern template int NativeEntry<Dynamics::GetLinearSpeed<NativeCall>>(int, const Q3VX::AIVariable*, Q3VX::AIVariable*);

}  // namespace EngineCore
}  // namespace Nalvora
