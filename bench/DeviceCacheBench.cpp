// The graphic device's program cache (a sorted 64-bit table of program records found by bisection) beside a
// binary search with std::lower_bound over sorted keys and a std::unordered_map holding the same records, at
// 16, 256 and 4,096 keys; and the two look-ups with which UseSpecialPrograms binds a built-in pair (special
// vertex and fragment caches of 100 keys each) beside two std::unordered_map::find.
#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "EngineCore/LowLevel/Core/Text/HashTable.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceRecords.h"
#include "PairedBench.h"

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

// The engine's cache; each call finds every key once and reads its record.
std::function<void()> EngineFind(const std::vector<uint64_t>& keys) {
    auto table = std::make_shared<IntegerHashTable64<Program>>();
    for (uint64_t key : keys) table->Add(key, Record(key));
    return [table, keys] {
        uint32_t index = 0;
        for (uint64_t key : keys) {
            benchmark::DoNotOptimize(table->Find(key, index));
            benchmark::DoNotOptimize(table->GetValueAt(index).id);
        }
    };
}

void AddSize(size_t count) {
    const std::vector<uint64_t> keys = ProgramKeys(count);
    PairedBench::Comparison comparison;
    comparison.path = "program cache find";
    comparison.size = std::to_string(count) + " keys";
    comparison.reference = "std::lower_bound";
    PairedBench::Add(comparison, [keys] {
        auto sorted = std::make_shared<std::vector<uint64_t>>(keys);
        std::sort(sorted->begin(), sorted->end());
        auto values = std::make_shared<std::vector<Program>>();
        for (uint64_t key : *sorted) values->push_back(Record(key));
        return PairedBench::MakeSides(EngineFind(keys), [keys, sorted, values] {
            for (uint64_t key : keys) {
                const auto found = std::lower_bound(sorted->begin(), sorted->end(), key);
                const bool present = found != sorted->end() && *found == key;
                benchmark::DoNotOptimize(present);
                benchmark::DoNotOptimize((*values)[static_cast<size_t>(found - sorted->begin())].id);
            }
        });
    });
    comparison.reference = "std::unordered_map";
    PairedBench::Add(comparison, [keys] {
        auto table = std::make_shared<std::unordered_map<uint64_t, Program>>();
        for (uint64_t key : keys) table->emplace(key, Record(key));
        return PairedBench::MakeSides(EngineFind(keys), [keys, table] {
            for (uint64_t key : keys) {
                const auto found = table->find(key);
                benchmark::DoNotOptimize(found);
                benchmark::DoNotOptimize(found->second.id);
            }
        });
    });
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

// Each call binds 100 pairs: both keys found and their records read.
void AddSpecialPair() {
    PairedBench::Comparison comparison("special program pair find", "2 x 100 keys", "std::unordered_map");
    PairedBench::Add(comparison, [] {
        auto keys = std::make_shared<const SpecialKeys>();
        auto vertexCache = std::make_shared<IntegerHashTable64<GFXDevice::VertexProgram>>();
        auto fragmentCache = std::make_shared<IntegerHashTable64<GFXDevice::FragmentProgram>>();
        auto vertexMap = std::make_shared<std::unordered_map<uint64_t, GFXDevice::VertexProgram>>();
        auto fragmentMap = std::make_shared<std::unordered_map<uint64_t, GFXDevice::FragmentProgram>>();
        for (uint64_t key : keys->vertex) {
            vertexCache->Add(key, Record(key));
            vertexMap->emplace(key, Record(key));
        }
        for (uint64_t key : keys->fragment) {
            fragmentCache->Add(key, FragmentRecord(key));
            fragmentMap->emplace(key, FragmentRecord(key));
        }
        return PairedBench::MakeSides(
            [keys, vertexCache, fragmentCache] {
                for (size_t i = 0; i < keys->vertex.size(); ++i) {
                    uint32_t vertexIndex = 0;
                    uint32_t fragmentIndex = 0;
                    benchmark::DoNotOptimize(vertexCache->Find(keys->vertex[i], vertexIndex));
                    benchmark::DoNotOptimize(vertexCache->GetValueAt(vertexIndex).id);
                    benchmark::DoNotOptimize(fragmentCache->Find(keys->fragment[i], fragmentIndex));
                    benchmark::DoNotOptimize(fragmentCache->GetValueAt(fragmentIndex).id);
                }
            },
            [keys, vertexMap, fragmentMap] {
                for (size_t i = 0; i < keys->vertex.size(); ++i) {
                    const auto vertex = vertexMap->find(keys->vertex[i]);
                    benchmark::DoNotOptimize(vertex);
                    benchmark::DoNotOptimize(vertex->second.id);
                    const auto fragment = fragmentMap->find(keys->fragment[i]);
                    benchmark::DoNotOptimize(fragment);
                    benchmark::DoNotOptimize(fragment->second.id);
                }
            });
    });
}

}  // namespace

int main(int argc, char** argv) {
    for (size_t count : {16, 256, 4096}) AddSize(count);
    AddSpecialPair();
    return PairedBench::PairedMain(argc, argv);
}
