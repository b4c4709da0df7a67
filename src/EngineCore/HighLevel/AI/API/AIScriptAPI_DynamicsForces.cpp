// The dynamics package's forces, torques, impulses and velocities: vectors a script gives in global, parent or
// local space reach the controller in global space, and the velocities it keeps come back in the space asked.
// Only rotations turn them: they are directions, never moved or scaled. Each body serves the script function
// and its native.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_DynamicsFunctions.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/LowLevel/Core/Math/Transform.h"

namespace Nalvora {
namespace EngineCore {
namespace Dynamics {

namespace {

// The vector of arguments 2 to 4, in the space of argument 5 (truncated: 0 global, 1 parent, 2 local; any other
// value global, as the object package reads spaces), turned into global space. A parent-space vector of an
// object without a parent is global already.
template <class Call>
[[gnu::always_inline]] inline Vector3 GlobalVectorArgument(const Call& call, const Object& object) {
    Vector3 v = call.Vector(2);
    switch (call.Space(5)) {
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
template <class Call>
[[gnu::always_inline]] inline Vector3 VectorInSpace(const Call& call, const Object& object, Vector3 v) {
    switch (call.Space(2)) {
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
template <class Call>
[[gnu::always_inline]] inline int PassGlobalVector(Call& call, void (DYNController::*operation)(const Vector3&)) {
    if (Object* object = BodyObjectOf(call)) {
        (object->GetDYNController()->*operation)(GlobalVectorArgument(call, *object));
    }
    return call.ReturnNothing();
}

template <class Call>
[[gnu::always_inline]] inline int ReturnVelocity(Call& call, const Vector3& (DYNController::*velocity)() const) {
    const Object* object = BodyObjectOf(call);
    return call.ReturnVector(object != nullptr ? VectorInSpace(call, *object, (object->GetDYNController()->*velocity)())
                                               : Vector3());
}

}  // namespace

template <class Call>
int AddForce(Call& call) {
    return PassGlobalVector(call, &DYNController::AddForce);
}
template <class Call>
int AddTorque(Call& call) {
    return PassGlobalVector(call, &DYNController::AddTorque);
}
template <class Call>
int AddLinearImpulse(Call& call) {
    return PassGlobalVector(call, &DYNController::AddLinearImpulse);
}
template <class Call>
int AddAngularImpulse(Call& call) {
    return PassGlobalVector(call, &DYNController::AddAngularImpulse);
}
template <class Call>
int SetLinearVelocity(Call& call) {
    return PassGlobalVector(call, &DYNController::SetLinearVelocity);
}
template <class Call>
int SetAngularVelocity(Call& call) {
    return PassGlobalVector(call, &DYNController::SetAngularVelocity);
}
template <class Call>
int GetLinearVelocity(Call& call) {
    return ReturnVelocity(call, &DYNController::GetLinearVelocity);
}
template <class Call>
int GetAngularVelocity(Call& call) {
    return ReturnVelocity(call, &DYNController::GetAngularVelocity);
}

template <class Call>
int GetLinearSpeed(Call& call) {
    const DYNController* controller = ControllerOf(call);
    return call.ReturnNumber(controller != nullptr ? controller->GetLinearVelocity().GetLength() : 0.0f);
}

template int AddForce(ScriptCall&);
template int AddTorque(ScriptCall&);
template int AddLinearImpulse(ScriptCall&);
template int AddAngularImpulse(ScriptCall&);
template int SetLinearVelocity(ScriptCall&);
template int SetAngularVelocity(ScriptCall&);
template int GetLinearVelocity(ScriptCall&);
template int GetAngularVelocity(ScriptCall&);
template int GetLinearSpeed(ScriptCall&);

}  // namespace Dynamics

namespace {

[[gnu::noinline]] int AddForceThroughBody(int count, const Q3VX::AIVariable* arguments, Q3VX::AIVariable* results) {
    NativeCall call(count, arguments, results);
    return Dynamics::AddForce(call);
}

[[gnu::noinline]] int GetLinearVelocityThroughBody(int count, const Q3VX::AIVariable* arguments,
                                                  Q3VX::AIVariable* results) {
    NativeCall call(count, arguments, results);
    return Dynamics::GetLinearVelocity(call);
}

inline bool IsNumber(const Q3VX::AIVariable& value) { return value.GetType() == Q3VX::AIVariable::kTypeNumber; }

}  // namespace

// The usual calls are answered without a stack frame: a body's handle and numbers, a global force, a velocity
// asked in global space or in the local space of an object without a parent. Any other call goes through the
// shared body, which gives the same.
template <>
int NativeEntry<Dynamics::AddForce<NativeCall>>(int count, const Q3VX::AIVariable* arguments,
                                                               Q3VX::AIVariable* results) {
    const NativeArguments in(count, arguments);
    const Object* object = in.ReadHandleObject<Object>(1, kAIHandleKindObject);
    if (object == nullptr || object->GetDYNController() == nullptr || in.GetCount() < 5 ||
        !IsNumber(arguments[1]) || !IsNumber(arguments[2]) || !IsNumber(arguments[3]) || !IsNumber(arguments[4])) {
        return AddForceThroughBody(count, arguments, results);
    }
    const TransformSpace space = SpaceFromNumber(arguments[4].GetNumberValue());
    if (space == kParentSpace || space == kLocalSpace) return AddForceThroughBody(count, arguments, results);
    object->GetDYNController()->AddForce(
        Vector3(arguments[1].GetNumberValue(), arguments[2].GetNumberValue(), arguments[3].GetNumberValue()));
    return 0;
}

template <>
int NativeEntry<Dynamics::GetLinearVelocity<NativeCall>>(int count,
                                                                        const Q3VX::AIVariable* arguments,
                                                                        Q3VX::AIVariable* results) {
    const NativeArguments in(count, arguments);
    const Object* object = in.ReadHandleObject<Object>(1, kAIHandleKindObject);
    if (object == nullptr || object->GetDYNController() == nullptr || in.GetCount() < 2 || !IsNumber(arguments[1])) {
        return GetLinearVelocityThroughBody(count, arguments, results);
    }
    const TransformSpace space = SpaceFromNumber(arguments[1].GetNumberValue());
    const Transform& transform = object->GetTransform();
    Vector3 v = object->GetDYNController()->GetLinearVelocity();
    if (space == kParentSpace || (space == kLocalSpace && transform.HasFlag(kTransformFlagHasParent))) {
        return GetLinearVelocityThroughBody(count, arguments, results);
    }
    // Transform::GlobalToLocal of a direction, turned only, on a transform without a parent.
    if (space == kLocalSpace && !v.IsZero() && transform.HasFlag(kTransformFlagRotation)) {
        v = transform.rotation.RotateVector(v);
    }
    NativeResults out(results);
    out.WriteNumber(v.x);
    out.WriteNumber(v.y);
    out.WriteNumber(v.z);
    return out.GetCount();
}

// The natives, made here with their bodies inlined: plug-ins call them on many bodies each frame.
template int NativeEntry<Dynamics::AddTorque<NativeCall>>(int, const Q3VX::AIVariable*, Q3VX::AIVariable*);
template int NativeEntry<Dynamics::AddLinearImpulse<NativeCall>>(int, const Q3VX::AIVariable*, Q3VX::AIVariable*);
template int NativeEntry<Dynamics::AddAngularImpulse<NativeCall>>(int, const Q3VX::AIVariable*, Q3VX::AIVariable*);
template int NativeEntry<Dynamics::SetLinearVelocity<NativeCall>>(int, const Q3VX::AIVariable*, Q3VX::AIVariable*);
template int NativeEntry<Dynamics::SetAngularVelocity<NativeCall>>(int, const Q3VX::AIVariable*, Q3VX::AIVariable*);
template int NativeEntry<Dynamics::GetAngularVelocity<NativeCall>>(int, const Q3VX::AIVariable*, Q3VX::AIVariable*);
template int NativeEntry<Dynamics::GetLinearSpeed<NativeCall>>(int, const Q3VX::AIVariable*, Q3VX::AIVariable*);

}  // namespace EngineCore
}  // namespace Nalvora
