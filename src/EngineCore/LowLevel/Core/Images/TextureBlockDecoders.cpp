// PVRTC decoding: per pixel, from the four blocks around it, with the colour and modulation arithmetic of
// the format in integers. ETC1 decoding: block by block through the image utilities' block decoder.
#include "EngineCore/LowLevel/Core/Images/TextureBlockDecoders.h"

#include "EngineCore/LowLevel/Core/Images/ImageUtils.h"

#include <algorithm>

namespace Nalvora {
namespace EngineCore {

bool IsPowerOfTwo(uint32_t value) { return value != 0 && (value | (value - 1)) == (value ^ (value - 1)); }

namespace {

inline uint32_t ReadBlockLE32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// A colour widened to 5 bits of red, green and blue and 4 of alpha.
struct Color5554 {
    int r, g, b, a;
};

inline int Widen4To5(uint32_t x) { return static_cast<int>((x << 1) | (x >> 3)); }

// Colour A (bits 1-15 of the colour word) or colour B (bits 16-31).
Color5554 UnpackColor(uint32_t word, bool colorB) {
    if (colorB) {
        if (word & 0x80000000u) {
            return {static_cast<int>((word >> 26) & 31), static_cast<int>((word >> 21) & 31),
                    static_cast<int>((word >> 16) & 31), 15};
        }
        return {Widen4To5((word >> 24) & 15), Widen4To5((word >> 20) & 15), Widen4To5((word >> 16) & 15),
                static_cast<int>(((word >> 28) & 7) << 1)};
    }
    if (word & 0x8000u) {
        return {static_cast<int>((word >> 10) & 31), static_cast<int>((word >> 5) & 31), Widen4To5((word >> 1) & 15),
                15};
    }
    const uint32_t blue = (word >> 1) & 7;
    return {Widen4To5((word >> 8) & 15), Widen4To5((word >> 4) & 15), static_cast<int>((blue << 2) | (blue >> 1)),
            static_cast<int>(((word >> 12) & 7) << 1)};
}

const uint8_t kWeights[4] = {0, 3, 5, 8};
const uint8_t kPunchThroughWeights[4] = {0, 4, 4, 8};

// The four blocks around a pixel, P (top left), Q (top right), R (bottom left), S (bottom right), unpacked:
// their colours and one grid of 2 × blockWidth by 8 texels with each texel's weight in eighths.
struct Neighbourhood {
    uint32_t blocks[4];
    Color5554 colorA[4];
    Color5554 colorB[4];
    uint8_t mode[4];
    uint8_t weight[8][16];
    bool punchThrough[8][16];
};

void UnpackBlock(const uint8_t* block, bool twoBitsPerPixel, int slot, Neighbourhood& n) {
    const uint32_t modulation = ReadBlockLE32(block);
    const uint32_t colors = ReadBlockLE32(block + 4);
    n.colorA[slot] = UnpackColor(colors, false);
    n.colorB[slot] = UnpackColor(colors, true);
    const uint32_t mode = colors & 1u;
    n.mode[slot] = static_cast<uint8_t>(mode);

    const int blockWidth = twoBitsPerPixel ? 8 : 4;
    const int originX = (slot & 1) * blockWidth;
    const int originY = (slot >> 1) * 4;
    for (int y = 0; y < 4; ++y) {
        uint8_t* weight = &n.weight[originY + y][originX];
        bool* punchThrough = &n.punchThrough[originY + y][originX];
        for (int x = 0; x < blockWidth; ++x) {
            punchThrough[x] = false;
            if (!twoBitsPerPixel) {
                const uint32_t value = (modulation >> (2 * (4 * y + x))) & 3u;
                weight[x] = mode ? kPunchThroughWeights[value] : kWeights[value];
                punchThrough[x] = mode && value == 2;
            } else if (!mode) {
                weight[x] = ((modulation >> (8 * y + x)) & 1u) ? 8 : 0;
            } else if (((x + y) & 1) == 0) {
                // Only the texels with x + y even are stored, four per row, in row order.
                weight[x] = kWeights[(modulation >> (2 * (4 * y + x / 2))) & 3u];
            } else {
                weight[x] = 0;  // taken from its four neighbours when read
            }
        }
    }
}

// Block index in memory: the low bits of the two coordinates interleaved (row bit first), the remaining high
// bits of the longer coordinate above them.
struct MortonOrder {
    uint32_t sharedBits;
    bool columnsLonger;

    uint32_t Index(uint32_t column, uint32_t row) const {
        uint32_t index = 0;
        for (uint32_t k = 0; k < sharedBits; ++k) {
            index |= ((row >> k) & 1u) << (2 * k);
            index |= ((column >> k) & 1u) << (2 * k + 1);
        }
        return index | (((columnsLonger ? column : row) >> sharedBits) << (2 * sharedBits));
    }
};

// Interpolates one channel of the four blocks' colours at (u, v) of the 4 × blockWidth cell between them.
inline int Interpolate(int p, int q, int r, int s, int u, int v, int blockWidth) {
    const int top = p * blockWidth + u * (q - p);
    const int bottom = r * blockWidth + u * (s - r);
    return 4 * top + v * (bottom - top);
}

// Colour A or B of the pixel at (u, v) as 8-bit channels.
Color5554 PixelColor(const Color5554* c, int u, int v, bool twoBitsPerPixel) {
    const int blockWidth = twoBitsPerPixel ? 8 : 4;
    const int colorShift = twoBitsPerPixel ? 2 : 1;
    const int alphaShift = twoBitsPerPixel ? 1 : 0;
    Color5554 out;
    out.r = Interpolate(c[0].r, c[1].r, c[2].r, c[3].r, u, v, blockWidth) >> colorShift;
    out.g = Interpolate(c[0].g, c[1].g, c[2].g, c[3].g, u, v, blockWidth) >> colorShift;
    out.b = Interpolate(c[0].b, c[1].b, c[2].b, c[3].b, u, v, blockWidth) >> colorShift;
    out.a = Interpolate(c[0].a, c[1].a, c[2].a, c[3].a, u, v, blockWidth) >> alphaShift;
    out.r += out.r >> 5;
    out.g += out.g >> 5;
    out.b += out.b >> 5;
    out.a += out.a >> 4;
    return out;
}

}  // namespace

bool DecompressPVRTC(const uint8_t* data, uint32_t byteCount, bool twoBitsPerPixel, int32_t width, int32_t height,
                     uint8_t* output) {
    if (data == nullptr || output == nullptr || width <= 0 || height <= 0) return false;
    const uint32_t w = static_cast<uint32_t>(width);
    const uint32_t h = static_cast<uint32_t>(height);
    if (!IsPowerOfTwo(w) || !IsPowerOfTwo(h)) return false;
    const uint32_t blockWidth = twoBitsPerPixel ? 8 : 4;
    const uint32_t columns = std::max(2u, w / blockWidth);
    const uint32_t rows = std::max(2u, h / 4);
    if (static_cast<uint64_t>(columns) * rows * 8 > byteCount) return false;

    MortonOrder order;
    order.sharedBits = 0;
    while ((2u << order.sharedBits) <= std::min(columns, rows)) ++order.sharedBits;
    order.columnsLonger = columns > rows;

    Neighbourhood n;
    bool unpacked = false;
    const uint32_t halfBlock = blockWidth / 2;
    uint8_t* out = output;
    for (uint32_t y = 0; y < h; ++y) {
        const uint32_t row = ((y - 2) & (h - 1)) / 4;
        const uint32_t nextRow = (row + 1) & (rows - 1);
        const uint32_t ly = (y & 3) | ((~y & 2) << 1);
        const int v = static_cast<int>(ly) - 2;
        for (uint32_t x = 0; x < w; ++x, out += 4) {
            const uint32_t column = ((x - halfBlock) & (w - 1)) / blockWidth;
            const uint32_t nextColumn = (column + 1) & (columns - 1);
            const uint32_t blocks[4] = {order.Index(column, row), order.Index(nextColumn, row),
                                        order.Index(column, nextRow), order.Index(nextColumn, nextRow)};
            if (!unpacked || !std::equal(blocks, blocks + 4, n.blocks)) {
                for (int slot = 0; slot < 4; ++slot) {
                    n.blocks[slot] = blocks[slot];
                    UnpackBlock(data + 8 * static_cast<size_t>(blocks[slot]), twoBitsPerPixel, slot, n);
                }
                unpacked = true;
            }

            const uint32_t lx = (x & (blockWidth - 1)) | ((~x & halfBlock) << 1);
            const int u = static_cast<int>(lx) - static_cast<int>(halfBlock);
            const Color5554 a = PixelColor(n.colorA, u, v, twoBitsPerPixel);
            const Color5554 b = PixelColor(n.colorB, u, v, twoBitsPerPixel);

            const int slot = (lx >= blockWidth ? 1 : 0) + (ly >= 4 ? 2 : 0);
            int weight = n.weight[ly][lx];
            if (twoBitsPerPixel && n.mode[slot] && ((lx + ly) & 1)) {
                // A texel that is not stored: the mean of its four neighbours, which may lie in the next block.
                weight = (n.weight[ly - 1][lx] + n.weight[ly + 1][lx] + n.weight[ly][lx - 1] + n.weight[ly][lx + 1] +
                          2) / 4;
            }
            out[0] = static_cast<uint8_t>((a.r * 8 + weight * (b.r - a.r)) >> 3);
            out[1] = static_cast<uint8_t>((a.g * 8 + weight * (b.g - a.g)) >> 3);
            out[2] = static_cast<uint8_t>((a.b * 8 + weight * (b.b - a.b)) >> 3);
            out[3] = n.punchThrough[ly][lx] ? 0 : static_cast<uint8_t>((a.a * 8 + weight * (b.a - a.a)) >> 3);
        }
    }
    return true;
}

// --- ETC1 ---

namespace {

// The bytes an ETC1 image of that size takes, its sides rounded up to whole blocks; 0 for sizes refused: not
// positive, or 4 and more but not a multiple of 4.
uint32_t ETC1ImageBytes(int32_t width, int32_t height) {
    if (width <= 0 || height <= 0) return 0;
    if ((width >= 4 && width % 4 != 0) || (height >= 4 && height % 4 != 0)) return 0;
    const uint64_t bytes = static_cast<uint64_t>(std::max(width, 4)) * static_cast<uint64_t>(std::max(height, 4)) / 2;
    return bytes <= 0xFFFFFFFFu ? static_cast<uint32_t>(bytes) : 0;
}

// Decodes every block and hands each visible texel (x, y) with its R, G, B bytes to the writer.
template <typename Write>
void ForEachETC1Texel(const uint8_t* data, uint32_t width, uint32_t height, Write write) {
    const uint32_t columns = (width + 3) / 4;
    const uint32_t rows = (height + 3) / 4;
    const uint8_t* block = data;
    uint8_t rgb[4 * 4 * 3];
    for (uint32_t row = 0; row < rows; ++row) {
        for (uint32_t column = 0; column < columns; ++column, block += 8) {
            const uint32_t word0 = (uint32_t(block[0]) << 24) | (uint32_t(block[1]) << 16) |
                                   (uint32_t(block[2]) << 8) | block[3];
            const uint32_t word1 = (uint32_t(block[4]) << 24) | (uint32_t(block[5]) << 16) |
                                   (uint32_t(block[6]) << 8) | block[7];
            ImageUtils::DecodeETC1Block(word0, word1, rgb, 4, 4, 0, 0);
            for (uint32_t y = 0; y < 4 && 4 * row + y < height; ++y) {
                for (uint32_t x = 0; x < 4 && 4 * column + x < width; ++x) {
                    write(4 * column + x, 4 * row + y, rgb + (4 * y + x) * 3);
                }
            }
        }
    }
}

}  // namespace

uint32_t DecodeETC1Blocks(const uint8_t* data, uint32_t byteCount, int32_t width, int32_t height, uint32_t* output) {
    if (data == nullptr || output == nullptr || width < 4 || height < 4) return 0;
    const uint32_t bytes = ETC1ImageBytes(width, height);
    if (bytes == 0 || bytes > byteCount) return 0;
    const uint32_t w = static_cast<uint32_t>(width);
    ForEachETC1Texel(data, w, static_cast<uint32_t>(height), [&](uint32_t x, uint32_t y, const uint8_t* rgb) {
        output[static_cast<size_t>(y) * w + x] =
            0xFF000000u | (uint32_t(rgb[0]) << 16) | (uint32_t(rgb[1]) << 8) | rgb[2];
    });
    return bytes;
}

uint32_t DecompressETC1(const uint8_t* data, uint32_t byteCount, int32_t width, int32_t height, uint8_t* output) {
    if (data == nullptr || output == nullptr) return 0;
    const uint32_t bytes = ETC1ImageBytes(width, height);
    if (bytes == 0 || bytes > byteCount) return 0;
    const uint32_t w = static_cast<uint32_t>(width);
    ForEachETC1Texel(data, w, static_cast<uint32_t>(height), [&](uint32_t x, uint32_t y, const uint8_t* rgb) {
        uint8_t* pixel = output + (static_cast<size_t>(y) * w + x) * 4;
        pixel[0] = rgb[0];
        pixel[1] = rgb[1];
        pixel[2] = rgb[2];
        pixel[3] = 255;
    });
    return bytes;
}

}  // namespace EngineCore
}  // namespace Nalvora
