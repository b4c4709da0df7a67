// string.format ( "%5.1f|%d|%s", n, 42.9, "x" ) called from a Lua loop (the format text read byte by byte, three
// conversions each printed on its own under the "C" locale, the text built in Lua's buffer), beside a bare
// lua_CFunction that prints the same three values with one snprintf of the whole format and pushes the text,
// called from the same loop in the same Lua state.
#include <lua.hpp>

#include <cstdio>
#include <memory>
#include <string>

#include "EngineCore/HighLevel/AI/AIEngine.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_String.h"
#include "AIBenchGame.h"
#include "PairedBench.h"

using namespace Nalvora::EngineCore;

namespace {

// The bare function: the same values, the same text.
int BareFormat(lua_State* state) {
    char text[64];
    const int length = std::snprintf(text, sizeof(text), "%5.1f|%d|%s", lua_tonumber(state, 2),
                                     static_cast<int>(lua_tonumber(state, 3)), lua_tostring(state, 4));
    lua_pushlstring(state, text, length > 0 ? static_cast<size_t>(length) : 0);
    return 1;
}

// A game whose AI engine holds the string package, and the Lua loop that formats `calls` texts.
struct Host : AIBenchGame {
    Host() : AIBenchGame("function Bench.onTick ( ) end") {
        engine = game->GetAIEngine();
        lua = engine->GetLuaState();
        engine->RegisterPackage(&AIScriptAPI_String::GetInstance());
        lua_register(lua, "bareformat", BareFormat);
        luaL_dostring(lua,
                      "engineformat = string.format "
                      "function run ( format, n ) local s for i = 1, n do s = format ( '%5.1f|%d|%s', i % 100 + 0.25, "
                      "42.9, 'x' ) end return s end");
    }

    // The seconds of `calls` formats by the function (a global); negative on an error or when the last text is
    // not the expected one.
    double Run(const char* format, uint64_t calls) {
        lua_getglobal(lua, "run");
        lua_getglobal(lua, format);
        lua_pushnumber(lua, static_cast<lua_Number>(calls));
        const double start = PairedBench::ThreadSeconds();
        const int status = lua_pcall(lua, 2, 1, 0);
        const double seconds = PairedBench::ThreadSeconds() - start;
        const char* text = status == 0 ? lua_tostring(lua, -1) : nullptr;
        char expected[64];
        std::snprintf(expected, sizeof(expected), "%5.1f|42|x", static_cast<double>(calls % 100) + 0.25);
        const bool isRight = text != nullptr && std::string(text) == expected;
        lua_pop(lua, 1);
        return isRight ? seconds : -1.0;
    }

    AIEngine* engine;
    lua_State* lua;
};

}  // namespace

int main(int argc, char** argv) {
    PairedBench::Add(PairedBench::Comparison("string.format from Lua", "three conversions",
                                             "lua_CFunction with one snprintf", PairedBench::Goal::kAtMost, 2.0),
                     [] {
                         auto host = std::make_shared<Host>();
                         PairedBench::Sides sides;
                         sides.engine = [host](uint64_t calls) { return host->Run("engineformat", calls); };
                         sides.reference = [host](uint64_t calls) { return host->Run("bareformat", calls); };
                         return sides;
                     });
    return PairedBench::PairedMain(argc, argv);
}
