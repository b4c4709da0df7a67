// The mesh resource: an ordered list of subsets, a bounding box and sphere, and, for a skinned mesh, the skeleton
// its subsets bind their joints to; with the mesh file (version 10 written, every version from 1 read).
//
// Memory contract: made with Memory::New<GFXMesh> (kMemoryTagMeshes) by Create; the
// last Release destroys it. Each subset is a block of its own (kMemoryTagMeshes), owned by the mesh and destroyed
// by RemoveSubset, DestroySubsets, the reload or the destructor; the subset array grows by the Array rule under
// kMemoryTagMeshes. The mesh holds one reference on its skeleton. Main thread only.
#pragma once

#include <cstdint>

#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/LowLevel/Core/Base/Array.h"
#include "EngineCore/LowLevel/Core/Math/MathTypes.h"

namespace Nalvora {
namespace EngineCore {

class File;
class GFXMeshSubset;
class GFXSkeleton;

class GFXMesh : public Resource {
public:
    static constexpr uint32_t kFlagSkinned = 0x1;
    static constexpr uint8_t kFileVersion = 10;
    // Subsets of more joints than this are skinned on the processor.
    static constexpr uint32_t kMaxGPUSkinningJoints = 64;

    // The resource factory's creator for kind 2: "Not enough memory to allocate mesh." when the heap refuses.
    static bool Create(Resource** out);
    // A mesh built in memory (not named, not loaded): the same allocation, null when it fails.
    static GFXMesh* Create();

    GFXMesh();
    // Destroys every subset and releases the skeleton.
    ~GFXMesh() override;
    uint32_t Release() override { return ReleaseObject(this, kMemoryTagMeshes); }

    // --- Subsets ---
    // A new empty subset appended to the list; null (nothing appended) when it cannot be allocated or the list
    // cannot grow.
    GFXMeshSubset* AddSubset();
    // Destroys the subset at the index and closes the gap; nothing for an index past the last.
    void RemoveSubset(uint32_t index);
    void DestroySubsets();
    uint32_t GetSubsetCount() const { return m_subsets.GetCount(); }
    GFXMeshSubset* GetSubset(uint32_t index) const { return index < m_subsets.GetCount() ? m_subsets[index] : nullptr; }

    // --- Skeleton ---
    // Binds the skeleton (null unbinds): takes a reference, sets kFlagSkinned and binds every subset's joints; a
    // skinned subset of more than 64 joints logs "Detected %d skeleton joints for subset %d of mesh '%s', skinning
    // will be performed on the CPU". The bound skeleton again changes nothing.
    void SetSkeleton(GFXSkeleton* skeleton);
    GFXSkeleton* GetSkeleton() const { return m_skeleton; }
    uint32_t GetMeshFlags() const { return m_meshFlags; }
    bool IsSkinned() const { return (m_meshFlags & kFlagSkinned) != 0; }

    // --- Bounds ---
    // The box becomes the union of the subsets' stored boxes (no subsets: the sentinel box from 9999999 to
    // -9999999), the sphere the box's centre with half its diagonal.
    void UpdateBoundingBox();
    // Every subset recomputes its box from its positions and the mesh box is their union; the sphere is centred
    // on the origin with the largest distance of any position from it, at least 0.01.
    void UpdateBoundingVolumes();
    const Box& GetBoundingBox() const { return m_boundingBox; }
    const Sphere& GetBoundingSphere() const { return m_boundingSphere; }

    // --- Queries (GFXMesh_Queries.cpp): triangle-list subsets only; an index naming no vertex skips its triangle ---
    // Appends, for each triangle the segment crosses from its front (none when it misses the sphere), the subset
    // index, and, when asked, the squared distance from the segment's start and the triangle number; with
    // neither asked, at most one hit per subset. True when anything was hit.
    bool IntersectSegment(const Ray& segment, Array<uint32_t>& subsetHits, Array<float>* distances,
                          Array<uint32_t>* triangleHits) const;
    // Appends the three corners of every triangle the box touches, in subsets whose box overlaps it; true when
    // anything was appended.
    bool CollectTrianglesInBox(const Box& box, Array<Vector3>& positions) const;

    // Becomes a copy of the other mesh: flags, bounds, copies of its subsets (one that cannot be allocated is
    // left out) and its skeleton. False for null.
    bool CopyFrom(const GFXMesh* other);

    // --- Mesh-wide forms of the subset geometry operations ---
    // Each runs its subset operation on every subset in order and marks the mesh modified; true when every
    // subset succeeded.
    bool ComputeSmoothNormals();
    bool ComputeFaceNormals();
    // Planar texture coordinates (GFXMeshSubset::ComputePlanarTexCoords).
    bool ComputeBoxMappingTexCoords(float scale);
    bool FindCoincidentVertices();
    // Every subset with vertices gets an index buffer when it has none, is welded and loses the joints no vertex
    // weighs. True.
    bool Optimize();

    // --- Resource operations ---
    uint32_t GetDataMemorySize() const override;
    // Reads the mesh file (versions 1 to 10; older files get their bounds recomputed). Subset records and lists
    // are checked against the bytes left: a damaged or truncated one ends the load with false and "Could not load
    // mesh '%s': its data is damaged or runs past the end of the file". A skeleton that cannot be had leaves the
    // mesh unskinned ("Could not load skeleton"); a mesh of no subsets gets zero bounds ("Mesh '%s' has no
    // subsets").
    bool Load() override;
    // The same from a file the caller opened, header included; the caller closes it.
    bool Read(File& file);
    // Destroys the subsets and unbinds the skeleton, then loads again (OnLoaded when that worked).
    bool LoadAndNotify() override;
    // Writes version 10 with the bounds recomputed from the positions; false when the file cannot be opened or
    // a subset cannot be written.
    bool Save(const String& targetPath) override;

private:
    void DestroySubset(GFXMeshSubset* subset);
    // Runs the operation on every subset in order and marks the mesh modified; true when every call was.
    template <typename Operation>
    bool ForEachSubset(Operation operation);

    uint32_t m_meshFlags;
    Sphere m_boundingSphere;
    Box m_boundingBox;
    Array<GFXMeshSubset*, kMemoryTagMeshes> m_subsets;
    GFXSkeleton* m_skeleton;
};

}  // namespace EngineCore
}  // namespace Nalvora
