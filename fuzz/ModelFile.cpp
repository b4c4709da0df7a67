// Loads arbitrary bytes as the object model file "Models/Fuzz.mdo" through the Kernel's model factory, reads
// its resource list, saves the model (into the harness's temporary folder) and releases it.
#include <cstddef>
#include <cstdint>

#include "EngineCore/HighLevel/Model/ObjectModel.h"
#include "EngineCore/HighLevel/Model/ObjectModelFactory.h"
#include "EngineCore/Kernel/KernelServices.h"
#include "EngineCore/Kernel/Resource.h"
#include "FuzzSupport.h"

using namespace Nalvora::EngineCore;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSupport::StartKernel();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    FuzzSupport::ServeFile("Models/Fuzz.mdo", data, size);
    File file;
    if (file.OpenForLoad((FuzzSupport::TemporaryFolder() + "Models/Fuzz.mdo").c_str(), true)) {
        ResourceRefArray list;
        ObjectModel::ReadResourceReferences(file, list);
        file.Close();
    }
    ObjectModel* model = KernelServices::GetObjectModelFactory()->LoadModel(String("Fuzz"), String());
    if (model != nullptr) {
        model->Save(String((FuzzSupport::TemporaryFolder() + "Saved.mdo").c_str()));
        model->Release();
    }
    return 0;
}
