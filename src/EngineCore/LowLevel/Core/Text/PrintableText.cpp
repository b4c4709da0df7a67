// Escaping the control bytes and stray bytes of outside text before it is printed or logged.
#include "EngineCore/LowLevel/Core/Text/PrintableText.h"

#include <cstring>

namespace Nalvora {
namespace EngineCore {

namespace {

bool IsContinuation(uint8_t byte) { return (byte & 0xC0) == 0x80; }

// The byte count of the well-formed UTF-8 character of two bytes or more at the text's start (no overlong form, no
// surrogate, nothing above U+10FFFF); 0 for anything else.
uint32_t WideCharacterLength(const uint8_t* text, uint32_t remaining) {
    const uint8_t lead = text[0];
    uint32_t length = 0;
    uint8_t secondMin = 0x80;
    uint8_t secondMax = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) secondMin = 0xA0;
        if (lead == 0xED) secondMax = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) secondMin = 0x90;
        if (lead == 0xF4) secondMax = 0x8F;
    } else {
        return 0;
    }
    if (remaining < length || text[1] < secondMin || text[1] > secondMax) return 0;
    for (uint32_t i = 2; i < length; ++i) {
        if (!IsContinuation(text[i])) return 0;
    }
    return length;
}

// The length of the run of bytes at the text's start that print as they are (0: the first byte is escaped).
uint32_t PrintableLength(const uint8_t* text, uint32_t remaining) {
    if (text[0] >= 0x20 && text[0] < 0x7F) return 1;
    if (text[0] < 0x80) return 0;
    const uint32_t length = WideCharacterLength(text, remaining);
    // U+0080 to U+009F: C2 80 to C2 9F.
    if (length == 2 && text[0] == 0xC2 && text[1] < 0xA0) return 0;
    return length;
}

}  // namespace

String PrintableText(const char* text) {
    if (text == nullptr) return String();
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(text);
    const uint32_t size = static_cast<uint32_t>(std::strlen(text));
    String out;
    uint32_t kept = 0;  // start of the run not yet copied
    uint32_t at = 0;
    while (at < size) {
        const uint32_t length = PrintableLength(bytes + at, size - at);
        if (length > 0) {
            at += length;
            continue;
        }
        if (at > kept) out.AppendBytes(at - kept, bytes + kept);
        static const char kDigits[] = "0123456789abcdef";
        const char escaped[4] = {'\\', 'x', kDigits[bytes[at] >> 4], kDigits[bytes[at] & 15]};
        out.AppendBytes(sizeof(escaped), escaped);
        kept = ++at;
    }
    if (kept == 0) return String(text);
    if (at > kept) out.AppendBytes(at - kept, bytes + kept);
    return out;
}

String PrintableText(const String& text) { return PrintableText(text.GetBuffer()); }

}  // namespace EngineCore
}  // namespace Nalvora
