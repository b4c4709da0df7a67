// Helper program of the localization tests: builds a table of three described languages ("FR", "US" and
// "Unknown", as the client registers them), asks it for the system language once and prints
// "<index> <text of Messages/Hello>". Run once per LANG value, since the system language is cached for the
// life of a process.
#include <cstdio>

#include "EngineCore/Engine/LocalizationTable.h"

using namespace Nalvora::EngineCore;

int main() {
    LocalizationTable table;
    const char* const codes[] = {"FR", "US", "Unknown"};
    const char* const names[] = {"Francais", "English", "Other"};
    const char* const hello[] = {"Bonjour", "Hello", "Hi"};
    for (int n = 1; n <= 3; ++n) {
        String shortKey("Short_Language_Description_");
        shortKey += String(static_cast<int32_t>(n));
        String longKey("Long_Language_Description_");
        longKey += String(static_cast<int32_t>(n));
        String code(codes[n - 1]);
        String name(names[n - 1]);
        table.AddText(0, String("_Localization"), shortKey, code);
        table.AddText(0, String("_Localization"), longKey, name);
    }
    for (uint32_t n = 1; n <= 3; ++n) {
        String key("Hello");
        String text(hello[n - 1]);
        table.AddText(n, String("Messages"), key, text);
    }
    const uint32_t index = table.GetSystemLanguageIndex();
    const String& text = table.GetTextInSystemLanguage(String("Messages"), String("Hello"));
    std::printf("%u %s\n", index, text.GetBuffer());
    return 0;
}
