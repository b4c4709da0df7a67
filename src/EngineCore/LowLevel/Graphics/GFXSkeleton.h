// A skeleton resource: the joints of skinned meshes in their bind pose, found by the CRC-32 of their names.
//
// The joint table keeps its name keys in ascending order (found by bisection); a joint's index is the place of
// its key in that order, and the skinning data, the mesh subsets and the scripts address joints by it. Indexes
// are 8-bit: a skeleton holds at most kMaxJoints joints. The file (version 3 written, 0 to 3 read) holds the
// flags word and one section per joint; the model-space bind pose is computed when it is loaded.
// Memory contract: made with Memory::New<GFXSkeleton> (kMemoryTagMeshes) by Create;
// the last Release destroys it. The joint table's key and joint arrays grow by the Array rule under the general
// tag and are freed with the skeleton. Main thread only.
#pragma once

#include <cstdint>

#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/LowLevel/Core/Math/MathTypes.h"
#include "EngineCore/LowLevel/Core/Math/Quaternion.h"
#include "EngineCore/LowLevel/Core/Text/HashTable.h"
#include "EngineCore/LowLevel/Core/Text/String.h"

namespace Nalvora {
namespace EngineCore {

class File;

class GFXSkeleton : public Resource {
public:
    static constexpr uint8_t kFileVersion = 3;
    // 8-bit joint indexes, 255 meaning "no parent" in the skinning data.
    static constexpr uint32_t kMaxJoints = 255;

    struct Joint {
        Vector3 bindTranslation;         // relative to the parent joint
        Quaternion bindRotation;
        Quaternion orientation;          // applied after the joint's own rotation
        Vector3 bindScale = Vector3(1.0f, 1.0f, 1.0f);
        Vector3 modelBindTranslation;    // computed by ComputeModelSpaceBindPose
        Quaternion modelBindRotation;
        Vector3 modelBindScale = Vector3(1.0f, 1.0f, 1.0f);
        uint32_t parentKey = 0;          // name key of the parent; 0 = none
        String name;                     // empty for joints of files before version 3
    };
    typedef IntegerHashTable<Joint, kMemoryTagNone> JointTable;

    // The resource factory's creator for kind 11: "Not enough memory to allocate skeleton" when the heap refuses.
    static bool Create(Resource** out);

    // Kind 11, saveable, flags 0, no joints.
    GFXSkeleton();
    uint32_t Release() override { return ReleaseObject(this, kMemoryTagMeshes); }

    // --- File ---
    // Reads the file. False, the table unchanged, for a file that cannot be opened, a bad header, a joint count
    // that the bytes left cannot hold, or more than kMaxJoints joints (warned). A section that cannot be read is
    // skipped; a joint whose key is already there is dropped (the first stays).
    bool Load() override;
    bool LoadAndNotify() override { return Load() && OnLoaded(); }
    // Writes version 3, joints in key order.
    bool Save(const String& targetPath) override;

    // --- Joints ---
    // Adds a default joint under the CRC-32 of the name, named so; false when that key is present, the table is
    // full (kMaxJoints) or memory runs out.
    bool AddJoint(const String& name);
    // Adds a default unnamed joint under the key, as files before version 3 give them; false as above.
    bool AddJoint(uint32_t key);
    // Moves the joint at index under the CRC-32 of the new name, keeping its values, and repoints its children.
    // False for an index past the count, a key already present or no memory. Indexes between the old and the new
    // place shift by one.
    bool RenameJoint(uint8_t index, const String& name);
    // The model-space bind translation, rotation and scale of every joint from the bind values and the parent
    // keys. A parent walk ends at a key not in the table, and after as many steps as there are joints (a chain
    // that loops).
    void ComputeModelSpaceBindPose();

    uint32_t GetJointCount() const { return m_joints.GetCount(); }
    uint32_t GetJointKey(uint32_t index) const { return m_joints.GetKeyAt(index); }
    const Joint& GetJoint(uint32_t index) const { return m_joints.GetValueAt(index); }
    Joint& GetJoint(uint32_t index) { return m_joints.GetValueAt(index); }
    // The index of the joint of the key; false when the skeleton has none.
    bool FindJoint(uint32_t key, uint32_t& index) const { return m_joints.Find(key, index); }
    const JointTable& GetJoints() const { return m_joints; }

    // Kept and written with the file; nothing reads it.
    uint32_t GetSkeletonFlags() const { return m_skeletonFlags; }
    void SetSkeletonFlags(uint32_t flags) { m_skeletonFlags = flags; }

private:
    // Reads the N joint sections of the version into the (emptied) table.
    void ReadJoints(File& file, uint8_t version, uint32_t count);
    bool InsertJoint(uint32_t key, const Joint& joint);

    uint32_t m_skeletonFlags = 0;
    JointTable m_joints;
};

}  // namespace EngineCore
}  // namespace Nalvora
