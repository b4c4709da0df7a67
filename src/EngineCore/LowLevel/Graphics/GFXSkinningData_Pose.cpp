// The skinning data's pose evaluation: joints composed parent first into model space, overrides, skinning
// matrices, attached transforms, the joints' bounding box and the clone modifiers that follow the pose.
//
// Conventions: q1 * q2 is the Hamilton product, rotating by q1 first and then by q2; PoseRotate(q, v) turns v by q
// (the vector part of conj(q) (v, 0) q). Everything works in place in the joint states and allocates nothing.
#include "EngineCore/LowLevel/Graphics/GFXSkinningData.h"

#include <cmath>

#include "EngineCore/LowLevel/Core/Math/Transform.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// rot(q, v): the vector part of conj(q) (v, 0) q, written out so that it inlines (q need not be of unit length).
inline Vector3 PoseRotate(const Quaternion& q, const Vector3& v) {
    // t = conj(q) (v, 0)
    const float tw = q.x * v.x + q.y * v.y + q.z * v.z;
    const float tx = q.w * v.x - (q.y * v.z - q.z * v.y);
    const float ty = q.w * v.y - (q.z * v.x - q.x * v.z);
    const float tz = q.w * v.z - (q.x * v.y - q.y * v.x);
    // vector part of t q
    return Vector3(tw * q.x + q.w * tx + (ty * q.z - tz * q.y), tw * q.y + q.w * ty + (tz * q.x - tx * q.z),
                   tw * q.z + q.w * tz + (tx * q.y - ty * q.x));
}

// PoseRotate for the rare custom offsets, kept out of the joint loop.
__attribute__((noinline)) Vector3 RotateOffset(const Quaternion& q, const Vector3& v) { return PoseRotate(q, v); }

float Dot(const Quaternion& a, const Quaternion& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }

// The rotation blended towards the target by the factor, through the shorter arc; not normalised. Kept out of the
// joint loop, which rarely needs it.
__attribute__((noinline)) Quaternion BlendRotation(const Quaternion& rotation, const Quaternion& to, float factor) {
    Quaternion target = to;
    float d = Dot(rotation, target);
    if (d < 0.0f) {
        target = Quaternion(-target.x, -target.y, -target.z, -target.w);
        d = -d;
    }
    float k0 = 1.0f - factor;
    float k1 = factor;
    if (1.0f - d > GFXSkinningData::kEpsilon) {
        const float theta = std::acos(d);
        const float s = std::sin(theta);
        k0 = std::sin((1.0f - factor) * theta) / s;
        k1 = std::sin(factor * theta) / s;
    }
    return Quaternion(k0 * rotation.x + k1 * target.x, k0 * rotation.y + k1 * target.y,
                      k0 * rotation.z + k1 * target.z, k0 * rotation.w + k1 * target.w);
}

// The transforms attached to the joint take its pose. The attached objects' parent carries the mesh: their parent
// space is model space.
__attribute__((noinline)) void MoveAttachedTransforms(const GFXSkinningData::JointState& joint) {
    for (Transform* transform : joint.attachedTransforms) {
        transform->SetTranslation(joint.translation, kParentSpace);
        transform->SetRotation(joint.rotation, kParentSpace);
        transform->scale = joint.scale;
        transform->flags |= kTransformFlagScale;
        transform->Invalidate();
    }
}

// Poses one joint whose parent (null for none) is already posed: composition, overrides, the bind-relative values
// and matrix, the attached transforms. Without `kRare` the joint has none of the rare inputs (HasRareInputs): no
// custom offset, no override and no attached transform, and their steps are left out, so that the joint loop
// makes no call and keeps its values in registers.
template <bool kRare>
__attribute__((always_inline)) inline void PoseState(GFXSkinningData::JointState& joint,
                                                     const GFXSkinningData::JointState* up,
                                                     const GFXSkeleton::Joint& bind) {
    constexpr float kEpsilon = GFXSkinningData::kEpsilon;
    // The joint's own rotation followed by the skeleton joint's orientation.
    Vector3 translation = joint.localTranslation;
    Quaternion rotation = joint.localRotation * bind.orientation;
    Vector3 scale = joint.localScale * joint.customScale;

    // Parent composition: roots skip it, so their custom translation and inherited scale do nothing.
    if (up != nullptr) {
        rotation = rotation * up->rotation;
        translation = up->translation + PoseRotate(up->rotation, up->scale * translation);
        // The offset is taken in the joint's own frame and is not scaled.
        if (kRare && !joint.customTranslation.IsZero()) translation += RotateOffset(rotation, joint.customTranslation);
        if ((joint.flags & GFXSkinningData::kJointInheritsParentUniformScale) != 0 &&
            std::fabs(up->scale.x - up->scale.y) < kEpsilon && std::fabs(up->scale.y - up->scale.z) < kEpsilon) {
            scale = scale * up->scale;
        }
    }

    // Overrides, towards model-space targets.
    if (kRare) {
        const float move = joint.translationOverrideFactor;
        if (move > kEpsilon) translation += (joint.translationOverrideTarget - translation) * move;
        const float turn = joint.rotationOverrideFactor;
        if (turn > kEpsilon) rotation = BlendRotation(rotation, joint.rotationOverrideTarget, turn);
    }
    joint.translation = translation;
    joint.rotation = rotation;
    joint.scale = scale;

    // Against the bind pose: the matrix takes a bind-pose position v to rot(R, S (v - B)) + translation, R being
    // the bind-relative rotation (the undo of the bind rotation, then the current rotation, negated).
    const Vector3& b = bind.modelBindTranslation;
    const Quaternion relative = bind.modelBindRotation.GetConjugate() * rotation;
    joint.bindRelativeTranslation = translation - b;
    const Quaternion bindRelative(-relative.x, -relative.y, -relative.z, -relative.w);
    joint.bindRelativeRotation = bindRelative;
    joint.skinningScale = scale;
    float r[9];
    Matrix44::GetRotation(bindRelative, r);
    float* m = joint.skinningMatrix.m;
    m[0] = r[0] * scale.x, m[1] = r[1] * scale.x, m[2] = r[2] * scale.x, m[3] = 0.0f;
    m[4] = r[3] * scale.y, m[5] = r[4] * scale.y, m[6] = r[5] * scale.y, m[7] = 0.0f;
    m[8] = r[6] * scale.z, m[9] = r[7] * scale.z, m[10] = r[8] * scale.z, m[11] = 0.0f;
    m[12] = translation.x + (m[0] * -b.x + m[4] * -b.y + m[8] * -b.z);
    m[13] = translation.y + (m[1] * -b.x + m[5] * -b.y + m[9] * -b.z);
    m[14] = translation.z + (m[2] * -b.x + m[6] * -b.y + m[10] * -b.z);
    m[15] = 1.0f;

    joint.flags = (joint.flags | GFXSkinningData::kJointEvaluated) & ~GFXSkinningData::kJointVisiting;

    if (kRare && (joint.flags & GFXSkinningData::kJointHasAttachedTransforms) != 0) MoveAttachedTransforms(joint);
}

// Whether the joint needs PoseState's rare steps: a custom offset (joints with a parent only), an override or an
// attached transform.
inline bool HasRareInputs(const GFXSkinningData::JointState& joint, bool hasParent) {
    return (joint.flags & GFXSkinningData::kJointHasAttachedTransforms) != 0 ||
           joint.translationOverrideFactor > GFXSkinningData::kEpsilon ||
           joint.rotationOverrideFactor > GFXSkinningData::kEpsilon ||
           (hasParent && !joint.customTranslation.IsZero());
}

// The clone propagation under way: its number, and how deep the evaluations that it started are nested. Main
// thread only, as every skinning data.
uint32_t g_propagationPass = 0;
uint32_t g_propagationDepth = 0;

}  // namespace

uint32_t GFXSkinningData::GetPosedJointCount(uint32_t states, const GFXSkeleton* skeleton) {
    const uint32_t joints = skeleton != nullptr ? skeleton->GetJointCount() : 0;
    return states < joints ? states : joints;
}

// --- Order ---

void GFXSkinningData::BuildPoseOrder() {
    m_poseOrder.RemoveAll(false);
    const uint32_t count = GetPosedJointCount(m_joints.GetCount(), m_skeleton);
    // Without room for the order, evaluations walk the parents joint by joint instead.
    if (count == 0 || (m_poseOrder.GetCapacity() < count && !m_poseOrder.Grow(count - m_poseOrder.GetCapacity()))) {
        return;
    }
    for (uint32_t i = 0; i < count; ++i) m_joints[i].flags &= ~(kJointEvaluated | kJointVisiting);
    for (uint32_t i = 0; i < count; ++i) AddToPoseOrder(static_cast<uint8_t>(i));
}

void GFXSkinningData::AddToPoseOrder(uint8_t index) {
    JointState& joint = m_joints[index];
    if ((joint.flags & kJointEvaluated) != 0) return;
    joint.flags |= kJointVisiting;
    // The same walk as UpdateJoint's: a parent already on the walk closes a loop and is not composed with.
    const uint8_t p = joint.parent;
    uint8_t parent = kNoParent;
    if (p != kNoParent && p < GetPosedJointCount(m_joints.GetCount(), m_skeleton) &&
        (m_joints[p].flags & kJointVisiting) == 0) {
        AddToPoseOrder(p);
        parent = p;
    }
    m_poseOrder.Add(PoseStep{index, parent});
    joint.flags = (joint.flags | kJointEvaluated) & ~kJointVisiting;
}

// --- Evaluation ---

// GCC's block vectoriser packs pairs of the joint loop's scalars into half-filled vectors that go through the
// stack (measured some 20% slower), so the loop is left scalar. (Making the matrix four lanes at a time by hand
// gained a little on a quiet core and lost more beside a busy one.)
#if defined(__GNUC__) && !defined(__clang__)
#define POSE_LOOP_ATTRIBUTES __attribute__((optimize("no-tree-slp-vectorize")))
#else
#define POSE_LOOP_ATTRIBUTES
#endif

POSE_LOOP_ATTRIBUTES void GFXSkinningData::EvaluatePose() {
    ++m_evaluationCount;
    const uint32_t count = GetPosedJointCount(m_joints.GetCount(), m_skeleton);
    if (count > 0 && m_poseOrder.GetCount() == count) {
        // One pass in parent-first order. When every state is posed, the box (of the same translations as
        // ComputeBoundingBox's) is taken by a second walk of the same order: kept out of the first, the six
        // running bounds would live across the rare paths' calls there and be spilled to the stack at every joint.
        const GFXSkeleton::Joint* binds = m_skeleton->GetJoints().GetValues().GetItems();
        for (const PoseStep& step : m_poseOrder) {
            JointState& joint = m_joints[step.joint];
            const JointState* up = step.parent != kNoParent ? &m_joints[step.parent] : nullptr;
            if (HasRareInputs(joint, up != nullptr)) {
                PoseJoint(step.joint, step.parent, binds[step.joint]);
            } else {
                PoseState<false>(joint, up, binds[step.joint]);
            }
        }
        if (count == m_joints.GetCount()) {
            const PoseStep* step = m_poseOrder.begin();
            Vector3 lo = m_joints[step->joint].translation;
            Vector3 hi = lo;
            for (++step; step != m_poseOrder.end(); ++step) {
                const Vector3& t = m_joints[step->joint].translation;
                lo = Vector3(t.x < lo.x ? t.x : lo.x, t.y < lo.y ? t.y : lo.y, t.z < lo.z ? t.z : lo.z);
                hi = Vector3(t.x > hi.x ? t.x : hi.x, t.y > hi.y ? t.y : hi.y, t.z > hi.z ? t.z : hi.z);
            }
            m_boundingBox = Box(lo, hi);
        } else {
            ComputeBoundingBox();
        }
    } else {
        for (uint32_t i = 0; i < count; ++i) m_joints[i].flags &= ~(kJointEvaluated | kJointVisiting);
        for (uint32_t i = 0; i < count; ++i) {
            if ((m_joints[i].flags & kJointEvaluated) == 0) UpdateJoint(static_cast<uint8_t>(i));
        }
        ComputeBoundingBox();
    }
    UpdateCloneModifiers();
}

#undef POSE_LOOP_ATTRIBUTES

void GFXSkinningData::UpdateJoint(uint8_t index) {
    const uint32_t count = GetPosedJointCount(m_joints.GetCount(), m_skeleton);
    if (index >= count) return;
    JointState& joint = m_joints[index];
    if ((joint.flags & kJointEvaluated) != 0) return;
    joint.flags |= kJointVisiting;
    // A parent already on this walk closes a loop in the skeleton's data: the joint is taken as a root there, so
    // the walk ends.
    const uint8_t p = joint.parent;
    uint8_t parent = kNoParent;
    if (p != kNoParent && p < count && (m_joints[p].flags & kJointVisiting) == 0) {
        UpdateJoint(p);
        parent = p;
    }
    PoseJoint(index, parent, m_skeleton->GetJoint(index));
}

// Out of line: the joint loop calls it only for the joints with rare inputs.
__attribute__((noinline)) void GFXSkinningData::PoseJoint(uint8_t index, uint8_t parent,
                                                         const GFXSkeleton::Joint& bind) {
    PoseState<true>(m_joints[index], parent != kNoParent ? &m_joints[parent] : nullptr, bind);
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
