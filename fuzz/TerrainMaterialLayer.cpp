// Reads arbitrary bytes as a terrain material layer record (a version byte first), then copies, writes and
// reads it back (TerrainLayerFuzzSupport).
#include <cstddef>
#include <cstdint>

#include "EngineCore/HighLevel/Terrain/TerrainMaterialLayer.h"
#include "TerrainLayerFuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSupport::QuietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return TerrainLayerFuzzSupport::CheckRecord<Nalvora::EngineCore::TerrainMaterialLayer>(data, size);
}
