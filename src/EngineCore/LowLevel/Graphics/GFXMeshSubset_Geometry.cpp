// The geometry operations of a mesh subset: the default index buffer, face and smooth normals, normals smoothed by
// angle or averaged at shared positions, tangents, de-indexing, welding and planar texture coordinates; with the
// culling tree.
//
// Vertices at one position are found through a grid of 0.001 cells: the vertices are grouped by cell once and each
// compares only with those of its own cell and of the neighbouring cells a position within reach can fall in. The operations still make the subset's box
// current first, as callers expect.
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Graphics/GFXCullingTree.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

namespace Nalvora {
namespace EngineCore {

namespace {

Vector3 ReadVector(const uint8_t* vertex, uint8_t offset) {
    Vector3 v;
    std::memcpy(&v, vertex + offset, sizeof(v));
    return v;
}

void WriteVector(uint8_t* vertex, uint8_t offset, const Vector3& v) { std::memcpy(vertex + offset, &v, sizeof(v)); }

Vector2 ReadVector2(const uint8_t* vertex, uint8_t offset) {
    Vector2 v;
    std::memcpy(&v, vertex + offset, sizeof(v));
    return v;
}

void WriteVector2(uint8_t* vertex, uint8_t offset, const Vector2& v) { std::memcpy(vertex + offset, &v, sizeof(v)); }

constexpr uint32_t kNoVertex = 0xFFFFFFFFu;

bool EqualsWithin(const Vector3& a, const Vector3& b, float tolerance) {
    return std::fabs(a.x - b.x) < tolerance && std::fabs(a.y - b.y) < tolerance && std::fabs(a.z - b.z) < tolerance;
}

// The vertices of a locked buffer grouped by the grid cell (edge kCellSize) holding their position, the occupied
// cells found through a hash table. ForEachCandidate lists the vertices of the vertex's own cell and of those
// neighbouring cells that a position within kReach of its own can fall in: every vertex whose position differs
// from its own by less than kReach per component, in ascending order of cell and, within a cell, of vertex.
//
// Keys of distance from a corner of the box would find the same vertices, but on curved surfaces many vertices
// share a distance: a 255-segment sphere compared each vertex with hundreds of others. Most positions lie further
// than kReach inside their cell and look at it alone.
class PositionIndex {
public:
    bool Build(const uint8_t* data, uint32_t stride, uint8_t positionOffset, uint32_t count) {
        m_data = data;
        m_stride = stride;
        m_positionOffset = positionOffset;
        uint64_t capacity = 16;
        while (capacity < 2ull * count) capacity *= 2;
        if (capacity > 0x80000000ull) return false;
        const uint32_t slots = static_cast<uint32_t>(capacity);
        m_mask = slots - 1;
        if (!m_table.Grow(slots) || m_table.AddEmpty(slots, false) == m_table.kInvalidIndex ||
            !m_cells.Grow(count) || !m_runOfVertex.Grow(count) || !m_members.Grow(count) ||
            m_runOfVertex.AddEmpty(count, false) == m_runOfVertex.kInvalidIndex ||
            m_members.AddEmpty(count, false) == m_members.kInvalidIndex || !m_runStarts.Grow(count + 1) ||
            m_runStarts.AddEmpty(count + 1) == m_runStarts.kInvalidIndex) {
            return false;
        }
        std::memset(m_table.GetItems(), 0xFF, sizeof(uint32_t) * slots);
        for (uint32_t v = 0; v < count; ++v) {
            const Cell cell = CellOf(PositionOf(v));
            uint32_t slot = Slot(cell);
            while (m_table[slot] != kNone && m_cells[m_table[slot]] != cell) slot = (slot + 1) & m_mask;
            if (m_table[slot] == kNone) {
                m_table[slot] = m_cells.GetCount();
                m_cells.Add(cell);
            }
            m_runOfVertex[v] = m_table[slot];
            ++m_runStarts[m_table[slot] + 1];
        }
        // Each cell's vertices in ascending order, its run starting at m_runStarts[cell].
        const uint32_t runCount = m_cells.GetCount();
        for (uint32_t r = 0; r < runCount; ++r) m_runStarts[r + 1] += m_runStarts[r];
        for (uint32_t v = 0; v < count; ++v) m_members[m_runStarts[m_runOfVertex[v]]++] = v;
        for (uint32_t r = runCount; r > 0; --r) m_runStarts[r] = m_runStarts[r - 1];
        m_runStarts[0] = 0;
        return true;
    }

    // Calls visit(candidate) for every vertex in the cells a position within kReach of the vertex's can lie in
    // (the vertex itself included).
    template <typename Visit>
    void ForEachCandidate(uint32_t vertex, Visit visit) const {
        const uint32_t run = m_runOfVertex[vertex];
        const Cell own = m_cells[run];
        const Vector3 p = PositionOf(vertex);
        int64_t low[3], high[3];
        Reach(p.x, own.x, low[0], high[0]);
        Reach(p.y, own.y, low[1], high[1]);
        Reach(p.z, own.z, low[2], high[2]);
        if ((low[0] | high[0] | low[1] | high[1] | low[2] | high[2]) == 0) {
            VisitRun(run, visit);
            return;
        }
        for (int64_t dx = low[0]; dx <= high[0]; ++dx) {
            for (int64_t dy = low[1]; dy <= high[1]; ++dy) {
                for (int64_t dz = low[2]; dz <= high[2]; ++dz) {
                    if ((dx | dy | dz) == 0) {
                        VisitRun(run, visit);
                        continue;
                    }
                    const uint32_t other = Find(Cell{own.x + dx, own.y + dy, own.z + dz});
                    if (other != kNone) VisitRun(other, visit);
                }
            }
        }
    }

private:
    struct Cell {
        int64_t x, y, z;
        bool operator!=(const Cell& o) const { return x != o.x || y != o.y || z != o.z; }
    };

    static constexpr float kCellSize = 0.001f;
    // Twice the largest tolerance positions are compared with (0.0001, here and in
    // GFXVertexBuffer::CompareVertices): a position whose float difference from another is below that tolerance
    // lies within kReach of it, rounding included. Far below kCellSize, so only the cells next to a vertex's own
    // are ever looked at.
    static constexpr double kReach = 0.0002;
    // Positions beyond this (or not numbers) share one cell; they are compared exactly all the same.
    static constexpr float kLargest = 1e12f;
    static constexpr uint32_t kNone = 0xFFFFFFFFu;

    // Cells are centred on the multiples of kCellSize, so that positions on a round grid lie in the middle of
    // their cells and look at no neighbour.
    static int64_t Coordinate(float value) {
        const float scaled = value / kCellSize;
        return std::fabs(scaled) < kLargest ? static_cast<int64_t>(std::floor(scaled + 0.5f)) : 0;
    }
    static Cell CellOf(const Vector3& p) { return Cell{Coordinate(p.x), Coordinate(p.y), Coordinate(p.z)}; }
    // The neighbouring cells along one axis that a value within kReach of v can fall in: -1 or 0, 0 or 1.
    static void Reach(float v, int64_t own, int64_t& low, int64_t& high) {
        low = Coordinate(static_cast<float>(static_cast<double>(v) - kReach)) < own ? -1 : 0;
        high = Coordinate(static_cast<float>(static_cast<double>(v) + kReach)) > own ? 1 : 0;
    }

    Vector3 PositionOf(uint32_t vertex) const {
        return ReadVector(m_data + static_cast<size_t>(vertex) * m_stride, m_positionOffset);
    }
    uint32_t Slot(const Cell& cell) const {
        uint64_t h = static_cast<uint64_t>(cell.x) * 0x9E3779B97F4A7C15ull +
                     static_cast<uint64_t>(cell.y) * 0xC2B2AE3D27D4EB4Full +
                     static_cast<uint64_t>(cell.z) * 0x165667B19E3779F9ull;
        h ^= h >> 32;
        h *= 0xD6E8FEB86659FD93ull;
        h ^= h >> 32;
        return static_cast<uint32_t>(h) & m_mask;
    }
    uint32_t Find(const Cell& cell) const {
        for (uint32_t slot = Slot(cell);; slot = (slot + 1) & m_mask) {
            const uint32_t run = m_table[slot];
            if (run == kNone || !(m_cells[run] != cell)) return run;
        }
    }
    template <typename Visit>
    void VisitRun(uint32_t run, Visit& visit) const {
        const uint32_t end = m_runStarts[run + 1];
        for (uint32_t k = m_runStarts[run]; k < end; ++k) visit(m_members[k]);
    }

    const uint8_t* m_data = nullptr;
    uint32_t m_stride = 0;
    uint8_t m_positionOffset = 0;
    uint32_t m_mask = 0;
    Array<uint32_t, kMemoryTagMeshes> m_table;       // run of the cell hashed there, kNone where empty
    Array<Cell, kMemoryTagMeshes> m_cells;           // per run
    Array<uint32_t, kMemoryTagMeshes> m_runStarts;   // per run, plus one past the last
    Array<uint32_t, kMemoryTagMeshes> m_runOfVertex;
    Array<uint32_t, kMemoryTagMeshes> m_members;     // the vertices, run by run
};

// The normalised sum of the normals of the candidates at the vertex's position that pass the filter.
template <typename Accept>
bool SmoothNormals(GFXMeshSubset& subset, GFXVertexBuffer* buffer, float tolerance, Accept accept) {
    const uint32_t count = buffer->GetVertexCount();
    const uint8_t positionOffset = buffer->GetComponentOffset(kGFXVertexPosition);
    const uint8_t normalOffset = buffer->GetComponentOffset(kGFXVertexNormal);
    subset.ComputeBoundingBox();
    if (!buffer->Lock(kLockModeReadWrite, 0, 0, 0)) return true;
    uint8_t* data = buffer->GetLockPointer();
    const uint32_t stride = buffer->GetStride();
    Array<Vector3, kMemoryTagMeshes> normals;
    PositionIndex index;
    if (normals.Grow(count) && index.Build(data, stride, positionOffset, count)) {
        for (uint32_t i = 0; i < count; ++i) {
            normals.Add(ReadVector(data + static_cast<size_t>(i) * stride, normalOffset));
        }
        for (uint32_t i = 0; i < count; ++i) {
            uint8_t* vertex = data + static_cast<size_t>(i) * stride;
            const Vector3 position = ReadVector(vertex, positionOffset);
            Vector3 sum;
            index.ForEachCandidate(i, [&](uint32_t k) {
                const uint8_t* other = data + static_cast<size_t>(k) * stride;
                if (EqualsWithin(ReadVector(other, positionOffset), position, tolerance) &&
                    accept(normals[k], normals[i])) {
                    sum += normals[k];
                }
            });
            WriteVector(vertex, normalOffset, sum.Normalize());
        }
    }
    buffer->Unlock();
    return true;
}

bool HasPositionsAndNormals(const GFXVertexBuffer* buffer) {
    return buffer->HasComponent(kGFXVertexPosition) && buffer->HasComponent(kGFXVertexNormal);
}

bool HasPositionsNormalsAndTexCoords(const GFXVertexBuffer* buffer) {
    return HasPositionsAndNormals(buffer) && buffer->HasComponent(kGFXVertexTexCoord0);
}

// The corners of an indexed or unindexed triangle list read through a held lock: the k-th corner's vertex.
struct Corners {
    const GFXIndexBuffer* indices;  // null when unindexed
    uint32_t count;                 // whole triangles only

    Corners(const GFXIndexBuffer* indexBuffer, uint32_t vertexCount)
        : indices(indexBuffer), count((indexBuffer != nullptr ? indexBuffer->GetIndexCount() : vertexCount) / 3 * 3) {}
    uint32_t operator[](uint32_t k) const { return indices != nullptr ? indices->ReadIndex(k) : k; }
};

}  // namespace

bool GFXMeshSubset::AreIndicesInRange() const {
    if (m_indexBuffer == nullptr) return true;
    const uint32_t vertexCount = m_vertexBuffer != nullptr ? m_vertexBuffer->GetVertexCount() : 0;
    const uint32_t count = m_indexBuffer->GetIndexCount();
    if (count > 0 && m_indexBuffer->GetData() == nullptr) return false;
    for (uint32_t k = 0; k < count; ++k) {
        if (m_indexBuffer->ReadIndex(k) >= vertexCount) return false;
    }
    return true;
}

bool GFXMeshSubset::CreateDefaultIndexBuffer() {
    if (m_indexBuffer != nullptr) return true;
    const uint32_t count = m_vertexBuffer != nullptr ? m_vertexBuffer->GetVertexCount() : 0;
    GFXIndexBuffer* indices = nullptr;
    if (count == 0 || !GFXIndexBuffer::Create(count < 65536 ? 2 : 4, kGFXBufferUsageStatic, 0, count, &indices)) {
        return false;
    }
    if (indices->Lock(kLockModeWrite, 0, 0, 0)) {
        uint8_t* data = indices->GetLockPointer();
        if (indices->GetIndexSize() == 2) {
            uint16_t* out = reinterpret_cast<uint16_t*>(data);
            for (uint32_t i = 0; i < count; ++i) out[i] = static_cast<uint16_t>(i);
        } else {
            uint32_t* out = reinterpret_cast<uint32_t*>(data);
            for (uint32_t i = 0; i < count; ++i) out[i] = i;
        }
        indices->Unlock();
    }
    SetIndexBuffer(indices);
    indices->Release();
    return true;
}

bool GFXMeshSubset::ComputeFaceNormals() {
    if (m_primitiveType != kGFXPrimitiveTriangleList) return false;
    if (m_vertexBuffer == nullptr || m_vertexBuffer->GetVertexCount() == 0) return true;
    if (!HasPositionsAndNormals(m_vertexBuffer) || !AreIndicesInRange()) return false;
    const bool wasIndexed = m_indexBuffer != nullptr;
    if (wasIndexed) Deindex();
    GFXIndexBuffer* indices = m_indexBuffer;  // left when the de-indexed buffer could not be made
    if (indices != nullptr && !indices->Lock(kLockModeRead, 0, 0, 0)) {
        CreateDefaultIndexBuffer();
        WeldVertices();
        return true;
    }
    GFXVertexBuffer* buffer = m_vertexBuffer;
    if (buffer->Lock(kLockModeReadWrite, 0, 0, 0)) {
        uint8_t* data = buffer->GetLockPointer();
        const uint32_t stride = buffer->GetStride();
        const uint32_t vertexCount = buffer->GetVertexCount();
        const uint8_t positionOffset = buffer->GetComponentOffset(kGFXVertexPosition);
        const uint8_t normalOffset = buffer->GetComponentOffset(kGFXVertexNormal);
        const uint32_t cornerCount = indices != nullptr ? indices->GetIndexCount() : vertexCount;
        for (uint32_t k = 0; k + 3 <= cornerCount; k += 3) {
            uint32_t corner[3];
            bool isValid = true;
            for (uint32_t j = 0; j < 3; ++j) {
                corner[j] = indices != nullptr ? indices->ReadIndex(k + j) : k + j;
                isValid = isValid && corner[j] < vertexCount;
            }
            if (!isValid) continue;
            uint8_t* v[3];
            for (uint32_t j = 0; j < 3; ++j) v[j] = data + static_cast<size_t>(corner[j]) * stride;
            const Vector3 p0 = ReadVector(v[0], positionOffset);
            const Vector3 p1 = ReadVector(v[1], positionOffset);
            const Vector3 p2 = ReadVector(v[2], positionOffset);
            const Vector3 normal = Normalized(Cross(Normalized(p1 - p0), Normalized(p2 - p1)));
            for (uint32_t j = 0; j < 3; ++j) WriteVector(v[j], normalOffset, normal);
        }
        buffer->Unlock();
    }
    if (indices != nullptr) indices->Unlock();
    if (wasIndexed) {
        CreateDefaultIndexBuffer();
        WeldVertices();
    }
    return true;
}

bool GFXMeshSubset::SmoothNormalsByAngle(float angle) {
    if (m_vertexBuffer == nullptr || m_vertexBuffer->GetVertexCount() == 0 || !(angle > 0.0f)) return true;
    if (!HasPositionsAndNormals(m_vertexBuffer)) return false;
    const float least = std::cos(angle);
    // Positions equal within 0.00001 lie in neighbouring cells, so the grid finds every vertex the comparison of
    // all pairs would.
    return SmoothNormals(*this, m_vertexBuffer, 0.00001f,
                         [least](const Vector3& other, const Vector3& own) { return Dot(other, own) >= least; });
}

bool GFXMeshSubset::AverageNormalsByPosition() {
    if (m_vertexBuffer == nullptr || m_vertexBuffer->GetVertexCount() == 0) return true;
    if (!HasPositionsAndNormals(m_vertexBuffer)) return false;
    return SmoothNormals(*this, m_vertexBuffer, 0.0001f, [](const Vector3&, const Vector3&) { return true; });
}

bool GFXMeshSubset::ComputeSmoothNormalArray(Array<Vector3, kMemoryTagMeshes>& normals) {
    if (m_primitiveType != kGFXPrimitiveTriangleList) return false;
    GFXVertexBuffer* buffer = m_vertexBuffer;
    if (buffer == nullptr || buffer->GetVertexCount() == 0) return true;
    if (!HasPositionsAndNormals(buffer) || !AreIndicesInRange()) return false;
    const uint32_t vertexCount = buffer->GetVertexCount();
    const uint32_t base = normals.GetCount();
    if (normals.AddEmpty(vertexCount) == normals.kInvalidIndex) return false;
    if (!buffer->Lock(kLockModeRead, 0, 0, 0)) return true;
    const uint8_t* data = buffer->GetLockPointer();
    const uint32_t stride = buffer->GetStride();
    const uint8_t positionOffset = buffer->GetComponentOffset(kGFXVertexPosition);
    const uint8_t normalOffset = buffer->GetComponentOffset(kGFXVertexNormal);
    // A vertex no triangle uses keeps its own normal.
    for (uint32_t i = 0; i < vertexCount; ++i) {
        normals[base + i] = ReadVector(data + static_cast<size_t>(i) * stride, normalOffset);
    }
    const Corners corners(m_indexBuffer, vertexCount);
    Array<Vector3, kMemoryTagMeshes> positions;
    Array<Vector3, kMemoryTagMeshes> faceNormals;
    PositionIndex index;
    bool isDone = positions.Grow(corners.count) && faceNormals.Grow(corners.count);
    if (isDone) {
        for (uint32_t k = 0; k < corners.count; k += 3) {
            Vector3 p[3];
            for (uint32_t j = 0; j < 3; ++j) {
                p[j] = ReadVector(data + static_cast<size_t>(corners[k + j]) * stride, positionOffset);
            }
            const Vector3 normal = Normalized(Cross(Normalized(p[1] - p[0]), Normalized(p[2] - p[1])));
            for (uint32_t j = 0; j < 3; ++j) {
                positions.Add(p[j]);
                faceNormals.Add(normal);
            }
        }
        isDone = index.Build(reinterpret_cast<const uint8_t*>(positions.GetItems()), sizeof(Vector3), 0,
                             corners.count);
    }
    if (isDone) {
        for (uint32_t k = 0; k < corners.count; ++k) {
            Vector3 sum;
            index.ForEachCandidate(k, [&](uint32_t c) {
                if (EqualsWithin(positions[c], positions[k], 0.0001f)) sum += faceNormals[c];
            });
            normals[base + corners[k]] = sum.Normalize();
        }
    }
    buffer->Unlock();
    return isDone;
}

bool GFXMeshSubset::ComputeSmoothNormals() {
    Array<Vector3, kMemoryTagMeshes> normals;
    if (!ComputeSmoothNormalArray(normals)) return false;
    GFXVertexBuffer* buffer = m_vertexBuffer;
    if (normals.IsEmpty() || !buffer->Lock(kLockModeWrite, 0, 0, 0)) return true;
    const uint8_t normalOffset = buffer->GetComponentOffset(kGFXVertexNormal);
    for (uint32_t i = 0; i < normals.GetCount(); ++i) {
        WriteVector(buffer->GetLockPointer() + static_cast<size_t>(i) * buffer->GetStride(), normalOffset,
                    normals[i]);
    }
    buffer->Unlock();
    return true;
}

bool GFXMeshSubset::ComputeVertexTangents() {
    if (m_primitiveType != kGFXPrimitiveTriangleList) return false;
    GFXVertexBuffer* buffer = m_vertexBuffer;
    if (buffer == nullptr || buffer->GetVertexCount() == 0) return true;
    // Every refusal comes before anything is released or allocated: the renderer asks again at each draw of a
    // subset without tangents.
    if (!HasPositionsNormalsAndTexCoords(buffer) || !AreIndicesInRange()) return false;
    if (m_indexBuffer != nullptr && m_indexBuffer->GetIndexCount() == 0) return false;
    const uint32_t vertexCount = buffer->GetVertexCount();
    DestroyVertexTangents();
    GFXVertexBuffer* tangents = nullptr;
    if (!GFXVertexBuffer::Create(kGFXVertexFormatTangent, kGFXBufferUsageStatic, 0, vertexCount, &tangents)) {
        return false;
    }
    Array<Vector3, kMemoryTagMeshes> accumulators;  // s directions of the vertices, then their t directions
    bool isDone = accumulators.AddEmpty(2 * vertexCount) != accumulators.kInvalidIndex &&
                  tangents->Lock(kLockModeWrite, 0, 0, 0);
    if (isDone && !buffer->Lock(kLockModeRead, 0, 0, 0)) {
        tangents->Unlock();
        isDone = false;
    }
    if (isDone) {
        const uint8_t* data = buffer->GetLockPointer();
        const uint32_t stride = buffer->GetStride();
        const uint8_t positionOffset = buffer->GetComponentOffset(kGFXVertexPosition);
        const uint8_t normalOffset = buffer->GetComponentOffset(kGFXVertexNormal);
        const uint8_t texCoordOffset = buffer->GetComponentOffset(kGFXVertexTexCoord0);
        Vector3* sDirections = accumulators.GetItems();
        Vector3* tDirections = sDirections + vertexCount;
        const Corners corners(m_indexBuffer, vertexCount);
        for (uint32_t k = 0; k < corners.count; k += 3) {
            const uint32_t i0 = corners[k], i1 = corners[k + 1], i2 = corners[k + 2];
            const uint8_t* v0 = data + static_cast<size_t>(i0) * stride;
            const uint8_t* v1 = data + static_cast<size_t>(i1) * stride;
            const uint8_t* v2 = data + static_cast<size_t>(i2) * stride;
            const Vector3 p0 = ReadVector(v0, positionOffset);
            const Vector3 e1 = ReadVector(v1, positionOffset) - p0;
            const Vector3 e2 = ReadVector(v2, positionOffset) - p0;
            const Vector2 w0 = ReadVector2(v0, texCoordOffset);
            const Vector2 w1 = ReadVector2(v1, texCoordOffset) - w0;
            const Vector2 w2 = ReadVector2(v2, texCoordOffset) - w0;
            const float determinant = w1.x * w2.y - w2.x * w1.y;
            // Collinear texture coordinates give no direction.
            const float r = std::fabs(determinant) < 1e-6f ? 0.0f : 1.0f / determinant;
            const Vector3 s = (e1 * w2.y - e2 * w1.y) * r;
            const Vector3 t = (e2 * w1.x - e1 * w2.x) * r;
            sDirections[i0] += s;
            sDirections[i1] += s;
            sDirections[i2] += s;
            tDirections[i0] += t;
            tDirections[i1] += t;
            tDirections[i2] += t;
        }
        uint8_t* out = tangents->GetLockPointer();
        const uint8_t tangentOffset = tangents->GetComponentOffset(kGFXVertexTangent);
        for (uint32_t a = 0; a < vertexCount; ++a) {
            const Vector3 n = ReadVector(data + static_cast<size_t>(a) * stride, normalOffset);
            const Vector3& t = sDirections[a];
            const Vector3 tangent = Normalized(t - n * Dot(n, t));
            const float w = Dot(Cross(n, t), tDirections[a]) < 0.0f ? -1.0f : 1.0f;
            const float record[4] = {tangent.x, tangent.y, tangent.z, w};
            std::memcpy(out + static_cast<size_t>(a) * tangents->GetStride() + tangentOffset, record, sizeof(record));
        }
        buffer->Unlock();
        tangents->Unlock();
        SetTangentBuffer(tangents);
    }
    tangents->Release();
    return isDone;
}

Vector3 GFXMeshSubset::ComputeTriangleTangent(const Vector3& p0, const Vector3& p1, const Vector3& p2, float u0,
                                              float v0, float u1, float v1, float u2, float v2) {
    const Vector3 along = p0 - p1;
    const Vector3 across = p2 - p0;
    const Vector3 tangent = Normalized(along * (v2 - v0) - across * (v0 - v1));
    const Vector3 binormal = Normalized(along * (u2 - u0) - across * (u0 - u1));
    const Vector3 normal = Normalized(Cross(across, along));
    return Dot(Cross(tangent, binormal), normal) < 0.0f ? -tangent : tangent;
}

void GFXMeshSubset::Deindex() {
    GFXVertexBuffer* source = m_vertexBuffer;
    GFXIndexBuffer* indices = m_indexBuffer;
    if (source == nullptr || source->GetVertexCount() == 0 || indices == nullptr ||
        m_primitiveType != kGFXPrimitiveTriangleList || !AreIndicesInRange()) {
        return;
    }
    const uint32_t count = indices->GetIndexCount();
    GFXVertexBuffer* expanded = nullptr;
    if (count == 0 || !GFXVertexBuffer::Create(source->GetFormat(), source->GetUsage(), 0, count, &expanded)) return;
    if (expanded->Lock(kLockModeWrite, 0, 0, 0)) {
        if (source->Lock(kLockModeRead, 0, 0, 0)) {
            if (indices->Lock(kLockModeRead, 0, 0, 0)) {
                // A converted source keeps its larger stride; the new buffer has its format's.
                const uint32_t from = source->GetStride();
                const uint32_t to = expanded->GetStride();
                const uint32_t bytes = from < to ? from : to;
                for (uint32_t k = 0; k < count; ++k) {
                    const uint32_t index = indices->ReadIndex(k);
                    std::memcpy(expanded->GetLockPointer() + static_cast<size_t>(k) * to,
                                source->GetLockPointer() + static_cast<size_t>(index) * from, bytes);
                }
                indices->Unlock();
            }
            source->Unlock();
        }
        expanded->Unlock();
    }
    SetVertexBuffer(expanded);
    expanded->Release();
    SetIndexBuffer(nullptr);
    DestroyLODIndexBuffers();
    DestroyVertexTangents();
}

bool GFXMeshSubset::ComputePlanarTexCoords(float scale) {
    GFXVertexBuffer* buffer = m_vertexBuffer;
    if (buffer == nullptr || m_primitiveType != kGFXPrimitiveTriangleList || buffer->GetVertexCount() == 0 ||
        !HasPositionsNormalsAndTexCoords(buffer) || !AreIndicesInRange()) {
        return false;
    }
    const bool wasIndexed = m_indexBuffer != nullptr;
    if (wasIndexed) {
        Deindex();
        // The expanded buffer could not be made: the triangles are not three consecutive vertices.
        if (m_indexBuffer != nullptr) return false;
    }
    buffer = m_vertexBuffer;
    if (buffer->Lock(kLockModeReadWrite, 0, 0, 0)) {
        uint8_t* data = buffer->GetLockPointer();
        const uint32_t stride = buffer->GetStride();
        const uint8_t positionOffset = buffer->GetComponentOffset(kGFXVertexPosition);
        const uint8_t normalOffset = buffer->GetComponentOffset(kGFXVertexNormal);
        const uint8_t texCoordOffset = buffer->GetComponentOffset(kGFXVertexTexCoord0);
        for (uint32_t k = 0; k + 3 <= buffer->GetVertexCount(); k += 3) {
            uint8_t* corner[3];
            Vector3 sum;
            for (uint32_t j = 0; j < 3; ++j) {
                corner[j] = data + static_cast<size_t>(k + j) * stride;
                sum += ReadVector(corner[j], normalOffset);
            }
            const float x = std::fabs(sum.x), y = std::fabs(sum.y), z = std::fabs(sum.z);
            for (uint8_t* vertex : corner) {
                const Vector3 p = ReadVector(vertex, positionOffset) * scale;
                Vector2 uv(p.x, p.y);
                if (y < x && x > z) {
                    uv = Vector2(p.y, p.z);
                } else if (y >= x && z < y) {
                    uv = Vector2(p.x, p.z);
                }
                WriteVector2(vertex, texCoordOffset, uv);
            }
        }
        buffer->Unlock();
    }
    if (wasIndexed) {
        CreateDefaultIndexBuffer();
        WeldVertices();
    }
    return true;
}

bool GFXMeshSubset::WeldVertices() {
    GFXIndexBuffer* indices = m_indexBuffer;
    if (indices == nullptr) return false;
    const uint32_t indexCount = indices->GetIndexCount();
    if (indexCount <= 2) return true;
    if (!AreIndicesInRange()) return false;
    ComputeBoundingBox();
    GFXVertexBuffer* vertices = m_vertexBuffer;
    const bool isLocked = vertices != nullptr && vertices->GetVertexCount() > 0 &&
                          vertices->HasComponent(kGFXVertexPosition) && indices->Lock(kLockModeReadWrite, 0, 0, 0);
    if (isLocked && !vertices->Lock(kLockModeReadWrite, 0, 0, 0)) {
        indices->Unlock();
    } else if (isLocked) {
        const uint32_t vertexCount = vertices->GetVertexCount();
        const uint32_t stride = vertices->GetStride();
        uint8_t* indexData = indices->GetLockPointer();
        const bool isWide = indices->GetIndexSize() == 4;
        auto readIndex = [&](uint32_t k) -> uint32_t {
            if (isWide) return reinterpret_cast<const uint32_t*>(indexData)[k];
            return reinterpret_cast<const uint16_t*>(indexData)[k];
        };
        auto writeIndex = [&](uint32_t k, uint32_t value) {
            if (isWide) {
                reinterpret_cast<uint32_t*>(indexData)[k] = value;
            } else {
                reinterpret_cast<uint16_t*>(indexData)[k] = static_cast<uint16_t>(value);
            }
        };
        // The list names each vertex once, in order (as CreateDefaultIndexBuffer makes it): index c is vertex c.
        bool isIdentity = vertexCount == indexCount;
        for (uint32_t k = 0; k < indexCount && isIdentity; ++k) isIdentity = readIndex(k) == k;

        PositionIndex index;
        // Groups of vertices whose indices now read one value v: first[v], last[v], and next[x] after x; kNoVertex
        // ends a group or marks a value no index reads any more. Merging two groups costs the same whatever their
        // size, so the redirection is linear where replacing indices value by value would pass over all of them
        // per merged vertex.
        Array<uint32_t, kMemoryTagMeshes> first;
        Array<uint32_t, kMemoryTagMeshes> last;
        Array<uint32_t, kMemoryTagMeshes> next;
        Array<uint32_t, kMemoryTagMeshes> unreferencedBelow;  // per vertex value, plus one past the last
        Array<uint32_t, kMemoryTagMeshes> referenced;
        const bool isReady =
            index.Build(vertices->GetLockPointer(), stride, vertices->GetComponentOffset(kGFXVertexPosition),
                        vertexCount) &&
            unreferencedBelow.Grow(vertexCount + 1) && referenced.Grow(vertexCount) &&
            (isIdentity || (first.Grow(vertexCount) && last.Grow(vertexCount) && next.Grow(vertexCount)));
        if (isReady) {
            if (!isIdentity) {
                for (uint32_t v = 0; v < vertexCount; ++v) {
                    first.Add(v);
                    last.Add(v);
                    next.Add(kNoVertex);
                }
            }
            // Redirect the indices of equal vertices to one member of their group.
            for (uint32_t v = 0; v + 1 < vertexCount; ++v) {
                index.ForEachCandidate(v, [&](uint32_t c) {
                    if (isIdentity) {
                        // Index c belongs to vertex c: the last member of a group seen takes the whole group (v
                        // itself included, taking back an index an earlier member set).
                        if (vertices->CompareVertices(v, c)) writeIndex(c, v);
                    } else if (c != v && first[c] != kNoVertex && vertices->CompareVertices(v, c)) {
                        // Every index reading c now reads v.
                        if (first[v] == kNoVertex) {
                            first[v] = first[c];
                        } else {
                            next[last[v]] = first[c];
                        }
                        last[v] = last[c];
                        first[c] = kNoVertex;
                    }
                });
            }
            if (!isIdentity) {
                // last[] becomes the value each original vertex's indices read; one pass rewrites them.
                for (uint32_t v = 0; v < vertexCount; ++v) {
                    for (uint32_t x = first[v]; x != kNoVertex;) {
                        const uint32_t following = next[x];
                        next[x] = v;
                        x = following;
                    }
                }
                for (uint32_t k = 0; k < indexCount; ++k) writeIndex(k, next[readIndex(k)]);
            }
            // The vertices still referenced, and for each value how many unreferenced vertices lie below it.
            unreferencedBelow.AddEmpty(vertexCount + 1);
            for (uint32_t k = 0; k < indexCount; ++k) unreferencedBelow[readIndex(k)] = 1;
            uint32_t unreferenced = 0;
            for (uint32_t v = 0; v <= vertexCount; ++v) {
                const bool isReferenced = v < vertexCount && unreferencedBelow[v] == 1;
                if (isReferenced) referenced.Add(v);
                unreferencedBelow[v] = unreferenced;
                if (v < vertexCount && !isReferenced) ++unreferenced;
            }
            if (unreferenced > 0) {
                for (uint32_t k = 0; k < indexCount; ++k) {
                    const uint32_t value = readIndex(k);
                    writeIndex(k, value - unreferencedBelow[value]);
                }
            }
            // Compact: the copies go downwards or in place, so no vertex still needed is overwritten.
            uint8_t* data = vertices->GetLockPointer();
            for (uint32_t k = 0; k < referenced.GetCount(); ++k) {
                const uint32_t from = referenced[k];
                if (from != k && !vertices->CompareVertices(k, from)) {
                    std::memcpy(data + static_cast<size_t>(k) * stride, data + static_cast<size_t>(from) * stride,
                                stride);
                }
            }
            vertices->Unlock();
            if (referenced.GetCount() > 0 && referenced.GetCount() < vertexCount) {
                vertices->Resize(referenced.GetCount());
            }
        } else {
            vertices->Unlock();
        }
        indices->Unlock();
    }
    indices->Optimize(m_primitiveType == kGFXPrimitiveTriangleList);
    return true;
}

// --- Culling tree ---

bool GFXMeshSubset::BuildCullingTree(uint8_t depthBudget) {
    if (m_cullingTree == nullptr) {
        m_cullingTree = Memory::New<GFXCullingTree>(kMemoryTagMeshes);
        if (m_cullingTree == nullptr) return false;
    }
    if (!m_cullingTree->Build(m_vertexBuffer, m_indexBuffer, depthBudget)) {
        DestroyCullingTree();
        return false;
    }
    m_flags |= kFlagCullingTree;
    return true;
}

void GFXMeshSubset::DestroyCullingTree() {
    Memory::Delete(kMemoryTagMeshes, m_cullingTree);
    m_cullingTree = nullptr;
    m_flags &= ~static_cast<uint32_t>(kFlagCullingTree);
}

}  // namespace EngineCore
}  // namespace Nalvora
