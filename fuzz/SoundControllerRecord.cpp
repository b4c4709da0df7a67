// Reads arbitrary bytes as a sound controller's section of an object record: the first byte picks the record
// version (36 to 52), the rest is the section, whose bank name is resolved by a factory that holds the bank
// "Bank" and its two sounds. The controller then plays, pauses, suspends and resumes its sounds on OpenAL's
// null output, and is saved (into a file that is dropped).
#include <cstddef>
#include <cstdint>

#include "EngineCore/HighLevel/Sound/SoundController.h"
#include "EngineCore/LowLevel/Core/Files/File.h"
#include "SoundFuzzSupport.h"

using namespace Nalvora::EngineCore;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    SoundFuzzSupport::StartWithBank();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 14)) return 0;
    const uint8_t version = static_cast<uint8_t>(36 + data[0] % 17);
    FuzzSupport::ServeFile("Section.bin", data + 1, size - 1);
    SoundController controller;
    File file;
    if (file.OpenForLoad((FuzzSupport::TemporaryFolder() + "Section.bin").c_str(), true)) {
        controller.Load(file, version);
        file.Close();
    }
    for (uint32_t n : {0u, 3u, 7u, 0xFFFFFFFFu}) {
        controller.PlaySound(n, 0.5f, (n & 1) != 0, 1.0f);
        controller.Pause(n);
        controller.SetVolume(n, 0.25f);
    }
    controller.Suspend();
    controller.Stop(3);
    controller.ResumeSuspended();
    controller.SetSpatializationRolloffFactor(2.0f);
    controller.Update(0.016f);
    ResourceRefArray list;
    controller.CollectDependencies(kResourceTypeAll, list, false);
    controller.StopAll();
    File saved;
    if (saved.OpenForSave((FuzzSupport::TemporaryFolder() + "Saved.bin").c_str(), true, 256)) {
        controller.Save(saved);
        saved.CloseWithoutSaving();
    }
    return 0;
}
