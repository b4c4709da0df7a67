// Scanning routines of the XML parser over zero-terminated text.
#include "EngineCore/HighLevel/XML/XMLScan.h"

#include <cstring>

#include "EngineCore/LowLevel/Core/Text/TextBytes.h"

namespace Nalvora {
namespace EngineCore {

namespace {

inline unsigned char Fold(char c) { return static_cast<unsigned char>(TextToUpper(c)); }

// Compares the text at q with the first `length` characters of the pattern, escape characters in the text
// ignored (a doubled one standing for itself). 0 and the end of the match in *end, or the sign of the first
// difference (1 when the pattern's byte is the smaller).
int32_t MatchAt(const char* q, const char* pattern, uint32_t length, char escape, const char** end) {
    uint32_t i = 0;
    while (i < length) {
        char t = *q;
        if (t == '\0') return -1;  // the text ends first: its byte (0) is the smaller
        if (escape != '\0' && t == escape) {
            if (q[1] != escape) {
                ++q;
                continue;
            }
            q += 2;
        } else {
            ++q;
        }
        const unsigned char a = Fold(t);
        const unsigned char b = Fold(pattern[i]);
        if (a != b) return b < a ? 1 : -1;
        ++i;
    }
    if (end != nullptr) *end = q;
    return 0;
}

}  // namespace

const char* XMLSkipBlanks(const char* text) {
    if (text == nullptr) return nullptr;
    while (TextIsSpace(*text)) ++text;
    return text;
}

// The first byte of the text that is one of the stops (a zero-terminated set) or the end: the first bytes
// one by one (most spans are names and short values, where a library call costs more than the scan), then the
// C library's vectorised span scan.
inline const char* SpanToAny(const char* text, const char* stops) {
    uint64_t member[4] = {1, 0, 0, 0};  // a bit per byte value; the terminating zero always stops
    for (const char* s = stops; *s != '\0'; ++s) {
        const unsigned char c = static_cast<unsigned char>(*s);
        member[c >> 6] |= uint64_t(1) << (c & 63);
    }
    for (int i = 0; i < 32; ++i, ++text) {
        const unsigned char c = static_cast<unsigned char>(*text);
        if ((member[c >> 6] >> (c & 63)) & 1) return text;
    }
    return text + std::strcspn(text, stops);
}

const char* XMLFindChar(const char* text, char character, char escape) {
    if (text == nullptr) return nullptr;
    // Stops at the character, the escape character or the end.
    const char stops[3] = {character, escape, '\0'};
    for (;;) {
        text = SpanToAny(text, stops);
        if (*text == '\0' || escape == '\0' || *text != escape) return text;
        // An escape character (which wins over the character when they are the same): passed over together
        // with the character after it.
        if (text[1] == '\0') return text + 1;
        text += 2;
    }
}

const char* XMLFindFirstOf(const char* text, const char* set, char escape) {
    if (text == nullptr) return nullptr;
    // Without the escape character in the set the escape rule never applies: the C library's span scan
    // (vectorised) finds the first byte of the set, or the terminating zero.
    if (escape == '\0' || std::strchr(set, escape) == nullptr) return SpanToAny(text, set);
    // Byte table of the set: the scans run over every character of names and values.
    bool inSet[256] = {};
    for (const char* s = set; *s != '\0'; ++s) inSet[static_cast<unsigned char>(*s)] = true;
    const char* start = text;
    for (; *text != '\0'; ++text) {
        if (!inSet[static_cast<unsigned char>(*text)]) continue;
        if (escape != '\0' && *text == escape && (text == start || text[-1] != escape)) continue;
        return text;
    }
    return text;
}

const char* XMLFindTextSpan(const char* text, const char* pattern, uint32_t length, char escape,
                            const char** matchEnd) {
    if (text == nullptr) return nullptr;
    if (length == 0) {
        if (matchEnd != nullptr) *matchEnd = text;
        return text;
    }
    const unsigned char first = Fold(pattern[0]);
    for (; *text != '\0'; ++text) {
        if (escape != '\0' && *text == escape) continue;
        if (Fold(*text) != first) continue;
        if (MatchAt(text, pattern, length, escape, matchEnd) == 0) return text;
    }
    return text;
}

const char* XMLFindText(const char* text, const char* pattern, uint32_t length, char escape) {
    return XMLFindTextSpan(text, pattern, length, escape, nullptr);
}

const char* XMLFindTextZ(const char* text, const char* pattern, char escape) {
    if (pattern == nullptr) return text;
    return XMLFindText(text, pattern, static_cast<uint32_t>(std::strlen(pattern)), escape);
}

int32_t XMLCompareNoCase(const char* text, const char* prefix, uint32_t length, char escape) {
    if (text == nullptr) text = "";
    return MatchAt(text, prefix, length, escape, nullptr);
}

const char* XMLMatchPrefix(const char* text, const char* prefix, uint32_t length, char escape) {
    if (text == nullptr) return nullptr;
    const char* end = nullptr;
    return MatchAt(text, prefix, length, escape, &end) == 0 ? end : nullptr;
}

void XMLTrimRange(const char*& begin, const char*& end, bool trimBlanks) {
    if (begin == nullptr || end == nullptr || end <= begin) {
        end = begin;
        return;
    }
    auto isLineSpace = [](char c) { return c == '\t' || c == '\r' || c == '\n'; };
    while (end > begin && isLineSpace(end[-1])) --end;
    while (begin < end && isLineSpace(*begin)) ++begin;
    const char* p = begin;
    while (p < end && *p == ' ') ++p;
    if (p == end) {  // nothing but blanks
        end = begin;
        return;
    }
    if (trimBlanks) {
        begin = p;
        while (end > begin && end[-1] == ' ') --end;
    }
}

void XMLSetTextFromRange(const char* begin, const char* end, String& out, bool trimBlanks) {
    out.Empty();
    XMLTrimRange(begin, end, trimBlanks);
    if (begin != end) out.AppendBytes(static_cast<uint32_t>(end - begin), begin);
}

uint32_t XMLEscapedLength(char escape, const char* begin, const char* end) {
    if (begin == nullptr) return 0;
    uint32_t count = 0;
    for (const char* p = begin; (end == nullptr || p < end) && *p != '\0'; ++p) {
        if (escape != '\0' && *p == escape) {
            ++p;
            if ((end != nullptr && p >= end) || *p == '\0') break;
        }
        ++count;
    }
    return count;
}

char* XMLCopyUnescaped(char* destination, char escape, const char* begin, const char* end) {
    if (destination == nullptr) return nullptr;
    if (begin != nullptr) {
        for (const char* p = begin; (end == nullptr || p < end) && *p != '\0'; ++p) {
            if (escape != '\0' && *p == escape) {
                ++p;
                if ((end != nullptr && p >= end) || *p == '\0') break;
            }
            *destination++ = *p;
        }
    }
    *destination = '\0';
    return destination;
}

}  // namespace EngineCore
}  // namespace Nalvora
