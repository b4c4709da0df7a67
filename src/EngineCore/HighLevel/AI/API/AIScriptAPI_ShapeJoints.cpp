// The shape package's skeleton joints: the skeleton's name and joint names, a joint's position, orientation and
// axes in a chosen space, joint overrides with a blend factor, custom translation, rotation and scale, the
// uniform-scale inheritance and the clone modifiers that let one skeleton drive another. A joint is named by a
// string of any bytes and found by its checksum in the skeleton's joint table, so no script value indexes the
// joint records unchecked. Every access to the skinning data is bracketed by SetControlMode and
// UpdateJointMatrices; a write that changed nothing recomputes nothing. Each body serves the script function and
// its native alike.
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

// The skinning data and the index of the joint that argument 2 names (its low 8 bits, as the engine keeps joint
// indices in bytes); null when there is none.
template <class Call>
GFXSkinningData* JointOf(const Call& call, Object*& object, uint8_t& joint) {
    GFXSkinningData* skinning = SkinningOf(call, object);
    if (skinning == nullptr) return nullptr;
    uint32_t index = 0;
    if (!skinning->GetSkeleton()->FindJoint(call.NameKey(2), index) || index >= skinning->GetJointCount()) {
        return nullptr;
    }
    joint = static_cast<uint8_t>(index);
    return skinning;
}

// A quaternion from three angles in degrees, as scripts give rotations.
template <class Call>
Quaternion EulerOf(const Call& call, int index) {
    const Vector3 angles = call.Vector(index) * kDegreesToRadians;
    Quaternion q;
    q.SetEulerAngles(angles.x, angles.y, angles.z);
    q.w = -q.w;
    return q;
}

// A script quaternion (x, y, z, w): w negated, then normalised unless nearly zero (the zero quaternion stays).
template <class Call>
Quaternion QuaternionOf(const Call& call, int index) {
    Quaternion q(call.Number(index), call.Number(index + 1), call.Number(index + 2), -call.Number(index + 3));
    return q.Normalize();
}

float UnitFactor(float factor) { return factor >= 1.0f ? 1.0f : factor > 0.0f ? factor : 0.0f; }

template <class Call>
int ReturnNils(Call& call) {
    call.ReturnNil();
    call.ReturnNil();
    call.ReturnNil();
    return 3;
}

// R(q) v, the engine's rotation.
Vector3 Turn(const Quaternion& q, const Vector3& v) { return Quaternion(q.x, q.y, q.z, -q.w).RotateVector(v); }

// The joint's current rotation (argument 2) brought into the space of argument 3; false without a joint.
template <class Call>
bool JointRotation(const Call& call, Quaternion& rotation) {
    Object* object = nullptr;
    uint8_t joint = 0;
    GFXSkinningData* skinning = JointOf(call, object, joint);
    if (skinning == nullptr) return false;
    skinning->SetControlMode(GFXSkinningData::kControlRead);
    rotation = skinning->GetJoint(joint).rotation;
    skinning->UpdateJointMatrices();
    const int32_t space = call.Integer(3);
    if (space == kGlobalSpace) {
        object->GetTransform().ApplyGlobalRotation(rotation);
    } else if (space == kParentSpace) {
        if (object->GetTransform().HasFlag(kTransformFlagRotation)) object->GetTransform().ApplyRotation(rotation);
    }
    return true;
}

template <int Axis, class Call>
int ReturnJointAxis(Call& call) {
    Quaternion rotation;
    if (!JointRotation(call, rotation)) return ReturnNils(call);
    const Vector3 unit(Axis == 0 ? 1.0f : 0.0f, Axis == 1 ? 1.0f : 0.0f, Axis == 2 ? 1.0f : 0.0f);
    return call.ReturnVector(Turn(rotation, unit));
}

// Pattern of the custom-value setters: open for writing, store, close (recomputing when the store changed
// something), then the object's transform is marked.
template <class Call, typename Store>
int SetCustom(Call& call, Store store) {
    Object* object = nullptr;
    uint8_t joint = 0;
    GFXSkinningData* skinning = JointOf(call, object, joint);
    if (skinning == nullptr) return call.ReturnNothing();
    skinning->SetControlMode(GFXSkinningData::kControlWrite);
    store(*skinning, joint);
    skinning->UpdateJointMatrices();
    object->MarkTransformChanged(true, false);
    return call.ReturnNothing();
}

// The rotation override read by `read` from argument 3 on, brought from the space of argument `spaceIndex` into
// the object's; the factor follows the space.
template <class Call>
int OverrideRotation(Call& call, Quaternion (*read)(const Call&, int), int spaceIndex) {
    Object* object = nullptr;
    uint8_t joint = 0;
    GFXSkinningData* skinning = JointOf(call, object, joint);
    if (skinning == nullptr) return call.ReturnNothing();
    skinning->SetControlMode(GFXSkinningData::kControlWrite);
    Quaternion target = read(call, 3);
    const int32_t space = call.Integer(spaceIndex);
    if (space == kGlobalSpace) {
        object->GetTransform().ApplyInverseGlobalRotation(target);
    } else if (space == kParentSpace) {
        object->GetTransform().ApplyInverseRotation(target);
    }
    skinning->SetJointRotationOverride(joint, target, UnitFactor(call.Number(spaceIndex + 1)));
    skinning->UpdateJointMatrices();
    object->MarkTransformChanged(true, false);
    return call.ReturnNothing();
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
template <class Call>
int OverrideSkeletonJointTranslation(Call& call) {
    Object* object = nullptr;
    uint8_t joint = 0;
    GFXSkinningData* skinning = JointOf(call, object, joint);
    if (skinning == nullptr) return call.ReturnNothing();
    skinning->SetControlMode(GFXSkinningData::kControlWrite);
    Vector3 target = call.Vector(3);
    const int32_t space = call.Integer(6);
    if (space == kGlobalSpace) {
        object->GetTransform().GlobalToLocal(target, true, true, true, true);
    } else if (space == kParentSpace) {
        object->GetTransform().ParentToLocal(target, true, true, true);
    }
    skinning->SetJointTranslationOverride(joint, target, UnitFactor(call.Number(7)));
    skinning->UpdateJointMatrices();
    object->MarkTransformChanged(true, false);
    return call.ReturnNothing();
}

template <class Call>
int OverrideSkeletonJointRotation(Call& call) {
    return OverrideRotation(call, &EulerOf<Call>, 6);
}

template <class Call>
int OverrideSkeletonJointRotationQuaternion(Call& call) {
    return OverrideRotation(call, &QuaternionOf<Call>, 7);
}

// shape.setSkeletonJointScale and shape.setSkeletonJointCustomScale ( hObject, sJointName, sx, sy, sz ).
template <class Call>
int SetSkeletonJointScale(Call& call) {
    return SetCustom(call, [&call](GFXSkinningData& skinning, uint8_t joint) {
        skinning.SetJointCustomScale(joint, call.Vector(3));
    });
}

template <class Call>
int GetSkeletonJointTranslation(Call& call) {
    Object* object = nullptr;
    uint8_t joint = 0;
    GFXSkinningData* skinning = JointOf(call, object, joint);
    if (skinning == nullptr) return ReturnNils(call);
    skinning->SetControlMode(GFXSkinningData::kControlRead);
    Vector3 position = skinning->GetJoint(joint).translation;
    skinning->UpdateJointMatrices();
    const int32_t space = call.Integer(3);
    if (space == kGlobalSpace) {
        object->GetTransform().LocalToGlobal(position, true, true, true, true);
    } else if (space == kParentSpace) {
        object->GetTransform().LocalToParent(position, true, true, true, true);
    }
    return call.ReturnVector(position);
}

template <class Call>
int GetSkeletonJointRotation(Call& call) {
    Quaternion rotation;
    if (!JointRotation(call, rotation)) return ReturnNils(call);
    rotation.w = -rotation.w;
    Vector3 angles;
    rotation.GetEulerAngles(angles);
    return call.ReturnVector(angles * kRadiansToDegrees);
}

template <class Call>
int GetSkeletonJointXAxis(Call& call) {
    return ReturnJointAxis<0>(call);
}
template <class Call>
int GetSkeletonJointYAxis(Call& call) {
    return ReturnJointAxis<1>(call);
}
template <class Call>
int GetSkeletonJointZAxis(Call& call) {
    return ReturnJointAxis<2>(call);
}

// The parent joint's name; "" without a joint, for a parent key the skeleton does not hold, or a root. Opens no
// access to the skinning data.
template <class Call>
int GetSkeletonJointParentJointName(Call& call) {
    Object* object = nullptr;
    uint8_t joint = 0;
    const GFXSkinningData* skinning = JointOf(call, object, joint);
    uint32_t parent = 0;
    if (skinning == nullptr || !skinning->GetSkeleton()->FindJoint(skinning->GetSkeleton()->GetJoint(joint).parentKey,
                                                                    parent)) {
        return call.ReturnString("");
    }
    return call.ReturnString(skinning->GetSkeleton()->GetJoint(parent).name);
}

// shape.setSkeletonJointInheritsParentUniformScale ( hObject, sJointName, bInherits ): the current value opens
// nothing.
template <class Call>
int SetSkeletonJointInheritsParentUniformScale(Call& call) {
    Object* object = nullptr;
    uint8_t joint = 0;
    GFXSkinningData* skinning = JointOf(call, object, joint);
    if (skinning == nullptr) return call.ReturnNothing();
    const bool inherits = call.Boolean(3);
    const bool current =
        (skinning->GetJoint(joint).flags & GFXSkinningData::kJointInheritsParentUniformScale) != 0;
    if (inherits == current) return call.ReturnNothing();
    skinning->SetControlMode(GFXSkinningData::kControlWrite);
    skinning->SetJointInheritsParentUniformScale(joint, inherits);
    skinning->UpdateJointMatrices();
    object->MarkTransformChanged(true, false);
    return call.ReturnNothing();
}

// shape.addSkeletonCloneModifier ( hObject, hMasterObject ): both skinned shapes; the master's list takes the
// object's skinning data once, and the master's joint updates drive the object's.
template <class Call>
int AddSkeletonCloneModifier(Call& call) {
    Object* object = nullptr;
    GFXSkinningData* clone = SkinningOf(call, object);
    Object* master = nullptr;
    GFXSkinningData* masterSkinning = clone != nullptr ? SkinningOf(call, master, 2) : nullptr;
    if (masterSkinning != nullptr) masterSkinning->AddCloneModifier(clone);
    return call.ReturnNothing();
}

template <class Call>
int SetSkeletonJointTranslation(Call& call) {
    return SetCustom(call, [&call](GFXSkinningData& skinning, uint8_t joint) {
        skinning.SetJointCustomTranslation(joint, call.Vector(3));
    });
}

// Stored only: the joint update does not read the custom rotation, so this has no visible effect.
template <class Call>
int SetSkeletonJointRotation(Call& call) {
    return SetCustom(call, [&call](GFXSkinningData& skinning, uint8_t joint) {
        skinning.SetJointCustomRotation(joint, EulerOf(call, 3));
    });
}

template <class Call>
int SetSkeletonJointUniformScale(Call& call) {
    return SetCustom(call, [&call](GFXSkinningData& skinning, uint8_t joint) {
        const float scale = call.Number(3);
        skinning.SetJointCustomScale(joint, Vector3(scale, scale, scale));
    });
}

template int GetSkeletonName(ScriptCall&);
template int GetSkeletonName(NativeCall&);
template int GetSkeletonJointCount(ScriptCall&);
template int GetSkeletonJointCount(NativeCall&);
template int GetSkeletonJointNameAt(ScriptCall&);
template int GetSkeletonJointNameAt(NativeCall&);
template int OverrideSkeletonJointTranslation(ScriptCall&);
template int OverrideSkeletonJointTranslation(NativeCall&);
template int OverrideSkeletonJointRotation(ScriptCall&);
template int OverrideSkeletonJointRotation(NativeCall&);
template int OverrideSkeletonJointRotationQuaternion(ScriptCall&);
template int OverrideSkeletonJointRotationQuaternion(NativeCall&);
template int SetSkeletonJointScale(ScriptCall&);
template int SetSkeletonJointScale(NativeCall&);
template int GetSkeletonJointTranslation(ScriptCall&);
template int GetSkeletonJointTranslation(NativeCall&);
template int GetSkeletonJointRotation(ScriptCall&);
template int GetSkeletonJointRotation(NativeCall&);
template int GetSkeletonJointXAxis(ScriptCall&);
template int GetSkeletonJointXAxis(NativeCall&);
template int GetSkeletonJointYAxis(ScriptCall&);
template int GetSkeletonJointYAxis(NativeCall&);
template int GetSkeletonJointZAxis(ScriptCall&);
template int GetSkeletonJointZAxis(NativeCall&);
template int GetSkeletonJointParentJointName(ScriptCall&);
template int GetSkeletonJointParentJointName(NativeCall&);
template int SetSkeletonJointInheritsParentUniformScale(ScriptCall&);
template int SetSkeletonJointInheritsParentUniformScale(NativeCall&);
template int AddSkeletonCloneModifier(ScriptCall&);
template int AddSkeletonCloneModifier(NativeCall&);
template int SetSkeletonJointTranslation(ScriptCall&);
template int SetSkeletonJointTranslation(NativeCall&);
template int SetSkeletonJointRotation(ScriptCall&);
template int SetSkeletonJointRotation(NativeCall&);
template int SetSkeletonJointUniformScale(ScriptCall&);
template int SetSkeletonJointUniformScale(NativeCall&);

}  // namespace ShapePackage
}  // namespace EngineCore
}  // namespace Nalvora
