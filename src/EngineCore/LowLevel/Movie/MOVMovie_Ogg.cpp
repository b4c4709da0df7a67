// The Ogg Theora decoder of a movie: opening the file and reading the stream headers, the video and audio
// steps against the movie clock, the YUV to RGB conversion and the progress values. The file is read in place
// as it arrives, so that a movie plays while it is still being streamed or downloaded.
#include <cstring>
#include <utility>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Files/FileManager.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/System/SharedLibrary.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Movie/MOVMovie.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Pictures above this size in either direction are refused: the decoder and the frame buffer would be sized
// from the stream header.
constexpr uint32_t kMaxPictureSize = 8192;
// The PCM queue reserves one second of samples at the opening, for at most this many channels and this rate.
constexpr uint32_t kMaxReservedChannels = 8;
constexpr uint32_t kMaxReservedRate = 192000;
// While a file arrives, the video step buffers once the clock is this far ahead of the video.
constexpr double kBufferingLagSeconds = 2.0;

// The Theora decoder's calls, from libtheora loaded at the first movie rather than with the program: the library
// brings a drawing stack of its own (for its debugging output) whose loading every start of the player would pay,
// and most runs play no movie.
#define Q3V_THEORA_CALLS(X)   \
    X(theora_info_init)       \
    X(theora_info_clear)      \
    X(theora_comment_init)    \
    X(theora_comment_clear)   \
    X(theora_decode_header)   \
    X(theora_decode_init)     \
    X(theora_decode_packetin) \
    X(theora_decode_YUVout)   \
    X(theora_control)         \
    X(theora_clear)

struct TheoraCalls {
#define Q3V_THEORA_MEMBER(name) decltype(&::name) name = nullptr;
    Q3V_THEORA_CALLS(Q3V_THEORA_MEMBER)
#undef Q3V_THEORA_MEMBER
    bool isLoaded = false;
};

constexpr const char* kTheoraLibrary = "libtheora.so.0";

TheoraCalls LoadTheoraCalls() {
    TheoraCalls calls;
    SharedLibrary library;
    if (!library.Open(String::Wrap(kTheoraLibrary))) {
        Log::ErrorF(kLogCategoryNone, "Movies cannot be decoded: %s could not be loaded", kTheoraLibrary);
        return calls;
    }
    bool isComplete = true;
#define Q3V_THEORA_RESOLVE(name)                                                                \
    calls.name = reinterpret_cast<decltype(calls.name)>(library.GetSymbol(String::Wrap(#name))); \
    isComplete = isComplete && calls.name != nullptr;
    Q3V_THEORA_CALLS(Q3V_THEORA_RESOLVE)
#undef Q3V_THEORA_RESOLVE
    if (!isComplete) {
        Log::ErrorF(kLogCategoryNone, "Movies cannot be decoded: %s lacks a decoder call", kTheoraLibrary);
        return calls;
    }
    // The library stays loaded until the process ends.
    library.Abandon();
    calls.isLoaded = true;
    return calls;
}

// Loaded once, by the first caller (movies open on worker threads too).
const TheoraCalls& Theora() {
    static const TheoraCalls calls = LoadTheoraCalls();
    return calls;
}

uint32_t Min(uint32_t a, uint32_t b) { return a < b ? a : b; }

uint8_t Clamp255(int32_t value) { return static_cast<uint8_t>(value < 0 ? 0 : (value > 255 ? 255 : value)); }

// Luma samples a plane of `samples` (each standing for 2^shift of them) covers from luma position `from` on.
uint32_t PlaneExtent(int32_t samples, uint32_t shift, uint32_t from) {
    const uint32_t covered = samples > 0 ? static_cast<uint32_t>(samples) << shift : 0;
    return covered > from ? covered - from : 0;
}

// The byte offsets of red, green and blue in a pixel of the texture format.
struct ColorOffsets {
    uint32_t r, g, b;
};

ColorOffsets ColorOffsetsOf(uint32_t format) {
    const bool isAlphaFirst = format >= 7 && format <= 10;
    const bool isBlueFirst = format == 2 || format == 5 || format == 6 || format == 9 || format == 10;
    const uint32_t base = isAlphaFirst ? 1 : 0;
    return isBlueFirst ? ColorOffsets{base + 2, base + 1, base} : ColorOffsets{base, base + 1, base + 2};
}

}  // namespace

// --- Conversion ---

namespace {

// Video-range BT.601 (luma 16..235, chroma 16..240 around 128) in 16.16 fixed point: luma scale 1.16440,
// red from V 1.59603, green from U 0.39177 and from V 0.81297, blue from U 2.01723. Each product is shifted on
// its own, so that the vector paths below give exactly the same bytes.
constexpr int32_t kLumaScale = 76310;
constexpr int32_t kRedFromV = 104597;
constexpr int32_t kGreenFromU = 25675;
constexpr int32_t kGreenFromV = 53279;
constexpr int32_t kBlueFromU = 132201;
constexpr int32_t kLumaBlack = 16;
constexpr int32_t kChromaZero = 128;

inline void ConvertPixel(int32_t luma, int32_t u, int32_t v, uint8_t* out, const ColorOffsets& offsets) {
    const int32_t uc = u - kChromaZero;
    const int32_t vc = v - kChromaZero;
    const int32_t y = ((luma - kLumaBlack) * kLumaScale) >> 16;
    out[offsets.r] = Clamp255(y + ((vc * kRedFromV) >> 16));
    out[offsets.g] = Clamp255(y - (((uc * kGreenFromU) >> 16) + ((vc * kGreenFromV) >> 16)));
    out[offsets.b] = Clamp255(y + ((uc * kBlueFromU) >> 16));
}

// Pixels [first, end) of a row whose pixels 2i and 2i + 1 share chroma sample i.
void ConvertPairedRow(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* out, uint32_t first,
                      uint32_t end, uint32_t bpp, const ColorOffsets& offsets) {
    for (uint32_t x = first; x < end; ++x) ConvertPixel(y[x], u[x / 2], v[x / 2], out + size_t(x) * bpp, offsets);
}

// Pixels [0, count) of a row with a chroma sample for every pixel.
void ConvertFullRow(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* out, uint32_t count, uint32_t bpp,
                    const ColorOffsets& offsets) {
    for (uint32_t x = 0; x < count; ++x) ConvertPixel(y[x], u[x], v[x], out + size_t(x) * bpp, offsets);
}

#if defined(__x86_64__)
// The same arithmetic on 16-bit lanes, exact: a product (c x k) >> 16 with k outside the signed 16-bit range
// is split into whole multiples of c and a high-half product, (c x 104597) >> 16 = 2c + ((c x -26475) >> 16)
// and so on; the unsigned saturating pack is the clamp to 0 ... 255. Pixels are 4 bytes with alpha last, red
// first or (swapped) blue first; the alpha byte of each pixel is kept. Pixels 2i and 2i + 1 share chroma i.

// 16 pixels: 16 luma bytes, 8 of each chroma plane.
inline void Convert16SSE2(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* out, bool isBlueFirst) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i chromaZero = _mm_set1_epi16(kChromaZero);
    const __m128i lumaBlack = _mm_set1_epi16(kLumaBlack);
    const __m128i lumaScale = _mm_set1_epi16(kLumaScale - 65536);
    const __m128i alphaMask = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    const __m128i uc = _mm_sub_epi16(_mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(u)), zero), chromaZero);
    const __m128i vc = _mm_sub_epi16(_mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(v)), zero), chromaZero);
    const __m128i rd = _mm_add_epi16(_mm_add_epi16(vc, vc), _mm_mulhi_epi16(vc, _mm_set1_epi16(kRedFromV - 131072)));
    const __m128i gd = _mm_add_epi16(_mm_mulhi_epi16(uc, _mm_set1_epi16(kGreenFromU)),
                                     _mm_add_epi16(vc, _mm_mulhi_epi16(vc, _mm_set1_epi16(kGreenFromV - 65536))));
    const __m128i bd = _mm_add_epi16(_mm_add_epi16(uc, uc), _mm_mulhi_epi16(uc, _mm_set1_epi16(kBlueFromU - 131072)));
    const __m128i yy = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y));
    __m128i yLo = _mm_sub_epi16(_mm_unpacklo_epi8(yy, zero), lumaBlack);
    __m128i yHi = _mm_sub_epi16(_mm_unpackhi_epi8(yy, zero), lumaBlack);
    yLo = _mm_add_epi16(yLo, _mm_mulhi_epi16(yLo, lumaScale));
    yHi = _mm_add_epi16(yHi, _mm_mulhi_epi16(yHi, lumaScale));
    __m128i r = _mm_packus_epi16(_mm_add_epi16(yLo, _mm_unpacklo_epi16(rd, rd)),
                                 _mm_add_epi16(yHi, _mm_unpackhi_epi16(rd, rd)));
    const __m128i g = _mm_packus_epi16(_mm_sub_epi16(yLo, _mm_unpacklo_epi16(gd, gd)),
                                       _mm_sub_epi16(yHi, _mm_unpackhi_epi16(gd, gd)));
    __m128i b = _mm_packus_epi16(_mm_add_epi16(yLo, _mm_unpacklo_epi16(bd, bd)),
                                 _mm_add_epi16(yHi, _mm_unpackhi_epi16(bd, bd)));
    if (isBlueFirst) std::swap(r, b);
    const __m128i rgLo = _mm_unpacklo_epi8(r, g), rgHi = _mm_unpackhi_epi8(r, g);
    const __m128i b0Lo = _mm_unpacklo_epi8(b, zero), b0Hi = _mm_unpackhi_epi8(b, zero);
    const __m128i pixels[4] = {_mm_unpacklo_epi16(rgLo, b0Lo), _mm_unpackhi_epi16(rgLo, b0Lo),
                               _mm_unpacklo_epi16(rgHi, b0Hi), _mm_unpackhi_epi16(rgHi, b0Hi)};
    __m128i* o = reinterpret_cast<__m128i*>(out);
    for (int k = 0; k < 4; ++k) {
        _mm_storeu_si128(o + k, _mm_or_si128(pixels[k], _mm_and_si128(_mm_loadu_si128(o + k), alphaMask)));
    }
}

// 32 pixels: 32 luma bytes, 16 of each chroma plane.
__attribute__((target("avx2"))) void Convert32AVX2(const uint8_t* y, const uint8_t* u, const uint8_t* v,
                                                   uint8_t* out, bool isBlueFirst) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i chromaZero = _mm256_set1_epi16(kChromaZero);
    const __m256i lumaBlack = _mm256_set1_epi16(kLumaBlack);
    const __m256i lumaScale = _mm256_set1_epi16(kLumaScale - 65536);
    const __m256i alphaMask = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    const __m256i uc = _mm256_sub_epi16(_mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(u))), chromaZero);
    const __m256i vc = _mm256_sub_epi16(_mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(v))), chromaZero);
    __m256i rd = _mm256_add_epi16(_mm256_add_epi16(vc, vc), _mm256_mulhi_epi16(vc, _mm256_set1_epi16(kRedFromV - 131072)));
    __m256i gd = _mm256_add_epi16(_mm256_mulhi_epi16(uc, _mm256_set1_epi16(kGreenFromU)),
                                  _mm256_add_epi16(vc, _mm256_mulhi_epi16(vc, _mm256_set1_epi16(kGreenFromV - 65536))));
    __m256i bd = _mm256_add_epi16(_mm256_add_epi16(uc, uc), _mm256_mulhi_epi16(uc, _mm256_set1_epi16(kBlueFromU - 131072)));
    // Groups of 4 chroma values reordered (0, 2, 1, 3) so that the per-lane duplication below gives pixel order.
    rd = _mm256_permute4x64_epi64(rd, 0xD8);
    gd = _mm256_permute4x64_epi64(gd, 0xD8);
    bd = _mm256_permute4x64_epi64(bd, 0xD8);
    __m256i yLo = _mm256_sub_epi16(_mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(y))), lumaBlack);
    __m256i yHi = _mm256_sub_epi16(_mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(y + 16))), lumaBlack);
    yLo = _mm256_add_epi16(yLo, _mm256_mulhi_epi16(yLo, lumaScale));
    yHi = _mm256_add_epi16(yHi, _mm256_mulhi_epi16(yHi, lumaScale));
    // The pack works per 128-bit lane: lane 0 holds pixels 0..7 and 16..23, lane 1 pixels 8..15 and 24..31.
    __m256i r = _mm256_packus_epi16(_mm256_add_epi16(yLo, _mm256_unpacklo_epi16(rd, rd)),
                                    _mm256_add_epi16(yHi, _mm256_unpackhi_epi16(rd, rd)));
    const __m256i g = _mm256_packus_epi16(_mm256_sub_epi16(yLo, _mm256_unpacklo_epi16(gd, gd)),
                                          _mm256_sub_epi16(yHi, _mm256_unpackhi_epi16(gd, gd)));
    __m256i b = _mm256_packus_epi16(_mm256_add_epi16(yLo, _mm256_unpacklo_epi16(bd, bd)),
                                    _mm256_add_epi16(yHi, _mm256_unpackhi_epi16(bd, bd)));
    if (isBlueFirst) std::swap(r, b);
    const __m256i rgLo = _mm256_unpacklo_epi8(r, g);  // pixels 0..7 | 8..15
    const __m256i rgHi = _mm256_unpackhi_epi8(r, g);  // pixels 16..23 | 24..31
    const __m256i bLo = _mm256_unpacklo_epi8(b, zero);
    const __m256i bHi = _mm256_unpackhi_epi8(b, zero);
    const __m256i q0 = _mm256_unpacklo_epi16(rgLo, bLo);  // pixels 0..3 | 8..11
    const __m256i q1 = _mm256_unpackhi_epi16(rgLo, bLo);  // pixels 4..7 | 12..15
    const __m256i q2 = _mm256_unpacklo_epi16(rgHi, bHi);  // pixels 16..19 | 24..27
    const __m256i q3 = _mm256_unpackhi_epi16(rgHi, bHi);  // pixels 20..23 | 28..31
    const __m256i pixels[4] = {_mm256_permute2x128_si256(q0, q1, 0x20), _mm256_permute2x128_si256(q0, q1, 0x31),
                               _mm256_permute2x128_si256(q2, q3, 0x20), _mm256_permute2x128_si256(q2, q3, 0x31)};
    __m256i* o = reinterpret_cast<__m256i*>(out);
    for (int k = 0; k < 4; ++k) {
        _mm256_storeu_si256(o + k, _mm256_or_si256(pixels[k], _mm256_and_si256(_mm256_loadu_si256(o + k), alphaMask)));
    }
}

bool HasAVX2() {
    static const bool hasAVX2 = __builtin_cpu_supports("avx2") != 0;
    return hasAVX2;
}
#endif

}  // namespace

void MOVMovie::ConvertYUV(const YUVPicture& picture, const PixelTarget& target) {
    const ColorOffsets offsets = ColorOffsetsOf(target.format);
    const uint32_t bpp = target.bytesPerPixel;
    const uint32_t width = picture.width;
#if defined(__x86_64__)
    // 4-byte pixels with alpha last (red or blue first) take the vector paths.
    const bool isVector = bpp == 4 && offsets.g == 1 && (offsets.r == 0 || offsets.r == 2);
    const bool isBlueFirst = offsets.r == 2;
    const bool hasAVX2 = HasAVX2();
#endif
    for (uint32_t k = 0; k < picture.height; ++k) {
        const uint32_t row = picture.top + picture.height - 1 - k;
        const intptr_t chromaRow = static_cast<intptr_t>(row >> picture.chromaShiftY) * picture.uvStride;
        const uint8_t* y = picture.y + static_cast<intptr_t>(row) * picture.yStride + picture.left;
        const uint8_t* u = picture.u + chromaRow;
        const uint8_t* v = picture.v + chromaRow;
        uint8_t* out = target.pixels + static_cast<size_t>(k) * target.stride;
        if (picture.chromaShiftX == 0) {
            ConvertFullRow(y, u + picture.left, v + picture.left, out, width, bpp, offsets);
            continue;
        }
        // A picture that starts on an odd column begins with the second pixel of a chroma pair.
        uint32_t x = 0;
        if ((picture.left & 1) != 0 && width > 0) {
            ConvertPixel(y[0], u[picture.left / 2], v[picture.left / 2], out, offsets);
            x = 1;
        }
        // From here pixels x + 2i and x + 2i + 1 share the chroma sample (left + x) / 2 + i.
        const uint8_t* pairY = y + x;
        const uint8_t* pairU = u + (picture.left + x) / 2;
        const uint8_t* pairV = v + (picture.left + x) / 2;
        uint8_t* pairOut = out + size_t(x) * bpp;
        const uint32_t count = width - x;
        uint32_t done = 0;
#if defined(__x86_64__)
        if (isVector) {
            if (hasAVX2) {
                for (; done + 32 <= count; done += 32) {
                    Convert32AVX2(pairY + done, pairU + done / 2, pairV + done / 2, pairOut + 4 * done, isBlueFirst);
                }
            }
            for (; done + 16 <= count; done += 16) {
                Convert16SSE2(pairY + done, pairU + done / 2, pairV + done / 2, pairOut + 4 * done, isBlueFirst);
            }
        }
#endif
        ConvertPairedRow(pairY, pairU, pairV, pairOut, done, count, bpp, offsets);
    }
}

void MOVMovie::ApplyColorKey(uint32_t key, uint32_t width, uint32_t height, const PixelTarget& target) {
    if (target.bytesPerPixel <= 3) return;
    const ColorOffsets offsets = ColorOffsetsOf(target.format);
    const uint32_t alpha = (target.format >= 7 && target.format <= 10) ? 0 : 3;
    const uint32_t tolerance = key & 0xFF;
    const uint32_t keys[3] = {key >> 24, (key >> 16) & 0xFF, (key >> 8) & 0xFF};
    uint32_t low[3], high[3];
    for (int c = 0; c < 3; ++c) {
        low[c] = keys[c] - Min(keys[c], tolerance);
        high[c] = keys[c] + Min(255 - keys[c], tolerance);
    }
    for (uint32_t k = 0; k < height; ++k) {
        uint8_t* pixel = target.pixels + static_cast<size_t>(k) * target.stride;
        for (uint32_t i = 0; i < width; ++i, pixel += target.bytesPerPixel) {
            const uint32_t r = pixel[offsets.r], g = pixel[offsets.g], b = pixel[offsets.b];
            const bool isKey = r >= low[0] && r <= high[0] && g >= low[1] && g <= high[1] && b >= low[2] && b <= high[2];
            pixel[alpha] = isKey ? 0 : 255;
        }
    }
}

bool MOVMovie::ConvertYUVFrame() {
    // The planes a decoder answers before it took its first frame are whatever its memory held (a decoder
    // freed earlier, once the allocator hands that block out again): they are never read.
    if ((GetFlags() & kOpenPending) || !m_isFrameDecoded.load(std::memory_order_acquire) || m_frameBuffer == nullptr ||
        m_texture == nullptr || !m_isTheoraDecoderReady || !m_hasDecoderPicture) {
        return false;
    }
    yuv_buffer yuv;
    if (Theora().theora_decode_YUVout(&m_theoraDecoder, &yuv) != 0 || yuv.y == nullptr || yuv.u == nullptr ||
        yuv.v == nullptr) {
        return false;
    }
    const uint32_t bpp = m_texture->GetBytesPerPixel();
    if (bpp < 3) return false;
    YUVPicture picture = {yuv.y, yuv.u, yuv.v, yuv.y_stride, yuv.uv_stride, m_pictureLeft, m_pictureTop,
                          Min(m_pictureWidth, m_textureWidth), Min(m_pictureHeight, m_textureHeight),
                          m_chromaShiftX, m_chromaShiftY};
    // Never beyond the planes the decoder gave.
    picture.width = Min(picture.width, PlaneExtent(yuv.y_width, 0, picture.left));
    picture.height = Min(picture.height, PlaneExtent(yuv.y_height, 0, picture.top));
    picture.width = Min(picture.width, PlaneExtent(yuv.uv_width, picture.chromaShiftX, picture.left));
    picture.height = Min(picture.height, PlaneExtent(yuv.uv_height, picture.chromaShiftY, picture.top));
    const PixelTarget target = {m_frameBuffer, uint32_t(m_textureWidth) * bpp, bpp, m_texture->GetFormat()};
    ConvertYUV(picture, target);
    if (GetFlags() & kColorKey) ApplyColorKey(m_colorKey, picture.width, picture.height, target);
    return true;
}

// --- Opening and closing ---

bool MOVMovie::IsArrivingLocked() const {
    // The streaming flag stays set until the file manager's worker finds the source exhausted; a source whose
    // every byte was appended is complete already.
    if ((m_file.GetSourceFlags() & File::kSourceStreamed) == 0) return false;
    const uint32_t totalSize = m_file.GetTotalSize();
    return totalSize == 0 || m_file.GetSourceOffset() < totalSize;
}

bool MOVMovie::IsArriving() {
    m_file.Lock(true);
    const bool isArriving = IsArrivingLocked();
    m_file.Lock(false);
    return isArriving;
}

uint32_t MOVMovie::GetStreamBlockSize() const {
    const FileManager* manager = Kernel::GetInstance()->GetFileManager();
    return manager != nullptr ? manager->GetStreamChunkSize() : FileManager::kDefaultStreamChunkSize;
}

uint32_t MOVMovie::ReadChunk() {
    uint32_t count = 0;
    m_file.Lock(true);
    const Buffer& content = m_file.GetConstBuffer();
    const uint32_t size = content.GetSize();
    const uint32_t offset = m_readOffset.load(std::memory_order_relaxed);
    if (size > 0 && offset < size) {
        // While the file arrives its last byte stays behind; a complete file is handed over to its end.
        const uint32_t left = IsArrivingLocked() ? size - offset - 1 : size - offset;
        count = Min(kChunkSize, left);
        if (count > 0) {
            char* destination = ogg_sync_buffer(&m_oggSync, static_cast<long>(count));
            if (destination != nullptr) {
                std::memcpy(destination, content.GetData() + offset, count);
                ogg_sync_wrote(&m_oggSync, static_cast<long>(count));
                m_readOffset.store(offset + count, std::memory_order_relaxed);
            } else {
                count = 0;
            }
        }
    }
    m_file.Lock(false);
    return count;
}

void MOVMovie::QueuePages() {
    int result;
    while ((result = ogg_sync_pageout(&m_oggSync, &m_page)) != 0) {
        if (result < 0) continue;  // bytes skipped to the next page
        if (m_theoraHeaderCount > 0) ogg_stream_pagein(&m_theoraStream, &m_page);
        if (m_vorbisHeaderCount > 0) ogg_stream_pagein(&m_vorbisStream, &m_page);
    }
}

void MOVMovie::ClearDecoder() {
    LockAudioSamples();
    ClearAudioSamples();
    UnlockAudioSamples();
    if (m_vorbisHeaderCount > 0) ogg_stream_clear(&m_vorbisStream);
    if (m_isVorbisDecoderReady) {
        vorbis_block_clear(&m_vorbisBlock);
        vorbis_dsp_clear(&m_vorbisDSP);
        m_isVorbisDecoderReady = false;
    }
    if (m_isVorbisInfoReady) {
        vorbis_comment_clear(&m_vorbisComment);
        vorbis_info_clear(&m_vorbisInfo);
        m_isVorbisInfoReady = false;
    }
    m_vorbisHeaderCount = 0;
    m_audioChannelCount = 0;
    m_audioSampleRate = 0;
    m_isAudioStreamActive.store(false, std::memory_order_release);
    m_isSoundDecoded = false;
    m_isDataEnded = false;
    m_audioTime = 0.0;

    if (m_theoraHeaderCount > 0) ogg_stream_clear(&m_theoraStream);
    if (m_isTheoraDecoderReady) {
        Theora().theora_clear(&m_theoraDecoder);
        m_isTheoraDecoderReady = false;
    }
    m_hasDecoderPicture = false;
    if (m_isTheoraInfoReady) {
        Theora().theora_comment_clear(&m_theoraComment);
        Theora().theora_info_clear(&m_theoraInfo);
        m_isTheoraInfoReady = false;
    }
    m_videoTime.store(0.0, std::memory_order_release);
    m_theoraHeaderCount = 0;
    m_frameReady = 0;
    m_isPictureConverted = true;
    m_framesDecoded = 0;
    m_bytesConsumed.store(0, std::memory_order_release);

    if (m_isSyncReady) {
        ogg_sync_clear(&m_oggSync);
        m_isSyncReady = false;
    }
    m_headersStarted = 0;
}

void MOVMovie::CloseStream() {
    ClearDecoder();
    if ((GetFlags() & kOpenPending) == 0) m_file.Close();
    m_frameRate.store(0.0f, std::memory_order_release);
    m_readOffset.store(0, std::memory_order_release);
}

bool MOVMovie::OpenStream(const String& path) {
    // What a failed or pending opening left.
    ClearDecoder();
    m_readOffset.store(0, std::memory_order_release);
    const bool isOpened =
        path.IsEmpty() ? OpenFile(m_file, true) : m_file.OpenForLoad(path.GetBuffer(), true, "", false, true);
    if (!isOpened) return false;

    m_file.Lock(true);
    const Buffer& content = m_file.GetConstBuffer();
    const uint32_t size = content.GetSize();
    const StreamStart start = CheckStreamStart(content.GetData(), size);
    m_file.Lock(false);
    if (size == 0) {
        SetFlags(kOpenPending, 0);
        return true;
    }
    SetFlags(0, kOpenPending);
    // Bytes that are no Ogg stream never become one, however many more arrive.
    if (start == kStreamRefused) return false;
    if (!Theora().isLoaded) return false;

    ogg_sync_init(&m_oggSync);
    m_isSyncReady = true;
    vorbis_info_init(&m_vorbisInfo);
    vorbis_comment_init(&m_vorbisComment);
    m_isVorbisInfoReady = true;
    Theora().theora_comment_init(&m_theoraComment);
    Theora().theora_info_init(&m_theoraInfo);
    m_isTheoraInfoReady = true;

    bool isFailed = false;
    // Stream discovery: the pages that begin a stream, up to the first page of data.
    while (m_headersStarted == 0 && !isFailed) {
        if (ReadChunk() == 0) break;
        int result;
        while ((result = ogg_sync_pageout(&m_oggSync, &m_page)) != 0) {
            if (result < 0) continue;
            if (!ogg_page_bos(&m_page)) {
                if (m_theoraHeaderCount > 0) ogg_stream_pagein(&m_theoraStream, &m_page);
                if (m_vorbisHeaderCount > 0) ogg_stream_pagein(&m_vorbisStream, &m_page);
                m_headersStarted = 1;
                break;
            }
            ogg_stream_state test;
            ogg_stream_init(&test, ogg_page_serialno(&m_page));
            ogg_stream_pagein(&test, &m_page);
            bool isKept = false;
            if (ogg_stream_packetout(&test, &m_packet) == 1) {
                m_bytesConsumed.fetch_add(static_cast<int32_t>(m_packet.bytes), std::memory_order_relaxed);
                if (m_theoraHeaderCount == 0 &&
                    Theora().theora_decode_header(&m_theoraInfo, &m_theoraComment, &m_packet) >= 0) {
                    std::memcpy(&m_theoraStream, &test, sizeof(test));
                    m_theoraHeaderCount = 1;
                    isKept = true;
                } else if (m_vorbisHeaderCount == 0 &&
                           vorbis_synthesis_headerin(&m_vorbisInfo, &m_vorbisComment, &m_packet) >= 0) {
                    std::memcpy(&m_vorbisStream, &test, sizeof(test));
                    m_vorbisHeaderCount = 1;
                    isKept = true;
                }
            }
            if (!isKept) ogg_stream_clear(&test);
        }
    }

    // The remaining header packets of both streams.
    while (!isFailed && ((m_theoraHeaderCount == 1 || m_theoraHeaderCount == 2) ||
                         (m_vorbisHeaderCount == 1 || m_vorbisHeaderCount == 2))) {
        while (!isFailed && m_theoraHeaderCount > 0 && m_theoraHeaderCount < 3) {
            const int result = ogg_stream_packetout(&m_theoraStream, &m_packet);
            if (result == 0) break;
            if (result < 0 || Theora().theora_decode_header(&m_theoraInfo, &m_theoraComment, &m_packet) < 0) {
                isFailed = true;
                break;
            }
            m_bytesConsumed.fetch_add(static_cast<int32_t>(m_packet.bytes), std::memory_order_relaxed);
            ++m_theoraHeaderCount;
        }
        while (!isFailed && m_vorbisHeaderCount > 0 && m_vorbisHeaderCount < 3) {
            const int result = ogg_stream_packetout(&m_vorbisStream, &m_packet);
            if (result == 0) break;
            if (result < 0 || vorbis_synthesis_headerin(&m_vorbisInfo, &m_vorbisComment, &m_packet) < 0) {
                isFailed = true;
                break;
            }
            m_bytesConsumed.fetch_add(static_cast<int32_t>(m_packet.bytes), std::memory_order_relaxed);
            ++m_vorbisHeaderCount;
        }
        if (isFailed || !((m_theoraHeaderCount == 1 || m_theoraHeaderCount == 2) ||
                          (m_vorbisHeaderCount == 1 || m_vorbisHeaderCount == 2))) {
            break;
        }
        int result;
        while ((result = ogg_sync_pageout(&m_oggSync, &m_page)) < 0) {
        }
        if (result > 0) {
            if (m_theoraHeaderCount > 0) ogg_stream_pagein(&m_theoraStream, &m_page);
            if (m_vorbisHeaderCount > 0) ogg_stream_pagein(&m_vorbisStream, &m_page);
        } else if (ReadChunk() == 0) {
            isFailed = true;
        }
    }

    const bool isTooLarge = m_theoraHeaderCount == 3 &&
                            (m_theoraInfo.width > kMaxPictureSize || m_theoraInfo.height > kMaxPictureSize);
    if (!isFailed && m_theoraHeaderCount == 3 && !isTooLarge &&
        Theora().theora_decode_init(&m_theoraDecoder, &m_theoraInfo) == 0) {
        m_isTheoraDecoderReady = true;
    }
    if (!m_isTheoraDecoderReady) {
        // No video (a file of sound alone among them), damaged headers, or headers cut short.
        if (IsArriving() && !isTooLarge) {
            SetFlags(kOpenPending, 0);
            ClearDecoder();
            return true;
        }
        return false;
    }
    m_postProcessingMaximum = 0;
    Theora().theora_control(&m_theoraDecoder, TH_DECCTL_GET_PPLEVEL_MAX, &m_postProcessingMaximum,
                            sizeof(m_postProcessingMaximum));
    m_postProcessingLevel = m_postProcessingMaximum;
    m_postProcessingStep = 0;

    if (m_vorbisHeaderCount == 3 && vorbis_synthesis_init(&m_vorbisDSP, &m_vorbisInfo) == 0) {
        vorbis_block_init(&m_vorbisDSP, &m_vorbisBlock);
        m_isVorbisDecoderReady = true;
        m_audioChannelCount = m_vorbisInfo.channels;
        m_audioSampleRate = static_cast<int32_t>(m_vorbisInfo.rate);
        const uint32_t channels = Min(static_cast<uint32_t>(m_vorbisInfo.channels), kMaxReservedChannels);
        const uint32_t rate = Min(static_cast<uint32_t>(m_vorbisInfo.rate), kMaxReservedRate);
        LockAudioSamples();
        m_audioSamples.Reserve(m_audioSamples.GetSize() + channels * rate * uint32_t(sizeof(int16_t)));
        UnlockAudioSamples();
    } else {
        if (m_vorbisHeaderCount > 0) ogg_stream_clear(&m_vorbisStream);
        m_vorbisHeaderCount = 0;
        vorbis_comment_clear(&m_vorbisComment);
        vorbis_info_clear(&m_vorbisInfo);
        m_isVorbisInfoReady = false;
    }
    QueuePages();

    m_frameRateNumerator = m_theoraInfo.fps_numerator;
    m_frameRateDenominator = m_theoraInfo.fps_denominator;
    const float rate = m_frameRateDenominator != 0
                           ? static_cast<float>(m_frameRateNumerator) / static_cast<float>(m_frameRateDenominator)
                           : 0.0f;
    m_framePeriod = (rate > -1e-6f && rate < 1e-6f) ? 0.0f : 1.0f / rate;
    m_audioLead = m_framePeriod;
    m_leadCountdown = 0;
    // The picture is the region the header names inside the coded frame (whose size is a multiple of 16).
    const bool isRegionInside = m_theoraInfo.frame_width != 0 && m_theoraInfo.frame_height != 0 &&
                                m_theoraInfo.offset_x <= m_theoraInfo.width - m_theoraInfo.frame_width &&
                                m_theoraInfo.offset_y <= m_theoraInfo.height - m_theoraInfo.frame_height &&
                                m_theoraInfo.frame_width <= m_theoraInfo.width &&
                                m_theoraInfo.frame_height <= m_theoraInfo.height;
    m_pictureLeft = static_cast<uint16_t>(isRegionInside ? m_theoraInfo.offset_x : 0);
    m_pictureTop = static_cast<uint16_t>(isRegionInside ? m_theoraInfo.offset_y : 0);
    m_pictureWidth = static_cast<uint16_t>(isRegionInside ? m_theoraInfo.frame_width : m_theoraInfo.width);
    m_pictureHeight = static_cast<uint16_t>(isRegionInside ? m_theoraInfo.frame_height : m_theoraInfo.height);
    m_chromaShiftX = m_theoraInfo.pixelformat == OC_PF_444 ? 0 : 1;
    m_chromaShiftY = m_theoraInfo.pixelformat == OC_PF_420 ? 1 : 0;
    m_frameRate.store(rate, std::memory_order_release);
    return true;
}

// --- More data ---

bool MOVMovie::IsFrameTimeReached(double time) const {
    return static_cast<double>(GetClock()) + static_cast<double>(m_framePeriod * kFrameTimeSlack) >= time;
}

bool MOVMovie::IsSoundOver() const {
    // A sound no stream plays (none is open, or it has more channels than a stream takes) stops decoding with
    // its queue full: it holds nothing back.
    if (!m_isVorbisDecoderReady || !m_hasSoundStream.load(std::memory_order_acquire)) return true;
    if (m_audioChannelCount < 1 || m_audioChannelCount > 2) return true;
    return m_isSoundDecoded && IsFrameTimeReached(m_audioTime);
}

bool MOVMovie::TrimConsumedData() {
    const uint32_t offset = m_readOffset.load(std::memory_order_relaxed);
    if (!IsArriving() || offset <= GetStreamBlockSize() / 4) return false;
    m_file.Lock(true);
    Buffer& content = m_file.GetBuffer();
    content.RemoveLeadingData(Min(offset, content.GetSize()));
    m_readOffset.store(0, std::memory_order_relaxed);
    m_file.Lock(false);
    return true;
}

MOVMovie::MoreData MOVMovie::FetchMoreData(bool isVideo) {
    m_file.Lock(true);
    uint32_t size = m_file.GetConstBuffer().GetSize();
    const uint32_t totalSize = m_file.GetTotalSize();
    const bool isArriving = IsArrivingLocked();
    if (size > 0 && m_readOffset.load(std::memory_order_relaxed) >= size && !isArriving) {
        // Every byte of a complete file was handed over: the buffer is emptied and the end looked at at once.
        m_file.GetBuffer().SetDataSize(0);
        m_readOffset.store(0, std::memory_order_relaxed);
        size = 0;
    }
    m_file.Lock(false);
    const uint32_t offset = m_readOffset.load(std::memory_order_relaxed);

    if (m_bytesConsumed.load(std::memory_order_relaxed) > 0 && size == 0) {
        if (isArriving) {
            SetFlags(kBuffering, 0);
            return kMoreDataEnd;
        }
        m_isDataEnded = true;
        if (isVideo) {
            // The end of a complete file: the video, the last to need data, ends the movie once its last
            // picture was shown for a whole frame period (the sound may run out of packets while pictures are
            // still queued) and its sound has played to its end (the last picture stays up until then).
            const double lastFrameEnd = m_videoTime.load(std::memory_order_relaxed) + m_framePeriod;
            if (!m_isPictureConverted && !IsFrameTimeReached(lastFrameEnd + m_framePeriod)) {
                // The last picture was dropped while the one before it waited for its upload: the decoder still
                // holds it, and it is offered again (for at most one more frame period, if nothing is drawn).
                m_frameReady = 1;
            } else if (IsFrameTimeReached(lastFrameEnd) && IsSoundOver()) {
                Pause();
                m_bytesConsumed.store(static_cast<int32_t>(totalSize), std::memory_order_release);
            }
        }
        return kMoreDataEnd;
    }
    if (offset >= size) {
        // Everything was handed over: the buffer is emptied (an arriving file goes on filling it).
        m_file.Lock(true);
        m_file.GetBuffer().SetDataSize(0);
        m_readOffset.store(0, std::memory_order_relaxed);
        m_file.Lock(false);
        return kMoreDataEnd;
    }
    if (isArriving) {
        if (TrimConsumedData()) {
            if (isVideo) return kMoreDataEnd;
        }
        if (size - m_readOffset.load(std::memory_order_relaxed) < kChunkSize) {
            if (!isVideo) return kMoreDataEnd;
            const double lag = static_cast<double>(GetClock()) - m_videoTime.load(std::memory_order_relaxed);
            const uint32_t buffering = kBuffering;
            if (lag > kBufferingLagSeconds) {
                SetFlags(buffering, 0);
            } else {
                SetFlags(0, buffering);
            }
            return kMoreDataWait;
        }
    }
    if (ReadChunk() == 0) return kMoreDataEnd;
    QueuePages();
    return kMoreDataRead;
}

// --- The video step ---

void MOVMovie::DecodeTheoraPacket() {
    // A packet the decoder refuses leaves its picture as it was: none at all until it takes one.
    if (Theora().theora_decode_packetin(&m_theoraDecoder, &m_packet) >= 0) m_hasDecoderPicture = true;
    ++m_framesDecoded;
}

bool MOVMovie::DecodeTheoraFrame() {
    if ((GetFlags() & kOpenPending) || !m_isTheoraDecoderReady) return false;
    const float clock = GetClock();
    if (m_videoTime.load(std::memory_order_relaxed) > static_cast<double>(clock + m_framePeriod)) return false;

    m_frameReady = 0;
    int32_t off = 0;
    Theora().theora_control(&m_theoraDecoder, TH_DECCTL_SET_PPLEVEL, &off, sizeof(off));
    m_postProcessingLevel += m_postProcessingStep;
    uint32_t skipped = 1;

    while (m_theoraHeaderCount > 0 && m_frameReady == 0) {
        const int result = ogg_stream_packetout(&m_theoraStream, &m_packet);
        if (result < 0) continue;  // a gap in the stream: the next packet follows
        if (result == 0) {
            const MoreData more = FetchMoreData(true);
            if (more == kMoreDataRead) continue;
            if (more == kMoreDataWait) return m_frameReady != 0;
            break;
        }
        // The frame this packet carries: packets are counted from the stream start, one frame each.
        const uint32_t frameIndex = m_framesDecoded;
        m_bytesConsumed.fetch_add(static_cast<int32_t>(m_packet.bytes), std::memory_order_relaxed);
        float lateness = 0.0f;
        if (m_videoTime.load(std::memory_order_relaxed) > 0.0) {
            const double videoTime = (static_cast<double>(frameIndex) + 1.0) * m_framePeriod;
            m_videoTime.store(videoTime, std::memory_order_release);
            lateness = static_cast<float>(videoTime - clock);
            // A frame due on this very clock (to its rounding) is on time.
            if (lateness < -m_framePeriod * kFrameTimeSlack) {
                // Late: decoded (later frames build on it) without post-processing, and not shown.
                DecodeTheoraPacket();
                m_isPictureConverted = false;
                m_postProcessingStep = m_postProcessingLevel > 0 ? -1 : 0;
                ++skipped;
                continue;
            }
        }
        // Due: the decoder refuses levels outside 0 ... maximum and then keeps level 0.
        if (m_postProcessingLevel >= 0 && m_postProcessingLevel <= m_postProcessingMaximum) {
            Theora().theora_control(&m_theoraDecoder, TH_DECCTL_SET_PPLEVEL, &m_postProcessingLevel,
                                    sizeof(m_postProcessingLevel));
        }
        DecodeTheoraPacket();
        if (m_videoTime.load(std::memory_order_relaxed) == 0.0) {
            m_videoTime.store(static_cast<double>(m_framesDecoded) * m_framePeriod, std::memory_order_release);
        }
        if (m_frameRateNumerator != 0 &&
            lateness > 0.25f * static_cast<float>(m_frameRateDenominator) / static_cast<float>(m_frameRateNumerator)) {
            m_postProcessingStep = m_postProcessingLevel < m_postProcessingMaximum ? 1 : 0;
        }
        // The sound is decoded ahead by the frames skipped, for as many frames.
        if (m_leadCountdown > skipped) {
            --m_leadCountdown;
            m_audioLead = 0.0f;
        } else if (GetFrameRate() > static_cast<float>(skipped)) {
            m_audioLead = static_cast<float>(skipped) * m_framePeriod;
            m_leadCountdown = skipped;
        } else {
            if (m_leadCountdown > 0) --m_leadCountdown;
            m_audioLead = 0.0f;
        }
        m_frameReady = 1;
        m_isPictureConverted = false;
    }
    TrimConsumedData();
    return m_frameReady != 0;
}

// --- The audio step ---

bool MOVMovie::DecodeVorbisSamples() {
    if (m_vorbisHeaderCount == 0 || !m_isVorbisDecoderReady || (GetFlags() & kOpenPending)) return false;
    LockAudioSamples();
    const bool isQueueEmpty = m_audioSamples.GetSize() == 0;
    UnlockAudioSamples();
    if (!isQueueEmpty) {
        m_isAudioStreamActive.store(true, std::memory_order_release);
        return true;
    }
    const float clock = GetClock();
    if (m_audioTime == 0.0) {
        m_audioTime = static_cast<double>(clock) - m_audioLead;
        return true;
    }
    const double rate = m_audioSampleRate > 0 ? static_cast<double>(m_audioSampleRate) : 1.0;
    const uint32_t channels = m_audioChannelCount > 0 ? static_cast<uint32_t>(m_audioChannelCount) : 0;
    int64_t minimum = static_cast<int64_t>(0.5f * m_framePeriod) * m_audioSampleRate;

    for (;;) {
        float** pcm = nullptr;
        const int count = vorbis_synthesis_pcmout(&m_vorbisDSP, &pcm);
        if (count > 0) {
            const bool isKept = (GetFlags() & kBuffering) == 0 &&
                                m_audioLead + m_audioTime + m_framePeriod >= static_cast<double>(clock);
            if (isKept && channels > 0) {
                const uint32_t samples = static_cast<uint32_t>(count) * channels;
                LockAudioSamples();
                const uint32_t start = m_audioSamples.GetSize();
                if (m_audioSamples.AddData(samples * uint32_t(sizeof(int16_t)), nullptr)) {
                    int16_t* out = reinterpret_cast<int16_t*>(m_audioSamples.GetData() + start);
                    for (int i = 0; i < count; ++i) {
                        for (uint32_t c = 0; c < channels; ++c) *out++ = ToPCM16(pcm[c][i]);
                    }
                }
                UnlockAudioSamples();
            }
            minimum -= count;
            vorbis_synthesis_read(&m_vorbisDSP, count);
            m_audioTime += count / rate;
        } else {
            const int result = ogg_stream_packetout(&m_vorbisStream, &m_packet);
            if (result > 0) {
                m_bytesConsumed.fetch_add(static_cast<int32_t>(m_packet.bytes), std::memory_order_relaxed);
                if (vorbis_synthesis(&m_vorbisBlock, &m_packet) == 0) vorbis_synthesis_blockin(&m_vorbisDSP, &m_vorbisBlock);
            } else if (result == 0 && FetchMoreData(false) != kMoreDataRead) {
                // Every packet of a complete file decoded: the sound ends at the audio time.
                if (m_isDataEnded) m_isSoundDecoded = true;
                break;
            }
        }
        if (minimum <= 0 && m_audioTime > static_cast<double>(clock) + m_audioLead) break;
    }
    LockAudioSamples();
    const bool hasSamples = m_audioSamples.GetSize() != 0;
    UnlockAudioSamples();
    m_isAudioStreamActive.store((GetFlags() & kBuffering) == 0 && hasSamples, std::memory_order_release);
    return true;
}

// --- Progress ---

float MOVMovie::GetOggBufferingProgress() {
    m_file.Lock(true);
    const uint32_t size = m_file.GetConstBuffer().GetSize();
    const uint32_t capacity = m_file.GetConstBuffer().GetCapacity();
    const bool isArriving = IsArrivingLocked();
    m_file.Lock(false);
    if (!isArriving && m_file.IsOpen()) return 1.0f;
    if (size == 0) return 0.0f;
    if (m_readOffset.load(std::memory_order_relaxed) + 1 >= size) return 1.0f;
    if (capacity == 0) return 0.0f;
    const float progress = static_cast<float>(size) / static_cast<float>(capacity);
    return progress < 0.99f ? progress : 0.99f;
}

float MOVMovie::GetOggPlaybackProgress() {
    m_file.Lock(true);
    const uint32_t totalSize = m_file.GetTotalSize();
    const bool isArriving = IsArrivingLocked();
    m_file.Lock(false);
    if (totalSize == 0) return 0.0f;
    const int32_t consumed = m_bytesConsumed.load(std::memory_order_acquire);
    if (consumed >= 0 && static_cast<uint32_t>(consumed) >= totalSize && !isArriving) return 1.0f;
    const float progress = static_cast<float>(consumed) / static_cast<float>(totalSize);
    return progress < 0.99f ? progress : 0.99f;
}

}  // namespace EngineCore
}  // namespace Nalvora
