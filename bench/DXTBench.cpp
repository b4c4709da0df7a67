// DXT1 and DXT5 decoding of 2048 x 2048 images into RGBA8 beside libsquish's DecompressImage doing the same
// work, both on one thread (libsquish spreads its rows over OpenMP threads otherwise); prints the time ratio of
// each pair.
#include <benchmark/benchmark.h>
#include <omp.h>

#include <random>
#include <vector>

#include <squish.h>

#include "EngineCore/LowLevel/Core/Images/ImageUtils.h"
#include "RatioReporter.h"

namespace ImageUtils = Nalvora::EngineCore::ImageUtils;

namespace {

typedef std::vector<uint8_t> Bytes;

constexpr uint32_t kSide = 2048;

// Blocks of random bytes: every colour mode, index and alpha pattern occurs.
const Bytes& Blocks(uint32_t blockSize) {
    static Bytes dxt1, dxt5;
    Bytes& blocks = blockSize == 8 ? dxt1 : dxt5;
    if (blocks.empty()) {
        std::mt19937 random(blockSize);
        blocks.resize(static_cast<size_t>(kSide / 4) * (kSide / 4) * blockSize);
        for (uint8_t& b : blocks) b = static_cast<uint8_t>(random());
    }
    return blocks;
}

void SetPixels(benchmark::State& state) {
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * uint64_t(kSide) * kSide));
}

template <bool (*Decode)(uint16_t, uint16_t, const uint8_t*, uint32_t, uint8_t*, uint32_t), uint32_t kBlockSize>
void BM_Engine(benchmark::State& state) {
    const Bytes& blocks = Blocks(kBlockSize);
    Bytes out(static_cast<size_t>(kSide) * kSide * 4);
    for (auto _ : state) {
        if (!Decode(kSide, kSide, blocks.data(), static_cast<uint32_t>(blocks.size()), out.data(),
                    ImageUtils::kPixelFormatRGBA8)) {
            state.SkipWithError("decode failed");
        }
        benchmark::DoNotOptimize(out.data());
    }
    SetPixels(state);
}

template <int kFlags, uint32_t kBlockSize>
void BM_Squish(benchmark::State& state) {
    const Bytes& blocks = Blocks(kBlockSize);
    Bytes out(static_cast<size_t>(kSide) * kSide * 4);
    for (auto _ : state) {
        squish::DecompressImage(out.data(), kSide, kSide, blocks.data(), kFlags);
        benchmark::DoNotOptimize(out.data());
    }
    SetPixels(state);
}

BENCHMARK(BM_Engine<ImageUtils::DecodeDXT1, 8>)->Name("BM_EngineDXT1")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Squish<squish::kDxt1, 8>)->Name("BM_SquishDXT1")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Engine<ImageUtils::DecodeDXT5, 16>)->Name("BM_EngineDXT5")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Squish<squish::kDxt5, 16>)->Name("BM_SquishDXT5")->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    omp_set_num_threads(1);
    RatioReporter reporter;
    if (!RunBenchmarks(&argc, argv, &reporter)) return 1;
    reporter.PrintRatio("ImageUtils::DecodeDXT1 / squish::DecompressImage time ratio on 2048 x 2048", "BM_EngineDXT1",
                        "BM_SquishDXT1");
    reporter.PrintRatio("ImageUtils::DecodeDXT5 / squish::DecompressImage time ratio on 2048 x 2048", "BM_EngineDXT5",
                        "BM_SquishDXT5");
    return 0;
}
