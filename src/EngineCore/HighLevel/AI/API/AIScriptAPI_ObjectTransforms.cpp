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

// Makes the lookup key of a name argument. The type is tested first, so only strings and numbers
// are read as text; a missing argument, nil or a table leaves the length at 0 and hashes no bytes.
// The explicit length lets zero bytes inside a Lua string count towards the key.
uint32_t ScriptCall::NameKey(int index) const {
    size_t length = 0;
    const int type = lua_type(m_state, index);
    // lua_tolstring turns a number into a string in its stack slot, so after this call the
    // argument's Lua type is string.
    const char* name = type == LUA_TSTRING || type == LUA_TNUMBER ? lua_tolstring(m_state, index, &length) : nullptr;
    return CRC32::Compute(static_cast<uint32_t>(length), name != nullptr ? name : "");
}

// The plug-in counterpart: the text is a plain C string without a length, and a position without
// text is hashed as the empty string instead of passing null on.
uint32_t NativeCall::NameKey(int position) const {
    const char* name = Text(position);
    return CRC32::ComputeText(name != nullptr ? name : "", 0);
}

namespace ObjectPackage {

namespace {

// Pi / 180 and its inverse below: 90 degrees become about 1.5708 radians, and 1.5708 radians
// become about 90 degrees again.
constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kRadiansToDegrees = 57.29578f;

// A factor held inside [0, 1] (NaN gives 0).
float UnitFactor(float factor) { return factor >= 1.0f ? 1.0f : factor > 0.0f ? factor : 0.0f; }

// --- Rotations from the arguments, from the position on ---

enum RotationForm { kEulerAngles, kYawPitchRoll, kAxisAngle, kQuaternionComponents };

// The number of arguments each form takes.
constexpr int RotationArgumentCount(RotationForm form) {
    // ApplyRotation and TurnTo add this to 2 to find the space argument: 2 + 3 = 5 after three
    // angles, 2 + 4 = 6 after an axis with its angle or a quaternion. It must agree with what
    // RotationArguments reads.
    return form == kAxisAngle || form == kQuaternionComponents ? 4 : 3;
}

// Euler angles and an axis with its angle turn w negated; yaw, pitch and roll keep it; a quaternion (x, y, z,
// w) is taken with w negated and normalised unless nearly zero (the zero quaternion stays).
template <RotationForm Form, class Call>
Quaternion RotationArguments(const Call& call, int index) {
    Quaternion q;
    if (Form == kQuaternionComponents) {
        // The sign change mirrors the one in GetRotationQuaternion: a script's (0, 0.7071, 0,
        // 0.7071) is held as (0, 0.7071, 0, -0.7071), and the getter turns w back.
        q = Quaternion(call.Number(index), call.Number(index + 1), call.Number(index + 2), -call.Number(index + 3));
        return q.Normalize();
    }
    if (Form == kAxisAngle) {
        // The axis takes three positions and the angle the fourth. Only the angle is converted;
        // the axis is handed on with the length the script gave it.
        q.SetAxisAngle(call.Vector(index), call.Number(index + 3) * kDegreesToRadians);
        q.w = -q.w;
        return q;
    }
    // All three angles are scaled at once, so (90, 0, 0) arrives below as about (1.5708, 0, 0).
    const Vector3 angles = call.Vector(index) * kDegreesToRadians;
    if (Form == kYawPitchRoll) {
        q.SetYawPitchRoll(angles.x, angles.y, angles.z);
    } else {
        q.SetEulerAngles(angles.x, angles.y, angles.z);
        // Negating w alone gives the inverse rotation, because (v, -w) and (-v, w) stand for the
        // same turn. GetRotation negates w before it extracts Euler angles, so this line and that
        // one must change together.
        q.w = -q.w;
    }
    return q;
}

// Both the flag and the pointer must agree before the parent is used; with the flag clear, the
// pointer is not considered.
bool HasParentLink(const Transform& transform) {
    return (transform.flags & kTransformFlagHasParent) != 0 && transform.parent != nullptr;
}

}  // namespace

// --- Options and joints ---

template <class Call>
int SetTransformOption(Call& call) {
    // An option is first checked against the flags as they stand, and only an accepted change is
    // written. The returned boolean tells whether the option was accepted, not whether a bit
    // really changed: enabling translation inheritance twice gives true both times.
    Object* object = call.GetObject(1);
    if (object == nullptr) return call.ReturnBoolean(false);
    const int32_t option = call.Integer(2);
    const bool enable = call.Boolean(3);
    Transform& transform = object->GetTransform();
    // The rules below and the new value work on this one copy, so they see the state before the
    // change.
    const uint32_t flags = transform.flags;
    // Scale inheritance needs rotation inheritance, which needs translation inheritance.
    bool isAccepted = false;
    // An unknown option leaves this at 0 and isAccepted false, so the flags stay untouched and the
    // caller gets false.
    uint32_t flag = 0;
    switch (option) {
        case kTransformOptionInheritsParentTranslation:
            flag = kTransformFlagInheritsTranslation;
            isAccepted = enable || (flags & (kTransformFlagInheritsRotation | kTransformFlagInheritsScale)) !=
                                       (kTransformFlagInheritsRotation | kTransformFlagInheritsScale);
            break;
        case kTransformOptionInheritsParentRotation:
            flag = kTransformFlagInheritsRotation;
            // Rotation can be switched on only after translation, and off only once scale is off.
            // Going from none to all three therefore takes the order translation, rotation, scale,
            // and going back takes the reverse.
            isAccepted = enable ? (flags & kTransformFlagInheritsTranslation) != 0
                                : (flags & kTransformFlagInheritsScale) == 0;
            break;
        case kTransformOptionInheritsParentScale:
            flag = kTransformFlagInheritsScale;
            // Switching scale off is accepted in any state; switching it on needs both other bits.
            // With translation alone set, the masked value differs from the pair and the request
            // is refused.
            isAccepted = !enable || (flags & (kTransformFlagInheritsTranslation | kTransformFlagInheritsRotation)) ==
                                        (kTransformFlagInheritsTranslation | kTransformFlagInheritsRotation);
            break;
        case kTransformOptionTranslationAffectedByParentRotation:
            flag = kTransformFlagTranslationFollowsParentRotation;
            // The two options on how the parent affects the translation depend on no other bit, so
            // either value is taken at any time.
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
        // Only the chosen bit changes; the other bits, among them the parent flag, are carried
        // over from the copy.
        transform.flags = enable ? flags | flag : flags & ~flag;
        // What the transform derived under the old flags no longer holds, so this has to follow
        // the write.
        transform.Invalidate();
    }
    MarkChanged(*object);
    return call.ReturnBoolean(isAccepted);
}

// False stands for three cases a caller cannot tell apart: the option is off, the option is
// unknown, or the handle resolves to no object.
template <class Call>
int GetTransformOption(Call& call) {
    const Object* object = call.GetObject(1);
    const int32_t option = call.Integer(2);
    // The range test comes before the cast to TransformOption, and the && below stops there, so an
    // arbitrary script integer never reaches TransformOptionFlag.
    const bool isKnown = option >= kTransformOptionInheritsParentTranslation &&
                         option <= kTransformOptionTranslationAffectedByParentScale;
    return call.ReturnBoolean(object != nullptr && isKnown &&
                              object->GetTransform().HasFlag(TransformOptionFlag(static_cast<TransformOption>(option))));
}

// Walks from the object to its parent's skeleton, each step guarded by the one before, and binds
// only if that skeleton has the named joint. Any gap in the chain, such as a parent that is no
// shape or a mesh without skinning, ends in false.
template <class Call>
int BindTransformToParentSkeletonJoint(Call& call) {
    Object* object = call.GetObject(1);
    // The parent is asked for only when the object's own flag says there is one.
    const Object* parent = object != nullptr && (object->GetFlags() & kObjectHasParent) != 0 ? object->GetParent()
                                                                                              : nullptr;
    const ObjectShapeAttributes* shape =
        parent != nullptr && parent->HasType(kTypeShape) ? parent->GetShapeAttributes() : nullptr;
    const GFXMeshInstance* instance = shape != nullptr ? shape->GetMeshInstance() : nullptr;
    const GFXSkinningData* skinning = instance != nullptr ? instance->GetSkinningData() : nullptr;
    const GFXSkeleton* skeleton = skinning != nullptr ? skinning->GetSkeleton() : nullptr;
    if (skeleton == nullptr) return call.ReturnBoolean(false);
    const uint32_t key = call.NameKey(2);
    uint32_t joint = 0;
    // The joint index is needed only as the lookup's output; the result alone decides.
    const bool isFound = skeleton->FindJoint(key, joint);
    // The object keeps the name's key and not the index found above. If the joint is missing, this
    // is skipped and an earlier binding stays in force.
    if (isFound) object->SetParentSkeletonJoint(key);
    return call.ReturnBoolean(isFound);
}

template <class Call>
int UnbindTransformFromParentSkeletonJoint(Call& call) {
    // The reserved value kNoParentJoint clears the binding, so no parent or skeleton has to be
    // present. There is no result, even for a bad handle.
    if (Object* object = call.GetObject(1)) object->SetParentSkeletonJoint(Object::kNoParentJoint);
    return 0;
}

// --- Getters ---

template <class Call>
int GetTranslation(Call& call) {
    // Scripts come here directly, plug-ins only when the NativeEntry specialisation below hands
    // the call on. A change to what this returns must be made there too, or the two would
    // disagree.
    const Object* object = call.GetObject(1);
    return call.ReturnVector(object != nullptr ? object->GetTransform().GetTranslation(call.Space(2))
                                               : Vector3());
}

namespace {

// getTranslation's native through the shared body, kept out of line: its readers and the parented case call
// out, which needs a stack frame.
[[gnu::noinline]] int GetTranslationThroughBody(int count, const Q3VX::AIVariable* arguments,
                                               Q3VX::AIVariable* results) {
    NativeCall call(count, arguments, results);
    return GetTranslation(call);
}

}  // namespace

// The usual call (both arguments given, a live object's handle, and the number 0 for global space of an object
// without parent or 1 for parent space, where the translation is the object's own field) is answered here
// without a stack frame; any other goes through the shared body, which gives the same. The space is told by the
// stored bits of its value: all zero reads as the number 0 under every tag, and 1.0 only under the number's.
}  // namespace ObjectPackage
// NativeEntry belongs to EngineCore, so ObjectPackage is closed before its specialisation and
// opened again after it. Each case the fast path does not cover is passed on before a result is
// written, so the shared body starts with untouched results.
template <>
int NativeEntry<ObjectPackage::GetTranslation<NativeCall>>(int count,
                                                                          const Q3VX::AIVariable* arguments,
                                                                          Q3VX::AIVariable* results) {
    using namespace ObjectPackage;
    constexpr uintptr_t kParentSpaceBits = 0x3F800000u;  // 1.0f
    // A first argument that is no handle, or no current AI engine, resolves no object: checked here with the
    // count, so that the reader's own checks of both fold into this one.
    if (__builtin_expect(count < 2 || arguments == nullptr || AIEngine::GetCurrent() == nullptr ||
                             arguments[0].GetType() != Q3VX::AIVariable::kTypeHandle,
                         0)) {
        // This is not only an error path: a call with the space left out also lands here and gets
        // the body's usual handling.
        return GetTranslationThroughBody(count, arguments, results);
    }
    const NativeArguments in(count, arguments);
    const Object* object = in.ReadHandleObject<Object>(1, kAIHandleKindObject);
    if (__builtin_expect(object == nullptr, 0)) return GetTranslationThroughBody(count, arguments, results);
    const Transform& transform = object->GetTransform();
    const Q3VX::AIVariable& space = in.Get(2);
    // Comparing bits avoids a conversion to a number. 0 gives all zero bits and 1 gives
    // 0x3F800000; 0.5 or -0.0 match neither and go to the shared body.
    const uintptr_t bits = space.GetValueBits();
    if (__builtin_expect(bits != 0, 0)) {
        // The tag has to be checked as well, since another type of value could hold the same bits
        // as 1.0.
        if (bits != kParentSpaceBits || space.GetType() != Q3VX::AIVariable::kTypeNumber) {
            return GetTranslationThroughBody(count, arguments, results);
        }
    } else if (__builtin_expect(transform.HasFlag(kTransformFlagHasParent), 0)) {
        // The flag alone leaves the usual root on the straight path; the link itself is read only behind it.
        if (!transform.IsOwnTranslation(kGlobalSpace)) return GetTranslationThroughBody(count, arguments, results);
    }
    NativeResults out(results);
    // The order of the writes is the order of the plug-in's results, x, y, z, and the count
    // returned is that of the values written.
    out.WriteNumber(transform.translation.x);
    out.WriteNumber(transform.translation.y);
    out.WriteNumber(transform.translation.z);
    return out.GetCount();
}
namespace ObjectPackage {

// Returns Euler angles in degrees. A rotation has more than one set of Euler angles, so a script
// may read other numbers than it set for the same orientation.
template <class Call>
int GetRotation(Call& call) {
    const Object* object = call.GetObject(1);
    if (object == nullptr) return call.ReturnNumbers(0.0f, 0.0f, 0.0f);
    Quaternion q = object->GetTransform().GetRotation(call.Space(2));
    // Undoes the sign change RotationArguments makes for Euler input; without it the angles would
    // describe the inverse rotation.
    q.w = -q.w;
    Vector3 angles;
    q.GetEulerAngles(angles);
    return call.ReturnVector(angles * kRadiansToDegrees);
}

template <class Call>
int GetRotationQuaternion(Call& call) {
    const Object* object = call.GetObject(1);
    // No rotation in the script's convention, w positive, so a script can use the result even for
    // a bad handle.
    if (object == nullptr) return call.ReturnNumbers(0.0f, 0.0f, 0.0f, 1.0f);
    const Quaternion q = object->GetTransform().GetRotation(call.Space(2));
    // Only w changes sign; x, y and z cross as they are.
    return call.ReturnNumbers(q.x, q.y, q.z, -q.w);
}

// There is no space argument: the result is the object's own stored scale, without its parent's. A
// bad handle gives the neutral scale 1 and not 0.
template <class Call>
int GetScale(Call& call) {
    const Object* object = call.GetObject(1);
    return call.ReturnVector(object != nullptr ? object->GetTransform().scale : Vector3(1.0f, 1.0f, 1.0f));
}

namespace {

// The one body of the four axis getters. The Transform getter and the sign are template arguments,
// so each entry is fixed at compile time and differs in nothing else.
template <Vector3 (Transform::*Axis)(TransformSpace) const, bool Negated, class Call>
int GetAxis(Call& call) {
    const Object* object = call.GetObject(1);
    if (object == nullptr) return call.ReturnNumbers(0.0f, 0.0f, 0.0f);
    const Vector3 axis = (object->GetTransform().*Axis)(call.Space(2));
    return call.ReturnVector(Negated ? -axis : axis);
}

}  // namespace

// The direction the object faces: its Z axis negated (a zero component gives -0).
template <class Call>
int GetDirection(Call& call) { return GetAxis<&Transform::GetZAxis, true>(call); }
template <class Call>
int GetXAxis(Call& call) { return GetAxis<&Transform::GetXAxis, false>(call); }
template <class Call>
int GetYAxis(Call& call) { return GetAxis<&Transform::GetYAxis, false>(call); }
template <class Call>
int GetZAxis(Call& call) { return GetAxis<&Transform::GetZAxis, false>(call); }

// --- Translation ---

template <class Call>
int ResetTranslation(Call& call) {
    if (Object* object = call.GetObject(1)) {
        // The space decides which origin is meant: with global space an object under a parent goes
        // to the world's origin, with parent space to its parent's.
        object->GetTransform().SetTranslation(Vector3(), call.Space(2));
        MarkChanged(*object);
    }
    return 0;
}

template <class Call>
int MatchTranslation(Call& call) {
    Object* object = call.GetObject(1);
    const Object* other = call.GetObject(2);
    // Both objects are resolved before anything is written, so a bad second handle leaves the
    // first object as it was.
    if (object == nullptr || other == nullptr) return 0;
    const TransformSpace space = call.Space(3);
    // Reading and writing in the same space is what makes the two match; the write turns the value
    // into what the object's own parent needs.
    object->GetTransform().SetTranslation(other->GetTransform().GetTranslation(space), space);
    MarkChanged(*object);
    return 0;
}

template <class Call>
int SetTranslation(Call& call) {
    if (Object* object = call.GetObject(1)) {
        // The vector fills arguments 2 to 4, which puts the space at 5.
        object->GetTransform().SetTranslation(call.Vector(2), call.Space(5));
        MarkChanged(*object);
    }
    return 0;
}

template <class Call>
int Translate(Call& call) {
    if (Object* object = call.GetObject(1)) {
        object->GetTransform().Translate(call.Vector(2), call.Space(5));
        MarkChanged(*object);
    }
    return 0;
}

// Moves a fraction of the way from the present translation to the target, both taken in the same
// space.
template <class Call>
int TranslateTo(Call& call) {
    Object* object = call.GetObject(1);
    if (object == nullptr) return 0;
    const TransformSpace space = call.Space(5);
    Transform& transform = object->GetTransform();
    const Vector3 current = transform.GetTranslation(space);
    // From 10 towards 20 with factor 0.25 the result is 12.5, and a second equal call gives
    // 14.375, so repeated calls slow down near the target. A factor of 1 or more lands on it, and
    // 0, a negative factor or NaN stays put.
    transform.SetTranslation(current + (call.Vector(2) - current) * UnitFactor(call.Number(6)),
                             space);
    MarkChanged(*object);
    return 0;
}

// --- Rotation ---

template <class Call>
int ResetRotation(Call& call) {
    if (Object* object = call.GetObject(1)) {
        object->GetTransform().SetRotation(Quaternion(), call.Space(2));
        MarkChanged(*object);
    }
    return 0;
}

template <class Call>
int MatchRotation(Call& call) {
    Object* object = call.GetObject(1);
    const Object* other = call.GetObject(2);
    if (object == nullptr || other == nullptr) return 0;
    const TransformSpace space = call.Space(3);
    // The quaternion goes from one transform to the other in the engine's form, so w needs no sign
    // change here.
    object->GetTransform().SetRotation(other->GetTransform().GetRotation(space), space);
    MarkChanged(*object);
    return 0;
}

// (hObject, rotation..., kSpace): SetRotation or Rotate with the rotation the reader makes.
template <RotationForm Form, bool Relative, class Call>
int ApplyRotation(Call& call) {
    Object* object = call.GetObject(1);
    if (object == nullptr) return 0;
    const Quaternion q = RotationArguments<Form>(call, 2);
    // The space follows the rotation, so its position depends on the form: 5 for three angles, 6
    // for four values.
    const TransformSpace space = call.Space(2 + RotationArgumentCount(Form));
    // Relative is a template constant, so each instance keeps one branch: Rotate works on the
    // present rotation, SetRotation replaces it.
    if (Relative) {
        object->GetTransform().Rotate(q, space);
    } else {
        object->GetTransform().SetRotation(q, space);
    }
    MarkChanged(*object);
    return 0;
}

// The eight entries from here to RotateQuaternion differ only in how the rotation is read and
// whether it is relative; a change in ApplyRotation reaches them all.
template <class Call>
int SetRotation(Call& call) { return ApplyRotation<kEulerAngles, false>(call); }
template <class Call>
int SetRotationYPR(Call& call) { return ApplyRotation<kYawPitchRoll, false>(call); }
template <class Call>
int SetRotationAxisAngle(Call& call) { return ApplyRotation<kAxisAngle, false>(call); }
template <class Call>
int SetRotationQuaternion(Call& call) { return ApplyRotation<kQuaternionComponents, false>(call); }
template <class Call>
int Rotate(Call& call) { return ApplyRotation<kEulerAngles, true>(call); }
template <class Call>
int RotateYPR(Call& call) { return ApplyRotation<kYawPitchRoll, true>(call); }
template <class Call>
int RotateAxisAngle(Call& call) { return ApplyRotation<kAxisAngle, true>(call); }
template <class Call>
int RotateQuaternion(Call& call) { return ApplyRotation<kQuaternionComponents, true>(call); }

// (hObject, rotation..., kSpace, nFactor): from the rotation in the space towards the target.
template <RotationForm Form, class Call>
int TurnTo(Call& call) {
    Object* object = call.GetObject(1);
    if (object == nullptr) return 0;
    const Quaternion target = RotationArguments<Form>(call, 2);
    const int spaceIndex = 2 + RotationArgumentCount(Form);
    const TransformSpace space = call.Space(spaceIndex);
    Transform& transform = object->GetTransform();
    // The start is read afresh at each call. On a turn of 90 degrees a factor of 0.5 covers 45
    // degrees, then 22.5 of the rest. Unlike in TranslateTo, the factor is passed on without
    // UnitFactor.
    transform.SlerpRotation(transform.GetRotation(space), target, space, call.Number(spaceIndex + 1));
    MarkChanged(*object);
    return 0;
}

template <class Call>
int RotateTo(Call& call) { return TurnTo<kEulerAngles>(call); }
template <class Call>
int RotateToYPR(Call& call) { return TurnTo<kYawPitchRoll>(call); }
template <class Call>
int RotateToAxisAngle(Call& call) { return TurnTo<kAxisAngle>(call); }
template <class Call>
int RotateToQuaternion(Call& call) { return TurnTo<kQuaternionComponents>(call); }

template <class Call>
int RotateAround(Call& call) {
    if (Object* object = call.GetObject(1)) {
        // The pivot is in 2 to 4, the Euler degrees in 5 to 7 and the space in 8.
        object->GetTransform().RotateAround(call.Vector(2), RotationArguments<kEulerAngles>(call, 5), call.Space(8));
        MarkChanged(*object);
    }
    return 0;
}

template <class Call>
int LookAt(Call& call) {
    if (Object* object = call.GetObject(1)) {
        // Up is fixed to positive Y here; LookAtWithUp takes it from the script. The script gives
        // the space (5) before the factor (6), while the transform takes the factor first.
        object->GetTransform().LookAt(call.Vector(2), Vector3(0.0f, 1.0f, 0.0f), call.Number(6),
                                      call.Space(5));
        MarkChanged(*object);
    }
    return 0;
}

template <class Call>
int LookAtWithUp(Call& call) {
    if (Object* object = call.GetObject(1)) {
        // The up vector in 5 to 7 pushes the space to 8 and the factor to 9.
        object->GetTransform().LookAt(call.Vector(2), call.Vector(5), call.Number(9),
                                      call.Space(8));
        MarkChanged(*object);
    }
    return 0;
}

// --- Scale ---

namespace {

// Both scale setters end here. The field is written directly, so the flag, the invalidation and
// the change mark that go with it must all be done here. The flag is set even for a scale of (1,
// 1, 1).
void StoreScale(Object& object, const Vector3& scale) {
    Transform& transform = object.GetTransform();
    transform.scale = scale;
    transform.flags |= kTransformFlagScale;
    transform.Invalidate();
    MarkChanged(object);
}

}  // namespace

template <class Call>
int SetUniformScale(Call& call) {
    if (Object* object = call.GetObject(1)) {
        const float scale = call.Number(2);
        StoreScale(*object, Vector3(scale, scale, scale));
    }
    return 0;
}

template <class Call>
int SetScale(Call& call) {
    // Like getScale, this has no space argument: the values become the object's own scale whatever
    // its parent's is.
    if (Object* object = call.GetObject(1)) StoreScale(*object, call.Vector(2));
    return 0;
}

// --- Conversions between spaces ---

namespace {

// (hObject, x, y, z, kSrcSpace, kDstSpace): the input itself for a bad handle, equal spaces and other values.
template <class Call>
int Convert(Call& call, bool isPoint) {
    // The vector is read before the object is checked because it is also the answer when the
    // handle is bad.
    Vector3 v = call.Vector(2);
    const Object* object = call.GetObject(1);
    if (object == nullptr) return call.ReturnVector(v);
    const Transform& transform = object->GetTransform();
    // The spaces are read as plain integers and not through Space, so a value outside the three
    // matches no branch and the input comes back unchanged.
    const int32_t from = call.Integer(5);
    const int32_t to = call.Integer(6);
    // Points move with every step; directions skip translation and scale.
    const bool translation = isPoint, rotation = true, scale = isPoint, shear = true;
    if (from == kGlobalSpace && to == kParentSpace) {
        transform.GlobalToParent(v, translation, rotation, scale, shear);
    } else if (from == kGlobalSpace && to == kLocalSpace) {
        transform.GlobalToLocal(v, translation, rotation, scale, shear);
    } else if (from == kParentSpace && to == kGlobalSpace) {
        // An object's parent space is its parent's local space, so the parent does the work. With
        // an unrotated, unscaled root parent at (10, 0, 0), the point (1, 2, 3) becomes (11, 2,
        // 3), while the same values as a direction stay (1, 2, 3). Without a parent the two spaces
        // are one and nothing is done.
        if (HasParentLink(transform)) transform.parent->LocalToGlobal(v, translation, rotation, scale, shear);
    } else if (from == kParentSpace && to == kLocalSpace) {
        transform.ParentToLocal(v, translation, rotation, scale);
    } else if (from == kLocalSpace && to == kGlobalSpace) {
        transform.LocalToGlobal(v, translation, rotation, scale, shear);
    } else if (from == kLocalSpace && to == kParentSpace) {
        transform.LocalToParent(v, translation, rotation, scale, shear);
    }
    return call.ReturnVector(v);
}

}  // namespace

// For directions and offsets: an object's place and scale do not alter the result, so a direction
// is not stretched on the way.
template <class Call>
int TransformVector(Call& call) { return Convert(call, false); }
template <class Call>
int TransformPoint(Call& call) { return Convert(call, true); }

// --- Older entries: (hObject, first value x3, unused, second value x3, kSpace, nFactor) ---

template <class Call>
int InterpolateTranslation(Call& call) {
    // Unlike TranslateTo, the object's present translation plays no part: both ends come from the
    // script, so equal arguments give equal results however often they are sent.
    Object* object = call.GetObject(1);
    if (object == nullptr) return 0;
    const Vector3 from = call.Vector(2);
    const Vector3 to = call.Vector(6);
    // From 0 to 8 with factor 0.25 this gives 2; the factor is held inside [0, 1], so the result
    // never passes either end.
    object->GetTransform().SetTranslation(from + (to - from) * UnitFactor(call.Number(10)),
                                          call.Space(9));
    MarkChanged(*object);
    return 0;
}

template <class Call>
int InterpolateRotation(Call& call) {
    Object* object = call.GetObject(1);
    if (object == nullptr) return 0;
    // The Euler triples start at 2 and 6, with argument 5 skipped between them. The factor goes to
    // SlerpRotation as given.
    object->GetTransform().SlerpRotation(RotationArguments<kEulerAngles>(call, 2), RotationArguments<kEulerAngles>(call, 6), call.Space(9),
                                         call.Number(10));
    MarkChanged(*object);
    return 0;
}

// The script functions and the natives of the shared bodies.
template int GetDirection(ScriptCall&);
// The bodies are visible only in this file, so each form used from another one has to be listed
// here; a missing line shows up as an unresolved symbol when linking.
template int GetDirection(NativeCall&);
template int GetXAxis(ScriptCall&);
template int GetXAxis(NativeCall&);
template int GetYAxis(ScriptCall&);
template int GetYAxis(NativeCall&);
template int GetZAxis(ScriptCall&);
template int GetZAxis(NativeCall&);
template int InterpolateRotation(ScriptCall&);
template int InterpolateRotation(NativeCall&);
template int InterpolateTranslation(ScriptCall&);
template int InterpolateTranslation(NativeCall&);
template int MatchRotation(ScriptCall&);
template int MatchRotation(NativeCall&);
template int MatchTranslation(ScriptCall&);
template int MatchTranslation(NativeCall&);
template int RotateTo(ScriptCall&);
template int RotateTo(NativeCall&);
template int RotateToAxisAngle(ScriptCall&);
template int RotateToAxisAngle(NativeCall&);
template int RotateToQuaternion(ScriptCall&);
template int RotateToQuaternion(NativeCall&);
// The three plain getters are listed for scripts only, since their plug-in side is instantiated as
// whole NativeEntry functions at the end of the file.
template int GetRotation(ScriptCall&);
template int GetRotationQuaternion(ScriptCall&);
template int GetScale(ScriptCall&);
template int GetTransformOption(ScriptCall&);
template int GetTransformOption(NativeCall&);
// No native line belongs here: plug-ins enter through the specialisation above, which itself uses
// the NativeCall body.
template int GetTranslation(ScriptCall&);
template int LookAt(ScriptCall&);
template int LookAt(NativeCall&);
template int LookAtWithUp(ScriptCall&);
template int LookAtWithUp(NativeCall&);
template int ResetRotation(ScriptCall&);
template int ResetRotation(NativeCall&);
template int ResetTranslation(ScriptCall&);
template int ResetTranslation(NativeCall&);
template int Rotate(ScriptCall&);
template int Rotate(NativeCall&);
template int RotateAround(ScriptCall&);
template int RotateAround(NativeCall&);
template int RotateAxisAngle(ScriptCall&);
template int RotateAxisAngle(NativeCall&);
template int RotateQuaternion(ScriptCall&);
template int RotateQuaternion(NativeCall&);
template int RotateToYPR(ScriptCall&);
template int RotateToYPR(NativeCall&);
template int RotateYPR(ScriptCall&);
template int RotateYPR(NativeCall&);
template int SetRotation(ScriptCall&);
template int SetRotation(NativeCall&);
template int SetRotationAxisAngle(ScriptCall&);
template int SetRotationAxisAngle(NativeCall&);
template int SetRotationQuaternion(ScriptCall&);
template int SetRotationQuaternion(NativeCall&);
template int SetRotationYPR(ScriptCall&);
template int SetRotationYPR(NativeCall&);
template int SetScale(ScriptCall&);
template int SetScale(NativeCall&);
template int SetTransformOption(ScriptCall&);
template int SetTransformOption(NativeCall&);
template int SetTranslation(ScriptCall&);
template int SetTranslation(NativeCall&);
template int SetUniformScale(ScriptCall&);
template int SetUniformScale(NativeCall&);
template int TransformPoint(ScriptCall&);
template int TransformPoint(NativeCall&);
template int TransformVector(ScriptCall&);
template int TransformVector(NativeCall&);
template int Translate(ScriptCall&);
template int Translate(NativeCall&);
template int TranslateTo(ScriptCall&);
template int TranslateTo(NativeCall&);
template int UnbindTransformFromParentSkeletonJoint(ScriptCall&);
template int UnbindTransformFromParentSkeletonJoint(NativeCall&);
template int BindTransformToParentSkeletonJoint(ScriptCall&);
template int BindTransformToParentSkeletonJoint(NativeCall&);

}  // namespace ObjectPackage

// These three entries are instantiated here, where the getter bodies can be seen, and outside
// ObjectPackage because NativeEntry is a member of EngineCore. GetTranslation needs no such line,
// as its full specialisation is already a definition.
template int NativeEntry<ObjectPackage::GetRotation<NativeCall>>(int, const Q3VX::AIVariable*,
                                                                                Q3VX::AIVariable*);
template int NativeEntry<ObjectPackage::GetRotationQuaternion<NativeCall>>(int,
                                                                                          const Q3VX::AIVariable*,
                                                                                          Q3VX::AIVariable*);
template int NativeEntry<ObjectPackage::GetScale<NativeCall>>(int, const Q3VX::AIVariable*,
                                                                             Q3VX::AIVariable*);

}  // namespace EngineCore
}  // namespace Nalvora

