// The object package's transforms: translation, rotation and scale read and set in global, parent and local
// space, turns towards targets, conversions of points and directions between spaces, the inheritance options
// and the binding to a joint of the parent's skeleton.
//
// Angles cross in degrees. A script quaternion (x, y, z, w) is the engine's with w negated; Euler and
// axis-angle input is converted with w negated, yaw, pitch and roll with w kept. Numbers pass on unchecked:
// the transform takes what the script gives.
#include <lua.hpp>

#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_ObjectFunctions.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/LowLevel/Core/Base/CRC32.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXSkeleton.h"
#include "EngineCore/LowLevel/Graphics/GFXSkinningData.h"

namespace Nalvora {
namespace EngineCore {
namespace ObjectPackage {

namespace {

constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kRadiansToDegrees = 57.29578f;

Vector3 VectorArguments(lua_State* state, int index) {
    return Vector3(ReadScriptNumber(state, index), ReadScriptNumber(state, index + 1),
                   ReadScriptNumber(state, index + 2));
}

int PushVector(lua_State* state, const Vector3& v) { return PushScriptNumbers(state, v.x, v.y, v.z); }

// A factor held inside [0, 1] (NaN gives 0).
float UnitFactor(float factor) { return factor >= 1.0f ? 1.0f : factor > 0.0f ? factor : 0.0f; }

// --- Rotations from script arguments, from the position on ---

Quaternion EulerArguments(lua_State* state, int index) {
    const Vector3 angles = VectorArguments(state, index) * kDegreesToRadians;
    Quaternion q;
    q.SetEulerAngles(angles.x, angles.y, angles.z);
    q.w = -q.w;
    return q;
}

Quaternion YawPitchRollArguments(lua_State* state, int index) {
    const Vector3 angles = VectorArguments(state, index) * kDegreesToRadians;
    Quaternion q;
    q.SetYawPitchRoll(angles.x, angles.y, angles.z);
    return q;
}

// Axis x, y, z then the angle.
Quaternion AxisAngleArguments(lua_State* state, int index) {
    Quaternion q;
    q.SetAxisAngle(VectorArguments(state, index), ReadScriptNumber(state, index + 3) * kDegreesToRadians);
    q.w = -q.w;
    return q;
}

// x, y, z, w of a script quaternion; normalised unless nearly zero (the zero quaternion stays).
Quaternion QuaternionArguments(lua_State* state, int index) {
    Quaternion q(ReadScriptNumber(state, index), ReadScriptNumber(state, index + 1),
                 ReadScriptNumber(state, index + 2), -ReadScriptNumber(state, index + 3));
    return q.Normalize();
}

using RotationReader = Quaternion (*)(lua_State* state, int index);

// The number of arguments each reader takes.
template <RotationReader Reader>
constexpr int kRotationArguments = Reader == AxisAngleArguments || Reader == QuaternionArguments ? 4 : 3;

bool HasParentLink(const Transform& transform) {
    return (transform.flags & kTransformFlagHasParent) != 0 && transform.parent != nullptr;
}

}  // namespace

// --- Options and joints ---

int SetTransformOption(lua_State* state) {
    Object* object = ObjectArgument(state, 1);
    if (object == nullptr) {
        lua_pushboolean(state, 0);
        return 1;
    }
    const int32_t option = ReadScriptInteger(state, 2);
    const bool enable = ReadScriptBoolean(state, 3);
    Transform& transform = object->GetTransform();
    const uint32_t flags = transform.flags;
    // Scale inheritance needs rotation inheritance, which needs translation inheritance.
    bool isAccepted = false;
    uint32_t flag = 0;
    switch (option) {
        case kTransformOptionInheritsParentTranslation:
            flag = kTransformFlagInheritsTranslation;
            isAccepted = enable || (flags & (kTransformFlagInheritsRotation | kTransformFlagInheritsScale)) !=
                                       (kTransformFlagInheritsRotation | kTransformFlagInheritsScale);
            break;
        case kTransformOptionInheritsParentRotation:
            flag = kTransformFlagInheritsRotation;
            isAccepted = enable ? (flags & kTransformFlagInheritsTranslation) != 0
                                : (flags & kTransformFlagInheritsScale) == 0;
            break;
        case kTransformOptionInheritsParentScale:
            flag = kTransformFlagInheritsScale;
            isAccepted = !enable || (flags & (kTransformFlagInheritsTranslation | kTransformFlagInheritsRotation)) ==
                                        (kTransformFlagInheritsTranslation | kTransformFlagInheritsRotation);
            break;
        case kTransformOptionTranslationAffectedByParentRotation:
            flag = kTransformFlagTranslationFollowsParentRotation;
            isAccepted = true;
            break;
        case kTransformOptionTranslationAffectedByParentScale:
            flag = kTransformFlagTranslationFollowsParentScale;
            isAccepted = true;
            break;
        default:
            break;
    }
    if (isAccepted) {
        transform.flags = enable ? flags | flag : flags & ~flag;
        transform.Invalidate();
    }
    MarkChanged(*object);
    lua_pushboolean(state, isAccepted ? 1 : 0);
    return 1;
}

int GetTransformOption(lua_State* state) {
    const Object* object = ObjectArgument(state, 1);
    const int32_t option = ReadScriptInteger(state, 2);
    const bool isKnown = option >= kTransformOptionInheritsParentTranslation &&
                         option <= kTransformOptionTranslationAffectedByParentScale;
    lua_pushboolean(state, object != nullptr && isKnown &&
                               object->GetTransform().HasFlag(TransformOptionFlag(static_cast<TransformOption>(option))));
    return 1;
}

int BindTransformToParentSkeletonJoint(lua_State* state) {
    Object* object = ObjectArgument(state, 1);
    const Object* parent = object != nullptr && (object->GetFlags() & kObjectHasParent) != 0 ? object->GetParent()
                                                                                              : nullptr;
    const ObjectShapeAttributes* shape =
        parent != nullptr && parent->HasType(kTypeShape) ? parent->GetShapeAttributes() : nullptr;
    const GFXMeshInstance* instance = shape != nullptr ? shape->GetMeshInstance() : nullptr;
    const GFXSkinningData* skinning = instance != nullptr ? instance->GetSkinningData() : nullptr;
    const GFXSkeleton* skeleton = skinning != nullptr ? skinning->GetSkeleton() : nullptr;
    if (skeleton == nullptr) {
        lua_pushboolean(state, 0);
        return 1;
    }
    size_t length = 0;
    const char* name = lua_tolstring(state, 2, &length);
    const uint32_t key = CRC32::Compute(name != nullptr ? static_cast<uint32_t>(length) : 0, name != nullptr ? name : "");
    uint32_t joint = 0;
    const bool isFound = skeleton->FindJoint(key, joint);
    if (isFound) object->SetParentSkeletonJoint(key);
    lua_pushboolean(state, isFound ? 1 : 0);
    return 1;
}

int UnbindTransformFromParentSkeletonJoint(lua_State* state) {
    if (Object* object = ObjectArgument(state, 1)) object->SetParentSkeletonJoint(Object::kNoParentJoint);
    return 0;
}

// --- Getters ---

int GetTranslation(lua_State* state) {
    const Object* object = ObjectArgument(state, 1);
    return PushVector(state, object != nullptr ? object->GetTransform().GetTranslation(SpaceArgument(state, 2))
                                               : Vector3());
}

int GetRotation(lua_State* state) {
    const Object* object = ObjectArgument(state, 1);
    if (object == nullptr) return PushScriptNumbers(state, 0.0f, 0.0f, 0.0f);
    Quaternion q = object->GetTransform().GetRotation(SpaceArgument(state, 2));
    q.w = -q.w;
    Vector3 angles;
    q.GetEulerAngles(angles);
    return PushVector(state, angles * kRadiansToDegrees);
}

int GetRotationQuaternion(lua_State* state) {
    const Object* object = ObjectArgument(state, 1);
    if (object == nullptr) return PushScriptNumbers(state, 0.0f, 0.0f, 0.0f, 1.0f);
    const Quaternion q = object->GetTransform().GetRotation(SpaceArgument(state, 2));
    return PushScriptNumbers(state, q.x, q.y, q.z, -q.w);
}

int GetScale(lua_State* state) {
    const Object* object = ObjectArgument(state, 1);
    return PushVector(state, object != nullptr ? object->GetTransform().scale : Vector3(1.0f, 1.0f, 1.0f));
}

template <Vector3 (Transform::*Axis)(TransformSpace) const, bool Negated>
int GetAxis(lua_State* state) {
    const Object* object = ObjectArgument(state, 1);
    if (object == nullptr) return PushScriptNumbers(state, 0.0f, 0.0f, 0.0f);
    const Vector3 axis = (object->GetTransform().*Axis)(SpaceArgument(state, 2));
    return PushVector(state, Negated ? -axis : axis);
}

int GetDirection(lua_State* state) { return GetAxis<&Transform::GetZAxis, true>(state); }
int GetXAxis(lua_State* state) { return GetAxis<&Transform::GetXAxis, false>(state); }
int GetYAxis(lua_State* state) { return GetAxis<&Transform::GetYAxis, false>(state); }
int GetZAxis(lua_State* state) { return GetAxis<&Transform::GetZAxis, false>(state); }

// --- Translation ---

int ResetTranslation(lua_State* state) {
    if (Object* object = ObjectArgument(state, 1)) {
        object->GetTransform().SetTranslation(Vector3(), SpaceArgument(state, 2));
        MarkChanged(*object);
    }
    return 0;
}

int MatchTranslation(lua_State* state) {
    Object* object = ObjectArgument(state, 1);
    const Object* other = ObjectArgument(state, 2);
    if (object == nullptr || other == nullptr) return 0;
    const TransformSpace space = SpaceArgument(state, 3);
    object->GetTransform().SetTranslation(other->GetTransform().GetTranslation(space), space);
    MarkChanged(*object);
    return 0;
}

int SetTranslation(lua_State* state) {
    if (Object* object = ObjectArgument(state, 1)) {
        object->GetTransform().SetTranslation(VectorArguments(state, 2), SpaceArgument(state, 5));
        MarkChanged(*object);
    }
    return 0;
}

int Translate(lua_State* state) {
    if (Object* object = ObjectArgument(state, 1)) {
        object->GetTransform().Translate(VectorArguments(state, 2), SpaceArgument(state, 5));
        MarkChanged(*object);
    }
    return 0;
}

int TranslateTo(lua_State* state) {
    Object* object = ObjectArgument(state, 1);
    if (object == nullptr) return 0;
    const TransformSpace space = SpaceArgument(state, 5);
    Transform& transform = object->GetTransform();
    const Vector3 current = transform.GetTranslation(space);
    transform.SetTranslation(current + (VectorArguments(state, 2) - current) * UnitFactor(ReadScriptNumber(state, 6)),
                             space);
    MarkChanged(*object);
    return 0;
}

// --- Rotation ---

int ResetRotation(lua_State* state) {
    if (Object* object = ObjectArgument(state, 1)) {
        object->GetTransform().SetRotation(Quaternion(), SpaceArgument(state, 2));
        MarkChanged(*object);
    }
    return 0;
}

int MatchRotation(lua_State* state) {
    Object* object = ObjectArgument(state, 1);
    const Object* other = ObjectArgument(state, 2);
    if (object == nullptr || other == nullptr) return 0;
    const TransformSpace space = SpaceArgument(state, 3);
    object->GetTransform().SetRotation(other->GetTransform().GetRotation(space), space);
    MarkChanged(*object);
    return 0;
}

// (hObject, rotation..., kSpace): SetRotation or Rotate with the rotation the reader makes.
template <RotationReader Reader, bool Relative>
int ApplyRotation(lua_State* state) {
    Object* object = ObjectArgument(state, 1);
    if (object == nullptr) return 0;
    const Quaternion q = Reader(state, 2);
    const TransformSpace space = SpaceArgument(state, 2 + kRotationArguments<Reader>);
    if (Relative) {
        object->GetTransform().Rotate(q, space);
    } else {
        object->GetTransform().SetRotation(q, space);
    }
    MarkChanged(*object);
    return 0;
}

int SetRotation(lua_State* state) { return ApplyRotation<EulerArguments, false>(state); }
int SetRotationYPR(lua_State* state) { return ApplyRotation<YawPitchRollArguments, false>(state); }
int SetRotationAxisAngle(lua_State* state) { return ApplyRotation<AxisAngleArguments, false>(state); }
int SetRotationQuaternion(lua_State* state) { return ApplyRotation<QuaternionArguments, false>(state); }
int Rotate(lua_State* state) { return ApplyRotation<EulerArguments, true>(state); }
int RotateYPR(lua_State* state) { return ApplyRotation<YawPitchRollArguments, true>(state); }
int RotateAxisAngle(lua_State* state) { return ApplyRotation<AxisAngleArguments, true>(state); }
int RotateQuaternion(lua_State* state) { return ApplyRotation<QuaternionArguments, true>(state); }

// (hObject, rotation..., kSpace, nFactor): from the rotation in the space towards the target.
template <RotationReader Reader>
int TurnTo(lua_State* state) {
    Object* object = ObjectArgument(state, 1);
    if (object == nullptr) return 0;
    const Quaternion target = Reader(state, 2);
    const int spaceIndex = 2 + kRotationArguments<Reader>;
    const TransformSpace space = SpaceArgument(state, spaceIndex);
    Transform& transform = object->GetTransform();
    transform.SlerpRotation(transform.GetRotation(space), target, space, ReadScriptNumber(state, spaceIndex + 1));
    MarkChanged(*object);
    return 0;
}

int RotateTo(lua_State* state) { return TurnTo<EulerArguments>(state); }
int RotateToYPR(lua_State* state) { return TurnTo<YawPitchRollArguments>(state); }
int RotateToAxisAngle(lua_State* state) { return TurnTo<AxisAngleArguments>(state); }
int RotateToQuaternion(lua_State* state) { return TurnTo<QuaternionArguments>(state); }

int RotateAround(lua_State* state) {
    if (Object* object = ObjectArgument(state, 1)) {
        object->GetTransform().RotateAround(VectorArguments(state, 2), EulerArguments(state, 5), SpaceArgument(state, 8));
        MarkChanged(*object);
    }
    return 0;
}

int LookAt(lua_State* state) {
    if (Object* object = ObjectArgument(state, 1)) {
        object->GetTransform().LookAt(VectorArguments(state, 2), Vector3(0.0f, 1.0f, 0.0f), ReadScriptNumber(state, 6),
                                      SpaceArgument(state, 5));
        MarkChanged(*object);
    }
    return 0;
}

int LookAtWithUp(lua_State* state) {
    if (Object* object = ObjectArgument(state, 1)) {
        object->GetTransform().LookAt(VectorArguments(state, 2), VectorArguments(state, 5), ReadScriptNumber(state, 9),
                                      SpaceArgument(state, 8));
        MarkChanged(*object);
    }
    return 0;
}

// --- Scale ---

namespace {

void StoreScale(Object& object, const Vector3& scale) {
    Transform& transform = object.GetTransform();
    transform.scale = scale;
    transform.flags |= kTransformFlagScale;
    transform.Invalidate();
    MarkChanged(object);
}

}  // namespace

int SetUniformScale(lua_State* state) {
    if (Object* object = ObjectArgument(state, 1)) {
        const float scale = ReadScriptNumber(state, 2);
        StoreScale(*object, Vector3(scale, scale, scale));
    }
    return 0;
}

int SetScale(lua_State* state) {
    if (Object* object = ObjectArgument(state, 1)) StoreScale(*object, VectorArguments(state, 2));
    return 0;
}

// --- Conversions between spaces ---

namespace {

// (hObject, x, y, z, kSrcSpace, kDstSpace): the input itself for a bad handle, equal spaces and other values.
int Convert(lua_State* state, bool isPoint) {
    Vector3 v = VectorArguments(state, 2);
    const Object* object = ObjectArgument(state, 1);
    if (object == nullptr) return PushVector(state, v);
    const Transform& transform = object->GetTransform();
    const int32_t from = ReadScriptInteger(state, 5);
    const int32_t to = ReadScriptInteger(state, 6);
    // Points move with every step; directions skip translation and scale.
    const bool translation = isPoint, rotation = true, scale = isPoint, shear = true;
    if (from == kGlobalSpace && to == kParentSpace) {
        transform.GlobalToParent(v, translation, rotation, scale, shear);
    } else if (from == kGlobalSpace && to == kLocalSpace) {
        transform.GlobalToLocal(v, translation, rotation, scale, shear);
    } else if (from == kParentSpace && to == kGlobalSpace) {
        if (HasParentLink(transform)) transform.parent->LocalToGlobal(v, translation, rotation, scale, shear);
    } else if (from == kParentSpace && to == kLocalSpace) {
        transform.ParentToLocal(v, translation, rotation, scale);
    } else if (from == kLocalSpace && to == kGlobalSpace) {
        transform.LocalToGlobal(v, translation, rotation, scale, shear);
    } else if (from == kLocalSpace && to == kParentSpace) {
        transform.LocalToParent(v, translation, rotation, scale, shear);
    }
    return PushVector(state, v);
}

}  // namespace

int TransformVector(lua_State* state) { return Convert(state, false); }
int TransformPoint(lua_State* state) { return Convert(state, true); }

// --- Older entries: (hObject, first value x3, unused, second value x3, kSpace, nFactor) ---

int InterpolateTranslation(lua_State* state) {
    Object* object = ObjectArgument(state, 1);
    if (object == nullptr) return 0;
    const Vector3 from = VectorArguments(state, 2);
    const Vector3 to = VectorArguments(state, 6);
    object->GetTransform().SetTranslation(from + (to - from) * UnitFactor(ReadScriptNumber(state, 10)),
                                          SpaceArgument(state, 9));
    MarkChanged(*object);
    return 0;
}

int InterpolateRotation(lua_State* state) {
    Object* object = ObjectArgument(state, 1);
    if (object == nullptr) return 0;
    object->GetTransform().SlerpRotation(EulerArguments(state, 2), EulerArguments(state, 6), SpaceArgument(state, 9),
                                         ReadScriptNumber(state, 10));
    MarkChanged(*object);
    return 0;
}

}  // namespace ObjectPackage
}  // namespace EngineCore
}  // namespace Nalvora
