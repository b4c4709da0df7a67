// Engine strings and sorted tables beside std::string, std::unordered_map and std::map doing the same work;
// after the runs it prints the time ratio of the engine to each standard container.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "EngineCore/LowLevel/Core/Text/HashTable.h"
#include "EngineCore/LowLevel/Core/Text/String.h"
#include "RatioReporter.h"

using namespace Nalvora::EngineCore;

namespace {

const char kShortText[] = "mesh_01";
const char kLongText[] = "textures/environment/stone_wall_diffuse.dds";

// --- Strings ---

void EngineCreateShort(benchmark::State& state) {
    for (auto _ : state) {
        String s(kShortText);
        benchmark::DoNotOptimize(s.GetBuffer());
    }
}
void StdCreateShort(benchmark::State& state) {
    for (auto _ : state) {
        std::string s(kShortText);
        benchmark::DoNotOptimize(s.data());
    }
}
void EngineCreateLong(benchmark::State& state) {
    for (auto _ : state) {
        String s(kLongText);
        benchmark::DoNotOptimize(s.GetBuffer());
    }
}
void StdCreateLong(benchmark::State& state) {
    for (auto _ : state) {
        std::string s(kLongText);
        benchmark::DoNotOptimize(s.data());
    }
}

// 32 appends of 4 bytes: the engine builds an exact-size buffer each time, std::string grows geometrically.
void EngineAppend(benchmark::State& state) {
    for (auto _ : state) {
        String s;
        for (int i = 0; i < 32; ++i) s += "abcd";
        benchmark::DoNotOptimize(s.GetBuffer());
    }
}
void StdAppend(benchmark::State& state) {
    for (auto _ : state) {
        std::string s;
        for (int i = 0; i < 32; ++i) s += "abcd";
        benchmark::DoNotOptimize(s.data());
    }
}

std::string Haystack() { return std::string(1000, 'a') + "needle" + std::string(20, 'b'); }

void EngineFind(benchmark::State& state) {
    const String haystack(Haystack().c_str());
    for (auto _ : state) benchmark::DoNotOptimize(haystack.Find("needle"));
}
void StdFind(benchmark::State& state) {
    const std::string haystack = Haystack();
    for (auto _ : state) benchmark::DoNotOptimize(haystack.find("needle"));
}

void EngineCompare(benchmark::State& state) {
    const String a(kLongText);
    const String b(kLongText);
    for (auto _ : state) benchmark::DoNotOptimize(a.Compare(b));
}
void StdCompare(benchmark::State& state) {
    const std::string a(kLongText);
    const std::string b(kLongText);
    for (auto _ : state) benchmark::DoNotOptimize(a.compare(b));
}

void EngineCopy(benchmark::State& state) {
    const String source(kLongText);
    for (auto _ : state) {
        String copy(source);
        benchmark::DoNotOptimize(copy.GetBuffer());
    }
}
void StdCopy(benchmark::State& state) {
    const std::string source(kLongText);
    for (auto _ : state) {
        std::string copy(source);
        benchmark::DoNotOptimize(copy.data());
    }
}

// --- Tables ---

std::vector<uint32_t> RandomKeys(size_t count, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<uint32_t> keys;
    while (keys.size() < count) {
        while (keys.size() < count) keys.push_back(random());
        std::sort(keys.begin(), keys.end());
        keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    }
    std::shuffle(keys.begin(), keys.end(), random);
    return keys;
}

std::vector<std::string> NameKeys(size_t count) {
    std::vector<std::string> names;
    char name[64];
    for (size_t i = 0; i < count; ++i) {
        std::snprintf(name, sizeof(name), "scene/objects/object_%05u", static_cast<unsigned>(i * 7919 % 100000));
        names.push_back(name);
    }
    return names;
}

// Each iteration looks up every key once.
void EngineIntFind(benchmark::State& state) {
    const std::vector<uint32_t> keys = RandomKeys(static_cast<size_t>(state.range(0)), 1);
    IntegerHashTable<uint32_t> table;
    for (uint32_t key : keys) table.Add(key, key);
    for (auto _ : state) {
        uint32_t index;
        for (uint32_t key : keys) benchmark::DoNotOptimize(table.Find(key, index));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(keys.size()));
}
void UnorderedIntFind(benchmark::State& state) {
    const std::vector<uint32_t> keys = RandomKeys(static_cast<size_t>(state.range(0)), 1);
    std::unordered_map<uint32_t, uint32_t> table;
    for (uint32_t key : keys) table.emplace(key, key);
    for (auto _ : state) {
        for (uint32_t key : keys) benchmark::DoNotOptimize(table.find(key));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(keys.size()));
}
void MapIntFind(benchmark::State& state) {
    const std::vector<uint32_t> keys = RandomKeys(static_cast<size_t>(state.range(0)), 1);
    std::map<uint32_t, uint32_t> table;
    for (uint32_t key : keys) table.emplace(key, key);
    for (auto _ : state) {
        for (uint32_t key : keys) benchmark::DoNotOptimize(table.find(key));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(keys.size()));
}

void EngineStringFind(benchmark::State& state) {
    const std::vector<std::string> names = NameKeys(static_cast<size_t>(state.range(0)));
    std::vector<String> keys;
    for (const std::string& name : names) keys.push_back(String(name.c_str()));
    StringHashTable<uint32_t> table;
    for (const String& key : keys) table.Add(key, 1);
    for (auto _ : state) {
        uint32_t index;
        for (const String& key : keys) benchmark::DoNotOptimize(table.Find(key, index));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(keys.size()));
}
void UnorderedStringFind(benchmark::State& state) {
    const std::vector<std::string> keys = NameKeys(static_cast<size_t>(state.range(0)));
    std::unordered_map<std::string, uint32_t> table;
    for (const std::string& key : keys) table.emplace(key, 1);
    for (auto _ : state) {
        for (const std::string& key : keys) benchmark::DoNotOptimize(table.find(key));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(keys.size()));
}
void MapStringFind(benchmark::State& state) {
    const std::vector<std::string> keys = NameKeys(static_cast<size_t>(state.range(0)));
    std::map<std::string, uint32_t> table;
    for (const std::string& key : keys) table.emplace(key, 1);
    for (auto _ : state) {
        for (const std::string& key : keys) benchmark::DoNotOptimize(table.find(key));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(keys.size()));
}

// 10,000 keys in random order into a fresh table, which is then destroyed.
void EngineIntInsert(benchmark::State& state) {
    const std::vector<uint32_t> keys = RandomKeys(10000, 2);
    for (auto _ : state) {
        IntegerHashTable<uint32_t> table;
        for (uint32_t key : keys) table.Add(key, key);
        benchmark::DoNotOptimize(table.GetCount());
    }
}
void UnorderedIntInsert(benchmark::State& state) {
    const std::vector<uint32_t> keys = RandomKeys(10000, 2);
    for (auto _ : state) {
        std::unordered_map<uint32_t, uint32_t> table;
        for (uint32_t key : keys) table.emplace(key, key);
        benchmark::DoNotOptimize(table.size());
    }
}
void MapIntInsert(benchmark::State& state) {
    const std::vector<uint32_t> keys = RandomKeys(10000, 2);
    for (auto _ : state) {
        std::map<uint32_t, uint32_t> table;
        for (uint32_t key : keys) table.emplace(key, key);
        benchmark::DoNotOptimize(table.size());
    }
}

void EngineStringInsert(benchmark::State& state) {
    std::vector<std::string> names = NameKeys(10000);
    std::shuffle(names.begin(), names.end(), std::mt19937(3));
    std::vector<String> keys;
    for (const std::string& name : names) keys.push_back(String(name.c_str()));
    for (auto _ : state) {
        StringHashTable<uint32_t> table;
        for (const String& key : keys) table.Add(key, 1);
        benchmark::DoNotOptimize(table.GetCount());
    }
}
void UnorderedStringInsert(benchmark::State& state) {
    std::vector<std::string> keys = NameKeys(10000);
    std::shuffle(keys.begin(), keys.end(), std::mt19937(3));
    for (auto _ : state) {
        std::unordered_map<std::string, uint32_t> table;
        for (const std::string& key : keys) table.emplace(key, 1);
        benchmark::DoNotOptimize(table.size());
    }
}
void MapStringInsert(benchmark::State& state) {
    std::vector<std::string> keys = NameKeys(10000);
    std::shuffle(keys.begin(), keys.end(), std::mt19937(3));
    for (auto _ : state) {
        std::map<std::string, uint32_t> table;
        for (const std::string& key : keys) table.emplace(key, 1);
        benchmark::DoNotOptimize(table.size());
    }
}

// Names are "<work>/<implementation>[/<size>]"; the engine's implementation is called "Engine".
void RegisterAll() {
    struct Entry {
        const char* name;
        void (*function)(benchmark::State&);
        bool sized;
    };
    const Entry entries[] = {
        {"StringCreateShort/Engine", EngineCreateShort, false},
        {"StringCreateShort/std::string", StdCreateShort, false},
        {"StringCreateLong/Engine", EngineCreateLong, false},
        {"StringCreateLong/std::string", StdCreateLong, false},
        {"StringAppend32/Engine", EngineAppend, false},
        {"StringAppend32/std::string", StdAppend, false},
        {"StringFind1K/Engine", EngineFind, false},
        {"StringFind1K/std::string", StdFind, false},
        {"StringCompare/Engine", EngineCompare, false},
        {"StringCompare/std::string", StdCompare, false},
        {"StringCopy/Engine", EngineCopy, false},
        {"StringCopy/std::string", StdCopy, false},
        {"IntFind/Engine", EngineIntFind, true},
        {"IntFind/std::unordered_map", UnorderedIntFind, true},
        {"IntFind/std::map", MapIntFind, true},
        {"NameFind/Engine", EngineStringFind, true},
        {"NameFind/std::unordered_map", UnorderedStringFind, true},
        {"NameFind/std::map", MapStringFind, true},
        {"IntInsert10k/Engine", EngineIntInsert, false},
        {"IntInsert10k/std::unordered_map", UnorderedIntInsert, false},
        {"IntInsert10k/std::map", MapIntInsert, false},
        {"NameInsert10k/Engine", EngineStringInsert, false},
        {"NameInsert10k/std::unordered_map", UnorderedStringInsert, false},
        {"NameInsert10k/std::map", MapStringInsert, false},
    };
    for (const Entry& entry : entries) {
        benchmark::internal::Benchmark* benchmark = benchmark::RegisterBenchmark(entry.name, entry.function);
        if (entry.sized) benchmark->Arg(16)->Arg(256)->Arg(4096);
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RegisterAll();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    reporter.PrintEngineRatios();
    return 0;
}
