// Game::GetPlayer looking up every user of a game of 16, 256 and 4,096 users (ids spread over the u32 range,
// asked in a shuffled order), beside std::unordered_map<uint32_t, GamePlayer*> holding the same users.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameFactory.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "PairedBench.h"

using namespace Nalvora::EngineCore;

namespace {

// The Kernel (its log off) and a game with `count` users, the same users in the map, and the ids to ask.
struct Host {
    explicit Host(uint32_t count) : kernel(Kernel::GetInstance()) {
        Log::Enable(false);
        kernel->Init(1);
        game = kernel->GetGameFactory()->CreateGame();
        std::mt19937 random(38);
        while (ids.size() < count) {
            const uint32_t id = random() & 0x7FFFFFFFu;
            if (game->GetPlayer(id) != nullptr) continue;
            GamePlayer* user = game->CreatePlayer(id, 0x80000000u, 0x80000000u);
            users.emplace(id, user);
            ids.push_back(id);
        }
        std::shuffle(ids.begin(), ids.end(), random);
    }
    ~Host() {
        game->Release();
        kernel->Shutdown();
        Log::Enable(true);
    }
    Kernel* kernel;
    Game* game;
    std::unordered_map<uint32_t, GamePlayer*> users;
    std::vector<uint32_t> ids;
};

}  // namespace

int main(int argc, char** argv) {
    for (uint32_t count : {16u, 256u, 4096u}) {
        PairedBench::Comparison comparison("user look-up by id", std::to_string(count) + " users",
                                           "std::unordered_map<uint32_t, GamePlayer*>");
        PairedBench::Add(comparison, [count] {
            auto host = std::make_shared<Host>(count);
            return PairedBench::MakeSides(
                [host] {
                    for (uint32_t id : host->ids) benchmark::DoNotOptimize(host->game->GetPlayer(id));
                },
                [host] {
                    for (uint32_t id : host->ids) benchmark::DoNotOptimize(host->users.find(id)->second);
                });
        });
    }
    return PairedBench::PairedMain(argc, argv);
}
