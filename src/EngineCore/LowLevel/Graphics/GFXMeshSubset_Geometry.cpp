// The geometry operations of a mesh subset that the mesh builders use: the default index buffer, face normals,
// normals smoothed by angle or averaged at shared positions, de-indexing and welding; with the culling tree.
//
// Vertices at one position are found through a grid of 0.001 cells: the vertices are sorted by cell once and each
// compares only with those of its own and the neighbouring cells. The operations still make the subset's box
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

bool EqualsWithin(const Vector3& a, const Vector3& b, float tolerance) {
    return std::fabs(a.x - b.x) < tolerance && std::fabs(a.y - b.y) < tolerance && std::fabs(a.z - b.z) < tolerance;
}

// The vertices of a locked buffer sorted by the grid cell (edge kCellSize) holding their position; ForEachCandidate
// lists the vertices of the cell of a vertex and of the 26 around it (the vertex itself included), which holds every
// vertex whose position differs from its own by less than kCellSize per component.
//
// Keys of distance from a corner of the box would find the same vertices, but on curved surfaces many vertices
// share a distance: a 255-segment sphere compared each vertex with hundreds of others.
class PositionIndex {
public:
    struct Cell {
        int64_t x, y, z;
        bool operator<(const Cell& o) const {
            if (x != o.x) return x < o.x;
            if (y != o.y) return y < o.y;
            return z < o.z;
        }
        bool operator<=(const Cell& o) const { return !(o < *this); }
    };
    struct Record {
        Cell cell;
        uint32_t vertex;
    };

    bool Build(const uint8_t* data, uint32_t stride, uint8_t positionOffset, uint32_t count) {
        if (!m_records.Grow(count) || !m_cells.Grow(count)) return false;
        for (uint32_t i = 0; i < count; ++i) {
            const Cell cell = CellOf(ReadVector(data + static_cast<size_t>(i) * stride, positionOffset));
            m_records.Add(Record{cell, i});
            m_cells.Add(cell);
        }
        std::sort(m_records.begin(), m_records.end(),
                  [](const Record& a, const Record& b) { return a.cell < b.cell; });
        return true;
    }

    // Calls visit(candidate) for every vertex in the cells around the vertex's.
    template <typename Visit>
    void ForEachCandidate(uint32_t vertex, Visit visit) const {
        const Cell own = m_cells[vertex];
        for (int64_t dx = -1; dx <= 1; ++dx) {
            for (int64_t dy = -1; dy <= 1; ++dy) {
                // Along z the three cells are one run of the sorted records.
                const Cell first = {own.x + dx, own.y + dy, own.z - 1};
                const Cell last = {own.x + dx, own.y + dy, own.z + 1};
                const Record* r =
                    std::lower_bound(m_records.begin(), m_records.end(), first,
                                     [](const Record& record, const Cell& cell) { return record.cell < cell; });
                for (; r != m_records.end() && r->cell <= last; ++r) visit(r->vertex);
            }
        }
    }

private:
    static constexpr float kCellSize = 0.001f;
    // Positions beyond this (or not numbers) share one cell; they are compared exactly all the same.
    static constexpr float kLargest = 1e12f;

    static int64_t Coordinate(float value) {
        const float scaled = value / kCellSize;
        return std::fabs(scaled) < kLargest ? static_cast<int64_t>(std::floor(scaled)) : 0;
    }
    static Cell CellOf(const Vector3& p) { return Cell{Coordinate(p.x), Coordinate(p.y), Coordinate(p.z)}; }

    Array<Record, kMemoryTagMeshes> m_records;
    Array<Cell, kMemoryTagMeshes> m_cells;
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

}  // namespace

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
    if (!HasPositionsAndNormals(m_vertexBuffer)) return false;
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
    if (!HasPositionsAndNormals(m_vertexBuffer)) return true;
    const float least = std::cos(angle);
    // Positions equal within 0.00001 lie in neighbouring cells, so the grid finds every vertex the comparison of
    // all pairs would.
    return SmoothNormals(*this, m_vertexBuffer, 0.00001f,
                         [least](const Vector3& other, const Vector3& own) { return Dot(other, own) >= least; });
}

bool GFXMeshSubset::AverageNormalsByPosition() {
    if (m_vertexBuffer == nullptr || m_vertexBuffer->GetVertexCount() == 0) return true;
    if (!HasPositionsAndNormals(m_vertexBuffer)) return true;
    return SmoothNormals(*this, m_vertexBuffer, 0.0001f, [](const Vector3&, const Vector3&) { return true; });
}

void GFXMeshSubset::Deindex() {
    GFXVertexBuffer* source = m_vertexBuffer;
    GFXIndexBuffer* indices = m_indexBuffer;
    if (source == nullptr || source->GetVertexCount() == 0 || indices == nullptr ||
        m_primitiveType != kGFXPrimitiveTriangleList) {
        return;
    }
    const uint32_t count = indices->GetIndexCount();
    GFXVertexBuffer* expanded = nullptr;
    if (count == 0 || !GFXVertexBuffer::Create(source->GetFormat(), source->GetUsage(), 0, count, &expanded)) return;
    if (expanded->Lock(kLockModeWrite, 0, 0, 0)) {
        if (source->Lock(kLockModeRead, 0, 0, 0)) {
            if (indices->Lock(kLockModeRead, 0, 0, 0)) {
                const uint32_t stride = source->GetStride();
                for (uint32_t k = 0; k < count; ++k) {
                    const uint32_t index = indices->ReadIndex(k);
                    // An index naming no vertex leaves its corner zero.
                    if (index >= source->GetVertexCount()) continue;
                    std::memcpy(expanded->GetLockPointer() + static_cast<size_t>(k) * stride,
                                source->GetLockPointer() + static_cast<size_t>(index) * stride, stride);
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
    ReleaseLevels();
    SetTangentBuffer(nullptr);
}

bool GFXMeshSubset::WeldVertices() {
    GFXIndexBuffer* indices = m_indexBuffer;
    if (indices == nullptr) return false;
    const uint32_t indexCount = indices->GetIndexCount();
    if (indexCount <= 2) return true;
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
        PositionIndex index;
        Array<uint32_t, kMemoryTagMeshes> unreferencedBelow;  // per vertex value, plus one past the last
        Array<uint32_t, kMemoryTagMeshes> referenced;
        if (index.Build(vertices->GetLockPointer(), stride, vertices->GetComponentOffset(kGFXVertexPosition),
                        vertexCount) &&
            unreferencedBelow.Grow(vertexCount + 1) && referenced.Grow(vertexCount)) {
            // Redirect the indices of equal vertices to one member of their group.
            const bool isOnePerVertex = vertexCount == indexCount;
            for (uint32_t v = 0; v + 1 < vertexCount; ++v) {
                index.ForEachCandidate(v, [&](uint32_t c) {
                    if (!vertices->CompareVertices(v, c)) return;
                    if (isOnePerVertex) {
                        // Index c belongs to vertex c: the last member of a group seen takes the whole group.
                        writeIndex(c, v);
                    } else if (c != v) {
                        for (uint32_t k = 0; k < indexCount; ++k) {
                            if (readIndex(k) == c) writeIndex(k, v);
                        }
                    }
                });
            }
            // The vertices still referenced, and for each value how many unreferenced vertices lie below it.
            unreferencedBelow.AddEmpty(vertexCount + 1);
            for (uint32_t k = 0; k < indexCount; ++k) {
                const uint32_t value = readIndex(k);
                if (value < vertexCount) unreferencedBelow[value] = 1;
            }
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
                    if (value < vertexCount) writeIndex(k, value - unreferencedBelow[value]);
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
        void* block = Memory::Alloc(sizeof(GFXCullingTree), kMemoryTagMeshes, __FILE__, __LINE__);
        if (block == nullptr) return false;
        m_cullingTree = new (block) GFXCullingTree();
    }
    if (!m_cullingTree->Build(m_vertexBuffer, m_indexBuffer, depthBudget)) {
        DestroyCullingTree();
        return false;
    }
    m_flags |= kFlagCullingTree;
    return true;
}

void GFXMeshSubset::DestroyCullingTree() {
    if (m_cullingTree != nullptr) {
        m_cullingTree->~GFXCullingTree();
        Memory::Free(m_cullingTree, sizeof(GFXCullingTree));
        m_cullingTree = nullptr;
    }
    m_flags &= ~static_cast<uint32_t>(kFlagCullingTree);
}

}  // namespace EngineCore
}  // namespace Nalvora
