// Loads arbitrary bytes as one object record (its header, attributes and nested group children), then saves it
// (into the harness's temporary folder), updates its hierarchy and bounds, searches it, casts a ray at its shape
// and releases it.
#include <cstddef>
#include <cstdint>

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/Kernel/KernelServices.h"
#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/LowLevel/Core/Math/MathTypes.h"
#include "FuzzSupport.h"

using namespace Nalvora::EngineCore;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSupport::StartKernel();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    FuzzSupport::ServeFile("Record.bin", data, size);
    Object* object = KernelServices::GetObjectFactory()->CreateObject(0, 0);
    if (object == nullptr) return 0;
    File file;
    if (file.OpenForLoad((FuzzSupport::TemporaryFolder() + "Record.bin").c_str(), true)) {
        const bool isRead = object->ReadHeader(file);
        file.Close();
        if (isRead) {
            File out;
            if (out.OpenForSave((FuzzSupport::TemporaryFolder() + "Saved.bin").c_str(), true, 256)) {
                object->Save(out);
                out.Close();
            }
            object->UpdateHierarchyTransforms(true);
            ResourceRefArray list;
            object->SearchReferencedResources(kResourceTypeAll, list, false, false);
            if (const ObjectShapeAttributes* shape = object->GetShapeAttributes()) {
                uint32_t subset = 0;
                shape->IntersectRay(Ray(Vector3(0, 0, 10), Vector3(0, 0, -10)), subset, nullptr, nullptr);
            }
        }
    }
    object->Release();
    return 0;
}
