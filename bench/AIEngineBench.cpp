// One AI handler call with a number argument through AIModelInstance::CallHandler (the running stack, the
// string pool reset, `this`, the raw look-up of the model's function, the error handler, the end of the
// outermost call), beside the interpreter's C API calling the same Lua function cached with luaL_ref, both
// in the same Lua state.
#include <lua.hpp>

#include <memory>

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
#include "PairedBench.h"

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

// The model's function, taken from its table once and kept in the registry, called as the engine calls it.
struct CachedCall {
    explicit CachedCall(lua_State* state) : lua(state) {
        lua_getglobal(lua, "Bench");
        lua_getfield(lua, -1, "onTick");
        function = luaL_ref(lua, LUA_REGISTRYINDEX);
        lua_pop(lua, 1);
    }
    ~CachedCall() { luaL_unref(lua, LUA_REGISTRYINDEX, function); }
    int Call() {
        lua_rawgeti(lua, LUA_REGISTRYINDEX, function);
        lua_pushnumber(lua, 1.0);
        return lua_pcall(lua, 1, 0, 0);
    }
    lua_State* lua;
    int function;
};

}  // namespace

int main(int argc, char** argv) {
    PairedBench::Add(PairedBench::Spec("AI handler call", "1 number argument", "cached lua_pcall"), [] {
        auto host = std::make_shared<Host>();
        // Its deleter holds the host: the reference is released while the Lua state still exists.
        auto cached = std::shared_ptr<CachedCall>(new CachedCall(host->game->GetAIEngine()->GetLuaState()),
                                                  [host](CachedCall* call) { delete call; });
        return PairedBench::MakeSides(
            [host] { benchmark::DoNotOptimize(host->instance->CallHandler("onTick", 1, &host->argument)); },
            [cached] { benchmark::DoNotOptimize(cached->Call()); });
    });
    return PairedBench::PairedMain(argc, argv);
}
