// One AI handler call with a number argument through AIModelInstance::CallHandler (the running stack, the
// string pool reset, `this`, the raw look-up of the model's function, the error handler, the end of the
// outermost call), beside the interpreter's C API calling the same Lua function cached with luaL_ref, both
// in the same Lua state. And, without a goal, the raw look-ups every call redoes, made with the C API alone,
// beside the same cached call: the share of the engine's figure that the look-ups alone take.
#include <lua.hpp>

#include <memory>

#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/AI/AIEngine.h"
#include "EngineCore/HighLevel/AI/AIModelInstance.h"
#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "AIBenchGame.h"
#include "PairedBench.h"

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

// The model's function kept in the registry, called as the engine calls it.
struct CachedCall : AIBenchHandlerFunction {
    using AIBenchHandlerFunction::AIBenchHandlerFunction;
    int Call() {
        Push();
        lua_pushnumber(lua, 1.0);
        return lua_pcall(lua, 1, 0, 0);
    }
};

// The interpreter's C API doing what every engine call must do again, because a script may have changed
// any of it since the last call: the model's table, `this` read and compared, the function read raw from the
// table, under a message handler; then the same lua_pcall. No engine code: the floor of the engine's side.
struct RawLookupCall : AIBenchHandlerFunction {
    explicit RawLookupCall(lua_State* state) : AIBenchHandlerFunction(state) {
        // A message handler that returns the message as it is.
        lua_pushcfunction(lua, [](lua_State*) { return 1; });
        handler = luaL_ref(lua, LUA_REGISTRYINDEX);
        for (int* reference : {&modelName, &thisName, &functionName}) {
            lua_pushstring(lua, reference == &modelName ? "Bench" : reference == &thisName ? "this" : "onTick");
            *reference = luaL_ref(lua, LUA_REGISTRYINDEX);
        }
    }
    ~RawLookupCall() {
        for (int reference : {handler, modelName, thisName, functionName}) luaL_unref(lua, LUA_REGISTRYINDEX, reference);
    }
    int Call() {
        const int base = lua_gettop(lua);
        lua_rawgeti(lua, LUA_REGISTRYINDEX, handler);
        lua_rawgeti(lua, LUA_REGISTRYINDEX, modelName);
        lua_rawget(lua, LUA_GLOBALSINDEX);
        lua_rawgeti(lua, LUA_REGISTRYINDEX, thisName);
        lua_rawget(lua, LUA_GLOBALSINDEX);
        int status = -1;
        if (lua_rawequal(lua, base + 2, base + 3) && lua_istable(lua, base + 2)) {
            lua_rawgeti(lua, LUA_REGISTRYINDEX, functionName);
            lua_rawget(lua, base + 2);
            if (lua_isfunction(lua, base + 4)) {
                lua_pushnumber(lua, 1.0);
                status = lua_pcall(lua, 1, 0, base + 1);
            }
        }
        lua_settop(lua, base);
        return status;
    }
    int handler, modelName, thisName, functionName;
};

}  // namespace

int main(int argc, char** argv) {
    PairedBench::Add(PairedBench::AtMost("AI handler call", "1 number argument", "cached lua_pcall", 2.0), [] {
        auto host = std::make_shared<Host>();
        // Its deleter holds the host: the reference is released while the Lua state still exists.
        auto cached = std::shared_ptr<CachedCall>(new CachedCall(host->game->GetAIEngine()->GetLuaState()),
                                                  [host](CachedCall* call) { delete call; });
        return PairedBench::MakeSides(
            [host] { benchmark::DoNotOptimize(host->instance->CallHandler("onTick", 1, &host->argument)); },
            [cached] { benchmark::DoNotOptimize(cached->Call()); });
    });
    PairedBench::Add(PairedBench::AtMost("AI handler look-ups alone", "1 number argument", "cached lua_pcall", 0.0), [] {
        auto host = std::make_shared<Host>();
        const auto state = host->game->GetAIEngine()->GetLuaState();
        auto lookups = std::shared_ptr<RawLookupCall>(new RawLookupCall(state), [host](RawLookupCall* call) { delete call; });
        auto cached = std::shared_ptr<CachedCall>(new CachedCall(state), [host](CachedCall* call) { delete call; });
        return PairedBench::MakeSides([lookups] { benchmark::DoNotOptimize(lookups->Call()); },
                                      [cached] { benchmark::DoNotOptimize(cached->Call()); });
    });
    return PairedBench::PairedMain(argc, argv);
}
