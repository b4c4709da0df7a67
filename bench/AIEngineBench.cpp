// One AI handler call with a number argument through AIModelInstance::CallHandler (the running stack, the
// string pool reset, `this`, the raw look-up of the model's function, the error handler, the end of the
// outermost call), beside the interpreter's C API calling the same Lua function cached with luaL_ref, both
// in the same Lua state.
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
    return PairedBench::PairedMain(argc, argv);
}
