// The skinning data's lifecycle, skeleton binding, access protocol, pose-input setters and clone list.
#include "EngineCore/LowLevel/Graphics/GFXSkinningData.h"

#include <cmath>
#include <new>

#include "EngineCore/LowLevel/Core/Base/Memory.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// The comparison is absolute and strict. A NaN on either side is near nothing, so the override
// setters store it instead of skipping it.
bool IsNear(float a, float b) { return std::fabs(a - b) < GFXSkinningData::kEpsilon; }

}  // namespace

GFXSkinningData* GFXSkinningData::Create() {
    return Memory::New<GFXSkinningData>(kMemoryTagMeshes);
}

GFXSkinningData::~GFXSkinningData() {
    ReleaseSkeleton();
    RemoveAllCloneModifiers();
}

void GFXSkinningData::ReleaseSkeleton() {
    if (m_skeleton != nullptr) m_skeleton->Release();
    m_skeleton = nullptr;
    // Each state's attached-transform list goes with it; the objects on it are no longer moved.
    m_joints.Clear();
    // The steps are indexes into m_joints, so they must not outlive the states.
    m_poseOrder.Clear();
}

// --- Binding ---

bool GFXSkinningData::SetSkeleton(GFXSkeleton* skeleton) {
    // Binding the same skeleton again keeps the current pose and the attached transforms;
    // ResetPose is the way back to the bind pose.
    if (skeleton == m_skeleton) return true;
    ReleaseSkeleton();
    if (skeleton == nullptr) return true;
    const uint32_t count = skeleton->GetJointCount() > GFXSkeleton::kMaxJoints ? GFXSkeleton::kMaxJoints
                                                                               : skeleton->GetJointCount();
    // All states or none: a partial array would not match the skeleton's indexes.
    if (count > 0 && !m_joints.Grow(count)) return false;
    // The reference is taken only once the room for the states is certain, so the failure return
    // above has nothing to undo.
    skeleton->AddRef();
    m_skeleton = skeleton;
    m_joints.AddEmpty(count);
    // Turns parent keys into 8-bit indexes. With 3 joints, a key found at index 2 gives parent 2.
    // A root or an unknown key leaves 255, which is not below 3 and so becomes kNoParent. The
    // reset after a failed FindJoint covers whatever the search left in the variable.
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t parent = kNoParent;
        const uint32_t key = skeleton->GetJoint(i).parentKey;
        if (key != 0 && !skeleton->FindJoint(key, parent)) parent = kNoParent;
        m_joints[i].parent = parent < count ? static_cast<uint8_t>(parent) : kNoParent;
    }
    // The order needs the parent indexes set above, and ResetPose evaluates at once, so it has to
    // come last.
    BuildPoseOrder();
    ResetPose();
    return true;
}

// Runs a complete write access of its own, so an access the caller has open is over when this
// returns. The inputs are reset after SetControlMode because that call clears the dirty bit. With
// no joints nothing sets the bit, and no evaluation runs.
void GFXSkinningData::ResetPose() {
    if (m_skeleton == nullptr) return;
    SetControlMode(kControlWrite);
    // The skeleton's joint count can change after binding, so only indexes that both sides have
    // are reset.
    const uint32_t count = GetPosedJointCount(m_joints.GetCount(), m_skeleton);
    for (uint32_t i = 0; i < count; ++i) ResetJointInputs(i);
    UpdateJointMatrices();
}

void GFXSkinningData::ResetJointInputs(uint32_t index) {
    const GFXSkeleton::Joint& bind = m_skeleton->GetJoint(index);
    JointState& joint = m_joints[index];
    joint.localTranslation = bind.bindTranslation;
    joint.localRotation = bind.bindRotation;
    joint.localScale = bind.bindScale;
    joint.customScale = Vector3(1.0f, 1.0f, 1.0f);
    joint.customTranslation = Vector3();
    joint.customRotation = Quaternion();
    joint.translationOverrideFactor = 0.0f;
    joint.translationOverrideTarget = Vector3();
    joint.rotationOverrideFactor = 0.0f;
    joint.rotationOverrideTarget = Quaternion();
    MarkDirty();
}

// --- Access protocol ---

bool GFXSkinningData::SetControlMode(uint8_t mode) {
    // Inputs must be set after this call, not before. SetControlMode(2), a setter, then
    // UpdateJointMatrices gives one evaluation. With the setter first, its dirty bit is lost here:
    // the value stays stored but does not reach the pose until a later evaluation.
    m_stateFlags &= static_cast<uint8_t>(~kStateDirty);
    m_controlMode = mode;
    return true;
}

void GFXSkinningData::UpdateJointMatrices() {
    // Only read mode holds back the evaluation. Setters called with no access open (mode 0) still
    // take effect here, while inputs changed during a read stay stored without being evaluated.
    if (m_controlMode != kControlRead && IsDirty()) EvaluatePose();
    m_stateFlags &= static_cast<uint8_t>(~kStateDirty);
    m_controlMode = kControlNone;
}

// --- Pose-input setters ---

void GFXSkinningData::SetJointLocalTranslation(uint8_t joint, const Vector3& value) {
    // Index 255, the value of kNoParent, is refused even with a full skeleton, because there are
    // at most 255 states.
    if (joint >= m_joints.GetCount()) return;
    m_joints[joint].localTranslation = value;
    // Set without comparing, so storing an equal value also costs a whole-pose evaluation when the
    // access ends.
    MarkDirty();
}

void GFXSkinningData::SetJointLocalRotation(uint8_t joint, const Quaternion& value) {
    if (joint >= m_joints.GetCount()) return;
    m_joints[joint].localRotation = value;
    MarkDirty();
}

void GFXSkinningData::SetJointLocalScale(uint8_t joint, const Vector3& value) {
    if (joint >= m_joints.GetCount()) return;
    m_joints[joint].localScale = value;
    MarkDirty();
}

void GFXSkinningData::SetJointCustomTranslation(uint8_t joint, const Vector3& value) {
    if (joint >= m_joints.GetCount()) return;
    m_joints[joint].customTranslation = value;
    MarkDirty();
}

void GFXSkinningData::SetJointCustomScale(uint8_t joint, const Vector3& value) {
    if (joint >= m_joints.GetCount()) return;
    m_joints[joint].customScale = value;
    MarkDirty();
}

void GFXSkinningData::SetJointCustomRotation(uint8_t joint, const Quaternion& value) {
    if (joint >= m_joints.GetCount()) return;
    m_joints[joint].customRotation = value;
}

void GFXSkinningData::SetJointTranslationOverride(uint8_t joint, const Vector3& target, float factor) {
    if (joint >= m_joints.GetCount()) return;
    JointState& state = m_joints[joint];
    const Vector3& stored = state.translationOverrideTarget;
    // Skipping pays only while the bit is clear; once it is set, the evaluation is due anyway. For
    // a stored factor of 0.5, 0.5000001 is skipped and 0.50001 is stored. The comparison is with
    // the last stored values, so a slow drift gets through once it adds up to kEpsilon.
    if (!IsDirty() && IsNear(factor, state.translationOverrideFactor) && IsNear(target.x, stored.x) &&
        IsNear(target.y, stored.y) && IsNear(target.z, stored.z)) {
        return;
    }
    state.translationOverrideTarget = target;
    state.translationOverrideFactor = factor;
    MarkDirty();
}

void GFXSkinningData::SetJointRotationOverride(uint8_t joint, const Quaternion& target, float factor) {
    if (joint >= m_joints.GetCount()) return;
    JointState& state = m_joints[joint];
    const Quaternion& stored = state.rotationOverrideTarget;
    // Compared component by component, so the negated quaternion counts as a change although it
    // stands for the same rotation.
    if (!IsDirty() && IsNear(factor, state.rotationOverrideFactor) && IsNear(target.x, stored.x) &&
        IsNear(target.y, stored.y) && IsNear(target.z, stored.z) && IsNear(target.w, stored.w)) {
        return;
    }
    state.rotationOverrideTarget = target;
    state.rotationOverrideFactor = factor;
    MarkDirty();
}

void GFXSkinningData::SetJointInheritsParentUniformScale(uint8_t joint, bool inherits) {
    if (joint >= m_joints.GetCount()) return;
    JointState& state = m_joints[joint];
    if (((state.flags & kJointInheritsParentUniformScale) != 0) == inherits) return;
    // The toggle is right only because the test above has shown that the bit differs: flags 0x08
    // become 0x0C when inheritance is switched on, and a second such call returns early.
    state.flags ^= kJointInheritsParentUniformScale;
    MarkDirty();
}

// --- Clone modifiers ---

void GFXSkinningData::AddCloneModifier(GFXSkinningData* other) {
    if (other == nullptr || other == this || m_cloneModifiers.Find(other) != decltype(m_cloneModifiers)::kInvalidIndex) {
        return;
    }
    // The reference follows a successful Add, so each entry in the list stands for exactly one
    // reference, and a failed Add leaves none behind.
    if (m_cloneModifiers.Add(other) != decltype(m_cloneModifiers)::kInvalidIndex) other->AddRef();
}

void GFXSkinningData::RemoveCloneModifier(GFXSkinningData* other) {
    const uint32_t at = m_cloneModifiers.Find(other);
    if (at == decltype(m_cloneModifiers)::kInvalidIndex) return;
    m_cloneModifiers.RemoveAt(at);
    // This may destroy other, so it comes after the entry is gone, and a caller without a
    // reference of its own must not use the pointer afterwards.
    other->Release();
}

void GFXSkinningData::RemoveAllCloneModifiers() {
    // Each entry leaves the list before its release: a clone that goes with its last reference may release others.
    while (!m_cloneModifiers.IsEmpty()) {
        // The count is read again on each turn, since a release can lead to changes in this list.
        const uint32_t last = m_cloneModifiers.GetCount() - 1;
        GFXSkinningData* clone = m_cloneModifiers[last];
        m_cloneModifiers.RemoveAt(last);
        clone->Release();
    }
    m_cloneModifiers.Clear();
}

}  // namespace EngineCore
}  // namespace Nalvora
