// The terrain's height and normal queries, chunk lookups, bounds and grid bookkeeping.
#include <cmath>

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// An outer edge must pass the running bounds by more than this, in X or Z, before UpdateBounds
// counts a new column or row. Chunks of one column whose edges differ by rounding therefore still
// count once.
constexpr float kEdgeTolerance = 0.5f;
constexpr float kTwoPi = 6.2831855f;

// Both edges are inclusive, and a NaN coordinate fails the comparisons, so it counts as outside.
bool IsInsideXZ(const Box& bounds, float x, float z) {
    return x >= bounds.min.x && x <= bounds.max.x && z >= bounds.min.z && z <= bounds.max.z;
}

bool IsInside(const Box& box, const Vector3& p) {
    return p.x >= box.min.x && p.x <= box.max.x && p.y >= box.min.y && p.y <= box.max.y && p.z >= box.min.z &&
           p.z <= box.max.z;
}

// The column or row, 0 to count - 1, of an offset into a span of count cells given the span's inverse length.
// In a span so wide that count * offset overflows (a record may hold any finite bounds) the fraction is taken
// first; a span that is itself not finite gives NaN, and the first cell.
uint32_t CellOf(float offset, float inverse, uint32_t count) {
    // With 4 cells over a span of 100, offset 50 gives 4 * 50 * 0.01 = 2. Offset 100 gives 4,
    // which is no valid cell, so the last line returns 3.
    float cell = static_cast<float>(count) * offset * inverse;
    if (std::isinf(cell)) cell = static_cast<float>(count) * (offset * inverse);
    // Written as a negation so that NaN lands here too. Casting NaN, or a value of -1 or less, to
    // an unsigned integer is undefined.
    if (!(cell >= 0.0f)) return 0;
    // A point on the far edge belongs to the last column or row.
    return cell < static_cast<float>(count) ? static_cast<uint32_t>(cell) : count - 1;
}

// A chunk or node without an object is treated as standing at the world origin.
Vector3 GlobalTranslation(const Object* object) {
    return object != nullptr ? object->GetTransform().GetTranslation(kGlobalSpace) : Vector3(0.0f, 0.0f, 0.0f);
}

}  // namespace

// The X and Z test alone decides the result, and the height is written only on success.
bool Terrain::GetHeight(float x, float z, float& height) const {
    if (!IsInsideXZ(m_boundingBox, x, z)) return false;
    height = m_chunkTree.GetHeightAt(x, z, true);
    return true;
}

bool Terrain::GetNormal(float x, float z, Vector3& normal) const {
    if (!IsInsideXZ(m_boundingBox, x, z)) return false;
    normal = m_chunkTree.GetNormalAt(x, z, true);
    return true;
}

// One tree query fills both outputs; when the point is off the terrain neither is touched.
bool Terrain::GetHeightAndNormal(float x, float z, float& height, Vector3& normal) const {
    if (!IsInsideXZ(m_boundingBox, x, z)) return false;
    m_chunkTree.GetHeightAndNormalAt(x, z, true, height, normal);
    return true;
}

// Treats the terrain's bounds as an even grid, computes the cell that should hold the point, then
// confirms it against that chunk's own box. This relies on chunks being stored row by row with X
// and Z rising; a chunk stored elsewhere fails the box test. The index is written only on success.
bool Terrain::FindChunkAtPoint(uint32_t& index, const Vector3& point, bool ignoreHeight) const {
    const Box& b = m_boundingBox;
    Vector3 p = point;
    // The middle of the Y range always passes the height part of the test. It is set again from
    // the chunk's box below, because the terrain's middle may lie outside that chunk's range.
    if (ignoreHeight) p.y = (b.min.y + b.max.y) * 0.5f;
    if (!IsInside(b, p) || m_chunkCountX == 0 || m_chunkCountZ == 0) return false;
    const float width = b.max.x - b.min.x;
    const float depth = b.max.z - b.min.z;
    // A span of almost no width gets an inverse of 0, which puts the point in cell 0 instead of
    // dividing by zero.
    const float invWidth = std::fabs(width) < 1e-6f ? 0.0f : 1.0f / width;
    const float invDepth = std::fabs(depth) < 1e-6f ? 0.0f : 1.0f / depth;
    const uint32_t column = CellOf(p.x - b.min.x, invWidth, m_chunkCountX);
    const uint32_t row = CellOf(p.z - b.min.z, invDepth, m_chunkCountZ);
    // In a terrain 4 chunks wide, row 2 and column 1 give 2 * 4 + 1 = 9.
    const uint32_t found = (row * m_chunkCountX + column) & 0xFFFFu;
    const TerrainChunk* chunk = GetChunk(found);
    if (chunk == nullptr) return false;
    const Box& box = chunk->GetBoundingBox();
    if (ignoreHeight) p.y = (box.min.y + box.max.y) * 0.5f;
    if (!IsInside(box, p)) return false;
    index = found;
    return true;
}

// Scans all chunks and measures to each chunk object's position, not to its box, so it also
// answers for points off the terrain. Squared distances order the same way and spare the root; on
// a tie the lower index stays.
bool Terrain::FindNearestChunk(uint32_t& index, const Vector3& point) const {
    if (m_chunks.IsEmpty()) return false;
    float best = 0.0f;
    for (uint32_t i = 0; i < m_chunks.GetCount(); ++i) {
        const float squared = (GlobalTranslation(m_chunks[i]->GetObject()) - point).GetSquaredLength();
        // Taking the first chunk unconditionally means best needs no special start value and the
        // index is always set.
        if (i == 0 || squared < best) {
            best = squared;
            index = i;
        }
    }
    return true;
}

// Adds count points to the array without emptying it first. With count 4 the angles are 0, 90, 180
// and 270 degrees, giving +X, +Z, -X and -Z from the centre; the first point is not repeated to
// close the ring.
bool Terrain::SampleCircle(const Vector3& centre, float radius, uint32_t count, Array<Vector3>& points) const {
    if (count < 3) return false;
    for (uint32_t i = 0; i < count; ++i) {
        const float angle = static_cast<float>(i) * kTwoPi / static_cast<float>(count);
        Vector3 point(centre.x + std::cos(angle) * radius, centre.y, centre.z + std::sin(angle) * radius);
        float height = 0.0f;
        // A point off the terrain keeps the centre's height.
        if (GetHeight(point.x, point.z, height)) point.y = height;
        points.Add(point);
    }
    return true;
}

// Tests the meshes of the chunk tree's visible nodes, the same list Update draws from, so ground
// absent from that list cannot be hit. The distance may be null and is written only on a hit.
bool Terrain::IntersectSegment(const Ray& segment, float* distance) const {
    const Vector3 d = segment.end - segment.start;
    const float squared = d.GetSquaredLength();
    // True within about 8 degrees of the Y axis. The length test comes first so that a segment
    // without length never divides by zero.
    const bool vertical = squared > 1e-10f && std::fabs(d.y) / std::sqrt(squared) > 0.99f;
    float best = 3.4028235e38f;
    bool hit = false;
    Array<uint32_t> subsets;
    Array<float> distances;
    for (const TerrainChunkTree::DrawRecord& record : m_chunkTree.GetVisibleNodes()) {
        if (record.NodeIndex >= m_chunkTree.GetNodeCount()) continue;
        const Object* object = m_chunkTree.GetNode(record.NodeIndex).Object;
        if (object == nullptr || (object->GetTypeFlags() & kTypeShape) == 0) continue;
        const ObjectShapeAttributes* shape = object->GetShapeAttributes();
        const GFXMeshInstance* instance = shape != nullptr ? shape->GetMeshInstance() : nullptr;
        const GFXMesh* mesh = instance != nullptr ? instance->GetMesh() : nullptr;
        if (mesh == nullptr) continue;
        // The segment is moved into the node's space by translation alone, so the mesh must stand
        // unrotated and unscaled. A shift leaves distances unchanged, so results from different
        // nodes compare directly.
        const Vector3 place = GlobalTranslation(object);
        subsets.RemoveAll(false);
        distances.RemoveAll(false);
        if (!mesh->IntersectSegment(Ray(segment.start - place, segment.end - place), subsets, &distances, nullptr)) {
            continue;
        }
        hit = true;
        // The mesh reports squared distances from the segment's start.
        for (float reported : distances) best = std::fmin(best, std::sqrt(reported));
        if (distance != nullptr) *distance = best;
        // A steep segment settles for the first node hit; others go on through the list to find
        // the nearest hit.
        if (vertical) return true;
    }
    return hit;
}

// Counts columns and rows by how often the bounds grow outwards. Chunks 100 wide at 0, 100 and 200
// raise countX to 1, 2 and 3, and a second row over the same X adds none. The chunks must be
// listed so that the bounds grow one column or row at a time: going from 0 straight to 200 would
// count the two new columns as one.
void Terrain::UpdateBounds() {
    if (m_chunks.IsEmpty()) {
        m_boundingBox = Box();
        // Zero counts make the chunk and neighbour look-ups return false before they divide by the
        // width.
        m_chunkCountX = 0;
        m_chunkCountZ = 0;
        return;
    }
    Box bounds = m_chunks[0]->GetBoundingBox();
    uint32_t countX = 1;
    uint32_t countZ = 1;
    for (uint32_t i = 1; i < m_chunks.GetCount(); ++i) {
        const Box& b = m_chunks[i]->GetBoundingBox();
        if (b.max.x > bounds.max.x + kEdgeTolerance) {
            ++countX;
            bounds.max.x = b.max.x;
        }
        if (b.min.x < bounds.min.x - kEdgeTolerance) {
            ++countX;
            bounds.min.x = b.min.x;
        }
        // Height needs no tolerance because no count depends on it.
        if (b.max.y > bounds.max.y) bounds.max.y = b.max.y;
        if (b.min.y < bounds.min.y) bounds.min.y = b.min.y;
        if (b.max.z > bounds.max.z + kEdgeTolerance) {
            ++countZ;
            bounds.max.z = b.max.z;
        }
        if (b.min.z < bounds.min.z - kEdgeTolerance) {
            ++countZ;
            bounds.min.z = b.min.z;
        }
    }
    m_boundingBox = bounds;
    m_chunkCountX = countX & 0xFFFFu;
    m_chunkCountZ = countZ & 0xFFFFu;
}

void Terrain::UpdateChunkHeightRange(uint32_t chunkIndex) {
    TerrainChunk* chunk = GetChunk(chunkIndex);
    if (chunk == nullptr) return;
    // Read before the box is replaced: the test below must know whether this chunk held the
    // terrain's lowest point. Exact comparison works because the terrain's minimum is copied from
    // a chunk box.
    const float oldLowest = chunk->GetBoundingBox().min.y;
    const TerrainChunkHeightGrid& grid = chunk->GetGeometry();
    const float lowest = grid.GetMinHeight();
    const float highest = grid.GetMaxHeight();
    Box box = chunk->GetBoundingBox();
    box.min.y = lowest;
    box.max.y = highest;
    chunk->SetBoundingBox(box);
    const Box& bounds = m_boundingBox;
    // Only the Y extent changes: the chunk tree, whose queries read X and Z, takes the bounds at its next update.
    if (lowest < bounds.min.y || (oldLowest == bounds.min.y && bounds.min.y < lowest) || highest > bounds.max.y) {
        // If the lowest chunk has risen, another may now be the lowest, which only a pass over all
        // chunks can tell.
        UpdateBounds();
    }
}

// The bounds and counts come first because Build is handed this terrain and may read them.
void Terrain::RebuildTree() {
    UpdateBounds();
    m_chunkTree.Build(this);
}

// Index i stands for row * w + column, so (i + 1) % w is 0 in the last column. With w 4, chunk 5
// leads to 6 and chunk 3 has no next column.
bool Terrain::GetNextColumnChunk(uint32_t i, uint32_t& neighbour) const {
    const uint32_t w = m_chunkCountX;
    if (w == 0 || !(i + 1 < m_chunks.GetCount() && (i + 1) % w != 0)) return false;
    neighbour = i + 1;
    return true;
}

bool Terrain::GetPreviousColumnChunk(uint32_t i, uint32_t& neighbour) const {
    const uint32_t w = m_chunkCountX;
    if (w == 0 || !(i != 0 && i % w != 0)) return false;
    neighbour = i - 1;
    return true;
}

// Adding w keeps the column, so only the chunk count limits the step.
bool Terrain::GetNextRowChunk(uint32_t i, uint32_t& neighbour) const {
    const uint32_t w = m_chunkCountX;
    if (w == 0 || !(i + w < m_chunks.GetCount())) return false;
    neighbour = i + w;
    return true;
}

bool Terrain::GetPreviousRowChunk(uint32_t i, uint32_t& neighbour) const {
    const uint32_t w = m_chunkCountX;
    if (w == 0 || !(i >= w)) return false;
    neighbour = i - w;
    return true;
}

bool Terrain::GetNextRowNextColumnChunk(uint32_t i, uint32_t& neighbour) const {
    const uint32_t w = m_chunkCountX;
    if (w == 0 || !(i + w + 1 < m_chunks.GetCount() && (i + 1) % w != 0)) return false;
    neighbour = i + w + 1;
    return true;
}

// The target is i + w - 1, hence <= here. With w 4 and 9 chunks, chunk 5 gives 9 <= 9 and leads to
// 8, the last chunk.
bool Terrain::GetNextRowPreviousColumnChunk(uint32_t i, uint32_t& neighbour) const {
    const uint32_t w = m_chunkCountX;
    if (w == 0 || !(i + w <= m_chunks.GetCount() && i % w != 0)) return false;
    neighbour = i + w - 1;
    return true;
}

// With w 4, chunk 6 leads to 3; chunk 7 is in the last column and has none.
bool Terrain::GetPreviousRowNextColumnChunk(uint32_t i, uint32_t& neighbour) const {
    const uint32_t w = m_chunkCountX;
    if (w == 0 || !(i >= w && (i + 1) % w != 0)) return false;
    neighbour = i - w + 1;
    return true;
}

bool Terrain::GetPreviousRowPreviousColumnChunk(uint32_t i, uint32_t& neighbour) const {
    const uint32_t w = m_chunkCountX;
    if (w == 0 || !(i >= w && i % w != 0)) return false;
    neighbour = i - w - 1;
    return true;
}

}  // namespace EngineCore
}  // namespace Nalvora
