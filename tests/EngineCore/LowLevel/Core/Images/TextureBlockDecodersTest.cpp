// PVRTC decoding from blocks written by hand: the block order in memory, interpolation across the image's
// edges, punch-through texels, the 2 bpp texels taken from their neighbours, and the refused sizes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "EngineCore/LowLevel/Core/Images/BlockImageFixtures.h"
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
