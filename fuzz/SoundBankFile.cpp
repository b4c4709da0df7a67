// Reads arbitrary bytes as a sound bank file: the resource header, the entries of both layouts, each sound name
// resolved by a factory that holds two real sounds ("Chime" and "Tick"); the bank's dependencies are then
// collected, its sounds looked up by number and it is saved (into a file that is dropped).
#include <cstddef>
#include <cstdint>

#include "EngineCore/HighLevel/Sound/SoundBank.h"
#include "SoundFuzzSupport.h"

using namespace Nalvora::EngineCore;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    SoundFuzzSupport::StartWithBank();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 14)) return 0;
    SoundBank* bank = FuzzSupport::NewServedResource<SoundBank>(kResourceTypeSoundBank,
                                                                "Resources/SoundBanks/Fuzz.snb", data, size);
    if (bank == nullptr) return 0;
    bank->LoadAndNotify();
    if (bank->GetSoundCount() > SoundBank::kSoundNumberLimit) std::abort();
    for (uint32_t n = 0; n < 8; ++n) bank->GetSound(n);
    bank->GetSound(bank->GetSoundCount());
    ResourceRefArray list;
    bank->CollectDependencies(kResourceTypeAll, list, false, false);
    bank->Save(String((FuzzSupport::TemporaryFolder() + "Saved.snb").c_str()));
    bank->Release();
    return 0;
}
