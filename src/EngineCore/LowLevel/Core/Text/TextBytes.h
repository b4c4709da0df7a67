// Byte classes of the C locale shared by the string operations; bytes 128 to 255 belong to no class.
#pragma once

#include <cstdint>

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

}  // namespace EngineCore
}  // namespace Nalvora
