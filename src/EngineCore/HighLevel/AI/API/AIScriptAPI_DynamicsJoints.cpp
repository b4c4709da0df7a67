// The dynamics package's joints: creating and destroying them under the CRC-32 of their name, and their anchors,
// axes, limits, suspension and motor. The controller keeps anchors and axes in the object's local space and
// clamps every value it takes (and replaces a degenerate axis before the physics library sees it); angles and
// the hinge-2 motor values cross from degrees to radians here. Each body serves the script function and its
// native alike.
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
// empty text, so nil and "" name the same joint.
template <class Call>
uint32_t JointKeyOf(const Call& call, int index) {
    const char* name = call.Text(index);
    return CRC32::ComputeText(name != nullptr ? name : "", 0);
}

// The other object of a joint (argument 2) when it has a dynamics controller, else null.
template <class Call>
Object* OtherWithController(const Call& call) {
    Object* other = call.GetObject(2);
    return other != nullptr && other->GetDYNController() != nullptr ? other : nullptr;
}

template <class Call>
int ReturnCreated(Call& call, bool (DYNController::*create)(uint32_t, Object*), Object* other) {
    DYNController* controller = ControllerOf(call);
    return call.ReturnBoolean(controller != nullptr && (controller->*create)(JointKeyOf(call, 3), other));
}

}  // namespace

// A ball joint to an object without a controller holds on to the world.
template <class Call>
int CreateBallJoint(Call& call) {
    return ReturnCreated(call, &DYNController::CreateBallJoint, OtherWithController(call));
}

template <class Call>
int CreateSliderJoint(Call& call) {
    return ReturnCreated(call, &DYNController::CreateSliderJoint, call.GetObject(2));
}

template <class Call>
int CreateHingeJoint(Call& call) {
    return ReturnCreated(call, &DYNController::CreateHingeJoint, call.GetObject(2));
}

// A hinge-2 joint needs a second body: false without another object that has a controller.
template <class Call>
int CreateHinge2Joint(Call& call) {
    Object* other = OtherWithController(call);
    if (other == nullptr) return call.ReturnBoolean(false);
    return ReturnCreated(call, &DYNController::CreateHinge2Joint, other);
}

template <class Call>
int CreateUniversalJoint(Call& call) {
    return ReturnCreated(call, &DYNController::CreateUniversalJoint, call.GetObject(2));
}

template <class Call>
int DestroyJoint(Call& call) {
    if (DYNController* controller = ControllerOf(call)) controller->DestroyJoint(JointKeyOf(call, 2));
    return call.ReturnNothing();
}

template <class Call>
int SetJointVector(Call& call, JointVectorSetter setter, bool isPoint) {
    DYNController* controller = ControllerOf(call);
    if (controller == nullptr) return call.ReturnNothing();
    const Transform& transform = controller->GetOwner()->GetTransform();
    Vector3 v = call.Vector(3);
    // Scale never applies: the controller keeps the object's unscaled frame.
    switch (call.Integer(6)) {
        case kGlobalSpace:
            transform.GlobalToLocal(v, isPoint, true, false, false);
            break;
        case kParentSpace:
            transform.ParentToLocal(v, isPoint, true, false);
            break;
        default:
            break;
    }
    (controller->*setter)(JointKeyOf(call, 2), v);
    return call.ReturnNothing();
}

template <class Call>
int SetJointValue(Call& call, JointValueSetter setter, bool isAngle) {
    DYNController* controller = ControllerOf(call);
    if (controller == nullptr) return call.ReturnNothing();
    const float value = call.Number(3);
    (controller->*setter)(JointKeyOf(call, 2), isAngle ? value * kRadiansPerDegree : value);
    return call.ReturnNothing();
}

template int CreateBallJoint(ScriptCall&);
template int CreateSliderJoint(ScriptCall&);
template int CreateHingeJoint(ScriptCall&);
template int CreateHinge2Joint(ScriptCall&);
template int CreateUniversalJoint(ScriptCall&);
template int DestroyJoint(ScriptCall&);
template int SetJointVector(ScriptCall&, JointVectorSetter, bool);
template int SetJointValue(ScriptCall&, JointValueSetter, bool);
template int CreateBallJoint(NativeCall&);
template int CreateSliderJoint(NativeCall&);
template int CreateHingeJoint(NativeCall&);
template int CreateHinge2Joint(NativeCall&);
template int CreateUniversalJoint(NativeCall&);
template int DestroyJoint(NativeCall&);
template int SetJointVector(NativeCall&, JointVectorSetter, bool);
template int SetJointValue(NativeCall&, JointValueSetter, bool);

}  // namespace Dynamics
}  // namespace EngineCore
}  // namespace Nalvora
