// The AI benchmarks' host: the Kernel (its log off) with a current game, and a model "Bench" whose handler
// onTick is the Lua source given; each benchmark gives the model an owner of its own. And the handler's Lua
// function taken from the model's table once and kept in the registry, for the reference sides.
#pragma once

#include <lua.hpp>

#include "EngineCore/HighLevel/Game/Game.h"

namespace Nalvora {
namespace EngineCore {
class AIModel;
class AINativeAPI;
class Kernel;
class SceneFactory;
class Script;
}  // namespace EngineCore
}  // namespace Nalvora

struct AIBenchGame {
    // The Kernel started with its log off, a current game and the model (AIBenchGame.cpp).
    explicit AIBenchGame(const char* handlerSource);
    ~AIBenchGame();
    AIBenchGame(const AIBenchGame&) = delete;
    AIBenchGame& operator=(const AIBenchGame&) = delete;

    // The Kernel's native functions and scene factory, for the hosts that call natives or make scenes.
    Nalvora::EngineCore::AINativeAPI* GetNativeAPI() const;
    Nalvora::EngineCore::SceneFactory* GetSceneFactory() const;

    Nalvora::EngineCore::Kernel* kernel;
    Nalvora::EngineCore::Game* game;
    Nalvora::EngineCore::AIModel* model;
    Nalvora::EngineCore::Script* script;
};

// The function Bench.onTick of a Lua state, referenced from its registry while this lives (the state must
// outlive it).
struct AIBenchHandlerFunction {
    explicit AIBenchHandlerFunction(lua_State* state) : lua(state) {
        lua_getglobal(lua, "Bench");
        lua_getfield(lua, -1, "onTick");
        function = luaL_ref(lua, LUA_REGISTRYINDEX);
        lua_pop(lua, 1);
    }
    ~AIBenchHandlerFunction() { luaL_unref(lua, LUA_REGISTRYINDEX, function); }
    AIBenchHandlerFunction(const AIBenchHandlerFunction&) = delete;
    AIBenchHandlerFunction& operator=(const AIBenchHandlerFunction&) = delete;

    void Push() const { lua_rawgeti(lua, LUA_REGISTRYINDEX, function); }

    lua_State* lua;
    int function;
};
