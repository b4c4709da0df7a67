// String pattern matching: "*" wildcards, and the first match of a script-style pattern (PatternMatcher).
#include <cstddef>
#include <cstring>

#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Text/PatternMatcher.h"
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

// Steps of one search (PatternMatcher): repetitions within repetitions backtrack in time that grows as a power of
// the subject's length, so a search that needs more gives up as too complex, within a small fraction of a second,
// instead of holding its caller.
constexpr uint64_t kMaxMatchSteps = 10000000;

}  // namespace

bool String::FindPattern(const char* pattern, uint32_t& matchStart, uint32_t& matchEnd, uint32_t start,
                         uint32_t end) const {
    if (pattern == nullptr || pattern[0] == '\0' || m_size <= 1 || start >= m_size) return false;
    if (end == kEnd || end >= m_size) end = m_size - 1;
    if (end < start) return false;
    const bool anchored = pattern[0] == '^';
    const char* p = pattern + (anchored ? 1 : 0);
    PatternMatcher matcher(m_buffer, m_buffer + end, p, p + std::strlen(p));
    matcher.SetLookBehindAllowed(true);
    matcher.SetStepLimit(kMaxMatchSteps);
    const char* s = m_buffer + start;
    const char* result = matcher.Find(s, anchored);
    if (result == nullptr) {
        if (matcher.HasFailed()) Log::Warning(kLogCategoryNone, PatternMatcher::GetWarningText(matcher.GetError()));
        return false;
    }
    matchStart = static_cast<uint32_t>(s - m_buffer);
    matchEnd = static_cast<uint32_t>(result - m_buffer);
    return true;
}

}  // namespace EngineCore
}  // namespace Nalvora
