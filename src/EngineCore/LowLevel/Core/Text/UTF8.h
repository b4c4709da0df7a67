// UTF-8 primitives: encoding one code point, decoding one character and counting the characters of a text.
#pragma once

#include <cstdint>

namespace Nalvora {
namespace EngineCore {

class UTF8 {
public:
    // Largest code point Encode writes.
    static constexpr uint32_t kMaxCodePoint = 0x10FFFF;

    // Writes the code point's 1 to 4 bytes (no terminating zero) to output, which holds at least 4 bytes;
    // returns the byte count. A code point above kMaxCodePoint writes nothing and returns 0.
    static uint32_t Encode(uint32_t codePoint, char* output);
    // The same for a 16-bit code point: 1 to 3 bytes; output holds at least 3.
    static uint32_t EncodeUCS2(uint16_t codePoint, char* output);
    // Decodes the character at the start of a zero-terminated text (lead bytes of 1 to 6 byte forms; no check
    // for overlong forms, surrogates or values above kMaxCodePoint). Returns its byte count, or 0 with value 0
    // when the bytes form no character; reading stops at the first byte that is not a continuation.
    static uint8_t Decode(const char* text, uint32_t& value);
    // Decode's value only (0 for an invalid sequence).
    static uint32_t DecodeChar(const char* text);
    // Characters of a zero-terminated text: the bytes outside 0x80-0xBF. 0 for null.
    static uint32_t GetLength(const char* text);
};

}  // namespace EngineCore
}  // namespace Nalvora
