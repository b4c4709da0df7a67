// Conversion between the 8-bit pixel layouts and the R5G6B5 packing.
#include "EngineCore/LowLevel/Core/Images/ImageUtils.h"

#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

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

#if defined(__x86_64__)

// Byte shuffle of one 16-byte step: which source byte lands on each destination byte (0x80: none) and the
// alpha bytes to set where the source has no alpha. A step is 4 pixels, or 5 between 3-byte layouts.
struct ShuffleMask {
    alignas(16) uint8_t shuffle[16];
    alignas(16) uint8_t alpha[16];
    uint32_t pixels;
};

template <Layout S, Layout D>
constexpr ShuffleMask MakeShuffleMask() {
    constexpr LayoutInfo from = kLayouts[S];
    constexpr LayoutInfo to = kLayouts[D];
    ShuffleMask mask{};
    mask.pixels = from.size == 3 && to.size == 3 ? 5 : 4;
    for (int j = 0; j < 16; ++j) mask.shuffle[j] = 0x80;
    for (uint32_t p = 0; p < mask.pixels; ++p) {
        for (int k = 0; k < to.size; ++k) {
            const int j = static_cast<int>(p) * to.size + k;
            const int channel = k == to.r ? from.r : k == to.g ? from.g : k == to.b ? from.b : from.a;
            if (channel < 0) {
                mask.alpha[j] = 0xFF;
            } else {
                mask.shuffle[j] = static_cast<uint8_t>(static_cast<int>(p) * from.size + channel);
            }
        }
    }
    return mask;
}

template <Layout S, Layout D>
constexpr ShuffleMask kShuffleMask = MakeShuffleMask<S, D>();

// Converts whole 16-byte steps while a full 16-byte load and store stay inside both buffers; returns the
// pixels done. The buffers must not overlap (each store writes a few bytes of the next step).
template <Layout S, Layout D>
__attribute__((target("ssse3"))) uint32_t ShuffleRun(uint32_t count, const uint8_t* source, uint8_t* destination) {
    constexpr size_t sourceSize = kLayouts[S].size;
    constexpr size_t destinationSize = kLayouts[D].size;
    const ShuffleMask& mask = kShuffleMask<S, D>;
    const __m128i shuffle = _mm_load_si128(reinterpret_cast<const __m128i*>(mask.shuffle));
    const __m128i alpha = _mm_load_si128(reinterpret_cast<const __m128i*>(mask.alpha));
    const size_t step = mask.pixels;
    const size_t sourceEnd = count * sourceSize;
    const size_t destinationEnd = count * destinationSize;
    size_t i = 0;
    while (i * sourceSize + 16 <= sourceEnd && i * destinationSize + 16 <= destinationEnd) {
        const __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i * sourceSize));
        const __m128i out = _mm_or_si128(_mm_shuffle_epi8(in, shuffle), alpha);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + i * destinationSize), out);
        i += step;
    }
    return static_cast<uint32_t>(i);
}

bool HasSSSE3() {
    static const bool supported = __builtin_cpu_supports("ssse3");
    return supported;
}

#endif

template <Layout S, Layout D>
void ConvertRun(uint32_t count, const uint8_t* source, uint8_t* destination) {
    constexpr uint32_t sourceSize = kLayouts[S].size;
    constexpr uint32_t destinationSize = kLayouts[D].size;
    uint32_t i = 0;
    if (source == destination) {
        if (destinationSize > sourceSize) {
            // Widening in place: from the last pixel down, so that no source byte is overwritten before it
            // is read.
            for (i = count; i-- > 0;) ConvertOne<S, D>(source + i * sourceSize, destination + i * destinationSize);
            return;
        }
    } else {
#if defined(__x86_64__)
        if (HasSSSE3()) i = ShuffleRun<S, D>(count, source, destination);
#endif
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
