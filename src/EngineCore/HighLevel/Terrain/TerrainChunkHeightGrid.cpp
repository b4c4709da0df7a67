// The chunk height grid's content, its bilinear queries and the normals and texture coordinates derived from
// its heights.
#include "EngineCore/HighLevel/Terrain/TerrainChunkHeightGrid.h"

#include <algorithm>
#include <cassert>
#include <cfloat>
#include <cmath>
#include <cstring>


namespace Nalvora {
namespace EngineCore {

namespace {

// Keeps a square grid of heights with byte-packed normals and derives the rest from it. Resize
// fixes the sample count, the setters, Fill and CopyFrom supply content, and the bilinear queries
// read it back. RecomputeNormals turns neighbouring heights into normals through ComputeNormal;
// RelaxTexCoords combines heights and those normals into texture coordinates, so heights come
// first, normals second, coordinates last. Packing a normal multiplies each component by 127 and
// truncates, so 0.707 is kept as 89.
int8_t NormalByte(float component) { return static_cast<int8_t>(component * 127.0f); }

}  // namespace

// --- Size and content ---

bool TerrainChunkHeightGrid::Resize(uint8_t n) {
    if (n == m_size) return true;
    const uint32_t count = static_cast<uint32_t>(n) * n;
    m_samples.RemoveAll(false, true);
    // Storage is reused only when its capacity is exactly n * n; going from 17 to 9 frees room for
    // 289 samples and takes room for 81.
    if (m_samples.GetCapacity() != count) {
        m_samples.FreeStorage();
        if (count != 0 && !m_samples.Grow(count)) {
            m_size = 0;
            return false;
        }
    }
    m_samples.AddEmpty(count);
    m_size = n;
    return true;
}

void TerrainChunkHeightGrid::SetSampleHeight(uint8_t i, uint8_t j, float height) {
    if (m_size == 0) return;
    assert(i < m_size && j < m_size);
    m_samples[j * m_size + i].Height = height;
}

void TerrainChunkHeightGrid::SetSampleNormal(uint8_t i, uint8_t j, const Vector3& normal) {
    if (m_size == 0) return;
    assert(i < m_size && j < m_size);
    TerrainHeightSample& sample = m_samples[j * m_size + i];
    sample.NormalX = NormalByte(normal.x);
    sample.NormalY = NormalByte(normal.y);
    sample.NormalZ = NormalByte(normal.z);
}

void TerrainChunkHeightGrid::SetTexCoord(uint8_t i, uint8_t j, const Vector2& texCoord) {
    if (m_texCoords.IsEmpty()) return;
    assert(i < m_size && j < m_size);
    m_texCoords[j * m_size + i] = texCoord;
}

void TerrainChunkHeightGrid::Fill(float height, const Vector3& normal) {
    const TerrainHeightSample filled = {height, NormalByte(normal.x), NormalByte(normal.y), NormalByte(normal.z), 0};
    for (TerrainHeightSample& sample : m_samples) sample = filled;
}

bool TerrainChunkHeightGrid::CopyFrom(const TerrainChunkHeightGrid& other) {
    if (&other == this) return true;
    // A matching size keeps the present storage; on failure the grid ends up empty with its own
    // spacing and flags unchanged.
    if (!Resize(other.m_size)) return false;
    m_spacing = other.m_spacing;
    m_flags = other.m_flags;
    m_reserved = other.m_reserved;
    if (!m_samples.IsEmpty()) {
        std::memcpy(m_samples.GetItems(), other.m_samples.GetItems(), sizeof(TerrainHeightSample) * m_samples.GetCount());
    }
    return true;
}

// --- Queries ---

float TerrainChunkHeightGrid::GetMinHeight() const {
    float lowest = FLT_MAX;
    for (const TerrainHeightSample& sample : m_samples) lowest = std::min(lowest, sample.Height);
    return lowest;
}

float TerrainChunkHeightGrid::GetMaxHeight() const {
    if (m_samples.IsEmpty()) return FLT_MIN;
    // Starts from -FLT_MAX because FLT_MIN is the smallest positive normal float: for heights -5
    // and -2 it would win over both, while this start yields -2.
    float highest = -FLT_MAX;
    for (const TerrainHeightSample& sample : m_samples) highest = std::max(highest, sample.Height);
    return highest;
}

Vector2 TerrainChunkHeightGrid::GetTexCoordAt(float fi, float fj) const {
    if (m_texCoords.IsEmpty()) return Vector2(0.0f, 0.0f);
    const TerrainBilinear::Cell cell = TerrainBilinear::Locate(m_size - 1u, fi, fj);
    const TerrainBilinear::Corners<Vector2> t(m_texCoords.GetItems(), cell, m_size);
    return Vector2(cell.Mix(t.a.x, t.b.x, t.c.x, t.d.x), cell.Mix(t.a.y, t.b.y, t.c.y, t.d.y));
}

// --- Derived data ---

bool TerrainChunkHeightGrid::IsBorderSample(uint32_t index) const {
    // Without a size every stored sample counts as a border one (it carries its normal).
    if (m_size == 0) return true;
    // Undoes index = j * m_size + i; in a 3 x 3 grid index 5 gives i = 2, j = 1, a border sample,
    // and only index 4 is interior.
    const uint32_t i = index % m_size;
    const uint32_t j = index / m_size;
    return i == 0 || i + 1u == m_size || j == 0 || j + 1u == m_size;
}

// Sums the cross products of neighbouring edge directions, one per triangle around the sample, and
// normalises the total. It takes only heights as input, so normals can be replaced in place in any
// order.
void TerrainChunkHeightGrid::ComputeNormal(int32_t i, int32_t j) {
    // The eight neighbours (di, dj) in circular order.
    static const int32_t kAround[8][2] = {{0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}};
    const int32_t last = m_size - 1;
    const float spacing = static_cast<float>(m_spacing);
    const float height = m_samples[j * m_size + i].Height;
    Vector3 edges[8];
    bool inside[8];
    for (int32_t k = 0; k < 8; ++k) {
        const int32_t di = kAround[k][0];
        const int32_t dj = kAround[k][1];
        // Clamping keeps the height read inside the grid; an edge built from a clamped neighbour
        // goes unused, since inside[k] is false for it.
        const int32_t ni = std::min(last, std::max(0, i + di));
        const int32_t nj = std::min(last, std::max(0, j + dj));
        inside[k] = i + di >= 0 && i + di <= last && j + dj >= 0 && j + dj <= last;
        edges[k] = Vector3(dj * spacing, m_samples[nj * m_size + ni].Height - height, di * spacing);
        edges[k].Normalize();
    }
    Vector3 sum;
    for (int32_t k = 0; k < 8; ++k) {
        const int32_t next = (k + 1) & 7;
        // A corner sample has three neighbours and so two triangles, an interior one eight. In
        // this circular order flat ground sums to a vector along +Y; the reverse order would point
        // it down.
        if (inside[k] && inside[next]) sum += Cross(edges[k], edges[next]);
    }
    sum.Normalize();
    TerrainHeightSample& sample = m_samples[j * m_size + i];
    sample.NormalX = NormalByte(sum.x);
    sample.NormalY = NormalByte(sum.y);
    sample.NormalZ = NormalByte(sum.z);
}

void TerrainChunkHeightGrid::RecomputeNormals(bool skipBorder) {
    if (m_samples.GetCount() != static_cast<uint32_t>(m_size) * m_size) return;
    // The interior ends at m_size - 2, so Load keeps the border normals it has read. The bounds
    // are signed because a size of 0 makes the end -1; sizes below 3 have no interior.
    const int32_t first = skipBorder ? 1 : 0;
    const int32_t end = skipBorder ? m_size - 1 : m_size;
    for (int32_t j = first; j < end; ++j) {
        for (int32_t i = first; i < end; ++i) ComputeNormal(i, j);
    }
}

void TerrainChunkHeightGrid::RelaxTexCoords(uint16_t iterations) {
    const uint32_t n = m_size;
    const uint32_t count = n * n;
    if (m_samples.GetCount() != count) return;
    if (m_texCoords.GetCount() != count) {
        m_texCoords.RemoveAll(true, true);
        if (m_texCoords.AddEmpty(count) == decltype(m_texCoords)::kInvalidIndex) {
            m_texCoords.RemoveAll(true, true);
            return;
        }
    }
    if (count == 0) return;
    // Triples (u, v, w) of the current and the next pass.
    Array<Vector3, kMemoryTagTerrain> current;
    Array<Vector3, kMemoryTagTerrain> next;
    if (current.AddEmpty(count) == decltype(current)::kInvalidIndex ||
        next.AddEmpty(count) == decltype(next)::kInvalidIndex) {
        return;
    }
    // Heights are measured in sample spacings so that one step has horizontal length 1; a spacing
    // of 0 counts as 1 to avoid dividing by zero.
    const float spacing = m_spacing != 0 ? static_cast<float>(m_spacing) : 1.0f;
    float lowest = FLT_MAX;
    for (uint32_t k = 0; k < count; ++k) {
        current[k].z = m_samples[k].Height / spacing;
        lowest = std::min(lowest, current[k].z);
    }
    lowest = std::min(9999.0f, lowest);
    for (uint32_t k = 0; k < count; ++k) current[k].z -= lowest;
    // u: the share of the profile's surface length along i up to the sample; v likewise along j.
    for (uint32_t line = 0; line < n; ++line) {
        // Each round handles one row along i and one column along j. Scaled heights 0, 0, 1 give
        // lengths 0, 1 and 2.414, hence shares 0, 0.414 and 1.
        float lengthI = 0.0f;
        float lengthJ = 0.0f;
        for (uint32_t step = 0; step < n; ++step) {
            Vector3& alongI = current[line * n + step];
            Vector3& alongJ = current[step * n + line];
            if (step > 0) {
                const float dI = alongI.z - current[line * n + step - 1].z;
                const float dJ = alongJ.z - current[(step - 1) * n + line].z;
                lengthI += std::sqrt(dI * dI + 1.0f);
                lengthJ += std::sqrt(dJ * dJ + 1.0f);
            }
            alongI.x = lengthI;
            alongJ.y = lengthJ;
        }
        for (uint32_t step = 0; step < n; ++step) {
            current[line * n + step].x = lengthI > 0.0f ? current[line * n + step].x / lengthI : 0.0f;
            current[step * n + line].y = lengthJ > 0.0f ? current[step * n + line].y / lengthJ : 0.0f;
        }
    }
    // From here z holds w, the steepness: 0 where the normal points straight up, 1 where it is
    // horizontal. The normals must therefore be current before this method runs.
    for (uint32_t k = 0; k < count; ++k) current[k].z = 1.0f - m_samples[k].NormalY / 127.0f;
    for (uint16_t pass = 0; pass < iterations; ++pass) {
        // Carries the border over, which the loops below skip, so border coordinates stay at their
        // length shares.
        for (uint32_t k = 0; k < count; ++k) next[k] = current[k];
        for (uint32_t j = 1; j + 1 < n; ++j) {
            for (uint32_t i = 1; i + 1 < n; ++i) {
                const Vector3& c = current[j * n + i];
                const Vector3& pi = current[j * n + i - 1];
                const Vector3& ni = current[j * n + i + 1];
                const Vector3& pj = current[(j - 1) * n + i];
                const Vector3& nj = current[(j + 1) * n + i];
                const float dI = ni.z - pi.z;
                const float dJ = nj.z - pj.z;
                // Squares the difference but keeps its sign, which pulls toward the steeper side:
                // w of 0.2 and 0.7 give dI = 0.5 and l = 0.25.
                const float l = dI * std::fabs(dI);
                const float m = dJ * std::fabs(dJ);
                Vector3& out = next[j * n + i];
                // The weights add up to 1. With l = 0.25, c.x = 0.5 and neighbours 0.4 and 0.6,
                // the side average is 0.525 and the result about 0.508.
                out.x = (2.0f * c.x + ((1.0f - l) * pi.x + (1.0f + l) * ni.x) / 2.0f) / 3.0f;
                out.y = (2.0f * c.y + ((1.0f - m) * pj.y + (1.0f + m) * nj.y) / 2.0f) / 3.0f;
                out.z = (2.0f * c.z + ((1.0f - l) * pi.z + (1.0f + l) * ni.z + (1.0f - m) * pj.z + (1.0f + m) * nj.z) /
                                          4.0f) /
                        3.0f;
            }
        }
        // Taken over only after the whole pass, so the visiting order within a pass does not
        // matter.
        for (uint32_t k = 0; k < count; ++k) current[k] = next[k];
    }
    for (uint32_t k = 0; k < count; ++k) {
        // When w of two opposite neighbours differs by more than 1, one weight turns negative and
        // a coordinate can leave 0 to 1.
        m_texCoords[k] = Vector2(std::min(1.0f, std::max(0.0f, current[k].x)), std::min(1.0f, std::max(0.0f, current[k].y)));
    }
}

}  // namespace EngineCore
}  // namespace Nalvora
