// Escaping the control bytes and stray bytes of outside text before it is printed or logged.
#include "EngineCore/LowLevel/Core/Text/PrintableText.h"

#include <cstring>

#include "EngineCore/LowLevel/Core/Text/UTF8.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// The length of the run of bytes at the text's start that print as they are (0: the first byte is escaped): a
// printable ASCII byte, or a well-formed UTF-8 character of 2 to 4 bytes (no overlong form, no surrogate, nothing
// above U+10FFFF) that is not one of U+0080 to U+009F.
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
        const uint32_t length = PrintableLength(text + at);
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
