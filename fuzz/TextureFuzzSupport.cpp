// The texture harnesses' start (TextureFuzzSupport.h).
#include "TextureFuzzSupport.h"

#include <cstdlib>

#include "EngineCore/Kernel/KernelServices.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceCaps.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

namespace TextureFuzzSupport {

// The device is opened once and its capabilities are overridden, then each load runs a fresh
// texture through reading, reset and release against that same device.
void Start() {
    FuzzSupport::StartKernel();
    GFXDevice* device = KernelServices::GetGraphicDevice();
    // The NULL driver forced, a 320 x 200 window: nothing is drawn and every creation succeeds.
    if (device == nullptr || !device->Initialize(0, 0, 320, 200, 0, 1, 0, 0, 0, 0, 0, 0, 1)) std::abort();
    // The capabilities are edited in a copy and handed back whole, so those not named here keep
    // their values.
    GFXDeviceCaps caps = device->GetCaps();
    caps.hasPVRTCCompression = caps.hasETCCompression = caps.hasATCCompression = 1;
    caps.canLoseContext = 1;
    caps.hasMipmaps = 1;
    device->SetCapsForTests(caps);
}

void StartWithTextureLimit(uint32_t limit) {
    // Runs first, so that the capabilities copied below already carry the forced formats.
    Start();
    GFXDevice* device = KernelServices::GetGraphicDevice();
    GFXDeviceCaps caps = device->GetCaps();
    caps.maxTextureSize = limit;
    device->SetCapsForTests(caps);
}

void Load(const char* name, const uint8_t* data, size_t size) {
    FuzzSupport::ServeFile(name, data, size);
    Resource* resource = nullptr;
    if (!GFXTexture::Create(&resource)) return;
    GFXTexture* texture = static_cast<GFXTexture*>(resource);
    // The result is not checked: a rejected file goes through the same reset and release.
    texture->LoadFromFile(String(name));
    texture->Reset();
    // Pending work is completed while this function still holds its reference to the texture.
    if (ResourceFactory* factory = GetResourceFactory()) factory->UpdatePendingResources();
    texture->Release();
}

}  // namespace TextureFuzzSupport
