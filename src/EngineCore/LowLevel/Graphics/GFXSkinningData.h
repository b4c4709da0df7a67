// The skinning state of one mesh instance: its skeleton and, per joint, the object transforms attached to it;
// and the limit every skinned mesh follows: how many joints may move one vertex (1 to 4).
//
// The limit is a process-wide value written by the main thread (the game's options) and read where meshes are
// skinned. GFXSkinningData: the pose of one skinned mesh instance, one joint state per skeleton joint in the
// skeleton's index order: pose inputs (local values, custom offsets, overrides) and the evaluated pose (model-space
// values, bind-relative values, skinning matrix). Every access is bracketed by SetControlMode (1 read, 2 write)
// and UpdateJointMatrices; a write that changed an input re-evaluates the whole pose once when it ends
// (GFXSkinningData_Pose.cpp), moves the transforms attached to the joints and passes the pose to the clone
// modifiers. Memory contract: made with Memory::New<GFXSkinningData>
// (kMemoryTagMeshes, Create); the last Release destroys it. The joint states and their attached-transform lists
// grow by the Array rule under kMemoryTagMeshes and are freed with the data or with the skeleton they were made
// for, as is the parent-first order of the joints made at binding; an evaluation allocates nothing. Holds one
// reference on its skeleton and on each clone modifier; attached transforms are not owned (their objects leave
// the list before they go). Main thread only.
#pragma once

#include <atomic>
#include <cstdint>

#include "EngineCore/LowLevel/Core/Base/Array.h"
#include "EngineCore/LowLevel/Core/Base/RefCounter.h"
#include "EngineCore/LowLevel/Core/Math/MathTypes.h"
#include "EngineCore/LowLevel/Core/Math/Matrix44.h"
#include "EngineCore/LowLevel/Core/Math/Quaternion.h"
#include "EngineCore/LowLevel/Graphics/GFXSkeleton.h"

namespace Nalvora {
namespace EngineCore {

class Transform;

class GFXSkinningData : public RefCounter {
public:
    // Bits of a joint state's flag word.
    static constexpr uint32_t kJointVisiting = 0x01;                 // on the evaluation's parent walk now
    static constexpr uint32_t kJointEvaluated = 0x02;                // evaluated in the current pass
    static constexpr uint32_t kJointInheritsParentUniformScale = 0x04;
    static constexpr uint32_t kJointHasAttachedTransforms = 0x08;    // kept exact by Object::SetParentSkeletonJoint
    // Parent index of a root joint.
    static constexpr uint8_t kNoParent = 255;
    // Access modes of SetControlMode.
    static constexpr uint8_t kControlNone = 0;
    static constexpr uint8_t kControlRead = 1;
    static constexpr uint8_t kControlWrite = 2;
    // Override factors and comparisons below this are nothing.
    static constexpr float kEpsilon = 1e-6f;

    // Laid out for the evaluation: what a joint and its children read first, then what it writes, then what it
    // rarely touches.
    struct JointState {
        uint8_t parent = kNoParent;
        uint32_t flags = 0;
        // Evaluated, model space (read by the children).
        Vector3 translation;
        Quaternion rotation;
        Vector3 scale = Vector3(1.0f, 1.0f, 1.0f);
        // Pose inputs from the bind pose or the animation, and those of scripts and plug-ins.
        Vector3 localTranslation;
        Quaternion localRotation;
        Vector3 localScale = Vector3(1.0f, 1.0f, 1.0f);
        Vector3 customScale = Vector3(1.0f, 1.0f, 1.0f);
        Vector3 customTranslation;  // in the joint's own frame, joints with a parent only
        float translationOverrideFactor = 0.0f;
        float rotationOverrideFactor = 0.0f;
        // Evaluated against the skeleton joint's model-space bind pose.
        Vector3 bindRelativeTranslation;
        Quaternion bindRelativeRotation;
        Vector3 skinningScale = Vector3(1.0f, 1.0f, 1.0f);
        Matrix44 skinningMatrix;  // bind-pose model-space position to its current position
        // Override targets (model space), the stored custom rotation (no step of the evaluation applies it) and
        // the transforms attached to the joint (not owned).
        Vector3 translationOverrideTarget;
        Quaternion rotationOverrideTarget;
        Quaternion customRotation;
        Array<Transform*, kMemoryTagMeshes> attachedTransforms;
    };

    // A new skinning data (reference count 1, no skeleton), or null when memory runs out.
    static GFXSkinningData* Create();

    GFXSkinningData() {}
    // Releases the skeleton and every clone modifier.
    ~GFXSkinningData() override;
    uint32_t Release() override { return ReleaseObject(this, kMemoryTagMeshes); }

    // --- Binding ---
    // Binds the skeleton: one joint state per joint with its parent index (kNoParent for a parent key the
    // skeleton lacks), the bind pose as input, evaluated at once. The skeleton already bound changes nothing.
    // The joint states of the previous skeleton go with their attached-transform lists. False, with no skeleton
    // and no joints, when the joint states cannot be allocated.
    bool SetSkeleton(GFXSkeleton* skeleton);
    GFXSkeleton* GetSkeleton() const { return m_skeleton; }
    // Puts every joint's inputs back to the bind pose (custom values neutral, no overrides) and evaluates;
    // flag 0x4, the parents and the attached transforms stay. Nothing without a skeleton.
    void ResetPose();

    // --- Access protocol ---
    // Starts an access: clears the dirty bit, stores the mode; always true.
    bool SetControlMode(uint8_t mode);
    // Ends the access: a write that changed an input evaluates the pose (GFXSkinningData_Pose.cpp); then the dirty
    // bit is clear and the mode 0.
    void UpdateJointMatrices();

    // --- Pose-input setters (joint indexes below GetJointCount; others do nothing). They store, never
    // evaluate, and set the dirty bit when they change something. ---
    void SetJointLocalTranslation(uint8_t joint, const Vector3& value);
    void SetJointLocalRotation(uint8_t joint, const Quaternion& value);
    void SetJointLocalScale(uint8_t joint, const Vector3& value);
    void SetJointCustomTranslation(uint8_t joint, const Vector3& value);
    void SetJointCustomScale(uint8_t joint, const Vector3& value);
    // Stored only; the dirty bit is not touched.
    void SetJointCustomRotation(uint8_t joint, const Quaternion& value);
    // Nothing when the dirty bit is clear and the factor and every target component are within kEpsilon of
    // the stored ones; otherwise both are stored.
    void SetJointTranslationOverride(uint8_t joint, const Vector3& target, float factor);
    void SetJointRotationOverride(uint8_t joint, const Quaternion& target, float factor);
    void SetJointInheritsParentUniformScale(uint8_t joint, bool inherits);

    // --- Clone modifiers: skinning data that receive this one's pose after each evaluation ---
    // Appends other with one reference; nothing when it is already there, null or this one.
    void AddCloneModifier(GFXSkinningData* other);
    // Removes other and releases it; nothing when it is not there.
    void RemoveCloneModifier(GFXSkinningData* other);
    void RemoveAllCloneModifiers();
    uint32_t GetCloneModifierCount() const { return m_cloneModifiers.GetCount(); }

    // --- Evaluation (GFXSkinningData_Pose.cpp) ---
    // Evaluates one joint, its ancestors first; a joint met again on its own parent walk is taken as a root.
    void UpdateJoint(uint8_t joint);
    // Copies the pose into the clone modifiers and evaluates those with another skeleton; each skinning data is
    // visited at most once per propagation, so clones that follow each other in a cycle end.
    void UpdateCloneModifiers();
    // The box of the joints' model-space translations; (0, 0, 0) for both corners without joints.
    void ComputeBoundingBox();

    // --- State ---
    // The joint count, at most 255.
    uint8_t GetJointCount() const { return static_cast<uint8_t>(m_joints.GetCount()); }
    JointState& GetJoint(uint32_t index) { return m_joints[index]; }
    const JointState& GetJoint(uint32_t index) const { return m_joints[index]; }
    const Matrix44& GetSkinningMatrix(uint32_t index) const { return m_joints[index].skinningMatrix; }
    const Box& GetBoundingBox() const { return m_boundingBox; }
    bool IsDirty() const { return (m_stateFlags & kStateDirty) != 0; }
    uint8_t GetControlMode() const { return m_controlMode; }
    // How many whole-pose evaluations this data has run (for tests).
    uint32_t GetEvaluationCount() const { return m_evaluationCount; }

private:
    static constexpr uint8_t kStateDirty = 0x2;

    void MarkDirty() { m_stateFlags |= kStateDirty; }
    void ResetJointInputs(uint32_t index);
    // Preparation, joints, bounding box and clone propagation (GFXSkinningData_Pose.cpp).
    void EvaluatePose();
    // Poses one joint whose parent (kNoParent for none) is already posed: composition, overrides, the
    // bind-relative values and matrix, the attached transforms.
    void PoseJoint(uint8_t index, uint8_t parent, const GFXSkeleton::Joint& bind);
    // The parent-first order of the joints, made when a skeleton is bound (a loop in the parents is cut where the
    // walk meets a joint again).
    void BuildPoseOrder();
    void AddToPoseOrder(uint8_t index);
    void ReleaseSkeleton();
    // The joints that both the states and the skeleton have.
    static uint32_t GetPosedJointCount(uint32_t states, const GFXSkeleton* skeleton);

    uint8_t m_stateFlags = 0;
    uint8_t m_controlMode = kControlNone;
    GFXSkeleton* m_skeleton = nullptr;
    Array<JointState, kMemoryTagMeshes> m_joints;
    Array<GFXSkinningData*, kMemoryTagMeshes> m_cloneModifiers;
    Box m_boundingBox;
    uint32_t m_evaluationCount = 0;
    uint32_t m_propagationPass = 0;  // the last clone propagation that reached this data
    // Each joint once, after its parent: the joint and the parent it is composed with.
    struct PoseStep {
        uint8_t joint;
        uint8_t parent;
    };
    Array<PoseStep, kMemoryTagMeshes> m_poseOrder;
};

}  // namespace EngineCore
}  // namespace Nalvora
