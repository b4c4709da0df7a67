// The shape package's skeleton joints: the skeleton's name and joint names, a joint's position, orientation and
// axes in a chosen space, joint overrides with a blend factor, custom translation, rotation and scale, the
// uniform-scale inheritance and the clone modifiers that let one skeleton drive another. A joint is named by a
// string of any bytes and found by its checksum in the skeleton's joint table, so no script value indexes the
// joint records unchecked. Every access to the skinning data is bracketed by SetControlMode and
// UpdateJointMatrices; a write that changed nothing recomputes nothing.
#include <lua.hpp>

#include "EngineCore/HighLevel/AI/API/AIScriptAPI_ShapeFunctions.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/LowLevel/Core/Base/CRC32.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXSkeleton.h"
#include "EngineCore/LowLevel/Graphics/GFXSkinningData.h"

namespace Nalvora {
namespace EngineCore {
namespace ShapePackage {

namespace {

constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kRadiansToDegrees = 57.29578f;

// The skinning data of the shape of the handle argument (with its object), or null when the instance is not
// skinned.
template <class Call>
GFXSkinningData* SkinningOf(const Call& call, Object*& object, int index = 1) {
    object = call.GetObject(index);
    const GFXMeshInstance* instance = MeshInstanceOf(call, index);
    GFXSkinningData* skinning = instance != nullptr ? instance->GetSkinningData() : nullptr;
    return skinning != nullptr && skinning->GetSkeleton() != nullptr ? skinning : nullptr;
}
GFXSkinningData* SkinningArgument(lua_State* state, Object*& object) { return SkinningOf(ScriptCall(state), object); }

// The checksum of the string argument's bytes (0 for no string: zero bytes).
uint32_t NameKeyArgument(lua_State* state, int index) {
    size_t length = 0;
    const char* name = lua_type(state, index) == LUA_TSTRING || lua_type(state, index) == LUA_TNUMBER
                           ? lua_tolstring(state, index, &length)
                           : nullptr;
    return CRC32::Compute(static_cast<uint32_t>(length), name != nullptr ? name : "");
}

// The skinning data and the index of the joint that argument 2 names; null when there is none.
GFXSkinningData* JointArgument(lua_State* state, Object*& object, uint8_t& joint) {
    GFXSkinningData* skinning = SkinningArgument(state, object);
    if (skinning == nullptr) return nullptr;
    uint32_t index = 0;
    if (!skinning->GetSkeleton()->FindJoint(NameKeyArgument(state, 2), index) || index >= skinning->GetJointCount()) {
        return nullptr;
    }
    joint = static_cast<uint8_t>(index);
    return skinning;
}

Vector3 VectorArguments(lua_State* state, int index) {
    return Vector3(ReadScriptNumber(state, index), ReadScriptNumber(state, index + 1),
                   ReadScriptNumber(state, index + 2));
}

// A quaternion from three angles in degrees, as scripts give rotations.
Quaternion EulerArguments(lua_State* state, int index) {
    const Vector3 angles = VectorArguments(state, index) * kDegreesToRadians;
    Quaternion q;
    q.SetEulerAngles(angles.x, angles.y, angles.z);
    q.w = -q.w;
    return q;
}

float UnitFactor(float factor) { return factor >= 1.0f ? 1.0f : factor > 0.0f ? factor : 0.0f; }

int PushNils(lua_State* state) {
    for (int i = 0; i < 3; ++i) lua_pushnil(state);
    return 3;
}

// R(q) v, the engine's rotation.
Vector3 Turn(const Quaternion& q, const Vector3& v) { return Quaternion(q.x, q.y, q.z, -q.w).RotateVector(v); }

// The joint's current rotation (argument 2) brought into the space of argument 3; false without a joint.
bool JointRotation(lua_State* state, Quaternion& rotation) {
    Object* object = nullptr;
    uint8_t joint = 0;
    GFXSkinningData* skinning = JointArgument(state, object, joint);
    if (skinning == nullptr) return false;
    skinning->SetControlMode(GFXSkinningData::kControlRead);
    rotation = skinning->GetJoint(joint).rotation;
    skinning->UpdateJointMatrices();
    const int32_t space = ReadScriptInteger(state, 3);
    if (space == kGlobalSpace) {
        object->GetTransform().ApplyGlobalRotation(rotation);
    } else if (space == kParentSpace) {
        if (object->GetTransform().HasFlag(kTransformFlagRotation)) object->GetTransform().ApplyRotation(rotation);
    }
    return true;
}

template <int Axis>
int GetJointAxis(lua_State* state) {
    Quaternion rotation;
    if (!JointRotation(state, rotation)) return PushNils(state);
    const Vector3 unit(Axis == 0 ? 1.0f : 0.0f, Axis == 1 ? 1.0f : 0.0f, Axis == 2 ? 1.0f : 0.0f);
    const Vector3 axis = Turn(rotation, unit);
    return PushScriptNumbers(state, axis.x, axis.y, axis.z);
}

// Pattern of the custom-value setters: open for writing, store, close (recomputing when the store changed
// something), then the object's transform is marked.
template <typename Store>
int SetCustom(lua_State* state, Store store) {
    Object* object = nullptr;
    uint8_t joint = 0;
    GFXSkinningData* skinning = JointArgument(state, object, joint);
    if (skinning == nullptr) return 0;
    skinning->SetControlMode(GFXSkinningData::kControlWrite);
    store(*skinning, joint);
    skinning->UpdateJointMatrices();
    object->MarkTransformChanged(true, false);
    return 0;
}

// The rotation override of entries 92 and 93, brought from the space of argument `spaceIndex` into the object's.
template <Quaternion (*Reader)(lua_State*, int), int SpaceIndex>
int OverrideRotation(lua_State* state) {
    Object* object = nullptr;
    uint8_t joint = 0;
    GFXSkinningData* skinning = JointArgument(state, object, joint);
    if (skinning == nullptr) return 0;
    skinning->SetControlMode(GFXSkinningData::kControlWrite);
    Quaternion target = Reader(state, 3);
    const int32_t space = ReadScriptInteger(state, SpaceIndex);
    if (space == kGlobalSpace) {
        object->GetTransform().ApplyInverseGlobalRotation(target);
    } else if (space == kParentSpace) {
        object->GetTransform().ApplyInverseRotation(target);
    }
    skinning->SetJointRotationOverride(joint, target, UnitFactor(ReadScriptNumber(state, SpaceIndex + 1)));
    skinning->UpdateJointMatrices();
    object->MarkTransformChanged(true, false);
    return 0;
}

// A script quaternion (x, y, z, w): w negated, then normalised unless nearly zero (the zero quaternion stays).
Quaternion QuaternionArguments(lua_State* state, int index) {
    Quaternion q(ReadScriptNumber(state, index), ReadScriptNumber(state, index + 1), ReadScriptNumber(state, index + 2),
                 -ReadScriptNumber(state, index + 3));
    return q.Normalize();
}

}  // namespace

template <class Call>
int GetSkeletonName(Call& call) {
    const GFXMeshInstance* instance = MeshInstanceOf(call);
    const GFXMesh* mesh = instance != nullptr ? instance->GetMesh() : nullptr;
    const GFXSkeleton* skeleton = mesh != nullptr ? mesh->GetSkeleton() : nullptr;
    return call.ReturnString(skeleton != nullptr ? skeleton->GetName() : String());
}

// shape.getSkeletonJointCount ( hObject ): the low 8 bits of the count, as the engine's byte joint indices reach
// 255 joints at most (255 marks an unbound joint); 0 when the instance is not skinned.
template <class Call>
int GetSkeletonJointCount(Call& call) {
    Object* object = nullptr;
    const GFXSkinningData* skinning = SkinningOf(call, object);
    return call.ReturnUnsigned(skinning != nullptr ? skinning->GetJointCount() & 0xFFu : 0u);
}

// shape.getSkeletonJointNameAt ( hObject, iJointIndex ): the index keeps its low 8 bits (256 names joint 0, -1 is
// 255, never below a joint count's low 8 bits).
template <class Call>
int GetSkeletonJointNameAt(Call& call) {
    Object* object = nullptr;
    const GFXSkinningData* skinning = SkinningOf(call, object);
    const uint32_t index = static_cast<uint8_t>(call.Integer(2));
    const GFXSkeleton* skeleton = skinning != nullptr ? skinning->GetSkeleton() : nullptr;
    if (skeleton == nullptr || index >= static_cast<uint8_t>(skeleton->GetJointCount())) return call.ReturnString("");
    return call.ReturnString(skeleton->GetJoint(index).name);
}

// shape.overrideSkeletonJointTranslation ( hObject, sJointName, tx, ty, tz, kSpace, nFactor ).
int OverrideSkeletonJointTranslation(lua_State* state) {
    Object* object = nullptr;
    uint8_t joint = 0;
    GFXSkinningData* skinning = JointArgument(state, object, joint);
    if (skinning == nullptr) return 0;
    skinning->SetControlMode(GFXSkinningData::kControlWrite);
    Vector3 target = VectorArguments(state, 3);
    const int32_t space = ReadScriptInteger(state, 6);
    if (space == kGlobalSpace) {
        object->GetTransform().GlobalToLocal(target, true, true, true, true);
    } else if (space == kParentSpace) {
        object->GetTransform().ParentToLocal(target, true, true, true);
    }
    skinning->SetJointTranslationOverride(joint, target, UnitFactor(ReadScriptNumber(state, 7)));
    skinning->UpdateJointMatrices();
    object->MarkTransformChanged(true, false);
    return 0;
}

int OverrideSkeletonJointRotation(lua_State* state) { return OverrideRotation<EulerArguments, 6>(state); }

int OverrideSkeletonJointRotationQuaternion(lua_State* state) {
    return OverrideRotation<QuaternionArguments, 7>(state);
}

// shape.setSkeletonJointScale and shape.setSkeletonJointCustomScale ( hObject, sJointName, sx, sy, sz ).
int SetSkeletonJointScale(lua_State* state) {
    return SetCustom(state, [state](GFXSkinningData& skinning, uint8_t joint) {
        skinning.SetJointCustomScale(joint, VectorArguments(state, 3));
    });
}

int GetSkeletonJointTranslation(lua_State* state) {
    Object* object = nullptr;
    uint8_t joint = 0;
    GFXSkinningData* skinning = JointArgument(state, object, joint);
    if (skinning == nullptr) return PushNils(state);
    skinning->SetControlMode(GFXSkinningData::kControlRead);
    Vector3 position = skinning->GetJoint(joint).translation;
    skinning->UpdateJointMatrices();
    const int32_t space = ReadScriptInteger(state, 3);
    if (space == kGlobalSpace) {
        object->GetTransform().LocalToGlobal(position, true, true, true, true);
    } else if (space == kParentSpace) {
        object->GetTransform().LocalToParent(position, true, true, true, true);
    }
    return PushScriptNumbers(state, position.x, position.y, position.z);
}

int GetSkeletonJointRotation(lua_State* state) {
    Quaternion rotation;
    if (!JointRotation(state, rotation)) return PushNils(state);
    rotation.w = -rotation.w;
    Vector3 angles;
    rotation.GetEulerAngles(angles);
    angles = angles * kRadiansToDegrees;
    return PushScriptNumbers(state, angles.x, angles.y, angles.z);
}

int GetSkeletonJointXAxis(lua_State* state) { return GetJointAxis<0>(state); }
int GetSkeletonJointYAxis(lua_State* state) { return GetJointAxis<1>(state); }
int GetSkeletonJointZAxis(lua_State* state) { return GetJointAxis<2>(state); }

int GetSkeletonJointParentJointName(lua_State* state) {
    Object* object = nullptr;
    uint8_t joint = 0;
    const GFXSkinningData* skinning = JointArgument(state, object, joint);
    uint32_t parent = 0;
    if (skinning == nullptr || !skinning->GetSkeleton()->FindJoint(skinning->GetSkeleton()->GetJoint(joint).parentKey,
                                                                    parent)) {
        lua_pushstring(state, "");
        return 1;
    }
    PushScriptString(state, skinning->GetSkeleton()->GetJoint(parent).name);
    return 1;
}

// shape.setSkeletonJointInheritsParentUniformScale ( hObject, sJointName, bInherits ): the current value opens
// nothing.
int SetSkeletonJointInheritsParentUniformScale(lua_State* state) {
    Object* object = nullptr;
    uint8_t joint = 0;
    GFXSkinningData* skinning = JointArgument(state, object, joint);
    if (skinning == nullptr) return 0;
    const bool inherits = ReadScriptBoolean(state, 3);
    const bool current =
        (skinning->GetJoint(joint).flags & GFXSkinningData::kJointInheritsParentUniformScale) != 0;
    if (inherits == current) return 0;
    skinning->SetControlMode(GFXSkinningData::kControlWrite);
    skinning->SetJointInheritsParentUniformScale(joint, inherits);
    skinning->UpdateJointMatrices();
    object->MarkTransformChanged(true, false);
    return 0;
}

// shape.addSkeletonCloneModifier ( hObject, hMasterObject ): the master's joint updates drive the object's.
// shape.addSkeletonCloneModifier ( hObject, hMasterObject ): both skinned shapes; the master's list takes the
// object's skinning data once.
template <class Call>
int AddSkeletonCloneModifier(Call& call) {
    Object* object = nullptr;
    GFXSkinningData* clone = SkinningOf(call, object);
    Object* master = nullptr;
    GFXSkinningData* masterSkinning = clone != nullptr ? SkinningOf(call, master, 2) : nullptr;
    if (masterSkinning != nullptr) masterSkinning->AddCloneModifier(clone);
    return call.ReturnNothing();
}

int SetSkeletonJointTranslation(lua_State* state) {
    return SetCustom(state, [state](GFXSkinningData& skinning, uint8_t joint) {
        skinning.SetJointCustomTranslation(joint, VectorArguments(state, 3));
    });
}

// Stored only: the joint update does not read the custom rotation, so this has no visible effect.
int SetSkeletonJointRotation(lua_State* state) {
    return SetCustom(state, [state](GFXSkinningData& skinning, uint8_t joint) {
        skinning.SetJointCustomRotation(joint, EulerArguments(state, 3));
    });
}

int SetSkeletonJointUniformScale(lua_State* state) {
    return SetCustom(state, [state](GFXSkinningData& skinning, uint8_t joint) {
        const float scale = ReadScriptNumber(state, 3);
        skinning.SetJointCustomScale(joint, Vector3(scale, scale, scale));
    });
}

template int GetSkeletonName(ScriptCall&);
template int GetSkeletonName(NativeCall&);
template int GetSkeletonJointCount(ScriptCall&);
template int GetSkeletonJointCount(NativeCall&);
template int GetSkeletonJointNameAt(ScriptCall&);
template int GetSkeletonJointNameAt(NativeCall&);
template int AddSkeletonCloneModifier(ScriptCall&);
template int AddSkeletonCloneModifier(NativeCall&);

}  // namespace ShapePackage
}  // namespace EngineCore
}  // namespace Nalvora
