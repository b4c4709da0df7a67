// scene.launchRay ( hScene, x, y, z, dx, dy, dz, length ) called from a Lua loop on a scene of 20 box colliders (the
// scene handle resolved in the game's handle table, the ray read and made unit, the nearest collider cast, the hit
// pushed as a boolean and seven numbers), beside a bare lua_CFunction that reads the same eight arguments, casts
// the same segment through the scene's physics world and pushes the same eight results, from the same loop in the
// same Lua state.
#include <lua.hpp>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "EngineCore/HighLevel/AI/AIEngine.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Scene.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectColliderAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneDynamicsManager.h"
#include "EngineCore/HighLevel/Scene/SceneFactory.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "AIBenchGame.h"
#include "PairedBench.h"

using namespace Nalvora::EngineCore;

namespace {

// A box of half size 1 around the origin: twelve triangles facing out.
GFXMesh* BoxMesh() {
    const Vector3 p[8] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                          {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
    const int faces[12][3] = {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4},
                              {3, 6, 2}, {3, 7, 6}, {0, 4, 7}, {0, 7, 3}, {1, 2, 6}, {1, 6, 5}};
    GFXMesh* mesh = GFXMesh::Create();
    GFXMeshSubset* subset = mesh != nullptr ? mesh->AddSubset() : nullptr;
    GFXVertexBuffer* vertices = nullptr;
    if (subset == nullptr ||
        !GFXVertexBuffer::Create(kGFXVertexFormatPositionColor, kGFXBufferUsageCPUOnly, 0, 36, &vertices) ||
        !vertices->Lock(kLockModeWrite, 0, 0, 0)) {
        std::abort();
    }
    uint32_t at = 0;
    for (const auto& face : faces) {
        for (int k : face) std::memcpy(vertices->GetLockPointer() + at++ * vertices->GetStride(), &p[k], sizeof(Vector3));
    }
    vertices->Unlock();
    subset->SetVertexBuffer(vertices);
    vertices->Release();
    subset->SetPrimitiveType(kGFXPrimitiveTriangleList);
    return mesh;
}

SceneDynamicsManager* g_manager = nullptr;

// The bare function: the same cast through the same physics world, the direction taken as unit.
int BareLaunchRay(lua_State* state) {
    const Vector3 start(static_cast<float>(lua_tonumber(state, 2)), static_cast<float>(lua_tonumber(state, 3)),
                        static_cast<float>(lua_tonumber(state, 4)));
    const Vector3 direction(static_cast<float>(lua_tonumber(state, 5)), static_cast<float>(lua_tonumber(state, 6)),
                            static_cast<float>(lua_tonumber(state, 7)));
    const float length = static_cast<float>(lua_tonumber(state, 8));
    Object* hit = nullptr;
    Vector3 point, normal;
    float distance = 0.0f;
    uint8_t surface = 0;
    const bool isHit = lua_touserdata(state, 1) != nullptr &&
                       g_manager->GetFirstHitCollider(Ray(start, start + direction * length), hit, point, normal,
                                                      distance, surface);
    lua_pushboolean(state, isHit ? 1 : 0);
    const float values[7] = {point.x, point.y, point.z, normal.x, normal.y, normal.z, isHit ? distance : 0.0f};
    for (float value : values) lua_pushnumber(state, isHit ? value : 0.0f);
    return 8;
}

// A game whose AI engine holds the scene package, a scene of 20 colliders in a row behind a handle, and the Lua
// loop that casts `calls` rays along the row, each hitting the first box at distance 4.
struct Host : AIBenchGame {
    Host() : AIBenchGame("function Bench.onTick ( ) end") {
        engine = game->GetAIEngine();
        lua = engine->GetLuaState();
        engine->RegisterPackage(&AIScriptAPI_Scene::GetInstance());
        scene = GetSceneFactory()->CreateScene(String("Bench"), String());
        if (scene == nullptr) std::abort();
        g_manager = scene->GetDynamicsManager();
        for (int i = 0; i < 20; ++i) {
            GFXMesh* mesh = BoxMesh();
            meshes.push_back(mesh);
            Object* object = scene->CreateObject(kTypeShape | kTypeCollider);
            if (object == nullptr) std::abort();
            object->GetTransform().SetTranslation(Vector3(0, 0, 5.0f + 3.0f * static_cast<float>(i)), kGlobalSpace);
            object->UpdateHierarchyTransforms(true);
            object->GetShapeAttributes()->SetMesh(mesh);
            object->GetColliderAttributes()->RebuildGeoms();
        }
        lua_pushlightuserdata(lua, reinterpret_cast<void*>(static_cast<uintptr_t>(
                                       engine->CreateHandle(kAIHandleKindScene, scene, false))));
        lua_setglobal(lua, "hScene");
        lua_pushlightuserdata(lua, scene);
        lua_setglobal(lua, "hBare");
        lua_register(lua, "barelaunchray", BareLaunchRay);
        luaL_dostring(lua,
                      "enginelaunchray = scene.launchRay "
                      "function run ( cast, h, n ) local s = 0 "
                      "for i = 1, n do local b, x, y, z, nx, ny, nz, d = cast ( h, 0, 0, 0, 0, 0, 1, 100 ) s = s + d end "
                      "return s end");
    }
    ~Host() {
        engine->EndCall();
        scene->Release();
        for (GFXMesh* mesh : meshes) mesh->Release();
    }

    // The seconds of `calls` casts through the function (a global) on the handle (a global); negative on an error.
    double Run(const char* function, const char* handle, uint64_t calls) {
        lua_getglobal(lua, "run");
        lua_getglobal(lua, function);
        lua_getglobal(lua, handle);
        lua_pushnumber(lua, static_cast<lua_Number>(calls));
        const double start = PairedBench::ThreadSeconds();
        const int status = lua_pcall(lua, 3, 1, 0);
        const double seconds = PairedBench::ThreadSeconds() - start;
        const double sum = status == 0 ? lua_tonumber(lua, -1) : 0.0;
        const bool isRight = status == 0 && sum > 3.99 * static_cast<double>(calls) &&
                             sum < 4.01 * static_cast<double>(calls);
        lua_pop(lua, 1);
        return isRight ? seconds : -1.0;
    }

    AIEngine* engine;
    lua_State* lua;
    Scene* scene = nullptr;
    std::vector<GFXMesh*> meshes;
};

}  // namespace

int main(int argc, char** argv) {
    PairedBench::Add(PairedBench::Comparison("scene.launchRay from Lua", "20 colliders in a row",
                                             "lua_CFunction casting the same segment", PairedBench::Goal::kAtMost,
                                             1.2),
                     [] {
                         auto host = std::make_shared<Host>();
                         PairedBench::Sides sides;
                         sides.engine = [host](uint64_t calls) { return host->Run("enginelaunchray", "hScene", calls); };
                         sides.reference = [host](uint64_t calls) { return host->Run("barelaunchray", "hBare", calls); };
                         return sides;
                     });
    return PairedBench::PairedMain(argc, argv);
}
