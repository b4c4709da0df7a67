// Reads arbitrary bytes as an edition file (EditionData::Load, every entry then read back by its kind) and
// as an object's edition record stream (ObjectEditionData::Load), writing each back to memory.
#include <cstddef>
#include <cstdint>

#include "EngineCore/EditionLevel/Object/EditionData.h"
#include "EngineCore/EditionLevel/Object/ObjectEditionData.h"
#include "EngineCore/LowLevel/Core/Files/File.h"
#include "FuzzSupport.h"

using namespace Nalvora::EngineCore;

// Each input is served from memory once and read by two separate parsers in turn, the second
// running whether or not the first accepts the bytes.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSupport::QuietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    // Has to come before both loads: the open hook holds a pointer to the input, not a copy.
    FuzzSupport::ServeFile("fuzz.ced", data, size);
    EditionData edition;
    if (edition.Load(String("fuzz.ced"))) {
        for (uint32_t i = 0; i < edition.GetEntryCount(); ++i) {
            const String name = edition.GetEntries().GetKeyAt(i);
            String text;
            Array<String> texts;
            Array<float> numbers;
            Array<int32_t> integers;
            uint32_t word = 0;
            float number = 0.0f;
            // Each name goes through all six getters whatever kind its entry has, so reads of a
            // mismatched kind are exercised too.
            edition.GetString(name, text);
            edition.GetUInt32(name, word);
            edition.GetFloat(name, number);
            edition.GetStringArray(name, texts);
            edition.GetFloatArray(name, numbers);
            edition.GetInt32Array(name, integers);
        }
        edition.Save(String((FuzzSupport::TemporaryFolder() + "written.ced").c_str()));
    }

    // The name still serves the same input, so this open reads it again from the first byte.
    File file;
    if (file.OpenForLoad("fuzz.ced", true)) {
        ObjectEditionData record;
        record.Load(file);
        file.Close();
    }
    return 0;
}
