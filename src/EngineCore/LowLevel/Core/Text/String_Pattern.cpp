// String pattern matching: "*" wildcards and script-style patterns with captures and frontiers.
#include <cstddef>
#include <cstring>

#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Text/String.h"
#include "EngineCore/LowLevel/Core/Text/TextBytes.h"

namespace Nalvora {
namespace EngineCore {

// Iterative form of the wildcard match: on a mismatch after a "*", the star takes one more byte. It accepts
// exactly the texts a recursive try-every-position search accepts, in O(text x pattern) time, so that no
// pattern from a script can make it run for long.
bool String::MatchesWildcard(const char* pattern, uint32_t start, bool caseSensitive) const {
    if (pattern == nullptr || pattern[0] == '\0' || m_size <= 1) return false;
    const uint32_t length = m_size - 1;
    if (start > length) return false;
    const char* text = m_buffer + start;
    const char* const textEnd = m_buffer + length;
    const char* p = pattern;
    const char* starResume = nullptr;  // the pattern byte after the last run of stars
    const char* textResume = nullptr;  // where that star's run of bytes currently ends
    while (text < textEnd) {
        if (*p == '*') {
            while (*p == '*') ++p;
            if (*p == '\0') return true;
            starResume = p;
            textResume = text;
        } else if (*p != '\0' && TextBytesEqual(*text, *p, caseSensitive)) {
            ++p;
            ++text;
        } else if (starResume != nullptr) {
            p = starResume;
            text = ++textResume;
        } else {
            return false;
        }
    }
    while (*p == '*') ++p;
    return *p == '\0';
}

namespace {

using std::ptrdiff_t;

constexpr int kMaxCaptures = 32;
constexpr ptrdiff_t kCaptureUnfinished = -1;
constexpr ptrdiff_t kCapturePosition = -2;
// Nesting of the matcher's recursion (one level per capture, repetition or optional item being tried);
// deeper patterns are refused so that no pattern can exhaust the stack.
constexpr int kMaxMatchDepth = 200;
// Tries of one search (each entry of the matcher): repetitions within repetitions backtrack in time that
// grows as a power of the subject's length, so a search that needs more gives up as too complex, within
// a small fraction of a second, instead of holding its caller (a script call's time budget cannot stop it).
constexpr uint32_t kMaxMatchSteps = 10000000;

const char kEndsWithEscape[] = "malformed pattern (ends with `%')";
const char kMissingBracket[] = "malformed pattern (missing `]')";
const char kUnbalanced[] = "unbalanced pattern";
const char kMissingFrontierSet[] = "missing `[' or `(' after `%f' in pattern";
const char kMissingParenthesis[] = "malformed pattern (missing `)')";
const char kInvalidCapture[] = "invalid capture index";
const char kTooManyCaptures[] = "too many captures";
const char kTooComplex[] = "pattern too complex";

struct MatchState {
    const char* subjectStart;
    const char* subjectEnd;
    // Set while a look-behind runs: a match must end exactly here.
    const char* requiredEnd;
    int level;
    int depth;
    uint32_t steps;
    // A malformed pattern was reported: every pending try gives up.
    bool failed;
    struct {
        const char* start;
        ptrdiff_t length;
    } capture[kMaxCaptures];
};

const char* Match(MatchState& ms, const char* s, const char* p, const char* pEnd);

const char* Malformed(MatchState& ms, const char* message) {
    if (!ms.failed) Log::Warning(kLogCategoryNone, message);
    ms.failed = true;
    return nullptr;
}

bool MatchClass(unsigned char c, char classByte) {
    const char ch = static_cast<char>(c);
    bool result;
    switch (classByte | 0x20) {  // lower case of a letter
        case 'a': result = TextIsAlpha(ch); break;
        case 'c': result = TextIsControl(ch); break;
        case 'd': result = TextIsDigit(ch); break;
        case 'l': result = TextIsLower(ch); break;
        case 'p': result = TextIsPunct(ch); break;
        case 's': result = TextIsSpace(ch); break;
        case 'u': result = TextIsUpper(ch); break;
        case 'w': result = TextIsAlnum(ch); break;
        case 'x': result = TextIsHexDigit(ch); break;
        case 'z': result = c == 0; break;
        default: return static_cast<unsigned char>(classByte) == c;
    }
    return TextIsUpper(classByte) ? !result : result;
}

// p is the "[" of a set whose closing "]" is at last.
bool MatchSet(unsigned char c, const char* p, const char* last) {
    bool inSet = true;
    if (p[1] == '^') {
        inSet = false;
        ++p;
    }
    while (++p < last) {
        if (*p == '%') {
            ++p;
            if (MatchClass(c, *p)) return inSet;
        } else if (p[1] == '-' && p + 2 < last) {
            p += 2;
            if (static_cast<unsigned char>(p[-2]) <= c && c <= static_cast<unsigned char>(*p)) return inSet;
        } else if (static_cast<unsigned char>(*p) == c) {
            return inSet;
        }
    }
    return !inSet;
}

// The end of the single-byte item at p; null (with a warning) when the item is malformed.
const char* ItemEnd(MatchState& ms, const char* p, const char* pEnd) {
    const char c = *p++;
    if (c == '%') {
        if (p >= pEnd) return Malformed(ms, kEndsWithEscape);
        return p + 1;
    }
    if (c == '[') {
        if (p < pEnd && *p == '^') ++p;
        // The first member is taken whatever it is, so "[]]" holds "]".
        for (;;) {
            if (p >= pEnd) return Malformed(ms, kMissingBracket);
            const char member = *p++;
            if (member == '%' && p < pEnd) ++p;
            if (p >= pEnd) return Malformed(ms, kMissingBracket);
            if (*p == ']') return p + 1;
        }
    }
    return p;
}

bool SingleMatch(const char* s, const char* p, const char* itemEnd) {
    const unsigned char c = static_cast<unsigned char>(*s);
    switch (*p) {
        case '.': return true;
        case '%': return MatchClass(c, p[1]);
        case '[': return MatchSet(c, p, itemEnd - 1);
        default: return static_cast<unsigned char>(*p) == c;
    }
}

const char* MatchBalance(MatchState& ms, const char* s, const char* p, const char* pEnd) {
    if (p + 1 >= pEnd) return Malformed(ms, kUnbalanced);
    if (s >= ms.subjectEnd || *s != p[0]) return nullptr;
    const char open = p[0];
    const char close = p[1];
    int depth = 1;
    while (++s < ms.subjectEnd) {
        if (*s == close) {
            if (--depth == 0) return s + 1;
        } else if (*s == open) {
            ++depth;
        }
    }
    return nullptr;
}

const char* MaxExpand(MatchState& ms, const char* s, const char* p, const char* itemEnd, const char* pEnd) {
    ptrdiff_t count = 0;
    while (s + count < ms.subjectEnd && SingleMatch(s + count, p, itemEnd)) ++count;
    for (; count >= 0; --count) {
        if (const char* result = Match(ms, s + count, itemEnd + 1, pEnd)) return result;
        if (ms.failed) return nullptr;
    }
    return nullptr;
}

const char* MinExpand(MatchState& ms, const char* s, const char* p, const char* itemEnd, const char* pEnd) {
    for (;;) {
        if (const char* result = Match(ms, s, itemEnd + 1, pEnd)) return result;
        if (ms.failed) return nullptr;
        if (s < ms.subjectEnd && SingleMatch(s, p, itemEnd)) {
            ++s;
        } else {
            return nullptr;
        }
    }
}

const char* StartCapture(MatchState& ms, const char* s, const char* p, const char* pEnd, ptrdiff_t what) {
    if (ms.level >= kMaxCaptures) return Malformed(ms, kTooManyCaptures);
    ms.capture[ms.level].start = s;
    ms.capture[ms.level].length = what;
    ++ms.level;
    const char* result = Match(ms, s, p, pEnd);
    if (result == nullptr) --ms.level;
    return result;
}

const char* EndCapture(MatchState& ms, const char* s, const char* p, const char* pEnd) {
    int open = ms.level - 1;
    while (open >= 0 && ms.capture[open].length != kCaptureUnfinished) --open;
    if (open < 0) return Malformed(ms, kInvalidCapture);
    ms.capture[open].length = s - ms.capture[open].start;
    const char* result = Match(ms, s, p, pEnd);
    if (result == nullptr) ms.capture[open].length = kCaptureUnfinished;
    return result;
}

const char* MatchCapture(MatchState& ms, const char* s, char digit) {
    const int index = digit - '1';
    if (index < 0 || index >= ms.level || ms.capture[index].length == kCaptureUnfinished) {
        return Malformed(ms, kInvalidCapture);
    }
    const ptrdiff_t length = ms.capture[index].length;
    if (length == kCapturePosition) return nullptr;  // a position holds no text to repeat
    if (ms.subjectEnd - s >= length && std::memcmp(ms.capture[index].start, s, static_cast<size_t>(length)) == 0) {
        return s + length;
    }
    return nullptr;
}

// True when some part of the subject that ends at s matches the inner pattern [p, pEnd).
bool LookBehind(MatchState& ms, const char* s, const char* p, const char* pEnd) {
    if (p == pEnd) return true;
    const char* savedEnd = ms.subjectEnd;
    const char* savedRequiredEnd = ms.requiredEnd;
    const int savedLevel = ms.level;
    ms.subjectEnd = s;
    ms.requiredEnd = s;
    bool found = false;
    for (const char* begin = ms.subjectStart; begin <= s && !found && !ms.failed; ++begin) {
        ms.level = savedLevel;
        found = Match(ms, begin, p, pEnd) != nullptr;
    }
    ms.subjectEnd = savedEnd;
    ms.requiredEnd = savedRequiredEnd;
    ms.level = savedLevel;
    return found && !ms.failed;
}

// "%f" at p (pointing after the "f"): the set form or the parenthesised look-behind. Returns the pattern
// position after the item, or null when the frontier does not hold at s or the item is malformed.
const char* Frontier(MatchState& ms, const char* s, const char* p, const char* pEnd) {
    if (p < pEnd && *p == '[') {
        const char* itemEnd = ItemEnd(ms, p, pEnd);
        if (itemEnd == nullptr) return nullptr;
        const unsigned char previous = s == ms.subjectStart ? 0 : static_cast<unsigned char>(s[-1]);
        const unsigned char current = s < ms.subjectEnd ? static_cast<unsigned char>(*s) : 0;
        if (!MatchSet(previous, p, itemEnd - 1) && MatchSet(current, p, itemEnd - 1)) return itemEnd;
        return nullptr;
    }
    if (p < pEnd && *p == '(') {
        const char* close = p + 1;
        int depth = 1;
        while (close < pEnd) {
            if (*close == '%') {
                close += 2;
                continue;
            }
            if (*close == '(') {
                ++depth;
            } else if (*close == ')' && --depth == 0) {
                break;
            }
            ++close;
        }
        if (close >= pEnd) return Malformed(ms, kMissingParenthesis);
        if (!LookBehind(ms, s, p + 1, close)) return nullptr;
        return close + 1;
    }
    return Malformed(ms, kMissingFrontierSet);
}

struct DepthGuard {
    explicit DepthGuard(MatchState& state) : ms(state) { ++ms.depth; }
    ~DepthGuard() { --ms.depth; }
    MatchState& ms;
};

// The end of the match of [p, pEnd) at s, or null.
const char* Match(MatchState& ms, const char* s, const char* p, const char* pEnd) {
    if (ms.failed) return nullptr;
    DepthGuard guard(ms);
    if (ms.depth > kMaxMatchDepth || ++ms.steps > kMaxMatchSteps) return Malformed(ms, kTooComplex);
    for (;;) {
        if (p == pEnd) return ms.requiredEnd == nullptr || s == ms.requiredEnd ? s : nullptr;
        switch (*p) {
            case '(':
                if (p + 1 < pEnd && p[1] == ')') return StartCapture(ms, s, p + 2, pEnd, kCapturePosition);
                return StartCapture(ms, s, p + 1, pEnd, kCaptureUnfinished);
            case ')':
                return EndCapture(ms, s, p + 1, pEnd);
            case '%':
                if (p + 1 < pEnd) {
                    if (p[1] == 'b') {
                        s = MatchBalance(ms, s, p + 2, pEnd);
                        if (s == nullptr) return nullptr;
                        p += 4;
                        continue;
                    }
                    if (p[1] == 'f') {
                        p = Frontier(ms, s, p + 2, pEnd);
                        if (p == nullptr) return nullptr;
                        continue;
                    }
                    if (TextIsDigit(p[1])) {
                        s = MatchCapture(ms, s, p[1]);
                        if (s == nullptr) return nullptr;
                        p += 2;
                        continue;
                    }
                }
                break;
            case '$':
                if (p + 1 == pEnd) return s == ms.subjectEnd ? s : nullptr;
                break;
            default:
                break;
        }
        const char* itemEnd = ItemEnd(ms, p, pEnd);
        if (itemEnd == nullptr) return nullptr;
        const bool matches = s < ms.subjectEnd && SingleMatch(s, p, itemEnd);
        if (itemEnd < pEnd) {
            switch (*itemEnd) {
                case '?': {
                    if (matches) {
                        if (const char* result = Match(ms, s + 1, itemEnd + 1, pEnd)) return result;
                        if (ms.failed) return nullptr;
                    }
                    p = itemEnd + 1;
                    continue;
                }
                case '*': return MaxExpand(ms, s, p, itemEnd, pEnd);
                case '+': return matches ? MaxExpand(ms, s + 1, p, itemEnd, pEnd) : nullptr;
                case '-': return MinExpand(ms, s, p, itemEnd, pEnd);
                default: break;
            }
        }
        if (!matches) return nullptr;
        ++s;
        p = itemEnd;
    }
}

}  // namespace

bool String::FindPattern(const char* pattern, uint32_t& matchStart, uint32_t& matchEnd, uint32_t start,
                         uint32_t end) const {
    if (pattern == nullptr || pattern[0] == '\0' || m_size <= 1 || start >= m_size) return false;
    if (end == kEnd || end >= m_size) end = m_size - 1;
    if (end < start) return false;
    const bool anchored = pattern[0] == '^';
    const char* p = pattern + (anchored ? 1 : 0);
    const char* pEnd = pattern + std::strlen(pattern);
    MatchState ms;
    ms.subjectStart = m_buffer;
    ms.subjectEnd = m_buffer + end;
    ms.requiredEnd = nullptr;
    ms.failed = false;
    ms.steps = 0;
    const char* s = m_buffer + start;
    for (;;) {
        ms.level = 0;
        ms.depth = 0;
        if (const char* result = Match(ms, s, p, pEnd)) {
            matchStart = static_cast<uint32_t>(s - m_buffer);
            matchEnd = static_cast<uint32_t>(result - m_buffer);
            return true;
        }
        if (ms.failed || anchored || s >= ms.subjectEnd) return false;
        ++s;
    }
}

}  // namespace EngineCore
}  // namespace Nalvora
