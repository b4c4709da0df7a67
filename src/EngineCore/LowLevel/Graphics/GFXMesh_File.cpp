// The mesh file: the mesh's flags and bounds, its subset records and the name of its skeleton.
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Files/File.h"
#include "EngineCore/LowLevel/Core/Text/PrintableText.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXSkeleton.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// The least bytes of a subset record: flags, primitive type and the oldest vertex record (count, stride, format).
constexpr uint32_t kLeastSubsetRecord = 4 + 4 + 6;

}  // namespace

// Holds the mesh's lock from before the file is opened until it is closed, so both ways out close
// the file and unlock in the same order. The parsing itself is left to Read, whose result is
// returned unchanged.
bool GFXMesh::Load() {
    SetLocked(true);
    File file;
    if (!OpenFile(file, true)) {
        file.Close();
        SetLocked(false);
        return false;
    }
    const bool isRead = Read(file);
    file.Close();
    SetLocked(false);
    return isRead;
}

// Fields are taken in the order Save writes them, and those an older version lacks are skipped. A
// false return can leave the mesh with new flags, bounds and some of its subsets.
bool GFXMesh::Read(File& file) {
    uint8_t version = 0;
    if (!ReadHeader(file, version, kFileVersion)) return false;
    uint32_t flags = 0;
    file.ReadUInt32(flags);
    // The skinned bit is set again by the skeleton this file names, if it can be had.
    SetSkeleton(nullptr);
    // Assigned after the old skeleton is dropped, so the file's skinned bit survives until it has
    // told whether a skeleton name follows the subsets.
    m_meshFlags = flags;
    if (version > 2) file.ReadVector3(m_boundingSphere.center).ReadFloat(m_boundingSphere.radius);
    if (version > 8) file.ReadVector3(m_boundingBox.min).ReadVector3(m_boundingBox.max);
    uint32_t count = 0;
    file.ReadUInt32(count);
    DestroySubsets();
    // Bounds the count by the bytes left before any subset is made: with 140 bytes remaining, at
    // most 140 / 14 = 10 records are accepted. A count of zero passes.
    bool isComplete = !file.HasReadFailed() && count <= file.GetRemainingSize() / kLeastSubsetRecord;
    for (uint32_t i = 0; i < count && isComplete; ++i) {
        GFXMeshSubset* subset = AddSubset();
        isComplete = subset != nullptr && subset->Load(file, version);
    }
    String skeletonName;
    if (isComplete && (m_meshFlags & kFlagSkinned) != 0) {
        file.ReadString(skeletonName);
        isComplete = !file.HasReadFailed();
    }
    if (!isComplete) {
        // The subsets read so far stay; the rest of the file cannot be trusted.
        m_meshFlags &= ~kFlagSkinned;
        Log::WarningF(kLogCategoryLoadSave,
                      "Could not load mesh '%s': its data is damaged or runs past the end of the file",
                      PrintableText(GetName()).GetBuffer());
        return false;
    }

    // A missing skeleton is not a failure: the bit is cleared first, the mesh loads without one
    // and true is still returned.
    m_meshFlags &= ~kFlagSkinned;
    if (!skeletonName.IsEmpty()) {
        String fullName = Kernel::GetInstance()->GetCurrentLoadFolder();
        fullName += skeletonName;
        ResourceFactory* factory = GetResourceFactory();
        Resource* skeleton = factory != nullptr ? factory->GetResource(kResourceTypeSkeleton, fullName) : nullptr;
        if (skeleton != nullptr) {
            SetSkeleton(static_cast<GFXSkeleton*>(skeleton));
            skeleton->Release();
        } else {
            Log::Warning(kLogCategoryLoadSave, "Could not load skeleton");
        }
    }
    // Files before version 9 hold no box, neither here nor in their subset records, so the bounds
    // are computed from what was loaded.
    if (version < 9) UpdateBoundingVolumes();
    if (m_subsets.IsEmpty()) {
        Log::WarningF(kLogCategoryLoadSave, "Mesh '%s' has no subsets", PrintableText(GetName()).GetBuffer());
        m_boundingBox = Box();
        m_boundingSphere = Sphere();
    }
    SetModified(version < kFileVersion);
    return true;
}

// The old content goes before the file is opened, so a failed open leaves no subsets. The lock is
// released first because Load takes it itself.
bool GFXMesh::LoadAndNotify() {
    SetLocked(true);
    DestroySubsets();
    SetSkeleton(nullptr);
    SetLocked(false);
    return Load() && OnLoaded();
}

bool GFXMesh::Save(const String& targetPath) {
    File file;
    if (!BeginSave(file, kFileVersion, targetPath)) return false;
    file.WriteUInt32(m_meshFlags);
    UpdateBoundingVolumes();
    file.WriteVector3(m_boundingSphere.center).WriteFloat(m_boundingSphere.radius);
    file.WriteVector3(m_boundingBox.min).WriteVector3(m_boundingBox.max);
    file.WriteUInt32(m_subsets.GetCount());
    for (GFXMeshSubset* subset : m_subsets) {
        if (!subset->Save(file)) return EndSave(file, false);
    }
    // With no skeleton set an empty name is still written, which Read accepts and skips.
    if (IsSkinned()) file.WriteString(m_skeleton != nullptr ? m_skeleton->GetName() : String());
    return EndSave(file);
}

}  // namespace EngineCore
}  // namespace Nalvora
