// Pixel conversion: the whole matrix of format pairs against channel layouts written out here, in-place
// widening, and the R5G6B5 packing.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "EngineCore/LowLevel/Core/Images/ImageUtils.h"

using namespace Nalvora::EngineCore;

namespace {

typedef std::vector<uint8_t> Bytes;

// Offsets of R, G, B, A (-1: none) for codes 0..10, as the formats are documented.
struct Layout {
    int r, g, b, a;
    int Size() const { return a < 0 ? 3 : 4; }
};
const Layout kLayouts[11] = {{0, 0, 0, 0},  {0, 1, 2, -1}, {2, 1, 0, -1}, {0, 1, 2, 3}, {0, 1, 2, 3}, {2, 1, 0, 3},
                             {2, 1, 0, 3}, {1, 2, 3, 0},  {1, 2, 3, 0},  {3, 2, 1, 0}, {3, 2, 1, 0}};

// 'c' copy (same layout), 'y' converted, '-' refused; rows are sources 1..10, columns destinations 1..10.
const char* const kMatrix[10] = {
    "cyyyyyyyyy", "ycyyyyyyyy", "yyccyyyyyy", "----------", "----------",
    "----------", "yyyy--ccyy", "yyyy--ccyy", "yyyy--yycc", "yyyy--yycc",
};

// Pixel i has R = 10 + i, G = 100 + i, B = 200 - i, A = 50 + i.
Bytes MakePixels(uint32_t format, int count) {
    const Layout& l = kLayouts[format];
    Bytes pixels(count * l.Size());
    for (int i = 0; i < count; ++i) {
        uint8_t* p = &pixels[i * l.Size()];
        p[l.r] = static_cast<uint8_t>(10 + i);
        p[l.g] = static_cast<uint8_t>(100 + i);
        p[l.b] = static_cast<uint8_t>(200 - i);
        if (l.a >= 0) p[l.a] = static_cast<uint8_t>(50 + i);
    }
    return pixels;
}

// What `to` must hold after converting MakePixels(from): alpha 255 where the source has none.
Bytes Expected(uint32_t from, uint32_t to, int count) {
    Bytes pixels = MakePixels(to, count);
    if (kLayouts[from].a < 0 && kLayouts[to].a >= 0) {
        for (int i = 0; i < count; ++i) pixels[i * 4 + kLayouts[to].a] = 255;
    }
    return pixels;
}

}  // namespace

TEST(ImageUtilsPixels, ConversionMatrix) {
    const int kCount = 7;  // a group of four and a tail of three
    for (uint32_t from = 0; from <= 11; ++from) {
        for (uint32_t to = 0; to <= 11; ++to) {
            SCOPED_TRACE(testing::Message() << from << " -> " << to);
            const bool known = from >= 1 && from <= 10 && to >= 1 && to <= 10;
            const char kind = known ? kMatrix[from - 1][to - 1] : '-';
            const Bytes source = known ? MakePixels(from, kCount) : Bytes(kCount * 4, 1);
            Bytes destination(kCount * 4, 0xCD);
            const bool converted = ImageUtils::ConvertPixels(kCount, 1, source.data(), from, destination.data(), to);
            if (kind == '-') {
                EXPECT_FALSE(converted);
                EXPECT_EQ(destination, Bytes(kCount * 4, 0xCD));
                continue;
            }
            ASSERT_TRUE(converted);
            Bytes expected = Expected(from, to, kCount);
            expected.resize(kCount * 4, 0xCD);
            EXPECT_EQ(destination, expected);
        }
    }
}

TEST(ImageUtilsPixels, NamedExamplesAndRefusals) {
    const uint8_t pixel[3] = {10, 20, 30};
    uint8_t out[4] = {};
    ASSERT_TRUE(ImageUtils::ConvertPixels(1, 1, pixel, ImageUtils::kPixelFormatRGB8, out, ImageUtils::kPixelFormatARGB8));
    EXPECT_EQ(Bytes(out, out + 4), (Bytes{255, 10, 20, 30}));
    ASSERT_TRUE(ImageUtils::ConvertPixels(1, 1, pixel, ImageUtils::kPixelFormatRGB8, out, ImageUtils::kPixelFormatBGRA8));
    EXPECT_EQ(Bytes(out, out + 4), (Bytes{30, 20, 10, 255}));

    // Zero sizes and null buffers fail even for a same-format copy.
    EXPECT_FALSE(ImageUtils::ConvertPixels(0, 1, pixel, 1, out, 1));
    EXPECT_FALSE(ImageUtils::ConvertPixels(1, 0, pixel, 1, out, 1));
    EXPECT_FALSE(ImageUtils::ConvertPixels(1, 1, nullptr, 1, out, 1));
    EXPECT_FALSE(ImageUtils::ConvertPixels(1, 1, pixel, 1, nullptr, 1));
}

// In place, widening walks backwards: the result equals a conversion into a separate buffer.
TEST(ImageUtilsPixels, InPlaceEqualsSeparateBuffer) {
    struct Case {
        uint32_t from, to;
    };
    const Case kCases[] = {{1, 2}, {1, 3}, {1, 5}, {1, 7}, {1, 10}, {2, 5}, {2, 6}, {3, 4}, {9, 10}};
    for (const Case& c : kCases) {
        for (int count : {1, 2, 3, 9}) {
            SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to << " x" << count);
            const Bytes source = MakePixels(c.from, count);
            Bytes separate(count * 4, 0);
            ASSERT_TRUE(ImageUtils::ConvertPixels(count, 1, source.data(), c.from, separate.data(), c.to));
            Bytes buffer(count * 4, 0);
            std::copy(source.begin(), source.end(), buffer.begin());
            ASSERT_TRUE(ImageUtils::ConvertPixels(count, 1, buffer.data(), c.from, buffer.data(), c.to));
            const size_t used = count * kLayouts[c.to].Size();
            EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + used), Bytes(separate.begin(), separate.begin() + used));
        }
    }
}

TEST(ImageUtilsPixels, RGB565PackAndUnpack) {
    // Stride 4: the fourth source byte is ignored.
    const uint8_t source[] = {255, 255, 255, 9, 7, 3, 7, 9, 8, 4, 8, 9};
    uint16_t words[3] = {};
    EXPECT_TRUE(ImageUtils::ConvertRGB888ToRGB565(3, 1, 4, source, words));
    EXPECT_EQ(words[0], 0xFFFF);
    EXPECT_EQ(words[1], 0x0000);
    EXPECT_EQ(words[2], 0x0821);

    const uint16_t packed[] = {0xFFFF, 0xF800, 0x07E0, 0x001F};
    Bytes out(16, 0x77);
    EXPECT_TRUE(ImageUtils::ConvertRGB565ToRGB888(4, 1, 4, packed, out.data()));
    EXPECT_EQ(out, (Bytes{248, 252, 248, 0x77, 248, 0, 0, 0x77, 0, 252, 0, 0x77, 0, 0, 248, 0x77}));
    EXPECT_TRUE(ImageUtils::ConvertRGB565ToRGB888(0, 0, 3, packed, out.data()));
}
