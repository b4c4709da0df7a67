// The interpreter's string.find, string.gfind, string.gsub and string.rep as the string package carries them: the
// interpreter's arguments, results and errors, with the searches on the engine's bounded pattern matcher and the
// repetitions under a size limit, so that no single call can hold the frame. A call that meets a limit stops its
// whole script call (AIEngine::StopCall), which logs why once per frame.
#include <time.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include <lua.hpp>

#include "EngineCore/HighLevel/AI/AIEngine.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_String.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_StringFunctions.h"
#include "EngineCore/LowLevel/Core/Text/PatternMatcher.h"
#include "EngineCore/LowLevel/Core/Text/TextBytes.h"

namespace Nalvora {
namespace EngineCore {

namespace {

uint64_t g_patternStepLimit = AIScriptAPI_String::kDefaultPatternStepLimit;
uint64_t g_repeatLimitBytes = static_cast<uint64_t>(AIScriptAPI_String::kDefaultRepeatLimitKB) << 10;

// Bytes that make a find pattern a pattern; without any, find looks for the bytes themselves.
constexpr char kSpecials[] = "^$*+?.([%-";

// Room for the text of a limit that stops a call.
constexpr size_t kReasonSize = 128;

// Functions are all C code from here on: every error longjmps, so nothing below holds a destructor.

// The processor time the calling thread has used: the work's own time, which a loaded machine does not stretch
// (another process sharing the core slows the call down without bringing it nearer its cap).
uint64_t ThreadNanoseconds() {
    struct timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000000ull + static_cast<uint64_t>(now.tv_nsec);
}

// What the matcher's progress check of a script's call reads: the state, and since when the C function has worked
// without handing control back to the script (gsub's replacement functions run as script code, under the hook).
struct ScriptWork {
    lua_State* state;
    uint64_t startNs;
    // Set when script code ran since the last check: the next check starts the work's clock again instead of
    // reading it (so a replacement function costs no clock reading of its own).
    bool isRestarting;
    // Set when the work ran past its cap.
    bool isOverlong;
};

// Stops the matcher once the script call must stop or the work has gone on for longer than it may.
bool IsWorkStopping(void* context) {
    ScriptWork* work = static_cast<ScriptWork*>(context);
    if (AIEngine::IsCallOverrun(work->state)) return true;
    const uint64_t now = ThreadNanoseconds();
    if (work->isRestarting) {
        work->isRestarting = false;
        work->startNs = now;
    }
    work->isOverlong = now - work->startNs > AIScriptAPI_String::kMaxWorkMs * 1000000ull;
    return work->isOverlong;
}

// A matcher over a script's subject and pattern, bounded by the step limit, the call's budgets and the work's
// processor time.
PatternMatcher ScriptMatcher(ScriptWork& work, const char* subject, size_t subjectLength, const char* pattern) {
    work.startNs = ThreadNanoseconds();
    work.isRestarting = false;
    work.isOverlong = false;
    PatternMatcher matcher(subject, subject + subjectLength, pattern, pattern + std::strlen(pattern));
    matcher.SetStepLimit(g_patternStepLimit);
    matcher.SetProgressCheck(IsWorkStopping, &work);
    return matcher;
}

// Raises the error of a matcher that failed: the interpreter's own for a malformed pattern or one nested too
// deep; the call stopped for one that ran past its steps, its time or its call's budgets.
int RaiseMatchError(lua_State* state, const PatternMatcher& matcher, const ScriptWork& work, const char* function) {
    switch (matcher.GetError()) {
        case PatternMatcher::kErrorEndsWithEscape: return luaL_error(state, "malformed pattern (ends with '%%')");
        case PatternMatcher::kErrorMissingBracket: return luaL_error(state, "malformed pattern (missing ']')");
        case PatternMatcher::kErrorUnbalanced: return luaL_error(state, "unbalanced pattern");
        case PatternMatcher::kErrorMissingFrontier:
        case PatternMatcher::kErrorMissingParenthesis: return luaL_error(state, "missing '[' after '%%f' in pattern");
        case PatternMatcher::kErrorInvalidCapture: return luaL_error(state, "invalid capture index");
        case PatternMatcher::kErrorUnopenedCapture: return luaL_error(state, "invalid pattern capture");
        case PatternMatcher::kErrorTooManyCaptures: return luaL_error(state, "too many captures");
        case PatternMatcher::kErrorTooManySteps: {
            char reason[kReasonSize];
            std::snprintf(reason, sizeof(reason), "string.%s ran past its step limit (%llu steps)", function,
                          static_cast<unsigned long long>(g_patternStepLimit));
            return AIEngine::StopCall(state, reason);
        }
        case PatternMatcher::kErrorStopped: {
            if (!work.isOverlong) return AIEngine::StopCall(state, nullptr);
            char reason[kReasonSize];
            std::snprintf(reason, sizeof(reason), "string.%s worked for more than %u ms", function,
                          AIScriptAPI_String::kMaxWorkMs);
            return AIEngine::StopCall(state, reason);
        }
        case PatternMatcher::kErrorTooDeep:
        case PatternMatcher::kErrorNone: break;
    }
    return luaL_error(state, "pattern too complex");
}

// Pushes capture `index` of the match [s, e): the whole match as capture 0 of a pattern without captures, a
// position capture as its 1-based position.
void PushCapture(lua_State* state, const PatternMatcher& matcher, int index, const char* s, const char* e) {
    if (index >= matcher.GetCaptureCount()) {
        if (index != 0) luaL_error(state, "invalid capture index");
        lua_pushlstring(state, s, static_cast<size_t>(e - s));
        return;
    }
    const PatternMatcher::Capture& capture = matcher.GetCapture(index);
    if (capture.length == PatternMatcher::kCaptureUnfinished) luaL_error(state, "unfinished capture");
    if (capture.length == PatternMatcher::kCapturePosition) {
        lua_pushinteger(state, capture.start - matcher.GetSubject() + 1);
    } else {
        lua_pushlstring(state, capture.start, static_cast<size_t>(capture.length));
    }
}

// Pushes every capture of the match; the whole match (when s is given) for a pattern without captures.
int PushCaptures(lua_State* state, const PatternMatcher& matcher, const char* s, const char* e) {
    const int count = matcher.GetCaptureCount() == 0 && s != nullptr ? 1 : matcher.GetCaptureCount();
    luaL_checkstack(state, count, "too many captures");
    for (int i = 0; i < count; ++i) PushCapture(state, matcher, i, s, e);
    return count;
}

// A 1-based position that may count back from the end (-1 the last byte), held at 0.
ptrdiff_t RelativePosition(lua_Integer position, size_t length) {
    if (position < 0) position += static_cast<lua_Integer>(length) + 1;
    return position >= 0 ? static_cast<ptrdiff_t>(position) : 0;
}

// The iterator gfind answers: the subject, the pattern and the next start as its upvalues.
int GFindNext(lua_State* state) {
    size_t subjectLength = 0;
    const char* subject = lua_tolstring(state, lua_upvalueindex(1), &subjectLength);
    const char* pattern = lua_tostring(state, lua_upvalueindex(2));
    const size_t start = static_cast<size_t>(lua_tointeger(state, lua_upvalueindex(3)));
    if (start > subjectLength) return 0;
    ScriptWork work = {state, 0, false, false};
    PatternMatcher matcher = ScriptMatcher(work, subject, subjectLength, pattern);
    const char* s = subject + start;
    const char* e = matcher.Find(s, false);
    if (e == nullptr) return matcher.HasFailed() ? RaiseMatchError(state, matcher, work, "gfind") : 0;
    // An empty match moves on by one byte.
    lua_pushinteger(state, e - subject + (e == s ? 1 : 0));
    lua_replace(state, lua_upvalueindex(3));
    return PushCaptures(state, matcher, s, e);
}

// Appends the replacement text of gsub for the match [s, e): "%0" the match, "%1" to "%9" its captures, "%"
// before any other byte that byte (a "%" at the end appends the string's terminating zero, as the interpreter's
// does).
void AddReplacementText(lua_State* state, luaL_Buffer* buffer, const PatternMatcher& matcher, const char* s,
                        const char* e) {
    size_t length = 0;
    const char* text = lua_tolstring(state, 3, &length);
    for (size_t i = 0; i < length; ++i) {
        if (text[i] != '%') {
            luaL_addchar(buffer, text[i]);
            continue;
        }
        ++i;
        if (!TextIsDigit(text[i])) {
            luaL_addchar(buffer, text[i]);
        } else if (text[i] == '0') {
            luaL_addlstring(buffer, s, static_cast<size_t>(e - s));
        } else {
            PushCapture(state, matcher, text[i] - '1', s, e);
            luaL_addvalue(buffer);
        }
    }
}

// Appends gsub's replacement for the match [s, e): the text, or what the function answers for the captures or
// the table holds for the first capture; nil or false keep the match. The function's (or a metatable's) time is
// the script's: the work's clock starts again at the matcher's next check.
void AddReplacement(lua_State* state, luaL_Buffer* buffer, const PatternMatcher& matcher, ScriptWork& work,
                    const char* s, const char* e) {
    switch (lua_type(state, 3)) {
        case LUA_TFUNCTION: {
            lua_pushvalue(state, 3);
            const int count = PushCaptures(state, matcher, s, e);
            lua_call(state, count, 1);
            break;
        }
        case LUA_TTABLE:
            // A metatable's look-up may run script code too.
            PushCapture(state, matcher, 0, s, e);
            lua_gettable(state, 3);
            break;
        default:
            AddReplacementText(state, buffer, matcher, s, e);
            return;
    }
    work.isRestarting = true;
    if (!lua_toboolean(state, -1)) {
        lua_pop(state, 1);
        lua_pushlstring(state, s, static_cast<size_t>(e - s));
    } else if (!lua_isstring(state, -1)) {
        luaL_error(state, "invalid replacement value (a %s)", luaL_typename(state, -1));
    }
    luaL_addvalue(buffer);
}

}  // namespace

namespace StringPackage {

int Find(lua_State* state) {
    size_t subjectLength = 0;
    size_t patternLength = 0;
    const char* subject = luaL_checklstring(state, 1, &subjectLength);
    const char* pattern = luaL_checklstring(state, 2, &patternLength);
    ptrdiff_t start = RelativePosition(luaL_optinteger(state, 3, 1), subjectLength) - 1;
    if (start < 0) {
        start = 0;
    } else if (static_cast<size_t>(start) > subjectLength) {
        start = static_cast<ptrdiff_t>(subjectLength);
    }
    if (lua_toboolean(state, 4) || std::strpbrk(pattern, kSpecials) == nullptr) {
        // The bytes themselves, in linear time.
        const void* found = memmem(subject + start, subjectLength - static_cast<size_t>(start), pattern, patternLength);
        if (found == nullptr) {
            lua_pushnil(state);
            return 1;
        }
        const ptrdiff_t at = static_cast<const char*>(found) - subject;
        lua_pushinteger(state, at + 1);
        lua_pushinteger(state, at + static_cast<ptrdiff_t>(patternLength));
        return 2;
    }
    const bool isAnchored = pattern[0] == '^';
    ScriptWork work = {state, 0, false, false};
    PatternMatcher matcher = ScriptMatcher(work, subject, subjectLength, pattern + (isAnchored ? 1 : 0));
    const char* s = subject + start;
    const char* e = matcher.Find(s, isAnchored);
    if (e == nullptr) {
        if (matcher.HasFailed()) return RaiseMatchError(state, matcher, work, "find");
        lua_pushnil(state);
        return 1;
    }
    lua_pushinteger(state, s - subject + 1);
    lua_pushinteger(state, e - subject);
    return PushCaptures(state, matcher, nullptr, nullptr) + 2;
}

int GFind(lua_State* state) {
    luaL_checkstring(state, 1);
    luaL_checkstring(state, 2);
    lua_settop(state, 2);
    lua_pushinteger(state, 0);
    lua_pushcclosure(state, GFindNext, 3);
    return 1;
}

int GSub(lua_State* state) {
    size_t subjectLength = 0;
    const char* subject = luaL_checklstring(state, 1, &subjectLength);
    const char* pattern = luaL_checkstring(state, 2);
    const int replacementType = lua_type(state, 3);
    const int maxCount = luaL_optint(state, 4, static_cast<int>(subjectLength + 1));
    const bool isAnchored = pattern[0] == '^';
    luaL_argcheck(state,
                  replacementType == LUA_TNUMBER || replacementType == LUA_TSTRING ||
                      replacementType == LUA_TFUNCTION || replacementType == LUA_TTABLE,
                  3, "string/function/table expected");
    luaL_Buffer buffer;
    luaL_buffinit(state, &buffer);
    ScriptWork work = {state, 0, false, false};
    PatternMatcher matcher = ScriptMatcher(work, subject, subjectLength, pattern + (isAnchored ? 1 : 0));
    const char* s = subject;
    const char* const end = subject + subjectLength;
    int count = 0;
    while (count < maxCount) {
        const char* e = matcher.MatchAt(s);
        if (e != nullptr) {
            ++count;
            AddReplacement(state, &buffer, matcher, work, s, e);
        } else if (matcher.HasFailed()) {
            return RaiseMatchError(state, matcher, work, "gsub");
        }
        if (e != nullptr && e > s) {
            s = e;
        } else if (s < end) {
            luaL_addchar(&buffer, *s++);
        } else {
            break;
        }
        if (isAnchored) break;
    }
    luaL_addlstring(&buffer, s, static_cast<size_t>(end - s));
    luaL_pushresult(&buffer);
    lua_pushinteger(state, count);
    return 2;
}

int Repeat(lua_State* state) {
    size_t length = 0;
    const char* text = luaL_checklstring(state, 1, &length);
    const int count = luaL_checkint(state, 2);
    // Nothing repeated any number of times is nothing, answered at once rather than counted out.
    if (count <= 0 || length == 0) {
        lua_pushliteral(state, "");
        return 1;
    }
    if (g_repeatLimitBytes != 0 && static_cast<uint64_t>(count) > g_repeatLimitBytes / length) {
        char reason[kReasonSize];
        std::snprintf(reason, sizeof(reason), "string.rep asked for %d repetitions of %zu bytes, past its limit of "
                      "%llu bytes", count, length, static_cast<unsigned long long>(g_repeatLimitBytes));
        return AIEngine::StopCall(state, reason);
    }
    luaL_Buffer buffer;
    luaL_buffinit(state, &buffer);
    for (int i = 0; i < count; ++i) luaL_addlstring(&buffer, text, length);
    luaL_pushresult(&buffer);
    return 1;
}

}  // namespace StringPackage

void AIScriptAPI_String::SetPatternStepLimit(uint32_t steps) { g_patternStepLimit = steps; }

uint32_t AIScriptAPI_String::GetPatternStepLimit() { return static_cast<uint32_t>(g_patternStepLimit); }

void AIScriptAPI_String::SetRepeatLimit(uint32_t kilobytes) { g_repeatLimitBytes = static_cast<uint64_t>(kilobytes) << 10; }

uint32_t AIScriptAPI_String::GetRepeatLimit() { return static_cast<uint32_t>(g_repeatLimitBytes >> 10); }

}  // namespace EngineCore
}  // namespace Nalvora
