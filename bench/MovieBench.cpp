// The movie's picture conversion: a 1280 x 720 4:2:0 picture into the bottom-row-first RGBA frame buffer of its
// 2048 x 1024 texture, beside libyuv's I420ToARGB writing the same picture flipped (a negative height) into a
// buffer of the same stride.
#include <cstdint>
#include <memory>
#include <vector>

#include <libyuv/convert_argb.h>

#include "EngineCore/LowLevel/Movie/MOVMovie.h"
#include "PairedBench.h"

using namespace Nalvora::EngineCore;

namespace {

constexpr uint32_t kWidth = 1280;
constexpr uint32_t kHeight = 720;
constexpr uint32_t kTextureWidth = 2048;
constexpr uint32_t kTextureHeight = 1024;
// The OpenGL device's default colour format: R, G, B, A.
constexpr uint32_t kFormatRGBA8 = 3;

struct Planes {
    std::vector<uint8_t> y, u, v;
    Planes() : y(kWidth * kHeight), u(kWidth / 2 * kHeight / 2), v(kWidth / 2 * kHeight / 2) {
        for (uint32_t i = 0; i < y.size(); ++i) y[i] = static_cast<uint8_t>(i * 7 + (i >> 11));
        for (uint32_t i = 0; i < u.size(); ++i) {
            u[i] = static_cast<uint8_t>(i * 13 + (i >> 9));
            v[i] = static_cast<uint8_t>(i * 5 + (i >> 10) + 64);
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    PairedBench::Comparison comparison =
        PairedBench::AtMost("movie picture conversion, I420 to RGBA8", "1280 x 720", "libyuv I420ToARGB", 1.5);
    comparison.batchSeconds = 0.02;
    comparison.budgetSeconds = 3.0;
    PairedBench::Add(comparison, [] {
        auto planes = std::make_shared<Planes>();
        auto out = std::make_shared<std::vector<uint8_t>>(kTextureWidth * kTextureHeight * 4, 255);
        return PairedBench::MakeSides(
            [planes, out] {
                const MOVMovie::YUVPicture picture = {planes->y.data(), planes->u.data(), planes->v.data(),
                                                      int32_t(kWidth), int32_t(kWidth / 2), 0, 0, kWidth, kHeight,
                                                      1, 1};
                const MOVMovie::PixelTarget target = {out->data(), kTextureWidth * 4, 4, kFormatRGBA8};
                MOVMovie::ConvertYUV(picture, target);
                benchmark::DoNotOptimize(out->data());
            },
            [planes, out] {
                libyuv::I420ToARGB(planes->y.data(), kWidth, planes->u.data(), kWidth / 2, planes->v.data(),
                                   kWidth / 2, out->data(), kTextureWidth * 4, kWidth, -int(kHeight));
                benchmark::DoNotOptimize(out->data());
            });
    });
    return PairedBench::PairedMain(argc, argv);
}
