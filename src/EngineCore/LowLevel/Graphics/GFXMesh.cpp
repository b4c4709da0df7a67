// The mesh resource: its subsets, skeleton binding, bounds and copies.
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"

#include <cmath>
#include <cstring>
#include <new>

#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Core/Text/PrintableText.h"
#include "EngineCore/LowLevel/Graphics/GFXSkeleton.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Starting bound of an inverted box: min is +9999999 and max is -9999999 on every axis, so the
// first real box passed to Enclose replaces both. A box from x 2 to 5 gives min 2, since 2 <
// 9999999, and max 5, since 5 > -9999999.
constexpr float kBoxSentinel = 9999999.0f;
// Lower limit of the radius UpdateBoundingVolumes stores, so a mesh with no readable positions, or
// with all of them at the origin, still gets a sphere of nonzero size.
constexpr float kLeastRadius = 0.01f;

Box SentinelBox() {
    return Box(Vector3(kBoxSentinel, kBoxSentinel, kBoxSentinel), Vector3(-kBoxSentinel, -kBoxSentinel, -kBoxSentinel));
}

// Grows box in place to the union of both. Each side is tested on its own, so another box that is
// still inverted changes nothing.
void Enclose(Box& box, const Box& other) {
    if (other.min.x < box.min.x) box.min.x = other.min.x;
    if (other.min.y < box.min.y) box.min.y = other.min.y;
    if (other.min.z < box.min.z) box.min.z = other.min.z;
    if (other.max.x > box.max.x) box.max.x = other.max.x;
    if (other.max.y > box.max.y) box.max.y = other.max.y;
    if (other.max.z > box.max.z) box.max.z = other.max.z;
}

}  // namespace

// --- Lifetime ---

bool GFXMesh::Create(Resource** out) {
    *out = Create();
    // The pointer is written on failure too, so the caller finds null there and not an old value.
    return *out != nullptr;
}

GFXMesh* GFXMesh::Create() {
    return NewResourceOf<GFXMesh>(kMemoryTagMeshes, "Not enough memory to allocate mesh.");
}

GFXMesh::GFXMesh() : Resource(kResourceTypeMesh), m_meshFlags(0), m_skeleton(nullptr) {
    SetFlag(kResourceFlagSaveable, true);
}

// The subsets go first, while the mesh still holds its reference on the skeleton they may be bound
// to.
GFXMesh::~GFXMesh() {
    DestroySubsets();
    if (m_skeleton != nullptr) m_skeleton->Release();
    m_skeleton = nullptr;
}

// --- Subsets ---

GFXMeshSubset* GFXMesh::AddSubset() {
    GFXMeshSubset* subset = Memory::New<GFXMeshSubset>(kMemoryTagMeshes);
    if (subset == nullptr) return nullptr;
    if (m_subsets.Add(subset) == m_subsets.kInvalidIndex) {
        // A subset the list cannot hold would belong to no one.
        DestroySubset(subset);
        return nullptr;
    }
    return subset;
}

void GFXMesh::DestroySubset(GFXMeshSubset* subset) {
    Memory::Delete(kMemoryTagMeshes, subset);
}

void GFXMesh::RemoveSubset(uint32_t index) {
    if (index >= m_subsets.GetCount()) return;
    // Taken before RemoveAt, because afterwards this index names the next subset or none. Indices
    // kept by a caller go stale: with four subsets, removing 1 turns 2 and 3 into 1 and 2.
    GFXMeshSubset* subset = m_subsets[index];
    m_subsets.RemoveAt(index);
    DestroySubset(subset);
}

void GFXMesh::DestroySubsets() {
    for (GFXMeshSubset* subset : m_subsets) DestroySubset(subset);
    // After the loop the list holds only dead pointers; clearing it lets CopyFrom append to an
    // empty list.
    m_subsets.Clear();
}

// --- Skeleton ---

void GFXMesh::SetSkeleton(GFXSkeleton* skeleton) {
    // Rebinding the same skeleton stops here, before the loop below, so subsets appended since the
    // last bind are not reached this way. CopyFrom therefore binds its new subsets itself when the
    // skeleton is unchanged.
    if (skeleton == m_skeleton) return;
    if (m_skeleton != nullptr) m_skeleton->Release();
    m_skeleton = skeleton;
    if (skeleton == nullptr) {
        m_meshFlags &= ~kFlagSkinned;
        return;
    }
    // The mesh's own reference, given back by a later SetSkeleton or by the destructor.
    skeleton->AddRef();
    m_meshFlags |= kFlagSkinned;
    for (uint32_t i = 0; i < m_subsets.GetCount(); ++i) {
        GFXMeshSubset* subset = m_subsets[i];
        subset->BindSkeleton(skeleton);
        // Tested after BindSkeleton, so the count is the one that holds once bound: 64 joints pass
        // silently, 65 log. The loop only reports; it changes nothing in the subset.
        if (subset->IsSkinned() && subset->GetJointCount() > kMaxGPUSkinningJoints) {
            Log::WarningF(
                kLogCategoryRendering,
                "Detected %d skeleton joints for subset %d of mesh '%s', skinning will be performed on the CPU",
                static_cast<int>(subset->GetJointCount()), static_cast<int>(i), PrintableText(GetName()).GetBuffer());
        }
    }
}

// --- Bounds ---

void GFXMesh::UpdateBoundingBox() {
    Box box = SentinelBox();
    for (const GFXMeshSubset* subset : m_subsets) Enclose(box, subset->GetBoundingBox());
    m_boundingBox = box;
    // For a box from (0, 0, 0) to (2, 4, 4), half is (1, 2, 2), which gives the centre (1, 2, 2)
    // and the radius sqrt(1 + 4 + 4) = 3.
    const Vector3 half = (box.max - box.min) * 0.5f;
    m_boundingSphere.center = box.min + half;
    m_boundingSphere.radius = std::sqrt(half.x * half.x + half.y * half.y + half.z * half.z);
    SetModified(true);
}

void GFXMesh::UpdateBoundingVolumes() {
    Box box = SentinelBox();
    float largest = 0.0f;
    for (GFXMeshSubset* subset : m_subsets) {
        subset->ComputeBoundingBox();
        Enclose(box, subset->GetBoundingBox());
        GFXVertexBuffer* buffer = subset->GetVertexBuffer();
        // Lock comes last in the chain, so it is tried only on a buffer with positions and
        // vertices, and a failed lock skips the Unlock below. A subset skipped here still counts
        // in the box, but not in the sphere.
        if (buffer == nullptr || !buffer->HasComponent(kGFXVertexPosition) || buffer->GetVertexCount() == 0 ||
            !buffer->Lock(kLockModeRead, 0, 0, 0)) {
            continue;
        }
        const uint8_t* positions = buffer->GetLockPointer() + buffer->GetComponentOffset(kGFXVertexPosition);
        for (uint32_t i = 0; i < buffer->GetVertexCount(); ++i) {
            Vector3 p;
            // Copied bytewise because the stride and offset need not leave the position aligned
            // for a Vector3.
            std::memcpy(&p, positions + static_cast<size_t>(i) * buffer->GetStride(), sizeof(p));
            // Squared lengths are enough to find the farthest position, leaving one square root
            // after the loop: (3, 4, 0) gives 25 and in the end a radius of 5.
            const float squared = p.x * p.x + p.y * p.y + p.z * p.z;
            if (squared > largest) largest = squared;
        }
        buffer->Unlock();
    }
    m_boundingBox = box;
    m_boundingSphere.center = Vector3();
    const float radius = std::sqrt(largest);
    m_boundingSphere.radius = radius > kLeastRadius ? radius : kLeastRadius;
    SetModified(true);
}

// --- Copies and sizes ---

bool GFXMesh::CopyFrom(const GFXMesh* other) {
    if (other == nullptr) return false;
    if (other == this) return true;
    // Must follow the self test above, or copying a mesh onto itself would destroy its own source.
    DestroySubsets();
    m_meshFlags = other->m_meshFlags;
    m_boundingSphere = other->m_boundingSphere;
    m_boundingBox = other->m_boundingBox;
    for (const GFXMeshSubset* source : other->m_subsets) {
        GFXMeshSubset* subset = AddSubset();
        if (subset != nullptr) subset->CopyFrom(source);
    }
    // The skeleton is handled after the subsets exist, since SetSkeleton binds only those already
    // in the list.
    if (other->m_skeleton == m_skeleton) {
        // Already bound: the subsets are new and need binding all the same.
        for (GFXMeshSubset* subset : m_subsets) subset->BindSkeleton(m_skeleton);
    } else {
        SetSkeleton(other->m_skeleton);
    }
    return true;
}

// --- Mesh-wide geometry ---

template <typename Operation>
bool GFXMesh::ForEachSubset(Operation operation) {
    bool isDone = true;
    // The operation stands left of &&, so it still runs on the remaining subsets after one has
    // failed.
    for (GFXMeshSubset* subset : m_subsets) isDone = operation(*subset) && isDone;
    SetModified(true);
    return isDone;
}

bool GFXMesh::ComputeSmoothNormals() {
    return ForEachSubset([](GFXMeshSubset& subset) { return subset.ComputeSmoothNormals(); });
}

bool GFXMesh::ComputeFaceNormals() {
    return ForEachSubset([](GFXMeshSubset& subset) { return subset.ComputeFaceNormals(); });
}

bool GFXMesh::ComputeBoxMappingTexCoords(float scale) {
    return ForEachSubset([scale](GFXMeshSubset& subset) { return subset.ComputePlanarTexCoords(scale); });
}

bool GFXMesh::FindCoincidentVertices() {
    return ForEachSubset([](GFXMeshSubset& subset) { return subset.FindCoincidentVertices(); });
}

bool GFXMesh::Optimize() {
    // The result is dropped: a subset without a vertex buffer counts as done, and the outcomes of
    // the three steps are not looked at.
    ForEachSubset([](GFXMeshSubset& subset) {
        if (subset.GetVertexBuffer() == nullptr) return true;
        subset.CreateDefaultIndexBuffer();
        subset.WeldVertices();
        subset.RemoveUnusedJoints();
        return true;
    });
    return true;
}

uint32_t GFXMesh::GetDataMemorySize() const {
    // Summed in 64 bits and capped at the end, so a total above 0xFFFFFFFF reports that maximum
    // and does not wrap to a small number.
    uint64_t size = Resource::GetDataMemorySize();
    for (const GFXMeshSubset* subset : m_subsets) size += subset->GetDataMemorySize();
    return size > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(size);
}

}  // namespace EngineCore
}  // namespace Nalvora
