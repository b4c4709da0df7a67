// The cost of one engine frame with an idle game: Game::Run alone (time step, per-user HUD, message flush,
// listener, collector step) and Kernel::RunOneFrame (clock, file manager, input, the game's run and its
// drawing on the NULL graphic driver). No library does this work, so each prints its time per frame.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "BenchEngine.h"
#include "RatioReporter.h"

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
    RatioReporter reporter;
    if (!RunBenchmarks(&argc, argv, &reporter)) return 1;
    // The reporter keeps times in the benchmarks' unit (microseconds).
    std::printf("Game::Run idle frame: %.2f us per frame\n", reporter.GetTime("GameRunIdleFrame"));
    std::printf("Kernel::RunOneFrame: %.2f us per frame\n", reporter.GetTime("KernelRunOneFrame"));
    return 0;
}
