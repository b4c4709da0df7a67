// The shape attributes: the owned mesh instance and curves, the world ray test, the box and the record.
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"

#include <cmath>
#include <new>

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectAttributeSupport.h"
#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Core/Files/File.h"
#include "EngineCore/LowLevel/Core/Math/Matrix44.h"
#include "EngineCore/LowLevel/Graphics/GFXCurve.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXSkeleton.h"
#include "EngineCore/LowLevel/Graphics/GFXSkinningData.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Records before this version hold no flags byte: they always carry an instance.
constexpr uint8_t kFirstVersionWithFlags = 29;
// GetBoundingBox starts with this as every minimum and its negative as every maximum, so the first
// Widen replaces all six values: a box reaching from 2 to 5 on x turns that axis into 2 to 5.
constexpr float kFloatMax = 3.4028235e38f;

GFXMeshInstance* NewMeshInstance() {
    return Memory::New<GFXMeshInstance>(kMemoryTagMeshes);
}

// The memory tag must match the one NewMeshInstance allocates under.
void DeleteMeshInstance(GFXMeshInstance* instance) {
    Memory::Delete(kMemoryTagMeshes, instance);
}

// Per-axis minimum of the minimums and maximum of the maximums.
void Widen(Box& box, const Box& other) {
    // Spans of 0 to 4 and -1 to 3 on one axis become -1 to 4. Equal values, and comparisons with
    // NaN, leave the box's own value in place.
    box.min.x = other.min.x < box.min.x ? other.min.x : box.min.x;
    box.min.y = other.min.y < box.min.y ? other.min.y : box.min.y;
    box.min.z = other.min.z < box.min.z ? other.min.z : box.min.z;
    box.max.x = other.max.x > box.max.x ? other.max.x : box.max.x;
    box.max.y = other.max.y > box.max.y ? other.max.y : box.max.y;
    box.max.z = other.max.z > box.max.z ? other.max.z : box.max.z;
}

}  // namespace

ObjectShapeAttributes::~ObjectShapeAttributes() {
    DestroyMeshInstance();
    // The array holds plain pointers, so clearing it frees no curve; each one is deleted first,
    // under the tag AddCurve used.
    for (GFXCurve* curve : m_curves) Memory::Delete(kMemoryTagObjects, curve);
    m_curves.Clear();
}

// --- Mesh instance and curves ---

bool ObjectShapeAttributes::SetMesh(GFXMesh* mesh) {
    // The old instance goes before the new one is made, so a failed allocation leaves no instance
    // and a clear flag, not the previous mesh.
    DestroyMeshInstance();
    m_meshInstance = NewMeshInstance();
    if (m_meshInstance == nullptr) return false;
    m_meshInstance->SetMesh(mesh);
    m_flags |= kFlagHasMeshInstance;
    return true;
}

// Pointer and flag are cleared together, which makes a repeated call harmless; SetMesh, Load and
// the destructor call this without checking for an instance first.
void ObjectShapeAttributes::DestroyMeshInstance() {
    if (m_meshInstance != nullptr) DeleteMeshInstance(m_meshInstance);
    m_meshInstance = nullptr;
    m_flags &= static_cast<uint8_t>(~kFlagHasMeshInstance);
}

// The flag stays set because the instance still exists, so Save goes on writing a record for the
// emptied instance.
void ObjectShapeAttributes::ClearMeshInstance() {
    if (m_meshInstance == nullptr) return;
    m_meshInstance->DestroyVertexColorBuffers();
    m_meshInstance->ClearMaterials();
    m_meshInstance->SetMesh(nullptr);
}

bool ObjectShapeAttributes::CopyMeshInstanceFrom(const GFXMeshInstance* instance) {
    // Null and the own instance both count as success and change nothing, which also keeps an
    // instance from being copied onto itself.
    if (instance == nullptr || instance == m_meshInstance) return true;
    // A missing instance is first made empty to receive the copy; an existing one is reused, so
    // pointers to it stay valid.
    if (m_meshInstance == nullptr && !SetMesh(nullptr)) return false;
    return m_meshInstance->CopyFrom(instance);
}

bool ObjectShapeAttributes::CopyFrom(const Object& source) {
    const ObjectShapeAttributes* other = source.GetShapeAttributes();
    // A source without shape attributes or without an instance is no failure: the own instance is
    // kept as it is, not removed.
    if (other == nullptr || other == this || other->m_meshInstance == nullptr) return true;
    return CopyMeshInstanceFrom(other->m_meshInstance);
}

GFXCurve* ObjectShapeAttributes::AddCurve() {
    GFXCurve* curve = Memory::New<GFXCurve>(kMemoryTagObjects);
    if (curve == nullptr) return nullptr;
    // A curve the list could not take would have no owner, so it is deleted here and the flag
    // stays untouched.
    if (m_curves.Add(curve) == decltype(m_curves)::kInvalidIndex) {
        Memory::Delete(kMemoryTagObjects, curve);
        return nullptr;
    }
    m_flags |= kFlagHasCurves;
    return curve;
}

void ObjectShapeAttributes::RemoveCurve(uint32_t index) {
    if (index >= m_curves.GetCount()) return;
    // The pointer is read before the removal, since afterwards the index no longer names this
    // curve. The curves flag may outlast the last curve; Save brings it up to date.
    GFXCurve* curve = m_curves[index];
    m_curves.RemoveAt(index);
    Memory::Delete(kMemoryTagObjects, curve);
}

// --- Ray tests ---

bool ObjectShapeAttributes::IntersectRayAllHits(const Ray& ray, Array<uint32_t>& subsets,
                                                Array<float>* squaredDistances, Array<uint32_t>* triangles) const {
    // The segment is moved into the mesh's local space, tested there, and the new distances are
    // then converted back to world space. The owner is required because its transform supplies
    // both directions.
    const GFXMesh* mesh = m_meshInstance != nullptr ? m_meshInstance->GetMesh() : nullptr;
    if (mesh == nullptr || GetOwner() == nullptr) return false;
    const Matrix44 toWorld = LocalToWorldMatrix(GetOwner()->GetTransform());
    Matrix44 toLocal;
    // Without an inverse the segment cannot be brought into local space, so the test reports no
    // hit and leaves the caller's arrays alone.
    if (!toLocal.SetInverse(toWorld)) return false;
    const Ray local(toLocal.TransformPoint(ray.start), toLocal.TransformPoint(ray.end));
    // The caller's array may already hold distances from earlier tests, and converting those again
    // would spoil them. With 3 entries before and 2 new hits, only entries 3 and 4 are converted.
    const uint32_t first = squaredDistances != nullptr ? squaredDistances->GetCount() : 0;
    if (!mesh->IntersectSegment(local, subsets, squaredDistances, triangles)) return false;
    if (squaredDistances == nullptr) return true;
    Vector3 direction = local.end - local.start;
    const float lengthSquared = Dot(direction, direction);
    // A segment shorter than about 0.00001 (squared, 1e-10) keeps the default vector, which avoids
    // dividing by a length near zero.
    direction = lengthSquared > 1e-10f ? direction * (1.0f / std::sqrt(lengthSquared)) : Vector3();
    for (uint32_t k = first; k < squaredDistances->GetCount(); ++k) {
        // A value at or below zero becomes 0, so the square root never sees a negative number.
        const float along = std::sqrt((*squaredDistances)[k] > 0.0f ? (*squaredDistances)[k] : 0.0f);
        // Scale may differ per axis, so the hit point is rebuilt and measured in world space
        // instead of scaling the distance. With a scale of 2 along the ray, a local squared
        // distance of 9 gives 3 along the ray, 6 in the world and 36 stored.
        const Vector3 hit = toWorld.TransformPoint(local.start + direction * along);
        const Vector3 offset = ray.start - hit;
        (*squaredDistances)[k] = Dot(offset, offset);
    }
    return true;
}

bool ObjectShapeAttributes::IntersectRay(const Ray& ray, uint32_t& subset, float* squaredDistance,
                                         uint32_t* triangle) const {
    // Fresh arrays keep the three lists aligned from index 0, so one index picks the subset,
    // distance and triangle of the same hit.
    Array<uint32_t> subsets;
    Array<float> distances;
    Array<uint32_t> triangles;
    if (!IntersectRayAllHits(ray, subsets, &distances, &triangles) || distances.GetCount() == 0) return false;
    uint32_t best = 0;
    for (uint32_t k = 1; k < distances.GetCount(); ++k) {
        if (distances[k] < distances[best]) best = k;  // strictly nearer: the first of equal hits stays
    }
    // The outputs are written only from here on, so a false result leaves the caller's variables
    // unchanged.
    subset = subsets[best];
    if (squaredDistance != nullptr) *squaredDistance = distances[best];
    if (triangle != nullptr) *triangle = best < triangles.GetCount() ? triangles[best] : 0;
    return true;
}

// --- Searches and bounds ---

bool ObjectShapeAttributes::SearchReferencedResources(uint32_t kind, ResourceRefArray& list, bool onlyModified,
                                                      bool /*skipModel*/) {
    const GFXMesh* mesh = m_meshInstance != nullptr ? m_meshInstance->GetMesh() : nullptr;
    if (mesh == nullptr) return false;
    bool appended = ListResource(mesh, kResourceTypeMesh, kind, list, onlyModified);
    if (mesh->IsSkinned()) {
        // The call stands to the left of the "or" so that it still runs when something was already
        // appended; swapped round, it would be skipped. The material calls below follow the same
        // rule.
        appended = ListResource(mesh->GetSkeleton(), kResourceTypeSkeleton, kind, list, onlyModified) || appended;
    }
    // The materials of the mesh's subsets, each once, and what they name.
    const uint32_t subsets = mesh->GetSubsetCount();
    // Both counts bound the loop, because the instance may hold fewer materials than the mesh has
    // subsets.
    for (uint32_t i = 0; i < subsets && i < m_meshInstance->GetSubsetMaterialCount(); ++i) {
        GFXMaterial* material = m_meshInstance->GetSubsetMaterial(i);
        if (material == nullptr) continue;
        appended = ListResource(material, kResourceTypeMaterial, kind, list, onlyModified) || appended;
        appended = material->CollectDependencies(kind, list, onlyModified, false) || appended;
    }
    return appended;
}

// Mesh box, joint box and curve bounds are merged in local space first; the merged box's corners
// then go to world space and are boxed again along the world axes.
bool ObjectShapeAttributes::GetBoundingBox(Box& box) {
    // The empty box's maximum is the lowest float, so that geometry entirely below zero keeps its own box.
    Box local(Vector3(kFloatMax, kFloatMax, kFloatMax), Vector3(-kFloatMax, -kFloatMax, -kFloatMax));
    const GFXMesh* mesh = m_meshInstance != nullptr ? m_meshInstance->GetMesh() : nullptr;
    if (mesh != nullptr) local = mesh->GetBoundingBox();
    // The joints of a skinned instance may have moved beyond the mesh's box.
    const GFXSkinningData* skinning = mesh != nullptr ? m_meshInstance->GetSkinningData() : nullptr;
    if (skinning != nullptr && m_meshInstance->IsSkinned()) {
        const Box& joints = skinning->GetBoundingBox();
        // An all-zero joint box is taken as holding no joints; widening by it would wrongly pull
        // the local origin into the result.
        if (!joints.min.IsZero() || !joints.max.IsZero()) Widen(local, joints);
    }
    for (const GFXCurve* curve : m_curves) Widen(local, curve->GetCurve().GetBounds());
    bool isFound = false;
    if ((mesh != nullptr || m_curves.GetCount() > 0) && GetOwner() != nullptr) {
        const Transform& transform = GetOwner()->GetTransform();
        Vector3 corners[8];
        // Each bit of c picks the minimum or maximum of one axis: c = 5 (binary 101) gives max x,
        // min y, max z. All eight corners are needed, since a rotation can make any of them the
        // outermost.
        for (int c = 0; c < 8; ++c) {
            corners[c] = Vector3((c & 1) ? local.max.x : local.min.x, (c & 2) ? local.max.y : local.min.y,
                                 (c & 4) ? local.max.z : local.min.z);
            transform.LocalToGlobal(corners[c], true, true, true, true);
        }
        box = BoxOfPoints(corners, 8);
        // A billboard turns towards the camera: its box is the cube around every turn.
        const uint32_t cubeOptions = GFXMeshInstance::kMeshOptionBillboard | GFXMeshInstance::kMeshOptionBillboardAxisY;
        if (mesh != nullptr && (m_meshInstance->GetMeshOptions() & cubeOptions) != 0) {
            const Vector3 center = (box.min + box.max) * 0.5f;
            // Half the diagonal reaches every corner from the centre. A box measuring 2 by 2 by 1
            // has a diagonal of 3, so the cube extends 1.5 each way.
            const float half = (box.max - box.min).GetLength() * 0.5f;
            box = Box(center - Vector3(half, half, half), center + Vector3(half, half, half));
        }
        isFound = true;
    } else {
        box = Box();
    }
    // The cache is written even when nothing was found, so an old box does not linger: the zero
    // box gives a sphere of radius 0 at the origin.
    m_boundingBox = box;
    m_boundingSphere = Sphere((box.min + box.max) * 0.5f, (box.max - box.min).GetLength() * 0.5f);
    return isFound;
}

void ObjectShapeAttributes::OnSceneReset() {
    // Only an instance with skinning data has a pose to reset; others are left alone.
    GFXSkinningData* skinning = m_meshInstance != nullptr ? m_meshInstance->GetSkinningData() : nullptr;
    if (skinning != nullptr) skinning->ResetPose();
}

// --- Record ---

bool ObjectShapeAttributes::Save(File& file) const {
    if (!file.BeginWriteSection()) return false;
    // The bits are checked against what really exists, because Load reads the instance only when
    // its bit is set. The corrected value is also stored back, which is why m_flags is mutable.
    uint8_t flags = m_flags;
    if (m_meshInstance == nullptr) flags &= static_cast<uint8_t>(~kFlagHasMeshInstance);
    if (m_curves.GetCount() == 0) flags &= static_cast<uint8_t>(~kFlagHasCurves);
    m_flags = flags;
    file.WriteUInt8(flags);
    if ((flags & kFlagHasMeshInstance) && !m_meshInstance->Save(file)) {
        Log::Warning(kLogCategoryLoadSave, "Could not save mesh instance data");
        // The section is closed on the failure path too, so each successful begin has its end.
        file.EndWriteSection();
        return false;
    }
    file.EndWriteSection();
    return true;
}

bool ObjectShapeAttributes::Load(File& file, uint8_t version) {
    if (!file.BeginReadSection()) return false;
    // An empty section is valid and changes nothing: the current flags and instance stay.
    if (file.GetCurrentSectionSize() == 0) {
        file.EndReadSection();
        return true;
    }
    if (version >= kFirstVersionWithFlags) {
        file.ReadUInt8(m_flags);
    } else {
        // The other bits are kept, the curves bit is cleared and the instance bit is set: 0x05
        // becomes 0x01, then 0x03.
        m_flags = static_cast<uint8_t>((m_flags & ~(kFlagHasMeshInstance | kFlagHasCurves)) | kFlagHasMeshInstance);
    }
    // A record without an instance leaves none: the flag and the instance stay in step.
    if ((m_flags & kFlagHasMeshInstance) == 0) DestroyMeshInstance();
    if (m_flags & kFlagHasMeshInstance) {
        // SetMesh replaces any earlier instance with an empty one, so nothing from before mixes
        // with the loaded data.
        if (!SetMesh(nullptr)) {
            file.EndReadSection();
            return true;  // no memory: the object loads without an instance
        }
        if (!m_meshInstance->Load(file, version)) {
            // A partly read instance is not kept; destroying it clears the flag as well.
            DestroyMeshInstance();
            Log::Warning(kLogCategoryLoadSave, "Could not load mesh instance data");
            file.EndReadSection();
            return false;
        }
    }
    file.EndReadSection();
    return true;
}

}  // namespace EngineCore
}  // namespace Nalvora
