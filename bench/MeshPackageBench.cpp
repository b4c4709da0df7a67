// mesh.setSubsetVertexPosition ( h, 0, v, x, y, z ) called from a Lua loop on the locked vertex buffer of a mesh's
// subset (the handle kind-checked in the game's handle table, the subset compared with the mesh's subset count, the
// vertex found inside the lock and three floats stored), beside a bare lua_CFunction that reads the same six
// arguments, checks the vertex against the array's count and writes three floats into a plain array, called from
// the same loop in the same Lua state. One measured call is a loop of 100,000 positions over 1,000 vertices.
#include <lua.hpp>

#include <cstring>
#include <memory>

#include "EngineCore/HighLevel/AI/AIEngine.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Mesh.h"
#include "EngineCore/LowLevel/Graphics/GFXBufferData.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "AIBenchGame.h"
#include "PairedBench.h"

using namespace Nalvora::EngineCore;

namespace {

constexpr uint32_t kVertexCount = 1000;
constexpr uint64_t kLoopCalls = 100000;

struct Positions {
    float xyz[kVertexCount][3] = {};
};

// The bare function: its light userdata is the array; the subset argument is read and not used.
int StorePosition(lua_State* state) {
    auto* positions = static_cast<Positions*>(lua_touserdata(state, 1));
    const auto subset = static_cast<uint32_t>(static_cast<int32_t>(lua_tonumber(state, 2)));
    const auto vertex = static_cast<uint32_t>(static_cast<int32_t>(lua_tonumber(state, 3)));
    if (positions != nullptr && subset == 0 && vertex < kVertexCount) {
        positions->xyz[vertex][0] = static_cast<float>(lua_tonumber(state, 4));
        positions->xyz[vertex][1] = static_cast<float>(lua_tonumber(state, 5));
        positions->xyz[vertex][2] = static_cast<float>(lua_tonumber(state, 6));
    }
    return 0;
}

// A game whose AI engine holds the mesh package, a mesh of one subset of 1,000 vertices locked for writing behind a
// handle, the bare array, and the Lua loop that calls a setter `calls` times.
struct Host : AIBenchGame {
    Host() : AIBenchGame("function Bench.onTick ( ) end") {
        engine = game->GetAIEngine();
        lua = engine->GetLuaState();
        engine->RegisterPackage(&AIScriptAPI_Mesh::GetInstance());
        mesh = GFXMesh::Create();
        GFXMeshSubset* subset = mesh != nullptr ? mesh->AddSubset() : nullptr;
        if (subset != nullptr && GFXVertexBuffer::Create(kGFXVertexFormatPositionNormalTexCoord, kGFXBufferUsageCPUOnly,
                                                         0, kVertexCount, &vertices)) {
            subset->SetVertexBuffer(vertices);
            vertices->Lock(kLockModeWrite, 0, 0, 0);
        }
        lua_pushlightuserdata(lua, reinterpret_cast<void*>(static_cast<uintptr_t>(
                                       engine->CreateHandle(kAIHandleKindMesh, mesh, false))));
        lua_setglobal(lua, "hMesh");
        lua_pushlightuserdata(lua, &positions);
        lua_setglobal(lua, "hPositions");
        lua_register(lua, "storeposition", StorePosition);
        luaL_dostring(lua,
                      "engineset = mesh.setSubsetVertexPosition "
                      "function run ( set, h, n ) for i = 1, n do set ( h, 0, i % 1000, i, 2, 3 ) end "
                      "return n end");
    }
    ~Host() {
        engine->EndCall();
        if (vertices != nullptr) vertices->Release();
        if (mesh != nullptr) mesh->Release();
    }

    // The seconds of `calls` loops of 100,000 calls of the setter (a global) on the handle (a global); negative on
    // an error or when neither side stored a position.
    double Run(const char* setter, const char* handle, uint64_t calls) {
        lua_getglobal(lua, "run");
        lua_getglobal(lua, setter);
        lua_getglobal(lua, handle);
        lua_pushnumber(lua, static_cast<lua_Number>(calls * kLoopCalls));
        const double start = PairedBench::ThreadSeconds();
        const int status = lua_pcall(lua, 3, 1, 0);
        const double seconds = PairedBench::ThreadSeconds() - start;
        lua_pop(lua, 1);
        const uint8_t* stored = vertices != nullptr ? vertices->GetLockedComponent(1, kGFXVertexPosition, 12) : nullptr;
        float first = 0.0f;
        if (stored != nullptr) std::memcpy(&first, stored, sizeof(first));
        const bool isStored = first != 0.0f || positions.xyz[1][0] != 0.0f;
        return status == 0 && isStored ? seconds : -1.0;
    }

    AIEngine* engine;
    lua_State* lua;
    GFXMesh* mesh = nullptr;
    GFXVertexBuffer* vertices = nullptr;
    Positions positions;
};

}  // namespace

int main(int argc, char** argv) {
    PairedBench::Add(PairedBench::Comparison("mesh.setSubsetVertexPosition from Lua",
                                             "100,000 calls on 1,000 locked vertices",
                                             "lua_CFunction writing three floats into an array",
                                             PairedBench::Goal::kAtMost, 1.5),
                     [] {
                         auto host = std::make_shared<Host>();
                         PairedBench::Sides sides;
                         sides.engine = [host](uint64_t calls) { return host->Run("engineset", "hMesh", calls); };
                         sides.reference = [host](uint64_t calls) {
                             return host->Run("storeposition", "hPositions", calls);
                         };
                         return sides;
                     });
    return PairedBench::PairedMain(argc, argv);
}
