// sfx.getParticleEmitterAliveParticlePositionAt ( h, 0, p ) called from a Lua loop over the 64 alive particles of
// an object's emitter (the handle resolved in the game's handle table, the emitter and particle indexes read and
// checked, the position pushed as three numbers), beside a bare lua_CFunction that reads the same three arguments,
// checks the particle index against a count and pushes three floats of an array, called from the same loop in the
// same Lua state.
#include <lua.hpp>

#include <memory>

#include "EngineCore/HighLevel/AI/AIEngine.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Sfx.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectSfxAttributes.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneFactory.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystemInstance.h"
#include "AIBenchGame.h"
#include "PairedBench.h"

using namespace Nalvora::EngineCore;

namespace {

constexpr uint16_t kParticles = 64;

// The bare function: its light userdata is kParticles positions of three floats.
int BarePosition(lua_State* state) {
    const float* positions = static_cast<const float*>(lua_touserdata(state, 1));
    const lua_Number emitter = lua_tonumber(state, 2);
    const uint32_t particle = static_cast<uint32_t>(static_cast<int32_t>(lua_tonumber(state, 3)));
    if (positions == nullptr || emitter != 0 || particle >= kParticles) {
        lua_pushnil(state);
        lua_pushnil(state);
        lua_pushnil(state);
        return 3;
    }
    lua_pushnumber(state, positions[3 * particle]);
    lua_pushnumber(state, positions[3 * particle + 1]);
    lua_pushnumber(state, positions[3 * particle + 2]);
    return 3;
}

// A game whose AI engine holds the sfx package, an sfx object of a scene whose one emitter holds kParticles alive
// particles at z = 1 behind a handle, the same positions for the bare function, and the Lua loop that calls a
// getter `calls` times.
struct Host : AIBenchGame {
    Host() : AIBenchGame("function Bench.onTick ( ) end") {
        engine = game->GetAIEngine();
        lua = engine->GetLuaState();
        engine->RegisterPackage(&AIScriptAPI_Sfx::GetInstance());
        scene = GetSceneFactory()->CreateScene(String("Bench"), String());
        Object* object = scene != nullptr ? scene->CreateObject(kTypeSfx) : nullptr;
        GFXParticleSystemInstance* emitter =
            object != nullptr ? object->GetSfxAttributes()->AddParticleSystem(nullptr) : nullptr;
        if (emitter != nullptr && emitter->AllocateParticles(kParticles)) {
            for (uint16_t i = 0; i < kParticles; ++i) {
                emitter->GetParticlesForTests()[i].position = Vector3(0.5f * i, 0.0f, 1.0f);
            }
            emitter->SetLiveCountForTests(kParticles);
        }
        for (uint16_t i = 0; i < kParticles; ++i) {
            positions[3 * i] = 0.5f * i;
            positions[3 * i + 2] = 1.0f;
        }
        lua_pushlightuserdata(lua, reinterpret_cast<void*>(static_cast<uintptr_t>(
                                       engine->CreateHandle(kAIHandleKindObject, object, false))));
        lua_setglobal(lua, "hObject");
        lua_pushlightuserdata(lua, positions);
        lua_setglobal(lua, "hBare");
        lua_register(lua, "bareposition", BarePosition);
        luaL_dostring(lua,
                      "engineposition = sfx.getParticleEmitterAliveParticlePositionAt "
                      "function run ( get, h, n ) local s = 0 "
                      "for i = 1, n do local x, y, z = get ( h, 0, i % 64 ) s = s + z end return s end");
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
        const bool isRight = status == 0 && lua_tonumber(lua, -1) == static_cast<double>(calls);
        lua_pop(lua, 1);
        return isRight ? seconds : -1.0;
    }

    AIEngine* engine;
    lua_State* lua;
    Scene* scene = nullptr;
    float positions[3 * kParticles] = {};
};

}  // namespace

int main(int argc, char** argv) {
    PairedBench::Add(PairedBench::Comparison("sfx.getParticleEmitterAliveParticlePositionAt from Lua",
                                             "64 alive particles", "lua_CFunction pushing 3 floats of an array",
                                             PairedBench::Goal::kAtMost, 1.5),
                     [] {
                         auto host = std::make_shared<Host>();
                         PairedBench::Sides sides;
                         sides.engine = [host](uint64_t calls) {
                             return host->Run("engineposition", "hObject", calls);
                         };
                         sides.reference = [host](uint64_t calls) { return host->Run("bareposition", "hBare", calls); };
                         return sides;
                     });
    return PairedBench::PairedMain(argc, argv);
}
