// String replacement and the URL, HTML and code-point conversions.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Core/Text/String.h"
#include "EngineCore/LowLevel/Core/Text/TextBytes.h"
#include "EngineCore/LowLevel/Core/Text/UTF8.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Growable byte block in which a conversion builds its result before the String takes it; a failed growth
// marks the builder failed and the caller leaves its String unchanged.
class TextBuilder {
public:
    TextBuilder() : m_bytes(nullptr), m_length(0), m_capacity(0), m_failed(false) {}
    ~TextBuilder() {
        // Memory::Free is given the size the block was allocated with, so this passes the capacity
        // and not the length.
        if (m_bytes) Memory::Free(m_bytes, m_capacity, kMemoryTagStrings);
    }
    // Two builders sharing one block would both free it.
    TextBuilder(const TextBuilder&) = delete;
    TextBuilder& operator=(const TextBuilder&) = delete;

    // Once a growth has failed, later calls add nothing, so a conversion can append freely and ask
    // HasFailed once at the end.
    void Append(const char* bytes, uint32_t count) {
        if (count == 0 || !Reserve(count)) return;
        MemoryCopy(m_bytes + m_length, bytes, count);
        m_length += count;
    }
    void Append(char byte) { Append(&byte, 1); }
    void AppendDecimal(uint32_t value) {
        // The largest value, 4294967295, takes ten digits and a terminator.
        char digits[16];
        const int length = std::snprintf(digits, sizeof(digits), "%u", value);
        Append(digits, static_cast<uint32_t>(length));
    }

    // The bytes carry no terminator and must be read with GetLength. Null as long as nothing has
    // been appended.
    const char* GetBytes() const { return m_bytes; }
    uint32_t GetLength() const { return m_length; }
    bool HasFailed() const { return m_failed; }

private:
    // Makes room for extra more bytes. On failure the old block stays in place for the destructor
    // to free.
    bool Reserve(uint32_t extra) {
        if (m_failed) return false;
        // Strings hold at most 0xFFFFFFFE bytes of text.
        if (extra > 0xFFFFFFFEu - m_length) {
            m_failed = true;
            return false;
        }
        // The check above keeps this sum from wrapping.
        if (m_length + extra <= m_capacity) return true;
        // Doubling keeps the number of copies low in long conversions. With 60 bytes used of 64
        // and 100 more wanted, doubling gives 128, which is too small, so the block gets exactly
        // 160.
        uint64_t capacity = m_capacity < 64 ? 64 : uint64_t(m_capacity) * 2;
        if (capacity < uint64_t(m_length) + extra) capacity = uint64_t(m_length) + extra;
        // Doubling 0x80000000 needs 33 bits, hence the 64-bit variable. The clamped size is still
        // enough, since length plus extra is at most 0xFFFFFFFE here.
        if (capacity > 0xFFFFFFFFu) capacity = 0xFFFFFFFFu;
        char* bytes = static_cast<char*>(Memory::Alloc(static_cast<uint32_t>(capacity), kMemoryTagStrings,
                                                       "src/EngineCore/LowLevel/Core/Text/String_Text", __LINE__));
        if (bytes == nullptr) {
            m_failed = true;
            return false;
        }
        if (m_bytes) {
            MemoryCopy(bytes, m_bytes, m_length);
            // m_capacity must still hold the old block's size here; it is updated below.
            Memory::Free(m_bytes, m_capacity, kMemoryTagStrings);
        }
        m_bytes = bytes;
        m_capacity = static_cast<uint32_t>(capacity);
        return true;
    }

    char* m_bytes;
    uint32_t m_length;
    uint32_t m_capacity;
    bool m_failed;
};

bool IsByteOf(char byte, const String& set) {
    return std::memchr(set.GetBuffer(), byte, set.GetLength()) != nullptr;
}

// The caller checks the byte with TextIsHexDigit first.
uint32_t HexValue(char c) { return TextDigitValue(c); }

// Named character references: each becomes one byte (ISO 8859-1, with the euro sign and the dash as in
// Windows-1252). Compared case-sensitively, first match wins.
struct NamedEntity {
    // Without the "&" and the ";".
    const char* name;
    unsigned char byte;
};
// DecodeHTML compares each name with the start of the text after the "&". No name here begins with
// another one; should that change, the longer name must come first or it is never reached.
const NamedEntity kNamedEntities[] = {
    {"amp", '&'},       {"lt", '<'},        {"gt", '>'},        {"quot", '"'},      {"nbsp", ' '},
    {"euro", 0x80},     {"mdash", 0x96},    {"reg", 0xAE},      {"yen", 0xA5},      {"copy", 0xA9},
    {"sect", 0xA7},     {"cent", 0xA2},     {"para", 0xB6},     {"micro", 0xB5},    {"pound", 0xA3},
    {"iexcl", 0xA1},    {"iquest", 0xBF},   {"laquo", 0xAB},    {"raquo", 0xBB},    {"szlig", 0xDF},
    {"divide", 0xF7},   {"middot", 0xB7},   {"plusmn", 0xB1},   {"Auml", 0xC4},     {"Euml", 0xCB},
    {"Iuml", 0xCF},     {"Ouml", 0xD6},     {"Uuml", 0xDC},     {"auml", 0xE4},     {"euml", 0xEB},
    {"iuml", 0xEF},     {"ouml", 0xF6},     {"uuml", 0xFC},     {"yuml", 0xFF},     {"Acirc", 0xC2},
    {"Ecirc", 0xCA},    {"Icirc", 0xCE},    {"Ocirc", 0xD4},    {"Ucirc", 0xDB},    {"acirc", 0xE2},
    {"ecirc", 0xEA},    {"icirc", 0xEE},    {"ocirc", 0xF4},    {"ucirc", 0xFB},    {"Aacute", 0xC1},
    {"Eacute", 0xC9},   {"Iacute", 0xCD},   {"Oacute", 0xD3},   {"Uacute", 0xDA},   {"aacute", 0xE1},
    {"eacute", 0xE9},   {"iacute", 0xED},   {"oacute", 0xF3},   {"uacute", 0xFA},   {"Agrave", 0xC0},
    {"Egrave", 0xC8},   {"Igrave", 0xCC},   {"Ograve", 0xD2},   {"Ugrave", 0xD9},   {"agrave", 0xE0},
    {"egrave", 0xE8},   {"igrave", 0xEC},   {"ograve", 0xF2},   {"ugrave", 0xF9},   {"Atilde", 0xC3},
    {"Ntilde", 0xD1},   {"Otilde", 0xD5},   {"atilde", 0xE3},   {"ntilde", 0xF1},   {"otilde", 0xF5},
    {"Aring", 0xC5},    {"aring", 0xE5},    {"AElig", 0xC6},    {"aelig", 0xE6},    {"Ccedil", 0xC7},
    {"ccedil", 0xE7},   {"Oslash", 0xD8},   {"oslash", 0xF8},
};
static_assert(sizeof(kNamedEntities) / sizeof(kNamedEntities[0]) == 78, "78 named references");

// A code-point notation: literal text around exactly one integer conversion (%d, %i, %u, %x, %X or %o with
// an optional width); "%%" is a literal percent sign. Anything else would let sscanf store through a
// pointer it was not given.
constexpr uint32_t kMaxNotationLength = 128;

// Sets conversion to the letter found, which tells EncodeUTF8 the type of variable sscanf needs.
// The value is meaningful only when the result is true.
bool IsCodePointNotation(const char* pattern, char& conversion) {
    uint32_t conversions = 0;
    uint32_t length = 0;
    for (const char* p = pattern; *p != '\0'; ++p, ++length) {
        if (*p != '%') continue;
        ++p;
        if (*p == '%') continue;
        // A width may not start with 0: "%4x" passes, while "%04x" stops at the "0" and is refused
        // below, as are "%*d" and "%ld".
        if (*p >= '1' && *p <= '9') {
            while (TextIsDigit(*p)) ++p;
        }
        // The end of the pattern needs its own test, because strchr also finds the terminator of
        // its list and would accept a lone "%".
        if (*p == '\0' || std::strchr("diuxXo", *p) == nullptr) return false;
        conversion = *p;
        ++conversions;
    }
    return conversions == 1 && length <= kMaxNotationLength;
}

}  // namespace

// One pass from left to right over the original text; inserted text is not searched again.
// Replacing "aa" by "b" in "aaa" gives "ba". Since the result is built apart, find and replacement
// may be this very String.
void String::Replace(const String& find, const String& replacement, bool checkNeighbours,
                     const String& neighbours) {
    // m_size counts the terminator, so 0 and 1 both mean an empty text. An empty find would match
    // everywhere without moving p forward.
    if (find.m_size <= 1 || m_size <= 1) return;
    const uint32_t length = m_size - 1;
    const uint32_t findLength = find.m_size - 1;
    const bool useNeighbours = checkNeighbours && neighbours.m_size >= 2;
    TextBuilder result;
    uint32_t copied = 0;
    bool replaced = false;
    uint32_t p = 0;
    // Written as a subtraction because p + findLength could wrap. p never passes length, as it
    // moves by findLength only after this test.
    while (findLength <= length - p) {
        if (std::memcmp(m_buffer + p, find.m_buffer, findLength) != 0) {
            ++p;
            continue;
        }
        // An occurrence touching one of the neighbour bytes is left alone; the ends of the text do
        // not count as neighbours. With find "cat" and neighbours "s", "cats cat" changes only at
        // its second "cat".
        if (useNeighbours && ((p > 0 && IsByteOf(m_buffer[p - 1], neighbours)) ||
                              (p + findLength < length && IsByteOf(m_buffer[p + findLength], neighbours)))) {
            // copied stays behind, so the skipped occurrence goes into the result with the next
            // unchanged run.
            p += findLength;
            continue;
        }
        result.Append(m_buffer + copied, p - copied);
        result.Append(replacement.m_buffer, replacement.GetLength());
        p += findLength;
        copied = p;
        replaced = true;
    }
    if (!replaced) return;
    result.Append(m_buffer + copied, length - copied);
    if (!result.HasFailed()) SetBytes(result.GetBytes(), result.GetLength());
}

void String::ReplaceChar(char from, char to) {
    // Stops before the terminator; adding to i instead of subtracting from m_size keeps an m_size
    // of 0 from wrapping.
    for (uint32_t i = 0; i + 1 < m_size; ++i) {
        if (m_buffer[i] == from) m_buffer[i] = to;
    }
}

// Swaps bytes, not characters, so a multi-byte UTF-8 sequence comes out with its bytes in reverse
// order.
void String::Reverse() {
    // With fewer than two bytes there is nothing to swap, and m_size - 2 below would wrap for 0
    // and 1.
    if (m_size <= 2) return;
    for (uint32_t i = 0, j = m_size - 2; i < j; ++i, --j) {
        const char swap = m_buffer[i];
        m_buffer[i] = m_buffer[j];
        m_buffer[j] = swap;
    }
}

// Separators such as "/" are escaped too ("%2F"), so this suits a single part of a URL, not a
// whole one.
void String::EncodeURL() {
    if (m_size <= 1) return;
    static const char kHex[] = "0123456789ABCDEF";
    TextBuilder result;
    for (uint32_t i = 0; i + 1 < m_size; ++i) {
        const char c = m_buffer[i];
        if (TextIsAlnum(c)) {
            result.Append(c);
        } else if (c == ' ') {
            result.Append('+');
        } else {
            // As a signed char, a byte above 127 would give a negative index into kHex.
            const unsigned char byte = static_cast<unsigned char>(c);
            const char escape[3] = {'%', kHex[byte >> 4], kHex[byte & 15]};
            result.Append(escape, 3);
        }
    }
    if (!result.HasFailed()) SetBytes(result.GetBytes(), result.GetLength());
}

// Works in place: each step writes at most one byte for the one or three it reads, so written
// cannot overtake read.
void String::DecodeURL() {
    if (m_size <= 1) return;
    const uint32_t length = m_size - 1;
    uint32_t written = 0;
    for (uint32_t read = 0; read < length;) {
        const char c = m_buffer[read];
        if (c == '+') {
            m_buffer[written++] = ' ';
            // Both digits must lie inside the text. An incomplete or malformed escape, such as
            // "%4" at the end, is copied as it stands.
            ++read;
        } else if (c == '%' && read + 2 < length && TextIsHexDigit(m_buffer[read + 1]) &&
                   TextIsHexDigit(m_buffer[read + 2])) {
            const uint32_t value = HexValue(m_buffer[read + 1]) * 16 + HexValue(m_buffer[read + 2]);
            // "%00" is dropped, so that no terminator lands inside the text: "a%00b" becomes "ab".
            if (value != 0) m_buffer[written++] = static_cast<char>(value);
            read += 3;
        } else {
            m_buffer[written++] = c;
            ++read;
        }
    }
    // Equal lengths mean that no escape was decoded; any "+" has already been changed in place.
    // Otherwise SetBytes is handed the String's own buffer as its source.
    if (written != length) SetBytes(m_buffer, written);
}

void String::EncodeHTML() {
    if (m_size <= 1) return;
    const uint32_t length = m_size - 1;
    TextBuilder result;
    char previous = '\0';  // the last byte of the text as changed so far
    for (uint32_t i = 0; i < length;) {
        const char c = m_buffer[i];
        const unsigned char byte = static_cast<unsigned char>(c);
        if (TextIsAlnum(c) || byte < 32) {
            result.Append(c);
            previous = c;
            ++i;
        } else if (c == ' ') {
            // Spaces in a run alternate, because a reference leaves ";" as the previous byte:
            // three spaces become a space, "&#160;" and a space.
            if (previous == ' ') {
                result.Append("&#160;", 6);
                previous = ';';
            } else {
                result.Append(c);
                previous = c;
            }
            ++i;
        } else {
            // The text is zero-terminated, so decoding stops inside it.
            uint32_t codePoint;
            uint32_t count = UTF8::Decode(m_buffer + i, codePoint);
            // A byte that starts no valid sequence stands for its own value: a lone 0xE9 becomes
            // "&#233;", the same as the two-byte UTF-8 form of that character.
            if (count == 0) {
                codePoint = byte;
                count = 1;
            }
            result.Append("&#", 2);
            result.AppendDecimal(codePoint);
            result.Append(';');
            previous = ';';
            i += count;
        }
    }
    if (!result.HasFailed()) SetBytes(result.GetBytes(), result.GetLength());
}

// Copies the text between references in runs: copied marks the end of what the result already
// covers, scan where the search for the next "&" goes on. A reference that is not recognised moves
// scan alone and so stays in the text.
void String::DecodeHTML() {
    if (m_size <= 2) return;
    const uint32_t length = m_size - 1;
    const char* text = m_buffer;
    TextBuilder result;
    bool changed = false;
    uint32_t copied = 0;
    uint32_t scan = 0;
    while (scan < length) {
        const char* amp = static_cast<const char*>(std::memchr(text + scan, '&', length - scan));
        if (amp == nullptr) break;
        const uint32_t at = static_cast<uint32_t>(amp - text);
        // Resuming right after the "&" lets the second one in "&&lt;" still be found.
        scan = at + 1;
        // A reference ends with a ";" among the seven bytes after the "&".
        const uint32_t windowEnd = at + 8 < length ? at + 8 : length;
        // The window leaves room for five decimal digits: "&#65535;" is read, while "&#128512;"
        // stays as it is.
        const char* semicolon = static_cast<const char*>(std::memchr(text + at + 1, ';', windowEnd - at - 1));
        if (semicolon == nullptr) continue;
        const uint32_t semicolonAt = static_cast<uint32_t>(semicolon - text);
        const char* name = text + at + 1;
        char bytes[4];
        uint32_t byteCount = 0;
        uint32_t referenceEnd;  // one past the last byte replaced
        // Gives a plain space instead of byte 160, which undoes what EncodeHTML does to runs of
        // spaces.
        if (semicolonAt == at + 5 && std::memcmp(name, "#160", 4) == 0) {
            bytes[byteCount++] = ' ';
            referenceEnd = semicolonAt + 1;
        } else if (name[0] == '#') {
            // Decimal only, as strtoul reads it: "&#x41;" reads as 0 and leaves nothing.
            const unsigned long value = std::strtoul(name + 1, nullptr, 10);
            // Values up to 254 become one raw byte, larger ones UTF-8: "&#233;" gives the single
            // byte 0xE9, "&#8364;" a three-byte sequence.
            if (value >= 1 && value <= 254) {
                bytes[byteCount++] = static_cast<char>(value);
            } else if (value >= 255 && value <= UTF8::kMaxCodePoint) {
                byteCount = UTF8::Encode(static_cast<uint32_t>(value), bytes);
            }
            // The reference is removed even when its value gave no bytes, as with 0 or a number
            // above the largest code point.
            referenceEnd = semicolonAt + 1;
        } else {
            const NamedEntity* entity = nullptr;
            uint32_t nameLength = 0;
            for (const NamedEntity& candidate : kNamedEntities) {
                nameLength = static_cast<uint32_t>(std::strlen(candidate.name));
                // The length test keeps memcmp inside the text. Only the start has to match, so
                // the name may end before the ";".
                if (nameLength <= length - at - 1 && std::memcmp(name, candidate.name, nameLength) == 0) {
                    entity = &candidate;
                    break;
                }
            }
            if (entity == nullptr) continue;
            bytes[byteCount++] = static_cast<char>(entity->byte);
            // The ";" goes with the name only when it follows at once: "&ltx;" keeps its "x".
            referenceEnd = at + 1 + nameLength;
            // For "&lt;" at 0 the name ends at 3, where the ";" stands, so the end moves to 4.
            if (referenceEnd == semicolonAt) ++referenceEnd;
        }
        result.Append(text + copied, at - copied);
        result.Append(bytes, byteCount);
        copied = referenceEnd;
        // Decoded bytes are not read again: "&amp;lt;" becomes "&lt;" and no further.
        scan = referenceEnd;
        changed = true;
    }
    if (!changed) return;
    result.Append(text + copied, length - copied);
    if (!result.HasFailed()) SetBytes(result.GetBytes(), result.GetLength());
}

// Replaces each notation in the text by the UTF-8 form of its number. With "U+%4x", "aU+0041b"
// becomes "aAb": the width stops the number before the "b", which is a hex digit too.
String String::EncodeUTF8(const char* pattern) const {
    char conversion = 'd';
    if (pattern == nullptr || !IsCodePointNotation(pattern, conversion)) {
        Log::WarningF(kLogCategoryNone,
                      "String::EncodeUTF8: refused pattern \"%s\" (literal text around one integer conversion "
                      "is expected)",
                      pattern ? pattern : "(null)");
        // A refused pattern gives back the text unchanged.
        return *this;
    }
    if (m_size <= 1) return String();
    char format[kMaxNotationLength + 3];
    // The added %n stores how many bytes were read, and sscanf reaches it only when everything
    // before it matched, including literal text after the number.
    std::snprintf(format, sizeof(format), "%s%%n", pattern);
    const bool isSigned = conversion == 'd' || conversion == 'i';
    // sscanf reads a window of the text, so that each try costs the window rather than the whole text. A
    // notation longer than the window cannot match.
    char window[2 * kMaxNotationLength + 2];
    const uint32_t length = m_size - 1;
    TextBuilder result;
    // With a literal first byte, only the positions holding it can start a notation.
    const char lead = pattern[0] != '%' && !TextIsSpace(pattern[0]) ? pattern[0] : '\0';
    for (uint32_t p = 0; p < length;) {
        // A pattern starting with "%" or white space leaves lead at zero and is tried at each
        // position: sscanf skips white space before a number, and white space in a format also
        // matches none at all.
        if (lead != '\0' && m_buffer[p] != lead) {
            result.Append(m_buffer[p]);
            ++p;
            continue;
        }
        const uint32_t windowLength = length - p < sizeof(window) - 1 ? length - p : sizeof(window) - 1;
        MemoryCopy(window, m_buffer + p, windowLength);
        window[windowLength] = '\0';
        int consumed = -1;
        int converted;
        uint32_t codePoint;
        // sscanf stores through a pointer whose type must fit the conversion: int for %d and %i,
        // unsigned for the others.
        if (isSigned) {
            int value = 0;
            converted = std::sscanf(window, format, &value, &consumed);
            codePoint = static_cast<uint32_t>(value);
        } else {
            unsigned value = 0;
            converted = std::sscanf(window, format, &value, &consumed);
            codePoint = value;
        }
        // converted alone would also accept a number whose following literal text is absent;
        // consumed is still -1 in that case.
        if (converted >= 1 && consumed > 0) {
            char bytes[4];
            const uint32_t count = UTF8::Encode(codePoint, bytes);
            // Code point 0 and values that UTF8::Encode gives no bytes for vanish from the result,
            // as the notation is skipped either way.
            if (count > 0 && bytes[0] != '\0') result.Append(bytes, count);
            p += static_cast<uint32_t>(consumed);
        } else {
            result.Append(m_buffer[p]);
            ++p;
        }
    }
    String encoded;
    // If memory ran out, the result is a default-built String, not a copy of the text.
    if (!result.HasFailed()) encoded.SetBytes(result.GetBytes(), result.GetLength());
    return encoded;
}

}  // namespace EngineCore
}  // namespace Nalvora
