// A height map resource (kind 23, "HeightMaps/", extension hmp): a rectangular grid of float heights with three
// stored settings, sampled bilinearly by the terrain's height layers.
//
// Memory contract: Create makes the object with Memory::New<TerrainHeightMap> under
// kMemoryTagTerrain and the last Release frees it; the heights are an Array under kMemoryTagTerrain, exactly
// Width x Height of them after Resize or a load, freed with the map. Main thread only.
#pragma once

#include <cstdint>

#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/LowLevel/Core/Base/Array.h"

namespace Nalvora {
namespace EngineCore {

class TerrainHeightMap : public Resource {
public:
    // The resource factory's creator for kind 23: "Not enough memory to allocate height map." when the heap
    // refuses.
    static bool Create(Resource** out);

    TerrainHeightMap();
    ~TerrainHeightMap() override;
    TerrainHeightMap(const TerrainHeightMap&) = delete;
    TerrainHeightMap& operator=(const TerrainHeightMap&) = delete;
    uint32_t Release() override { return ReleaseObject(this, kMemoryTagTerrain); }
    uint32_t GetMemorySize() const override { return sizeof(TerrainHeightMap); }

    // --- File ---
    // Reads the settings and Width x Height heights: a stored count that differs loads that many all the
    // same (missing ones zero, extra ones skipped, with a warning naming the map), never more than the file
    // holds. False when the file cannot be opened or ends before its count; the map keeps its size then.
    // A size beyond kLargestHeightCount is refused with a warning and leaves an empty map.
    bool Load() override;
    // Empties the heights, then loads and answers OnLoaded.
    bool LoadAndNotify() override;
    bool Save(const String& targetPath) override;

    // --- Content ---
    // The most heights a map holds (4097 x 4097, 64 MiB): a file's header alone never sizes more.
    static constexpr uint32_t kLargestHeightCount = 4097u * 4097u;
    // Another size empties the heights and takes exactly width x height (content undefined until written);
    // the same size changes nothing. False, with an empty 0 x 0 map, when the storage cannot be had or the
    // size is beyond kLargestHeightCount.
    bool Resize(uint16_t width, uint16_t height);
    bool SetParameter0(uint16_t value) {
        m_parameter0 = value;
        return true;
    }
    void SetParameters(uint8_t parameter1, uint8_t parameter2) {
        m_parameter1 = parameter1;
        m_parameter2 = parameter2;
    }
    // Column below Width and row below Height (asserted); nothing on an empty map.
    void SetHeight(uint16_t column, uint16_t row, float value);
    // Every height takes the value; the number written.
    uint32_t Fill(float value);

    // --- Queries ---
    uint16_t GetWidth() const { return m_width; }
    uint16_t GetHeight() const { return m_height; }
    uint16_t GetParameter0() const { return m_parameter0; }
    uint8_t GetParameter1() const { return m_parameter1; }
    uint8_t GetParameter2() const { return m_parameter2; }
    const Array<float, kMemoryTagTerrain>& GetHeights() const { return m_heights; }
    // The lowest and highest heights; 3.4028235e38 and 1.1754944e-38 without heights.
    void GetMinMax(float& lowest, float& highest) const;
    // The bilinear height at (u, v), u along the columns and v along the rows, both clamped to [0, 1]; 1 when
    // the map has no column or no row (or lacks its heights).
    float Sample(float u, float v) const;

private:
    uint16_t m_width;
    uint16_t m_height;
    uint16_t m_parameter0;
    uint8_t m_parameter1;
    uint8_t m_parameter2;
    Array<float, kMemoryTagTerrain> m_heights;
};

}  // namespace EngineCore
}  // namespace Nalvora
