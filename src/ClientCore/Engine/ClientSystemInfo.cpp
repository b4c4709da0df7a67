// Field extraction from the /proc texts, and the fixed platform answers.
#include "ClientCore/Engine/ClientSystemInfo.h"

#include "EngineCore/LowLevel/Core/Base/Buffer.h"

namespace Nalvora {
namespace ClientCore {

using namespace EngineCore;

namespace {

String ReadText(const char* path) {
    Buffer contents;
    String text;
    if (contents.LoadFromFile(path)) text.AppendBytes(contents.GetSize(), contents.GetData());
    return text;
}

// The value of the occurrence-th whole-word, case-sensitive occurrence of the field name: the text from
// two characters after the next ':' up to the end of its line. "N/A" when any step finds nothing, when
// the value is empty, or when its line has no end.
String ExtractField(const String& text, const char* field, int32_t occurrence) {
    const String notAvailable("N/A");
    if (occurrence < 0) return notAvailable;
    uint32_t position = 0;
    for (int32_t i = 0;; ++i) {
        position = text.Find(field, position, String::kEnd, true, true);
        if (position == String::kNotFound) return notAvailable;
        if (i == occurrence) break;
        position += 1;
    }
    const uint32_t colon = text.Find(":", position);
    if (colon == String::kNotFound) return notAvailable;
    // The character after ':' (normally a blank) is skipped, unless it ends the line: a value of its own
    // must never be taken from the next line.
    const uint32_t afterColon = colon + 1;
    if (afterColon >= text.GetLength() || text.GetBuffer()[afterColon] == '\n') return notAvailable;
    const uint32_t start = afterColon + 1;
    const uint32_t end = text.Find("\n", start);
    if (end == String::kNotFound || end == start) return notAvailable;
    return text.Mid(start, end - start);
}

}  // namespace

String ReadProcessorName(int32_t index, const char* path) { return FindProcessorName(ReadText(path), index); }

String ReadProcessorSpeed(int32_t index, const char* path) { return FindProcessorSpeed(ReadText(path), index); }

int32_t CountProcessors(const char* path) { return CountProcessorsIn(ReadText(path)); }

String ReadCPUInfo(const char* path) { return ReadText(path); }

String FindProcessorName(const String& cpuInfo, int32_t index) { return ExtractField(cpuInfo, "model name", index); }

String FindProcessorSpeed(const String& cpuInfo, int32_t index) { return ExtractField(cpuInfo, "cpu MHz", index); }

int32_t CountProcessorsIn(const String& text) {
    // Only a line that begins with the whole word counts: a model name holding "processor" is no block.
    const char* bytes = text.GetBuffer();
    const uint32_t length = text.GetLength();
    int32_t count = 0;
    uint32_t position = 0;
    while (position < length) {
        const uint32_t hit = text.Find("processor", position, String::kEnd, true, true);
        if (hit == String::kNotFound) break;
        if (hit == 0 || bytes[hit - 1] == '\n') ++count;
        position = hit + 9;
    }
    return count;
}

String ReadTotalMemory(const char* path) { return ExtractField(ReadText(path), "MemTotal", 0); }

String ReadOSVersionSignature(const char* path) { return ReadText(path); }

String GetDisplaySettingsText() { return String("N/A"); }

bool GetSystemSocksProxy(String&, int32_t&) { return false; }

String LookupClientText(const char*, const String& text) { return text; }

}  // namespace ClientCore
}  // namespace Nalvora
