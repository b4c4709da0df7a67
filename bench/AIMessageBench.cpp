// One frame of 10,000 AI handler calls with three arguments (a number, a short string, a boolean) queued
// through AIMessageManager and delivered by Flush to a user's AI model instance, beside the same messages
// held as a std::vector of std::variant and handed to the same Lua handler with the interpreter's C API, in
// the same Lua state; prints the engine's heap allocations per message once the queue is warm.
#include <lua.hpp>

#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/AI/AIEngine.h"
#include "EngineCore/HighLevel/AI/AIMessageManager.h"
#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "AIBenchGame.h"
#include "PairedBench.h"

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

// The model's function kept in the registry and a queue of one frame's messages held in standard types.
struct StdFrame {
    explicit StdFrame(lua_State* state) : handler(state) { queue.reserve(kMessagesPerFrame); }
    // Queues one frame of messages and hands each to the handler.
    void Run() {
        for (uint32_t i = 0; i < kMessagesPerFrame; ++i) {
            queue.push_back(StdMessage{"onTick", {StdValue(static_cast<float>(i)), StdValue(std::string("item")),
                                                  StdValue(true)}});
        }
        for (const StdMessage& message : queue) {
            handler.Push();
            for (const StdValue& argument : message.arguments) PushStdValue(handler.lua, argument);
            benchmark::DoNotOptimize(lua_pcall(handler.lua, 3, 0, 0));
        }
        queue.clear();
    }
    AIBenchHandlerFunction handler;
    std::vector<StdMessage> queue;
};

}  // namespace

int main(int argc, char** argv) {
    PairedBench::Comparison comparison = PairedBench::AtMost("AI message flush", "10,000 three-argument messages",
                                                             "std::vector<std::variant> to lua_pcall", 2.0);
    comparison.batchSeconds = 0.01;
    PairedBench::Add(comparison, [] {
        auto host = std::make_shared<Host>();
        // Warm: the queue reaches its size and the model enters Lua.
        host->Frame();
        host->Frame();
        const uint32_t allocations = Memory::GetAllocationCount();
        host->Frame();
        std::printf("AI message flush: %.2f heap allocations per message once warm\n",
                    static_cast<double>(Memory::GetAllocationCount() - allocations) / kMessagesPerFrame);
        // Its deleter holds the host: the reference is released while the Lua state still exists.
        auto reference = std::shared_ptr<StdFrame>(new StdFrame(host->game->GetAIEngine()->GetLuaState()),
                                                   [host](StdFrame* frame) { delete frame; });
        return PairedBench::MakeSides([host] { host->Frame(); }, [reference] { reference->Run(); });
    });
    return PairedBench::PairedMain(argc, argv);
}
