// DXT1, DXT3 and DXT5 block decoding, DDS and DDZ headers, DDS top-level decoding, and the compressor thread
// class that nothing starts.
#include "EngineCore/LowLevel/Core/Images/ImageUtils.h"

#include <algorithm>
#include <cstring>

#include "EngineCore/LowLevel/Core/Base/Buffer.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Files/File.h"
#include "EngineCore/LowLevel/Core/Text/PrintableText.h"

namespace Nalvora {
namespace EngineCore {
namespace ImageUtils {

namespace {

// Selects the block layout: DXT1 blocks take 8 bytes, while the other two take 16, with the alpha
// half first.
enum BlockKind { kBlockDXT1, kBlockDXT3, kBlockDXT5 };

inline uint16_t ReadLE16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// Each byte is widened before shifting, because a byte of 128 or more shifted left by 24 would not
// fit a signed int. Reading byte by byte also puts no alignment demand on p.
inline uint32_t ReadLE32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// R, G, B, A bytes as one word in memory order.
inline uint32_t PackRGBA(uint32_t r, uint32_t g, uint32_t b, uint32_t a) { return r | (g << 8) | (b << 16) | (a << 24); }

// The four colours of a colour block (the 8 bytes of the DXT1 layout), opaque. Endpoints widen by shifting
// alone (31 gives 248, 63 gives 252); three-colour mode (DXT1 with colour 0 <= colour 1) ends with black.
void DecodeColors(const uint8_t* block, bool dxt1, uint32_t colors[4]) {
    const uint32_t c0 = ReadLE16(block);
    const uint32_t c1 = ReadLE16(block + 2);
    const uint32_t r0 = (c0 >> 11) << 3, g0 = ((c0 >> 5) & 63) << 2, b0 = (c0 & 31) << 3;
    const uint32_t r1 = (c1 >> 11) << 3, g1 = ((c1 >> 5) & 63) << 2, b1 = (c1 & 31) << 3;
    colors[0] = PackRGBA(r0, g0, b0, 255);
    colors[1] = PackRGBA(r1, g1, b1, 255);
    // DXT3 and DXT5 carry their own alpha, so they use four colours whatever the order of the
    // endpoints. Equal endpoints in DXT1 fall to the other branch.
    if (!dxt1 || c0 > c1) {
        // The + 1 rounds the thirds to nearest: red endpoints 248 and 0 give 497 / 3 = 165 here
        // and 249 / 3 = 83 for the next entry.
        colors[2] = PackRGBA((2 * r0 + r1 + 1) / 3, (2 * g0 + g1 + 1) / 3, (2 * b0 + b1 + 1) / 3, 255);
        colors[3] = PackRGBA((r0 + 2 * r1 + 1) / 3, (g0 + 2 * g1 + 1) / 3, (b0 + 2 * b1 + 1) / 3, 255);
    } else {
        // No rounding term is needed, since widened endpoints are multiples of 4 or 8 and their
        // sum is always even.
        colors[2] = PackRGBA((r0 + r1) / 2, (g0 + g1) / 2, (b0 + b1) / 2, 255);
        colors[3] = PackRGBA(0, 0, 0, 255);
    }
}

// The 16 alphas of a DXT3 or DXT5 alpha block, pixel (x, y) at 4y + x.
void DecodeAlphas(const uint8_t* block, BlockKind kind, uint8_t alphas[16]) {
    if (kind == kBlockDXT3) {
        // Two pixels share a byte, the low nibble first. Multiplying by 17 spreads 0..15 over
        // 0..255, so byte 0xA3 gives 3 * 17 = 51 and then 10 * 17 = 170.
        for (int i = 0; i < 16; ++i) alphas[i] = static_cast<uint8_t>(((block[i / 2] >> (4 * (i & 1))) & 15) * 17);
        return;
    }
    const uint32_t a0 = block[0], a1 = block[1];
    uint8_t values[8] = {static_cast<uint8_t>(a0), static_cast<uint8_t>(a1)};
    // The order of the endpoints picks the mode: a0 > a1 gives six steps between them, otherwise
    // there are four steps plus fixed 0 and 255. Equal endpoints take the second form.
    if (a0 > a1) {
        // Fills values[2] to values[7], rounded to nearest by the + 3. With a0 = 255 and a1 = 0, k
        // = 1 gives (6 * 255 + 3) / 7 = 219.
        for (uint32_t k = 1; k < 7; ++k) values[k + 1] = static_cast<uint8_t>(((7 - k) * a0 + k * a1 + 3) / 7);
    } else {
        for (uint32_t k = 1; k < 5; ++k) values[k + 1] = static_cast<uint8_t>(((5 - k) * a0 + k * a1 + 2) / 5);
        values[6] = 0;
        values[7] = 255;
    }
    // The sixteen 3-bit indices fill 48 bits and cross byte boundaries (pixel 2 uses bits 6 to 8),
    // so the six bytes are joined into one word before any index is taken.
    uint64_t bits = 0;
    for (int k = 0; k < 6; ++k) bits |= uint64_t(block[2 + k]) << (8 * k);
    for (int i = 0; i < 16; ++i) alphas[i] = values[(bits >> (3 * i)) & 7];
}

// Decodes one block into RGBA8 pixels: `columns` × `rows` of its top-left pixels, rows `pitch` bytes apart.
void DecodeBlock(const uint8_t* block, BlockKind kind, uint8_t* out, size_t pitch, uint32_t columns, uint32_t rows) {
    uint32_t colors[4];
    const uint8_t* colorBlock = kind == kBlockDXT1 ? block : block + 8;
    DecodeColors(colorBlock, kind == kBlockDXT1, colors);
    // Two bits per pixel, lowest bits first: pixel (1, 2) is number 9 and uses bits 18 and 19.
    const uint32_t indices = ReadLE32(colorBlock + 4);
    if (kind == kBlockDXT1) {
        // Clipping shortens only the loops. The index still steps by 4 per row, so a partial block
        // at the right or bottom edge picks the same colours as a full one.
        for (uint32_t y = 0; y < rows; ++y, out += pitch) {
            for (uint32_t x = 0; x < columns; ++x) {
                std::memcpy(out + 4 * x, &colors[(indices >> (2 * (4 * y + x))) & 3], 4);
            }
        }
        return;
    }
    uint8_t alphas[16];
    DecodeAlphas(block, kind, alphas);
    for (uint32_t y = 0; y < rows; ++y, out += pitch) {
        for (uint32_t x = 0; x < columns; ++x) {
            const uint32_t i = 4 * y + x;
            // The opaque alpha set by DecodeColors is masked off and replaced by the pixel's own
            // value.
            const uint32_t pixel = (colors[(indices >> (2 * i)) & 3] & 0x00FFFFFFu) | (uint32_t(alphas[i]) << 24);
            std::memcpy(out + 4 * x, &pixel, 4);
        }
    }
}

// Decodes width × height pixels of blocks in row order into the output's pixel format. RGBA8 is written
// directly; other formats go through one RGBA8 strip of four rows and ConvertPixels.
bool DecodeDXT(BlockKind kind, uint16_t width, uint16_t height, const uint8_t* data, uint32_t byteCount,
               uint8_t* output, uint32_t format) {
    const uint32_t pixelSize = GetPixelFormatSize(format);
    if (pixelSize == 0 || data == nullptr || output == nullptr) return false;
    const uint32_t blockSize = kind == kBlockDXT1 ? 8 : 16;
    // Partial blocks are stored whole, so sizes round up: a width of 5 needs 2 columns.
    const uint32_t columns = (width + 3u) / 4u;
    const uint32_t rows = (height + 3u) / 4u;
    // The product is formed in 64 bits because the largest 16-byte case, 16384 * 16384 * 16, is
    // exactly 2^32 and would wrap to 0. Surplus input bytes are accepted.
    if (static_cast<uint64_t>(columns) * rows * blockSize > byteCount) return false;
    // An empty image succeeds without touching the output.
    if (columns == 0 || rows == 0) return true;

    // Output rows are tightly packed. No output size is passed in, so the caller must supply at
    // least width * height * pixelSize bytes.
    const size_t outputPitch = static_cast<size_t>(width) * pixelSize;
    const bool direct = format == kPixelFormatRGBA8 || format == kPixelFormatRGBA8 + 1;
    uint8_t* strip = nullptr;
    // A strip row holds whole blocks, 4 pixels of 4 bytes per column, so it may be wider than the
    // image.
    const size_t stripPitch = static_cast<size_t>(columns) * 16;
    if (!direct) {
        strip = AllocateBlock(static_cast<uint32_t>(stripPitch * 4));
        if (strip == nullptr) return false;
    }
    const uint8_t* block = data;
    for (uint32_t row = 0; row < rows; ++row) {
        // The last block row may be partial: a height of 10 gives 4, 4 and then 2 rows.
        const uint32_t rowPixels = std::min(4u, height - 4u * row);
        uint8_t* rowOutput = output + 4u * row * outputPitch;
        for (uint32_t column = 0; column < columns; ++column, block += blockSize) {
            if (direct) {
                // This writes straight into the caller's buffer, so edge blocks must be clipped;
                // unclipped pixels would spill into the next row or past the end.
                DecodeBlock(block, kind, rowOutput + 16u * column, outputPitch, std::min(4u, width - 4u * column),
                            rowPixels);
            } else {
                // The strip has room for full blocks, so nothing is clipped here; the conversion
                // below copies only the visible pixels.
                DecodeBlock(block, kind, strip + 16u * column, stripPitch, 4, 4);
            }
        }
        if (!direct) {
            // Rows are converted one at a time because the strip's pitch includes padding: at
            // width 5 it is 32 bytes, while the visible pixels take 20.
            for (uint32_t y = 0; y < rowPixels; ++y) {
                ConvertPixels(width, 1, strip + y * stripPitch, kPixelFormatRGBA8, rowOutput + y * outputPitch, format);
            }
        }
    }
    FreeBlock(strip);
    return true;
}

// --- DDS header ---

constexpr uint32_t kDDSFlagRGB = 0x40;
constexpr uint32_t kDDSFlagAlpha = 0x01;
constexpr uint32_t kDDSFlagFourCC = 0x04;

// The values index kDDSKinds, so both must keep the same order.
enum DDSKind { kDDSUnknown, kDDSRGB, kDDSRGBA, kDDSDXT1, kDDSDXT3, kDDSDXT5 };

struct DDSHeader {
    uint32_t width, height, mipCount, linearSize;
    DDSKind kind;
};

// Reads the header of a file that starts with `magic` and is longer than 124 bytes; false otherwise.
bool ReadDDSHeader(const uint8_t* data, uint32_t byteCount, const char* magic, DDSHeader& header) {
    // The size test must come before the magic is compared. It also covers the furthest field read
    // below, which ends at byte 91.
    if (data == nullptr || byteCount <= 124 || std::memcmp(data, magic, 4) != 0) return false;
    header.height = ReadLE32(data + 12);
    header.width = ReadLE32(data + 16);
    header.linearSize = ReadLE32(data + 20);
    // A stored count of 0 is reported as one level.
    header.mipCount = std::max(1u, ReadLE32(data + 28));
    const uint32_t flags = ReadLE32(data + 80);
    const uint32_t bits = ReadLE32(data + 88);
    // An unrecognised layout still returns true with this kind, so callers have to test kind
    // themselves.
    header.kind = kDDSUnknown;
    // The RGB flag takes precedence over the four-character code. Alpha and bit count must agree:
    // 32 bits without the alpha flag stays unknown.
    if (flags & kDDSFlagRGB) {
        if ((flags & kDDSFlagAlpha) && bits == 32) header.kind = kDDSRGBA;
        if (!(flags & kDDSFlagAlpha) && bits == 24) header.kind = kDDSRGB;
    } else if (flags & kDDSFlagFourCC) {
        if (std::memcmp(data + 84, "DXT1", 4) == 0) header.kind = kDDSDXT1;
        if (std::memcmp(data + 84, "DXT3", 4) == 0) header.kind = kDDSDXT3;
        if (std::memcmp(data + 84, "DXT5", 4) == 0) header.kind = kDDSDXT5;
    }
    return true;
}

// Bytes per decoded pixel and the pixel format code reported for a kind.
const struct {
    // For the DXT kinds the format names the stored compression, while bytesPerPixel matches what
    // DecodeDDS writes, such as 3 for DXT1.
    uint32_t bytesPerPixel, format;
} kDDSKinds[] = {{0, 0}, {3, kPixelFormatRGB8}, {4, kPixelFormatARGB8}, {3, kPixelFormatDXT1},
                 {4, kPixelFormatDXT3}, {4, kPixelFormatDXT5}};

}  // namespace

// Blocks are 8 bytes, so a 5 × 5 image needs 2 * 2 * 8 = 32 bytes of data.
bool DecodeDXT1(uint16_t width, uint16_t height, const uint8_t* data, uint32_t byteCount, uint8_t* output,
                uint32_t format) {
    return DecodeDXT(kBlockDXT1, width, height, data, byteCount, output, format);
}

// Blocks are 16 bytes, so the same 5 × 5 image needs 64 bytes.
bool DecodeDXT3(uint16_t width, uint16_t height, const uint8_t* data, uint32_t byteCount, uint8_t* output,
                uint32_t format) {
    return DecodeDXT(kBlockDXT3, width, height, data, byteCount, output, format);
}

bool DecodeDXT5(uint16_t width, uint16_t height, const uint8_t* data, uint32_t byteCount, uint8_t* output,
                uint32_t format) {
    return DecodeDXT(kBlockDXT5, width, height, data, byteCount, output, format);
}

// On failure none of the output parameters is written.
bool GetDDSInfo(const uint8_t* data, uint32_t byteCount, uint32_t& width, uint32_t& height, uint32_t& bytesPerPixel,
                uint32_t& format, uint32_t& mipCount) {
    DDSHeader header;
    if (!ReadDDSHeader(data, byteCount, "DDS ", header) || header.kind == kDDSUnknown) return false;
    width = header.width;
    height = header.height;
    bytesPerPixel = kDDSKinds[header.kind].bytesPerPixel;
    format = kDDSKinds[header.kind].format;
    mipCount = header.mipCount;
    return true;
}

// Unlike GetDDSInfo, a readable header of unknown kind still fills the outputs, with bytesPerPixel
// 0, before false is returned.
bool GetDDSBytesPerPixel(const uint8_t* data, uint32_t byteCount, uint32_t& width, uint32_t& height,
                         uint32_t& bytesPerPixel) {
    DDSHeader header;
    if (!ReadDDSHeader(data, byteCount, "DDS ", header)) return false;
    width = header.width;
    height = header.height;
    bytesPerPixel = kDDSKinds[header.kind].bytesPerPixel;
    return header.kind != kDDSUnknown;
}

// Decodes only the first level. The caller sizes output from the header, as width * height *
// bytesPerPixel.
bool DecodeDDS(const uint8_t* data, uint32_t byteCount, uint8_t* output) {
    DDSHeader header;
    if (!ReadDDSHeader(data, byteCount, "DDS ", header) || header.kind == kDDSUnknown || output == nullptr) {
        return false;
    }
    // ReadDDSHeader promises only more than 124 bytes, so the offset is clamped to the data, and
    // the subtraction below is guarded against unsigned wrap.
    const uint8_t* level = data + std::min(byteCount, kDDSHeaderSize);
    const uint32_t levelBytes = byteCount > kDDSHeaderSize ? byteCount - kDDSHeaderSize : 0;
    if (header.kind == kDDSRGB || header.kind == kDDSRGBA) {
        const uint32_t size = kDDSKinds[header.kind].bytesPerPixel;
        const uint64_t pixels = static_cast<uint64_t>(header.width) * header.height;
        if (pixels * size > levelBytes) return false;
        // Stored blue, green, red (alpha) become red, green, blue (alpha).
        for (uint64_t i = 0; i < pixels; ++i, level += size, output += size) {
            output[0] = level[2];
            output[1] = level[1];
            output[2] = level[0];
            if (size == 4) output[3] = level[3];
        }
        return true;
    }
    // The block decoders address 16-bit sizes; a larger level cannot be decoded faithfully.
    if (header.width > UINT16_MAX || header.height > UINT16_MAX) return false;
    const uint16_t width = static_cast<uint16_t>(header.width);
    const uint16_t height = static_cast<uint16_t>(header.height);
    switch (header.kind) {
        // RGB8 output takes the strip path in DecodeDXT and drops the constant alpha.
        case kDDSDXT1: return DecodeDXT1(width, height, level, levelBytes, output, kPixelFormatRGB8);
        case kDDSDXT3: return DecodeDXT3(width, height, level, levelBytes, output, kPixelFormatRGBA8);
        // Only DXT5 gets here, as unknown and uncompressed kinds have already returned.
        default: return DecodeDXT5(width, height, level, levelBytes, output, kPixelFormatRGBA8);
    }
}

bool GetDDSFileInfo(const char* path, uint32_t& width, uint32_t& height, uint32_t& bytesPerPixel) {
    File file;
    if (!OpenImageFile(file, path)) return false;
    // The buffer is borrowed from file, which must outlive every use of content.
    const Buffer& content = file.GetConstBuffer();
    return GetDDSBytesPerPixel(content.GetData(), content.GetSize(), width, height, bytesPerPixel);
}

// Reads the two sizes directly rather than through ReadDDSHeader, so 20 bytes are enough and the
// pixel layout is not checked. The sizes are left untouched on failure.
bool GetDDZFileInfo(const char* path, uint32_t& width, uint32_t& height) {
    File file;
    if (!OpenImageFile(file, path)) return false;
    const Buffer& content = file.GetConstBuffer();
    // The magic and the first four header words: header size, flags, height, width.
    const bool valid = content.GetSize() >= 20 && std::memcmp(content.GetData(), "DDZ ", 4) == 0;
    if (valid) {
        height = ReadLE32(content.GetData() + 12);
        width = ReadLE32(content.GetData() + 16);
    } else {
        // The PrintableText temporary lives until the end of this statement, so its buffer can be
        // passed to the call.
        Log::WarningF(kLogCategoryLoadSave, "The file \"%s\" doesn't appear to be a valid .ddz file !",
                      PrintableText(path).GetBuffer());
    }
    return valid;
}

// --- Compressor thread ---

DXTCompressor::DXTCompressor() : ImageDecompressor("DXTCompressorThread"), m_mode(3) {}

// The wait belongs in this destructor: once the base destructor runs, m_mode is gone and virtual
// calls no longer reach this class.
DXTCompressor::~DXTCompressor() { WaitForRun(); }

// Does no work and returns 0 at once; m_mode is not consulted.
int DXTCompressor::Run() { return 0; }

}  // namespace ImageUtils
}  // namespace EngineCore
}  // namespace Nalvora
