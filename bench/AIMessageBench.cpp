// One frame of 10,000 AI handler calls with three arguments (a number, a short string, a boolean) queued
// through AIMessageManager and delivered by Flush to a user's AI model instance, beside the same messages
// held as a std::vector of std::variant and handed to the same Lua handler with the interpreter's C API;
// prints the time ratio, and the engine's heap allocations per message once the queue is warm.
#include <benchmark/benchmark.h>

#include <lua.hpp>

#include <array>
#include <cstdio>
#include <string>
#include <variant>
#include <vector>

#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/AI/AIEngine.h"
#include "EngineCore/HighLevel/AI/AIMessageManager.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "AIBenchGame.h"
#include "RatioReporter.h"

using namespace Nalvora::EngineCore;

namespace {

constexpr uint32_t kMessagesPerFrame = 10000;

// User 1 runs the model "Bench", whose handler is onTick ( n, s, b ).
struct Host : AIBenchGame {
    Host() : AIBenchGame("function Bench.onTick ( n, s, b ) if b then total = ( total or 0 ) + n end end") {
        user = game->CreatePlayer(1, 0x80000000u, 0x80000000u);
        user->GetAIController()->AddModel(model);
        manager = game->GetMessageManager();
    }
    // Queues one frame of messages and delivers them.
    void Frame() {
        for (uint32_t i = 0; i < kMessagesPerFrame; ++i) {
            manager->PushStringArgument("onTick");
            manager->PushNumberArgument(static_cast<float>(i));
            manager->PushStringArgument("item");
            manager->PushBooleanArgument(true);
            manager->SendMessage(user, model->GetName(), AIMessageManager::kMessageUserHandler);
        }
        manager->Flush();
    }
    GamePlayer* user;
    AIMessageManager* manager;
};

void BM_AIMessageFlush(benchmark::State& state) {
    Host host;
    // Warm: the queue reaches its size and the model enters Lua.
    host.Frame();
    host.Frame();
    const uint32_t allocations = Memory::GetAllocationCount();
    uint64_t frames = 0;
    for (auto _ : state) {
        host.Frame();
        ++frames;
    }
    state.counters["allocations/message"] =
        static_cast<double>(Memory::GetAllocationCount() - allocations) / static_cast<double>(frames * kMessagesPerFrame);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kMessagesPerFrame);
}
BENCHMARK(BM_AIMessageFlush)->Unit(benchmark::kMillisecond);

typedef std::variant<float, std::string, bool> StdValue;
struct StdMessage {
    std::string handler;
    std::array<StdValue, 3> arguments;
};

void PushStdValue(lua_State* lua, const StdValue& value) {
    if (const float* number = std::get_if<float>(&value)) {
        lua_pushnumber(lua, *number);
    } else if (const std::string* text = std::get_if<std::string>(&value)) {
        lua_pushlstring(lua, text->data(), text->size());
    } else {
        lua_pushboolean(lua, std::get<bool>(value) ? 1 : 0);
    }
}

void BM_StdVariantMessages(benchmark::State& state) {
    Host host;
    host.Frame();
    lua_State* lua = host.game->GetAIEngine()->GetLuaState();
    lua_getglobal(lua, "Bench");
    lua_getfield(lua, -1, "onTick");
    const int function = luaL_ref(lua, LUA_REGISTRYINDEX);
    lua_pop(lua, 1);
    std::vector<StdMessage> queue;
    queue.reserve(kMessagesPerFrame);
    for (auto _ : state) {
        for (uint32_t i = 0; i < kMessagesPerFrame; ++i) {
            queue.push_back(StdMessage{"onTick", {StdValue(static_cast<float>(i)), StdValue(std::string("item")),
                                                  StdValue(true)}});
        }
        for (const StdMessage& message : queue) {
            lua_rawgeti(lua, LUA_REGISTRYINDEX, function);
            for (const StdValue& argument : message.arguments) PushStdValue(lua, argument);
            benchmark::DoNotOptimize(lua_pcall(lua, 3, 0, 0));
        }
        queue.clear();
    }
    luaL_unref(lua, LUA_REGISTRYINDEX, function);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kMessagesPerFrame);
}
BENCHMARK(BM_StdVariantMessages)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    RatioReporter reporter;
    if (!RunBenchmarks(&argc, argv, &reporter)) return 1;
    reporter.PrintRatio("AIMessageManager flush / std::vector<std::variant> handed to lua_pcall time ratio, 10,000 "
                        "three-argument messages",
                        "BM_AIMessageFlush", "BM_StdVariantMessages");
    return 0;
}
