// A terrain layer laid out along curves: Catmull-Rom curves over the ground, two named resources, a colour,
// three parameters and the chunks it touches; stored, copied and edited (nothing is drawn from it).
//
// Memory contract: the curves and the chunk list allocate under kMemoryTagTerrain (each curve's points
// under the curve's own tag), the names are Strings; the layer holds one reference to each resource it is
// given and releases them with its content in the destructor. Main thread only.
#pragma once

#include <cstdint>

#include "EngineCore/LowLevel/Core/Base/Array.h"
#include "EngineCore/LowLevel/Core/Math/Curve3.h"
#include "EngineCore/LowLevel/Core/Text/String.h"

namespace Nalvora {
namespace EngineCore {

class File;
class Resource;

class TerrainCurveLayer {
public:
    // Bit of Flags: the layer is left out of curve-point picking.
    static constexpr uint8_t kFlagNotPickable = 0x02;
    // The first format version that stores ValueB and ValueC.
    static constexpr uint8_t kVersionWithValuesBC = 35;

    TerrainCurveLayer();
    ~TerrainCurveLayer();
    TerrainCurveLayer(const TerrainCurveLayer&) = delete;
    TerrainCurveLayer& operator=(const TerrainCurveLayer&) = delete;

    // The record, in the terrain section's format `version` (a freshly constructed layer). Counts are
    // bounded by the bytes left; every curve becomes Catmull-Rom whatever type byte was stored. True.
    bool Load(File& file, uint8_t version);
    // Writes the record, points as positions only and chunk indices as their low 16 bits. True.
    bool Save(File& file) const;
    // Takes everything but the resources. True.
    bool CopyFrom(const TerrainCurveLayer& other);
    // Holds one reference to each resource (null drops the held one).
    void SetResources(Resource* first, Resource* second);

    uint8_t Kind;
    uint8_t Flags;
    String ResourceName0;
    String ResourceName1;
    uint32_t Color;
    float ValueA;
    float ValueB;
    float ValueC;
    Array<Curve3, kMemoryTagTerrain> Curves;
    Array<uint32_t, kMemoryTagTerrain> ChunkIndices;
    String Name;

    Resource* GetResource0() const { return m_resource0; }
    Resource* GetResource1() const { return m_resource1; }

private:
    Resource* m_resource0;
    Resource* m_resource1;
};

}  // namespace EngineCore
}  // namespace Nalvora
