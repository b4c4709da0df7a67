// Escapes arbitrary bytes for a terminal or a log line and checks the result against a decoder of its own: only
// printable ASCII and well-formed UTF-8 outside the control codes, the controls of text direction and the line and
// paragraph separators; four bytes at most per byte; escaping again changes nothing; a text that needs no escape
// comes back as it is. The text repeated to 4 KiB is escaped too, and must be written into one buffer of the
// result's size: an escape that moved its result to a new buffer at each append would be quadratic.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Core/Text/PrintableText.h"
#include "EngineCore/LowLevel/Core/Text/StringManager.h"

using Nalvora::EngineCore::Memory;
using Nalvora::EngineCore::PrintableText;
using Nalvora::EngineCore::String;
using Nalvora::EngineCore::StringManager;

namespace PrintableTextFuzz {

// The length of the well-formed UTF-8 character at the text's start that a terminal prints as a character, 0 for
// anything else.
size_t PrintedCharacterLength(const unsigned char* text, size_t remaining) {
    const unsigned char lead = text[0];
    if (lead < 0x80) return lead >= 0x20 && lead < 0x7F ? 1 : 0;
    size_t length = 0;
    uint32_t value = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
    } else {
        return 0;
    }
    if (remaining < length) return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((text[i] & 0xC0) != 0x80) return 0;
        value = value << 6 | (text[i] & 0x3F);
    }
    static const uint32_t kSmallest[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < kSmallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
    if (value <= 0x9F || value == 0x061C || value == 0x200E || value == 0x200F) return 0;
    if ((value >= 0x2028 && value <= 0x202E) || (value >= 0x2066 && value <= 0x2069)) return 0;
    return length;
}

// Whether every character of the text prints as itself.
bool IsPrintable(const char* text, size_t length) {
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
    for (size_t at = 0; at < length;) {
        const size_t step = PrintedCharacterLength(bytes + at, length - at);
        if (step == 0) return false;
        at += step;
    }
    return true;
}

void Check(const std::string& text) {
    const String printed = PrintableText(text.c_str());
    const size_t length = std::strlen(text.c_str());
    if (printed.GetLength() > 4 * length) std::abort();
    if (!IsPrintable(printed.GetBuffer(), printed.GetLength())) std::abort();
    if (std::strcmp(PrintableText(printed).GetBuffer(), printed.GetBuffer()) != 0) std::abort();
    if (IsPrintable(text.c_str(), length) && std::strcmp(printed.GetBuffer(), text.c_str()) != 0) std::abort();
}

}  // namespace PrintableTextFuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0x10000) return 0;
    // A zero byte ends the text, as it ends every text the engine escapes.
    const std::string text(reinterpret_cast<const char*>(data), size);
    PrintableTextFuzz::Check(text);
    const size_t length = std::strlen(text.c_str());
    if (length == 0) return 0;
    std::string repeated;
    while (repeated.size() < 4096) repeated.append(text, 0, length);
    PrintableTextFuzz::Check(repeated);
    const uint32_t bytes = Memory::GetAllocatedBytes();
    Memory::ResetPeakAllocatedBytes();
    const String printed = PrintableText(repeated.c_str());
    if (Memory::GetPeakAllocatedBytes() - bytes != printed.GetSize() + StringManager::kLargeBufferHeaderSize) {
        std::abort();
    }
    return 0;
}
