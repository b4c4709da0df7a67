// The sectors' potentially visible sets: the build with its occluder tree and sampled lines of sight, the
// propagation to inner sectors, and the renderer's culling rule that reads the rows.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneSectorManager.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Core/Math/BoxTree.h"
#include "EngineCore/LowLevel/Core/Math/MathUtils.h"
#include "EngineCore/LowLevel/Graphics/GFXBufferData.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Works out which leaf sectors can be seen from each leaf sector and answers culling queries from
// the stored bits. SectorizeWithPVS drives the build: it makes the sectors, gives each leaf a row,
// gathers static occluder triangles into a tree, and tests pairs of leaves by sampling lines
// between their boxes. The tree is needed only while pairs are tested. PropagatePVS then derives
// the inner sectors' bits from their children, so it must follow the leaf tests.
// IsObjectSectorCulled reads the viewer's row and falls back to IsSectorVisible where the row does
// not settle the matter.
constexpr uint32_t kShapeSet = 4;  // kind set of kTypeShape 0x010
constexpr uint32_t kOccluderTreeDepth = 32;
// IsSectorVisibleFrom samples along three axes, so its work grows with the cube of this count: 4
// gives at most 3 x 3 x 3 = 27 lines for one viewer and target, 512 up to 511 x 511 x 511.
constexpr uint32_t kMinSampleCount = 4;
constexpr uint32_t kMaxSampleCount = 512;

// The comparisons include equality, so boxes that only touch at a face, edge or corner count as
// meeting.
bool BoxesMeet(const Box& a, const Box& b) {
    return a.min.x <= b.max.x && b.min.x <= a.max.x && a.min.y <= b.max.y && b.min.y <= a.max.y &&
           a.min.z <= b.max.z && b.min.z <= a.max.z;
}

// Appends the world triangles of one subset (a triple of vertices or of indices each) whose area is above
// 1e-6.
void CollectSubsetTriangles(const Object* object, GFXMeshSubset* subset, Array<Vector3>& triangles) {
    GFXVertexBuffer* vertices = subset->GetVertexBuffer();
    if (vertices == nullptr || !vertices->HasComponent(kGFXVertexPosition) ||
        !vertices->Lock(kLockModeRead, 0, 0, 0)) {
        return;
    }
    const uint8_t* base = vertices->GetLockPointer() + vertices->GetComponentOffset(kGFXVertexPosition);
    const uint32_t stride = vertices->GetStride();
    const uint32_t vertexCount = vertices->GetVertexCount();
    // memcpy reads the three floats whatever the alignment of the vertex layout. The move to world
    // space lets triangles of different objects share one tree, and makes the area limit below a
    // world area.
    auto position = [&](uint32_t i) {
        Vector3 p;
        std::memcpy(&p, base + size_t(i) * stride, sizeof(float) * 3);
        object->GetTransform().LocalToGlobal(p, true, true, true, true);
        return p;
    };
    auto add = [&](uint32_t a, uint32_t b, uint32_t c) {
        // One index past the vertex buffer drops the whole triangle, so nothing is read beyond the
        // vertices.
        if (a >= vertexCount || b >= vertexCount || c >= vertexCount) return;
        const Vector3 corners[3] = {position(a), position(b), position(c)};
        if (PolygonArea(corners, 3) > 1e-6f) {
            for (const Vector3& corner : corners) triangles.Add(corner);
        }
    };
    GFXIndexBuffer* indices = subset->GetIndexBuffer();
    if (indices == nullptr) {
        // An incomplete last triple is left out: 7 vertices give (0, 1, 2) and (3, 4, 5), and
        // vertex 6 is unused.
        for (uint32_t i = 0; i + 2 < vertexCount; i += 3) add(i, i + 1, i + 2);
    } else if (indices->Lock(kLockModeRead, 0, 0, 0)) {
        const uint8_t* data = indices->GetLockPointer();
        const uint32_t size = indices->GetIndexSize();
        auto index = [&](uint32_t i) -> uint32_t {
            if (size == 2) {
                uint16_t v;
                std::memcpy(&v, data + size_t(i) * 2, 2);
                return v;
            }
            uint32_t v;
            std::memcpy(&v, data + size_t(i) * 4, 4);
            return v;
        };
        if (size == 2 || size == 4) {
            for (uint32_t i = 0; i + 2 < indices->GetIndexCount(); i += 3) add(index(i), index(i + 1), index(i + 2));
        }
        indices->Unlock();
    }
    // Also reached when the index buffer could not be locked: from the successful vertex lock on,
    // each path has to come through here.
    vertices->Unlock();
}

}  // namespace

uint32_t SceneSectorManager::GetBuildSampleCount() const {
    return m_pvsSampleCount < kMinSampleCount ? kMinSampleCount
                                              : (m_pvsSampleCount > kMaxSampleCount ? kMaxSampleCount : m_pvsSampleCount);
}

// True means the build ran to its end, which includes a scene without occluders; that path returns
// before kSectorFlagHasPVS is set. False means no scene, fewer than kMinSectorCount sectors, or a
// cancel.
bool SceneSectorManager::SectorizeWithPVS() {
    if (m_scene == nullptr) return false;
    // A cancel belongs to one build: the one before must not stop this one.
    Reset();
    Sectorize();
    const uint32_t n = m_sectors.GetCount();
    if (n < SceneSectorPVS::kMinSectorCount) return false;
    for (uint32_t i = 0; i < n; ++i) {
        if (m_sectors[i].IsLeaf()) m_sectors[i].pvs.Allocate(n);
    }
    if (!BuildOccluderTree()) {
        Sectorize();
        SetCurrent(n);
        SetStatus(String("Complete"));
        return true;
    }
    SetTotal(n);
    CallCallbacks();
    char status[64];
    // Both loops ask for a cancel, so it takes effect between two pairs; the sampling of one pair
    // is not interrupted.
    for (uint32_t i = 0; i < n && !IsCancelled(); ++i) {
        SetCurrent(i);
        std::snprintf(status, sizeof(status), "Sector %d of %d", static_cast<int>(i), static_cast<int>(n));
        SetStatus(String(status));
        if (!m_sectors[i].IsLeaf()) continue;
        // The pair loop starts at i + 1 and never tests a sector against itself, so its own bit is
        // set here.
        m_sectors[i].pvs.SetBit(i, true);
        const bool viewerInBox = BoxesMeet(m_sectors[i].box, m_pvsBox);
        for (uint32_t j = i + 1; j < n && !IsCancelled(); ++j) {
            if (!m_sectors[j].IsLeaf()) continue;
            // Each pair comes up once, with j above i, but is tested in both directions: the
            // viewer's box is clipped to m_pvsBox and the target's is not, so the two answers can
            // differ.
            if (viewerInBox) m_sectors[i].pvs.SetBit(j, IsSectorVisibleFrom(i, j));
            if (BoxesMeet(m_sectors[j].box, m_pvsBox)) m_sectors[j].pvs.SetBit(i, IsSectorVisibleFrom(j, i));
        }
    }
    // Comes before the cancel check so that the finished and the cancelled build both free the
    // tree.
    DestroyOccluderTree();
    if (IsCancelled()) {
        Sectorize();
        SetStatus(String("Cancelled"));
        return false;
    }
    // The walk starts at sector 0 and reads the leaf bits, so the loops above must be complete.
    PropagatePVS(0);
    m_flags |= kSectorFlagHasPVS;
    SetCurrent(n);
    SetStatus(String("Complete"));
    return true;
}

// Only visible shapes whose mesh instance carries the static occluder option contribute triangles.
// Returns false, with m_occluderTree null, when the tree cannot be allocated or ends up without
// triangles.
bool SceneSectorManager::BuildOccluderTree() {
    DestroyOccluderTree();
    m_occluderTree = Memory::New<BoxTree>(kMemoryTagSectoring);
    if (m_occluderTree == nullptr) return false;

    Array<Vector3> triangles;
    triangles.Grow(4096);
    const Scene::KindSet& shapes = m_scene->GetKindSet(kShapeSet);
    for (uint32_t k = 0; k < shapes.GetCount(); ++k) {
        const Object* object = shapes.GetValueAt(k);
        if (object == nullptr || (object->GetTypeFlags() & kTypeShape) == 0 || !object->IsVisible()) continue;
        const ObjectShapeAttributes* shape = object->GetShapeAttributes();
        const GFXMeshInstance* instance = shape != nullptr ? shape->GetMeshInstance() : nullptr;
        const GFXMesh* mesh = instance != nullptr ? instance->GetMesh() : nullptr;
        // A mesh that is not null implies an instance that is not null, so the options can be read
        // without another check.
        if (mesh == nullptr || mesh->GetSubsetCount() == 0 ||
            (instance->GetMeshOptions() & GFXMeshInstance::kMeshOptionStaticOccluder) == 0) {
            continue;
        }
        for (uint32_t s = 0; s < mesh->GetSubsetCount(); ++s) {
            if (GFXMeshSubset* subset = mesh->GetSubset(s)) CollectSubsetTriangles(object, subset, triangles);
        }
    }
    // The array holds corners, three to a triangle, so 3 is the count of a single triangle.
    if (triangles.GetCount() >= 3) {
        m_occluderTree->Build(triangles, kOccluderTreeDepth);
        if (m_occluderTree->GetTriangleCount() == 0) DestroyOccluderTree();
    } else {
        DestroyOccluderTree();
    }
    return m_occluderTree != nullptr;
}

// The pointer is set to null because IsSectorVisibleFrom takes a null tree to mean that there is
// no occluder test.
void SceneSectorManager::DestroyOccluderTree() {
    Memory::Delete(kMemoryTagSectoring, m_occluderTree);
    m_occluderTree = nullptr;
}

// Steps from the start point towards the end and fails at the first point at or below the terrain.
// A length of 2.5 checks the distances 0, 1 and 2; the end point itself is not checked. A zero or
// NaN length gives false.
bool SceneSectorManager::IsAboveTerrain(const Terrain& terrain, const Vector3& from, const Vector3& to) {
    const float length = (to - from).GetLength();
    if (!(length > 0.0f)) return false;
    const Vector3 d = Normalized(to - from);
    bool seen = false;
    // One height query per unit of length.
    for (uint32_t k = 0; static_cast<float>(k) < length; ++k) {
        const Vector3 q = from + d * static_cast<float>(k);
        float height = 0.0f;
        // Points where the terrain has no height neither block the line nor count as seen, so a
        // line that misses the terrain entirely returns false.
        if (!terrain.GetHeight(q.x, q.z, height)) continue;
        if (height >= q.y) return false;
        seen = true;
    }
    return seen;
}

// The first clear line ends the search with true. False means only that no sampled line was clear,
// so a narrow gap can be missed at a low sample count. An index out of range counts as visible,
// which hides nothing.
bool SceneSectorManager::IsSectorVisibleFrom(uint32_t viewer, uint32_t target) {
    if (viewer >= m_sectors.GetCount() || target >= m_sectors.GetCount()) return true;
    const Box& a = m_sectors[viewer].box;
    const Box& b = m_sectors[target].box;
    const Vector3 between = (a.min + a.max) * 0.5f - (b.min + b.max) * 0.5f;
    const float reach = 0.5f * ((a.max - a.min).GetLength() + (b.max - b.min).GetLength());
    // Sectors whose bounding spheres touch are visible without sampling. Two cubes of side 10 have
    // half diagonals of about 8.66, so reach is about 17.32: centres 10 apart return here, centres
    // 20 apart go on to the lines.
    if (between.GetSquaredLength() <= reach * reach) return true;

    const float step = 1.0f / static_cast<float>(GetBuildSampleCount());
    const float last = 1.0f - step;
    Box view;
    // The viewer's samples come from the part of its box inside m_pvsBox. SectorizeWithPVS asks
    // only for viewers that meet that box, so the clipped box is not inverted.
    view.min = Vector3(std::fmax(a.min.x, m_pvsBox.min.x), std::fmax(a.min.y, m_pvsBox.min.y),
                       std::fmax(a.min.z, m_pvsBox.min.z));
    view.max = Vector3(std::fmin(a.max.x, m_pvsBox.max.x), std::fmin(a.max.y, m_pvsBox.max.y),
                       std::fmin(a.max.z, m_pvsBox.max.z));
    const Vector3 viewSize = view.max - view.min;
    const Vector3 targetSize = b.max - b.min;
    const Terrain* terrain = m_scene != nullptr ? m_scene->GetTerrain() : nullptr;
    if (terrain != nullptr && terrain->GetChunkCount() == 0) terrain = nullptr;

    for (float u = step; u <= last; u += step) {
        for (float v = step; v <= last; v += step) {
            for (float w = step; w <= last; w += step) {
                const Vector3 s(view.min.x + u * viewSize.x, view.min.y + v * viewSize.y, view.min.z + w * viewSize.z);
                float fx = step, fy = step, fz = step;
                if (std::fabs(last - step) >= 1e-6f) {
                    // The viewer points form a regular grid while the target points are random.
                    // With 4 samples the random value is scaled by 0.5 and shifted by 0.25.
                    fz = RandomFloat() * (last - step) + step;
                    fy = RandomFloat() * (last - step) + step;
                    fx = RandomFloat() * (last - step) + step;
                }
                const Vector3 t(b.min.x + fx * targetSize.x, b.min.y + fy * targetSize.y, b.min.z + fz * targetSize.z);
                float squared = 0.0f;
                if (!Ray(t, s).IntersectBox(a, &squared)) continue;
                // The ray runs from the target point back to the viewer's box, so e lies on that
                // box where the line meets it. IntersectBox hands back a squared distance, hence
                // the root.
                const Vector3 e = t + Normalized(s - t) * std::sqrt(squared);
                float squared2 = 0.0f;
                if (!Ray(e, t).IntersectBox(b, &squared2)) continue;
                const Vector3 d = Normalized(t - e);
                // A line of sight that stays above the terrain all the way, having passed over it, is clear.
                if (terrain != nullptr && IsAboveTerrain(*terrain, e, t)) return true;
                if (m_occluderTree != nullptr) {
                    // The segment stops 0.1 before the target's box, so an occluder right at its
                    // boundary does not hide the sector.
                    const Vector3 end = e + d * (std::sqrt(squared2) - 0.1f);
                    if (!m_occluderTree->IntersectRay(Ray(e, end), false)) return true;
                }
            }
        }
    }
    return false;
}

// Handles both children before the sector itself, because its bit is the OR of theirs. If a leaf
// sees sector 3 but not 4, and both are children of 2, the leaf's bit 2 is set. A negative child
// index becomes a huge number in the cast and ends at the range check.
void SceneSectorManager::PropagatePVS(uint32_t sector) {
    if (sector >= m_sectors.GetCount() || m_sectors[sector].IsLeaf()) return;
    const uint32_t high = static_cast<uint32_t>(m_sectors[sector].highChild);
    const uint32_t low = static_cast<uint32_t>(m_sectors[sector].lowChild);
    PropagatePVS(high);
    PropagatePVS(low);
    for (uint32_t j = 0; j < m_sectors.GetCount(); ++j) {
        SceneSectorPVS& row = m_sectors[j].pvs;
        if (!m_sectors[j].IsLeaf() || !row.HasRow()) continue;
        row.SetBit(sector, row.GetBit(high) || row.GetBit(low));
    }
}

// The share of hidden entries among ordered pairs of different leaves: 30 hidden and 10 visible
// give 0.75. Inner sectors are left out because their bits only repeat those of the leaves.
// Without any pair the result is 0.
float SceneSectorManager::GetPVSCullRatio() const {
    double hidden = 0.0, visible = 0.0;
    for (uint32_t i = 0; i < m_sectors.GetCount(); ++i) {
        if (!m_sectors[i].IsLeaf() || !m_sectors[i].pvs.HasRow()) continue;
        for (uint32_t j = 0; j < m_sectors.GetCount(); ++j) {
            if (j == i || !m_sectors[j].IsLeaf()) continue;
            if (m_sectors[i].pvs.GetBit(j)) {
                visible += 1.0;
            } else {
                hidden += 1.0;
            }
        }
    }
    return hidden + visible < 1e-6 ? 0.0f : static_cast<float>(hidden / (hidden + visible));
}

// The sectors themselves stay; without rows, IsObjectSectorCulled relies on IsSectorVisible alone.
void SceneSectorManager::FreePVSRows() {
    for (uint32_t i = 0; i < m_sectors.GetCount(); ++i) m_sectors[i].pvs.Free();
}

// An object without a valid sector is not culled. The row is used only for objects that can be
// occluded and a viewer sector that has one. objectSector may be an inner sector, which is why
// PropagatePVS has to fill those bits.
bool SceneSectorManager::IsObjectSectorCulled(int32_t objectSector, int32_t viewerSector, bool canBeOccluded) const {
    if (!IsIndex(objectSector)) return false;
    if (canBeOccluded && IsIndex(viewerSector)) {
        const SceneSectorPVS& row = m_sectors[viewerSector].pvs;
        if (row.HasRow() && !row.GetBit(static_cast<uint32_t>(objectSector))) return true;
    }
    return !IsSectorVisible(objectSector);
}

}  // namespace EngineCore
}  // namespace Nalvora
