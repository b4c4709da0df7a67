// UTF-8 encoding, decoding and character counting.
#include "EngineCore/LowLevel/Core/Text/UTF8.h"

namespace Nalvora {
namespace EngineCore {

// Converts between code points and UTF-8 bytes without keeping any state. Encoding tries the
// ranges from small to large, so a code point gets its shortest form, and the 16-bit variant
// reuses that path. Decoding reads the length from the lead byte and also accepts five- and
// six-byte forms, which encoding does not write, so a decoded value cannot always be encoded
// again.
uint32_t UTF8::Encode(uint32_t codePoint, char* output) {
    if (codePoint < 0x80) {
        output[0] = static_cast<char>(codePoint);
        return 1;
    }
    if (codePoint < 0x800) {
        output[0] = static_cast<char>(0xC0 | (codePoint >> 6));
        output[1] = static_cast<char>(0x80 | (codePoint & 0x3F));
        return 2;
    }
    if (codePoint <= 0xFFFF) {
        output[0] = static_cast<char>(0xE0 | (codePoint >> 12));
        output[1] = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        output[2] = static_cast<char>(0x80 | (codePoint & 0x3F));
        return 3;
    }
    // Above the Unicode range the four-byte form would need more bits than its lead byte carries.
    if (codePoint > kMaxCodePoint) return 0;
    output[0] = static_cast<char>(0xF0 | (codePoint >> 18));
    output[1] = static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
    output[2] = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    output[3] = static_cast<char>(0x80 | (codePoint & 0x3F));
    return 4;
}

// A 16-bit value takes at most the three-byte branch, so the 0 return cannot occur here.
uint32_t UTF8::EncodeUCS2(uint16_t codePoint, char* output) { return Encode(codePoint, output); }

uint8_t UTF8::Decode(const char* text, uint32_t& value) {
    value = 0;
    if (text == nullptr) return 0;
    const uint8_t lead = static_cast<uint8_t>(text[0]);
    // An empty text decodes as one byte with value 0; only the returned count tells it from an
    // invalid sequence.
    if (lead < 0x80) {
        value = lead;
        return 1;
    }
    uint8_t count;
    uint32_t bits;
    if ((lead & 0xE0) == 0xC0) {
        count = 2;
        bits = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        count = 3;
        bits = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        count = 4;
        bits = lead & 0x07;
    } else if ((lead & 0xFC) == 0xF8) {
        count = 5;
        bits = lead & 0x03;
    } else if ((lead & 0xFE) == 0xFC) {
        count = 6;
        bits = lead & 0x01;
    } else {
        // Reached by a stray continuation byte (0x80-0xBF) and by 0xFE and 0xFF.
        return 0;
    }
    // Each continuation adds six bits: E2 82 AC starts with 2, becomes 0x82, then 0x20AC.
    for (uint8_t i = 1; i < count; ++i) {
        const uint8_t next = static_cast<uint8_t>(text[i]);
        if ((next & 0xC0) != 0x80) return 0;  // the terminating zero stops here too
        bits = (bits << 6) | (next & 0x3F);
    }
    value = bits;
    return count;
}

uint32_t UTF8::DecodeChar(const char* text) {
    uint32_t value;
    Decode(text, value);
    return value;
}

// Nothing is validated: a truncated sequence still counts as one character through its lead byte.
uint32_t UTF8::GetLength(const char* text) {
    if (text == nullptr) return 0;
    uint32_t count = 0;
    for (const uint8_t* p = reinterpret_cast<const uint8_t*>(text); *p != 0; ++p) {
        if ((*p & 0xC0) != 0x80) ++count;
    }
    return count;
}

}  // namespace EngineCore
}  // namespace Nalvora
