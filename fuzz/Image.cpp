// Reads arbitrary bytes as a TGA, a BMP and a JPEG file: the header query of each format and, when it gives
// a size of at most 2048 x 2048 pixels, the decode into a block of exactly that size (plus a JPEG decode
// resampled to another size).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "EngineCore/LowLevel/Core/Images/ImageUtils.h"
#include "FuzzSupport.h"

using namespace Nalvora::EngineCore;

// The harness's names, its entry points too, in a namespace of its own: the test build compiles it in one unit
// with other harnesses.
namespace ImageHarness {

constexpr uint32_t kMaxSide = 2048;

uint32_t GetU32(const uint8_t* bytes) {
    return static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
           (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
}

bool IsDecodable(uint32_t width, uint32_t height) {
    return width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSupport::QuietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > (8u << 20)) return 0;
    const uint32_t byteCount = static_cast<uint32_t>(size);
    std::vector<uint8_t> pixels;

    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t bytesPerPixel = 0;
    if (ImageUtils::GetTGAInfo(data, byteCount, width, height, bytesPerPixel) && IsDecodable(width, height)) {
        pixels.resize(static_cast<size_t>(width) * height * 4);
        ImageUtils::DecodeTGA(data, byteCount, width, height, pixels.data());
    }

    // BMP has no header query: the size comes from its info header.
    if (size >= 26) {
        width = GetU32(data + 18);
        height = GetU32(data + 22);
        if (IsDecodable(width, height)) {
            pixels.resize(static_cast<size_t>(width) * height * 3);
            ImageUtils::DecodeBMP(data, byteCount, width, height, pixels.data());
        }
    }

    if (ImageUtils::GetJPGInfo(data, byteCount, width, height) && IsDecodable(width, height)) {
        pixels.resize(static_cast<size_t>(width) * height * 3);
        ImageUtils::DecodeJPG(data, byteCount, width, height, pixels.data());
        pixels.resize(16 * 16 * 3);
        ImageUtils::DecodeJPG(data, byteCount, 16, 16, pixels.data());
    }
    return 0;
}

}  // namespace ImageHarness
