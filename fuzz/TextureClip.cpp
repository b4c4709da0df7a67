// Reads arbitrary bytes as a texture clip file: the resource header, the frame count and names (each asked of the
// resource factory, whose textures find no file here) and the duration.
#include <cstddef>
#include <cstdint>

#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Graphics/GFXTextureClip.h"
#include "FuzzSupport.h"

using namespace Nalvora::EngineCore;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSupport::StartKernel();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 12)) return 0;
    Resource* clip = FuzzSupport::NewServedResource<Resource>(kResourceTypeTextureClip,
                                                              "Resources/TextureClips/Fuzz.txc", data, size);
    if (clip == nullptr) return 0;
    clip->LoadAndNotify();
    clip->Release();
    return 0;
}
