// Colour quantization: tree depth and weights, palettes (exact colours, rounded means, post-order after
// pruning), closest-colour and serpentine error-diffusion mapping, shared palettes over many images, the
// 256-colour entry point, and allocation failures that end the quantization without ending the process.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Core/Images/ImageUtils.h"
#include "EngineCore/LowLevel/Core/Text/TempFolder.h"

using namespace Nalvora::EngineCore;
using ImageUtils::QuantizerCube;
using ImageUtils::QuantizerImage;

namespace {

typedef std::vector<uint8_t> Bytes;

// An RGBA8 image of one row, or of `rows` rows of the given pixels each.
Bytes Pixels(std::initializer_list<Bytes> pixels) {
    Bytes out;
    for (const Bytes& p : pixels) out.insert(out.end(), p.begin(), p.end());
    return out;
}

Bytes Grey(uint8_t value, uint8_t alpha = 255) { return {value, value, value, alpha}; }

Bytes Palette(const QuantizerImage& image) {
    return Bytes(image.GetPalette(), image.GetPalette() + 4 * image.GetPaletteSize());
}

std::vector<uint16_t> Indices(const QuantizerImage& image) {
    return std::vector<uint16_t>(image.GetIndices(), image.GetIndices() + image.GetPixelCount());
}

class ImageUtilsQuantize : public testing::Test {
protected:
    void SetUp() override { m_blocks = Memory::GetAllocationCount(); }
    void TearDown() override { Memory::FailNextAllocations(0); }
    // Every block of the quantizations is back, except those the test's images still own.
    void ExpectBlocksBack(uint32_t owned) { EXPECT_EQ(Memory::GetAllocationCount(), m_blocks + owned); }

    uint32_t m_blocks = 0;
};

}  // namespace

TEST_F(ImageUtilsQuantize, DepthAndWeights) {
    QuantizerCube& cube = QuantizerCube::GetInstance();
    const struct {
        uint32_t colors, depth;
        bool closest;
        uint32_t expected;
    } cases[] = {
        {256, 0, true, 5}, {300, 0, true, 6}, {2000, 0, true, 8}, {256, 0, false, 4}, {300, 0, false, 5},
        {2000, 0, false, 7}, {4, 1, true, 2}, {16, 0, false, 2}, {256, 12, false, 8}, {256, 3, true, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.colors << " colours, depth " << c.depth);
        ASSERT_TRUE(cube.Initialize(c.colors, c.depth, c.closest));
        EXPECT_EQ(cube.GetDepth(), c.expected);
    }
    ASSERT_TRUE(cube.Initialize(256, 0, true));
    EXPECT_EQ(cube.GetLevelWeight(0), 23u);
    EXPECT_EQ(cube.GetLevelWeight(8), 15u);
    EXPECT_EQ(cube.GetNodeCount(), 1u);
    cube.FreeNodes();
    ExpectBlocksBack(0);
}

TEST_F(ImageUtilsQuantize, Palettes) {
    // One colour gives one entry equal to it, whatever the maximum.
    const Bytes one = Pixels({{10, 200, 30, 40}, {10, 200, 30, 40}, {10, 200, 30, 40}});
    for (uint32_t maxColors : {1u, 256u}) {
        QuantizerImage image(one.data(), 3, 1, 4, ImageUtils::kQuantizerLayoutRGBA);
        ASSERT_TRUE(ImageUtils::QuantizeImage(image, maxColors, 0, false, true));
        EXPECT_EQ(Palette(image), (Bytes{10, 200, 30, 40}));
        EXPECT_EQ(Indices(image), (std::vector<uint16_t>{0, 0, 0}));
    }

    // As many colours as the maximum, each its own leaf: not reduced, exact colours, each pixel its own.
    Bytes sixteen;
    for (uint8_t i = 0; i < 16; ++i) {
        const Bytes p = {uint8_t(i & 1 ? 250 : 5), uint8_t(i & 2 ? 250 : 5), uint8_t(i & 4 ? 250 : 5),
                         uint8_t(i & 8 ? 250 : 5)};
        sixteen.insert(sixteen.end(), p.begin(), p.end());
    }
    QuantizerImage image(sixteen.data(), 4, 4, 4, ImageUtils::kQuantizerLayoutRGBA);
    ASSERT_TRUE(ImageUtils::QuantizeImage(image, 16, 0, false, true));
    ASSERT_EQ(image.GetPaletteSize(), 16u);
    for (uint32_t i = 0; i < 16; ++i) {
        const uint8_t* entry = image.GetPalette() + 4 * image.GetIndices()[i];
        EXPECT_EQ(Bytes(entry, entry + 4), Bytes(&sixteen[4 * i], &sixteen[4 * i] + 4)) << i;
    }

    // Means round halves up: 0 and 1 give 1; 0, 0 and 1 give 0.
    const Bytes two = Pixels({Grey(0, 0), Grey(1, 1)});
    const Bytes three = Pixels({Grey(0, 0), Grey(0, 0), Grey(1, 1)});
    QuantizerImage twoImage(two.data(), 2, 1, 4, ImageUtils::kQuantizerLayoutRGBA);
    QuantizerImage threeImage(three.data(), 3, 1, 4, ImageUtils::kQuantizerLayoutRGBA);
    ASSERT_TRUE(ImageUtils::QuantizeImage(twoImage, 1, 0, false, true));
    ASSERT_TRUE(ImageUtils::QuantizeImage(threeImage, 1, 0, false, true));
    EXPECT_EQ(Palette(twoImage), Grey(1, 1));
    EXPECT_EQ(Palette(threeImage), Grey(0, 0));
    ExpectBlocksBack(9);  // three images with pixels, palette and indices
}

TEST_F(ImageUtilsQuantize, PrunedTreeGivesEntriesInPostOrder) {
    // Depth 2 and 3 colours from 4 leaves: under the root's child 1 sit Y1 (2 pixels) and Y2 (2); under its
    // child 9, X1 (3 pixels) and X2 (1). The lightest leaf X2 goes first and its pixel lands in X; then Y1 and
    // Y2 merge into Y. Post-order: Y, then X1 before its parent X.
    const Bytes y1 = {10, 10, 10, 255}, y2 = {10, 10, 100, 255}, x1 = {250, 10, 10, 255}, x2 = {150, 10, 10, 255};
    const Bytes pixels = Pixels({y1, y1, y2, y2, x1, x1, x1, x2});
    QuantizerImage image(pixels.data(), 8, 1, 4, ImageUtils::kQuantizerLayoutRGBA);
    ASSERT_TRUE(ImageUtils::QuantizeImage(image, 3, 2, false, true));
    EXPECT_EQ(Palette(image), Pixels({{10, 10, 55, 255}, x1, x2}));
    EXPECT_EQ(Indices(image), (std::vector<uint16_t>{0, 0, 0, 0, 1, 1, 1, 2}));
}

TEST_F(ImageUtilsQuantize, SourceLayouts) {
    const Bytes bgr = {1, 2, 3, 4, 5, 6};
    const struct {
        uint32_t layout, stride;
        Bytes first;
    } cases[] = {
        {ImageUtils::kQuantizerLayoutRGBA, 3, {1, 2, 3, 4}},
        {ImageUtils::kQuantizerLayoutBGRA, 3, {3, 2, 1, 4}},
        {ImageUtils::kQuantizerLayoutRGB, 3, {1, 2, 3, 255}},
        {ImageUtils::kQuantizerLayoutBGR, 3, {3, 2, 1, 255}},
    };
    for (const auto& c : cases) {
        QuantizerImage image(bgr.data(), 1, 1, c.stride, c.layout);
        EXPECT_EQ(Bytes(image.GetPixels(), image.GetPixels() + 4), c.first);
    }
    QuantizerImage unknown(bgr.data(), 1, 1, 3, 4);
    EXPECT_TRUE(unknown.HasMissingPixels());
    EXPECT_FALSE(ImageUtils::QuantizeImage(unknown, 2, 0, false, true));
}

namespace {

// Maps one image against a reference palette of the given colours (each its own entry, in the reference's
// order) with diffusion on, and returns its indices.
std::vector<uint16_t> DiffuseAgainst(const Bytes& referencePixels, const Bytes& pixels, uint32_t width,
                                     uint32_t height) {
    QuantizerImage reference(referencePixels.data(), static_cast<uint32_t>(referencePixels.size() / 4), 1, 4,
                             ImageUtils::kQuantizerLayoutRGBA);
    QuantizerImage image(pixels.data(), width, height, 4, ImageUtils::kQuantizerLayoutRGBA);
    EXPECT_TRUE(ImageUtils::QuantizeImages(&image, 1, &reference, 2, 0, true, true));
    EXPECT_EQ(image.GetPaletteSize(), 2u);
    return Indices(image);
}

}  // namespace

TEST_F(ImageUtilsQuantize, ErrorDiffusion) {
    // Palette: black (entry 0), white (entry 1).
    const Bytes blackWhite = Pixels({Grey(0), Grey(255)});

    // Row 0 runs right to left, each error going 7/16 to the left neighbour: 200 is white (error -55), 100 - 23
    // is black (error 77), 100 + 34 is white. Left to right it would give black, white, white.
    EXPECT_EQ(DiffuseAgainst(blackWhite, Pixels({Grey(100), Grey(100), Grey(200)}), 3, 1),
              (std::vector<uint16_t>{1, 0, 1}));

    // Two rows of two: row 0 (right to left) leaves errors e1 at x = 1 and e0 at x = 0, so that row 1 starts
    // with e1 + 5 × e0 at x = 0. Errors 4 and 4 give 24, which adds (24 + 8) / 16 = 2: 126 + 2 is white,
    // 125 + 2 is black. Errors 1 and -2 give -9, which adds (-9 + 8) / 16 = 0: 128 stays white.
    const struct {
        uint8_t row0x0, row0x1, row1x0;
        uint16_t expected;
    } cases[] = {{2, 4, 126, 1}, {2, 4, 125, 0}, {253, 1, 128, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.row1x0));
        const std::vector<uint16_t> indices = DiffuseAgainst(
            blackWhite, Pixels({Grey(c.row0x0), Grey(c.row0x1), Grey(c.row1x0), Grey(0)}), 2, 2);
        EXPECT_EQ(indices[2], c.expected);
    }

    // Alpha counts in the distance but is never diffused: against opaque and transparent black, alpha 100 is
    // transparent and a row of alpha 130 stays opaque (a diffused -125 would turn the next pixel).
    const Bytes alphas = Pixels({Grey(0, 255), Grey(0, 0)});
    EXPECT_EQ(DiffuseAgainst(alphas, Pixels({Grey(0, 130), Grey(0, 130), Grey(0, 130), Grey(0, 100)}), 4, 1),
              (std::vector<uint16_t>{1, 1, 1, 0}));
    ExpectBlocksBack(0);
}

TEST_F(ImageUtilsQuantize, SharedPaletteOverManyImages) {
    // Each image one colour of its own; with no reference the palette holds the classified images' colours.
    for (uint32_t count : {40u, 80u}) {
        SCOPED_TRACE(count);
        std::vector<QuantizerImage> images(count);
        for (uint32_t i = 0; i < count; ++i) {
            const Bytes pixel = {uint8_t(3 * i), uint8_t(255 - 3 * i), uint8_t(i), 255};
            images[i].SetPixels(pixel.data(), 1, 1, 4, ImageUtils::kQuantizerLayoutRGBA);
        }
        ASSERT_TRUE(ImageUtils::QuantizeImages(images.data(), count, nullptr, 65535, 8, false, true));
        const uint32_t step = count == 40 ? 1 : 3;
        const uint32_t classified = (count + step - 1) / step;
        for (uint32_t i = 0; i < count; ++i) {
            ASSERT_EQ(images[i].GetPaletteSize(), classified) << i;
            EXPECT_EQ(Palette(images[i]), Palette(images[0]));
            ASSERT_NE(images[i].GetIndices(), nullptr);
        }
        // The classified images map onto their own colour.
        for (uint32_t i = 0; i < count; i += step) {
            const uint8_t* entry = images[i].GetPalette() + 4 * images[i].GetIndices()[0];
            EXPECT_EQ(Bytes(entry, entry + 4), Bytes(images[i].GetPixels(), images[i].GetPixels() + 4)) << i;
        }
    }
    ExpectBlocksBack(0);
}

TEST_F(ImageUtilsQuantize, QuantizeTo256Colors) {
    // RGB8 source: alpha 255, the palette's unused entries zero, one byte per pixel.
    const Bytes rgb = {9, 8, 7, 1, 2, 3, 9, 8, 7};
    Bytes palette(1024, 0xAA), indices(3, 0xAA);
    ASSERT_TRUE(ImageUtils::QuantizeTo256Colors(3, 1, 3, rgb.data(), palette.data(), indices.data()));
    const Bytes entry0(palette.begin(), palette.begin() + 4), entry1(palette.begin() + 4, palette.begin() + 8);
    EXPECT_EQ(Bytes(palette.begin() + 8, palette.end()), Bytes(1016, 0));
    EXPECT_EQ(indices[0], indices[2]);
    EXPECT_NE(indices[0], indices[1]);
    EXPECT_EQ(indices[0] == 0 ? entry0 : entry1, (Bytes{9, 8, 7, 255}));
    EXPECT_EQ(indices[1] == 0 ? entry0 : entry1, (Bytes{1, 2, 3, 255}));

    // 300 colours reduce to at most 256 entries, each pixel mapped to an entry.
    std::mt19937 random(3);
    Bytes many(300 * 4);
    for (uint8_t& b : many) b = static_cast<uint8_t>(random());
    Bytes manyIndices(300);
    ASSERT_TRUE(ImageUtils::QuantizeTo256Colors(20, 15, 4, many.data(), palette.data(), manyIndices.data()));

    // No pixels: an all-zero palette. Fewer than 3 bytes per pixel: refused.
    palette.assign(1024, 0xAA);
    ASSERT_TRUE(ImageUtils::QuantizeTo256Colors(0, 5, 4, nullptr, palette.data(), nullptr));
    EXPECT_EQ(palette, Bytes(1024, 0));
    EXPECT_FALSE(ImageUtils::QuantizeTo256Colors(3, 1, 2, rgb.data(), palette.data(), indices.data()));
    ExpectBlocksBack(0);
}

TEST_F(ImageUtilsQuantize, ApplyPalette) {
    const Bytes palette = {1, 2, 3, 4, 5, 6, 7, 8};
    const Bytes indices = {1, 0, 1};
    Bytes out(12, 0xEE);
    ImageUtils::ApplyPalette(3, 1, 4, palette.data(), indices.data(), out.data());
    EXPECT_EQ(out, (Bytes{5, 6, 7, 0xEE, 1, 2, 3, 0xEE, 5, 6, 7, 0xEE}));
}

TEST_F(ImageUtilsQuantize, AllocationFailures) {
    // 1000 random colours at depth 8 need more than one block of nodes.
    std::mt19937 random(5);
    Bytes pixels(1000 * 4);
    for (uint8_t& b : pixels) b = static_cast<uint8_t>(random());
    const std::string nodeFailure = "Unable to quantize image,Memory allocation failed";
    {
        QuantizerImage image(pixels.data(), 1000, 1, 4, ImageUtils::kQuantizerLayoutRGBA);
        // The root's block, then the second node block in the middle of classification.
        for (uint32_t skip : {0u, 1u}) {
            TestFixtures::WarningCatcher warnings;
            Memory::FailNextAllocations(1, skip);
            EXPECT_FALSE(ImageUtils::QuantizeImage(image, 256, 8, false, true));
            EXPECT_EQ(warnings.Get(), std::vector<std::string>{nodeFailure});
            EXPECT_EQ(image.GetPalette(), nullptr);
            EXPECT_EQ(QuantizerCube::GetInstance().GetNodeCount(), 0u);
        }
    }
    ExpectBlocksBack(0);

    // A small image has one node block. Its palette block: no palette, false, nothing logged.
    const Bytes two = Pixels({Grey(10), Grey(240), Grey(10)});
    QuantizerImage image(two.data(), 3, 1, 4, ImageUtils::kQuantizerLayoutRGBA);
    {
        TestFixtures::WarningCatcher warnings;
        Memory::FailNextAllocations(1, 1);
        EXPECT_FALSE(ImageUtils::QuantizeImage(image, 2, 0, false, true));
        EXPECT_EQ(image.GetPalette(), nullptr);
        EXPECT_TRUE(warnings.Get().empty());
    }
    // The diffusion buffers (after the node block, palette and indices): the warning, then the fallback
    // mapping (closest colour, or each pixel's deepest node), which still gives every pixel its colour.
    for (bool closest : {true, false}) {
        TestFixtures::WarningCatcher warnings;
        Memory::FailNextAllocations(1, 3);
        ASSERT_TRUE(ImageUtils::QuantizeImage(image, 2, 0, true, closest));
        EXPECT_EQ(warnings.Get(), std::vector<std::string>{"Unable to dither image,Memory allocation failed"});
        const std::vector<uint16_t> indices = Indices(image);
        EXPECT_EQ(indices[0], indices[2]);
        EXPECT_NE(indices[0], indices[1]);
    }

    // The pixel block of the 256-colour entry point.
    Bytes palette(1024), out(1000);
    Memory::FailNextAllocations(1);
    EXPECT_FALSE(ImageUtils::QuantizeTo256Colors(1000, 1, 4, pixels.data(), palette.data(), out.data()));
    ExpectBlocksBack(3);
}
