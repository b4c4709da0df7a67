// One AI handler call with a number argument through AIModelInstance::CallHandler (the running stack, the
// string pool reset, `this`, the raw look-up of the model's function, the error handler, the end of the
// outermost call), beside the interpreter's C API calling the same Lua function cached with luaL_ref;
// prints the time ratio.
#include <benchmark/benchmark.h>

#include <lua.hpp>

#include <cstdio>

#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/AI/AIEngine.h"
#include "EngineCore/HighLevel/AI/AIModelInstance.h"
#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "AIBenchGame.h"
#include "RatioReporter.h"

using namespace Nalvora::EngineCore;

namespace {

// One instance of the model "Bench", whose handler onTick adds its argument to a global.
struct Host : AIBenchGame {
    Host() : AIBenchGame("function Bench.onTick ( n ) total = ( total or 0 ) + n end") {
        instance = controller.AddModel(model);
        argument.SetNumberValue(1.0f);
        // The first call registers the model.
        instance->CallHandler("onTick", 1, &argument);
    }
    ~Host() { controller.RemoveInstanceAt(0); }
    AIController controller;
    AIModelInstance* instance;
    AIVariable argument;
};

void BM_CallHandler(benchmark::State& state) {
    Host host;
    for (auto _ : state) benchmark::DoNotOptimize(host.instance->CallHandler("onTick", 1, &host.argument));
}
BENCHMARK(BM_CallHandler);

void BM_LuaCachedCall(benchmark::State& state) {
    Host host;
    lua_State* lua = host.game->GetAIEngine()->GetLuaState();
    lua_getglobal(lua, "Bench");
    lua_getfield(lua, -1, "onTick");
    const int function = luaL_ref(lua, LUA_REGISTRYINDEX);
    lua_pop(lua, 1);
    for (auto _ : state) {
        lua_rawgeti(lua, LUA_REGISTRYINDEX, function);
        lua_pushnumber(lua, 1.0);
        benchmark::DoNotOptimize(lua_pcall(lua, 1, 0, 0));
    }
    luaL_unref(lua, LUA_REGISTRYINDEX, function);
}
BENCHMARK(BM_LuaCachedCall);

}  // namespace

int main(int argc, char** argv) {
    RatioReporter reporter;
    if (!RunBenchmarks(&argc, argv, &reporter)) return 1;
    reporter.PrintRatio("AIModelInstance::CallHandler / cached lua_pcall time ratio", "BM_CallHandler",
                        "BM_LuaCachedCall");
    return 0;
}
