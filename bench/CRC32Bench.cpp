// CRC32::Compute beside zlib's crc32 on 64 KiB buffers; prints the time ratio of the two.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "EngineCore/LowLevel/Core/CRC32.h"

using Nalvora::EngineCore::CRC32;

namespace {

constexpr size_t kBufferSize = 64 * 1024;

const std::vector<uint8_t>& Data() {
    static const std::vector<uint8_t> data = [] {
        std::vector<uint8_t> bytes(kBufferSize);
        std::mt19937 random(1);
        for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(random());
        return bytes;
    }();
    return data;
}

void BM_EngineCRC32(benchmark::State& state) {
    const std::vector<uint8_t>& data = Data();
    CRC32::BuildTable();
    for (auto _ : state) {
        benchmark::DoNotOptimize(CRC32::Compute(static_cast<uint32_t>(data.size()), data.data(), 0));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(data.size()));
}
BENCHMARK(BM_EngineCRC32);

void BM_ZlibCRC32(benchmark::State& state) {
    const std::vector<uint8_t>& data = Data();
    for (auto _ : state) {
        benchmark::DoNotOptimize(crc32(0, data.data(), static_cast<uInt>(data.size())));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(data.size()));
}
BENCHMARK(BM_ZlibCRC32);

// The console output, plus the real time per iteration of every benchmark, kept for the ratio line.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration) times[run.benchmark_name()] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const auto engine = reporter.times.find("BM_EngineCRC32");
    const auto zlib = reporter.times.find("BM_ZlibCRC32");
    if (engine != reporter.times.end() && zlib != reporter.times.end() && zlib->second > 0) {
        std::printf("CRC32::Compute / zlib crc32 time ratio on %zu KiB: %.2f\n", kBufferSize / 1024,
                    engine->second / zlib->second);
    }
    return 0;
}
