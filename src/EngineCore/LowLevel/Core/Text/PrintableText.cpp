// Escaping the control bytes, the controls of text direction and the stray bytes of outside text before it is
// printed or logged.
#include "EngineCore/LowLevel/Core/Text/PrintableText.h"

#include <cstring>

#include "EngineCore/LowLevel/Core/Text/UTF8.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// A backslash, an "x" and two hexadecimal digits.
constexpr uint32_t kEscapeLength = 4;

// The length of the run of bytes at the text's start that print as they are (0: the first byte is escaped): a
// printable ASCII byte, or a well-formed UTF-8 character of 2 to 4 bytes (no overlong form, no surrogate, nothing
// above U+10FFFF) that is not one of U+0080 to U+009F, a control of text direction (U+061C, U+200E, U+200F,
// U+202A to U+202E, U+2066 to U+2069: a terminal would turn the rest of the line around) or the line or paragraph
// separator (U+2028, U+2029).
uint32_t PrintableLength(const char* text) {
    const uint8_t lead = static_cast<uint8_t>(text[0]);
    if (lead >= 0x20 && lead < 0x7F) return 1;
    if (lead < 0x80) return 0;
    // The smallest code point of each length; for 2 bytes the first after the second set of control codes.
    static const uint32_t kSmallest[5] = {0, 0, 0xA0, 0x800, 0x10000};
    uint32_t value = 0;
    const uint32_t length = UTF8::Decode(text, value);
    if (length < 2 || length > 4 || value < kSmallest[length] || (value >= 0xD800 && value <= 0xDFFF) ||
        value > UTF8::kMaxCodePoint) {
        return 0;
    }
    if (value == 0x061C || value == 0x200E || value == 0x200F || (value >= 0x2028 && value <= 0x202E) ||
        (value >= 0x2066 && value <= 0x2069)) {
        return 0;
    }
    return length;
}

}  // namespace

String PrintableText(const char* text) {
    if (text == nullptr) return String();
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(text);
    const uint32_t size = static_cast<uint32_t>(std::strlen(text));
    // The result's length first, so that it is written once into a buffer of its size.
    uint64_t printedLength = 0;
    for (uint32_t at = 0; at < size;) {
        const uint32_t length = PrintableLength(text + at);
        printedLength += length > 0 ? length : kEscapeLength;
        at += length > 0 ? length : 1;
    }
    if (printedLength == size) return String(text);
    // A String holds at most 0xFFFFFFFE bytes of text.
    if (printedLength > 0xFFFFFFFEu) return String();
    String out;
    out.Reserve(static_cast<uint32_t>(printedLength));
    uint32_t kept = 0;  // start of the run not yet copied
    uint32_t at = 0;
    while (at < size) {
        const uint32_t length = PrintableLength(text + at);
        if (length > 0) {
            at += length;
            continue;
        }
        if (at > kept) out.AppendBytes(at - kept, bytes + kept);
        static const char kDigits[] = "0123456789abcdef";
        const char escaped[kEscapeLength] = {'\\', 'x', kDigits[bytes[at] >> 4], kDigits[bytes[at] & 15]};
        out.AppendBytes(sizeof(escaped), escaped);
        kept = ++at;
    }
    if (at > kept) out.AppendBytes(at - kept, bytes + kept);
    return out;
}

String PrintableText(const String& text) { return PrintableText(text.GetBuffer()); }

}  // namespace EngineCore
}  // namespace Nalvora
