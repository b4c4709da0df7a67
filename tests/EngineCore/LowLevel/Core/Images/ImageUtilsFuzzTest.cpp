// Mutated TGA, BMP and JPEG files (a fixed seed, 10,000 in all) decode or fail cleanly: no read or write
// outside the buffers (the sanitizers watch), no hang, and every scratch block returned.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <vector>

#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Core/Images/ImageUtils.h"
#include "JPGTestSupport.h"

using namespace Nalvora::EngineCore;

namespace {

typedef std::vector<uint8_t> Bytes;

struct Seed {
    Bytes file;
    uint32_t width, height;
};

// A picture with runs, edges and noise, so that every packet kind and coefficient path appears.
Bytes MakePicture(uint32_t width, uint32_t height, uint32_t bytesPerPixel, uint32_t seed) {
    std::mt19937 random(seed);
    Bytes p(static_cast<size_t>(width) * height * bytesPerPixel);
    for (size_t i = 0; i < p.size(); i += bytesPerPixel) {
        const bool run = (i / bytesPerPixel) % 7 < 4;
        for (uint32_t c = 0; c < bytesPerPixel; ++c) p[i + c] = run ? static_cast<uint8_t>(40 * c) : random();
    }
    return p;
}

Seed TGASeed(uint32_t width, uint32_t height, uint32_t bytesPerPixel, bool rle, bool topFirst) {
    Bytes out(ImageUtils::GetTGAEncodeBound(width, height, bytesPerPixel));
    uint32_t size = 0;
    const Bytes pixels = MakePicture(width, height, bytesPerPixel, width);
    ImageUtils::EncodeTGA(width, height, bytesPerPixel, pixels.data(), out.data(), size, rle, false);
    out.resize(size);
    if (topFirst) out[17] |= 0x20;
    return {out, width, height};
}

Seed BMPSeed(uint32_t width, uint32_t height) {
    const uint32_t row = (width * 3 + 3) & ~3u;
    Bytes b(54 + row * height, 0);
    auto put32 = [&](size_t at, uint32_t v) {
        for (int k = 0; k < 4; ++k) b[at + k] = static_cast<uint8_t>(v >> (8 * k));
    };
    b[0] = 'B', b[1] = 'M';
    put32(2, static_cast<uint32_t>(b.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, width);
    put32(22, height);
    b[26] = 1, b[28] = 24;
    put32(34, row * height);
    const Bytes pixels = MakePicture(row * height, 1, 1, 5);
    std::copy(pixels.begin(), pixels.end(), b.begin() + 54);
    return {b, width, height};
}

Seed JPGSeed(uint32_t width, uint32_t height) {
    Bytes out(ImageUtils::GetJPGEncodeBound(width, height));
    uint32_t size = static_cast<uint32_t>(out.size());
    const Bytes pixels = MakePicture(width, height, 3, height);
    ImageUtils::EncodeJPG(width, height, 3, pixels.data(), out.data(), size, 80);
    out.resize(size);
    return {out, width, height};
}

// A progressive JPEG written by the library, so that multi-scan decoding is mutated too.
Seed ProgressiveSeed(uint32_t width, uint32_t height) {
    const Bytes pixels = MakePicture(width, height, 3, 9);
    return {JPGTestSupport::LibraryEncode(width, height, 3, JCS_RGB, true, pixels), width, height};
}

// One mutation of the seed: bit flips, byte overwrites (favouring the header), a cut, an insertion or a
// removal.
Bytes Mutate(const Bytes& seed, std::mt19937& random) {
    Bytes file = seed;
    const int rounds = 1 + random() % 4;
    for (int r = 0; r < rounds && !file.empty(); ++r) {
        switch (random() % 6) {
            case 0: file[random() % file.size()] ^= static_cast<uint8_t>(1u << (random() % 8)); break;
            case 1: file[random() % file.size()] = static_cast<uint8_t>(random()); break;
            case 2: {
                static const uint8_t kValues[] = {0x00, 0xFF, 0x7F, 0x80, 0x01, 0xFE};
                file[random() % std::min<size_t>(file.size(), 64)] = kValues[random() % 6];
                break;
            }
            case 3: file.resize(random() % file.size()); break;
            case 4: {
                const size_t at = random() % file.size();
                const Bytes extra(1 + random() % 16, static_cast<uint8_t>(random()));
                file.insert(file.begin() + at, extra.begin(), extra.end());
                break;
            }
            default: {
                const size_t at = random() % file.size();
                file.erase(file.begin() + at, file.begin() + std::min(file.size(), at + 1 + random() % 16));
                break;
            }
        }
    }
    return file;
}

// Runs `count` mutations over the seeds through `decode`; both outcomes must occur, and no block may leak.
template <typename Decode>
void Fuzz(const std::vector<Seed>& seeds, int count, uint32_t seed, Decode decode) {
    std::mt19937 random(seed);
    const uint32_t blocks = Memory::GetAllocationCount();
    int decoded = 0;
    for (int i = 0; i < count; ++i) {
        const Seed& s = seeds[i % seeds.size()];
        Bytes file = Mutate(s.file, random);
        // Exactly the bytes of the file, so that any read past its end is caught.
        uint8_t* exact = static_cast<uint8_t*>(std::malloc(file.empty() ? 1 : file.size()));
        std::copy(file.begin(), file.end(), exact);
        if (decode(exact, static_cast<uint32_t>(file.size()), s, random)) ++decoded;
        std::free(exact);
    }
    EXPECT_GT(decoded, count / 20);
    EXPECT_LT(decoded, count);
    EXPECT_EQ(Memory::GetAllocationCount(), blocks);
}

}  // namespace

TEST(ImageUtilsFuzz, MutatedTGAFiles) {
    const std::vector<Seed> seeds = {TGASeed(16, 12, 3, false, false), TGASeed(16, 12, 3, true, false),
                                     TGASeed(13, 9, 4, true, true), TGASeed(9, 7, 4, false, true)};
    Fuzz(seeds, 4000, 101, [](const uint8_t* data, uint32_t size, const Seed& s, std::mt19937&) {
        uint32_t width, height, bytesPerPixel;
        ImageUtils::GetTGAInfo(data, size, width, height, bytesPerPixel);
        // The output the decoder is documented to need, and not a byte more.
        Bytes out(static_cast<size_t>(s.width) * s.height * (size > 16 && data[16] == 32 ? 4 : 3));
        return ImageUtils::DecodeTGA(data, size, s.width, s.height, out.data());
    });
}

TEST(ImageUtilsFuzz, MutatedBMPFiles) {
    const std::vector<Seed> seeds = {BMPSeed(13, 7), BMPSeed(4, 4)};
    Fuzz(seeds, 2000, 202, [](const uint8_t* data, uint32_t size, const Seed& s, std::mt19937&) {
        Bytes out(static_cast<size_t>(s.width) * s.height * 3);
        return ImageUtils::DecodeBMP(data, size, s.width, s.height, out.data());
    });
}

TEST(ImageUtilsFuzz, MutatedJPEGFiles) {
    const std::vector<Seed> seeds = {JPGSeed(40, 24), JPGSeed(17, 33), ProgressiveSeed(32, 32)};
    ASSERT_FALSE(seeds[2].file.empty());
    Fuzz(seeds, 4000, 303, [](const uint8_t* data, uint32_t size, const Seed& s, std::mt19937& random) {
        uint32_t width, height;
        ImageUtils::GetJPGInfo(data, size, width, height);
        // Now and then into another size, through the scratch image.
        const bool resample = random() % 4 == 0;
        const uint32_t w = resample ? 32 : s.width, h = resample ? 16 : s.height;
        Bytes out(static_cast<size_t>(w) * h * 3);
        return ImageUtils::DecodeJPG(data, size, w, h, out.data());
    });
}
