// object.getTranslation ( h, object.kGlobalSpace ) called from a Lua loop on an object of a scene (the handle
// resolved in the game's handle table, the space read, the translation pushed as three numbers), beside a bare
// lua_CFunction that reads the same two arguments and pushes three numbers, called from the same loop in the
// same Lua state.
#include <lua.hpp>

#include <memory>

#include "EngineCore/HighLevel/AI/AIEngine.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Object.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneFactory.h"
#include "AIBenchGame.h"
#include "PairedBench.h"

using namespace Nalvora::EngineCore;

namespace {

// The bare function: its light userdata is a position of three floats.
int BareTranslation(lua_State* state) {
    const float* position = static_cast<const float*>(lua_touserdata(state, 1));
    const lua_Number space = lua_tonumber(state, 2);
    if (position == nullptr || space != 0) {
        lua_pushnumber(state, 0);
        lua_pushnumber(state, 0);
        lua_pushnumber(state, 0);
        return 3;
    }
    lua_pushnumber(state, position[0]);
    lua_pushnumber(state, position[1]);
    lua_pushnumber(state, position[2]);
    return 3;
}

// A game whose AI engine holds the object package, an object of a scene placed at (1, 2, 3) behind a handle, the
// same three floats for the bare function, and the Lua loop that calls a getter `calls` times.
struct Host : AIBenchGame {
    Host() : AIBenchGame("function Bench.onTick ( ) end") {
        engine = game->GetAIEngine();
        lua = engine->GetLuaState();
        engine->RegisterPackage(&AIScriptAPI_Object::GetInstance());
        scene = GetSceneFactory()->CreateScene(String("Bench"), String());
        Object* object = scene != nullptr ? scene->CreateObject(kTypeDummy) : nullptr;
        if (object != nullptr) object->GetTransform().SetTranslation(Vector3(1, 2, 3), kGlobalSpace);
        lua_pushlightuserdata(lua, reinterpret_cast<void*>(static_cast<uintptr_t>(
                                       engine->CreateHandle(kAIHandleKindObject, object, false))));
        lua_setglobal(lua, "hObject");
        lua_pushlightuserdata(lua, position);
        lua_setglobal(lua, "hBare");
        lua_register(lua, "baretranslation", BareTranslation);
        luaL_dostring(lua,
                      "enginetranslation = object.getTranslation "
                      "function run ( get, h, n ) local s, space = 0, object.kGlobalSpace "
                      "for i = 1, n do local x, y, z = get ( h, space ) s = s + z end return s end");
    }
    ~Host() {
        engine->EndCall();
        if (scene != nullptr) scene->Release();
    }

    // The seconds of `calls` calls of the getter (a global) on the handle (a global); negative on an error.
    double Run(const char* getter, const char* handle, uint64_t calls) {
        lua_getglobal(lua, "run");
        lua_getglobal(lua, getter);
        lua_getglobal(lua, handle);
        lua_pushnumber(lua, static_cast<lua_Number>(calls));
        const double start = PairedBench::ThreadSeconds();
        const int status = lua_pcall(lua, 3, 1, 0);
        const double seconds = PairedBench::ThreadSeconds() - start;
        const bool isRight = status == 0 && lua_tonumber(lua, -1) == 3.0 * static_cast<double>(calls);
        lua_pop(lua, 1);
        return isRight ? seconds : -1.0;
    }

    AIEngine* engine;
    lua_State* lua;
    Scene* scene = nullptr;
    float position[3] = {1, 2, 3};
};

}  // namespace

int main(int argc, char** argv) {
    PairedBench::Add(PairedBench::Comparison("object.getTranslation from Lua", "global space",
                                             "lua_CFunction pushing 3 numbers", PairedBench::Goal::kAtMost, 1.3),
                     [] {
                         auto host = std::make_shared<Host>();
                         PairedBench::Sides sides;
                         sides.engine = [host](uint64_t calls) { return host->Run("enginetranslation", "hObject", calls); };
                         sides.reference = [host](uint64_t calls) { return host->Run("baretranslation", "hBare", calls); };
                         return sides;
                     });
    return PairedBench::PairedMain(argc, argv);
}
