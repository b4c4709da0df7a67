// Image codecs and conversion beside well-known libraries doing the same work: TGA decoding of a 2048 x
// 2048 run-length image beside stb_image, JPEG decoding beside TurboJPEG's tjDecompress2, and RGB8 to
// RGBA8 conversion beside libyuv.
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include <libyuv/convert_argb.h>
#include <stb_image.h>
#include <turbojpeg.h>

#include "EngineCore/LowLevel/Core/Images/ImageUtils.h"
#include "PairedBench.h"

namespace ImageUtils = Nalvora::EngineCore::ImageUtils;

namespace {

// Times the engine's image routines against library calls that do the same work on the same bytes.
// MakePicture draws the test picture from a fixed seed; TGAFile and JPGFile encode it once with
// the engine's own encoders, and both sides of a pair then decode that one file. main registers
// three pairs, each a set-up function that allocates the buffers and returns the engine side and
// the reference side. The decoding sides abort on failure, so a failed call cannot pass for a fast
// one.
typedef std::vector<uint8_t> Bytes;

constexpr uint32_t kTGASide = 2048;
constexpr uint32_t kJPGWidth = 1920, kJPGHeight = 1080;
constexpr uint32_t kConvertSide = 2048;

// A picture with flat areas, gradients and some noise, like a lightmap or a screenshot.
Bytes MakePicture(uint32_t width, uint32_t height, uint32_t bytesPerPixel) {
    // The seed is fixed, so two calls with the same arguments give the same bytes and runs can be
    // compared.
    std::mt19937 random(7);
    Bytes p(static_cast<size_t>(width) * height * bytesPerPixel);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            uint8_t* px = &p[(static_cast<size_t>(y) * width + x) * bytesPerPixel];
            // Tiles of 64 x 64 alternate like a chessboard. Pixel (10, 10) is flat (0 + 0), pixel
            // (70, 10) is not (1 + 0), and (70, 70) is flat again (1 + 1). Flat tiles give the
            // run-length coder long runs; in the others the first channel changes at each step in
            // x, which breaks them.
            const bool flat = ((x / 64) + (y / 64)) % 2 == 0;
            px[0] = flat ? 200 : static_cast<uint8_t>(x);
            px[1] = flat ? 120 : static_cast<uint8_t>(y);
            // About one gradient pixel in eight gets a random third channel; the rest take x + y
            // modulo 256. The generator is advanced only for gradient pixels.
            px[2] = flat ? 40 : static_cast<uint8_t>(random() % 8 == 0 ? random() : x + y);
            if (bytesPerPixel == 4) px[3] = 255;
        }
    }
    return p;
}

// The file is encoded on the first call and kept until the program ends, so the reference stays
// valid and later calls cost next to nothing inside a timed side.
const Bytes& TGAFile() {
    static const Bytes file = [] {
        const Bytes pixels = MakePicture(kTGASide, kTGASide, 4);
        Bytes out(ImageUtils::GetTGAEncodeBound(kTGASide, kTGASide, 4));
        uint32_t size = 0;
        ImageUtils::EncodeTGA(kTGASide, kTGASide, 4, pixels.data(), out.data(), size, true, false);
        // The buffer was made as large as the encoder's bound; cutting it to the size written
        // makes file.size() the true length that both decoders are given.
        out.resize(size);
        return out;
    }();
    return file;
}

const Bytes& JPGFile() {
    static const Bytes file = [] {
        const Bytes pixels = MakePicture(kJPGWidth, kJPGHeight, 3);
        Bytes out(ImageUtils::GetJPGEncodeBound(kJPGWidth, kJPGHeight));
        // Unlike the TGA path, which starts from 0, size goes in holding the buffer's capacity and
        // is read back as the encoded length.
        uint32_t size = static_cast<uint32_t>(out.size());
        ImageUtils::EncodeJPG(kJPGWidth, kJPGHeight, 3, pixels.data(), out.data(), size, 90);
        out.resize(size);
        return out;
    }();
    return file;
}

PairedBench::Comparison MakeComparison(const char* path, const char* size, const char* reference) {
    PairedBench::Comparison comparison;
    comparison.path = path;
    comparison.size = size;
    comparison.reference = reference;
    comparison.batchSeconds = 0.02;
    comparison.budgetSeconds = 3.0;
    return comparison;
}

}  // namespace

int main(int argc, char** argv) {
    PairedBench::Add(MakeComparison("TGA decode, run-length", "2048 x 2048", "stb_image"), [] {
        // The sides capture the shared pointer by value, so the 16,777,216-byte buffer outlives
        // this set-up function and is not allocated anew in each call.
        auto out = std::make_shared<Bytes>(kTGASide * kTGASide * 4);
        return PairedBench::MakeSides(
            [out] {
                const Bytes& file = TGAFile();
                if (!ImageUtils::DecodeTGA(file.data(), static_cast<uint32_t>(file.size()), kTGASide, kTGASide,
                                           out->data())) {
                    std::abort();
                }
                benchmark::DoNotOptimize(out->data());
            },
            [] {
                const Bytes& file = TGAFile();
                int width, height, components;
                // The last argument, 0, keeps the file's own channel count. stb_image allocates
                // its result, so that allocation and the free below are part of its time, while
                // the engine writes into a ready buffer.
                stbi_uc* pixels = stbi_load_from_memory(file.data(), static_cast<int>(file.size()), &width, &height,
                                                        &components, 0);
                if (pixels == nullptr) std::abort();
                benchmark::DoNotOptimize(pixels);
                stbi_image_free(pixels);
            });
    });
    PairedBench::Add(MakeComparison("JPEG decode", "1920 x 1080", "TurboJPEG"), [] {
        auto out = std::make_shared<Bytes>(kJPGWidth * kJPGHeight * 3);
        // One decompressor serves all calls of the reference side, which keeps its creation out of
        // the per-call work. The deleter destroys it when the last copy of the side goes.
        auto handle = std::shared_ptr<void>(tjInitDecompress(), [](void* h) { tjDestroy(h); });
        return PairedBench::MakeSides(
            [out] {
                const Bytes& file = JPGFile();
                if (!ImageUtils::DecodeJPG(file.data(), static_cast<uint32_t>(file.size()), kJPGWidth, kJPGHeight,
                                           out->data())) {
                    std::abort();
                }
                benchmark::DoNotOptimize(out->data());
            },
            [out, handle] {
                const Bytes& file = JPGFile();
                // A pitch of 0 means tightly packed rows, here 1920 * 3 = 5760 bytes, which is
                // what the size of out allows for. The flag stores the bottom row first.
                if (tjDecompress2(handle.get(), file.data(), static_cast<unsigned long>(file.size()), out->data(),
                                  kJPGWidth, 0, kJPGHeight, TJPF_RGB, TJFLAG_BOTTOMUP) != 0) {
                    std::abort();
                }
                benchmark::DoNotOptimize(out->data());
            });
    });
    // libyuv's 24-bit to 32-bit widening that keeps the byte order (its "RGB24" is B, G, R in memory and its
    // "ARGB" B, G, R, A): the same byte moves as RGB8 to RGBA8.
    PairedBench::Add(MakeComparison("pixel conversion, RGB8 to RGBA8", "2048 x 2048", "libyuv"), [] {
        // The source picture is made here, in the set-up, so that neither side's time includes it.
        auto source = std::make_shared<Bytes>(MakePicture(kConvertSide, kConvertSide, 3));
        auto out = std::make_shared<Bytes>(kConvertSide * kConvertSide * 4);
        return PairedBench::MakeSides(
            [source, out] {
                ImageUtils::ConvertPixels(kConvertSide, kConvertSide, source->data(), ImageUtils::kPixelFormatRGB8,
                                          out->data(), ImageUtils::kPixelFormatRGBA8);
                benchmark::DoNotOptimize(out->data());
            },
            [source, out] {
                // The strides are in bytes: 6144 for a source row and 8192 for a destination row.
                libyuv::RGB24ToARGB(source->data(), kConvertSide * 3, out->data(), kConvertSide * 4, kConvertSide,
                                    kConvertSide);
                benchmark::DoNotOptimize(out->data());
            });
    });
    return PairedBench::PairedMain(argc, argv);
}
