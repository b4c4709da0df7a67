// Pixel map drawing and filtering on a 512 x 512 picture: an opaque rectangle fill in decal mode beside
// pixman_fill, a translucent one beside pixman's OVER composite of a solid colour, and the radius-1 box blur beside
// pixman's convolution filter (nine weights of 1/9, edges padded) composited with SRC; the 3 x 3 edge filter beside
// libyuv's ARGBSobel on the same pixels (the two differ in kernel, both read nine neighbours of every pixel).
#include <libyuv/planar_functions.h>
#include <pixman.h>

#include <memory>
#include <vector>

#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"
#include "NullBenchDevice.h"
#include "PairedBench.h"

using namespace Nalvora::EngineCore;

namespace {

constexpr uint16_t kSide = 512;

// A locked pixel map of the device, its pixels a pattern, released before the device goes.
struct Map {
    // Declared first, so it is built before the map and destroyed after the destructor body has
    // released the map.
    NullBenchDevice null{[](GFXDeviceCaps&) {}};
    GFXPixelMap* map = nullptr;
    // A constructor cannot return failure, so it stops at the first step that fails and leaves it
    // to Ready to tell. A map that was created but not locked is still released by the destructor.
    Map() {
        Resource* resource = nullptr;
        if (!GFXPixelMap::Create(&resource)) return;
        map = static_cast<GFXPixelMap*>(resource);
        if (!map->SetSize(kSide, kSide) || !map->Lock()) return;
        for (uint16_t y = 0; y < kSide; ++y) {
            // The products wrap in 32 bits by design. PixmanPicture repeats this formula, so a
            // change here has to be made there too. Pixel (1, 1) is 0x9E3779B1 ^ 0x9E37 =
            // 0x9E37E786.
            for (uint16_t x = 0; x < kSide; ++x) map->SetPixel(x, y, (x * 2654435761u) ^ (y * 40503u));
        }
        // With no pen, the rectangle benchmarks time the fill without an outline.
        map->SetPenMode(GFXPixelMap::kPenModeNone);
        map->SetFillMode(GFXPixelMap::kFillModeSolid);
    }
    ~Map() {
        if (map) map->Release();
    }
    bool Ready() const { return map != nullptr && map->IsWriteLocked(); }
};

// A pixman image over its own pixels (bytes R, G, B, A as the pixel map keeps them), with the same pattern.
struct PixmanPicture {
    // The image below borrows this storage instead of copying it, so the vector must not be
    // resized while the image lives. Being declared first, it also exists before the image is
    // made.
    std::vector<uint32_t> pixels = std::vector<uint32_t>(size_t(kSide) * kSide);
    pixman_image_t* image = nullptr;
    PixmanPicture() {
        for (uint32_t y = 0; y < kSide; ++y) {
            for (uint32_t x = 0; x < kSide; ++x) pixels[y * kSide + x] = (x * 2654435761u) ^ (y * 40503u);
        }
        // The stride is in bytes here: 512 pixels of 4 bytes make 2048.
        image = pixman_image_create_bits(PIXMAN_a8b8g8r8, kSide, kSide, pixels.data(), kSide * 4);
    }
    ~PixmanPicture() {
        // Drops the image first; the pixels it points into go afterwards, with the members.
        if (image) pixman_image_unref(image);
    }
};

}  // namespace

int main(int argc, char** argv) {
    PairedBench::Add(PairedBench::Comparison("pixel map opaque rectangle fill, decal", "512 x 512", "pixman_fill"),
                     []() -> PairedBench::Sides {
                         auto map = std::make_shared<Map>();
                         auto picture = std::make_shared<PixmanPicture>();
                         // Empty sides are returned when either half could not be set up, so
                         // nothing is timed against a missing picture.
                         if (!map->Ready() || picture->image == nullptr) return PairedBench::Sides();
                         map->map->SetFillColor(0xC08040FFu);
                         // DrawRectangle is given corner coordinates, hence 511, while pixman_fill
                         // takes a width and a height of 512.
                         return PairedBench::MakeSides(
                             [map] { map->map->DrawRectangle(0, 0, kSide - 1, kSide - 1); },
                             [picture] {
                                 // pixman_fill counts its stride in 32-bit words, so it gets kSide
                                 // and not the byte stride used to create the image.
                                 benchmark::DoNotOptimize(pixman_fill(picture->pixels.data(), kSide, 32, 0, 0, kSide,
                                                                      kSide, 0xFF2040C0u));
                             });
                     });
    PairedBench::Add(
        PairedBench::Comparison("pixel map translucent rectangle fill, decal", "512 x 512", "pixman OVER solid"),
        []() -> PairedBench::Sides {
            auto map = std::make_shared<Map>();
            auto picture = std::make_shared<PixmanPicture>();
            if (!map->Ready() || picture->image == nullptr) return PairedBench::Sides();
            map->map->SetFillColor(0xC0804080u);
            // Pixman expects 16-bit channels already multiplied by alpha. Red 0xC0 at alpha 0x80
            // is 192 * 128 / 255, about 96 = 0x60, widened to 0x6060; green and blue follow from
            // 0x80 and 0x40 in the same way.
            const pixman_color_t color = {0x6060, 0x4040, 0x2020, 0x8080};  // premultiplied
            // The custom deleter hands the image back to pixman, and the copy held by the closure
            // keeps it alive for the runs.
            std::shared_ptr<pixman_image_t> solid(pixman_image_create_solid_fill(&color), pixman_image_unref);
            return PairedBench::MakeSides([map] { map->map->DrawRectangle(0, 0, kSide - 1, kSide - 1); },
                                          [picture, solid] {
                                              // Each run blends over the result of the one before.
                                              // The pixel values drift towards the solid colour,
                                              // but the number of pixels composited stays the
                                              // same.
                                              pixman_image_composite32(PIXMAN_OP_OVER, solid.get(), nullptr,
                                                                       picture->image, 0, 0, 0, 0, 0, 0, kSide,
                                                                       kSide);
                                          });
        });
    PairedBench::Add(
        PairedBench::Comparison("pixel map box blur, radius 1", "512 x 512", "pixman convolution filter"),
        []() -> PairedBench::Sides {
            auto map = std::make_shared<Map>();
            auto source = std::make_shared<PixmanPicture>();
            auto target = std::make_shared<PixmanPicture>();
            if (!map->Ready() || source->image == nullptr || target->image == nullptr) return PairedBench::Sides();
            // Pixman's convolution parameters start with the kernel's width and height in fixed
            // point, followed by the weights, so the list has 2 + 9 = 11 entries.
            std::vector<pixman_fixed_t> kernel = {pixman_int_to_fixed(3), pixman_int_to_fixed(3)};
            // In 16.16 fixed point 1/9 becomes 7281, and nine of them sum to 65529, slightly under
            // the 65536 that stands for one.
            for (int i = 0; i < 9; ++i) kernel.push_back(pixman_double_to_fixed(1.0 / 9.0));
            // Pixman copies the parameters, so the local vector may go out of scope after the
            // set-up.
            pixman_image_set_filter(source->image, PIXMAN_FILTER_CONVOLUTION, kernel.data(),
                                    static_cast<int>(kernel.size()));
            // Without a repeat mode, samples outside the picture would count as transparent and
            // darken the border.
            pixman_image_set_repeat(source->image, PIXMAN_REPEAT_PAD);
            return PairedBench::MakeSides([map] { map->map->ApplyBlurFilter(1); },
                                          [source, target] {
                                              // Source and target are separate pictures, so the
                                              // filter reads unchanged input on each run.
                                              pixman_image_composite32(PIXMAN_OP_SRC, source->image, nullptr,
                                                                       target->image, 0, 0, 0, 0, 0, 0, kSide,
                                                                       kSide);
                                          });
        });
    PairedBench::Add(
        PairedBench::Comparison("pixel map edge filter", "512 x 512", "libyuv ARGBSobel", PairedBench::Goal::kAtMost,
                                3.0),
        []() -> PairedBench::Sides {
            auto map = std::make_shared<Map>();
            auto source = std::make_shared<PixmanPicture>();
            auto target = std::make_shared<PixmanPicture>();
            // Only the map is checked, because libyuv works on the pixel vectors directly and does
            // not need the pixman images.
            if (!map->Ready()) return PairedBench::Sides();
            return PairedBench::MakeSides([map] { map->map->ApplyEdgeFilter(); },
                                          [source, target] {
                                              // Both strides are in bytes, 2048 per row, and the
                                              // result goes to a second picture so that the input
                                              // keeps its pattern.
                                              libyuv::ARGBSobel(
                                                  reinterpret_cast<const uint8_t*>(source->pixels.data()), kSide * 4,
                                                  reinterpret_cast<uint8_t*>(target->pixels.data()), kSide * 4, kSide,
                                                  kSide);
                                          });
        });
    return PairedBench::PairedMain(argc, argv);
}
