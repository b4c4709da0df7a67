// The texture format table: one row per code, with the rule of its level-0 memory figure and the byte size of levels
// and chains.
#include "EngineCore/LowLevel/Graphics/GFXTextureFormat.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// How a row's level-0 memory figure follows from w x h = n pixels.
enum SizeRule : uint8_t {
    kSizeNone,           // 0
    kSizeOne,            // n
    kSizeTwo,            // n * 2
    kSizeThree,          // n * 3
    kSizeFour,           // n * 4
    kSizeThreeEighths,   // (n * 3) >> 3
    kSizeThreeQuarters,  // (n * 3) >> 2
    kSizeQuarter,        // n >> 2
    kSizeHalf,           // n >> 1
};

struct Row {
    GFXTextureFormatInfo info;
    SizeRule size;
};

// Columns: A, B, Upload, alpha, size rule.
const Row kRows[kGFXTextureFormatCount] = {
    {{0, 0, false, false}, kSizeNone},           // 0 none
    {{3, 3, true, false}, kSizeThree},           // 1 R8G8B8
    {{3, 3, true, false}, kSizeThree},           // 2 B8G8R8
    {{4, 4, true, true}, kSizeFour},             // 3 R8G8B8A8
    {{4, 4, true, false}, kSizeFour},            // 4 R8G8B8X8
    {{4, 4, true, true}, kSizeFour},             // 5 B8G8R8A8
    {{4, 4, true, false}, kSizeFour},            // 6 B8G8R8X8
    {{4, 4, true, true}, kSizeFour},             // 7 A8R8G8B8
    {{4, 4, true, false}, kSizeFour},            // 8 X8R8G8B8
    {{4, 4, true, true}, kSizeFour},             // 9 A8B8G8R8
    {{4, 4, true, false}, kSizeFour},            // 10 X8B8G8R8
    {{0, 3, false, false}, kSizeThreeEighths},   // 11 DXT1
    {{0, 4, false, true}, kSizeThreeQuarters},   // 12 DXT3
    {{0, 4, false, true}, kSizeThreeQuarters},   // 13 DXT5
    {{4, 0, false, false}, kSizeFour},           // 14 depth 32
    {{3, 0, false, false}, kSizeThree},          // 15 depth 24
    {{2, 0, false, false}, kSizeTwo},            // 16 depth 16
    {{4, 0, false, false}, kSizeFour},           // 17 created like the depth formats
    {{0, 3, false, false}, kSizeQuarter},        // 18 PVRTC 2 bpp RGB
    {{0, 3, false, false}, kSizeHalf},           // 19 PVRTC 4 bpp RGB
    {{0, 4, false, true}, kSizeQuarter},         // 20 PVRTC 2 bpp RGBA
    {{0, 4, false, true}, kSizeHalf},            // 21 PVRTC 4 bpp RGBA
    {{2, 2, false, false}, kSizeTwo},            // 22 R5G6B5
    {{0, 3, false, false}, kSizeThreeEighths},   // 23 ETC1
    {{0, 0, false, false}, kSizeNone},           // 24
    {{0, 0, false, false}, kSizeNone},           // 25
    {{2, 2, true, true}, kSizeTwo},              // 26 16 bits per pixel
    {{2, 2, true, true}, kSizeNone},             // 27 R4G4B4A4: no memory figure
    {{2, 2, true, true}, kSizeTwo},              // 28 16 bits per pixel
    {{0, 3, false, false}, kSizeThreeEighths},   // 29 ATC RGB
    {{0, 4, false, true}, kSizeThreeQuarters},   // 30 ATC RGBA, explicit alpha
    {{2, 2, true, true}, kSizeTwo},              // 31 L8A8
    {{1, 1, true, false}, kSizeOne},             // 32 L8
    {{1, 1, true, true}, kSizeOne},              // 33 A8
    {{0, 3, false, false}, kSizeQuarter},        // 34 compressed, 2 bpp, three channels
    {{0, 3, false, false}, kSizeHalf},           // 35 compressed, 4 bpp, three channels
    {{0, 4, false, true}, kSizeQuarter},         // 36 compressed, 2 bpp, four channels
    {{0, 4, false, true}, kSizeHalf},            // 37 compressed, 4 bpp, four channels
    {{0, 0, true, false}, kSizeFour},            // 38 4 bytes per pixel
    {{0, 0, true, false}, kSizeFour},            // 39
    {{0, 0, true, false}, kSizeFour},            // 40
    {{0, 0, true, false}, kSizeFour},            // 41
};

const Row kNoRow = {{0, 0, false, false}, kSizeNone};

const Row& RowOf(uint32_t format) { return format < kGFXTextureFormatCount ? kRows[format] : kNoRow; }

}  // namespace

const GFXTextureFormatInfo& GetTextureFormatInfo(uint32_t format) { return RowOf(format).info; }

uint64_t GetTextureFormatLevelMemorySize(uint32_t format, uint32_t width, uint32_t height) {
    const uint64_t n = static_cast<uint64_t>(width) * height;
    switch (RowOf(format).size) {
        case kSizeOne: return n;
        case kSizeTwo: return n * 2;
        case kSizeThree: return n * 3;
        case kSizeFour: return n * 4;
        case kSizeThreeEighths: return (n * 3) >> 3;
        case kSizeThreeQuarters: return (n * 3) >> 2;
        case kSizeQuarter: return n >> 2;
        case kSizeHalf: return n >> 1;
        case kSizeNone: break;
    }
    return 0;
}

uint64_t GetTextureFormatLevelBytes(uint32_t format, uint32_t width, uint32_t height) {
    const uint64_t w = width;
    const uint64_t h = height;
    const uint64_t blocks = ((w + 3) >> 2) * ((h + 3) >> 2);
    switch (format) {
        case kGFXTextureFormatDXT1:
        case kGFXTextureFormatETC1:
        case kGFXTextureFormatATCRGB:
            return blocks * 8;
        case kGFXTextureFormatDXT3:
        case kGFXTextureFormatDXT5:
        case kGFXTextureFormatATCRGBA:
            return blocks * 16;
        case kGFXTextureFormatPVRTC2RGB:
        case kGFXTextureFormatPVRTC2RGBA:
        case 34:
        case 36:
            return ((w < 16 ? 16 : w) * (h < 8 ? 8 : h) * 2) >> 3;
        case kGFXTextureFormatPVRTC4RGB:
        case kGFXTextureFormatPVRTC4RGBA:
        case 35:
        case 37:
            return ((w < 8 ? 8 : w) * (h < 8 ? 8 : h) * 4) >> 3;
        default: {
            const uint32_t bytesPerPixel = GetTextureFormatInfo(format).bytesPerPixel;
            return bytesPerPixel != 0 ? w * h * bytesPerPixel : GetTextureFormatLevelMemorySize(format, width, height);
        }
    }
}

uint64_t GetTextureFormatChainBytes(uint32_t format, uint32_t width, uint32_t height, uint32_t levels) {
    uint64_t total = 0;
    for (uint32_t level = 0; level < levels; ++level) {
        total += GetTextureFormatLevelBytes(format, GetMipLevelSide(width, level), GetMipLevelSide(height, level));
    }
    return total;
}

}  // namespace EngineCore
}  // namespace Nalvora
