// The height samples of one terrain chunk: a square grid of heights with a packed normal per sample, its
// bilinear height and normal queries, and its compact record in the scene file.
//
// Sample (i, j) lies at index j * Size + i: i counts along world Z (the fast index), j along world X.
// Memory contract: both arrays allocate under kMemoryTagTerrain; Samples holds exactly Size x Size entries
// (Resize and Load take exactly that, never more), TexCoords stays empty unless RelaxTexCoords fills it.
// Nothing shrinks until the grid is resized or destroyed. Main thread only.
#pragma once

#include <cstdint>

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
    // interpolated bytes cancel out) and the texture coordinate ((0, 0) while TexCoords is empty).
    float GetHeightAt(float fi, float fj) const;
    Vector3 GetNormalAt(float fi, float fj) const;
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
