// Reads arbitrary bytes as a pixel map file (the resource header, the reserved word and the size), then locks the
// map, draws into it, filters it and uploads it, on the NULL driver with a small texture limit.
#include <cstddef>
#include <cstdint>

#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"
#include "TextureFuzzSupport.h"

using namespace Nalvora::EngineCore;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    TextureFuzzSupport::StartWithTextureLimit(64);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 12)) return 0;
    GFXPixelMap* map = FuzzSupport::NewServedResource<GFXPixelMap>(kResourceTypePixelMap,
                                                                   "Resources/PixelMaps/Fuzz.pmp", data, size);
    if (map == nullptr) return 0;
    if (map->LoadAndNotify() && map->Lock()) {
        map->SetPixel(3, 4, 0xFF000080u);
        map->SetFillMode(GFXPixelMap::kFillModeSolid);
        map->DrawRectangle(0, 0, 65535, 65535);
        map->DrawLine(65535, 0, 0, 65535);
        map->CreateBrushFromRectangle(String("b"), 1, 1, 65535, 65535);
        map->SetPenMode(GFXPixelMap::kPenModeBrush);
        map->SetPenBrush(String("b"));
        map->DrawPoint(65535, 0);
        map->ApplyBlurFilter(1);
        map->Unlock(true);
    }
    map->GetPixel(65535, 65535);
    map->Release();
    return 0;
}
