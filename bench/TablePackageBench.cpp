// table.getAt called from a Lua loop on a table of 64 numbers (the handle kind-checked in the game's handle table,
// the index truncated and bounded, the element pushed by its type), beside a bare lua_CFunction that reads the
// same two arguments and pushes a float from a plain array, called from the same loop in the same Lua state.
#include <lua.hpp>

#include <memory>

#include "EngineCore/HighLevel/AI/AIEngine.h"
#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Table.h"
#include "AIBenchGame.h"
#include "PairedBench.h"

using namespace Nalvora::EngineCore;

namespace {

constexpr int kCount = 64;

struct Plain {
    float values[kCount];
};

// The bare function: its light userdata is the array.
int ReadPlain(lua_State* state) {
    const auto* plain = static_cast<const Plain*>(lua_touserdata(state, 1));
    const int index = static_cast<int>(lua_tonumber(state, 2));
    if (plain == nullptr || index < 0 || index >= kCount) {
        lua_pushnil(state);
    } else {
        lua_pushnumber(state, plain->values[index]);
    }
    return 1;
}

// A game whose AI engine holds the table package, a table of 64 numbers behind a handle, the same numbers in a
// plain array, and the Lua loop that sums `calls` reads.
struct Host : AIBenchGame {
    Host() : AIBenchGame("function Bench.onTick ( ) end") {
        engine = game->GetAIEngine();
        lua = engine->GetLuaState();
        engine->RegisterPackage(&AIScriptAPI_Table::GetInstance());
        for (int i = 0; i < kCount; ++i) {
            table.AddEmpty(1);
            table[static_cast<uint32_t>(i)].SetNumberValue(static_cast<float>(i));
            plain.values[i] = static_cast<float>(i);
        }
        lua_pushlightuserdata(lua, reinterpret_cast<void*>(static_cast<uintptr_t>(
                                       engine->CreateHandle(kAIHandleKindTable, &table, false))));
        lua_setglobal(lua, "hTable");
        lua_pushlightuserdata(lua, &plain);
        lua_setglobal(lua, "hPlain");
        lua_register(lua, "readplain", ReadPlain);
        luaL_dostring(lua,
                      "engineget = table.getAt "
                      "function run ( get, h, n ) local s = 0 for i = 1, n do s = s + get ( h, i % 64 ) end return s end");
    }
    ~Host() { engine->EndCall(); }

    // The seconds of `calls` reads through the getter (a global) on the handle (a global); negative on an error or
    // when the sum is not the one the numbers give.
    double Run(const char* getter, const char* handle, uint64_t calls) {
        lua_getglobal(lua, "run");
        lua_getglobal(lua, getter);
        lua_getglobal(lua, handle);
        lua_pushnumber(lua, static_cast<lua_Number>(calls));
        const double start = PairedBench::ThreadSeconds();
        const int status = lua_pcall(lua, 3, 1, 0);
        const double seconds = PairedBench::ThreadSeconds() - start;
        double expected = 0.0;
        for (uint64_t i = 1; i <= calls; ++i) expected += static_cast<double>(i % kCount);
        const bool isSummed = status == 0 && lua_tonumber(lua, -1) == expected;
        lua_pop(lua, 1);
        return isSummed ? seconds : -1.0;
    }

    AIEngine* engine;
    lua_State* lua;
    AIVariableArray table;
    Plain plain;
};

}  // namespace

int main(int argc, char** argv) {
    PairedBench::Add(PairedBench::Comparison("table.getAt from Lua", "a table of 64 numbers",
                                             "lua_CFunction reading a float array"),
                     [] {
                         auto host = std::make_shared<Host>();
                         PairedBench::Sides sides;
                         sides.engine = [host](uint64_t calls) { return host->Run("engineget", "hTable", calls); };
                         sides.reference = [host](uint64_t calls) { return host->Run("readplain", "hPlain", calls); };
                         return sides;
                     });
    return PairedBench::PairedMain(argc, argv);
}
