// scene.setFogColor called from a Lua loop on a scene (the handle kind-checked in the game's handle table, three
// numbers packed into an opaque colour and stored in the scene's settings), beside a bare lua_CFunction that
// reads the same four arguments and packs and stores the colour into a plain record, called from the same loop in
// the same Lua state.
#include <lua.hpp>

#include <memory>

#include "EngineCore/HighLevel/AI/AIEngine.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Scene.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneFactory.h"
#include "EngineCore/LowLevel/Graphics/GFXColor.h"
#include "AIBenchGame.h"
#include "PairedBench.h"

using namespace Nalvora::EngineCore;

namespace {

// The bare function: its light userdata is the colour.
int StoreColor(lua_State* state) {
    auto* color = static_cast<uint32_t*>(lua_touserdata(state, 1));
    if (color != nullptr) {
        *color = PackColorRGBA(static_cast<float>(lua_tonumber(state, 2)), static_cast<float>(lua_tonumber(state, 3)),
                               static_cast<float>(lua_tonumber(state, 4)), 1.0f);
    }
    return 0;
}

// A game whose AI engine holds the scene package, a scene behind a handle, the bare colour, and the Lua loop that
// calls a setter `calls` times.
struct Host : AIBenchGame {
    Host() : AIBenchGame("function Bench.onTick ( ) end") {
        engine = game->GetAIEngine();
        lua = engine->GetLuaState();
        engine->RegisterPackage(&AIScriptAPI_Scene::GetInstance());
        scene = GetSceneFactory()->CreateScene(String("Bench"), String());
        lua_pushlightuserdata(lua, reinterpret_cast<void*>(static_cast<uintptr_t>(
                                       engine->CreateHandle(kAIHandleKindScene, scene, false))));
        lua_setglobal(lua, "hScene");
        lua_pushlightuserdata(lua, &color);
        lua_setglobal(lua, "hColor");
        lua_register(lua, "storecolor", StoreColor);
        luaL_dostring(lua,
                      "engineset = scene.setFogColor "
                      "function run ( set, h, n ) for i = 1, n do set ( h, 1, i % 2, 0.5 ) end return n end");
    }
    ~Host() {
        engine->EndCall();
        if (scene != nullptr) scene->Release();
    }

    // The seconds of `calls` calls of the setter (a global) on the handle (a global); negative on an error or when
    // the last call's colour did not arrive.
    double Run(const char* setter, const char* handle, uint64_t calls) {
        lua_getglobal(lua, "run");
        lua_getglobal(lua, setter);
        lua_getglobal(lua, handle);
        lua_pushnumber(lua, static_cast<lua_Number>(calls));
        const double start = PairedBench::ThreadSeconds();
        const int status = lua_pcall(lua, 3, 1, 0);
        const double seconds = PairedBench::ThreadSeconds() - start;
        lua_pop(lua, 1);
        const uint32_t expected = PackColorRGBA(1.0f, static_cast<float>(calls % 2), 0.5f, 1.0f);
        const bool isStored = scene != nullptr && (scene->GetSettings().fogColor == expected || color == expected);
        return status == 0 && isStored ? seconds : -1.0;
    }

    AIEngine* engine;
    lua_State* lua;
    Scene* scene = nullptr;
    uint32_t color = 0;
};

}  // namespace

int main(int argc, char** argv) {
    PairedBench::Add(PairedBench::Comparison("scene.setFogColor from Lua", "one scene",
                                             "lua_CFunction packing a colour", PairedBench::Goal::kAtMost, 1.3),
                     [] {
                         auto host = std::make_shared<Host>();
                         PairedBench::Sides sides;
                         sides.engine = [host](uint64_t calls) { return host->Run("engineset", "hScene", calls); };
                         sides.reference = [host](uint64_t calls) { return host->Run("storecolor", "hColor", calls); };
                         return sides;
                     });
    return PairedBench::PairedMain(argc, argv);
}
