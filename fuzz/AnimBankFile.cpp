// Reads arbitrary bytes as an anim bank file: the resource header, the entries of both layouts, each clip name
// resolved by a factory that holds two real clips ("Walk" and "Run"); the bank's dependencies are then
// collected and it is saved (into a file that is dropped).
#include <cstddef>
#include <cstdint>

#include "AnimFuzzSupport.h"
#include "EngineCore/HighLevel/Animation/AnimBank.h"

using namespace Nalvora::EngineCore;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    AnimFuzzSupport::StartWithBank();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 14)) return 0;
    AnimBank* bank = FuzzSupport::NewServedResource<AnimBank>(kResourceTypeAnimBank,
                                                              "Resources/AnimBanks/Fuzz.anb", data, size);
    if (bank == nullptr) return 0;
    bank->LoadAndNotify();
    ResourceRefArray list;
    bank->CollectDependencies(kResourceTypeAll, list, false, false);
    bank->Save(String((FuzzSupport::TemporaryFolder() + "Saved.anb").c_str()));
    bank->Release();
    return 0;
}
