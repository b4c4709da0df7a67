// The mip chain of a 1024 x 1024 RGBA texture: GFXTexture::Create on the NULL driver (a scratch block, level 0
// copied in, each level a 2 x 2 box halving of the one before; the driver takes nothing) beside the same block
// filled with stb_image_resize's box-filter halvings.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <stb_image_resize.h>

#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "NullBenchDevice.h"
#include "PairedBench.h"

using namespace Nalvora::EngineCore;

namespace {

constexpr uint32_t kSide = 1024;
constexpr uint32_t kLevels = 11;

std::vector<uint8_t> MakePicture() {
    std::vector<uint8_t> pixels(size_t(kSide) * kSide * 4);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>((i * 7) ^ (i >> 12));
    return pixels;
}

// A texture of the device, released before it.
struct Texture {
    // Mip levels allowed (the NULL driver reports none).
    NullBenchDevice null{[](GFXDeviceCaps& caps) { caps.hasMipmaps = 1; }};
    GFXTexture* texture = nullptr;
    Texture() {
        Resource* resource = nullptr;
        GFXTexture::Create(&resource);
        texture = static_cast<GFXTexture*>(resource);
    }
    ~Texture() {
        if (texture) texture->Release();
    }
};

void StbMipChain(const std::vector<uint8_t>& pixels) {
    uint8_t* chain = static_cast<uint8_t*>(std::malloc(pixels.size() * 2));
    if (chain == nullptr) std::abort();
    std::memcpy(chain, pixels.data(), pixels.size());
    uint8_t* level = chain;
    int side = kSide;
    while (side > 1) {
        uint8_t* next = level + size_t(side) * side * 4;
        stbir_resize_uint8_generic(level, side, side, 0, next, side / 2, side / 2, 0, 4, STBIR_ALPHA_CHANNEL_NONE, 0,
                                   STBIR_EDGE_CLAMP, STBIR_FILTER_BOX, STBIR_COLORSPACE_LINEAR, nullptr);
        level = next;
        side /= 2;
    }
    benchmark::DoNotOptimize(chain[0]);
    std::free(chain);
}

}  // namespace

int main(int argc, char** argv) {
    PairedBench::Comparison comparison("texture mip chain", "1024 x 1024 RGBA", "stb_image_resize box halvings");
    comparison.batchSeconds = 0.01;
    PairedBench::Add(comparison, []() -> PairedBench::Sides {
        auto texture = std::make_shared<Texture>();
        auto pixels = std::make_shared<const std::vector<uint8_t>>(MakePicture());
        // A texture not made with its whole chain fails the set-up.
        if (!texture->texture->Create(kSide, kSide, 1, kGFXTextureUsageStatic, 0, 0, pixels->data(),
                                      kGFXTextureFormatRGBA8, 0) ||
            texture->texture->GetMipCount() != kLevels) {
            return PairedBench::Sides();
        }
        return PairedBench::MakeSides(
            [texture, pixels] {
                benchmark::DoNotOptimize(texture->texture->Create(kSide, kSide, 1, kGFXTextureUsageStatic, 0, 0,
                                                                  pixels->data(), kGFXTextureFormatRGBA8, 0));
            },
            [pixels] { StbMipChain(*pixels); });
    });
    return PairedBench::PairedMain(argc, argv);
}
