// The graphic device's program cache (a sorted 64-bit table of program records found by bisection) beside a
// binary search with std::lower_bound over sorted keys and a std::unordered_map holding the same records; after
// the runs it prints the time ratio of the cache to each.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <unordered_map>
#include <vector>

#include "EngineCore/LowLevel/Core/Text/HashTable.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "RatioReporter.h"

using namespace Nalvora::EngineCore;

namespace {

using Program = GFXDevice::VertexProgram;

// Distinct 64-bit keys with the upper bits of program keys (a few dozen feature bits), in random order.
std::vector<uint64_t> ProgramKeys(size_t count) {
    std::mt19937_64 random(20);
    std::vector<uint64_t> keys;
    while (keys.size() < count) {
        while (keys.size() < count) keys.push_back(random() & 0x3FFFFFFFFFull);
        std::sort(keys.begin(), keys.end());
        keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    }
    std::shuffle(keys.begin(), keys.end(), random);
    return keys;
}

Program Record(uint64_t key) {
    Program program{};
    program.id = static_cast<uint32_t>(key);
    return program;
}

// Each iteration finds every key once.
void EngineFind(benchmark::State& state) {
    const std::vector<uint64_t> keys = ProgramKeys(static_cast<size_t>(state.range(0)));
    IntegerHashTable64<Program> table;
    for (uint64_t key : keys) table.Add(key, Record(key));
    for (auto _ : state) {
        uint32_t index = 0;
        for (uint64_t key : keys) {
            benchmark::DoNotOptimize(table.Find(key, index));
            benchmark::DoNotOptimize(table.GetValueAt(index).id);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(keys.size()));
}

void LowerBoundFind(benchmark::State& state) {
    const std::vector<uint64_t> keys = ProgramKeys(static_cast<size_t>(state.range(0)));
    std::vector<uint64_t> sorted = keys;
    std::sort(sorted.begin(), sorted.end());
    std::vector<Program> values;
    for (uint64_t key : sorted) values.push_back(Record(key));
    for (auto _ : state) {
        for (uint64_t key : keys) {
            const auto found = std::lower_bound(sorted.begin(), sorted.end(), key);
            const bool present = found != sorted.end() && *found == key;
            benchmark::DoNotOptimize(present);
            benchmark::DoNotOptimize(values[static_cast<size_t>(found - sorted.begin())].id);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(keys.size()));
}

void UnorderedFind(benchmark::State& state) {
    const std::vector<uint64_t> keys = ProgramKeys(static_cast<size_t>(state.range(0)));
    std::unordered_map<uint64_t, Program> table;
    for (uint64_t key : keys) table.emplace(key, Record(key));
    for (auto _ : state) {
        for (uint64_t key : keys) {
            const auto found = table.find(key);
            benchmark::DoNotOptimize(found);
            benchmark::DoNotOptimize(found->second.id);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(keys.size()));
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // Names are "<work>/<implementation>/<size>"; the engine's implementation is called "Engine".
    benchmark::RegisterBenchmark("ProgramFind/Engine", EngineFind)->Arg(16)->Arg(256)->Arg(4096);
    benchmark::RegisterBenchmark("ProgramFind/std::lower_bound", LowerBoundFind)->Arg(16)->Arg(256)->Arg(4096);
    benchmark::RegisterBenchmark("ProgramFind/std::unordered_map", UnorderedFind)->Arg(16)->Arg(256)->Arg(4096);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    reporter.PrintEngineRatios();
    return 0;
}
