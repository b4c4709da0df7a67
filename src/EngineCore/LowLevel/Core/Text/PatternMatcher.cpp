// The engine's matcher of script-style patterns: recursive backtracking as the interpreter's, counted in steps and
// nesting so that every match ends within a fixed amount of work.
#include "EngineCore/LowLevel/Core/Text/PatternMatcher.h"

#include <cstring>

#include "EngineCore/LowLevel/Core/Text/TextBytes.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Bytes a repetition scans between two charges of its steps.
constexpr ptrdiff_t kScanBlock = 4096;

// An upper-case class letter is the complement of its lower-case one, so the switch folds the case
// and the return inverts the result: %D on '7' finds TextIsDigit true and answers false. A byte
// that is no class letter stands for itself and is compared unfolded, which is how %. or %] match
// literally.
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
    // A hit returns inSet at once and running out of members returns its opposite, so one loop
    // serves both kinds of set. With [^a-c], inSet is false: 'b' falls in the range and gives
    // false, 'z' meets no member and gives true.
    while (++p < last) {
        if (*p == '%') {
            ++p;
            if (MatchClass(c, *p)) return inSet;
        } else if (p[1] == '-' && p + 2 < last) {
            // A range needs its upper bound before the closing bracket; in [a-], p + 2 is last, so
            // 'a' and '-' are plain members.
            p += 2;
            if (static_cast<unsigned char>(p[-2]) <= c && c <= static_cast<unsigned char>(*p)) return inSet;
        } else if (static_cast<unsigned char>(*p) == c) {
            return inSet;
        }
    }
    return !inSet;
}

// Whether the byte is matched by the single-byte item [p, itemEnd).
bool SingleMatch(char byte, const char* p, const char* itemEnd) {
    const unsigned char c = static_cast<unsigned char>(byte);
    switch (*p) {
        case '.': return true;
        case '%': return MatchClass(c, p[1]);
        case '[': return MatchSet(c, p, itemEnd - 1);
        default: return static_cast<unsigned char>(*p) == c;
    }
}

}  // namespace

PatternMatcher::PatternMatcher(const char* subject, const char* subjectEnd, const char* pattern,
                               const char* patternEnd)
    : m_subjectStart(subject), m_subjectEnd(subjectEnd), m_pattern(pattern), m_patternEnd(patternEnd) {
    // A zero byte ends the pattern wherever it stands, whereas the subject is bounded by its end
    // pointer and may hold zeros, which %z matches.
    const void* zero = std::memchr(pattern, 0, static_cast<size_t>(patternEnd - pattern));
    if (zero != nullptr) m_patternEnd = static_cast<const char*>(zero);
}

const char* PatternMatcher::GetWarningText(Error error) {
    switch (error) {
        case kErrorNone: return nullptr;
        case kErrorEndsWithEscape: return "malformed pattern (ends with `%')";
        case kErrorMissingBracket: return "malformed pattern (missing `]')";
        case kErrorUnbalanced: return "unbalanced pattern";
        case kErrorMissingFrontier: return "missing `[' or `(' after `%f' in pattern";
        case kErrorMissingParenthesis: return "malformed pattern (missing `)')";
        case kErrorInvalidCapture:
        case kErrorUnopenedCapture: return "invalid capture index";
        case kErrorTooManyCaptures: return "too many captures";
        // A spent budget and a stop asked for by the progress check share the text after the
        // switch.
        case kErrorTooDeep:
        case kErrorTooManySteps:
        case kErrorStopped: break;
    }
    return "pattern too complex";
}

// The first error is kept and later ones are ignored. Null is also the plain answer for no match,
// so m_error is what tells the two apart.
const char* PatternMatcher::Fail(Error error) {
    if (m_error == kErrorNone) m_error = error;
    return nullptr;
}

// Adds to the running total and answers whether matching may go on; a caller that gets false must
// return null without trying alternatives. A limit of 0 means none.
bool PatternMatcher::Charge(uint64_t steps) {
    if (m_error != kErrorNone) return false;
    const uint64_t before = m_steps;
    m_steps += steps;
    if (m_stepLimit != 0 && m_steps > m_stepLimit) {
        Fail(kErrorTooManySteps);
        return false;
    }
    // The division tells whether this charge crossed a multiple of the interval: were it 1000,
    // going from 990 to 1010 changes the quotient from 0 to 1. The callback is asked once, however
    // many multiples a large charge passes, and stops the match by returning true.
    if (m_progressCheck != nullptr && before / kStepsBetweenChecks != m_steps / kStepsBetweenChecks &&
        m_progressCheck(m_progressContext)) {
        Fail(kErrorStopped);
        return false;
    }
    return true;
}

// Captures and nesting start afresh at each position, but m_steps and m_error carry over, so the
// step limit covers all the attempts of one Find together.
const char* PatternMatcher::MatchAt(const char* s) {
    if (m_error != kErrorNone) return nullptr;
    m_level = 0;
    m_depth = 0;
    return Match(s, m_pattern, m_patternEnd);
}

// On success s is left at the start of the match. The bound is tested after the attempt, so the
// empty tail at m_subjectEnd is tried too, where x* still matches. Match takes a ^ outside a set
// as a literal; anchoring comes from isAnchored alone.
const char* PatternMatcher::Find(const char*& s, bool isAnchored) {
    for (;;) {
        if (const char* end = MatchAt(s)) return end;
        if (m_error != kErrorNone || isAnchored || s >= m_subjectEnd) return nullptr;
        ++s;
    }
}

// The end of the single-byte item at p; null (with the error) when the item is malformed.
const char* PatternMatcher::ItemEnd(const char* p, const char* pEnd) {
    const char c = *p++;
    if (c == '%') {
        if (p >= pEnd) return Fail(kErrorEndsWithEscape);
        return p + 1;
    }
    if (c == '[') {
        if (p < pEnd && *p == '^') ++p;
        // The first member is taken whatever it is, so "[]]" holds "]".
        for (;;) {
            if (p >= pEnd) return Fail(kErrorMissingBracket);
            const char member = *p++;
            // An escaped byte is skipped with its %, so the first ] of [%]] does not close the
            // set. The skip may reach pEnd, hence the second bound test.
            if (member == '%' && p < pEnd) ++p;
            if (p >= pEnd) return Fail(kErrorMissingBracket);
            if (*p == ']') return p + 1;
        }
    }
    return p;
}

// Counts nesting from an opening delimiter at s: with %b() on "(a(b)c)d" the depth goes 1, 2, 1, 0
// and the end lies after the seventh byte.
const char* PatternMatcher::MatchBalance(const char* s, const char* p, const char* pEnd) {
    if (p + 1 >= pEnd) return Fail(kErrorUnbalanced);
    if (s >= m_subjectEnd || *s != p[0]) return nullptr;
    const char open = p[0];
    const char close = p[1];
    const char* const start = s;
    int depth = 1;
    const char* end = nullptr;
    while (++s < m_subjectEnd) {
        // The closer is tested first so that equal delimiters work: the second one ends the match
        // instead of nesting deeper.
        if (*s == close) {
            if (--depth == 0) {
                end = s + 1;
                break;
            }
        } else if (*s == open) {
            ++depth;
        }
    }
    if (!Charge(static_cast<uint64_t>(s - start))) return nullptr;
    return end;
}

// Takes as many repetitions as it can, then gives them back one by one until the rest of the
// pattern matches. For a*ab on "aaab" the count is 3; "ab" fails there, then matches at count 2.
const char* PatternMatcher::MaxExpand(const char* s, const char* p, const char* itemEnd, const char* pEnd) {
    const uint64_t cost = static_cast<uint64_t>(itemEnd - p);
    ptrdiff_t count = 0;
    for (bool isScanning = true; isScanning;) {
        const ptrdiff_t blockStart = count;
        while (s + count < m_subjectEnd && count - blockStart < kScanBlock && SingleMatch(s[count], p, itemEnd)) {
            ++count;
        }
        isScanning = count - blockStart == kScanBlock;
        // Each block pays the item's length for every byte taken plus one more test. Charging by
        // block lets the limit or the progress check interrupt a scan over a long subject.
        if (!Charge(cost * static_cast<uint64_t>(count - blockStart + 1))) return nullptr;
    }
    for (; count >= 0; --count) {
        if (const char* result = Match(s + count, itemEnd + 1, pEnd)) return result;
        if (m_error != kErrorNone) return nullptr;
    }
    return nullptr;
}

// Tries the rest of the pattern first and takes one more repetition only when that fails, so the
// shortest repetition wins.
const char* PatternMatcher::MinExpand(const char* s, const char* p, const char* itemEnd, const char* pEnd) {
    const uint64_t cost = static_cast<uint64_t>(itemEnd - p);
    for (;;) {
        if (const char* result = Match(s, itemEnd + 1, pEnd)) return result;
        if (m_error != kErrorNone || !Charge(cost)) return nullptr;
        if (s < m_subjectEnd && SingleMatch(*s, p, itemEnd)) {
            ++s;
        } else {
            return nullptr;
        }
    }
}

// The rest of the pattern is matched inside this call, so a failure can drop the capture again
// before the caller tries another alternative.
const char* PatternMatcher::StartCapture(const char* s, const char* p, const char* pEnd, ptrdiff_t what) {
    if (m_level >= kMaxCaptures) return Fail(kErrorTooManyCaptures);
    m_captures[m_level].start = s;
    m_captures[m_level].length = what;
    ++m_level;
    const char* result = Match(s, p, pEnd);
    if (result == nullptr) --m_level;
    return result;
}

// Closes the innermost capture still open; finished and position captures are passed over. In
// ((a)b) the first ) closes the second capture, the next one the first. A failure further on
// reopens it, as backtracking may close it elsewhere.
const char* PatternMatcher::EndCapture(const char* s, const char* p, const char* pEnd) {
    int open = m_level - 1;
    while (open >= 0 && m_captures[open].length != kCaptureUnfinished) --open;
    if (open < 0) return Fail(kErrorUnopenedCapture);
    m_captures[open].length = s - m_captures[open].start;
    const char* result = Match(s, p, pEnd);
    if (result == nullptr) m_captures[open].length = kCaptureUnfinished;
    return result;
}

const char* PatternMatcher::MatchCapture(const char* s, char digit) {
    const int index = digit - '1';
    // %0 gives index -1 and fails here, as does a reference to a capture not yet closed, whose
    // length is only a marker.
    if (index < 0 || index >= m_level || m_captures[index].length == kCaptureUnfinished) {
        return Fail(kErrorInvalidCapture);
    }
    const ptrdiff_t length = m_captures[index].length;
    if (length == kCapturePosition) return nullptr;  // a position holds no text to repeat
    if (m_subjectEnd - s < length || !Charge(static_cast<uint64_t>(length))) return nullptr;
    return std::memcmp(m_captures[index].start, s, static_cast<size_t>(length)) == 0 ? s + length : nullptr;
}

// True when some part of the subject that ends at s matches the inner pattern [p, pEnd).
bool PatternMatcher::LookBehind(const char* s, const char* p, const char* pEnd) {
    if (p == pEnd) return true;
    const char* savedEnd = m_subjectEnd;
    const char* savedRequiredEnd = m_requiredEnd;
    const int savedLevel = m_level;
    // With both ends at s, the inner pattern can neither read beyond s nor succeed by stopping
    // short of it. Both are restored below, which also lets look-behinds nest.
    m_subjectEnd = s;
    m_requiredEnd = s;
    bool found = false;
    for (const char* begin = m_subjectStart; begin <= s && !found && m_error == kErrorNone; ++begin) {
        // Captures made by the inner pattern are discarded after each attempt and at the end, so
        // they do not shift the numbering of the outer ones.
        m_level = savedLevel;
        found = Match(begin, p, pEnd) != nullptr;
    }
    m_subjectEnd = savedEnd;
    m_requiredEnd = savedRequiredEnd;
    m_level = savedLevel;
    return found && m_error == kErrorNone;
}

const char* PatternMatcher::Frontier(const char* s, const char* p, const char* pEnd) {
    if (p < pEnd && *p == '[') {
        const char* itemEnd = ItemEnd(p, pEnd);
        if (itemEnd == nullptr || !Charge(static_cast<uint64_t>(itemEnd - p))) return nullptr;
        // Outside the subject a zero byte is assumed, so %f[%a] matches before a letter at the
        // very start. The frontier consumes no subject; only the pattern position moves on.
        const unsigned char previous = s == m_subjectStart ? 0 : static_cast<unsigned char>(s[-1]);
        const unsigned char current = s < m_subjectEnd ? static_cast<unsigned char>(*s) : 0;
        if (!MatchSet(previous, p, itemEnd - 1) && MatchSet(current, p, itemEnd - 1)) return itemEnd;
        return nullptr;
    }
    if (m_isLookBehindAllowed && p < pEnd && *p == '(') {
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
        if (close >= pEnd) return Fail(kErrorMissingParenthesis);
        if (!LookBehind(s, p + 1, close)) return nullptr;
        return close + 1;
    }
    return Fail(kErrorMissingFrontier);
}

namespace {

// Match returns from many places; the destructor gives the level back on each of them.
struct DepthGuard {
    explicit DepthGuard(int& depth) : depth(depth) { ++depth; }
    ~DepthGuard() { --depth; }
    int& depth;
};

}  // namespace

// The end of the match of [p, pEnd) at s, or null.
const char* PatternMatcher::Match(const char* s, const char* p, const char* pEnd) {
    if (m_error != kErrorNone) return nullptr;
    DepthGuard guard(m_depth);
    if (m_depth > kMaxDepth) return Fail(kErrorTooDeep);
    if (!Charge(1)) return nullptr;
    for (;;) {
        // The equality test relies on p never stepping past pEnd, which ItemEnd and the helpers
        // check before they advance.
        if (p == pEnd) return m_requiredEnd == nullptr || s == m_requiredEnd ? s : nullptr;
        switch (*p) {
            case '(':
                if (p + 1 < pEnd && p[1] == ')') return StartCapture(s, p + 2, pEnd, kCapturePosition);
                return StartCapture(s, p + 1, pEnd, kCaptureUnfinished);
            case ')':
                return EndCapture(s, p + 1, pEnd);
            case '%':
                if (p + 1 < pEnd) {
                    if (p[1] == 'b') {
                        s = MatchBalance(s, p + 2, pEnd);
                        if (s == nullptr) return nullptr;
                        // MatchBalance has verified that both delimiters exist, so four bytes can
                        // be skipped.
                        p += 4;
                        continue;
                    }
                    if (p[1] == 'f') {
                        p = Frontier(s, p + 2, pEnd);
                        if (p == nullptr) return nullptr;
                        continue;
                    }
                    if (TextIsDigit(p[1])) {
                        s = MatchCapture(s, p[1]);
                        if (s == nullptr) return nullptr;
                        p += 2;
                        continue;
                    }
                }
                break;
            case '$':
                // Only a $ at the end of the pattern is an anchor; elsewhere it is matched as a
                // literal.
                if (p + 1 == pEnd) return s == m_subjectEnd ? s : nullptr;
                break;
            default:
                break;
        }
        const char* itemEnd = ItemEnd(p, pEnd);
        if (itemEnd == nullptr || !Charge(static_cast<uint64_t>(itemEnd - p))) return nullptr;
        const bool matches = s < m_subjectEnd && SingleMatch(*s, p, itemEnd);
        if (itemEnd < pEnd) {
            switch (*itemEnd) {
                case '?': {
                    if (matches) {
                        if (const char* result = Match(s + 1, itemEnd + 1, pEnd)) return result;
                        if (m_error != kErrorNone) return nullptr;
                    }
                    // Going on without the item needs no recursion, so only the attempt that takes
                    // it adds nesting.
                    p = itemEnd + 1;
                    continue;
                }
                case '*': return MaxExpand(s, p, itemEnd, pEnd);
                case '+': return matches ? MaxExpand(s + 1, p, itemEnd, pEnd) : nullptr;
                case '-': return MinExpand(s, p, itemEnd, pEnd);
                default: break;
            }
        }
        if (!matches) return nullptr;
        ++s;
        p = itemEnd;
    }
}

}  // namespace EngineCore
}  // namespace Nalvora
