// Merges arbitrary bytes as a localization XML file into a table, then asks it for languages and texts.
#include <cstddef>
#include <cstdint>

#include "EngineCore/Engine/LocalizationTable.h"
#include "FuzzSupport.h"

using namespace Nalvora::EngineCore;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSupport::QuietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    FuzzSupport::ServeFile("fuzz.xml", data, size);
    LocalizationTable table;
    table.Load(String("fuzz.xml"));
    table.FindLanguageByCode(String("US"));
    table.FindLanguageByName(String("English"));
    for (uint32_t language = 0; language <= table.GetLanguageTableCount() && language < 8; ++language) {
        table.GetText(language, String("Menu"), String("Title"));
    }
    // A second merge over the same texts replaces and adds.
    table.Load(String("fuzz.xml"));
    return 0;
}
