// Image codecs and conversion beside well-known libraries doing the same work: TGA decoding of a 2048 x
// 2048 run-length image beside stb_image, JPEG decoding beside TurboJPEG's tjDecompress2, and RGB8 to
// RGBA8 conversion beside libyuv; prints the time ratio of each pair.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <vector>

#include <libyuv/convert_argb.h>
#include <stb_image.h>
#include <turbojpeg.h>

#include "EngineCore/LowLevel/Core/Images/ImageUtils.h"
#include "RatioReporter.h"

namespace ImageUtils = Nalvora::EngineCore::ImageUtils;

namespace {

typedef std::vector<uint8_t> Bytes;

constexpr uint32_t kTGASide = 2048;
constexpr uint32_t kJPGWidth = 1920, kJPGHeight = 1080;
constexpr uint32_t kConvertSide = 2048;

// A picture with flat areas, gradients and some noise, like a lightmap or a screenshot.
Bytes MakePicture(uint32_t width, uint32_t height, uint32_t bytesPerPixel) {
    std::mt19937 random(7);
    Bytes p(static_cast<size_t>(width) * height * bytesPerPixel);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            uint8_t* px = &p[(static_cast<size_t>(y) * width + x) * bytesPerPixel];
            const bool flat = ((x / 64) + (y / 64)) % 2 == 0;
            px[0] = flat ? 200 : static_cast<uint8_t>(x);
            px[1] = flat ? 120 : static_cast<uint8_t>(y);
            px[2] = flat ? 40 : static_cast<uint8_t>(random() % 8 == 0 ? random() : x + y);
            if (bytesPerPixel == 4) px[3] = 255;
        }
    }
    return p;
}

const Bytes& TGAFile() {
    static const Bytes file = [] {
        const Bytes pixels = MakePicture(kTGASide, kTGASide, 4);
        Bytes out(ImageUtils::GetTGAEncodeBound(kTGASide, kTGASide, 4));
        uint32_t size = 0;
        ImageUtils::EncodeTGA(kTGASide, kTGASide, 4, pixels.data(), out.data(), size, true, false);
        out.resize(size);
        return out;
    }();
    return file;
}

const Bytes& JPGFile() {
    static const Bytes file = [] {
        const Bytes pixels = MakePicture(kJPGWidth, kJPGHeight, 3);
        Bytes out(ImageUtils::GetJPGEncodeBound(kJPGWidth, kJPGHeight));
        uint32_t size = static_cast<uint32_t>(out.size());
        ImageUtils::EncodeJPG(kJPGWidth, kJPGHeight, 3, pixels.data(), out.data(), size, 90);
        out.resize(size);
        return out;
    }();
    return file;
}

void SetPixels(benchmark::State& state, uint64_t pixels) {
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * pixels));
}

void BM_EngineTGADecode(benchmark::State& state) {
    const Bytes& file = TGAFile();
    Bytes out(kTGASide * kTGASide * 4);
    for (auto _ : state) {
        if (!ImageUtils::DecodeTGA(file.data(), static_cast<uint32_t>(file.size()), kTGASide, kTGASide, out.data())) {
            state.SkipWithError("DecodeTGA failed");
        }
        benchmark::DoNotOptimize(out.data());
    }
    SetPixels(state, uint64_t(kTGASide) * kTGASide);
}
BENCHMARK(BM_EngineTGADecode)->Unit(benchmark::kMillisecond);

void BM_StbTGADecode(benchmark::State& state) {
    const Bytes& file = TGAFile();
    for (auto _ : state) {
        int width, height, components;
        stbi_uc* pixels = stbi_load_from_memory(file.data(), static_cast<int>(file.size()), &width, &height,
                                                &components, 0);
        if (pixels == nullptr) state.SkipWithError("stbi_load_from_memory failed");
        benchmark::DoNotOptimize(pixels);
        stbi_image_free(pixels);
    }
    SetPixels(state, uint64_t(kTGASide) * kTGASide);
}
BENCHMARK(BM_StbTGADecode)->Unit(benchmark::kMillisecond);

void BM_EngineJPGDecode(benchmark::State& state) {
    const Bytes& file = JPGFile();
    Bytes out(kJPGWidth * kJPGHeight * 3);
    for (auto _ : state) {
        if (!ImageUtils::DecodeJPG(file.data(), static_cast<uint32_t>(file.size()), kJPGWidth, kJPGHeight,
                                   out.data())) {
            state.SkipWithError("DecodeJPG failed");
        }
        benchmark::DoNotOptimize(out.data());
    }
    SetPixels(state, uint64_t(kJPGWidth) * kJPGHeight);
}
BENCHMARK(BM_EngineJPGDecode)->Unit(benchmark::kMillisecond);

void BM_TurboJPGDecode(benchmark::State& state) {
    const Bytes& file = JPGFile();
    Bytes out(kJPGWidth * kJPGHeight * 3);
    tjhandle handle = tjInitDecompress();
    for (auto _ : state) {
        if (tjDecompress2(handle, file.data(), static_cast<unsigned long>(file.size()), out.data(), kJPGWidth, 0,
                          kJPGHeight, TJPF_RGB, TJFLAG_BOTTOMUP) != 0) {
            state.SkipWithError("tjDecompress2 failed");
        }
        benchmark::DoNotOptimize(out.data());
    }
    tjDestroy(handle);
    SetPixels(state, uint64_t(kJPGWidth) * kJPGHeight);
}
BENCHMARK(BM_TurboJPGDecode)->Unit(benchmark::kMillisecond);

void BM_EngineRGBToRGBA(benchmark::State& state) {
    const Bytes source = MakePicture(kConvertSide, kConvertSide, 3);
    Bytes out(kConvertSide * kConvertSide * 4);
    for (auto _ : state) {
        ImageUtils::ConvertPixels(kConvertSide, kConvertSide, source.data(), ImageUtils::kPixelFormatRGB8, out.data(),
                                  ImageUtils::kPixelFormatRGBA8);
        benchmark::DoNotOptimize(out.data());
    }
    SetPixels(state, uint64_t(kConvertSide) * kConvertSide);
}
BENCHMARK(BM_EngineRGBToRGBA)->Unit(benchmark::kMillisecond);

// libyuv's 24-bit to 32-bit widening that keeps the byte order (its "RGB24" is B, G, R in memory and its
// "ARGB" B, G, R, A): the same byte moves as RGB8 to RGBA8.
void BM_LibyuvRGBToRGBA(benchmark::State& state) {
    const Bytes source = MakePicture(kConvertSide, kConvertSide, 3);
    Bytes out(kConvertSide * kConvertSide * 4);
    for (auto _ : state) {
        libyuv::RGB24ToARGB(source.data(), kConvertSide * 3, out.data(), kConvertSide * 4, kConvertSide, kConvertSide);
        benchmark::DoNotOptimize(out.data());
    }
    SetPixels(state, uint64_t(kConvertSide) * kConvertSide);
}
BENCHMARK(BM_LibyuvRGBToRGBA)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    RatioReporter reporter;
    if (!RunBenchmarks(&argc, argv, &reporter)) return 1;
    reporter.PrintRatio("ImageUtils::DecodeTGA / stb_image time ratio on 2048 x 2048 RLE", "BM_EngineTGADecode",
                        "BM_StbTGADecode");
    reporter.PrintRatio("ImageUtils::DecodeJPG / tjDecompress2 time ratio on 1920 x 1080", "BM_EngineJPGDecode",
                        "BM_TurboJPGDecode");
    reporter.PrintRatio("ImageUtils::ConvertPixels RGB8 to RGBA8 / libyuv time ratio on 2048 x 2048",
                        "BM_EngineRGBToRGBA", "BM_LibyuvRGBToRGBA");
    return 0;
}
