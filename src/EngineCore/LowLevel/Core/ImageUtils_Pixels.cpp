// Conversion between the 8-bit pixel layouts and the R5G6B5 packing.
#include "EngineCore/LowLevel/Core/ImageUtils.h"

#include <cstring>

namespace Nalvora {
namespace EngineCore {
namespace ImageUtils {

namespace {

// The six distinct byte layouts behind codes 1..10.
enum Layout { kRGB, kBGR, kRGBA, kBGRA, kARGB, kABGR, kLayoutCount };

// Byte offsets of R, G, B and A in a pixel of each layout (-1: no alpha) and the pixel size.
struct LayoutInfo {
    int r, g, b, a, size;
};
constexpr LayoutInfo kLayouts[kLayoutCount] = {
    {0, 1, 2, -1, 3}, {2, 1, 0, -1, 3}, {0, 1, 2, 3, 4}, {2, 1, 0, 3, 4}, {1, 2, 3, 0, 4}, {3, 2, 1, 0, 4},
};

// Layout of codes 1..10 (index 0 unused).
constexpr Layout kLayoutOfCode[kPixelFormatLast + 1] = {kRGB,  kRGB, kBGR,  kRGBA, kRGBA, kBGRA,
                                                         kBGRA, kARGB, kARGB, kABGR, kABGR};

// Supported pairs, source code by destination code (1..10).
constexpr bool kSupported[kPixelFormatLast + 1][kPixelFormatLast + 1] = {
    {},
    {false, true, true, true, true, true, true, true, true, true, true},
    {false, true, true, true, true, true, true, true, true, true, true},
    {false, true, true, true, true, true, true, true, true, true, true},
    {},
    {},
    {},
    {false, true, true, true, true, false, false, true, true, true, true},
    {false, true, true, true, true, false, false, true, true, true, true},
    {false, true, true, true, true, false, false, true, true, true, true},
    {false, true, true, true, true, false, false, true, true, true, true},
};

// One pixel, all channels read before any byte is written, so that a pixel may convert onto itself.
template <Layout S, Layout D>
inline void ConvertOne(const uint8_t* s, uint8_t* d) {
    constexpr LayoutInfo from = kLayouts[S];
    constexpr LayoutInfo to = kLayouts[D];
    const uint8_t r = s[from.r];
    const uint8_t g = s[from.g];
    const uint8_t b = s[from.b];
    uint8_t a = 255;
    if constexpr (from.a >= 0) a = s[from.a];
    d[to.r] = r;
    d[to.g] = g;
    d[to.b] = b;
    if constexpr (to.a >= 0) d[to.a] = a;
}

// Three-byte to four-byte pixels, four at a time through 32-bit words: the hot path of texture uploads.
template <Layout S, Layout D>
inline void WidenFour(const uint8_t* s, uint8_t* d) {
    constexpr LayoutInfo from = kLayouts[S];
    constexpr LayoutInfo to = kLayouts[D];
    static_assert(from.size == 3 && to.size == 4, "widening only");
    uint32_t w[3];
    std::memcpy(w, s, 12);
    // Little-endian bytes of the 12 source bytes, pixel p's channel c at byte 3p + c.
    uint32_t out[4];
    for (int p = 0; p < 4; ++p) {
        uint32_t value = 0;
        for (int c = 0; c < 3; ++c) {
            const int index = 3 * p + c;
            const uint32_t byte = (w[index >> 2] >> ((index & 3) * 8)) & 0xFFu;
            const int channel = c == from.r ? to.r : c == from.g ? to.g : to.b;
            value |= byte << (channel * 8);
        }
        out[p] = value | (0xFFu << (to.a * 8));
    }
    std::memcpy(d, out, 16);
}

template <Layout S, Layout D>
void ConvertRun(uint32_t count, const uint8_t* source, uint8_t* destination) {
    constexpr uint32_t sourceSize = kLayouts[S].size;
    constexpr uint32_t destinationSize = kLayouts[D].size;
    if (destinationSize > sourceSize && source == destination) {
        // Widening in place: from the last pixel down, so that no source byte is overwritten before it is read.
        for (uint32_t i = count; i-- > 0;) {
            ConvertOne<S, D>(source + i * sourceSize, destination + i * destinationSize);
        }
        return;
    }
    uint32_t i = 0;
    if constexpr (sourceSize == 3 && destinationSize == 4) {
        for (; i + 4 <= count; i += 4) WidenFour<S, D>(source + i * 3, destination + i * 4);
    }
    for (; i < count; ++i) ConvertOne<S, D>(source + i * sourceSize, destination + i * destinationSize);
}

typedef void (*RunFunction)(uint32_t, const uint8_t*, uint8_t*);

template <Layout S>
constexpr RunFunction kRow[kLayoutCount] = {ConvertRun<S, kRGB>,  ConvertRun<S, kBGR>,  ConvertRun<S, kRGBA>,
                                            ConvertRun<S, kBGRA>, ConvertRun<S, kARGB>, ConvertRun<S, kABGR>};

const RunFunction* const kRuns[kLayoutCount] = {kRow<kRGB>,  kRow<kBGR>,  kRow<kRGBA>,
                                                kRow<kBGRA>, kRow<kARGB>, kRow<kABGR>};

}  // namespace

uint32_t GetPixelFormatSize(uint32_t format) {
    if (format == 0 || format > kPixelFormatLast) return 0;
    return static_cast<uint32_t>(kLayouts[kLayoutOfCode[format]].size);
}

bool ConvertPixels(uint32_t width, uint32_t height, const uint8_t* source, uint32_t sourceFormat, uint8_t* destination,
                   uint32_t destinationFormat) {
    if (source == nullptr || destination == nullptr || width == 0 || height == 0) return false;
    if (sourceFormat == 0 || sourceFormat > kPixelFormatLast) return false;
    if (destinationFormat == 0 || destinationFormat > kPixelFormatLast) return false;
    if (!kSupported[sourceFormat][destinationFormat]) return false;

    // The product is 32-bit, as every caller sizes its buffers; sizes whose bytes cannot be addressed are
    // refused rather than wrapped.
    const uint64_t count = static_cast<uint64_t>(width) * height;
    if (count * 4 > UINT32_MAX) return false;

    const Layout from = kLayoutOfCode[sourceFormat];
    const Layout to = kLayoutOfCode[destinationFormat];
    if (from == to) {
        if (source != destination) {
            std::memcpy(destination, source, static_cast<size_t>(count) * kLayouts[from].size);
        }
        return true;
    }
    kRuns[from][to](static_cast<uint32_t>(count), source, destination);
    return true;
}

bool ConvertRGB888ToRGB565(uint32_t width, uint32_t height, int32_t sourceStride, const uint8_t* source,
                           uint16_t* destination) {
    const uint64_t count = static_cast<uint64_t>(width) * height;
    const uint8_t* pixel = source;
    for (uint64_t i = 0; i < count; ++i, pixel += sourceStride) {
        destination[i] = static_cast<uint16_t>(((pixel[0] >> 3) << 11) | ((pixel[1] >> 2) << 5) | (pixel[2] >> 3));
    }
    return true;
}

bool ConvertRGB565ToRGB888(uint32_t width, uint32_t height, int32_t destinationStride, const uint16_t* source,
                           uint8_t* destination) {
    const uint64_t count = static_cast<uint64_t>(width) * height;
    uint8_t* pixel = destination;
    for (uint64_t i = 0; i < count; ++i, pixel += destinationStride) {
        const uint32_t word = source[i];
        pixel[0] = static_cast<uint8_t>((word >> 11) << 3);
        pixel[1] = static_cast<uint8_t>(((word >> 5) & 63) << 2);
        pixel[2] = static_cast<uint8_t>((word & 31) << 3);
    }
    return true;
}

}  // namespace ImageUtils
}  // namespace EngineCore
}  // namespace Nalvora
