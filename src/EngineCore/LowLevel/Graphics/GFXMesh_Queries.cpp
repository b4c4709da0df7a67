// The mesh's geometric queries: the triangles a segment crosses and the triangles inside a box.
#include <cstring>

#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Answers two questions about a mesh by walking the triangles of its triangle-list subsets: which
// ones a segment crosses and which ones meet a box. Both queries reject by bounds first, the
// segment against the sphere of the whole mesh and the box against each subset's own box, where
// touching counts as overlapping. Each remaining subset gets one TriangleReader, which holds the
// read locks while the loop pulls corners from it. Results are appended to the caller's arrays
// without clearing them, and the return value tells whether this call added any.
bool Overlaps(const Box& a, const Box& b) {
    return a.min.x <= b.max.x && b.min.x <= a.max.x && a.min.y <= b.max.y && b.min.y <= a.max.y &&
           a.min.z <= b.max.z && b.min.z <= a.max.z;
}

// The triangles of one triangle-list subset, its buffers locked for reading for the reader's lifetime.
class TriangleReader {
public:
    explicit TriangleReader(const GFXMeshSubset* subset)
        : m_vertices(subset->GetVertexBuffer()), m_indices(subset->GetIndexBuffer()) {
        // A null m_vertices marks the reader as failed: the triangle count is then 0 and the
        // destructor unlocks nothing, so the queries need no check of their own.
        if (m_vertices == nullptr || !m_vertices->HasComponent(kGFXVertexPosition) ||
            !m_vertices->Lock(kLockModeRead, 0, 0, 0)) {
            m_vertices = nullptr;
            return;
        }
        if (m_indices != nullptr && !m_indices->Lock(kLockModeRead, 0, 0, 0)) {
            // The destructor skips both buffers once m_vertices is null, so the vertex lock
            // already taken has to be given back here.
            m_vertices->Unlock();
            m_vertices = nullptr;
            return;
        }
        m_positions = m_vertices->GetLockPointer() + m_vertices->GetComponentOffset(kGFXVertexPosition);
        m_cornerCount = m_indices != nullptr ? m_indices->GetIndexCount() : m_vertices->GetVertexCount();
    }
    ~TriangleReader() {
        if (m_vertices == nullptr) return;
        if (m_indices != nullptr) m_indices->Unlock();
        m_vertices->Unlock();
    }
    TriangleReader(const TriangleReader&) = delete;
    TriangleReader& operator=(const TriangleReader&) = delete;

    // The division drops leftover corners: 8 corners make 2 triangles.
    uint32_t GetTriangleCount() const { return m_vertices != nullptr ? m_cornerCount / 3 : 0; }
    // The corners of a triangle; false when an index names no vertex (the triangle is skipped).
    bool GetTriangle(uint32_t triangle, Vector3 corners[3]) const {
        for (uint32_t k = 0; k < 3; ++k) {
            const uint32_t corner = triangle * 3 + k;
            // Without an index buffer the vertices are the corners in order, so triangle 2 uses
            // vertices 6, 7 and 8.
            const uint32_t index = m_indices != nullptr ? m_indices->ReadIndex(corner) : corner;
            if (index >= m_vertices->GetVertexCount()) return false;
            corners[k] = m_vertices->ReadVector3(m_positions + static_cast<size_t>(index) * m_vertices->GetStride());
        }
        return true;
    }

private:
    GFXVertexBuffer* m_vertices;
    GFXIndexBuffer* m_indices;
    const uint8_t* m_positions = nullptr;
    uint32_t m_cornerCount = 0;
};

}  // namespace

// With either optional array given, subsetHits gets one entry per triangle hit, so the arrays run
// in parallel; with neither, a subset is listed once and left at its first hit. If triangles 4 and
// 9 of subset 0 are hit, triangleHits gets 4, 9 and subsetHits 0, 0, or a single 0 without the
// optional arrays.
bool GFXMesh::IntersectSegment(const Ray& segment, Array<uint32_t>& subsetHits, Array<float>* distances,
                               Array<uint32_t>* triangleHits) const {
    if (!segment.IntersectsSphere(m_boundingSphere)) return false;
    const bool wantsEveryHit = distances != nullptr || triangleHits != nullptr;
    bool isHit = false;
    for (uint32_t s = 0; s < m_subsets.GetCount(); ++s) {
        if (m_subsets[s]->GetPrimitiveType() != kGFXPrimitiveTriangleList) continue;
        const TriangleReader reader(m_subsets[s]);
        for (uint32_t t = 0; t < reader.GetTriangleCount(); ++t) {
            Vector3 corners[3];
            float distance = 0.0f;
            if (!reader.GetTriangle(t, corners) ||
                !segment.IntersectTriangle(corners[0], corners[1], corners[2], &distance, true)) {
                continue;
            }
            isHit = true;
            subsetHits.Add(s);
            if (!wantsEveryHit) break;
            if (distances != nullptr) distances->Add(distance);
            if (triangleHits != nullptr) triangleHits->Add(t);
        }
    }
    return isHit;
}

// Adds three positions per triangle, with no indices, so a vertex shared by two triangles appears
// twice.
bool GFXMesh::CollectTrianglesInBox(const Box& box, Array<Vector3>& positions) const {
    bool isAdded = false;
    for (const GFXMeshSubset* subset : m_subsets) {
        if (subset->GetPrimitiveType() != kGFXPrimitiveTriangleList || !Overlaps(subset->GetBoundingBox(), box)) {
            continue;
        }
        const TriangleReader reader(subset);
        for (uint32_t t = 0; t < reader.GetTriangleCount(); ++t) {
            Vector3 corners[3];
            if (!reader.GetTriangle(t, corners) || !box.IntersectsTriangle(corners[0], corners[1], corners[2])) {
                continue;
            }
            for (const Vector3& corner : corners) positions.Add(corner);
            isAdded = true;
        }
    }
    return isAdded;
}

}  // namespace EngineCore
}  // namespace Nalvora
