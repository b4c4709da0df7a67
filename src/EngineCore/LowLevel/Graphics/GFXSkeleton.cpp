// The skeleton resource: its creator, the joint table, the model-space bind pose and the skeleton file.
#include "EngineCore/LowLevel/Graphics/GFXSkeleton.h"

#include <new>

#include "EngineCore/LowLevel/Core/Base/CRC32.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Core/Files/File.h"
#include "EngineCore/LowLevel/Core/Text/PrintableText.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Every joint section holds at least its 4-byte size word.
constexpr uint32_t kMinJointSectionSize = 4;

uint32_t NameKey(const String& name) { return CRC32::Compute(name.GetLength(), name.GetBuffer()); }

// rot(q, v): v turned by the unit quaternion q, the vector part of conj(q) (v, 0) q.
Vector3 Rotate(const Quaternion& q, const Vector3& v) { return q.GetConjugate().RotateVector(v); }

}  // namespace

bool GFXSkeleton::Create(Resource** out) {
    return CreateResourceOf<GFXSkeleton>(out, kMemoryTagMeshes, "Not enough memory to allocate skeleton");
}

GFXSkeleton::GFXSkeleton() : Resource(kResourceTypeSkeleton) { SetFlag(kResourceFlagSaveable, true); }

// --- Joints ---

bool GFXSkeleton::InsertJoint(uint32_t key, const Joint& joint) {
    // The check comes before the add, so the highest index ever handed out is 254 and 255 stays
    // free to mean "no parent". A key already in the table makes Add fail, which leaves the first
    // joint as it was.
    if (m_joints.GetCount() >= kMaxJoints) return false;
    return m_joints.Add(key, joint);
}

bool GFXSkeleton::AddJoint(const String& name) {
    Joint joint;
    joint.name = name;
    return InsertJoint(NameKey(name), joint);
}

// The joint starts as a root, with parentKey 0 and neutral scales. Its model-space values mean
// nothing until the caller has filled in the bind values through GetJoint and run
// ComputeModelSpaceBindPose.
bool GFXSkeleton::AddJoint(uint32_t key) { return InsertJoint(key, Joint()); }

bool GFXSkeleton::RenameJoint(uint8_t index, const String& name) {
    if (index >= m_joints.GetCount()) return false;
    const uint32_t oldKey = m_joints.GetKeyAt(index);
    const uint32_t newKey = NameKey(name);
    uint32_t at;
    // This also refuses a rename to the name the joint already has, because its own key is then
    // the one found. Nothing has been touched at this point, so a refusal leaves the table whole.
    if (m_joints.Find(newKey, at)) return false;
    // The old joint leaves before the new one arrives, so that the new one always finds room: the count stays
    // within the table's storage and below kMaxJoints.
    Joint moved = m_joints.GetValueAt(index);
    moved.name = name;
    m_joints.RemoveAt(index);
    m_joints.Add(newKey, moved);
    // Children refer to their parent by key, not by index, so each link to the old key has to
    // follow the rename. Without this loop they would turn into roots at the next parent lookup.
    // The model-space pose needs no new computation, since neither the bind values nor the
    // hierarchy change.
    for (uint32_t i = 0; i < m_joints.GetCount(); ++i) {
        Joint& joint = m_joints.GetValueAt(i);
        if (joint.parentKey == oldKey) joint.parentKey = newKey;
    }
    SetModified(true);
    return true;
}

// Works in two passes: each joint first gets its own bind values, then walks up its parents and
// adds each one's transform. The walk reads only the ancestors' bind values, never their
// model-space ones, so the key order of the table does not matter and no ancestor counts twice.
// Scale is not inherited: the model-space scale is the joint's own.
void GFXSkeleton::ComputeModelSpaceBindPose() {
    const uint32_t count = m_joints.GetCount();
    for (uint32_t i = 0; i < count; ++i) {
        Joint& joint = m_joints.GetValueAt(i);
        joint.modelBindTranslation = joint.bindTranslation;
        joint.modelBindRotation = (joint.bindRotation * joint.orientation).Normalize();
        joint.modelBindScale = joint.bindScale;
    }
    // Unrotated example: a joint at (1, 0, 0) under a parent at (0, 2, 0) under a root at (5, 0,
    // 0) goes to (1, 2, 0) and then to (6, 2, 0). In a loop of three joints A, B, C, the walk from
    // A takes in B, C and A, and stops after its third step.
    for (uint32_t i = 0; i < count; ++i) {
        Joint& joint = m_joints.GetValueAt(i);
        uint32_t parent = joint.parentKey;
        uint32_t at;
        // A chain longer than the table loops back on itself: it ends there.
        for (uint32_t steps = 0; parent != 0 && steps < count && m_joints.Find(parent, at); ++steps) {
            const Joint& above = m_joints.GetValueAt(at);
            Quaternion r = above.bindRotation * above.orientation;
            r.Normalize();
            // The ancestor's rotation stands on the right because the left factor acts first, the
            // same order as bindRotation * orientation.
            joint.modelBindRotation = (joint.modelBindRotation * r).Normalize();
            joint.modelBindTranslation = Rotate(r, joint.modelBindTranslation) + above.bindTranslation;
            parent = above.parentKey;
        }
    }
}

// --- File ---

void GFXSkeleton::ReadJoints(File& file, uint8_t version, uint32_t count) {
    for (uint32_t n = 0; n < count; ++n) {
        if (!file.BeginReadSection()) continue;
        // The section's end bounds the string reads below, so that a bad length cannot run into
        // the next joint.
        const uint32_t end = file.GetPosition() + file.GetCurrentSectionSize();
        Joint joint;
        uint32_t key = 0;
        if (version >= 2) {
            file.ReadUInt32(key)
                .ReadVector3(joint.bindTranslation)
                .ReadQuaternion(joint.bindRotation)
                .ReadQuaternion(joint.orientation)
                .ReadVector3(joint.bindScale)
                .ReadUInt32(joint.parentKey);
            if (version >= 3) file.ReadStringWithin(joint.name, end);
        } else {
            // Versions 0 and 1 link joints by name, so both keys are computed here. The name
            // itself is not kept in the joint.
            String name;
            String parentName;
            file.ReadStringWithin(name, end)
                .ReadVector3(joint.bindTranslation)
                .ReadQuaternion(joint.bindRotation)
                .ReadQuaternion(joint.orientation)
                .ReadVector3(joint.bindScale)
                .ReadStringWithin(parentName, end);
            key = NameKey(name);
            joint.parentKey = parentName.GetLength() > 0 ? NameKey(parentName) : 0;
        }
        // The stored scale is read only to get past its bytes. Every loaded joint has scale 1, and
        // a later Save writes that unless the scale has been changed since.
        joint.bindScale = Vector3(1.0f, 1.0f, 1.0f);
        // A joint that ran past the end of the file holds zeros, not values: it is not kept.
        const bool isComplete = !file.HasReadFailed();
        file.EndReadSection();
        if (isComplete) InsertJoint(key, joint);
    }
}

bool GFXSkeleton::Load() {
    File file;
    uint8_t version = 0;
    if (!LockAndOpenForLoad(file, version, kFileVersion)) return false;
    uint32_t flags = 0;
    uint32_t count = 0;
    file.ReadUInt32(flags).ReadUInt32(count);
    // Each test guards the next, and all run before the table is touched. With 40 bytes left, at
    // most 40 / 4 = 10 sections can follow, so a count of 11 is refused.
    const char* refusal = nullptr;
    if (file.HasReadFailed()) {
        refusal = "the file ends before its joint count";
    } else if (count > kMaxJoints) {
        refusal = "more joints than a skeleton can address (255)";
    } else if (count > file.GetRemainingSize() / kMinJointSectionSize) {
        refusal = "the joint count is larger than the file";
    }
    if (refusal != nullptr) {
        Log::WarningF(kLogCategoryLoadSave, "Skeleton '%s' : %s (%u joints)", PrintableText(GetName()).GetBuffer(),
                      refusal, static_cast<unsigned>(count));
        file.Close();
        SetLocked(false);
        return false;
    }
    m_skeletonFlags = flags;
    m_joints.Clear(true);
    m_joints.Reserve(count);
    ReadJoints(file, version, count);
    // Has to wait until all the joints are in, as a parent's section may come after its child's.
    ComputeModelSpaceBindPose();
    file.Close();
    SetLocked(false);
    SetModified(false);
    return true;
}

bool GFXSkeleton::Save(const String& targetPath) {
    File file;
    if (!BeginSave(file, kFileVersion, targetPath)) return false;
    file.WriteUInt32(m_skeletonFlags).WriteUInt32(m_joints.GetCount());
    for (uint32_t i = 0; i < m_joints.GetCount(); ++i) {
        if (!file.BeginWriteSection()) continue;
        const Joint& joint = m_joints.GetValueAt(i);
        // The field order must match the version 2 and later branch of ReadJoints. The key is
        // taken from the table rather than computed from the name, so unnamed joints keep theirs.
        // The model-space values are left out because Load computes them again.
        file.WriteUInt32(m_joints.GetKeyAt(i))
            .WriteVector3(joint.bindTranslation)
            .WriteQuaternion(joint.bindRotation)
            .WriteQuaternion(joint.orientation)
            .WriteVector3(joint.bindScale)
            .WriteUInt32(joint.parentKey)
            .WriteString(joint.name);
        file.EndWriteSection();
    }
    return EndSave(file);
}

}  // namespace EngineCore
}  // namespace Nalvora
