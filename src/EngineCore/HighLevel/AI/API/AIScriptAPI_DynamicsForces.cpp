// The dynamics package's forces, torques, impulses and velocities: vectors a script gives in global, parent or
// local space reach the controller in global space, and the velocities it keeps come back in the space asked.
// Only rotations turn them: they are directions, never moved or scaled.
#include <lua.hpp>

#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_DynamicsFunctions.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/LowLevel/Core/Math/Transform.h"

namespace Nalvora {
namespace EngineCore {
namespace Dynamics {

namespace {

// The vector of arguments 2 to 4, in the space of argument 5 (0 global, 1 parent, 2 local; any other value
// global), turned into global space. A parent-space vector of an object without a parent is global already.
Vector3 GlobalVectorArgument(lua_State* state, const Object& object) {
    Vector3 v = VectorArguments(state, 2);
    switch (ReadScriptInteger(state, 5)) {
        case kParentSpace:
            if (const Object* parent = object.GetParent()) {
                parent->GetTransform().LocalToGlobal(v, false, true, false, false);
            }
            break;
        case kLocalSpace:
            object.GetTransform().LocalToGlobal(v, false, true, false, false);
            break;
        default:
            break;
    }
    return v;
}

// The controller's vector (global space) turned into the space of argument 2.
Vector3 VectorInSpace(lua_State* state, const Object& object, Vector3 v) {
    switch (ReadScriptInteger(state, 2)) {
        case kParentSpace:
            object.GetTransform().GlobalToParent(v, false, true, false, false);
            break;
        case kLocalSpace:
            object.GetTransform().GlobalToLocal(v, false, true, false, false);
            break;
        default:
            break;
    }
    return v;
}

// Hands the global vector of the arguments to the controller operation.
int PassGlobalVector(lua_State* state, void (DYNController::*operation)(const Vector3&)) {
    if (DYNController* controller = ControllerArgument(state)) {
        (controller->*operation)(GlobalVectorArgument(state, *controller->GetOwner()));
    }
    return 0;
}

int PushVelocity(lua_State* state, const Vector3& (DYNController::*velocity)() const) {
    const DYNController* controller = ControllerArgument(state);
    PushVector(state, controller != nullptr ? VectorInSpace(state, *controller->GetOwner(), (controller->*velocity)())
                                            : Vector3());
    return 3;
}

}  // namespace

int AddForce(lua_State* state) { return PassGlobalVector(state, &DYNController::AddForce); }
int AddTorque(lua_State* state) { return PassGlobalVector(state, &DYNController::AddTorque); }
int AddLinearImpulse(lua_State* state) { return PassGlobalVector(state, &DYNController::AddLinearImpulse); }
int AddAngularImpulse(lua_State* state) { return PassGlobalVector(state, &DYNController::AddAngularImpulse); }
int SetLinearVelocity(lua_State* state) { return PassGlobalVector(state, &DYNController::SetLinearVelocity); }
int SetAngularVelocity(lua_State* state) { return PassGlobalVector(state, &DYNController::SetAngularVelocity); }
int GetLinearVelocity(lua_State* state) { return PushVelocity(state, &DYNController::GetLinearVelocity); }
int GetAngularVelocity(lua_State* state) { return PushVelocity(state, &DYNController::GetAngularVelocity); }

int GetLinearSpeed(lua_State* state) {
    const DYNController* controller = ControllerArgument(state);
    lua_pushnumber(state, controller != nullptr ? controller->GetLinearVelocity().GetLength() : 0.0f);
    return 1;
}

}  // namespace Dynamics
}  // namespace EngineCore
}  // namespace Nalvora
