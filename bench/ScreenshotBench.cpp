// A 1280 x 720 screenshot encoded as JPEG of quality 90 the way Game::SaveScreenshot encodes it once the frame
// is read back (the read-back itself is left out) beside TurboJPEG's tjCompress2 of the same pixels, with the
// same quality and chroma subsampling, rows bottom first.
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include <turbojpeg.h>

#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/LowLevel/Core/Base/Buffer.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "PairedBench.h"

namespace {

using Nalvora::EngineCore::Buffer;
using Nalvora::EngineCore::Game;

constexpr uint32_t kWidth = 1280, kHeight = 720;

// A rendered-looking frame: flat areas, gradients and a little noise, RGB, rows bottom first.
std::vector<uint8_t> MakeFrame() {
    std::mt19937 random(11);
    std::vector<uint8_t> frame(static_cast<size_t>(kWidth) * kHeight * 3);
    for (uint32_t y = 0; y < kHeight; ++y) {
        for (uint32_t x = 0; x < kWidth; ++x) {
            uint8_t* p = &frame[(static_cast<size_t>(y) * kWidth + x) * 3];
            const bool sky = y > kHeight * 2 / 3;
            p[0] = sky ? static_cast<uint8_t>(90 + y / 8) : static_cast<uint8_t>(x / 6);
            p[1] = sky ? 140 : static_cast<uint8_t>((x + y) / 9);
            p[2] = static_cast<uint8_t>(sky ? 220 : random() % 4 == 0 ? random() : 60);
        }
    }
    return frame;
}

}  // namespace

int main(int argc, char** argv) {
    Nalvora::EngineCore::Log::Enable(false);
    PairedBench::Comparison comparison("screenshot JPEG encode, quality 90", "1280 x 720", "TurboJPEG tjCompress2");
    comparison.batchSeconds = 0.02;
    comparison.budgetSeconds = 3.0;
    PairedBench::Add(comparison, [] {
        auto frame = std::make_shared<std::vector<uint8_t>>(MakeFrame());
        auto handle = std::shared_ptr<void>(tjInitCompress(), [](void* h) { tjDestroy(h); });
        return PairedBench::MakeSides(
            [frame] {
                Buffer file;
                if (!Game::EncodeScreenshot("jpg", kWidth, kHeight, frame->data(), file)) std::abort();
                benchmark::DoNotOptimize(file.GetData());
            },
            [frame, handle] {
                unsigned char* jpeg = nullptr;
                unsigned long size = 0;
                if (tjCompress2(handle.get(), frame->data(), kWidth, 0, kHeight, TJPF_RGB, &jpeg, &size, TJSAMP_420, 90,
                                TJFLAG_BOTTOMUP) != 0) {
                    std::abort();
                }
                benchmark::DoNotOptimize(jpeg);
                tjFree(jpeg);
            });
    });
    return PairedBench::PairedMain(argc, argv);
}
