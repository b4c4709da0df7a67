// The cost of one engine frame with an idle game: Game::Run alone (time step, per-user HUD, message flush,
// listener, collector step) and Kernel::RunOneFrame (clock, file manager, input, the game's run and its
// drawing on the NULL graphic driver). No library does this work, so each prints its time per frame (the
// "Time" column, in microseconds).
#include <benchmark/benchmark.h>


#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameFactory.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"

using namespace Nalvora::EngineCore;

namespace {

// The Kernel with its graphic device on the NULL driver and one started game with its local user.
struct Engine {
    Engine() {
        Log::Enable(false);
        kernel = Kernel::GetInstance();
        kernel->Init(1);
        GFXDevice* device = kernel->GetGraphicDevice();
        device->Initialize(0, 0, 640, 480, 0, 1, 0, 0, 0, 0, 0, 0, 1);
        kernel->SetMainRenderTarget(device->GetWindowRenderTarget());
        game = kernel->GetGameFactory()->CreateGame();
        game->Start();
    }
    ~Engine() {
        game->Release();
        kernel->Shutdown();
        Log::Enable(true);
    }
    Kernel* kernel;
    Game* game;
};

void GameRunIdleFrame(benchmark::State& state) {
    Engine engine;
    for (auto _ : state) benchmark::DoNotOptimize(engine.game->Run());
}

void KernelRunOneFrame(benchmark::State& state) {
    Engine engine;
    for (auto _ : state) benchmark::DoNotOptimize(engine.kernel->RunOneFrame());
}

}  // namespace

BENCHMARK(GameRunIdleFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(KernelRunOneFrame)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
