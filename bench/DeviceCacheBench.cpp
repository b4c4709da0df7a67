// The graphic device's program cache (a sorted 64-bit table of program records found by bisection) beside a
// binary search with std::lower_bound over sorted keys and a std::unordered_map holding the same records, and the
// two look-ups with which UseSpecialPrograms binds a built-in pair (special vertex and fragment caches of 100 keys
// each) beside two std::unordered_map::find; after the runs it prints the time ratio of the caches to each.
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

GFXDevice::FragmentProgram FragmentRecord(uint64_t key) {
    GFXDevice::FragmentProgram program{};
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

// The built-in programs' keys: vertex ids 0 to 99, fragment keys 0 to 99 with their rectangle variants spread
// among them (bit 16 on every third key), visited as pairs in a fixed shuffled order.
struct SpecialKeys {
    std::vector<uint64_t> vertex;
    std::vector<uint64_t> fragment;
    SpecialKeys() {
        for (uint64_t i = 0; i < 100; ++i) {
            vertex.push_back(i);
            fragment.push_back(i % 3 == 0 ? 0x10000 | i : i);
        }
        std::mt19937_64 random(46);
        std::shuffle(vertex.begin(), vertex.end(), random);
        std::shuffle(fragment.begin(), fragment.end(), random);
    }
};

// Each iteration binds 100 pairs: both keys found and their records read.
void EngineSpecialLookups(benchmark::State& state) {
    const SpecialKeys keys;
    IntegerHashTable64<GFXDevice::VertexProgram> vertexCache;
    IntegerHashTable64<GFXDevice::FragmentProgram> fragmentCache;
    for (uint64_t key : keys.vertex) vertexCache.Add(key, Record(key));
    for (uint64_t key : keys.fragment) fragmentCache.Add(key, FragmentRecord(key));
    for (auto _ : state) {
        for (size_t i = 0; i < keys.vertex.size(); ++i) {
            uint32_t vertexIndex = 0;
            uint32_t fragmentIndex = 0;
            benchmark::DoNotOptimize(vertexCache.Find(keys.vertex[i], vertexIndex));
            benchmark::DoNotOptimize(vertexCache.GetValueAt(vertexIndex).id);
            benchmark::DoNotOptimize(fragmentCache.Find(keys.fragment[i], fragmentIndex));
            benchmark::DoNotOptimize(fragmentCache.GetValueAt(fragmentIndex).id);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(keys.vertex.size()));
}

void UnorderedSpecialLookups(benchmark::State& state) {
    const SpecialKeys keys;
    std::unordered_map<uint64_t, GFXDevice::VertexProgram> vertexCache;
    std::unordered_map<uint64_t, GFXDevice::FragmentProgram> fragmentCache;
    for (uint64_t key : keys.vertex) vertexCache.emplace(key, Record(key));
    for (uint64_t key : keys.fragment) fragmentCache.emplace(key, FragmentRecord(key));
    for (auto _ : state) {
        for (size_t i = 0; i < keys.vertex.size(); ++i) {
            const auto vertex = vertexCache.find(keys.vertex[i]);
            benchmark::DoNotOptimize(vertex);
            benchmark::DoNotOptimize(vertex->second.id);
            const auto fragment = fragmentCache.find(keys.fragment[i]);
            benchmark::DoNotOptimize(fragment);
            benchmark::DoNotOptimize(fragment->second.id);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(keys.vertex.size()));
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // Names are "<work>/<implementation>/<size>"; the engine's implementation is called "Engine".
    benchmark::RegisterBenchmark("ProgramFind/Engine", EngineFind)->Arg(16)->Arg(256)->Arg(4096);
    benchmark::RegisterBenchmark("ProgramFind/std::lower_bound", LowerBoundFind)->Arg(16)->Arg(256)->Arg(4096);
    benchmark::RegisterBenchmark("ProgramFind/std::unordered_map", UnorderedFind)->Arg(16)->Arg(256)->Arg(4096);
    benchmark::RegisterBenchmark("SpecialProgramPair/Engine", EngineSpecialLookups);
    benchmark::RegisterBenchmark("SpecialProgramPair/std::unordered_map", UnorderedSpecialLookups);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    reporter.PrintEngineRatios();
    return 0;
}
