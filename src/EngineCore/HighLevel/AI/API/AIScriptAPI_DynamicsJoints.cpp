// The dynamics package's joints: creating and destroying them under the CRC-32 of their name, and their anchors,
// axes, limits, suspension and motor. The controller keeps anchors and axes in the object's local space and
// clamps every value it takes; angles cross from degrees to radians here.
#include <lua.hpp>

#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_DynamicsFunctions.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/LowLevel/Core/Base/CRC32.h"
#include "EngineCore/LowLevel/Core/Math/Transform.h"

namespace Nalvora {
namespace EngineCore {
namespace Dynamics {

namespace {

// One degree in radians, as a 32-bit float.
constexpr float kRadiansPerDegree = 0.017453292f;

// The key of the joint name argument: the CRC-32 of its text; a value that is no string or number hashes as the
// empty text.
uint32_t JointKeyArgument(lua_State* state, int index) {
    const char* name = ReadScriptString(state, index);
    return CRC32::ComputeText(name != nullptr ? name : "", 0);
}

// The other object of a joint (argument 2) when it has a dynamics controller, else null.
Object* OtherWithController(lua_State* state) {
    Object* other = ObjectArgument(state, 2);
    return other != nullptr && other->GetDYNController() != nullptr ? other : nullptr;
}

int PushCreated(lua_State* state, bool (DYNController::*create)(uint32_t, Object*), Object* other) {
    DYNController* controller = ControllerArgument(state);
    lua_pushboolean(state, controller != nullptr && (controller->*create)(JointKeyArgument(state, 3), other));
    return 1;
}

}  // namespace

// A ball joint to an object without a controller holds on to the world.
int CreateBallJoint(lua_State* state) {
    return PushCreated(state, &DYNController::CreateBallJoint, OtherWithController(state));
}

int CreateSliderJoint(lua_State* state) {
    return PushCreated(state, &DYNController::CreateSliderJoint, ObjectArgument(state, 2));
}

int CreateHingeJoint(lua_State* state) {
    return PushCreated(state, &DYNController::CreateHingeJoint, ObjectArgument(state, 2));
}

// A hinge-2 joint needs a second body: false without another object that has a controller.
int CreateHinge2Joint(lua_State* state) {
    Object* other = OtherWithController(state);
    if (other == nullptr) {
        lua_pushboolean(state, 0);
        return 1;
    }
    return PushCreated(state, &DYNController::CreateHinge2Joint, other);
}

int CreateUniversalJoint(lua_State* state) {
    return PushCreated(state, &DYNController::CreateUniversalJoint, ObjectArgument(state, 2));
}

int DestroyJoint(lua_State* state) {
    if (DYNController* controller = ControllerArgument(state)) controller->DestroyJoint(JointKeyArgument(state, 2));
    return 0;
}

int SetJointVector(lua_State* state, JointVectorSetter setter, bool isPoint) {
    DYNController* controller = ControllerArgument(state);
    if (controller == nullptr) return 0;
    const Transform& transform = controller->GetOwner()->GetTransform();
    Vector3 v = VectorArguments(state, 3);
    // Scale never applies: the controller keeps the object's unscaled frame.
    switch (ReadScriptInteger(state, 6)) {
        case kGlobalSpace:
            transform.GlobalToLocal(v, isPoint, true, false, false);
            break;
        case kParentSpace:
            transform.ParentToLocal(v, isPoint, true, false);
            break;
        default:
            break;
    }
    (controller->*setter)(JointKeyArgument(state, 2), v);
    return 0;
}

int SetJointValue(lua_State* state, JointValueSetter setter, bool isAngle) {
    DYNController* controller = ControllerArgument(state);
    if (controller == nullptr) return 0;
    const float value = ReadScriptNumber(state, 3);
    (controller->*setter)(JointKeyArgument(state, 2), isAngle ? value * kRadiansPerDegree : value);
    return 0;
}

}  // namespace Dynamics
}  // namespace EngineCore
}  // namespace Nalvora
