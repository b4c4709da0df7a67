// Mutated TGA, BMP and JPEG files (a fixed seed, 10,000 in all), and DDS, DDZ and PVR files (10,000 more)
// decode or fail cleanly: no read or write outside the buffers (the sanitizers watch), no hang, and every
// scratch block returned.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <vector>

#include "BlockImageFixtures.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Core/Files/FileTestSupport.h"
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

namespace {

using namespace BlockImageFixtures;

// An output of exactly the size the probe reports, when it is small enough to test.
bool SizedOutput(uint32_t width, uint32_t height, uint32_t bytesPerPixel, Bytes& out) {
    const uint64_t size = static_cast<uint64_t>(width) * height * bytesPerPixel;
    if (size > (1u << 20)) return false;
    out.resize(size);
    return true;
}

std::vector<Seed> DDSSeeds() {
    Bytes dxt5 = Repeat(DXT5Alpha(200, 10, 0x123456789ABull), 3);
    Append(dxt5, Repeat(DXT1Block(0x1234, 0xF00F, 0x5A5A5A5A), 3));
    return {
        {DDSFile(8, 8, kFourCC, "DXT1", 0, Repeat(DXT1Block(0xF800, 0x07E0, 0xE4E4E4E4), 4)), 8, 8},
        {DDSFile(6, 5, kFourCC, "DXT3", 0, Repeat(DXT1Block(0xAAAA, 0x5555, 0x1B1B1B1B), 8)), 6, 5},
        {DDSFile(12, 4, kFourCC, "DXT5", 0, dxt5), 12, 4},
        {DDSFile(5, 3, kRGB, "    ", 24, Bytes(45, 0x42)), 5, 3},
        {DDSFile(3, 3, kRGB | kAlpha, "    ", 32, Bytes(36, 0x24)), 3, 3},
    };
}

std::vector<Seed> PVRSeeds() {
    Bytes v3 = PVR3Header(2, 8, 8, 2);
    Append(v3, Repeat(PVRTCBlock(OpaqueColorA(31, 3, 9), OpaqueColorB(2, 31, 17), 0x1B2C3D4E, 0), 4));
    Bytes metadata = PVR3Header(1, 16, 8, 1, 8);
    Append(metadata, Bytes(8, 0x77));
    Append(metadata, Repeat(PVRTCBlock(0x1234, 0x56780000, 0xA5A5A5A5, 1), 4));
    Bytes legacy = PVRLegacyHeader(0x18, 0, 8, 8);
    Append(legacy, Repeat(PVRTCBlock(0x8421, 0x84210000, 0xF0F0F0F0, 1), 4));
    Bytes legacyAlpha = PVRLegacyHeader(0x19, 0xFF, 8, 4);
    Append(legacyAlpha, Repeat(PVRTCBlock(0x4321, 0x87650000, 0x0F0F0F0F, 1), 4));
    return {{v3, 8, 8}, {metadata, 16, 8}, {legacy, 8, 8}, {legacyAlpha, 8, 4}};
}

}  // namespace

TEST(ImageUtilsFuzz, MutatedDDSFiles) {
    Fuzz(DDSSeeds(), 4500, 404, [](const uint8_t* data, uint32_t size, const Seed&, std::mt19937&) {
        uint32_t width, height, bytesPerPixel, format, mipCount;
        Bytes out;
        if (!ImageUtils::GetDDSInfo(data, size, width, height, bytesPerPixel, format, mipCount) ||
            !SizedOutput(width, height, bytesPerPixel, out)) {
            return false;
        }
        return ImageUtils::DecodeDDS(data, size, out.data());
    });
}

TEST(ImageUtilsFuzz, MutatedDDZFiles) {
    // DDZ files are only probed from disk: the magic and the header words up to the width.
    FileTestSupport::TemporaryFolder folder;
    const std::string path = folder.Path("image.ddz");
    std::vector<Seed> seeds = DDSSeeds();
    for (Seed& seed : seeds) std::copy_n("DDZ ", 4, seed.file.begin());
    const auto probe = [&](const uint8_t* data, uint32_t size, const Seed&, std::mt19937&) {
        FileTestSupport::WriteDiskFile(path, std::string(data, data + size));
        uint32_t width, height;
        return ImageUtils::GetDDZFileInfo(path.c_str(), width, height);
    };
    // One probe first, so that what file access sets up once is not counted as a leak.
    std::mt19937 random(1);
    ASSERT_TRUE(probe(seeds[0].file.data(), static_cast<uint32_t>(seeds[0].file.size()), seeds[0], random));
    Log::Mute();
    Fuzz(seeds, 500, 505, probe);
    Log::Unmute();
}

TEST(ImageUtilsFuzz, MutatedPVRFiles) {
    Fuzz(PVRSeeds(), 5000, 606, [](const uint8_t* data, uint32_t size, const Seed&, std::mt19937&) {
        uint32_t width, height, bytesPerPixel, format, mipCount;
        Bytes out;
        if (!ImageUtils::GetPVRInfo(data, size, width, height, bytesPerPixel, format, mipCount) ||
            !SizedOutput(width, height, bytesPerPixel, out)) {
            return false;
        }
        return ImageUtils::DecodePVR(data, size, width, height, out.data());
    });
}
