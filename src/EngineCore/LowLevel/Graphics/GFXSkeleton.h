// A mesh's skeleton: its joints, found by the CRC-32 of their names.
//
// This version holds the joint table only (the joints' bind pose comes with the animation subsystem).
// Memory contract: the table grows by the Array rule under kMemoryTagMeshes and is freed with the skeleton.
// Main thread only.
#pragma once

#include <cstdint>

#include "EngineCore/LowLevel/Core/Base/Array.h"

namespace Nalvora {
namespace EngineCore {

class GFXSkeleton {
public:
    // Appends a joint named by the key (the CRC-32 of its name); its index, or Array's kInvalidIndex when
    // memory runs out.
    uint32_t AddJoint(uint32_t key) { return m_jointKeys.Add(key); }
    uint32_t GetJointCount() const { return m_jointKeys.GetCount(); }
    // The index of the joint of the key; false when the skeleton has none.
    bool FindJoint(uint32_t key, uint32_t& index) const {
        index = m_jointKeys.Find(key);
        return index != Array<uint32_t, kMemoryTagMeshes>::kInvalidIndex;
    }

private:
    Array<uint32_t, kMemoryTagMeshes> m_jointKeys;
};

}  // namespace EngineCore
}  // namespace Nalvora
