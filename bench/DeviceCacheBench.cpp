// The graphic device's program cache (a sorted 64-bit table of program records found by bisection) beside a
// binary search with std::lower_bound over sorted keys and a std::unordered_map holding the same records, at
// 16, 256 and 4,096 keys.
#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "EngineCore/LowLevel/Core/Text/HashTable.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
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
    PairedBench::Spec spec;
    spec.path = "program cache find";
    spec.size = std::to_string(count) + " keys";
    spec.reference = "std::lower_bound";
    PairedBench::Add(spec, [keys] {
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
    spec.reference = "std::unordered_map";
    PairedBench::Add(spec, [keys] {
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

}  // namespace

int main(int argc, char** argv) {
    for (size_t count : {16, 256, 4096}) AddSize(count);
    return PairedBench::PairedMain(argc, argv);
}
