// hashtable.get called from a Lua loop on a 10,000-key table (the handle resolved in the game's handle
// table, the key read as a string and found by bisection, the number pushed), beside a bare lua_CFunction
// that reads the same two arguments and finds the key in a std::map<std::string, float>, called from the
// same loop in the same Lua state.
#include <lua.hpp>

#include <map>
#include <memory>
#include <string>

#include "EngineCore/HighLevel/AI/AIEngine.h"
#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_HashTable.h"
#include "AIBenchGame.h"
#include "PairedBench.h"

using namespace Nalvora::EngineCore;

namespace {

constexpr int kKeyCount = 10000;
// Keys the loops ask for, spread over the table.
constexpr int kAskedKeys = 256;

std::string KeyName(int i) { return "key" + std::to_string(i); }

// The bare function: its light userdata is the map, its string the key.
int MapGet(lua_State* state) {
    const auto* map = static_cast<const std::map<std::string, float>*>(lua_touserdata(state, 1));
    const char* key = lua_tostring(state, 2);
    if (map == nullptr || key == nullptr) {
        lua_pushnil(state);
        return 1;
    }
    const auto found = map->find(key);
    if (found == map->end()) {
        lua_pushnil(state);
    } else {
        lua_pushnumber(state, found->second);
    }
    return 1;
}

// A game whose AI engine holds the hashtable package, a 10,000-key table behind a handle, the same pairs in a
// std::map, and the Lua loop that calls a getter `calls` times over the asked keys.
struct Host : AIBenchGame {
    Host() : AIBenchGame("function Bench.onTick ( ) end") {
        engine = game->GetAIEngine();
        lua = engine->GetLuaState();
        engine->RegisterPackage(&AIScriptAPI_HashTable::GetInstance());
        for (int i = 0; i < kKeyCount; ++i) {
            const std::string key = KeyName(i);
            uint32_t index = 0;
            if (table.InsertEmpty(String(key.c_str()), index)) {
                table.GetValueAt(index).SetNumberValue(static_cast<float>(i));
            }
            map[key] = static_cast<float>(i);
        }
        lua_pushlightuserdata(lua, reinterpret_cast<void*>(static_cast<uintptr_t>(
                                       engine->CreateHandle(kAIHandleKindHashTable, &table, false))));
        lua_setglobal(lua, "hTable");
        lua_pushlightuserdata(lua, &map);
        lua_setglobal(lua, "hMap");
        lua_register(lua, "mapget", MapGet);
        lua_newtable(lua);
        for (int i = 0; i < kAskedKeys; ++i) {
            lua_pushstring(lua, KeyName(i * (kKeyCount / kAskedKeys) + 7).c_str());
            lua_rawseti(lua, -2, i + 1);
        }
        lua_setglobal(lua, "tKeys");
        luaL_dostring(lua,
                      "engineget = hashtable.get "
                      "function run ( get, h, n ) local keys, s = tKeys, 0 "
                      "for i = 1, n do s = s + get ( h, keys [ i % 256 + 1 ] ) end return s end");
    }
    ~Host() { engine->EndCall(); }

    // The seconds of `calls` calls of the getter (a global) on the handle (a global); negative on an error.
    double Run(const char* getter, const char* handle, uint64_t calls) {
        lua_getglobal(lua, "run");
        lua_getglobal(lua, getter);
        lua_getglobal(lua, handle);
        lua_pushnumber(lua, static_cast<lua_Number>(calls));
        const double start = PairedBench::ThreadSeconds();
        const int status = lua_pcall(lua, 3, 1, 0);
        const double seconds = PairedBench::ThreadSeconds() - start;
        const bool isRight = status == 0 && lua_tonumber(lua, -1) > 0.0;
        lua_pop(lua, 1);
        return isRight ? seconds : -1.0;
    }

    AIEngine* engine;
    lua_State* lua;
    AIVariableHashTable table;
    std::map<std::string, float> map;
};

}  // namespace

int main(int argc, char** argv) {
    PairedBench::Add(PairedBench::Comparison("hashtable.get from Lua", "10,000 keys", "lua_CFunction + std::map",
                                             PairedBench::Goal::kAtMost, 1.5),
                     [] {
                         auto host = std::make_shared<Host>();
                         PairedBench::Sides sides;
                         sides.engine = [host](uint64_t calls) { return host->Run("engineget", "hTable", calls); };
                         sides.reference = [host](uint64_t calls) { return host->Run("mapget", "hMap", calls); };
                         return sides;
                     });
    return PairedBench::PairedMain(argc, argv);
}
