// One surface material painted over part of a terrain: two named resources, a colour, two vector and two
// four-value parameter groups, a scalar and a count, and the chunks it covers with a mask each. Authoring
// data: stored, copied and edited; nothing is drawn from it. Its record in the terrain section of the scene
// file, and copies.
//
// Memory contract: the chunk list and the masks allocate under kMemoryTagTerrain; the layer holds one
// reference on each resource it is given, released by the destructor. A layer does not move once made (the
// terrain keeps pointers to its layers). Main thread only.
#pragma once

#include <cstdint>

#include "EngineCore/HighLevel/Terrain/TerrainMaskMap.h"
#include "EngineCore/LowLevel/Core/Base/Array.h"
#include "EngineCore/LowLevel/Core/Math/MathTypes.h"
#include "EngineCore/LowLevel/Core/Text/String.h"

namespace Nalvora {
namespace EngineCore {

class File;
class Resource;

class TerrainMaterialLayer {
public:
    TerrainMaterialLayer();
    // Releases the resources.
    ~TerrainMaterialLayer();
    TerrainMaterialLayer(const TerrainMaterialLayer&) = delete;
    TerrainMaterialLayer& operator=(const TerrainMaterialLayer&) = delete;

    // Reads one record of a terrain section of the given version into a freshly made layer; fields the version
    // does not hold keep their defaults. The chunk count is bounded by the bytes left. True; the caller checks
    // File::HasReadFailed.
    bool Load(File& file, uint8_t version);
    // Writes the record in the current form. A mask of full weight is reset to no mask first. True.
    bool Save(File& file);
    // Takes every stored field, the chunks and their masks; the resources stay. True.
    bool CopyFrom(const TerrainMaterialLayer& other);

    // Holds one reference on each resource (null drops the held one); they are never stored nor copied.
    void SetResources(Resource* first, Resource* second);
    Resource* GetResource0() const { return m_resource0; }
    Resource* GetResource1() const { return m_resource1; }

    uint8_t Kind;
    // Bits 0x04 and 0x08 are kept by the editing operations.
    uint8_t Flags;
    uint8_t Option;
    String ResourceName0;
    String ResourceName1;
    // 0xRRGGBBAA.
    uint32_t Color;
    Vector2 VectorA;
    Vector2 VectorB;
    float Value;
    float RangeA[4];
    float RangeB[4];
    uint16_t Count;
    Array<uint32_t, kMemoryTagTerrain> ChunkIndices;
    TerrainMaskMapTable MaskMaps;
    String Name;

private:
    Resource* m_resource0;
    Resource* m_resource1;
};

}  // namespace EngineCore
}  // namespace Nalvora
