// A plug-in's engine function table filled by AINativeAPI::RegisterFunctions (1,579 SetFunction calls
// through the table's virtual table, each found by bisection of the sorted identifiers, and the log line)
// beside filling a std::unordered_map with the same 1,579 (identifier, function) pairs. Goal: within 2x.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "EngineCore/HighLevel/AI/API/AINativeAPI.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "PairedBench.h"

using namespace Nalvora::EngineCore;

namespace {

// The pairs the registration hands out, recorded once.
class RecordingTable : public Q3VX::AIEngineAPI {
public:
    void SetFunction(uint32_t identifier, Q3VX::AINativeFunction function) override {
        pairs.emplace_back(identifier, function);
    }
    std::vector<std::pair<uint32_t, Q3VX::AINativeFunction>> pairs;
};

}  // namespace

int main(int argc, char** argv) {
    Log::Mute();
    PairedBench::Comparison comparison("native table registration", "1,579 functions", "std::unordered_map fill",
                                       PairedBench::Goal::kAtMost, 2.0);
    PairedBench::Add(comparison, [] {
        auto table = std::make_shared<AINativeAPI>();
        auto recorded = std::make_shared<RecordingTable>();
        AINativeAPI::RegisterFunctions(recorded.get());
        return PairedBench::MakeSides(
            [table] {
                AINativeAPI::RegisterFunctions(table.get());
                benchmark::DoNotOptimize(table->GetFunctionAt(0));
            },
            [recorded] {
                std::unordered_map<uint32_t, Q3VX::AINativeFunction> map;
                for (const auto& pair : recorded->pairs) map[pair.first] = pair.second;
                benchmark::DoNotOptimize(map.size());
            });
    });
    const int status = PairedBench::PairedMain(argc, argv);
    Log::Unmute();
    return status;
}
