// TGA codec in memory: packet layout of the run-length encoder, hand-made files in both row orders,
// round trips, refusals of truncated and unsupported files, and the decoder thread.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Core/Images/ImageUtils.h"
#include "Support/EventWait.h"

using namespace Nalvora::EngineCore;

namespace {

typedef std::vector<uint8_t> Bytes;

// A TGA file laid out field by field from its header description.
Bytes MakeTGA(uint8_t type, uint16_t width, uint16_t height, uint8_t bits, uint8_t descriptor, const Bytes& body,
              uint8_t idLength = 0) {
    Bytes b = {idLength, 0, type, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    b.push_back(static_cast<uint8_t>(width));
    b.push_back(static_cast<uint8_t>(width >> 8));
    b.push_back(static_cast<uint8_t>(height));
    b.push_back(static_cast<uint8_t>(height >> 8));
    b.push_back(bits);
    b.push_back(descriptor);
    b.insert(b.end(), idLength, 0x5A);
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

Bytes Encode(uint32_t width, uint32_t height, uint32_t bytesPerPixel, const Bytes& pixels, bool rle,
             bool fileOrder = false) {
    Bytes out(ImageUtils::GetTGAEncodeBound(width, height, bytesPerPixel));
    uint32_t size = 0;
    EXPECT_TRUE(ImageUtils::EncodeTGA(width, height, bytesPerPixel, pixels.data(), out.data(), size, rle, fileOrder));
    out.resize(size);
    return out;
}

Bytes Decode(const Bytes& file, uint32_t width, uint32_t height, uint32_t bytesPerPixel, bool* ok = nullptr) {
    Bytes out(static_cast<size_t>(width) * height * bytesPerPixel);
    const bool decoded =
        ImageUtils::DecodeTGA(file.data(), static_cast<uint32_t>(file.size()), width, height, out.data());
    if (ok != nullptr) {
        *ok = decoded;
    } else {
        EXPECT_TRUE(decoded);
    }
    return out;
}

// Pixel data after the header.
Bytes Body(const Bytes& file) { return Bytes(file.begin() + ImageUtils::kTGAHeaderSize, file.end()); }

}  // namespace

TEST(ImageUtilsTGA, RunLengthPackets) {
    // 130 equal pixels: a run of 128 and a run of 2.
    const Bytes equal = [] {
        Bytes p;
        for (int i = 0; i < 130; ++i) p.insert(p.end(), {1, 2, 3});
        return p;
    }();
    const Bytes runs = Encode(130, 1, 3, equal, true);
    EXPECT_EQ(Body(runs), (Bytes{0xFF, 3, 2, 1, 0x81, 3, 2, 1}));
    EXPECT_EQ(runs[2], 10);

    // 200 pixels that all differ from their neighbours: raw packets of 128 and 72.
    Bytes distinct;
    for (int i = 0; i < 200; ++i) distinct.insert(distinct.end(), {static_cast<uint8_t>(i), 0, 0});
    const Bytes raw = Encode(200, 1, 3, distinct, true);
    ASSERT_EQ(raw.size(), 18u + 1 + 128 * 3 + 1 + 72 * 3);
    EXPECT_EQ(raw[18], 0x7F);
    EXPECT_EQ(raw[18 + 1 + 128 * 3], 0x47);
    EXPECT_EQ(raw[18 + 1 + 128 * 3 + 1 + 2], 128);  // red of pixel 128, written last

    // A A B C: a run of two, then a raw packet of two; alpha stays last.
    const Bytes mixed = {1, 2, 3, 4, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    EXPECT_EQ(Body(Encode(4, 1, 4, mixed, true)), (Bytes{0x81, 3, 2, 1, 4, 0x01, 7, 6, 5, 8, 11, 10, 9, 12}));

    // Packets never cross rows: 2 x 2 of one colour gives two runs of 2.
    EXPECT_EQ(Body(Encode(2, 2, 3, Bytes(12, 9), true)), (Bytes{0x81, 9, 9, 9, 0x81, 9, 9, 9}));

    // Raw pixels already in file order are copied unchanged.
    const Bytes raw2 = Encode(2, 1, 3, {1, 2, 3, 4, 5, 6}, false, true);
    EXPECT_EQ(raw2.size(), 24u);
    EXPECT_EQ(raw2[2], 2);
    EXPECT_EQ(raw2[16], 24);
    EXPECT_EQ(Body(raw2), (Bytes{1, 2, 3, 4, 5, 6}));
}

TEST(ImageUtilsTGA, EncoderRefusals) {
    uint8_t out[64];
    uint32_t size = 0;
    const uint8_t pixels[8] = {};
    EXPECT_FALSE(ImageUtils::EncodeTGA(1, 1, 2, pixels, out, size, true, false));
    EXPECT_FALSE(ImageUtils::EncodeTGA(1, 1, 3, nullptr, out, size, true, false));
    // Without the scratch row the encoder fails rather than report a bare header.
    Memory::FailNextAllocations(1);
    EXPECT_FALSE(ImageUtils::EncodeTGA(2, 1, 3, pixels, out, size, true, false));
    EXPECT_EQ(size, 0u);
}

TEST(ImageUtilsTGA, RandomImagesRoundTrip) {
    std::mt19937 random(12);
    for (uint32_t bytesPerPixel : {3u, 4u}) {
        for (bool rle : {false, true}) {
            const uint32_t width = 37, height = 23;
            Bytes pixels(width * height * bytesPerPixel);
            // Runs of random length so that both packet kinds appear.
            for (size_t i = 0; i < pixels.size();) {
                const uint32_t run = 1 + random() % 6;
                uint8_t pixel[4];
                for (uint8_t& c : pixel) c = static_cast<uint8_t>(random() % 3);
                for (uint32_t k = 0; k < run && i < pixels.size(); ++k, i += bytesPerPixel) {
                    std::copy(pixel, pixel + bytesPerPixel, pixels.begin() + i);
                }
            }
            SCOPED_TRACE(testing::Message() << bytesPerPixel << " bytes, rle " << rle);
            const Bytes file = Encode(width, height, bytesPerPixel, pixels, rle);
            EXPECT_EQ(Decode(file, width, height, bytesPerPixel), pixels);
        }
    }
}

// The same 2 x 2 picture (bottom row: red, green; top row: blue, white) stored bottom-first and top-first,
// raw and run-length, decodes to one image, bottom row first.
TEST(ImageUtilsTGA, RowOrdersDecodeAlike) {
    const Bytes expected = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
    const Bytes bottomRow = {0, 0, 255, 0, 255, 0};  // blue, green, red per pixel
    const Bytes topRow = {255, 0, 0, 255, 255, 255};
    Bytes bottomFirst = bottomRow, topFirst = topRow;
    bottomFirst.insert(bottomFirst.end(), topRow.begin(), topRow.end());
    topFirst.insert(topFirst.end(), bottomRow.begin(), bottomRow.end());
    EXPECT_EQ(Decode(MakeTGA(2, 2, 2, 24, 0x00, bottomFirst), 2, 2, 3), expected);
    EXPECT_EQ(Decode(MakeTGA(2, 2, 2, 24, 0x20, topFirst), 2, 2, 3), expected);
    // An image id is skipped; run-length packets continue across rows (one raw packet of four pixels).
    Bytes packet = {0x03};
    packet.insert(packet.end(), bottomFirst.begin(), bottomFirst.end());
    EXPECT_EQ(Decode(MakeTGA(10, 2, 2, 24, 0x00, packet, 5), 2, 2, 3), expected);
    packet = {0x03};
    packet.insert(packet.end(), topFirst.begin(), topFirst.end());
    EXPECT_EQ(Decode(MakeTGA(10, 2, 2, 24, 0x20, packet), 2, 2, 3), expected);
}

TEST(ImageUtilsTGA, DecoderBounds) {
    // A 32-bit run whose count exceeds the pixels left stops at the last pixel.
    const Bytes longRun = MakeTGA(10, 2, 2, 32, 0x00, {0xFF, 1, 2, 3, 4});
    EXPECT_EQ(Decode(longRun, 2, 2, 4), (Bytes{3, 2, 1, 4, 3, 2, 1, 4, 3, 2, 1, 4, 3, 2, 1, 4}));
    // So does a raw packet whose pixels beyond the image are absent from the file.
    EXPECT_EQ(Decode(MakeTGA(10, 1, 1, 24, 0x00, {0x05, 1, 2, 3}), 1, 1, 3), (Bytes{3, 2, 1}));

    struct Case {
        const char* name;
        Bytes file;
    };
    const Case kRefused[] = {
        {"raw, one byte short", MakeTGA(2, 2, 2, 24, 0, Bytes(11, 7))},
        {"run-length, data ends", MakeTGA(10, 2, 2, 24, 0, {0x81, 1, 2, 3})},
        {"run-length, run pixel cut", MakeTGA(10, 2, 2, 24, 0, {0x83, 1, 2})},
        {"run-length, raw packet cut", MakeTGA(10, 2, 2, 24, 0, {0x03, 1, 2, 3, 4, 5, 6})},
        {"id past the end", MakeTGA(2, 2, 2, 24, 0, {}, 200)},
        {"8 bits", MakeTGA(3, 2, 2, 8, 0, Bytes(4, 1))},
        {"16 bits", MakeTGA(2, 2, 2, 16, 0, Bytes(8, 1))},
        {"other size", MakeTGA(2, 3, 2, 24, 0, Bytes(18, 1))},
        {"header cut", Bytes{0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0}},
    };
    for (const Case& c : kRefused) {
        SCOPED_TRACE(c.name);
        bool ok = true;
        Decode(c.file, 2, 2, 4, &ok);
        EXPECT_FALSE(ok);
    }
    uint8_t out[12];
    EXPECT_FALSE(ImageUtils::DecodeTGA(nullptr, 30, 2, 2, out));
    const Bytes good = MakeTGA(2, 2, 2, 24, 0, Bytes(12, 1));
    EXPECT_FALSE(ImageUtils::DecodeTGA(good.data(), 0, 2, 2, out));
}

TEST(ImageUtilsTGA, HeaderProbe) {
    uint32_t width = 0, height = 0, bytesPerPixel = 0;
    const Bytes sixteen = MakeTGA(2, 300, 2, 16, 0, {});
    ASSERT_TRUE(ImageUtils::GetTGAInfo(sixteen.data(), 18, width, height, bytesPerPixel));
    EXPECT_EQ(width, 300u);
    EXPECT_EQ(height, 2u);
    EXPECT_EQ(bytesPerPixel, 2u);
    EXPECT_FALSE(ImageUtils::GetTGAInfo(sixteen.data(), 17, width, height, bytesPerPixel));
    EXPECT_FALSE(ImageUtils::GetTGAInfo(nullptr, 18, width, height, bytesPerPixel));
}

// The owner learns the outcome once the thread is done; a failed decode is never reported as a picture.
TEST(ImageUtilsTGA, DecompressorThread) {
    const Bytes pixels = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const Bytes file = Encode(2, 2, 3, pixels, true);
    for (bool truncated : {false, true}) {
        SCOPED_TRACE(truncated ? "truncated" : "whole");
        ImageUtils::TGADecompressor decompressor;
        EXPECT_STREQ(decompressor.GetName(), "TGADecompressorThread");
        const uint32_t size = static_cast<uint32_t>(file.size()) - (truncated ? 2 : 0);
        uint8_t* source = ImageUtils::AllocateBlock(size);
        std::copy(file.begin(), file.begin() + size, source);
        decompressor.SetSource(source, size);
        decompressor.SetDestination(ImageUtils::AllocateBlock(12), 2, 2);
        ASSERT_TRUE(decompressor.Start());
        ASSERT_TRUE(TestFixtures::WaitUntil([&] { return !decompressor.IsRunning(); }));
        EXPECT_EQ(decompressor.HasSucceeded(), !truncated);
        if (!truncated) {
            EXPECT_EQ(Bytes(decompressor.GetDestination(), decompressor.GetDestination() + 12), pixels);
        }
    }
    // A destination too small for the picture is refused before decoding.
    ImageUtils::TGADecompressor small;
    uint8_t* source = ImageUtils::AllocateBlock(static_cast<uint32_t>(file.size()));
    std::copy(file.begin(), file.end(), source);
    small.SetSource(source, static_cast<uint32_t>(file.size()));
    small.SetDestination(ImageUtils::AllocateBlock(11), 2, 2);
    EXPECT_EQ(small.Run(), 0);
    EXPECT_FALSE(small.HasSucceeded());
}
