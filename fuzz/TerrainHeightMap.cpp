// Reads arbitrary bytes as a height map file (the resource header, the size and settings, the heights)
// through the resource factory (headers declaring more than 64 Ki heights skipped), then samples it inside
// and outside [0, 1] and checks that it holds exactly its width times its height of heights.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "EngineCore/HighLevel/Terrain/TerrainHeightMap.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "FuzzSupport.h"

using namespace Nalvora::EngineCore;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSupport::StartKernel();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 18)) return 0;
    // The map takes the size its header declares (up to 65535 x 65535 heights) whatever the file holds;
    // sizes past 64 Ki heights find no new path and only spend memory.
    if (size >= 12) {
        const uint32_t width = data[8] | (data[9] << 8);
        const uint32_t height = data[10] | (data[11] << 8);
        if (width * height > (1u << 16)) return 0;
    }
    TerrainHeightMap* map = FuzzSupport::NewServedResource<TerrainHeightMap>(
        kResourceTypeHeightMap, "Resources/HeightMaps/Fuzz.hmp", data, size);
    if (map == nullptr) return 0;
    if (map->LoadAndNotify() &&
        map->GetHeights().GetCount() != static_cast<uint32_t>(map->GetWidth()) * map->GetHeight()) {
        std::abort();
    }
    const float positions[] = {-1.0f, 0.0f, 0.5f, 1.0f, 3.0f};
    for (float u : positions) {
        for (float v : positions) map->Sample(u, v);
    }
    float lowest = 0.0f;
    float highest = 0.0f;
    map->GetMinMax(lowest, highest);
    map->Release();
    return 0;
}
