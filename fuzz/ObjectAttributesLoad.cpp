// Loads arbitrary bytes as the sub-record of a camera, light, occluder, projector or reflector: the first byte
// picks the kind, the second the object record version, the rest is the sub-record. The attribute is then
// saved (into the harness's temporary folder), searched and its box asked, and the object released.
#include <cstddef>
#include <cstdint>

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/Kernel/KernelServices.h"
#include "EngineCore/Kernel/Resource.h"
#include "FuzzSupport.h"
#include "EngineCore/LowLevel/Core/Math/MathTypes.h"

using namespace Nalvora::EngineCore;

namespace {

struct Kind {
    uint32_t typeFlags;
    uint32_t index;
};
const Kind kKinds[5] = {
    {kTypeCamera, kObjectAttributesCamera},       {kTypeLight, kObjectAttributesLight},
    {kTypeOccluder, kObjectAttributesOccluder},   {kTypeProjector, kObjectAttributesProjector},
    {kTypeReflector, kObjectAttributesReflector},
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSupport::StartKernel();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > (1u << 20)) return 0;
    const Kind& kind = kKinds[data[0] % 5];
    const uint8_t version = data[1];
    FuzzSupport::ServeFile("Attributes.bin", data + 2, size - 2);
    Object* object = KernelServices::GetObjectFactory()->CreateObject(kind.typeFlags, 0);
    if (object == nullptr) return 0;
    ObjectAttributes* attributes = object->GetAttributes(kind.index);
    File file;
    if (attributes != nullptr &&
        file.OpenForLoad((FuzzSupport::TemporaryFolder() + "Attributes.bin").c_str(), true)) {
        attributes->Load(file, version);
        file.Close();
        File out;
        if (out.OpenForSave((FuzzSupport::TemporaryFolder() + "Saved.bin").c_str(), true, 256)) {
            attributes->Save(out);
            out.Close();
        }
        ResourceRefArray list;
        attributes->SearchReferencedResources(kResourceTypeAll, list, false, false);
        Box box;
        attributes->GetBoundingBox(box);
    }
    object->Release();
    return 0;
}
