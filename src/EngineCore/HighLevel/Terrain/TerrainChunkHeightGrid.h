// The height samples of one terrain chunk: a square grid of heights with a packed normal per sample, its
// bilinear height and normal queries, and its compact record in the scene file.
//
// Sample (i, j) lies at index j * Size + i: i counts along world Z (the fast index), j along world X.
// Memory contract: both arrays allocate under kMemoryTagTerrain; Samples holds exactly Size x Size entries
// (Resize and Load take exactly that, never more), TexCoords stays empty unless RelaxTexCoords fills it.
// Nothing shrinks until the grid is resized or destroyed. Main thread only.
#pragma once

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "EngineCore/HighLevel/Terrain/TerrainBilinear.h"
#include "EngineCore/LowLevel/Core/Base/Array.h"
#include "EngineCore/LowLevel/Core/Math/MathTypes.h"

namespace Nalvora {
namespace EngineCore {

class File;

// One height sample: its world height and its normal, each component times 127.
struct TerrainHeightSample {
    float Height;
    int8_t NormalX;
    int8_t NormalY;
    int8_t NormalZ;
    uint8_t Padding;
};
static_assert(sizeof(TerrainHeightSample) == 8, "height sample record");

class TerrainChunkHeightGrid {
public:
    // Flags: how heights are stored (one-byte or u16 hundredths above the lowest, else f32), and whether only
    // the border samples carry their normals. Other bits are kept as they are.
    static constexpr uint8_t kFlagByteHeights = 0x01;
    static constexpr uint8_t kFlagShortHeights = 0x02;
    static constexpr uint8_t kFlagBorderNormalsOnly = 0x08;
    // The record version the writer produces.
    static constexpr uint8_t kRecordVersion = 1;

    TerrainChunkHeightGrid() : m_size(0), m_spacing(1), m_flags(0), m_reserved(0) {}
    TerrainChunkHeightGrid(const TerrainChunkHeightGrid&) = delete;
    TerrainChunkHeightGrid& operator=(const TerrainChunkHeightGrid&) = delete;

    // --- Size and content ---
    // Another size empties the samples and takes exactly n x n (their content undefined until written); the
    // same size changes nothing. False, with size 0 and no samples, when the storage cannot be had.
    bool Resize(uint8_t n);
    bool SetSpacing(uint8_t spacing) {
        m_spacing = spacing;
        return true;
    }
    void SetFlags(uint8_t flags) { m_flags = flags; }
    // The setters take i and j below Size (asserted); on an empty grid they do nothing.
    void SetSampleHeight(uint8_t i, uint8_t j, float height);
    // Each component times 127, truncated toward zero.
    void SetSampleNormal(uint8_t i, uint8_t j, const Vector3& normal);
    // Ignored while TexCoords is empty.
    void SetTexCoord(uint8_t i, uint8_t j, const Vector2& texCoord);
    // Every sample takes the height and the normal.
    void Fill(float height, const Vector3& normal);
    // Takes the other's size, settings and samples; TexCoords stays as it is. False when memory runs out.
    bool CopyFrom(const TerrainChunkHeightGrid& other);

    // --- Queries ---
    uint8_t GetSize() const { return m_size; }
    uint8_t GetSpacing() const { return m_spacing; }
    uint8_t GetFlags() const { return m_flags; }
    uint8_t GetReserved() const { return m_reserved; }
    uint32_t GetSampleCount() const { return m_samples.GetCount(); }
    const TerrainHeightSample& GetSample(uint8_t i, uint8_t j) const { return m_samples[j * m_size + i]; }
    const Array<TerrainHeightSample, kMemoryTagTerrain>& GetSamples() const { return m_samples; }
    const Array<Vector2, kMemoryTagTerrain>& GetTexCoords() const { return m_texCoords; }
    // The lowest and highest heights; 3.4028235e38 and 1.1754944e-38 without samples.
    float GetMinHeight() const;
    float GetMaxHeight() const;
    // Bilinear queries at the fractions fi (along i) and fj (along j), both in [0, 1] (asserted): the height
    // (0 on an empty grid), the normal normalised ((0, 1, 0) on an empty grid, (0, 0, 0) when the
    // interpolated bytes cancel out) and the texture coordinate ((0, 0) while TexCoords is empty). The first
    // two are the terrain's per-query path, so they are inline.
    float GetHeightAt(float fi, float fj) const {
        if (m_size == 0) return 0.0f;
        const TerrainBilinear::Cell cell = TerrainBilinear::Locate(m_size - 1u, fi, fj);
        const TerrainBilinear::Corners<TerrainHeightSample> s(m_samples.GetItems(), cell, m_size);
        return cell.Mix(s.a.Height, s.b.Height, s.c.Height, s.d.Height);
    }
    Vector3 GetNormalAt(float fi, float fj) const {
        if (m_size == 0) return Vector3(0.0f, 1.0f, 0.0f);
        const TerrainBilinear::Cell cell = TerrainBilinear::Locate(m_size - 1u, fi, fj);
        const TerrainBilinear::Corners<TerrainHeightSample> s(m_samples.GetItems(), cell, m_size);
        // Interpolated in byte units, each corner weighted once: the 1/127 scale drops out of the
        // normalisation, so only the threshold of the zero vector carries it.
        const float wa = (1.0f - cell.tj) * (1.0f - cell.ti);
        const float wb = (1.0f - cell.tj) * cell.ti;
        const float wc = cell.tj * (1.0f - cell.ti);
        const float wd = cell.tj * cell.ti;
#if defined(__SSE2__)
        const __m128 sum = _mm_add_ps(
            _mm_add_ps(_mm_mul_ps(_mm_set1_ps(wa), NormalLanes(s.a)), _mm_mul_ps(_mm_set1_ps(wb), NormalLanes(s.b))),
            _mm_add_ps(_mm_mul_ps(_mm_set1_ps(wc), NormalLanes(s.c)), _mm_mul_ps(_mm_set1_ps(wd), NormalLanes(s.d))));
        float lanes[4];
        _mm_storeu_ps(lanes, sum);
        const Vector3 normal(lanes[0], lanes[1], lanes[2]);
#else
        const Vector3 normal(wa * s.a.NormalX + wb * s.b.NormalX + wc * s.c.NormalX + wd * s.d.NormalX,
                             wa * s.a.NormalY + wb * s.b.NormalY + wc * s.c.NormalY + wd * s.d.NormalY,
                             wa * s.a.NormalZ + wb * s.b.NormalZ + wc * s.c.NormalZ + wd * s.d.NormalZ);
#endif
        const float squared = normal.GetSquaredLength();
        if (!(squared > kNormalizeEpsilon * 127.0f * 127.0f)) return Vector3();
        return normal * (1.0f / sqrtf(squared));
    }
    Vector2 GetTexCoordAt(float fi, float fj) const;

    // --- Derived data ---
    // Recomputes the normals from the heights of the eight neighbours; with skipBorder only the interior.
    void RecomputeNormals(bool skipBorder);
    // Fills TexCoords with coordinates that follow the surface's length, relaxed `iterations` times.
    void RelaxTexCoords(uint16_t iterations);

    // --- Record ---
    // Writes the record (version 1), rounding every height to hundredths in memory first and choosing the
    // most compact height form. True.
    bool Save(File& file);
    // Reads a record of version 0 or 1 (any other version as 1). The stored count is bounded by the bytes
    // left and the grid holds exactly Size x Size samples afterwards: missing ones are zero, extra ones are
    // read past, and either case logs one warning. False only when the sample storage cannot be had.
    bool Load(File& file);

private:
#if defined(__SSE2__)
    // The normal bytes of a sample (and its padding) as four floats.
    static __m128 NormalLanes(const TerrainHeightSample& sample) {
        int32_t bytes;
        std::memcpy(&bytes, &sample.NormalX, sizeof(bytes));
        __m128i v = _mm_cvtsi32_si128(bytes);
        v = _mm_unpacklo_epi8(v, v);
        v = _mm_unpacklo_epi16(v, v);
        return _mm_cvtepi32_ps(_mm_srai_epi32(v, 24));
    }
#endif
    bool IsBorderSample(uint32_t index) const;
    // The normal of sample (i, j) from its neighbours' heights.
    void ComputeNormal(int32_t i, int32_t j);

    uint8_t m_size;
    uint8_t m_spacing;
    uint8_t m_flags;
    uint8_t m_reserved;
    Array<TerrainHeightSample, kMemoryTagTerrain> m_samples;
    Array<Vector2, kMemoryTagTerrain> m_texCoords;
};

}  // namespace EngineCore
}  // namespace Nalvora
