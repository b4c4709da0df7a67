// hud.setComponentPosition called from a Lua loop on a component of the local user's HUD (the handle kind-checked
// in the game's handle table, the component found live in a user's HUD, two percents converted and stored),
// beside a bare lua_CFunction that reads the same three arguments and stores two floats into a plain record,
// called from the same loop in the same Lua state.
#include <lua.hpp>

#include <memory>

#include "EngineCore/HighLevel/AI/AIEngine.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_HUD.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "AIBenchGame.h"
#include "PairedBench.h"

using namespace Nalvora::EngineCore;

namespace {

struct Place {
    float x = 0.0f;
    float y = 0.0f;
};

// The bare function: its light userdata is the record.
int StorePlace(lua_State* state) {
    auto* place = static_cast<Place*>(lua_touserdata(state, 1));
    if (place != nullptr) {
        place->x = static_cast<float>(lua_tonumber(state, 2)) * 0.02f - 1.0f;
        place->y = static_cast<float>(lua_tonumber(state, 3)) * 0.02f - 1.0f;
    }
    return 0;
}

// A game whose AI engine holds the hud package, the local user with a few components (the one moved behind a
// handle), the bare record, and the Lua loop that calls a setter `calls` times.
struct Host : AIBenchGame {
    Host() : AIBenchGame("function Bench.onTick ( ) end") {
        engine = game->GetAIEngine();
        lua = engine->GetLuaState();
        engine->RegisterPackage(&AIScriptAPI_HUD::GetInstance());
        GamePlayer* user = game->CreatePlayer(0, 0x80000000u, 0x80000000u);
        HUDTree* tree = user->GetHUDTree();
        for (int i = 0; i < 8; ++i) tree->NewComponent(kComponentTypeLabel, nullptr);
        component = tree->NewComponent(kComponentTypeContainer, "Panel");
        lua_pushlightuserdata(lua, reinterpret_cast<void*>(static_cast<uintptr_t>(
                                       engine->CreateHandle(kAIHandleKindHUDComponent, component, false))));
        lua_setglobal(lua, "hPanel");
        lua_pushlightuserdata(lua, &place);
        lua_setglobal(lua, "hPlace");
        lua_register(lua, "storeplace", StorePlace);
        luaL_dostring(lua,
                      "engineset = hud.setComponentPosition "
                      "function run ( set, h, n ) for i = 1, n do set ( h, i % 100, 50 ) end return n end");
    }
    ~Host() { engine->EndCall(); }

    // The seconds of `calls` calls of the setter (a global) on the handle (a global); negative on an error or
    // when the last call's place did not arrive.
    double Run(const char* setter, const char* handle, uint64_t calls) {
        lua_getglobal(lua, "run");
        lua_getglobal(lua, setter);
        lua_getglobal(lua, handle);
        lua_pushnumber(lua, static_cast<lua_Number>(calls));
        const double start = PairedBench::ThreadSeconds();
        const int status = lua_pcall(lua, 3, 1, 0);
        const double seconds = PairedBench::ThreadSeconds() - start;
        lua_pop(lua, 1);
        const bool isStored = component->position.y == 0.0f || place.y == 0.0f;
        return status == 0 && isStored ? seconds : -1.0;
    }

    AIEngine* engine;
    lua_State* lua;
    HUDElement* component = nullptr;
    Place place;
};

}  // namespace

int main(int argc, char** argv) {
    PairedBench::Add(PairedBench::Comparison("hud.setComponentPosition from Lua", "one component of nine",
                                             "lua_CFunction storing two floats", PairedBench::Goal::kAtMost, 1.3),
                     [] {
                         auto host = std::make_shared<Host>();
                         PairedBench::Sides sides;
                         sides.engine = [host](uint64_t calls) { return host->Run("engineset", "hPanel", calls); };
                         sides.reference = [host](uint64_t calls) { return host->Run("storeplace", "hPlace", calls); };
                         return sides;
                     });
    return PairedBench::PairedMain(argc, argv);
}
