// shape.overrideMeshSubsetMaterialDiffuse ( h, 1, r, g, b, f ) called from a Lua loop on a shape of a scene showing
// a mesh of two subsets (the handle kind-checked in the game's handle table, the shape's mesh instance found, the
// subset compared with the mesh's subset count, four components clamped and packed into the subset's override
// record), beside a bare lua_CFunction that reads the same six arguments, checks the index against two slots and
// packs the clamped components into one of them, called from the same loop in the same Lua state.
#include <lua.hpp>

#include <memory>

#include "EngineCore/HighLevel/AI/AIEngine.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Shape.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneFactory.h"
#include "EngineCore/LowLevel/Graphics/GFXColor.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "AIBenchGame.h"
#include "PairedBench.h"

using namespace Nalvora::EngineCore;

namespace {

struct Tints {
    uint32_t colors[2] = {};
};

float Unit(lua_State* state, int index) {
    const float value = static_cast<float>(lua_tonumber(state, index));
    return value > 0.0f ? (value < 1.0f ? value : 1.0f) : 0.0f;
}

// The bare function: its light userdata is the two slots.
int StoreTint(lua_State* state) {
    auto* tints = static_cast<Tints*>(lua_touserdata(state, 1));
    const auto index = static_cast<uint32_t>(static_cast<int32_t>(lua_tonumber(state, 2)));
    if (tints != nullptr && index < 2) {
        tints->colors[index] = PackColorRGBA(Unit(state, 3), Unit(state, 4), Unit(state, 5), Unit(state, 6));
    }
    return 0;
}

// A game whose AI engine holds the shape package, a shape of a scene showing a mesh of two subsets behind a
// handle, the bare slots, and the Lua loop that calls a setter `calls` times.
struct Host : AIBenchGame {
    Host() : AIBenchGame("function Bench.onTick ( ) end") {
        engine = game->GetAIEngine();
        lua = engine->GetLuaState();
        engine->RegisterPackage(&AIScriptAPI_Shape::GetInstance());
        scene = GetSceneFactory()->CreateScene(String("Bench"), String());
        shape = scene != nullptr ? scene->CreateObject(kTypeShape) : nullptr;
        GFXMesh* mesh = GFXMesh::Create();
        if (mesh != nullptr) {
            mesh->AddSubset();
            mesh->AddSubset();
        }
        if (shape != nullptr) shape->GetShapeAttributes()->SetMesh(mesh);
        if (mesh != nullptr) mesh->Release();
        lua_pushlightuserdata(lua, reinterpret_cast<void*>(static_cast<uintptr_t>(
                                       engine->CreateHandle(kAIHandleKindObject, shape, false))));
        lua_setglobal(lua, "hShape");
        lua_pushlightuserdata(lua, &tints);
        lua_setglobal(lua, "hTints");
        lua_register(lua, "storetint", StoreTint);
        luaL_dostring(lua,
                      "engineset = shape.overrideMeshSubsetMaterialDiffuse "
                      "function run ( set, h, n ) for i = 1, n do set ( h, 1, 1, ( i % 100 ) * 0.01, 0, 1 ) end "
                      "return n end");
    }
    ~Host() {
        engine->EndCall();
        if (scene != nullptr) scene->Release();
    }

    // The seconds of `calls` calls of the setter (a global) on the handle (a global); negative on an error or
    // when neither side stored the last tint.
    double Run(const char* setter, const char* handle, uint64_t calls) {
        lua_getglobal(lua, "run");
        lua_getglobal(lua, setter);
        lua_getglobal(lua, handle);
        lua_pushnumber(lua, static_cast<lua_Number>(calls));
        const double start = PairedBench::ThreadSeconds();
        const int status = lua_pcall(lua, 3, 1, 0);
        const double seconds = PairedBench::ThreadSeconds() - start;
        lua_pop(lua, 1);
        const GFXMeshInstance* instance = shape != nullptr ? shape->GetShapeAttributes()->GetMeshInstance() : nullptr;
        const GFXMeshInstance::SubsetOverride* record =
            instance != nullptr ? instance->GetSubsetOverrideRecord(1) : nullptr;
        const bool isStored = (record != nullptr && record->diffuseColor != 0) || tints.colors[1] != 0;
        return status == 0 && isStored ? seconds : -1.0;
    }

    AIEngine* engine;
    lua_State* lua;
    Scene* scene = nullptr;
    Object* shape = nullptr;
    Tints tints;
};

}  // namespace

int main(int argc, char** argv) {
    PairedBench::Add(PairedBench::Comparison("shape.overrideMeshSubsetMaterialDiffuse from Lua", "subset 1 of two",
                                             "lua_CFunction packing one of two colours", PairedBench::Goal::kAtMost,
                                             1.5),
                     [] {
                         auto host = std::make_shared<Host>();
                         PairedBench::Sides sides;
                         sides.engine = [host](uint64_t calls) { return host->Run("engineset", "hShape", calls); };
                         sides.reference = [host](uint64_t calls) { return host->Run("storetint", "hTints", calls); };
                         return sides;
                     });
    return PairedBench::PairedMain(argc, argv);
}
