// Hexadecimal and base64 texts of raw bytes.
#include "EngineCore/LowLevel/Core/Crypto/Crypto.h"

#include "EngineCore/LowLevel/Core/Base/Memory.h"

namespace Nalvora {
namespace EngineCore {
namespace Crypto {

namespace {

const char kHexDigits[] = "0123456789abcdef";
const char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Writes the base64 text of length bytes to out (4 x ceil(length / 3) characters, no terminating zero).
void EncodeBase64Into(char* out, const uint8_t* in, uint32_t length) {
    uint32_t i = 0;
    for (; i + 2 < length; i += 3) {
        const uint32_t group =
            (static_cast<uint32_t>(in[i]) << 16) | (static_cast<uint32_t>(in[i + 1]) << 8) | in[i + 2];
        *out++ = kBase64Alphabet[(group >> 18) & 0x3F];
        *out++ = kBase64Alphabet[(group >> 12) & 0x3F];
        *out++ = kBase64Alphabet[(group >> 6) & 0x3F];
        *out++ = kBase64Alphabet[group & 0x3F];
    }
    const uint32_t rest = length - i;
    if (rest == 0) return;
    const uint32_t second = rest == 2 ? in[i + 1] : 0;
    const uint32_t group = (static_cast<uint32_t>(in[i]) << 16) | (second << 8);
    *out++ = kBase64Alphabet[(group >> 18) & 0x3F];
    *out++ = kBase64Alphabet[(group >> 12) & 0x3F];
    *out++ = rest == 2 ? kBase64Alphabet[(group >> 6) & 0x3F] : '=';
    *out = '=';
}

}  // namespace

void BytesToHex(char* out, const void* bytes, int32_t length) {
    if (out == nullptr) return;
    if (bytes == nullptr || length < 0) length = 0;
    const uint8_t* in = static_cast<const uint8_t*>(bytes);
    for (int32_t i = 0; i < length; ++i) {
        out[2 * i] = kHexDigits[in[i] >> 4];
        out[2 * i + 1] = kHexDigits[in[i] & 0x0F];
    }
    out[2 * static_cast<size_t>(length)] = '\0';
}

String EncodeBase64(int32_t length, const void* bytes) {
    String result;
    if (length <= 0 || bytes == nullptr) return result;
    // At most 4 x ceil((2^31 - 1) / 3) = 2,863,311,532 characters: always within a String's 32-bit size.
    const uint32_t textLength = ((static_cast<uint32_t>(length) + 2) / 3) * 4;

    // One pass into scratch storage, then one copy into the result: appending character by character
    // would rebuild the String's exact-size buffer for every character.
    char stackText[kBase64StackChars];
    char* text = stackText;
    if (textLength > kBase64StackChars) {
        text = static_cast<char*>(Q3V_ALLOC(textLength, kMemoryTagStrings));
        if (text == nullptr) return result;
    }
    EncodeBase64Into(text, static_cast<const uint8_t*>(bytes), static_cast<uint32_t>(length));
    result.AppendBytes(textLength, text);
    if (text != stackText) Memory::Free(text, textLength, kMemoryTagStrings);
    return result;
}

}  // namespace Crypto
}  // namespace EngineCore
}  // namespace Nalvora
