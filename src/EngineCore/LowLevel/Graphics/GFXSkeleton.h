// A skeleton resource: the joints a skinned mesh binds its subsets to, found by the CRC-32 of their names.
//
// This version holds the joint table only (the joints' bind pose and the skeleton file come with the animation
// subsystem): Load answers false until then, so a skeleton exists only when made in memory.
// Memory contract: made with Memory::Alloc(sizeof(GFXSkeleton)) and placement new (kMemoryTagMeshes) by Create;
// the last Release destroys it. The table grows by the Array rule under kMemoryTagMeshes and is freed with the
// skeleton. Main thread only.
#pragma once

#include <cstdint>

#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/LowLevel/Core/Base/Array.h"

namespace Nalvora {
namespace EngineCore {

class GFXSkeleton : public Resource {
public:
    // The resource factory's creator for kind 11: "Not enough memory to allocate skeleton." when the heap refuses.
    static bool Create(Resource** out);

    GFXSkeleton() : Resource(kResourceTypeSkeleton) {}
    uint32_t Release() override { return ReleaseObject(this); }

    // No skeleton file reader or writer yet.
    bool Load() override { return false; }
    bool LoadAndNotify() override { return false; }
    bool Save(const String& /*targetPath*/) override { return false; }

    // Appends a joint named by the key (the CRC-32 of its name); its index, or Array's kInvalidIndex when
    // memory runs out.
    uint32_t AddJoint(uint32_t key) { return m_jointKeys.Add(key); }
    uint32_t GetJointCount() const { return m_jointKeys.GetCount(); }
    uint32_t GetJointKey(uint32_t index) const { return m_jointKeys[index]; }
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
