// Reads arbitrary bytes as an anim controller's section of an object record: the first byte picks the record
// version (29 to 52), the rest is the section, whose bank name is resolved by a factory that holds the bank
// "Hero" and its two clips. The controller's layers are then set, it is copied and saved (into a file that is
// dropped).
#include <cstddef>
#include <cstdint>

#include "AnimFuzzSupport.h"
#include "EngineCore/HighLevel/Animation/AnimController.h"
#include "EngineCore/LowLevel/Core/Files/File.h"

using namespace Nalvora::EngineCore;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    AnimFuzzSupport::StartWithBank();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 14)) return 0;
    const uint8_t version = static_cast<uint8_t>(29 + data[0] % 24);
    FuzzSupport::ServeFile("Section.bin", data + 1, size - 1);
    AnimController controller;
    File file;
    if (file.OpenForLoad((FuzzSupport::TemporaryFolder() + "Section.bin").c_str(), true)) {
        controller.Load(file, version);
        file.Close();
    }
    for (uint8_t layer = 0; layer < 9; ++layer) {
        controller.ChangeClip(layer, layer & 1);
        controller.SetPlaybackCursor(layer, 3.5f);
        controller.AddRootTranslationBetween(layer, 0.0f, 30.0f, true);
    }
    AnimController copy;
    copy.CopyFrom(&controller);
    File saved;
    if (saved.OpenForSave((FuzzSupport::TemporaryFolder() + "Saved.bin").c_str(), true, 256)) {
        controller.Save(saved);
        saved.CloseWithoutSaving();
    }
    return 0;
}
