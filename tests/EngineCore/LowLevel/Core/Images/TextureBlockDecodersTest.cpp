// PVRTC decoding from blocks written by hand: the block order in memory, interpolation across the image's
// edges, punch-through texels, the 2 bpp texels taken from their neighbours, and the refused sizes. ETC1
// images: their byte orders, small images, refused sizes, and agreement with the image utilities' decoder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "EngineCore/LowLevel/Core/Images/BlockImageFixtures.h"
#include "EngineCore/LowLevel/Core/Images/ImageUtils.h"
#include "EngineCore/LowLevel/Core/Images/TextureBlockDecoders.h"

using namespace Nalvora::EngineCore;
using namespace BlockImageFixtures;

namespace {

// Decodes from a block of exactly the data's size, so that a read past its end is caught.
bool Decode(const Bytes& data, bool twoBitsPerPixel, int32_t width, int32_t height, Bytes& out) {
    uint8_t* exact = static_cast<uint8_t*>(std::malloc(data.empty() ? 1 : data.size()));
    if (!data.empty()) std::memcpy(exact, data.data(), data.size());
    const bool decoded =
        DecompressPVRTC(exact, static_cast<uint32_t>(data.size()), twoBitsPerPixel, width, height, out.data());
    std::free(exact);
    return decoded;
}

Bytes PixelAt(const Bytes& out, int32_t width, int32_t x, int32_t y) {
    const size_t at = 4 * (static_cast<size_t>(y) * width + x);
    return Bytes(out.begin() + at, out.begin() + at + 4);
}

const Bytes kRed = {255, 0, 0, 255}, kGreen = {0, 255, 0, 255}, kBlue = {0, 0, 255, 255}, kBlack = {0, 0, 0, 255};

}  // namespace

TEST(TextureBlockDecoders, IsPowerOfTwo) {
    for (uint32_t v : {1u, 2u, 64u, 0x80000000u}) EXPECT_TRUE(IsPowerOfTwo(v)) << v;
    for (uint32_t v : {0u, 3u, 12u, 0xFFFFFFFFu}) EXPECT_FALSE(IsPowerOfTwo(v)) << v;
}

TEST(TextureBlockDecoders, BlockOrderAndEdges) {
    // 8 × 8 at 4 bpp: 2 × 2 blocks in memory as (0, 0), (0, 1), (1, 0), (1, 1). Pixel (2 + 4i, 2 + 4j) lies at
    // the centre of the cell whose top-left block is (i, j) and takes that block's colour alone.
    Bytes data = FlatPVRTCBlock(31, 0, 0);
    Append(data, FlatPVRTCBlock(0, 31, 0));
    Append(data, FlatPVRTCBlock(0, 0, 31));
    Append(data, FlatPVRTCBlock(31, 31, 31));
    Bytes out(8 * 8 * 4);
    ASSERT_TRUE(Decode(data, false, 8, 8, out));
    EXPECT_EQ(PixelAt(out, 8, 2, 2), kRed);
    EXPECT_EQ(PixelAt(out, 8, 2, 6), kGreen);  // the second block in memory lies below the first
    EXPECT_EQ(PixelAt(out, 8, 6, 2), kBlue);
    EXPECT_EQ(PixelAt(out, 8, 6, 6), (Bytes{255, 255, 255, 255}));
    // The top-left pixel blends all four equally, wrapping to the opposite edges.
    EXPECT_EQ(PixelAt(out, 8, 0, 0), (Bytes{127, 127, 127, 255}));

    // 16 × 8: 4 × 2 blocks; block (2, 0) sits at index 4 and block (3, 1) at index 7.
    Bytes wide = Repeat(FlatPVRTCBlock(0, 0, 0), 8);
    const Bytes red = FlatPVRTCBlock(31, 0, 0), green = FlatPVRTCBlock(0, 31, 0);
    std::copy(red.begin(), red.end(), wide.begin() + 4 * 8);
    std::copy(green.begin(), green.end(), wide.begin() + 7 * 8);
    out.assign(16 * 8 * 4, 0);
    ASSERT_TRUE(Decode(wide, false, 16, 8, out));
    EXPECT_EQ(PixelAt(out, 16, 10, 2), kRed);
    EXPECT_EQ(PixelAt(out, 16, 14, 6), kGreen);
    EXPECT_EQ(PixelAt(out, 16, 2, 2), kBlack);

    // A 4 × 4 image still reads 2 × 2 blocks.
    out.assign(4 * 4 * 4, 0);
    EXPECT_TRUE(Decode(data, false, 4, 4, out));
    EXPECT_FALSE(Decode(Bytes(data.begin(), data.end() - 1), false, 4, 4, out));
}

TEST(TextureBlockDecoders, Modulation) {
    const uint32_t blackA = OpaqueColorA(0, 0, 0), whiteB = OpaqueColorB(31, 31, 31);

    // 4 bpp, mode 1, every texel value 2: punch-through, alpha 0 and the colour halfway from A to B.
    Bytes out(8 * 8 * 4);
    ASSERT_TRUE(Decode(Repeat(PVRTCBlock(blackA, whiteB, 0xAAAAAAAA, 1), 4), false, 8, 8, out));
    EXPECT_EQ(PixelAt(out, 8, 3, 5), (Bytes{127, 127, 127, 0}));
    // Mode 0, value 2: weight 5 of 8, opaque.
    ASSERT_TRUE(Decode(Repeat(PVRTCBlock(blackA, whiteB, 0xAAAAAAAA, 0), 4), false, 8, 8, out));
    EXPECT_EQ(PixelAt(out, 8, 3, 5), (Bytes{159, 159, 159, 255}));

    // 2 bpp, mode 1: the stored texels (x + y even) of even rows hold weight 8, of odd rows 0; every other
    // texel takes the mean of its four neighbours, (8 + 8 + 0 + 0 + 2) / 4 = 4, across block edges too.
    out.assign(16 * 8 * 4, 0);
    ASSERT_TRUE(Decode(Repeat(PVRTCBlock(blackA, whiteB, 0x00FF00FF, 1), 4), true, 16, 8, out));
    for (int32_t y = 0; y < 8; ++y) {
        for (int32_t x = 0; x < 16; ++x) {
            const uint8_t expected = (x + y) % 2 ? 127 : y % 2 ? 0 : 255;
            ASSERT_EQ(PixelAt(out, 16, x, y), (Bytes{expected, expected, expected, 255})) << x << ", " << y;
        }
    }
    // 2 bpp, mode 0: one bit per texel, 1 taking colour B.
    ASSERT_TRUE(Decode(Repeat(PVRTCBlock(blackA, whiteB, 0xFFFFFFFF, 0), 4), true, 16, 8, out));
    EXPECT_EQ(PixelAt(out, 16, 5, 3), (Bytes{255, 255, 255, 255}));
}

TEST(TextureBlockDecoders, RefusedSizesWriteNothing) {
    const Bytes data = Repeat(FlatPVRTCBlock(31, 0, 0), 8);
    const struct {
        int32_t width, height;
    } cases[] = {{12, 8}, {8, 12}, {0, 8}, {8, -8}, {16, 16}};  // 16 × 16 needs 16 blocks
    for (const auto& c : cases) {
        Bytes out(16 * 16 * 4, 0xAA);
        EXPECT_FALSE(Decode(data, false, c.width, c.height, out)) << c.width << " x " << c.height;
        EXPECT_EQ(out, Bytes(out.size(), 0xAA));
    }
    Bytes out(64);
    EXPECT_FALSE(DecompressPVRTC(nullptr, 64, false, 4, 4, out.data()));
    EXPECT_FALSE(DecompressPVRTC(data.data(), 64, false, 4, 4, nullptr));
}

namespace {

// An ETC1 block: the first word's bytes (colours, then tables and mode bits) and the 32 pixel-index bits.
Bytes ETC1Block(uint8_t r, uint8_t g, uint8_t b, uint8_t tablesAndModes, uint32_t indices) {
    return Bytes{r, g, b, tablesAndModes, uint8_t(indices >> 24), uint8_t(indices >> 16), uint8_t(indices >> 8),
                 uint8_t(indices)};
}

}  // namespace

TEST(TextureBlockDecoders, ETC1ByteOrdersAndSmallImages) {
    // Individual mode, red 15 × 17 = 255 and the others 0, table 0, every index 0 (+2): R 255, G 2, B 2.
    const Bytes block = ETC1Block(0xF0, 0x00, 0x00, 0x00, 0);
    std::vector<uint32_t> words(16, 0);
    EXPECT_EQ(DecodeETC1Blocks(block.data(), 8, 4, 4, words.data()), 8u);
    EXPECT_EQ(words[0], 0xFFFF0202u);
    Bytes rgba(4 * 4 * 4, 0);
    EXPECT_EQ(DecompressETC1(block.data(), 8, 4, 4, rgba.data()), 8u);
    EXPECT_EQ(Bytes(rgba.begin(), rgba.begin() + 4), (Bytes{255, 2, 2, 255}));

    // 2 × 2 takes the top-left of one block; 2 × 8 the left columns of two.
    Bytes varied = ETC1Block(0x12, 0x34, 0x56, 0xA4, 0x1234ABCDu);
    Append(varied, ETC1Block(0x9A, 0xBC, 0xDE, 0x4B, 0xF00FC33Cu));
    Bytes full(4 * 8 * 3);
    ImageUtils::DecodeETC1(4, 8, varied.data(), full.data());
    Bytes small(2 * 2 * 4 + 4, 0xAA);
    EXPECT_EQ(DecompressETC1(varied.data(), 8, 2, 2, small.data()), 8u);
    Bytes tall(2 * 8 * 4, 0);
    EXPECT_EQ(DecompressETC1(varied.data(), 16, 2, 8, tall.data()), 16u);
    for (uint32_t y = 0; y < 8; ++y) {
        for (uint32_t x = 0; x < 2; ++x) {
            const uint8_t* expected = &full[(y * 4 + x) * 3];
            const Bytes rgb(expected, expected + 3);
            EXPECT_EQ(Bytes(&tall[(y * 2 + x) * 4], &tall[(y * 2 + x) * 4] + 3), rgb) << x << "," << y;
            if (y < 2) {
                EXPECT_EQ(Bytes(&small[(y * 2 + x) * 4], &small[(y * 2 + x) * 4] + 3), rgb) << x << "," << y;
            }
        }
    }
    EXPECT_EQ(Bytes(small.end() - 4, small.end()), Bytes(4, 0xAA)) << "nothing past 2 × 2";

    // Refused: sizes of 4 and more that are not multiples of 4, sizes not positive, short data, null buffers.
    const struct {
        int32_t width, height;
        uint32_t bytes;
    } refused[] = {{6, 4, 64}, {4, 12 + 1, 64}, {0, 4, 64}, {4, -4, 64}, {8, 8, 31}, {2, 2, 7}};
    for (const auto& c : refused) {
        Bytes data(64, 0x5A);
        Bytes out(16 * 16 * 4, 0xAA);
        std::vector<uint32_t> outWords(16 * 16, 0xAAAAAAAAu);
        EXPECT_EQ(DecompressETC1(data.data(), c.bytes, c.width, c.height, out.data()), 0u) << c.width << "x" << c.height;
        EXPECT_EQ(DecodeETC1Blocks(data.data(), c.bytes, c.width, c.height, outWords.data()), 0u);
        EXPECT_EQ(out, Bytes(out.size(), 0xAA));
        EXPECT_EQ(outWords, std::vector<uint32_t>(outWords.size(), 0xAAAAAAAAu));
    }
    EXPECT_EQ(DecodeETC1Blocks(block.data(), 8, 2, 2, words.data()), 0u) << "whole blocks only";
    EXPECT_EQ(DecompressETC1(nullptr, 8, 4, 4, rgba.data()), 0u);
    EXPECT_EQ(DecodeETC1Blocks(block.data(), 8, 4, 4, nullptr), 0u);
}

TEST(TextureBlockDecoders, ETC1MatchesTheImageUtilitiesDecoder) {
    // An 8 × 8 image of individual, individual flipped, differential and differential flipped blocks, with
    // clamping at both ends and negative differential deltas.
    Bytes data = ETC1Block(0xF1, 0x0E, 0x78, 0xE0, 0x5A5AC3C3u);
    Append(data, ETC1Block(0x2D, 0xC4, 0x9F, 0x75, 0x0FF01234u));
    Append(data, ETC1Block(0xFB, 0x05, 0x84, 0xFE, 0xDEADBEEFu));
    Append(data, ETC1Block(0x0C, 0x83, 0xF9, 0x27, 0x13579BDFu));
    Bytes rgb(8 * 8 * 3);
    ImageUtils::DecodeETC1(8, 8, data.data(), rgb.data());
    Bytes rgba(8 * 8 * 4);
    std::vector<uint32_t> words(8 * 8);
    ASSERT_EQ(DecompressETC1(data.data(), 32, 8, 8, rgba.data()), 32u);
    ASSERT_EQ(DecodeETC1Blocks(data.data(), 32, 8, 8, words.data()), 32u);
    for (uint32_t i = 0; i < 64; ++i) {
        const Bytes expected(&rgb[3 * i], &rgb[3 * i] + 3);
        EXPECT_EQ(Bytes(&rgba[4 * i], &rgba[4 * i] + 3), expected) << i;
        EXPECT_EQ(rgba[4 * i + 3], 255u);
        EXPECT_EQ(words[i], 0xFF000000u | (uint32_t(expected[0]) << 16) | (uint32_t(expected[1]) << 8) | expected[2])
            << i;
    }
}
