// The AI benchmarks' host: the Kernel (its log off) with a current game, and a model "Bench" whose handler
// onTick is the Lua source given; each benchmark gives the model an owner of its own. And the handler's Lua
// function taken from the model's table once and kept in the registry, for the reference sides.
#pragma once

#include <lua.hpp>

#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/AI/Script.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameFactory.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"

struct AIBenchGame {
    explicit AIBenchGame(const char* handlerSource) {
        using namespace Nalvora::EngineCore;
        Log::Enable(false);
        kernel = Kernel::GetInstance();
        kernel->Init(1);
        game = kernel->GetGameFactory()->CreateGame();
        kernel->SetCurrentGame(game);
        model = static_cast<AIModel*>(GetResourceFactory()->CreateResource(kResourceTypeAIModel, String("Bench")));
        Resource* resource = nullptr;
        Script::Create(&resource);
        script = static_cast<Script*>(resource);
        script->SetName(String("Bench_Handler_onTick"));
        script->SetSourceText(String(handlerSource));
        uint32_t index = 0;
        if (model->GetHandlers().InsertEmpty(String("onTick"), index)) {
            model->GetHandlers().GetValueAt(index).script.Set(script);
        }
    }
    ~AIBenchGame() {
        model->Release();
        script->Release();
        kernel->SetCurrentGame(nullptr);
        game->Release();
        kernel->Shutdown();
        Nalvora::EngineCore::Log::Enable(true);
    }
    AIBenchGame(const AIBenchGame&) = delete;
    AIBenchGame& operator=(const AIBenchGame&) = delete;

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
