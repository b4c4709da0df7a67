// One height layer of a terrain: three mode bytes, weights, two ranges, eight parameters and two height maps,
// with the chunks it covers and a mask per chunk. The terrain stores, saves and frees it but never applies it
// (its section is read past when loading).
//
// Memory contract: the chunk list and the masks allocate under kMemoryTagTerrain; the layer holds one
// reference on each height map, released by the destructor. Main thread only.
#pragma once

#include <cstdint>

#include "EngineCore/HighLevel/Terrain/TerrainMaskMap.h"
#include "EngineCore/LowLevel/Core/Base/Array.h"

namespace Nalvora {
namespace EngineCore {

class File;
class TerrainHeightMap;

class TerrainHeightLayer {
public:
    TerrainHeightLayer() {}
    // Releases both height maps.
    ~TerrainHeightLayer();
    TerrainHeightLayer(const TerrainHeightLayer&) = delete;
    TerrainHeightLayer& operator=(const TerrainHeightLayer&) = delete;

    // Holds one reference on the map of slot 0 or 1 (null drops the held one); another slot does nothing.
    void SetHeightMap(uint32_t slot, TerrainHeightMap* map);
    TerrainHeightMap* GetHeightMap(uint32_t slot) const { return slot < 2 ? m_heightMaps[slot] : nullptr; }
    // Writes the record: Mode1, Mode2, Mode0, the fourteen floats, both maps as resource references, then
    // each covered chunk (u16) with its mask. True.
    bool Save(File& file);

    uint8_t Mode0 = 0;
    uint8_t Mode1 = 0;
    uint8_t Mode2 = 0;
    float Weight = 1.0f;
    float Blend = 0.5f;
    // The smallest positive normal float and the largest float.
    float RangeAMin = 1.17549435e-38f;
    float RangeAMax = 3.40282347e38f;
    float RangeBMin = 1.17549435e-38f;
    float RangeBMax = 3.40282347e38f;
    float Parameters[8] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    Array<uint32_t, kMemoryTagTerrain> ChunkIndices;
    TerrainMaskMapTable MaskMaps;

private:
    TerrainHeightMap* m_heightMaps[2] = {nullptr, nullptr};
};

}  // namespace EngineCore
}  // namespace Nalvora
