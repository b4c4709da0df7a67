// Reads arbitrary bytes as a terrain vegetation layer record (a version byte first), whose texture or model name
// is looked up and found nowhere, then copies, writes and reads it back (TerrainLayerFuzzSupport).
#include <cstddef>
#include <cstdint>

#include "EngineCore/HighLevel/Terrain/TerrainVegetationLayer.h"
#include "TerrainLayerFuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSupport::StartKernel();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return TerrainLayerFuzzSupport::CheckRecord<Nalvora::EngineCore::TerrainVegetationLayer>(data, size);
}
