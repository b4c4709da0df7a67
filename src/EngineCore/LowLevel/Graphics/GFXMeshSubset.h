// One drawable part of a mesh: a vertex buffer drawn with one primitive type, its optional index buffer, the index
// buffers of its lower levels of detail, an optional tangent buffer, the skeleton joints its skinned vertices name,
// and its bounding box; with its record inside mesh files.
//
// The buffers and lists with their references, copies, levels of detail, skeleton binding and unused-joint removal,
// the bounding box and sizes, the file record (read: versions 0 to 10; written: version 10), the culling tree, and
// the geometry operations: tangents, face and smooth normals, welding, de-indexing and planar mapping. Every
// operation that walks triangles first checks each index against the vertex count and refuses the subset, leaving
// it unchanged, when one names no vertex: index data comes from files and scripts.
//
// Memory contract: a plain class; the mesh allocates it (kMemoryTagMeshes) and destroys it. The subset holds one
// reference on each buffer it points to (vertex, index, tangent, every level of detail) and releases it when the
// pointer changes, in Clear and in the destructor; a caller handing a buffer to a setter keeps its own reference.
// The level-of-detail and joint arrays grow by the Array rule under kMemoryTagMeshes. Main thread only.
#pragma once

#include <cstdint>

#include "EngineCore/LowLevel/Core/Base/Array.h"
#include "EngineCore/LowLevel/Core/Math/MathTypes.h"
#include "EngineCore/LowLevel/Core/Text/String.h"

namespace Nalvora {
namespace EngineCore {

class File;
class GFXCullingTree;
class GFXIndexBuffer;
class GFXSkeleton;
class GFXVertexBuffer;

// Primitive kind of a subset or a draw.
enum GFXPrimitiveType : uint32_t {
    kGFXPrimitiveTriangleList  = 0,
    kGFXPrimitiveTriangleStrip = 1,
    kGFXPrimitiveTriangleFan   = 2,
    kGFXPrimitiveLineList      = 3,
    kGFXPrimitiveLineStrip     = 4,
    kGFXPrimitiveQuadList      = 5,
    kGFXPrimitivePointList     = 6,
};

class GFXMeshSubset {
public:
    // Flag bits; other bits are carried along and stored unchanged.
    enum Flag : uint32_t {
        kFlagIndexed             = 0x01,  // the index buffer is set
        kFlagLevelsOfDetail      = 0x02,  // the level-of-detail list is in use
        kFlagSkinned             = 0x04,  // the joint list is in use
        kFlagTangents            = 0x10,  // the tangent buffer is set
        kFlagNoDegenerateTriangles = 0x20,  // every triangle has an area of at least 1e-6 (set when saved)
        kFlagCullingTree         = 0x40,  // never stored in files
    };
    static constexpr uint8_t kUnboundJoint = 255;
    // Vertices name joints by one byte, 255 meaning none: the joint list holds at most 255 entries.
    static constexpr uint32_t kMaxJointCount = 255;
    // The newest record version; every version from 0 up is read.
    static constexpr uint8_t kRecordVersion = 10;

    struct LODEntry {
        GFXIndexBuffer* indexBuffer;  // a counted reference, possibly null
        float threshold;
    };
    struct JointEntry {
        uint32_t nameKey;    // CRC-32 of the joint's name
        uint8_t jointIndex;  // the joint's place in the bound skeleton, kUnboundJoint when not bound
    };

    // Flags 0, triangle list, box all zeros, no buffers.
    GFXMeshSubset();
    ~GFXMeshSubset() { Clear(); }
    GFXMeshSubset(const GFXMeshSubset&) = delete;
    GFXMeshSubset& operator=(const GFXMeshSubset&) = delete;

    // Releases every buffer and frees both lists, clearing their flag bits; the primitive type, the box and the
    // other bits stay.
    void Clear();
    // Becomes a copy of the source: flags (without the culling tree), primitive type, box, joints, and new buffers
    // holding copies of the source's vertex, index and tangent buffers; the level-of-detail list is not copied.
    // False for null.
    bool CopyFrom(const GFXMeshSubset* source);

    // --- Buffers ---
    // Each setter retains the new buffer (null clears) and releases the old one; the same buffer changes nothing.
    void SetVertexBuffer(GFXVertexBuffer* buffer);
    // Sets or clears kFlagIndexed with the buffer.
    void SetIndexBuffer(GFXIndexBuffer* buffer);
    // Sets or clears kFlagTangents with the buffer.
    void SetTangentBuffer(GFXVertexBuffer* buffer);
    GFXVertexBuffer* GetVertexBuffer() const { return m_vertexBuffer; }
    GFXIndexBuffer* GetIndexBuffer() const { return m_indexBuffer; }
    GFXVertexBuffer* GetTangentBuffer() const { return m_tangentBuffer; }
    // Appends a level of detail (retaining the buffer) and sets kFlagLevelsOfDetail; the new entry count, 0 for a
    // null buffer or when the list cannot grow.
    uint32_t AddLODIndexBuffer(GFXIndexBuffer* buffer, float threshold);
    // Entry `entry` takes the buffer (null leaves the entry empty) and the threshold; the same buffer only changes
    // the threshold. Nothing for an entry past the list.
    void SetLODIndexBuffer(uint32_t entry, GFXIndexBuffer* buffer, float threshold);
    // Releases the entry and moves the later ones down; an emptied list frees its storage and clears
    // kFlagLevelsOfDetail. Nothing for an entry past the list.
    void RemoveLODIndexBuffer(uint32_t entry);
    // Releases every level, frees the list and clears kFlagLevelsOfDetail.
    void DestroyLODIndexBuffers();
    uint32_t GetLODCount() const { return m_levels.GetCount(); }
    const LODEntry& GetLOD(uint32_t index) const { return m_levels[index]; }
    // The index buffer to draw at the level-of-detail factor: the full-detail one unless the first level's
    // threshold exceeds the factor, else the deepest level reached while the thresholds exceed it (null for an
    // empty entry). Thresholds are expected to fall along the list.
    GFXIndexBuffer* SelectLODIndexBuffer(float factor) const;
    // Releases the tangent buffer and clears kFlagTangents.
    void DestroyVertexTangents() { SetTangentBuffer(nullptr); }

    // --- Joints ---
    // Appends an unbound joint named by the key and sets kFlagSkinned; the new count. A list of kMaxJointCount
    // joints, or one that cannot grow, stays as it is and its count is returned.
    uint32_t AddJoint(uint32_t nameKey);
    // The same with the CRC-32 of the name's characters (an empty name gives key 0).
    uint32_t AddJoint(const String& name);
    // Frees the joint list and clears kFlagSkinned.
    void ClearJoints();
    // Removes the joints no vertex weighs (a joint-index byte whose weight byte is not 0) and renumbers the
    // vertices' joint-index bytes to match; weightless bytes are renumbered alike, a byte 0 staying 0. Needs a
    // vertex buffer with joint weights; kFlagSkinned stays even for an emptied list.
    void RemoveUnusedJoints();
    uint32_t GetJointCount() const { return m_joints.GetCount(); }
    const JointEntry& GetJoint(uint32_t index) const { return m_joints[index]; }
    // Stores, for each joint, the place of the skeleton's joint of the same key (kUnboundJoint when it has none,
    // or past 254); false for an unskinned subset or a null skeleton.
    bool BindSkeleton(const GFXSkeleton* skeleton);

    // --- Description ---
    uint32_t GetFlags() const { return m_flags; }
    void SetFlags(uint32_t flags) { m_flags = flags; }
    bool IsSkinned() const { return (m_flags & kFlagSkinned) != 0; }
    uint32_t GetPrimitiveType() const { return m_primitiveType; }
    void SetPrimitiveType(uint32_t type) { m_primitiveType = type; }
    const Box& GetBoundingBox() const { return m_boundingBox; }
    void SetBoundingBox(const Box& box) { m_boundingBox = box; }
    // The box of the vertex positions, from the sentinels 9999999 and -9999999 (kept when there are none). True.
    bool ComputeBoundingBox();
    // Bytes of vertex, tangent and index data, the levels of detail included while kFlagLevelsOfDetail is set.
    uint32_t GetDataMemorySize() const;
    // The subset's own bytes beyond its data: none (the mesh counts the object).
    uint32_t GetMemorySize() const { return 0; }

    // --- Geometry (GFXMeshSubset_Geometry.cpp) ---
    // Gives a subset without index buffer one listing its n vertices in order (16-bit indices below 65536
    // vertices, else 32-bit) and sets kFlagIndexed; true when it has one afterwards, false for no vertices or a
    // failed creation.
    bool CreateDefaultIndexBuffer();
    // Triangle lists only (else false): gives the three corners of every triangle the unit normal of the cross
    // product of its normalised edges V1 - V0 and V2 - V1 (de-indexing an indexed subset first, then indexing and
    // welding it again). True for no vertices; false for a format without normals.
    bool ComputeFaceNormals();
    // Triangle lists only: gives every vertex the normalised sum of the face normals of all triangle corners at
    // its position (within 0.0001), each face counted once per corner it has there. True for no vertices; false
    // for a format without normals or a failed computation.
    bool ComputeSmoothNormals();
    // The normals ComputeSmoothNormals writes, appended to `normals` (one per vertex; a vertex no index uses keeps
    // its own normal). The same results.
    bool ComputeSmoothNormalArray(Array<Vector3, kMemoryTagMeshes>& normals);
    // Gives every vertex the normalised sum of the normals at its position (within 0.00001) that make a cosine of
    // at least cos(angle) with its own. True (nothing changes for an angle of 0 or below); false for a format
    // without normals.
    bool SmoothNormalsByAngle(float angle);
    // Gives every vertex the normalised sum of the normals of all vertices at its position (within 0.0001). True;
    // false for a format without normals.
    bool AverageNormalsByPosition();
    // Triangle lists only (else false): builds the tangent buffer normal-mapped draws read, one unit tangent per
    // vertex from the positions and texture coordinates 0 of its triangles, made orthogonal to its normal, with
    // w = -1 where the mapping is mirrored, else +1 (a vertex of collinear coordinates only: (0, 0, 0), +1).
    // Sets kFlagTangents. True for no vertices; false, any previous tangent buffer kept, for a format without
    // normal or texture coordinate 0; false, without tangents, when the buffer cannot be made.
    bool ComputeVertexTangents();
    // The tangent of one triangle from its corners and their texture coordinates: the direction along which u
    // grows, turned over when the frame of u, v and the face normal is mirrored.
    static Vector3 ComputeTriangleTangent(const Vector3& p0, const Vector3& p1, const Vector3& p2, float u0,
                                          float v0, float u1, float v1, float u2, float v2);
    // Expands an indexed triangle list into one vertex per index and drops the index buffers and the tangents;
    // nothing when the subset is not an indexed triangle list with vertices or the new buffer cannot be made.
    void Deindex();
    // Merges the vertices GFXVertexBuffer::CompareVertices finds equal, removes the vertices no index uses and
    // optimises the index buffer (reordering triangle lists); the drawn geometry stays. False without an index
    // buffer; true at once for 2 indices or fewer. Costs one pass over the indices whatever their order.
    bool WeldVertices();
    // Triangle lists only: gives each triangle texture coordinates 0 of its positions times the scale, projected
    // along the axis its corners' normals point to most (x: (y, z), y: (x, z), z: (x, y)); an indexed subset is
    // de-indexed first and indexed and welded after. False without vertices or for a format without normal or
    // texture coordinate 0.
    bool ComputePlanarTexCoords(float scale);
    // Kept for the mesh-wide form: vertices at one position are merged by WeldVertices. True.
    bool FindCoincidentVertices() { return true; }

    // --- Morphing (GFXMeshSubset_Morph.cpp) ---
    // Writes into this subset a blend of a and b over the vertices all three have: positions, normals and
    // tangents (w included) as requested, each a + f (b - a) with f the factor clamped to [0, 1], normals not
    // renormalised; with a distance above 0 the positions instead move from a's towards b's by at most that
    // distance, never past b's. A component is blended only when every buffer involved has it (tangents: every
    // subset's tangent buffer). False when a or b is null or one of the three has no vertex buffer; true
    // otherwise, also when nothing could be written. The sources are expected to be other subsets.
    bool MorphVertices(const GFXMeshSubset* a, const GFXMeshSubset* b, float factor, bool positions, bool normals,
                       bool tangents, float distance);

    // --- Face reduction (GFXMeshSubset_Reduce.cpp) ---
    // A collapsible edge: collapsing it removes `first` and keeps `second`.
    struct Edge {
        uint32_t first;
        uint32_t second;
    };
    // Appends one level of detail with the threshold: edges collapse one at a time (indices re-pointed from the
    // vertex that goes to the one that stays; no vertex moves, border vertices never go) until the share
    // 1 - keepRatio of the faces is gone, at least one collapse done; a keep ratio above 1 counts as 1. The new
    // level has 32-bit indices narrowed by GFXIndexBuffer::Optimize; logs "%d faces removed ( %d%% left )". The
    // number of collapsible edges left; 0, nothing changed, without vertices, with an index naming no vertex, or
    // without a collapsible edge. Without an index buffer the subset is indexed and welded first.
    uint32_t ReduceFaces(float threshold, float keepRatio);
    // The edges shared by two triangles, once each, oriented so that a border vertex is the one kept (an edge
    // between two border vertices is left out), and the vertices on edges of only one triangle. True when an
    // edge is left.
    bool BuildEdgeList(Array<Edge, kMemoryTagMeshes>& edges, Array<uint32_t, kMemoryTagMeshes>& border);
    // Collapses the best edge (short, between vertices of like normals; the first listed on ties) in the working
    // indices, mends the edge list, and lists the starts of the triangles it removed. The vertex buffer is
    // locked for reading by the caller. True when a triangle was removed; false when no edge could be scored.
    bool CollapseBestEdge(Array<Edge, kMemoryTagMeshes>& edges, const Array<uint32_t, kMemoryTagMeshes>& border,
                          Array<uint32_t, kMemoryTagMeshes>& indices, const GFXVertexBuffer* vertices,
                          Array<uint32_t, kMemoryTagMeshes>& removed);

    // --- Culling tree ---
    // Builds the subset's triangle tree (made when missing) from its buffers and sets kFlagCullingTree; on
    // failure the tree is destroyed and the result is false.
    bool BuildCullingTree(uint8_t depthBudget);
    // Frees the tree and clears kFlagCullingTree.
    void DestroyCullingTree();
    const GFXCullingTree* GetCullingTree() const { return m_cullingTree; }

    // --- File record ---
    // Reads a record of a mesh file of that version into a freshly constructed subset. False when a buffer
    // record or a list is damaged or runs past the end of the file (counts are checked against the bytes left
    // before anything is allocated): the caller then stops reading, as the position is no longer reliable.
    bool Load(File& file, uint8_t version);
    // Writes the version-10 record. The flags written follow the content: kFlagIndexed, kFlagTangents,
    // kFlagLevelsOfDetail and kFlagSkinned only with their buffer or list, kFlagNoDegenerateTriangles
    // recomputed, kFlagCullingTree never; levels of detail without a buffer are left out, and a subset without
    // a vertex buffer writes the record of an empty one. False when a buffer cannot be read.
    bool Save(File& file);
    // Sets kFlagNoDegenerateTriangles, then clears it at the first triangle (each three corners, whatever the
    // primitive type) whose area is below 1e-6 or which names no vertex; true when it cleared it. Without a
    // readable vertex buffer the bit stays set.
    bool CheckDegenerateTriangles();

private:
    // Whether every index of the index buffer (if any) names a vertex of the vertex buffer.
    bool AreIndicesInRange() const;

    uint32_t m_flags;
    uint32_t m_primitiveType;
    Box m_boundingBox;
    GFXIndexBuffer* m_indexBuffer;
    GFXVertexBuffer* m_vertexBuffer;
    GFXVertexBuffer* m_tangentBuffer;
    Array<LODEntry, kMemoryTagMeshes> m_levels;
    Array<JointEntry, kMemoryTagMeshes> m_joints;
    // Owned (kMemoryTagMeshes), made on request.
    GFXCullingTree* m_cullingTree = nullptr;
};

}  // namespace EngineCore
}  // namespace Nalvora
