// The skinning state of one mesh instance: its skeleton and, per joint, the object transforms attached to it;
// and the limit every skinned mesh follows: how many joints may move one vertex (1 to 4).
//
// The limit is a process-wide value written by the main thread (the game's options) and read where meshes are
// skinned. GFXSkinningData: this version holds the skeleton link and the joint records with an identity skinning
// matrix each; access is bracketed by SetControlMode and UpdateJointMatrices (the pose evaluation comes with the
// animation subsystem). Memory contract: the joint records and their attached-transform lists grow by
// the Array rule under kMemoryTagMeshes and are freed with the data; the skeleton is not owned. Main thread
// only.
#pragma once

#include <atomic>
#include <cstdint>

#include "EngineCore/LowLevel/Core/Base/Array.h"
#include "EngineCore/LowLevel/Core/Math/Matrix44.h"
#include "EngineCore/LowLevel/Graphics/GFXSkeleton.h"

namespace Nalvora {
namespace EngineCore {

class Transform;

class GFXSkinningData {
public:
    // Bit of a joint's flag word: its list of attached transforms is not empty.
    static constexpr uint32_t kJointHasAttachedTransforms = 0x08;

    struct Joint {
        Array<Transform*, kMemoryTagMeshes> attachedTransforms;
        uint32_t flags = 0;
        Matrix44 skinningMatrix;  // what the joint's vertices are drawn with
    };
    // Access modes of SetControlMode.
    static constexpr uint8_t kControlRead = 1;
    static constexpr uint8_t kControlWrite = 2;

    // Opens the joints for reading (1) or writing (2); false when the data has no skeleton.
    bool SetControlMode(uint8_t mode) {
        m_controlMode = mode;
        return m_skeleton != nullptr;
    }
    // Ends the access SetControlMode opened.
    void UpdateJointMatrices() { m_controlMode = 0; }
    // The skinning matrix of a joint below GetJointCount.
    const Matrix44& GetSkinningMatrix(uint32_t index) const { return m_joints[index].skinningMatrix; }

    // One joint record per joint of the skeleton (none for null); false when memory runs out.
    bool SetSkeleton(GFXSkeleton* skeleton) {
        m_skeleton = skeleton;
        m_joints.Clear();
        return skeleton == nullptr || m_joints.AddEmpty(skeleton->GetJointCount()) != kNoJoint;
    }
    GFXSkeleton* GetSkeleton() const { return m_skeleton; }
    uint32_t GetJointCount() const { return m_joints.GetCount(); }
    Joint& GetJoint(uint32_t index) { return m_joints[index]; }

private:
    static constexpr uint32_t kNoJoint = Array<Joint, kMemoryTagMeshes>::kInvalidIndex;

    GFXSkeleton* m_skeleton = nullptr;
    Array<Joint, kMemoryTagMeshes> m_joints;
    uint8_t m_controlMode = 0;
};

}  // namespace EngineCore
}  // namespace Nalvora
