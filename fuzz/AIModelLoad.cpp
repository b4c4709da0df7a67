// Loads an AI model from an arbitrary "aim" file (every chunk served as one small script, so records bind
// real Scripts), registers it in a Lua state of its own (its names meet the generated Lua text), then runs
// every operation that reads its tables and scripts. Bytes are served from memory; the Kernel gets a
// resource factory of the harness's own and is not otherwise started.
#include <cstddef>
#include <cstdint>

#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/AI/ReaderProbeOperations.h"

using namespace Nalvora::EngineCore;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    TestFixtures::UseOwnResourceFactory();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20)) return 0;
    TestFixtures::ServedFile served;
    served.Serve(data, size);
    served.ServeFor(".lub", "function M.f ( )\n  object.getTranslation ( this )\nend\n");
    Resource* resource = nullptr;
    if (!AIModel::Create(&resource)) return 0;
    AIModel* model = static_cast<AIModel*>(resource);
    model->SetName(String("Fuzz/Model"));
    if (model->Load()) {
        TestFixtures::RegisterModelInLua(*model);
        TestFixtures::RunEveryModelOperation(*model);
    }
    model->Release();
    return 0;
}
