// DXT1 and DXT5 decoding of 2048 x 2048 images into RGBA8 beside libsquish's DecompressImage doing the same
// work, both on one thread (libsquish spreads its rows over OpenMP threads otherwise).
#include <omp.h>

#include <memory>
#include <random>
#include <vector>

#include <squish.h>

#include "EngineCore/LowLevel/Core/Images/ImageUtils.h"
#include "PairedBench.h"

namespace ImageUtils = Nalvora::EngineCore::ImageUtils;

namespace {

typedef std::vector<uint8_t> Bytes;

constexpr uint32_t kSide = 2048;

// Blocks of random bytes: every colour mode, index and alpha pattern occurs.
std::shared_ptr<Bytes> Blocks(uint32_t blockSize) {
    // Seeding with the block size gives each run the same bytes, so timings of separate runs
    // measure the same work.
    std::mt19937 random(blockSize);
    // One block covers 4 x 4 texels, so the image has 512 x 512 blocks: 2 MiB at 8 bytes a block
    // for DXT1, 4 MiB at 16 bytes for DXT5.
    auto blocks = std::make_shared<Bytes>(static_cast<size_t>(kSide / 4) * (kSide / 4) * blockSize);
    for (uint8_t& b : *blocks) b = static_cast<uint8_t>(random());
    return blocks;
}

typedef bool (*Decoder)(uint16_t, uint16_t, const uint8_t*, uint32_t, uint8_t*, uint32_t);

void AddFormat(const char* path, Decoder decode, int squishFlags, uint32_t blockSize) {
    PairedBench::Comparison comparison;
    comparison.path = path;
    comparison.size = "2048 x 2048";
    comparison.reference = "libsquish";
    comparison.batchSeconds = 0.02;
    comparison.budgetSeconds = 3.0;
    PairedBench::Add(comparison, [decode, squishFlags, blockSize] {
        // The shared pointers are copied into the lambdas below, so the buffers live as long as
        // the sides that use them. Both sides read the same blocks, but each writes an output of
        // its own.
        auto blocks = Blocks(blockSize);
        auto engineOut = std::make_shared<Bytes>(static_cast<size_t>(kSide) * kSide * 4);
        auto referenceOut = std::make_shared<Bytes>(static_cast<size_t>(kSide) * kSide * 4);
        return PairedBench::MakeSides(
            [decode, blocks, engineOut] {
                if (!decode(kSide, kSide, blocks->data(), static_cast<uint32_t>(blocks->size()), engineOut->data(),
                            ImageUtils::kPixelFormatRGBA8)) {
                    // A decode that gives up early would be timed as a very fast one, so the run
                    // ends here instead.
                    std::abort();
                }
                // Nobody reads the pixels; this keeps the compiler from treating the writes as
                // dead.
                benchmark::DoNotOptimize(engineOut->data());
            },
            [squishFlags, blocks, referenceOut] {
                squish::DecompressImage(referenceOut->data(), kSide, kSide, blocks->data(), squishFlags);
                benchmark::DoNotOptimize(referenceOut->data());
            });
    });
}

}  // namespace

int main(int argc, char** argv) {
    omp_set_num_threads(1);
    AddFormat("DXT1 decode", ImageUtils::DecodeDXT1, squish::kDxt1, 8);
    AddFormat("DXT5 decode", ImageUtils::DecodeDXT5, squish::kDxt5, 16);
    return PairedBench::PairedMain(argc, argv);
}
