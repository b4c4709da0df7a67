// Face reduction: a lower level of detail made by collapsing edges of the subset's triangles one at a time. No
// vertex moves: a collapse re-points the indices of the vertex that goes to the one that stays, and vertices on
// the open border always stay.
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Graphics/GFXBufferData.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

namespace Nalvora {
namespace EngineCore {

namespace {

using EdgeArray = Array<GFXMeshSubset::Edge, kMemoryTagMeshes>;
using IndexArray = Array<uint32_t, kMemoryTagMeshes>;

// An unordered pair of vertices as one key.
uint64_t PairKey(uint32_t a, uint32_t b) {
    return a < b ? (uint64_t(a) << 32) | b : (uint64_t(b) << 32) | a;
}

bool IsOnBorder(const IndexArray& border, uint32_t v) { return border.Find(v) != IndexArray::kInvalidIndex; }

Vector3 Read(const uint8_t* data, uint32_t stride, uint8_t offset, uint32_t vertex) {
    Vector3 v;
    std::memcpy(&v, data + size_t(vertex) * stride + offset, sizeof(v));
    return v;
}

}  // namespace

bool GFXMeshSubset::BuildEdgeList(EdgeArray& edges, IndexArray& border) {
    if (m_vertexBuffer == nullptr || m_indexBuffer == nullptr) return false;
    edges.RemoveAll(false);
    border.RemoveAll(false);
    const uint32_t triangles = m_indexBuffer->GetIndexCount() / 3;

    // How many triangles hold each pair of vertices among their corners (a triangle counted once per pair). An
    // edge of a triangle is shared when another triangle holds its pair too.
    std::unordered_map<uint64_t, uint32_t> holders;
    holders.reserve(size_t(triangles) * 3);
    // The triangles holding each vertex, for edges whose two ends are one vertex.
    std::unordered_map<uint32_t, uint32_t> vertexHolders;
    for (uint32_t k = 0; k < triangles; ++k) {
        const uint32_t c[3] = {m_indexBuffer->ReadIndex(3 * k), m_indexBuffer->ReadIndex(3 * k + 1),
                               m_indexBuffer->ReadIndex(3 * k + 2)};
        uint64_t keys[3] = {PairKey(c[0], c[1]), PairKey(c[1], c[2]), PairKey(c[2], c[0])};
        for (int e = 0; e < 3; ++e) {
            bool seen = false;
            for (int p = 0; p < e; ++p) seen = seen || keys[p] == keys[e];
            if (!seen) ++holders[keys[e]];
        }
        for (int e = 0; e < 3; ++e) {
            bool seen = false;
            for (int p = 0; p < e; ++p) seen = seen || c[p] == c[e];
            if (!seen) ++vertexHolders[c[e]];
        }
    }

    std::unordered_set<uint64_t> listed;
    for (uint32_t k = 0; k < triangles; ++k) {
        const uint32_t c[3] = {m_indexBuffer->ReadIndex(3 * k), m_indexBuffer->ReadIndex(3 * k + 1),
                               m_indexBuffer->ReadIndex(3 * k + 2)};
        for (int e = 0; e < 3; ++e) {
            const uint32_t a = c[e];
            const uint32_t b = c[(e + 1) % 3];
            const uint32_t count = a == b ? vertexHolders[a] : holders[PairKey(a, b)];
            if (count >= 2) {
                // Each edge once, in either direction, where it first shows.
                if (listed.insert(PairKey(a, b)).second) edges.Add(Edge{a, b});
            } else {
                border.AddUnique(a);
                border.AddUnique(b);
            }
        }
    }

    // A border vertex is never the one removed: such edges turn round, or go when both ends are on the border.
    std::unordered_set<uint32_t> onBorder(border.begin(), border.end());
    uint32_t kept = 0;
    for (uint32_t i = 0; i < edges.GetCount(); ++i) {
        Edge edge = edges[i];
        if (onBorder.count(edge.first) != 0) {
            if (onBorder.count(edge.second) != 0) continue;
            edge = Edge{edge.second, edge.first};
        }
        edges[kept++] = edge;
    }
    edges.RemoveRange(kept, edges.GetCount() - kept);
    return !edges.IsEmpty();
}

bool GFXMeshSubset::CollapseBestEdge(EdgeArray& edges, const IndexArray& border, IndexArray& indices,
                                     const GFXVertexBuffer* vertices, IndexArray& removed) {
    removed.RemoveAll(false);
    if (vertices == nullptr || vertices->GetLockPointer() == nullptr ||
        !vertices->HasComponent(kGFXVertexPosition)) {
        return false;
    }
    const uint8_t* data = vertices->GetLockPointer();
    const uint32_t stride = vertices->GetStride();
    const uint8_t positionOffset = vertices->GetComponentOffset(kGFXVertexPosition);
    const uint32_t vertexCount = vertices->GetVertexCount();
    // A box never computed (or of one point) gives no length to measure by: it is computed first, from the
    // locked positions (locking again would end the caller's lock).
    if (m_boundingBox.min.x == m_boundingBox.max.x && m_boundingBox.min.y == m_boundingBox.max.y &&
        m_boundingBox.min.z == m_boundingBox.max.z && vertexCount > 0) {
        Box box(Read(data, stride, positionOffset, 0), Read(data, stride, positionOffset, 0));
        for (uint32_t i = 1; i < vertexCount; ++i) {
            const Vector3 p = Read(data, stride, positionOffset, i);
            box.min = Vector3(std::fmin(box.min.x, p.x), std::fmin(box.min.y, p.y), std::fmin(box.min.z, p.z));
            box.max = Vector3(std::fmax(box.max.x, p.x), std::fmax(box.max.y, p.y), std::fmax(box.max.z, p.z));
        }
        m_boundingBox = box;
    }
    const Vector3 d(m_boundingBox.max.x - m_boundingBox.min.x, m_boundingBox.max.y - m_boundingBox.min.y,
                    m_boundingBox.max.z - m_boundingBox.min.z);
    const float diagonal = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    const float inverseDiagonal = diagonal > 0.0f ? 1.0f / diagonal : 0.0f;

    const bool hasNormals = vertices->HasComponent(kGFXVertexNormal);
    const uint8_t normalOffset = hasNormals ? vertices->GetComponentOffset(kGFXVertexNormal) : 0;

    float best = -999999.0f;
    uint32_t chosen = IndexArray::kInvalidIndex;
    for (uint32_t i = 0; i < edges.GetCount(); ++i) {
        const Edge e = edges[i];
        if (e.first >= vertexCount || e.second >= vertexCount) continue;
        const Vector3 pa = Read(data, stride, positionOffset, e.first);
        const Vector3 pb = Read(data, stride, positionOffset, e.second);
        const Vector3 delta(pa.x - pb.x, pa.y - pb.y, pa.z - pb.z);
        float score = 1.0f - std::sqrt(delta.x * delta.x + delta.y * delta.y + delta.z * delta.z) * inverseDiagonal;
        if (hasNormals) {
            const Vector3 na = Read(data, stride, normalOffset, e.first);
            const Vector3 nb = Read(data, stride, normalOffset, e.second);
            score += 2.0f * (na.x * nb.x + na.y * nb.y + na.z * nb.z);
        }
        if (score > best) {
            best = score;
            chosen = i;
        }
    }
    if (chosen == IndexArray::kInvalidIndex) return false;
    const uint32_t g = edges[chosen].first;
    const uint32_t f = edges[chosen].second;

    for (uint32_t& index : indices) {
        if (index == g) index = f;
    }

    const bool keptOnBorder = IsOnBorder(border, f);
    for (uint32_t i = 0; i < edges.GetCount();) {
        Edge& e = edges[i];
        if (e.second == g) e.second = f;
        if (e.first == g) {
            if (!keptOnBorder) {
                e.first = f;
            } else if (!IsOnBorder(border, e.second)) {
                e = Edge{e.second, f};
            } else {
                edges.RemoveAt(i);
                continue;
            }
        }
        ++i;
    }
    uint32_t kept = 0;
    for (uint32_t i = 0; i < edges.GetCount(); ++i) {
        if (edges[i].first != f || edges[i].second != f) edges[kept++] = edges[i];
    }
    edges.RemoveRange(kept, edges.GetCount() - kept);

    const uint32_t corners = indices.GetCount() / 3 * 3;
    for (uint32_t t = 0; t < corners; t += 3) {
        const uint32_t c[3] = {indices[t], indices[t + 1], indices[t + 2]};
        const int atF = (c[0] == f) + (c[1] == f) + (c[2] == f);
        if (atF < 2) continue;
        removed.Add(t);
        const uint32_t other = c[0] != f ? c[0] : (c[1] != f ? c[1] : c[2]);
        kept = 0;
        for (uint32_t i = 0; i < edges.GetCount(); ++i) {
            const Edge e = edges[i];
            const bool joins = (e.first == f && e.second == other) || (e.first == other && e.second == f);
            if (!joins) edges[kept++] = e;
        }
        edges.RemoveRange(kept, edges.GetCount() - kept);
    }

    // The recorded starts ascend: each earlier removal moves the later ones three places down.
    for (uint32_t k = 0; k < removed.GetCount(); ++k) indices.RemoveRange(removed[k] - 3 * k, 3);
    return !removed.IsEmpty();
}

uint32_t GFXMeshSubset::ReduceFaces(float threshold, float keepRatio) {
    if (m_vertexBuffer == nullptr) return 0;
    if (m_indexBuffer == nullptr && (!CreateDefaultIndexBuffer() || !WeldVertices())) return 0;
    if (m_indexBuffer == nullptr || !AreIndicesInRange()) return 0;

    EdgeArray edges;
    IndexArray border;
    if (!BuildEdgeList(edges, border)) return 0;

    IndexArray indices;
    const uint32_t total = m_indexBuffer->GetIndexCount();
    if (!indices.Grow(total)) return 0;
    for (uint32_t i = 0; i < total; ++i) indices.Add(m_indexBuffer->ReadIndex(i));

    // A keep ratio above 1 (or none at all) keeps every face: one collapse is still done.
    const float keep = keepRatio <= 1.0f ? keepRatio : 1.0f;
    const double wanted = (1.0 - double(keep)) * double(total) / 3.0;
    const uint32_t target = wanted > 0.0 ? (wanted < 4294967295.0 ? uint32_t(wanted) : 0xFFFFFFFFu) : 0u;

    uint32_t removedCount = 0;
    if (m_vertexBuffer->Lock(kLockModeRead, 0, 0, 0)) {
        IndexArray removed;
        bool collapsed;
        do {
            collapsed = CollapseBestEdge(edges, border, indices, m_vertexBuffer, removed);
            removedCount += removed.GetCount();
        } while (!edges.IsEmpty() && collapsed && removedCount < target);
        m_vertexBuffer->Unlock();
    }

    const uint32_t left = indices.GetCount();
    if (left == 0) return edges.GetCount();
    GFXIndexBuffer* level = nullptr;
    if (GFXIndexBuffer::Create(4, 0, 0, left, &level)) {
        if (level->Lock(kLockModeWrite, 0, 0, 0)) {
            std::memcpy(level->GetLockPointer(), indices.GetItems(), size_t(left) * sizeof(uint32_t));
            level->Unlock();
        }
        level->Optimize(m_primitiveType == kGFXPrimitiveTriangleList);
        AddLODIndexBuffer(level, threshold);
        level->Release();
    }
    Log::MessageF(kLogCategoryNone, "%d faces removed ( %d%% left )", int(removedCount),
                  int(double(left) / double(total) * 100.0));
    m_flags |= kFlagLevelsOfDetail;
    return edges.GetCount();
}

}  // namespace EngineCore
}  // namespace Nalvora
