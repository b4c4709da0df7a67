// The skinning data's pose evaluation: joints composed parent first into model space, overrides, skinning
// matrices, attached transforms, the joints' bounding box and the clone modifiers that follow the pose.
//
// Conventions: q1 * q2 is the Hamilton product, rotating by q1 first and then by q2; Rotate(q, v) turns v by q
// (the vector part of conj(q) (v, 0) q). Everything works in place in the joint states and allocates nothing.
#include "EngineCore/LowLevel/Graphics/GFXSkinningData.h"

#include <cmath>

#include "EngineCore/LowLevel/Core/Math/Transform.h"

namespace Nalvora {
namespace EngineCore {

namespace {

Vector3 Rotate(const Quaternion& q, const Vector3& v) { return q.GetConjugate().RotateVector(v); }

float Dot(const Quaternion& a, const Quaternion& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }

// The clone propagation under way: its number, and how deep the evaluations that it started are nested. Main
// thread only, as every skinning data.
uint32_t g_propagationPass = 0;
uint32_t g_propagationDepth = 0;

}  // namespace

// The joints that both the states and the skeleton have (equal unless the skeleton changed after binding).
uint32_t GFXSkinningData::GetPosedJointCount(uint32_t states, const GFXSkeleton* skeleton) {
    const uint32_t joints = skeleton != nullptr ? skeleton->GetJointCount() : 0;
    return states < joints ? states : joints;
}

void GFXSkinningData::EvaluatePose() {
    ++m_evaluationCount;
    const uint32_t count = GetPosedJointCount(m_joints.GetCount(), m_skeleton);
    for (uint32_t i = 0; i < count; ++i) {
        JointState& joint = m_joints[i];
        joint.translation = joint.localTranslation;
        joint.rotation = joint.localRotation * m_skeleton->GetJoint(i).orientation;
        joint.scale = joint.localScale * joint.customScale;
        joint.flags &= ~(kJointEvaluated | kJointVisiting);
    }
    for (uint32_t i = 0; i < count; ++i) {
        if ((m_joints[i].flags & kJointEvaluated) == 0) UpdateJoint(static_cast<uint8_t>(i));
    }
    ComputeBoundingBox();
    UpdateCloneModifiers();
}

void GFXSkinningData::UpdateJoint(uint8_t index) {
    const uint32_t count = GetPosedJointCount(m_joints.GetCount(), m_skeleton);
    if (index >= count) return;
    JointState& joint = m_joints[index];
    if ((joint.flags & kJointEvaluated) != 0) return;
    joint.flags |= kJointVisiting;

    // Parent composition. A parent already on this walk closes a loop in the skeleton's data: the joint is
    // taken as a root there, so the walk ends.
    const uint8_t p = joint.parent;
    if (p != kNoParent && p < count && (m_joints[p].flags & kJointVisiting) == 0) {
        UpdateJoint(p);
        const JointState& parent = m_joints[p];
        joint.rotation = joint.rotation * parent.rotation;
        joint.translation = parent.translation + Rotate(parent.rotation, parent.scale * joint.translation);
        if (!joint.customTranslation.IsZero()) joint.translation += Rotate(joint.rotation, joint.customTranslation);
        if ((joint.flags & kJointInheritsParentUniformScale) != 0 &&
            std::fabs(parent.scale.x - parent.scale.y) < kEpsilon &&
            std::fabs(parent.scale.y - parent.scale.z) < kEpsilon) {
            joint.scale = joint.scale * parent.scale;
        }
    }

    // Overrides, towards model-space targets.
    const float move = joint.translationOverrideFactor;
    if (move > kEpsilon) joint.translation += (joint.translationOverrideTarget - joint.translation) * move;
    const float turn = joint.rotationOverrideFactor;
    if (turn > kEpsilon) {
        Quaternion target = joint.rotationOverrideTarget;
        float d = Dot(joint.rotation, target);
        if (d < 0.0f) {
            target = Quaternion(-target.x, -target.y, -target.z, -target.w);
            d = -d;
        }
        float k0 = 1.0f - turn;
        float k1 = turn;
        if (1.0f - d > kEpsilon) {
            const float theta = std::acos(d);
            const float s = std::sin(theta);
            k0 = std::sin((1.0f - turn) * theta) / s;
            k1 = std::sin(turn * theta) / s;
        }
        const Quaternion& r = joint.rotation;
        joint.rotation = Quaternion(k0 * r.x + k1 * target.x, k0 * r.y + k1 * target.y, k0 * r.z + k1 * target.z,
                                    k0 * r.w + k1 * target.w);
    }

    // Against the bind pose: the matrix takes a bind-pose position v to rot(R, S (v - B)) + translation.
    const GFXSkeleton::Joint& bind = m_skeleton->GetJoint(index);
    const Vector3& b = bind.modelBindTranslation;
    const Quaternion relative = bind.modelBindRotation.GetConjugate() * joint.rotation;
    joint.bindRelativeTranslation = joint.translation - b;
    joint.bindRelativeRotation = Quaternion(-relative.x, -relative.y, -relative.z, -relative.w);
    joint.skinningScale = joint.scale;
    Matrix44& m = joint.skinningMatrix;
    m.SetTranslationRotation(joint.translation, joint.bindRelativeRotation);
    const Vector3& s = joint.skinningScale;
    m.m[0] *= s.x, m.m[1] *= s.x, m.m[2] *= s.x;
    m.m[4] *= s.y, m.m[5] *= s.y, m.m[6] *= s.y;
    m.m[8] *= s.z, m.m[9] *= s.z, m.m[10] *= s.z;
    const Vector3 offset = m.TransformVector(-b);
    m.m[12] += offset.x, m.m[13] += offset.y, m.m[14] += offset.z;

    joint.flags = (joint.flags | kJointEvaluated) & ~kJointVisiting;

    // The attached objects' parent carries the mesh: their parent space is model space.
    if ((joint.flags & kJointHasAttachedTransforms) != 0) {
        for (Transform* transform : joint.attachedTransforms) {
            transform->SetTranslation(joint.translation, kParentSpace);
            transform->SetRotation(joint.rotation, kParentSpace);
            transform->scale = joint.scale;
            transform->flags |= kTransformFlagScale;
            transform->Invalidate();
        }
    }
}

void GFXSkinningData::ComputeBoundingBox() {
    m_boundingBox = Box();
    if (m_joints.IsEmpty()) return;
    const uint32_t count = m_joints.GetCount() > GFXSkeleton::kMaxJoints ? GFXSkeleton::kMaxJoints : m_joints.GetCount();
    m_boundingBox = Box(m_joints[0].translation, m_joints[0].translation);
    for (uint32_t i = 1; i < count; ++i) {
        const Vector3& t = m_joints[i].translation;
        Vector3& lo = m_boundingBox.min;
        Vector3& hi = m_boundingBox.max;
        lo = Vector3(t.x < lo.x ? t.x : lo.x, t.y < lo.y ? t.y : lo.y, t.z < lo.z ? t.z : lo.z);
        hi = Vector3(t.x > hi.x ? t.x : hi.x, t.y > hi.y ? t.y : hi.y, t.z > hi.z ? t.z : hi.z);
    }
}

void GFXSkinningData::UpdateCloneModifiers() {
    // A new propagation starts at the data whose own access ended; the evaluations it starts belong to it.
    if (g_propagationDepth == 0 && ++g_propagationPass == 0) ++g_propagationPass;
    m_propagationPass = g_propagationPass;
    ++g_propagationDepth;
    const uint32_t count = GetPosedJointCount(m_joints.GetCount(), m_skeleton);
    for (uint32_t n = 0; n < m_cloneModifiers.GetCount(); ++n) {
        GFXSkinningData* clone = m_cloneModifiers[n];
        // A clone already reached by this propagation (clones that follow each other) is not visited again.
        if (clone->m_skeleton == nullptr || clone->m_propagationPass == g_propagationPass) continue;
        clone->m_propagationPass = g_propagationPass;
        const bool same = clone->m_skeleton == m_skeleton;
        if (!same) {
            clone->m_stateFlags &= static_cast<uint8_t>(~kStateDirty);
            clone->m_controlMode = kControlWrite;
        }
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t k;
            if (!clone->m_skeleton->FindJoint(m_skeleton->GetJointKey(i), k) || k >= clone->m_joints.GetCount()) {
                continue;
            }
            const JointState& from = m_joints[i];
            JointState& to = clone->m_joints[k];
            to.localTranslation = from.localTranslation;
            to.localRotation = from.localRotation;
            to.localScale = from.localScale;
            to.translationOverrideFactor = from.translationOverrideFactor;
            to.translationOverrideTarget = from.translationOverrideTarget;
            to.rotationOverrideFactor = from.rotationOverrideFactor;
            to.rotationOverrideTarget = from.rotationOverrideTarget;
            to.customScale = from.customScale;
            if (same) {
                to.translation = from.translation;
                to.rotation = from.rotation;
                to.scale = from.scale;
                to.skinningMatrix = from.skinningMatrix;
            } else {
                clone->MarkDirty();
            }
        }
        if (!same) {
            if (clone->m_controlMode != kControlRead && clone->IsDirty()) clone->EvaluatePose();
            clone->m_controlMode = kControlNone;
            clone->m_stateFlags &= static_cast<uint8_t>(~kStateDirty);
        }
    }
    --g_propagationDepth;
}

}  // namespace EngineCore
}  // namespace Nalvora
