// The texture format table, row by row as written down from the format codes' definition, and the texture's alpha
// test that reads it.
#include <gtest/gtest.h>

#include <cstdint>
#include <new>

#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXTextureFormat.h"

namespace GFXTextureFormatTestFile {

namespace {

using namespace Nalvora::EngineCore;

// One row: the code, A, the level-0 figure of a 4 x 4 texture (16 pixels) and of 8 x 2 (the same count, another
// shape), B, Upload, alpha.
struct FormatRow {
    uint32_t code;
    // Expected bytesPerPixel. Zero does not mean an unknown code: codes 11 to 13 have 0 here and
    // still have a level size.
    uint32_t a;
    // Not always 16 times the column before: code 27 has 2 bytes per pixel and a size of 0, so the
    // size needs its own column.
    uint64_t size4x4;
    uint32_t b;
    bool upload;
    bool alpha;
};

// The last three rows, 42, 255 and 0xFFFFFFFF, ask for codes beyond 41. They must answer all
// zeros, as code 0 does, and not index past the table.
const FormatRow kRows[] = {
    {0, 0, 0, 0, false, false},     {1, 3, 48, 3, true, false},     {2, 3, 48, 3, true, false},
    {3, 4, 64, 4, true, true},      {4, 4, 64, 4, true, false},     {5, 4, 64, 4, true, true},
    {6, 4, 64, 4, true, false},     {7, 4, 64, 4, true, true},      {8, 4, 64, 4, true, false},
    {9, 4, 64, 4, true, true},      {10, 4, 64, 4, true, false},    {11, 0, 6, 3, false, false},
    {12, 0, 12, 4, false, true},    {13, 0, 12, 4, false, true},    {14, 4, 64, 0, false, false},
    {15, 3, 48, 0, false, false},   {16, 2, 32, 0, false, false},   {17, 4, 64, 0, false, false},
    {18, 0, 4, 3, false, false},    {19, 0, 8, 3, false, false},    {20, 0, 4, 4, false, true},
    {21, 0, 8, 4, false, true},     {22, 2, 32, 2, false, false},   {23, 0, 6, 3, false, false},
    {24, 0, 0, 0, false, false},    {25, 0, 0, 0, false, false},    {26, 2, 32, 2, true, true},
    {27, 2, 0, 2, true, true},      {28, 2, 32, 2, true, true},     {29, 0, 6, 3, false, false},
    {30, 0, 12, 4, false, true},    {31, 2, 32, 2, true, true},     {32, 1, 16, 1, true, false},
    {33, 1, 16, 1, true, true},     {34, 0, 4, 3, false, false},    {35, 0, 8, 3, false, false},
    {36, 0, 4, 4, false, true},     {37, 0, 8, 4, false, true},     {38, 0, 64, 0, true, false},
    {39, 0, 64, 0, true, false},    {40, 0, 64, 0, true, false},    {41, 0, 64, 0, true, false},
    {42, 0, 0, 0, false, false},    {255, 0, 0, 0, false, false},   {0xFFFFFFFFu, 0, 0, 0, false, false},
};

TEST(GFXTextureFormat, EveryCodeHoldsItsRow) {
    int alphaCodes = 0;
    for (const FormatRow& row : kRows) {
        SCOPED_TRACE(testing::Message() << "format " << row.code);
        const GFXTextureFormatInfo& info = GetTextureFormatInfo(row.code);
        EXPECT_EQ(info.bytesPerPixel, row.a);
        EXPECT_EQ(info.uncompressedBytesPerPixel, row.b);
        EXPECT_EQ(info.canUpload, row.upload);
        EXPECT_EQ(info.hasAlpha, row.alpha);
        EXPECT_EQ(GetTextureFormatLevelMemorySize(row.code, 4, 4), row.size4x4);
        // Both shapes have 16 pixels, so the figure must follow the pixel count. Rounding up to
        // whole 4 x 4 blocks would make 8 x 2 two blocks and double the result.
        EXPECT_EQ(GetTextureFormatLevelMemorySize(row.code, 8, 2), row.size4x4);
        if (row.alpha) ++alphaCodes;
    }
    // Counted from the rows above, not from the tested table, so a slip in the alpha column of a
    // row shows here as well.
    EXPECT_EQ(alphaCodes, 16);
    // The figures are 64-bit: two large sides do not wrap.
    EXPECT_EQ(GetTextureFormatLevelMemorySize(kGFXTextureFormatRGBA8, 65536, 65536), 17179869184ull);
    // The pixel count is 8589934590; at 3/8 byte each that is 3221225471.25, cut to a whole
    // number. The count alone is already past 32 bits.
    EXPECT_EQ(GetTextureFormatLevelMemorySize(kGFXTextureFormatDXT1, 0xFFFFFFFFu, 2), 3221225471ull);
}

TEST(GFXTextureFormat, TheTextureAnswersItsFormatsAlphaAndMipSidesStopAtOne) {
    GFXTexture* texture = Memory::New<GFXTexture>(kMemoryTagTextures);
    // A description is enough for the alpha answer; no pixels are created. The second description
    // changes only the format, so the changed answer comes from that.
    texture->SetDescription(kGFXTextureFormatL8A8, kGFXTextureUsageStatic, 4, 4);
    EXPECT_TRUE(texture->HasAlpha());
    texture->SetDescription(kGFXTextureFormatL8, kGFXTextureUsageStatic, 4, 4);
    EXPECT_FALSE(texture->HasAlpha());
    texture->Release();

    EXPECT_EQ(GetMipLevelSide(256, 0), 256u);
    EXPECT_EQ(GetMipLevelSide(256, 8), 1u);
    // 64 halved seven times is 0 in whole numbers, so the result has to be raised to 1.
    EXPECT_EQ(GetMipLevelSide(64, 7), 1u);
    EXPECT_EQ(GetMipLevelSide(0xFFFFFFFFu, 31), 1u);
    // Shifting a 32-bit value by 32 or more is undefined in C++, so levels this high need an
    // answer that does not come from the shift. Level 31 is the last that can be shifted:
    // 0xFFFFFFFF >> 31 is 1.
    EXPECT_EQ(GetMipLevelSide(0xFFFFFFFFu, 32), 1u);
    EXPECT_EQ(GetMipLevelSide(0xFFFFFFFFu, 200), 1u);
}

}  // namespace

}  // namespace GFXTextureFormatTestFile
