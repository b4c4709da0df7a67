// Reads arbitrary bytes as a material file on a NULL-driver device that offers multitexture and fragment programs:
// the fields of every version, the map names of all four slots (asked of the resource factory) and the modifier
// blocks.
#include <cstddef>
#include <cstdint>

#include "EngineCore/Kernel/KernelServices.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceCaps.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "TextureFuzzSupport.h"

using namespace Nalvora::EngineCore;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    TextureFuzzSupport::Start();
    GFXDevice* device = KernelServices::GetGraphicDevice();
    GFXDeviceCaps caps = device->GetCaps();
    caps.hasMultitexture = caps.hasFragmentPrograms = 1;
    device->SetCapsForTests(caps);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 12)) return 0;
    Resource* material = FuzzSupport::NewServedResource<Resource>(kResourceTypeMaterial,
                                                                  "Resources/Materials/Fuzz.mat", data, size);
    if (material == nullptr) return 0;
    material->LoadAndNotify();
    material->Release();
    return 0;
}
