// Image blocks, resampling, flips, rotation, blending, ETC1 blocks, the identity colour cube, BMP and PPM, and
// the state the decoder threads share.
#include "EngineCore/LowLevel/Core/Images/ImageUtils.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Core/Files/File.h"
#include "EngineCore/LowLevel/Core/Text/PrintableText.h"

namespace Nalvora {
namespace EngineCore {

// --- Size-prefixed blocks ---

bool AllocateSizedBlock(uint8_t** block, uint32_t size, bool /*unused*/, const char* file, int line,
                        MemoryTag tag) {
    *block = nullptr;
    // A null block together with true means "nothing to store". AllocateBlock drops the result, so
    // its callers cannot tell this from a failure and rule out a size of 0 themselves.
    if (size == 0) return true;
    // The subtraction keeps the test itself from wrapping. The largest size let through is
    // UINT32_MAX - 8, whose total with the header is exactly UINT32_MAX.
    if (size > UINT32_MAX - ImageUtils::kBlockHeaderSize) return false;
    uint8_t* start = static_cast<uint8_t*>(Memory::Alloc(size + ImageUtils::kBlockHeaderSize, tag, file, line));
    if (start == nullptr) return false;
    std::memcpy(start, &size, sizeof(size));
    // The tag sits at offset 4, right after the length, where FreeSizedBlock reads it back; bytes
    // 5 to 7 stay unwritten.
    start[sizeof(size)] = tag;
    *block = start + ImageUtils::kBlockHeaderSize;
    return true;
}

bool FreeSizedBlock(uint8_t** block, bool /*unused*/) {
    if (*block == nullptr) return false;
    const uint32_t header = ImageUtils::kBlockHeaderSize;
    // *block has to be the payload start as AllocateSizedBlock gave it, since the header is found
    // by stepping back 8 bytes; a pointer into the middle of the payload would read pixels as a
    // size.
    uint8_t* start = *block - header;
    // Both header fields are read while the arguments are evaluated, before Free releases the
    // memory holding them. The size passed is the total that was allocated, payload plus header.
    Memory::Free(start, ImageUtils::GetBlockSize(*block) + header, start[sizeof(uint32_t)]);
    *block = nullptr;
    return true;
}

namespace ImageUtils {

uint8_t* AllocateBlock(uint32_t size) {
    uint8_t* block;
    // The result can be ignored because AllocateSizedBlock nulls the pointer before anything else,
    // so `block` is set on every path.
    AllocateSizedBlock(&block, size, false, __FILE__, __LINE__, kMemoryTagTextures);
    return block;
}

// Only the local copy of the pointer is nulled here; the caller's own pointer still holds the old
// address and must not be used again.
void FreeBlock(uint8_t* block) { FreeSizedBlock(&block, false); }

// Needs a non-null payload pointer, as the header before it is read without a check.
uint32_t GetBlockSize(const uint8_t* block) {
    uint32_t size;
    std::memcpy(&size, block - kBlockHeaderSize, sizeof(size));
    return size;
}

// --- Decoder threads ---

ImageDecompressor::ImageDecompressor(const char* threadName)
    : m_source(nullptr),
      m_sourceSize(0),
      m_destination(nullptr),
      m_width(0),
      m_height(0),
      m_succeeded(false),
      m_isDecoding(false) {
    SetName(threadName);
    SetGroup(4);
}

ImageDecompressor::~ImageDecompressor() {
    // The wait has to come before the frees: a run still in progress works on these two blocks.
    WaitForRun();
    FreeBlock(m_source);
    FreeBlock(m_destination);
}

// Polls once a millisecond, without a time limit. Both conditions count, because a decoder may run
// on its own thread or on a pool worker, and a queued one keeps the caller here until a worker has
// run it or the pool drops it.
void ImageDecompressor::WaitForRun() const {
    while (IsRunning() || IsDecoding()) usleep(1000);
}

void ImageDecompressor::SetSource(uint8_t* block, uint32_t size) {
    // Handing over the block already held only updates the size; without the comparison it would
    // be freed and then kept. Passing null frees the old source and leaves none.
    if (block != m_source) FreeBlock(m_source);
    m_source = block;
    m_sourceSize = size;
}

void ImageDecompressor::SetDestination(uint8_t* block, uint32_t width, uint32_t height) {
    // Same rule as in SetSource: the block already held survives, so the size alone can be
    // changed.
    if (block != m_destination) FreeBlock(m_destination);
    m_destination = block;
    m_width = width;
    m_height = height;
}

bool OpenImageFile(File& file, const char* path) {
    if (path == nullptr) return false;
    if (!file.OpenForLoad(path, true)) return false;
    // On success the file stays open with its bytes in the buffer, and closing it is up to the
    // caller; an empty file is closed here before the false answer.
    if (file.GetConstBuffer().GetSize() > 0) return true;
    Log::WarningF(kLogCategoryLoadSave, "Null size image file : '%s'", PrintableText(path).GetBuffer());
    file.Close();
    return false;
}

// --- Resampling ---

namespace {

// Per-byte average of four pixels.
inline void Average4(const uint8_t* a, const uint8_t* b, const uint8_t* c, const uint8_t* d, uint8_t* out,
                     uint32_t bytesPerPixel) {
    for (uint32_t k = 0; k < bytesPerPixel; ++k) {
        // The bytes are promoted to int, so the sum (at most 1020) cannot overflow. The shift
        // truncates: 1, 1, 1, 0 gives 3 >> 2 = 0.
        out[k] = static_cast<uint8_t>((a[k] + b[k] + c[k] + d[k]) >> 2);
    }
}

// Source index pair (truncated position and the one after it) of destination index i, held below `limit`.
inline void SourcePair(uint32_t i, long double ratio, uint32_t limit, uint32_t& first, uint32_t& second) {
    // Shrinking 3 pixels to 2 has ratio 1.5: index 0 gives the pair 0, 1 and index 1 (position
    // 1.5) gives 1, 2. Enlarging 2 to 4 has ratio 0.5: index 3 (position 1.5) gives 1, 2, and the
    // 2 is held at 1.
    const long double position = i * ratio;
    const uint64_t low = static_cast<uint64_t>(position);
    const uint64_t high = static_cast<uint64_t>(position + 1.0L);
    first = low < limit ? static_cast<uint32_t>(low) : limit - 1;
    second = high < limit ? static_cast<uint32_t>(high) : limit - 1;
}

}  // namespace

void ScaleImage(uint32_t sourceWidth, uint32_t sourceHeight, uint32_t bytesPerPixel, const uint8_t* source,
                uint32_t destinationWidth, uint32_t destinationHeight, uint8_t* destination, uint32_t sourcePitch) {
    if (source == nullptr || destination == nullptr || bytesPerPixel == 0) return;
    if (sourceWidth == 0 || sourceHeight == 0 || destinationWidth == 0 || destinationHeight == 0) return;
    // Taking the larger value makes a pitch of 0 mean tightly packed rows. The pitch is in pixels
    // and becomes bytes here; destination rows are always packed.
    const size_t pitch = static_cast<size_t>(std::max(sourcePitch, sourceWidth)) * bytesPerPixel;
    const size_t rowBytes = static_cast<size_t>(destinationWidth) * bytesPerPixel;

    // Doubling in 64 bits keeps a huge destination from matching by accident: 0x80000001 doubled
    // in 32 bits would be 2. Both axes must halve; otherwise the general path below handles the
    // image.
    if (sourceWidth == 2 * static_cast<uint64_t>(destinationWidth) &&
        sourceHeight == 2 * static_cast<uint64_t>(destinationHeight)) {
        for (uint32_t y = 0; y < destinationHeight; ++y) {
            // 2 * y is computed in 32 bits, which cannot wrap because twice destinationHeight
            // equals sourceHeight, itself a 32-bit value.
            const uint8_t* row0 = source + 2 * y * pitch;
            const uint8_t* row1 = row0 + pitch;
            uint8_t* out = destination + y * rowBytes;
            // Four-byte pixels get an inline loop with the same arithmetic as Average4, so a
            // change to the rounding belongs in both branches.
            if (bytesPerPixel == 4) {
                for (uint32_t x = 0; x < destinationWidth; ++x, row0 += 8, row1 += 8, out += 4) {
                    for (int k = 0; k < 4; ++k) {
                        out[k] = static_cast<uint8_t>((row0[k] + row0[k + 4] + row1[k] + row1[k + 4]) >> 2);
                    }
                }
            } else {
                const uint32_t step = 2 * bytesPerPixel;
                for (uint32_t x = 0; x < destinationWidth; ++x, row0 += step, row1 += step, out += bytesPerPixel) {
                    Average4(row0, row0 + bytesPerPixel, row1, row1 + bytesPerPixel, out, bytesPerPixel);
                }
            }
        }
        return;
    }

    // Equal sizes also come this way and are not a plain copy: with ratio 1 each pixel is averaged
    // with its neighbours in the next column and row.
    const long double ratioX = static_cast<long double>(sourceWidth) / destinationWidth;
    const long double ratioY = static_cast<long double>(sourceHeight) / destinationHeight;
    for (uint32_t y = 0; y < destinationHeight; ++y) {
        uint32_t y0, y1;
        SourcePair(y, ratioY, sourceHeight, y0, y1);
        const uint8_t* row0 = source + y0 * pitch;
        const uint8_t* row1 = source + y1 * pitch;
        uint8_t* out = destination + y * rowBytes;
        for (uint32_t x = 0; x < destinationWidth; ++x, out += bytesPerPixel) {
            uint32_t x0, x1;
            SourcePair(x, ratioX, sourceWidth, x0, x1);
            // The four samples count equally, whatever the fraction of the position. At the last
            // column or row the pair may collapse to one index, and that pixel is then counted
            // twice.
            Average4(row0 + x1 * bytesPerPixel, row0 + x0 * bytesPerPixel, row1 + x1 * bytesPerPixel,
                     row1 + x0 * bytesPerPixel, out, bytesPerPixel);
        }
    }
}

// --- Flips and rotation ---

bool FlipImage(uint32_t width, uint32_t height, uint32_t bytesPerPixel, uint8_t* pixels, bool vertical) {
    if (pixels == nullptr) return true;
    const uint64_t rowBytes = static_cast<uint64_t>(width) * bytesPerPixel;
    if (rowBytes * height > UINT32_MAX) return false;
    // Without this, a vertical flip of an image with empty rows would ask AllocateBlock for 0
    // bytes, get null and report a failure.
    if (rowBytes == 0 || height == 0) return true;

    if (vertical) {
        // One scratch row rather than a copy of the whole image: rows are exchanged pairwise.
        uint8_t* row = AllocateBlock(static_cast<uint32_t>(rowBytes));
        if (row == nullptr) return false;
        // Half the height, rounded down, leaves the middle row of an odd image in place: with 5
        // rows, 0 and 4 then 1 and 3 are exchanged.
        for (uint32_t k = 0; k < height / 2; ++k) {
            uint8_t* top = pixels + k * rowBytes;
            uint8_t* bottom = pixels + (height - 1 - k) * rowBytes;
            std::memcpy(row, top, rowBytes);
            std::memcpy(top, bottom, rowBytes);
            std::memcpy(bottom, row, rowBytes);
        }
        FreeBlock(row);
        return true;
    }

    for (uint32_t y = 0; y < height; ++y) {
        uint8_t* row = pixels + y * rowBytes;
        for (uint32_t x = 0; x < width / 2; ++x) {
            uint8_t* left = row + x * bytesPerPixel;
            uint8_t* right = row + (width - 1 - x) * bytesPerPixel;
            // Byte k is exchanged with byte k, so pixels change places while the channel order
            // inside each one stays the same.
            for (uint32_t k = 0; k < bytesPerPixel; ++k) std::swap(left[k], right[k]);
        }
    }
    return true;
}

bool RotateImage(uint32_t width, uint32_t height, uint32_t bytesPerPixel, uint8_t* pixels, bool clockwise) {
    const uint64_t size = static_cast<uint64_t>(width) * height * bytesPerPixel;
    if (pixels == nullptr || size == 0 || size > UINT32_MAX) return false;
    uint8_t* copy = AllocateBlock(static_cast<uint32_t>(size));
    if (copy == nullptr) return false;
    // The copy is needed because results are written over source pixels that are still to be read.
    std::memcpy(copy, pixels, size);
    // The result has `height` pixels per row and `width` rows; (x', y') reads the source at (x, y).
    uint8_t* out = pixels;
    // `out` runs straight through the result. For a source 3 wide and 2 high, the clockwise turn
    // reads source pixels 2, 5, 1, 4, 0, 3 in that order, and the other direction reads 3, 0, 4,
    // 1, 5, 2.
    for (uint32_t resultY = 0; resultY < width; ++resultY) {
        for (uint32_t resultX = 0; resultX < height; ++resultX, out += bytesPerPixel) {
            const uint32_t x = clockwise ? width - 1 - resultY : resultY;
            const uint32_t y = clockwise ? resultX : height - 1 - resultX;
            std::memcpy(out, copy + (static_cast<size_t>(y) * width + x) * bytesPerPixel, bytesPerPixel);
        }
    }
    FreeBlock(copy);
    return true;
}

// --- Blending ---

namespace {

// A pixel by channel name, the common form between ReadBlendPixel and WriteBlendPixel, so that any
// pair of blend formats can be mixed.
struct Color {
    uint8_t r, g, b, a;
};

// Reads a pixel of format BGR8 (alpha 255), RGBA8 or BGRA8; false for any other format.
inline bool ReadBlendPixel(uint32_t format, const uint8_t* p, Color& color) {
    switch (format) {
        case kPixelFormatBGR8: color = {p[2], p[1], p[0], 255}; return true;
        case kPixelFormatRGBA8: color = {p[0], p[1], p[2], p[3]}; return true;
        case kPixelFormatBGRA8: color = {p[2], p[1], p[0], p[3]}; return true;
        default: return false;
    }
}

// BlendImage tests both formats with this once, before its loops, which is why it can ignore the
// result of ReadBlendPixel. The three formats must stay the same in all three helpers.
inline bool IsBlendFormat(uint32_t format) {
    return format == kPixelFormatBGR8 || format == kPixelFormatRGBA8 || format == kPixelFormatBGRA8;
}

inline void WriteBlendPixel(uint32_t format, const Color& color, uint8_t* p) {
    switch (format) {
        // The alpha of the result is dropped here, as BGR8 has no byte for it.
        case kPixelFormatBGR8: p[0] = color.b, p[1] = color.g, p[2] = color.r; break;
        case kPixelFormatRGBA8: p[0] = color.r, p[1] = color.g, p[2] = color.b, p[3] = color.a; break;
        case kPixelFormatBGRA8: p[0] = color.b, p[1] = color.g, p[2] = color.r, p[3] = color.a; break;
        default: break;
    }
}

inline uint8_t BlendChannel(uint8_t source, uint8_t destination, double sourceWeight, double destinationWeight) {
    // An equal pair returns as it is and so does not depend on the two weights summing to exactly
    // 1 after rounding.
    if (source == destination) return source;
    // Going through float rounds a double lying just under a whole number up to it before the cast
    // truncates: 99.99999999999999 becomes 100, not 99.
    return static_cast<uint8_t>(static_cast<float>(sourceWeight * source + destinationWeight * destination));
}

}  // namespace

void BlendImage(uint32_t sourceWidth, uint32_t sourceHeight, uint32_t sourceFormat, const uint8_t* source,
                uint32_t destinationX, uint32_t destinationY, uint32_t destinationWidth, uint32_t destinationHeight,
                uint32_t destinationFormat, uint8_t* destination) {
    if (source == nullptr || destination == nullptr || sourceHeight == 0) return;
    const uint32_t sourceSize = GetPixelFormatSize(sourceFormat);
    const uint32_t destinationSize = GetPixelFormatSize(destinationFormat);
    if (!IsBlendFormat(sourceFormat) || !IsBlendFormat(destinationFormat)) return;

    for (uint32_t i = 0; i < sourceHeight; ++i) {
        // The sum is made in 64 bits so that a large offset ends the loop instead of wrapping back
        // into the image. Later rows lie further out, hence break.
        const uint64_t y = static_cast<uint64_t>(destinationY) + i;
        if (y >= destinationHeight) break;
        for (uint32_t j = 0; j < sourceWidth; ++j) {
            const uint64_t x = static_cast<uint64_t>(destinationX) + j;
            if (x >= destinationWidth) break;
            Color s = {0, 0, 0, 0};
            Color d = {0, 0, 0, 0};
            ReadBlendPixel(sourceFormat, source + (static_cast<size_t>(i) * sourceWidth + j) * sourceSize, s);
            // A fully transparent source pixel leaves the target bytes untouched, alpha included.
            if (s.a == 0) continue;
            uint8_t* target = destination + (y * destinationWidth + x) * destinationSize;
            ReadBlendPixel(destinationFormat, target, d);
            // The source stands unmixed, with its own alpha, when it is opaque, when the
            // destination is fully transparent, or when the destination's share below truncates to
            // 0.
            Color result = s;
            if (s.a != 255 && d.a != 0) {
                // The part of the destination's alpha that shows through the source. With s.a =
                // 128 and d.a = 255, u is 127 and the total 255; a channel of 200 over 100 then
                // gives 38300 / 255, stored as 150, with alpha 255.
                const uint32_t u = d.a * (255u - s.a) / 255u;
                if (u != 0) {
                    const double total = static_cast<double>(s.a) + u;
                    const double sourceWeight = s.a / total;
                    const double destinationWeight = u / total;
                    result.a = static_cast<uint8_t>(std::min(s.a + u, 255u));
                    result.r = BlendChannel(s.r, d.r, sourceWeight, destinationWeight);
                    result.g = BlendChannel(s.g, d.g, sourceWeight, destinationWeight);
                    result.b = BlendChannel(s.b, d.b, sourceWeight, destinationWeight);
                }
            }
            WriteBlendPixel(destinationFormat, result, target);
        }
    }
}

// --- ETC1 ---

namespace {

// Intensity modifiers (+a, +b; the indices 2 and 3 negate them) of the eight tables.
const int kETC1Modifiers[8][2] = {{2, 8}, {5, 17}, {9, 29}, {13, 42}, {18, 60}, {24, 80}, {33, 106}, {47, 183}};

// Repeats the top three bits in the low ones so that the full byte range is reached: 31 gives 255
// and 16 gives 132.
inline int Expand5(int v) { return (v << 3) | (v >> 2); }

// Needed because a base of 0..255 plus a modifier of up to 183 either way leaves the byte range.
inline uint8_t ClampByte(int v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

}  // namespace

// Word 0 gives a base colour and a modifier table for each half of the block; word 1 gives every
// pixel a 2-bit index into its half's table. A pixel is its half's base colour with one modifier
// added to all three channels.
void DecodeETC1Block(uint32_t word0, uint32_t word1, uint8_t* output, uint32_t imageWidth, uint32_t imageHeight,
                     uint32_t blockX, uint32_t blockY) {
    if (output == nullptr) return;
    int base[2][3];
    // Bit 1 clear means two independent 4-bit colours; set means a 5-bit colour and a signed 3-bit
    // difference leading to the second one.
    if ((word0 & 2u) == 0) {
        for (int c = 0; c < 3; ++c) {
            const int shift = 28 - 8 * c;
            // Multiplying by 17 repeats the 4 bits in both halves of the byte: 8 gives 136 and 15
            // gives 255.
            base[0][c] = static_cast<int>((word0 >> shift) & 15u) * 17;
            base[1][c] = static_cast<int>((word0 >> (shift - 4)) & 15u) * 17;
        }
    } else {
        for (int c = 0; c < 3; ++c) {
            const int shift = 27 - 8 * c;
            const int value = static_cast<int>((word0 >> shift) & 31u);
            int delta = static_cast<int>((word0 >> (shift - 3)) & 7u);
            // The three bits are two's complement, so 4..7 stand for -4..-1.
            if (delta >= 4) delta -= 8;
            base[0][c] = Expand5(value);
            // A sum outside 0..31 is not valid ETC1; it wraps as a 5-bit adder would, staying a byte.
            base[1][c] = Expand5((value + delta) & 31);
        }
    }
    const int table[2] = {static_cast<int>((word0 >> 5) & 7u), static_cast<int>((word0 >> 2) & 7u)};
    // With flip set the halves lie one above the other (rows 0-1 and 2-3); otherwise they are side
    // by side (columns 0-1 and 2-3).
    const bool flip = (word0 & 1u) != 0;

    for (uint32_t y = 0; y < 4; ++y) {
        if (blockY + static_cast<uint64_t>(y) >= imageHeight) break;
        for (uint32_t x = 0; x < 4; ++x) {
            if (blockX + static_cast<uint64_t>(x) >= imageWidth) break;
            const int sub = flip ? (y >= 2) : (x >= 2);
            // Indices are stored column by column: the pixel at x = 1, y = 2 uses bit 6 for the
            // low index bit and bit 22 for the high one.
            const uint32_t bit = 4 * x + y;
            const uint32_t index = (((word1 >> (16 + bit)) & 1u) << 1) | ((word1 >> bit) & 1u);
            const int magnitude = kETC1Modifiers[table[sub]][index & 1u];
            // The high index bit is the sign and the low one picks the magnitude: in table 0 the
            // indices 0, 1, 2, 3 give +2, +8, -2, -8.
            const int modifier = index >= 2 ? -magnitude : magnitude;
            uint8_t* pixel = output + ((static_cast<size_t>(blockY) + y) * imageWidth + blockX + x) * 3;
            for (int c = 0; c < 3; ++c) pixel[c] = ClampByte(base[sub][c] + modifier);
        }
    }
}

void DecodeETC1(uint16_t width, uint16_t height, const uint8_t* blocks, uint8_t* output) {
    if (blocks == nullptr || output == nullptr) return;
    const uint32_t columns = width / 4u;
    const uint32_t rows = height / 4u;
    const uint8_t* block = blocks;
    for (uint32_t row = 0; row < rows; ++row) {
        // `block` moves on only for whole blocks, so the data must hold none for a partial column:
        // a width of 10 reads 2 blocks per row, and a third one stored there would shift
        // everything after it.
        for (uint32_t column = 0; column < columns; ++column, block += 8) {
            // Built byte by byte, so the result does not depend on the host's byte order; the
            // casts keep a high top byte from being shifted into the sign of an int.
            const uint32_t word0 = (uint32_t(block[0]) << 24) | (uint32_t(block[1]) << 16) |
                                   (uint32_t(block[2]) << 8) | block[3];
            const uint32_t word1 = (uint32_t(block[4]) << 24) | (uint32_t(block[5]) << 16) |
                                   (uint32_t(block[6]) << 8) | block[7];
            DecodeETC1Block(word0, word1, output, width, height, 4 * column, 4 * row);
        }
    }
}

// --- Colour cube ---

bool BuildIdentityColorLUT(uint32_t size, uint8_t* output) {
    if (output == nullptr || size == 0) return true;
    const float last = static_cast<float>(size - 1);
    // A cube of size 1 has last = 0 and would divide by zero; the step of 0 makes its single entry
    // black.
    const long double step = last < 0.000001f ? 0.0L : 255.0L / last;
    uint8_t* entry = output;
    for (uint32_t b = 0; b < size; ++b) {
        for (uint32_t g = 0; g < size; ++g) {
            for (uint32_t r = 0; r < size; ++r, entry += 3) {
                // Values truncate rather than round: for size 32 the step is about 8.226, so r = 1
                // gives 8. The conversion to float brings the last index back to exactly 255.
                entry[0] = static_cast<uint8_t>(static_cast<float>(r * step));
                entry[1] = static_cast<uint8_t>(static_cast<float>(g * step));
                entry[2] = static_cast<uint8_t>(static_cast<float>(b * step));
            }
        }
    }
    return true;
}

// --- BMP ---

namespace {

// 14 bytes of file header and 40 of information header.
constexpr uint32_t kBMPHeaderSize = 54;

inline uint32_t ReadLE32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// Rounds up to a multiple of 4: width 5 has 15 bytes and takes 16, width 4 stays at 12. The
// arithmetic is 32-bit, so DecodeBMP and EncodeBMP check the size before they call it.
inline uint32_t BMPRowSize(uint32_t width) { return (width * 3 + 3) & ~3u; }

}  // namespace

// Not the inverse of EncodeBMP: this one reverses the rows and leaves the bytes as blue, green,
// red, while the encoder keeps the row order and swaps red and blue.
bool DecodeBMP(const uint8_t* data, uint32_t byteCount, uint32_t width, uint32_t height, uint8_t* output) {
    if (data == nullptr || byteCount == 0 || width == 0 || height == 0 || output == nullptr) return false;
    if (byteCount < kBMPHeaderSize || data[0] != 'B' || data[1] != 'M') return false;
    const uint32_t dataOffset = ReadLE32(data + 10);
    const uint32_t fileWidth = ReadLE32(data + 18);
    const uint32_t fileHeight = ReadLE32(data + 22);
    const uint32_t bitsPerPixel = uint32_t(data[28]) | (uint32_t(data[29]) << 8);
    const uint32_t compression = ReadLE32(data + 30);
    const uint32_t imageSize = ReadLE32(data + 34);
    // The height is compared as unsigned, so a file that stores it negative (rows from the top
    // down) reads as a huge number and does not match an ordinary height.
    if (fileWidth != width || fileHeight != height || bitsPerPixel != 24 || compression != 0) return false;
    if (static_cast<uint64_t>(width) * 3 > UINT32_MAX - 3) return false;

    // The rows' own size decides, since writers may leave the image-size field at 0.
    const uint32_t rowSize = BMPRowSize(width);
    // Summed in 64 bits, so a large offset in the header cannot wrap and slip under byteCount.
    const uint64_t rowsEnd = static_cast<uint64_t>(dataOffset) + static_cast<uint64_t>(rowSize) * height;
    if (rowsEnd > byteCount || static_cast<uint64_t>(dataOffset) + imageSize > byteCount) return false;

    const uint32_t outputRow = width * 3;
    for (uint32_t y = 0; y < height; ++y) {
        // The strides differ: each file row carries up to 3 padding bytes that the packed output
        // leaves out.
        std::memcpy(output + static_cast<size_t>(y) * outputRow, data + dataOffset + static_cast<size_t>(y) * rowSize,
                    outputRow);
    }
    // The rows are already copied when this runs, so a false answer from a failed scratch row
    // leaves the picture complete but not flipped.
    return FlipImage(width, height, 3, output, true);
}

uint64_t GetBMPFileSize(uint32_t width, uint32_t height) {
    const uint64_t rowSize = (static_cast<uint64_t>(width) * 3 + 3) & ~uint64_t(3);
    // A picture of 5 x 2 pixels gives 54 + 16 * 2 = 86. The 64-bit result lets callers test it
    // against the 32-bit limit before narrowing it.
    return kBMPHeaderSize + rowSize * height;
}

bool EncodeBMP(uint32_t width, uint32_t height, uint32_t bytesPerPixel, const uint8_t* pixels, uint8_t* output) {
    if (pixels == nullptr || output == nullptr || bytesPerPixel < 3) return false;
    const uint64_t fileSize = GetBMPFileSize(width, height);
    if (fileSize > UINT32_MAX) return false;
    const uint32_t rowSize = BMPRowSize(width);
    const uint32_t imageSize = static_cast<uint32_t>(fileSize) - kBMPHeaderSize;
    // Thirteen little-endian words follow the 2 magic bytes, which makes 54. The seventh holds two
    // 16-bit fields, the plane count in its low half and the bit depth in its high half.
    const uint32_t header[13] = {static_cast<uint32_t>(fileSize), 0, kBMPHeaderSize, 40, width, height,
                                 1u | (24u << 16), 0, imageSize, 0, 0, 0, 0};
    output[0] = 'B';
    output[1] = 'M';
    for (uint32_t i = 0; i < 13; ++i) {
        // Written a byte at a time because the words start at offset 2, which is not 4-aligned,
        // and because the file order is little-endian on any host.
        for (uint32_t b = 0; b < 4; ++b) output[2 + i * 4 + b] = static_cast<uint8_t>(header[i] >> (8 * b));
    }
    const size_t sourceRow = static_cast<size_t>(width) * bytesPerPixel;
    uint8_t* row = output + kBMPHeaderSize;
    for (uint32_t y = 0; y < height; ++y, row += rowSize) {
        const uint8_t* pixel = pixels + y * sourceRow;
        uint8_t* out = row;
        for (uint32_t x = 0; x < width; ++x, pixel += bytesPerPixel, out += 3) {
            out[0] = pixel[2];
            out[1] = pixel[1];
            out[2] = pixel[0];
        }
        // Clears what is left of the row, one byte for a width of 5, so that no stale memory of
        // the output buffer reaches the file.
        for (uint8_t* padding = out; padding < row + rowSize; ++padding) *padding = 0;
    }
    return true;
}

bool SaveBMPFile(const char* path, uint32_t width, uint32_t height, uint32_t bytesPerPixel, const uint8_t* pixels) {
    if (path == nullptr || pixels == nullptr || bytesPerPixel < 3) return false;
    const uint64_t fileSize = GetBMPFileSize(width, height);
    // Stricter than the limit in EncodeBMP, because the file block also needs room for its 8-byte
    // header.
    if (fileSize > UINT32_MAX - kBlockHeaderSize) return false;
    uint8_t* block = AllocateBlock(static_cast<uint32_t>(fileSize));
    if (block == nullptr) return false;
    // From here failures are carried in `saved` instead of returning, so that the block is freed
    // and the file closed on every path.
    bool saved = EncodeBMP(width, height, bytesPerPixel, pixels, block);
    File file;
    saved = saved && file.OpenForSave(path, true, static_cast<uint32_t>(fileSize));
    if (saved) file.Write(block, 1, static_cast<uint32_t>(fileSize));
    FreeBlock(block);
    // Close stands first so that the short-circuit cannot skip it after an earlier failure.
    return file.Close() && saved;
}

// --- PPM ---

bool SavePPMFile(const char* path, uint32_t width, uint32_t height, const uint8_t* pixels) {
    if (path == nullptr || pixels == nullptr) return false;
    // The "e" asks the C library for close-on-exec, so a child process does not inherit the file.
    FILE* file = std::fopen(path, "wbe");
    if (file == nullptr) return false;
    const size_t size = static_cast<size_t>(width) * height * 3;
    // PPM viewers show the first row at the top, and the rows are not reordered here, so the
    // caller's first row becomes the top one.
    bool written = std::fprintf(file, "P6\n%d %d\n255\n", static_cast<int>(width), static_cast<int>(height)) > 0;
    written = written && std::fwrite(pixels, 1, size, file) == size;
    // fclose comes first so that it runs even after a failed write; its result counts because
    // buffered bytes may only reach the disk there.
    return std::fclose(file) == 0 && written;
}

}  // namespace ImageUtils
}  // namespace EngineCore
}  // namespace Nalvora
