// The VAG encoder and decoder: the file layout against hand-written bytes, block flags and the end block,
// the quality of a tone's round trip, the WAVE form's checks, and damaged images decoded safely.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "EngineCore/Kernel/ResourceTestBasics.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"
#include "SoundTestSupport.h"

using namespace Nalvora::EngineCore;
using namespace SoundTestSupport;
using ResourceTestSupport::LogRecorder;

namespace {

Bytes Compress(const std::vector<int16_t>& samples) {
    Bytes out(SNDDevice::GetVAGSize(uint32_t(samples.size())) + 16, 0xEE);
    uint32_t size = 0;
    if (!SNDDevice::CompressVAG(samples.data(), uint32_t(samples.size() * 2), uint32_t(out.size()), out.data(), size,
                                1, 44100)) {
        return Bytes();
    }
    // Nothing is written past the size given.
    for (size_t i = size; i < out.size(); ++i) EXPECT_EQ(out[i], 0xEE) << i;
    out.resize(size);
    return out;
}

std::vector<int16_t> Decompress(const Bytes& vag, uint32_t capacity) {
    std::vector<uint8_t> out(capacity + 8, 0xEE);
    uint32_t size = 0;
    EXPECT_TRUE(SNDDevice::DecompressVAG(vag.data(), uint32_t(vag.size()), capacity, out.data(), size));
    EXPECT_LE(size, capacity);
    for (size_t i = capacity; i < out.size(); ++i) EXPECT_EQ(out[i], 0xEE) << "written past the capacity at " << i;
    std::vector<int16_t> samples(size / 2);
    if (!samples.empty()) std::memcpy(samples.data(), out.data(), samples.size() * 2);
    return samples;
}

// The 64-byte preamble: big-endian header fields, zero name and a silent first block.
Bytes Preamble(uint32_t dataSize) {
    Bytes bytes(64, 0);
    const uint8_t head[] = {'V', 'A', 'G', 'p', 0, 0, 0, 0x20, 0, 0, 0, 0};
    std::memcpy(bytes.data(), head, sizeof(head));
    bytes[12] = uint8_t(dataSize >> 24);
    bytes[13] = uint8_t(dataSize >> 16);
    bytes[14] = uint8_t(dataSize >> 8);
    bytes[15] = uint8_t(dataSize);
    const uint8_t rate[] = {0x00, 0x00, 0xAC, 0x44};
    std::memcpy(bytes.data() + 16, rate, 4);
    return bytes;
}

Bytes Block(uint8_t header, uint8_t flags, uint8_t fill) {
    Bytes block(16, fill);
    block[0] = header;
    block[1] = flags;
    return block;
}

Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

std::string U16(uint16_t v) { return std::string{char(v & 0xFF), char(v >> 8)}; }
std::string U32(uint32_t v) { return U16(uint16_t(v & 0xFFFF)) + U16(uint16_t(v >> 16)); }

// A WAVE image: format chunk of `formatLength` bytes, then `between` (another chunk, or nothing), then the
// data chunk whose length field says `dataLength`.
std::string Wave(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, const std::vector<int16_t>& samples,
                 uint32_t formatLength = 16, const std::string& between = "", int64_t dataLength = -1) {
    std::string format = U16(tag) + U16(channels) + U32(rate) + U32(rate * channels * bits / 8) +
                         U16(uint16_t(channels * bits / 8)) + U16(bits);
    format.resize(formatLength, '\0');
    std::string data(reinterpret_cast<const char*>(samples.data()), samples.size() * 2);
    const uint32_t length = dataLength < 0 ? uint32_t(data.size()) : uint32_t(dataLength);
    std::string body = "WAVEfmt " + U32(formatLength) + format + between + "data" + U32(length) + data;
    return "RIFF" + U32(uint32_t(body.size())) + body;
}

}  // namespace

TEST(VAG, TheLayoutOfBlocksFlagsAndTheEndBlock) {
    // Silence first: the predictor search starts again from zero samples.
    const Bytes silent = Compress(std::vector<int16_t>(28, 0));
    // A silent block is written with filter 0 and the largest shift.
    EXPECT_EQ(silent, Join({Preamble(48), Block(0x0C, 0, 0), Block(0x0C, 7, 0)}));

    // 28 samples of 1000: every filter starts with a residual of 1000, so filter 0 wins the tie; shift 4
    // quantises each to the nibble 4 (decoded as 1024).
    const Bytes steady = Compress(std::vector<int16_t>(28, 1000));
    EXPECT_EQ(steady, Join({Preamble(48), Block(0x04, 0, 0x44), Block(0x04, 7, 0)}));
    EXPECT_EQ(Decompress(steady, 1000), std::vector<int16_t>(28, 1024));

    struct Case {
        uint32_t samples;
        uint32_t size;
        uint32_t dataSize;
        std::vector<uint8_t> flags;  // of each sample block, then the end block's
    };
    const Case cases[] = {
        {0, 80, 32, {7}},
        {28, 96, 48, {0, 7}},
        {29, 112, 64, {0, 1, 7}},
        {56, 112, 64, {0, 0, 7}},
        {57, 128, 80, {0, 0, 1, 7}},
        {3584 + 28, 64 + 16 * 130, 16 * 131, {}},  // a second chunk of input
    };
    for (const Case& c : cases) {
        const Bytes vag = Compress(Sine(440.0, 44100, c.samples, 0.5));
        ASSERT_EQ(vag.size(), c.size) << c.samples;
        EXPECT_EQ(Bytes(vag.begin(), vag.begin() + 64), Preamble(c.dataSize)) << c.samples;
        for (size_t b = 0; b < c.flags.size(); ++b) EXPECT_EQ(vag[64 + 16 * b + 1], c.flags[b]) << c.samples;
        // The end block repeats the last sample block's filter and shift; 0 without samples.
        EXPECT_EQ(vag[c.size - 16], c.samples == 0 ? 0 : vag[c.size - 32]) << c.samples;
        EXPECT_EQ(Bytes(vag.end() - 14, vag.end()), Bytes(14, 0)) << c.samples;
        EXPECT_EQ(Decompress(vag, c.size * 4).size(), (c.samples + 27) / 28 * 28) << c.samples;
    }
}

TEST(VAG, ATonesRoundTripKeepsItsShape) {
    const std::vector<int16_t> tone = Sine(440.0, 44100, 44100, 0.5);
    const Bytes vag = Compress(tone);
    const std::vector<int16_t> decoded = Decompress(vag, uint32_t(vag.size() * 4));
    ASSERT_EQ(decoded.size(), (tone.size() + 27) / 28 * 28);
    double signal = 0.0, noise = 0.0;
    for (size_t i = 0; i < tone.size(); ++i) {
        signal += double(tone[i]) * tone[i];
        noise += (double(decoded[i]) - tone[i]) * (double(decoded[i]) - tone[i]);
    }
    EXPECT_GT(10.0 * std::log10(signal / std::max(noise, 1.0)), 20.0);
}

TEST(VAG, TheDecoderFollowsEachFilterAndStopsAtTheEndBlock) {
    // Filter 1, shift 12: a single 1 decays by 60/64 a sample and rounds to 1 for eleven samples.
    Bytes block = Block(0x1C, 0, 0);
    block[2] = 0x01;
    std::vector<int16_t> expected(28, 0);
    for (int i = 0; i < 11; ++i) expected[size_t(i)] = 1;
    // Negative nibbles (0xF = -1) with shift 0 give -4096, and -4096 + 0.5 truncates to -4095.
    Bytes negative = Block(0x00, 0, 0xFF);
    // Bytes after the end block are not decoded.
    const Bytes image = Join({Preamble(64), block, negative, Block(0, 7, 0), Block(0x00, 0, 0x77)});
    const std::vector<int16_t> decoded = Decompress(image, 4096);
    ASSERT_EQ(decoded.size(), 56u);
    EXPECT_EQ(std::vector<int16_t>(decoded.begin(), decoded.begin() + 28), expected);
    EXPECT_EQ(decoded[28], -4095);
    EXPECT_EQ(decoded[55], -4095);
}

TEST(VAG, DamagedImagesDecodeOnlyWhatLiesInside) {
    const Bytes good = Compress(Sine(440.0, 44100, 28 * 4, 0.5));
    struct Case {
        const char* what;
        Bytes image;
        uint32_t capacity;
        size_t samples;
    };
    Bytes filter5 = good;
    filter5[64 + 32] = 0x52;  // the third block names filter 5
    const Case cases[] = {
        {"whole", good, 4096, 112},
        {"cut inside the third block", Bytes(good.begin(), good.begin() + 64 + 32 + 9), 4096, 56},
        {"cut inside the preamble", Bytes(good.begin(), good.begin() + 40), 4096, 0},
        {"empty", Bytes(), 4096, 0},
        {"filter 5", filter5, 4096, 56},
        {"output of 100 bytes", good, 100, 50},
        {"odd capacity", good, 7, 3},
        {"no capacity", good, 0, 0},
    };
    for (const Case& c : cases) {
        // A copy of exactly the image's size, so that the sanitizer sees any read past it.
        std::vector<uint8_t> exact(c.image.begin(), c.image.end());
        EXPECT_EQ(Decompress(exact, c.capacity).size(), c.samples) << c.what;
    }
}

TEST(VAG, TheWaveFormChecksItsChunks) {
    const std::vector<int16_t> tone = Sine(440.0, 44100, 100, 0.5);
    struct Case {
        const char* what;
        std::string image;
        const char* warning;  // null: compressed
        uint32_t samples;
    };
    const std::string good = Wave(1, 1, 44100, 16, tone);
    const Case cases[] = {
        {"mono 16-bit", good, nullptr, 100},
        {"a longer format chunk", Wave(1, 1, 44100, 16, tone, 18), nullptr, 100},
        {"a data length past the image", Wave(1, 1, 44100, 16, tone, 16, "", 1 << 30), nullptr, 100},
        {"stereo", Wave(1, 2, 44100, 16, tone), "SNDDevice::CompressVAG failed : only mono audio data supported", 0},
        {"not PCM", Wave(3, 1, 44100, 16, tone), "SNDDevice::CompressVAG failed : no PCM data", 0},
        {"8-bit", Wave(1, 1, 44100, 8, tone), "SNDDevice::CompressVAG failed : only 16 bit audio data supported", 0},
        {"another chunk first", Wave(1, 1, 44100, 16, tone, 16, "LIST" + U32(0)),
         "SNDDevice::CompressVAG failed : no data chunk", 0},
        {"22050 Hz", Wave(1, 1, 22050, 16, tone), "SNDDevice::CompressVAG failed : only 44100Hz sampling rate supported",
         0},
        {"not RIFF", "RIFX" + good.substr(4), "SNDDevice::CompressVAG failed : not a wave file", 0},
        {"cut in the header", good.substr(0, 18), "SNDDevice::CompressVAG failed : not a wave file", 0},
        {"format chunk past the image", good.substr(0, 30), "SNDDevice::CompressVAG failed : not a wave file", 0},
        {"no room for the data chunk", good.substr(0, 40), "SNDDevice::CompressVAG failed : no data chunk", 0},
    };
    for (const Case& c : cases) {
        LogRecorder log;
        // A copy of exactly the image's size, so that the sanitizer sees any read past it.
        const std::vector<uint8_t> image(c.image.begin(), c.image.end());
        Bytes out(4096);
        uint32_t size = 0;
        const bool compressed =
            SNDDevice::CompressVAG(image.data(), uint32_t(image.size()), uint32_t(out.size()), out.data(), size);
        EXPECT_EQ(compressed, c.warning == nullptr) << c.what;
        if (compressed) {
            EXPECT_EQ(size, SNDDevice::GetVAGSize(c.samples)) << c.what;
        } else {
            EXPECT_EQ(log.Warnings(), std::vector<std::string>{c.warning}) << c.what;
        }
    }

    // The PCM form refuses stereo, and an output smaller than the image.
    LogRecorder log;
    Bytes out(4096);
    uint32_t size = 0;
    EXPECT_FALSE(SNDDevice::CompressVAG(tone.data(), 200, 4096, out.data(), size, 2, 44100));
    EXPECT_FALSE(SNDDevice::CompressVAG(tone.data(), 200, SNDDevice::GetVAGSize(100) - 1, out.data(), size, 1, 44100));
    EXPECT_EQ(log.Warnings(), (std::vector<std::string>{"SNDDevice::CompressVAG failed : only mono samples supported",
                                                        "SNDDevice::CompressVAG failed : output too small"}));
}
