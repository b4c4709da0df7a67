// CRC32::Compute beside zlib's crc32 on 64 KiB buffers; prints the time ratio of the two.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "EngineCore/LowLevel/Core/Base/CRC32.h"
#include "RatioReporter.h"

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

}  // namespace

int main(int argc, char** argv) {
    RatioReporter reporter;
    if (!RunBenchmarks(&argc, argv, &reporter)) return 1;
    char label[96];
    std::snprintf(label, sizeof(label), "CRC32::Compute / zlib crc32 time ratio on %zu KiB", kBufferSize / 1024);
    reporter.PrintRatio(label, "BM_EngineCRC32", "BM_ZlibCRC32");
    return 0;
}
