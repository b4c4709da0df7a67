// Loads arbitrary bytes as the sub-record of the sfx attributes: the first byte is the object record version,
// the rest the sub-record (emitter and trail records). A particle system "Fire" and a polygon trail "Ribbon" are
// registered for each input so that records naming them load instances. The attribute is then saved, searched,
// updated, reset and its box asked, and the object and resources released.
#include <cstddef>
#include <cstdint>
#include <new>

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectSfxAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/Kernel/KernelServices.h"
#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Math/MathTypes.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystem.h"
#include "EngineCore/LowLevel/Graphics/GFXPolygonTrail.h"
#include "FuzzSupport.h"

using namespace Nalvora::EngineCore;

namespace {

template <typename T>
Resource* Register(const char* name, MemoryTag tag) {
    T* resource = Memory::New<T>(tag);
    resource->SetName(String(name));
    GetResourceFactory()->RegisterResource(resource);
    return resource;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSupport::StartKernel();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 20)) return 0;
    const uint8_t version = data[0];
    FuzzSupport::ServeFile("Sfx.bin", data + 1, size - 1);
    Resource* resources[2] = {Register<GFXParticleSystem>("Fire", kMemoryTagParticles),
                              Register<GFXPolygonTrail>("Ribbon", kMemoryTagTrails)};
    Object* object = KernelServices::GetObjectFactory()->CreateObject(kTypeSfx, 0);
    ObjectSfxAttributes* sfx = object != nullptr ? object->GetSfxAttributes() : nullptr;
    File file;
    if (sfx != nullptr && file.OpenForLoad((FuzzSupport::TemporaryFolder() + "Sfx.bin").c_str(), true)) {
        sfx->Load(file, version);
        file.Close();
        File out;
        if (out.OpenForSave((FuzzSupport::TemporaryFolder() + "Saved.bin").c_str(), true, 256)) {
            sfx->Save(out);
            out.Close();
        }
        ResourceRefArray list;
        sfx->SearchReferencedResources(kResourceTypeAll, list, false, false);
        sfx->AddVortexField();
        sfx->Update(0.016f, nullptr);
        sfx->OnSceneReset();
        Box box;
        sfx->GetBoundingBox(box);
    }
    if (object != nullptr) object->Release();
    for (Resource* resource : resources) {
        GetResourceFactory()->UnregisterResource(resource);
        resource->Release();
    }
    return 0;
}
