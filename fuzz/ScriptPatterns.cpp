// Takes arbitrary bytes as calls of string.find, string.gfind, string.gsub and string.rep: a subject, a pattern and a
// replacement text from the input (zeros included), a start position (negative ones too), plain searches, gsub's
// replacement as text, table, function or number with a count (or none), gfind's iterations. Each call runs through the string
// package (the engine's bounded matcher, with a small step limit) and, unless the package gave the work up as too
// much (its step limit or a nesting too deep), through the interpreter's own string library in a state of its own:
// both must give the same results and the same errors.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <lua.hpp>

#include "EngineCore/HighLevel/AI/AIEngine.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_String.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameFactory.h"
#include "EngineCore/Kernel/Kernel.h"
#include "FuzzGame.h"

using namespace Nalvora::EngineCore;

// The harness's names, its entry points too, in a namespace of its own: the test build compiles it in one unit
// with other harnesses.
namespace ScriptPatternsHarness {

constexpr size_t kMaxSubject = 4096;
constexpr size_t kMaxPattern = 512;
constexpr int kMaxIterations = 64;

// The replacement table and function of gsub, the same in both states.
const char kReplacements[] =
    "PatternTable = { a = 'A', b = 1, c = false, ['1'] = 'one', d = { } }\n"
    "function PatternFunction ( a, b )\n"
    "    if a == 'c' then return nil end\n"
    "    if a == 'd' then return 5 end\n"
    "    if a == 'e' then return { } end\n"
    "    return tostring ( a ) .. '|' .. tostring ( b )\n"
    "end\n";

Game* game = nullptr;
lua_State* stock = nullptr;

void Release() {
    if (stock != nullptr) lua_close(stock);
    Kernel::GetInstance()->SetCurrentGame(nullptr);
    game->Release();
}

struct Call {
    uint8_t operation;
    int start;
    int count;
    bool isPlain;
    uint8_t replacementKind;
    std::string subject;
    std::string pattern;
    std::string replacement;
};

// The values from index `first` to the top, each as type:value.
std::string ShowValues(lua_State* lua, int first) {
    std::string shown;
    char number[64];
    for (int i = first; i <= lua_gettop(lua); ++i) {
        switch (lua_type(lua, i)) {
            case LUA_TNUMBER:
                std::snprintf(number, sizeof(number), "n:%.17g|", lua_tonumber(lua, i));
                shown += number;
                break;
            case LUA_TSTRING: {
                size_t length = 0;
                const char* text = lua_tolstring(lua, i, &length);
                shown += "s:" + std::string(text, length) + "|";
                break;
            }
            default:
                shown += std::string(lua_typename(lua, lua_type(lua, i))) + "|";
                break;
        }
    }
    return shown;
}

std::string ShowFailure(lua_State* lua) {
    size_t length = 0;
    const char* message = lua_tolstring(lua, -1, &length);
    return "error:" + (message != nullptr ? std::string(message, length) : std::string("?"));
}

void PushReplacement(lua_State* lua, const Call& call) {
    switch (call.replacementKind % 4) {
        case 0: lua_pushlstring(lua, call.replacement.data(), call.replacement.size()); break;
        case 1: lua_getglobal(lua, "PatternTable"); break;
        case 2: lua_getglobal(lua, "PatternFunction"); break;
        default: lua_pushnumber(lua, call.count); break;
    }
}

// Runs the call in the state and shows what it gave.
std::string Run(lua_State* lua, const Call& call) {
    static const char* const kNames[] = {"find", "gfind", "gsub", "rep"};
    lua_settop(lua, 0);
    lua_getglobal(lua, "string");
    lua_getfield(lua, -1, kNames[call.operation % 4]);
    lua_remove(lua, -2);
    int arguments = 2;
    lua_pushlstring(lua, call.subject.data(), call.subject.size());
    if (call.operation % 4 == 3) {
        lua_pushinteger(lua, call.count);
    } else {
        lua_pushlstring(lua, call.pattern.data(), call.pattern.size());
    }
    if (call.operation % 4 == 0) {
        lua_pushinteger(lua, call.start);
        lua_pushboolean(lua, call.isPlain);
        arguments = 4;
    } else if (call.operation % 4 == 2) {
        PushReplacement(lua, call);
        // -1 leaves the count out: every match is replaced.
        if (call.count == -1) {
            lua_pushnil(lua);
        } else {
            lua_pushinteger(lua, call.count);
        }
        arguments = 4;
    }
    if (lua_pcall(lua, arguments, LUA_MULTRET, 0) != 0) return ShowFailure(lua);
    if (call.operation % 4 != 1) return ShowValues(lua, 1);
    // gfind: its iterator, called until it finds nothing or fails.
    std::string shown;
    const int iterator = lua_gettop(lua);
    for (int i = 0; i < kMaxIterations; ++i) {
        lua_settop(lua, iterator);
        lua_pushvalue(lua, iterator);
        if (lua_pcall(lua, 0, LUA_MULTRET, 0) != 0) return shown + ShowFailure(lua);
        if (lua_gettop(lua) == iterator) return shown + "end";
        shown += ShowValues(lua, iterator + 1) + ";";
    }
    return shown;
}

// Whether the package gave the call up as too much work, where the interpreter's own library may run for good.
bool IsGivenUp(const std::string& shown) {
    return shown.find("error:string.") != std::string::npos || shown.find("error:pattern too complex") != std::string::npos;
}

// The bytes one at a time, 0 past the end.
struct Reader {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    uint8_t Next() { return at < size ? data[at++] : 0; }
    std::string Take(size_t length, size_t limit) {
        if (length > limit) length = limit;
        if (length > size - at) length = size - at;
        std::string bytes(reinterpret_cast<const char*>(data + at), length);
        at += length;
        return bytes;
    }
};

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    game = FuzzSupport::StartGame();
    if (!game->GetAIEngine()->RegisterPackage(&AIScriptAPI_String::GetInstance())) std::abort();
    AIScriptAPI_String::SetPatternStepLimit(200000);
    AIScriptAPI_String::SetRepeatLimit(64);
    if (luaL_dostring(game->GetAIEngine()->GetLuaState(), kReplacements) != 0) std::abort();
    stock = luaL_newstate();
    if (stock == nullptr) std::abort();
    lua_pushcfunction(stock, luaopen_base);
    lua_call(stock, 0, 0);
    lua_pushcfunction(stock, luaopen_string);
    lua_call(stock, 0, 0);
    if (luaL_dostring(stock, kReplacements) != 0) std::abort();
    std::atexit(Release);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Reader reader{data, size};
    Call call;
    const uint8_t flags = reader.Next();
    call.operation = flags & 3;
    call.isPlain = (flags & 4) != 0;
    call.replacementKind = static_cast<uint8_t>(flags >> 3);
    call.start = static_cast<int8_t>(reader.Next());
    call.count = static_cast<int8_t>(reader.Next());
    const size_t subjectLength = reader.Next() | static_cast<size_t>(reader.Next()) << 8;
    call.subject = reader.Take(subjectLength, kMaxSubject);
    const size_t patternLength = reader.Next() | static_cast<size_t>(reader.Next()) << 8;
    call.pattern = reader.Take(patternLength, kMaxPattern);
    call.replacement = reader.Take(size, kMaxPattern);

    lua_State* engine = game->GetAIEngine()->GetLuaState();
    const std::string shown = Run(engine, call);
    lua_settop(engine, 0);
    if (IsGivenUp(shown)) return 0;
    const std::string expected = Run(stock, call);
    lua_settop(stock, 0);
    if (shown != expected) {
        std::fprintf(stderr, "package: %s\ninterpreter: %s\n", shown.c_str(), expected.c_str());
        std::abort();
    }
    return 0;
}

}  // namespace ScriptPatternsHarness
