// Byte classes of the C locale shared by the string operations (bytes 128 to 255 belong to no class), and
// their copy of short byte runs.
#pragma once

#include <cstdint>
#include <cstring>

namespace Nalvora {
namespace EngineCore {

inline bool TextIsDigit(char c) { return c >= '0' && c <= '9'; }
inline bool TextIsLower(char c) { return c >= 'a' && c <= 'z'; }
inline bool TextIsUpper(char c) { return c >= 'A' && c <= 'Z'; }
inline bool TextIsAlpha(char c) { return TextIsLower(c) || TextIsUpper(c); }
inline bool TextIsAlnum(char c) { return TextIsAlpha(c) || TextIsDigit(c); }
// Bytes 9 to 13 and the space.
inline bool TextIsSpace(char c) { return c == ' ' || (c >= 9 && c <= 13); }
inline bool TextIsControl(char c) { return (c >= 0 && c < 32) || c == 127; }
inline bool TextIsPunct(char c) { return c > 32 && c < 127 && !TextIsAlnum(c); }
inline bool TextIsHexDigit(char c) {
    return TextIsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
inline char TextToUpper(char c) { return TextIsLower(c) ? static_cast<char>(c - 'a' + 'A') : c; }

inline bool TextBytesEqual(char a, char b, bool caseSensitive) {
    return caseSensitive ? a == b : TextToUpper(a) == TextToUpper(b);
}

// 0-9 for digits, 10-35 for letters of either case, 99 for every other byte.
inline uint32_t TextDigitValue(char c) {
    if (TextIsDigit(c)) return static_cast<uint32_t>(c - '0');
    if (TextIsLower(c)) return static_cast<uint32_t>(c - 'a' + 10);
    if (TextIsUpper(c)) return static_cast<uint32_t>(c - 'A' + 10);
    return 99;
}

// memmove without a library call for the short texts that most strings are: every source byte is loaded
// before any is stored, so the ranges may overlap.
inline void MoveTextBytes(char* destination, const char* source, uint32_t count) {
    if (count >= 8 && count <= 16) {
        uint64_t head, tail;
        std::memcpy(&head, source, 8);
        std::memcpy(&tail, source + count - 8, 8);
        std::memcpy(destination, &head, 8);
        std::memcpy(destination + count - 8, &tail, 8);
    } else if (count >= 4 && count < 8) {
        uint32_t head, tail;
        std::memcpy(&head, source, 4);
        std::memcpy(&tail, source + count - 4, 4);
        std::memcpy(destination, &head, 4);
        std::memcpy(destination + count - 4, &tail, 4);
    } else if (count < 4) {
        char bytes[3];
        for (uint32_t i = 0; i < count; ++i) bytes[i] = source[i];
        for (uint32_t i = 0; i < count; ++i) destination[i] = bytes[i];
    } else {
        std::memmove(destination, source, count);
    }
}

}  // namespace EngineCore
}  // namespace Nalvora
