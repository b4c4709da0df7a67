// Reads arbitrary bytes as a brush's texture file: the first byte picks the reader (dds, pvr, jpg or tga), the rest
// is the file. A brush that is made is stamped and used as a tiled fill on a small pixel map.
#include <cstddef>
#include <cstdint>

#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"
#include "TextureFuzzSupport.h"

using namespace Nalvora::EngineCore;

namespace {

GFXPixelMap* g_map = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    TextureFuzzSupport::Start();
    ResourceFactory* factory = GetResourceFactory();
    g_map = factory != nullptr ? static_cast<GFXPixelMap*>(factory->NewResource(kResourceTypePixelMap)) : nullptr;
    if (g_map == nullptr || !g_map->SetSize(16, 16)) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > TextureFuzzSupport::kMaxInputSize) return 0;
    static const char* const kNames[4] = {"Resources/Textures/Fuzz.dds", "Resources/Textures/Fuzz.pvr",
                                          "Resources/Textures/Fuzz.jpg", "Resources/Textures/Fuzz.tga"};
    FuzzSupport::ServeFile(kNames[data[0] & 3], data + 1, size - 1);
    if (g_map->CreateBrushFromTexture(String("b"), String("Fuzz")) && g_map->Lock()) {
        g_map->SetBrushOrigin(String("b"), data[0], data[0]);
        g_map->SetPenMode(GFXPixelMap::kPenModeBrush);
        g_map->SetPenBrush(String("b"));
        g_map->SetPenColor(0x80FF40C0u);
        g_map->DrawLine(0, 0, 15, 15);
        g_map->SetFillMode(GFXPixelMap::kFillModeBrush);
        g_map->SetFillBrush(String("b"));
        g_map->DrawRectangle(3, 2, 12, 14);
        g_map->Unlock(true);
    }
    g_map->DestroyBrush(String("b"));
    return 0;
}
