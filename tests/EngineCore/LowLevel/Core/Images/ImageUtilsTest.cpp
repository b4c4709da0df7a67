// Image operations: resampling, flips, rotation, blending, ETC1 blocks, the colour cube, BMP decoding of
// hand-made files and PPM writing.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Core/Images/ImageUtils.h"

using namespace Nalvora::EngineCore;

namespace {

typedef std::vector<uint8_t> Bytes;

void Put16(Bytes& b, uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(Bytes& b, uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}

// A BMP laid out field by field: 54-byte header, then `rows` as stored.
Bytes MakeBMP(uint32_t width, uint32_t height, uint32_t bitsPerPixel, uint32_t compression, uint32_t imageSize,
              const Bytes& rows) {
    Bytes b = {'B', 'M'};
    Put32(b, 54 + static_cast<uint32_t>(rows.size()));
    Put32(b, 0);
    Put32(b, 54);
    Put32(b, 40);
    Put32(b, width);
    Put32(b, height);
    Put16(b, 1);
    Put16(b, bitsPerPixel);
    Put32(b, compression);
    Put32(b, imageSize);
    for (int i = 0; i < 4; ++i) Put32(b, 0);
    b.insert(b.end(), rows.begin(), rows.end());
    return b;
}

std::string ReadFile(const std::string& path) {
    std::string content;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return content;
    char chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof(chunk), file)) > 0) content.append(chunk, n);
    std::fclose(file);
    return content;
}

}  // namespace

TEST(ImageUtils, BlocksCarryTheirSize) {
    const uint32_t bytes = Memory::GetAllocatedBytes();
    uint8_t* block = ImageUtils::AllocateBlock(100);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(ImageUtils::GetBlockSize(block), 100u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 8, 0u);
    EXPECT_EQ(Memory::GetAllocatedBytes(), bytes + 100 + ImageUtils::kBlockHeaderSize);
    ImageUtils::FreeBlock(block);
    EXPECT_EQ(Memory::GetAllocatedBytes(), bytes);
    EXPECT_EQ(ImageUtils::AllocateBlock(0), nullptr);
    ImageUtils::FreeBlock(nullptr);
}

TEST(ImageUtils, SizedBlocksAnswerByResultAndFreeWhatTheyAllocated) {
    const uint32_t count = Memory::GetAllocationCount();
    const uint32_t bytes = Memory::GetAllocatedBytes();
    uint8_t* block = reinterpret_cast<uint8_t*>(&block);

    // Nothing to allocate: null, and still a success; freeing null is refused.
    EXPECT_TRUE(AllocateSizedBlock(&block, 0, true, __FILE__, __LINE__, kMemoryTagTextures));
    EXPECT_EQ(block, nullptr);
    EXPECT_FALSE(FreeSizedBlock(&block, false));
    EXPECT_EQ(Memory::GetAllocationCount(), count);

    ASSERT_TRUE(AllocateSizedBlock(&block, 21, false, __FILE__, __LINE__, kMemoryTagMisc));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 8, 0u);
    EXPECT_EQ(ImageUtils::GetBlockSize(block), 21u);
    EXPECT_EQ(Memory::GetAllocatedBytes(), bytes + 21 + ImageUtils::kBlockHeaderSize);
    std::fill(block, block + 21, uint8_t{0xAB});
    EXPECT_TRUE(FreeSizedBlock(&block, true));
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(Memory::GetAllocationCount(), count);
    EXPECT_EQ(Memory::GetAllocatedBytes(), bytes);

    // A refused allocation and a size the header cannot count with it leave null and answer false.
    Memory::FailNextAllocations(1);
    EXPECT_FALSE(AllocateSizedBlock(&block, 16, false, __FILE__, __LINE__, kMemoryTagTextures));
    EXPECT_EQ(block, nullptr);
    EXPECT_FALSE(AllocateSizedBlock(&block, UINT32_MAX - 3, false, __FILE__, __LINE__, kMemoryTagTextures));
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(Memory::GetAllocatedBytes(), bytes);
}

TEST(ImageUtils, ScaleHalvesAndResamples) {
    // Halving: each 2 x 2 quad averaged, the fraction dropped.
    const Bytes quad = {1, 2, 9, 9, 3, 4, 9, 9, 0, 0, 255, 255, 0, 0, 255, 254};
    Bytes half(4);
    ImageUtils::ScaleImage(4, 4, 1, quad.data(), 2, 2, half.data(), 0);
    EXPECT_EQ(half, (Bytes{2, 9, 0, 254}));

    // 2 x 2 to 4 x 4: columns 0 and 1 average source columns 0 and 1, columns 2 and 3 repeat column 1.
    const Bytes small = {0, 100, 40, 200};
    Bytes large(16);
    ImageUtils::ScaleImage(2, 2, 1, small.data(), 4, 4, large.data(), 0);
    EXPECT_EQ(large, (Bytes{85, 85, 150, 150, 85, 85, 150, 150, 120, 120, 200, 200, 120, 120, 200, 200}));

    // 3 x 3 to 3 x 3 is not a copy: each pixel averages itself with its right, lower and diagonal neighbours.
    const Bytes nine = {0, 4, 8, 12, 16, 20, 24, 28, 32};
    Bytes same(9);
    ImageUtils::ScaleImage(3, 3, 1, nine.data(), 3, 3, same.data(), 0);
    EXPECT_EQ(same, (Bytes{8, 12, 14, 20, 24, 26, 26, 30, 32}));

    // A row pitch wider than the width skips the extra pixels; every byte of a pixel is averaged alike.
    const Bytes pitched = {10, 20, 99, 30, 40, 99};
    Bytes one(1);
    ImageUtils::ScaleImage(2, 2, 1, pitched.data(), 1, 1, one.data(), 3);
    EXPECT_EQ(one[0], 25);
    const Bytes rgba = {0, 10, 20, 255, 4, 14, 24, 251, 8, 18, 28, 247, 12, 22, 32, 243};
    Bytes pixel(4);
    ImageUtils::ScaleImage(2, 2, 4, rgba.data(), 1, 1, pixel.data(), 0);
    EXPECT_EQ(pixel, (Bytes{6, 16, 26, 249}));
}

TEST(ImageUtils, FlipsAndRotation) {
    Bytes image = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};  // 2 x 3, 2 bytes per pixel
    ASSERT_TRUE(ImageUtils::FlipImage(1, 3, 4, image.data(), true));
    EXPECT_EQ(image, (Bytes{9, 10, 11, 12, 5, 6, 7, 8, 1, 2, 3, 4}));
    ASSERT_TRUE(ImageUtils::FlipImage(2, 3, 2, image.data(), false));
    EXPECT_EQ(image, (Bytes{11, 12, 9, 10, 7, 8, 5, 6, 3, 4, 1, 2}));
    Memory::FailNextAllocations(1);
    EXPECT_FALSE(ImageUtils::FlipImage(2, 3, 2, image.data(), true));
    EXPECT_EQ(image, (Bytes{11, 12, 9, 10, 7, 8, 5, 6, 3, 4, 1, 2}));

    // [A B] turned with the flag set gives the rows B, then A; with it clear A, then B.
    Bytes pair = {'A', 'a', 'B', 'b'};
    ImageUtils::RotateImage(2, 1, 2, pair.data(), true);
    EXPECT_EQ(pair, (Bytes{'B', 'b', 'A', 'a'}));
    pair = {'A', 'a', 'B', 'b'};
    ImageUtils::RotateImage(2, 1, 2, pair.data(), false);
    EXPECT_EQ(pair, (Bytes{'A', 'a', 'B', 'b'}));

    // 3 x 2 with the rows 0 1 2 and 3 4 5: clockwise gives the 2 x 3 rows 2 5, 1 4, 0 3; turning it
    // back restores it.
    Bytes grid = {0, 1, 2, 3, 4, 5};
    EXPECT_TRUE(ImageUtils::RotateImage(3, 2, 1, grid.data(), true));
    EXPECT_EQ(grid, (Bytes{2, 5, 1, 4, 0, 3}));
    EXPECT_TRUE(ImageUtils::RotateImage(2, 3, 1, grid.data(), false));
    EXPECT_EQ(grid, (Bytes{0, 1, 2, 3, 4, 5}));
    // Without its scratch copy the turn says so, and the pixels stay.
    Memory::FailNextAllocations(1);
    EXPECT_FALSE(ImageUtils::RotateImage(3, 2, 1, grid.data(), true));
    EXPECT_EQ(grid, (Bytes{0, 1, 2, 3, 4, 5}));
}

TEST(ImageUtils, BlendSourceOver) {
    // Destination 3 x 1 RGBA, opaque; source 2 x 1 RGBA drawn at x = 1, its second pixel clipped.
    Bytes destination = {1, 2, 3, 255, 100, 100, 250, 255, 7, 7, 7, 255};
    const Bytes source = {200, 100, 50, 128, 9, 9, 9, 255};
    ImageUtils::BlendImage(2, 1, ImageUtils::kPixelFormatRGBA8, source.data(), 1, 0, 3, 1,
                           ImageUtils::kPixelFormatRGBA8, destination.data());
    // u = 255 x 127 / 255 = 127: channels (128 x s + 127 x d) / 255, equal channels kept, alpha 255.
    EXPECT_EQ(destination, (Bytes{1, 2, 3, 255, 150, 100, 149, 255, 9, 9, 9, 255}));

    // Alpha 0 leaves the pixel; a transparent destination takes the source as it is; BGR keeps no alpha.
    Bytes bgra = {10, 20, 30, 0, 10, 20, 30, 40};
    const Bytes rgba = {1, 2, 3, 0, 90, 80, 70, 60};
    ImageUtils::BlendImage(2, 1, ImageUtils::kPixelFormatRGBA8, rgba.data(), 0, 0, 2, 1,
                           ImageUtils::kPixelFormatBGRA8, bgra.data());
    EXPECT_EQ(bgra[3], 0);
    // Destination alpha 40: u = 40 x 195 / 255 = 30, total 90; red 60/90 x 90 + 30/90 x 30 = 70.
    EXPECT_EQ(bgra[4 + 2], 70);
    EXPECT_EQ(bgra[7], 90);
    Bytes bgr = {5, 5, 5};
    const Bytes opaque = {1, 2, 3, 255};
    ImageUtils::BlendImage(1, 1, ImageUtils::kPixelFormatRGBA8, opaque.data(), 0, 0, 1, 1,
                           ImageUtils::kPixelFormatBGR8, bgr.data());
    EXPECT_EQ(bgr, (Bytes{3, 2, 1}));
    // Unsupported formats write nothing.
    ImageUtils::BlendImage(1, 1, ImageUtils::kPixelFormatARGB8, opaque.data(), 0, 0, 1, 1,
                           ImageUtils::kPixelFormatBGR8, bgr.data());
    EXPECT_EQ(bgr, (Bytes{3, 2, 1}));
}

TEST(ImageUtils, ETC1Blocks) {
    // Individual mode: red 1 = 15 (255), table 7 for sub-block 1; pixel (0, 0) has index 1 (+183).
    Bytes rgb(4 * 4 * 3, 0);
    ImageUtils::DecodeETC1Block(0xF00000E0u, 0x00000001u, rgb.data(), 4, 4, 0, 0);
    EXPECT_EQ(Bytes(rgb.begin(), rgb.begin() + 3), (Bytes{255, 183, 183}));
    EXPECT_EQ(Bytes(rgb.begin() + 3, rgb.begin() + 6), (Bytes{255, 47, 47}));  // (1, 0): index 0, +47

    // Differential mode, flipped (4 x 2 halves): red 16 (132) and 16 - 1 (123), tables 0; pixel (3, 1)
    // has index 3 (-8), every other pixel index 0 (+2).
    const uint32_t word0 = (16u << 27) | (7u << 24) | 2u | 1u;
    const uint32_t word1 = (1u << (16 + 13)) | (1u << 13);
    ImageUtils::DecodeETC1Block(word0, word1, rgb.data(), 4, 4, 0, 0);
    auto red = [&](int x, int y) { return rgb[(y * 4 + x) * 3]; };
    EXPECT_EQ(red(0, 0), 134);
    EXPECT_EQ(red(3, 1), 124);
    EXPECT_EQ(red(0, 2), 125);
    EXPECT_EQ(red(3, 3), 125);
    EXPECT_EQ(rgb[1], 2);

    // Two blocks side by side in a 10 x 5 image: blocks go to x = 0 and 4; the remainder stays unwritten.
    const uint8_t blocks[16] = {0xF0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xF0, 0, 0, 0, 0, 0};
    Bytes image(10 * 5 * 3, 7);
    ImageUtils::DecodeETC1(10, 5, blocks, image.data());
    EXPECT_EQ(Bytes(image.begin(), image.begin() + 3), (Bytes{255, 2, 2}));
    EXPECT_EQ(Bytes(image.begin() + 12, image.begin() + 15), (Bytes{2, 2, 255}));
    EXPECT_EQ(image[8 * 3], 7);
    EXPECT_EQ(image[(4 * 10) * 3], 7);
    // A block at the image's edge writes only the pixels inside it.
    Bytes tiny(2 * 2 * 3, 7);
    ImageUtils::DecodeETC1Block(0xF00000E0u, 0, tiny.data(), 2, 2, 0, 0);
    EXPECT_EQ(tiny, (Bytes{255, 47, 47, 255, 47, 47, 255, 47, 47, 255, 47, 47}));
}

TEST(ImageUtils, IdentityColorCube) {
    Bytes cube(8 * 3);
    EXPECT_TRUE(ImageUtils::BuildIdentityColorLUT(2, cube.data()));
    EXPECT_EQ(cube, (Bytes{0, 0, 0, 255, 0, 0, 0, 255, 0, 255, 255, 0, 0, 0, 255, 255, 0, 255, 0, 255, 255, 255,
                           255, 255}));
    Bytes one = {9, 9, 9};
    EXPECT_TRUE(ImageUtils::BuildIdentityColorLUT(1, one.data()));
    EXPECT_EQ(one, (Bytes{0, 0, 0}));
    Bytes four(64 * 3);
    ImageUtils::BuildIdentityColorLUT(4, four.data());
    EXPECT_EQ(four[3], 85);
    EXPECT_EQ(four[6], 170);
}

TEST(ImageUtils, DecodeBMPFiles) {
    // 3 x 2: rows of 9 bytes plus 3 padding bytes, stored bottom first in blue, green, red.
    const Bytes rows = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0xEE, 0xEE, 0xEE, 11, 12, 13, 14, 15, 16, 17, 18, 19, 0xEE, 0xEE, 0xEE};
    const Bytes file = MakeBMP(3, 2, 24, 0, 24, rows);
    Bytes out(18, 0);
    ASSERT_TRUE(ImageUtils::DecodeBMP(file.data(), static_cast<uint32_t>(file.size()), 3, 2, out.data()));
    // The last stored row comes first; bytes stay in file order.
    EXPECT_EQ(out, (Bytes{11, 12, 13, 14, 15, 16, 17, 18, 19, 1, 2, 3, 4, 5, 6, 7, 8, 9}));

    // The image-size field may be 0: the rows decide.
    const Bytes noSize = MakeBMP(3, 2, 24, 0, 0, rows);
    EXPECT_TRUE(ImageUtils::DecodeBMP(noSize.data(), static_cast<uint32_t>(noSize.size()), 3, 2, out.data()));

    struct Case {
        const char* name;
        Bytes file;
        uint32_t width, height;
    };
    const Case kRefused[] = {
        {"image size 0, short data", MakeBMP(3, 2, 24, 0, 0, Bytes(rows.begin(), rows.end() - 1)), 3, 2},
        {"compressed", MakeBMP(3, 2, 24, 1, 24, rows), 3, 2},
        {"32 bits", MakeBMP(3, 2, 32, 0, 24, rows), 3, 2},
        {"other size", file, 2, 2},
        {"header only", Bytes(file.begin(), file.begin() + 40), 3, 2},
        {"size field past the end", MakeBMP(3, 2, 24, 0, 4096, rows), 3, 2},
    };
    for (const Case& c : kRefused) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(ImageUtils::DecodeBMP(c.file.data(), static_cast<uint32_t>(c.file.size()), c.width, c.height,
                                           out.data()));
    }
    EXPECT_FALSE(ImageUtils::DecodeBMP(nullptr, 100, 3, 2, out.data()));
    EXPECT_FALSE(ImageUtils::DecodeBMP(file.data(), static_cast<uint32_t>(file.size()), 3, 2, nullptr));
}

TEST(ImageUtils, SavePPM) {
    char folder[] = "/tmp/ImageUtilsPPM.XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/image.ppm";
    const uint8_t pixels[6] = {1, 2, 3, 4, 5, 6};
    ASSERT_TRUE(ImageUtils::SavePPMFile(path.c_str(), 2, 1, pixels));
    EXPECT_EQ(ReadFile(path), std::string("P6\n2 1\n255\n\x01\x02\x03\x04\x05\x06", 17));
    EXPECT_FALSE(ImageUtils::SavePPMFile((std::string(folder) + "/missing/image.ppm").c_str(), 2, 1, pixels));
    std::remove(path.c_str());
    rmdir(folder);
}
