// The dynamics package's functions kept outside its table's file: forces, impulses and velocities
// (AIScriptAPI_DynamicsForces.cpp) and joints (AIScriptAPI_DynamicsJoints.cpp), with the argument readers they
// share with the body and property functions (AIScriptAPI_Dynamics.cpp, which holds the table). Every function
// takes an object handle first; an invalid handle, or an object without a dynamics controller, gives the
// function's default. Main thread only (inside AI calls).
#pragma once

#include <cstdint>

#include "EngineCore/HighLevel/Dynamics/DYNController.h"

struct lua_State;

namespace Nalvora {
namespace EngineCore {

class Object;

namespace Dynamics {

// The object of the handle argument, or null for a handle of another kind or no handle.
Object* ObjectArgument(lua_State* state, int index);
// The dynamics controller of the object of the first argument, or null.
DYNController* ControllerArgument(lua_State* state);
// Three number arguments from the position on.
Vector3 VectorArguments(lua_State* state, int index);
void PushVector(lua_State* state, const Vector3& v);

// --- Forces, impulses and velocities: (hObject, x, y, z, kSpace) in, velocities out in kSpace ---
int AddForce(lua_State* state);
int AddTorque(lua_State* state);
int AddLinearImpulse(lua_State* state);
int AddAngularImpulse(lua_State* state);
int SetLinearVelocity(lua_State* state);
int SetAngularVelocity(lua_State* state);
int GetLinearVelocity(lua_State* state);
int GetAngularVelocity(lua_State* state);
int GetLinearSpeed(lua_State* state);

// --- Joints, keyed by the CRC-32 of their name ---
int CreateBallJoint(lua_State* state);
int CreateSliderJoint(lua_State* state);
int CreateHingeJoint(lua_State* state);
int CreateHinge2Joint(lua_State* state);
int CreateUniversalJoint(lua_State* state);
int DestroyJoint(lua_State* state);

using JointVectorSetter = void (DYNController::*)(uint32_t key, const Vector3& value);
using JointValueSetter = void (DYNController::*)(uint32_t key, float value);
// (hObject, sJointName, x, y, z, kSpace): the vector turned into the object's local space (a point with the
// translation, a direction without) and handed to the setter.
int SetJointVector(lua_State* state, JointVectorSetter setter, bool isPoint);
// (hObject, sJointName, n): the number, turned from degrees into radians when asked, handed to the setter.
int SetJointValue(lua_State* state, JointValueSetter setter, bool isAngle);

template <JointVectorSetter Setter, bool IsPoint>
int JointVector(lua_State* state) {
    return SetJointVector(state, Setter, IsPoint);
}
template <JointValueSetter Setter, bool IsAngle>
int JointValue(lua_State* state) {
    return SetJointValue(state, Setter, IsAngle);
}

}  // namespace Dynamics
}  // namespace EngineCore
}  // namespace Nalvora
