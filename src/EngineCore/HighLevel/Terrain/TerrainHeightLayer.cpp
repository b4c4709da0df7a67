// A terrain height layer's references and its record.
#include "EngineCore/HighLevel/Terrain/TerrainHeightLayer.h"

#include <initializer_list>

#include "EngineCore/HighLevel/Terrain/TerrainHeightMap.h"
#include "EngineCore/LowLevel/Core/Files/File.h"

namespace Nalvora {
namespace EngineCore {

// Holds a height layer's two map references and writes its record. Both slots change through
// SetHeightMap, which the destructor calls with null to release what is held. Save writes the
// fixed fields and the map references, then leaves the chunks and masks to TerrainCoveredChunks.
TerrainHeightLayer::~TerrainHeightLayer() {
    SetHeightMap(0, nullptr);
    SetHeightMap(1, nullptr);
}

void TerrainHeightLayer::SetHeightMap(uint32_t slot, TerrainHeightMap* map) {
    if (slot >= 2 || map == m_heightMaps[slot]) return;
    // The new map is referenced before the old one is released, so it is already held if that
    // release frees the old map.
    if (map != nullptr) map->AddRef();
    if (m_heightMaps[slot] != nullptr) m_heightMaps[slot]->Release();
    m_heightMaps[slot] = map;
}

bool TerrainHeightLayer::Save(File& file) {
    file.WriteUInt8(Mode1).WriteUInt8(Mode2).WriteUInt8(Mode0);
    for (float value : {Weight, Blend, RangeAMin, RangeAMax, RangeBMin, RangeBMax}) file.WriteFloat(value);
    for (float value : Parameters) file.WriteFloat(value);
    for (const TerrainHeightMap* map : m_heightMaps) {
        // A single 0 byte stands for an empty slot, with no name after it.
        if (map == nullptr) {
            file.WriteUInt8(0);
        } else {
            file.WriteUInt8(static_cast<uint8_t>(map->GetType())).WriteString(map->GetName());
        }
    }
    TerrainCoveredChunks::Save(file, ChunkIndices, MaskMaps);
    return true;
}

}  // namespace EngineCore
}  // namespace Nalvora
