// The texture harnesses' start (TextureFuzzSupport.h).
#include "TextureFuzzSupport.h"

#include <cstdlib>

#include "EngineCore/Kernel/KernelServices.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceCaps.h"

namespace TextureFuzzSupport {

void Start() {
    FuzzSupport::StartKernel();
    GFXDevice* device = KernelServices::GetGraphicDevice();
    // The NULL driver forced, a 320 x 200 window: nothing is drawn and every creation succeeds.
    if (device == nullptr || !device->Initialize(0, 0, 320, 200, 0, 1, 0, 0, 0, 0, 0, 0, 1)) std::abort();
    GFXDeviceCaps caps = device->GetCaps();
    caps.hasPVRTCCompression = caps.hasETCCompression = caps.hasATCCompression = 1;
    caps.canLoseContext = 1;
    caps.hasMipmaps = 1;
    device->SetCapsForTests(caps);
}

void StartWithTextureLimit(uint32_t limit) {
    Start();
    GFXDevice* device = KernelServices::GetGraphicDevice();
    GFXDeviceCaps caps = device->GetCaps();
    caps.maxTextureSize = limit;
    device->SetCapsForTests(caps);
}

}  // namespace TextureFuzzSupport
