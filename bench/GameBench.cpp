// The cost of one engine frame with an idle game: Game::Run alone (time step, per-user HUD, message flush,
// listener, collector step) and Kernel::RunOneFrame (clock, file manager, input, the game's run and its
// drawing on the NULL graphic driver). No library does this work, so each prints its time per frame (the
// "Time" column, in microseconds).
#include <benchmark/benchmark.h>

#include "BenchEngine.h"
#include "EngineCore/Kernel/Kernel.h"

using namespace Nalvora::EngineCore;

namespace {

void GameRunIdleFrame(benchmark::State& state) {
    BenchEngine engine;
    for (auto _ : state) benchmark::DoNotOptimize(engine.game->Run());
}

void KernelRunOneFrame(benchmark::State& state) {
    BenchEngine engine;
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
