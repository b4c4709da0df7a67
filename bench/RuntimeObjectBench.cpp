// 10,000 runtime objects created by a game, each found by its id and destroyed at once, beside the same records
// made with new (and given the same kind), kept in a std::unordered_map by id, found and deleted, timed in
// alternation as one pair.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <memory>
#include <unordered_map>

#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameFactory.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/Kernel/Kernel.h"
#include "PairedBench.h"

using namespace Nalvora::EngineCore;

namespace {

constexpr uint32_t kObjects = 10000;

// The Kernel up with a game, for as long as the pair runs.
struct Host {
    Host() : kernel(Kernel::GetInstance()) {
        kernel->Init(1);
        game = kernel->GetGameFactory()->CreateGame();
    }
    ~Host() {
        game->Release();
        kernel->Shutdown();
    }
    void GamePass() {
        const uint32_t first = game->GetNextRuntimeObjectID();
        for (uint32_t i = 0; i < kObjects; ++i) game->CreateRuntimeObject(nullptr, Game::kRuntimeObjectFlag);
        for (uint32_t i = 0; i < kObjects; ++i) benchmark::DoNotOptimize(game->GetObject(first + i, 0));
        for (uint32_t i = 0; i < kObjects; ++i) game->DestroyRuntimeObject(first + i, false, false);
        // The ids start over, as after a reset.
        game->DestroyAllRuntimeObjects();
    }
    void MapPass() {
        uint32_t next = Game::kFirstRuntimeObjectID;
        for (uint32_t i = 0; i < kObjects; ++i) {
            Object* object = new Object();
            object->AddTypeFlags(kTypeDummy, true);
            map.emplace(next++, object);
        }
        for (uint32_t i = 0; i < kObjects; ++i) {
            benchmark::DoNotOptimize(map.find(Game::kFirstRuntimeObjectID + i)->second);
        }
        for (uint32_t i = 0; i < kObjects; ++i) {
            auto found = map.find(Game::kFirstRuntimeObjectID + i);
            delete found->second;
            map.erase(found);
        }
    }
    Kernel* kernel;
    Game* game;
    std::unordered_map<uint32_t, Object*> map;
};

}  // namespace

int main(int argc, char** argv) {
    // As in the object factory's benchmark: the C library keeps the top of its heap after a pass's frees, so
    // that the reference measures new and delete rather than the page faults of taking the heap back.
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    PairedBench::Comparison comparison = PairedBench::AtMost("runtime objects", "10,000 created, found and destroyed",
                            "new, delete and std::unordered_map<uint32_t, Object*>", 3.0);
    comparison.batchSeconds = 0.01;
    PairedBench::Add(comparison, [] {
        auto host = std::make_shared<Host>();
        return PairedBench::MakeSides([host] { host->GamePass(); }, [host] { host->MapPass(); });
    });
    return PairedBench::PairedMain(argc, argv);
}
