// math.vectorNormalize and math.computeRayAABoxIntersection called from a Lua loop (arguments read as floats, the
// vector or the segment test computed, three numbers pushed), each beside a bare lua_CFunction that reads the same
// numbers and pushes the same results with the computation written inline, called from the same loop in the same
// Lua state.
#include <lua.hpp>

#include <cmath>
#include <cstring>
#include <memory>
#include <utility>

#include "EngineCore/HighLevel/AI/AIEngine.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Math.h"
#include "AIBenchGame.h"
#include "PairedBench.h"

using namespace Nalvora::EngineCore;

namespace {

float Number(lua_State* state, int index) { return static_cast<float>(lua_tonumber(state, index)); }

int PushThree(lua_State* state, float x, float y, float z) {
    lua_pushnumber(state, x);
    lua_pushnumber(state, y);
    lua_pushnumber(state, z);
    return 3;
}

// The bare normalisation.
int NormalizePlain(lua_State* state) {
    const float x = Number(state, 1), y = Number(state, 2), z = Number(state, 3);
    const float s = x * x + y * y + z * z;
    const float k = s > 1e-10f ? 1.0f / sqrtf(s) : 0.0f;
    return PushThree(state, x * k, y * k, z * k);
}

// The bare slab test of the segment from S along D times the length against the box: the entry point, or three
// nils.
int BoxPlain(lua_State* state) {
    float s[3], d[3], lo[3], hi[3];
    for (int i = 0; i < 3; ++i) {
        s[i] = Number(state, 1 + i);
        d[i] = Number(state, 4 + i) * Number(state, 7);
        const float a = Number(state, 8 + i), b = Number(state, 11 + i);
        lo[i] = fminf(a, b);
        hi[i] = fmaxf(a, b);
    }
    float t0 = 0.0f, t1 = 1.0f;
    for (int i = 0; i < 3; ++i) {
        if (fabsf(d[i]) < 1e-20f) {
            if (s[i] < lo[i] || s[i] > hi[i]) t0 = 2.0f;
            continue;
        }
        float ta = (lo[i] - s[i]) / d[i], tb = (hi[i] - s[i]) / d[i];
        if (ta > tb) std::swap(ta, tb);
        t0 = fmaxf(t0, ta);
        t1 = fminf(t1, tb);
    }
    if (t0 > t1) {
        lua_pushnil(state);
        lua_pushnil(state);
        lua_pushnil(state);
        return 3;
    }
    return PushThree(state, s[0] + d[0] * t0, s[1] + d[1] * t0, s[2] + d[2] * t0);
}

// A game whose AI engine holds the math package, the bare functions as globals, and the Lua loops that sum the
// results of `calls` calls.
struct Host : AIBenchGame {
    Host() : AIBenchGame("function Bench.onTick ( ) end") {
        engine = game->GetAIEngine();
        lua = engine->GetLuaState();
        engine->RegisterPackage(&AIScriptAPI_Math::GetInstance());
        lua_register(lua, "normalizeplain", NormalizePlain);
        lua_register(lua, "boxplain", BoxPlain);
        luaL_dostring(lua,
                      "normalizeengine = math.vectorNormalize boxengine = math.computeRayAABoxIntersection "
                      "function runnormalize ( f, n ) local s = 0 for i = 1, n do local x, y, z = f ( 3, i % 8, 4 ) "
                      "s = s + x + y + z end return s end "
                      "function runbox ( f, n ) local s = 0 for i = 1, n do local x, y, z = "
                      "f ( -5, ( i % 4 ) * 0.25 + 0.1, 0.5, 1, 0, 0, 10, 0, 0, 0, 1, 1, 1 ) s = s + x + y + z end return s end");
    }

    // The seconds of `calls` calls of the function (a global) through the loop (a global); negative on an error
    // or when the sum is not the one the loop's numbers give (within the floats' rounding).
    double Run(const char* loop, const char* function, uint64_t calls) {
        lua_getglobal(lua, loop);
        lua_getglobal(lua, function);
        lua_pushnumber(lua, static_cast<lua_Number>(calls));
        const double start = PairedBench::ThreadSeconds();
        const int status = lua_pcall(lua, 2, 1, 0);
        const double seconds = PairedBench::ThreadSeconds() - start;
        const double sum = status == 0 ? lua_tonumber(lua, -1) : 0.0;
        lua_pop(lua, 1);
        const bool isNormalize = std::strcmp(loop, "runnormalize") == 0;
        double expected = 0.0;
        for (uint64_t i = 1; i <= calls; ++i) {
            if (isNormalize) {
                const double y = static_cast<double>(i % 8);
                expected += (7.0 + y) / std::sqrt(25.0 + y * y);
            } else {
                expected += static_cast<double>(i % 4) * 0.25 + 0.1 + 0.5;
            }
        }
        return status == 0 && std::fabs(sum - expected) <= 1e-5 * static_cast<double>(calls) ? seconds : -1.0;
    }

    AIEngine* engine;
    lua_State* lua;
};

void AddPair(const char* path, const char* loop, const char* engineFunction, const char* plainFunction) {
    PairedBench::Add(PairedBench::Comparison(path, "one call from Lua", "lua_CFunction computing inline"),
                     [loop, engineFunction, plainFunction] {
                         auto host = std::make_shared<Host>();
                         PairedBench::Sides sides;
                         sides.engine = [host, loop, engineFunction](uint64_t calls) {
                             return host->Run(loop, engineFunction, calls);
                         };
                         sides.reference = [host, loop, plainFunction](uint64_t calls) {
                             return host->Run(loop, plainFunction, calls);
                         };
                         return sides;
                     });
}

}  // namespace

int main(int argc, char** argv) {
    AddPair("math.vectorNormalize", "runnormalize", "normalizeengine", "normalizeplain");
    AddPair("math.computeRayAABoxIntersection", "runbox", "boxengine", "boxplain");
    return PairedBench::PairedMain(argc, argv);
}
