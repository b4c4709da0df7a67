// Reads arbitrary bytes as a render map file (the resource header, the flags and the desired size), then sizes
// the map to its desired size and to a window's, on the NULL driver with a small texture limit.
#include <cstddef>
#include <cstdint>

#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"
#include "TextureFuzzSupport.h"

using namespace Nalvora::EngineCore;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    TextureFuzzSupport::StartWithTextureLimit(64);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 12)) return 0;
    GFXRenderMap* map = FuzzSupport::NewServedResource<GFXRenderMap>(kResourceTypeRenderMap,
                                                                     "Resources/RenderMaps/Fuzz.rmp", data, size);
    if (map == nullptr) return 0;
    if (map->LoadAndNotify()) {
        map->ResizeToDesired();
        map->Resize(320, 200);
    }
    map->Release();
    return 0;
}
