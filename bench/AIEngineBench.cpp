// One AI handler call with a number argument through AIModelInstance::CallHandler (the running stack, the
// string pool reset, `this`, the raw look-up of the model's function, the error handler, the end of the
// outermost call), beside the interpreter's C API calling the same Lua function cached with luaL_ref;
// prints the time ratio.
#include <benchmark/benchmark.h>

#include <lua.hpp>

#include <cstdio>

#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/AI/AIEngine.h"
#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/AI/AIModelInstance.h"
#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/AI/Script.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameFactory.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "RatioReporter.h"

using namespace Nalvora::EngineCore;

namespace {

// The Kernel with a current game, and one instance of a model "Bench" whose handler onTick adds its
// argument to a global.
struct Host {
    Host() {
        Log::Enable(false);
        kernel = Kernel::GetInstance();
        kernel->Init(1);
        game = kernel->GetGameFactory()->CreateGame();
        kernel->SetCurrentGame(game);
        model = static_cast<AIModel*>(GetResourceFactory()->CreateResource(kResourceTypeAIModel, String("Bench")));
        Resource* resource = nullptr;
        Script::Create(&resource);
        script = static_cast<Script*>(resource);
        script->SetName(String("Bench_Handler_onTick"));
        script->SetSourceText(String("function Bench.onTick ( n ) total = ( total or 0 ) + n end"));
        uint32_t index = 0;
        if (model->GetHandlers().InsertEmpty(String("onTick"), index)) {
            model->GetHandlers().GetValueAt(index).script.Set(script);
        }
        instance = controller.AddModel(model);
        argument.SetNumberValue(1.0f);
        // The first call registers the model.
        instance->CallHandler("onTick", 1, &argument);
    }
    ~Host() {
        controller.RemoveInstanceAt(0);
        model->Release();
        script->Release();
        kernel->SetCurrentGame(nullptr);
        game->Release();
        kernel->Shutdown();
        Log::Enable(true);
    }
    Kernel* kernel;
    Game* game;
    AIModel* model;
    Script* script;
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
