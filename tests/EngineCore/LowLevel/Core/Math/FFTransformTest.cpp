// Forward FFT of PCM blocks: spectra against a direct DFT, sample reading, the cursor and refusals.
#include "EngineCore/LowLevel/Core/Math/FFTransform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

using namespace Nalvora::EngineCore;

namespace {

// Feeds synthetic PCM blocks to FFTransform and compares the spectra with known amplitudes or a
// directly summed DFT. Pcm16 and Cosine make the samples, Block wraps their bytes, and Compute
// reads from the block's cursor to the end of the data, moves the cursor there and leaves the
// spectrum for GetOutput. Init comes first because it sets how many frames a call may take.
// Reading the same samples again needs the cursor set back.
constexpr double kTwoPi = 6.283185307179586;

// Little-endian signed 16-bit samples, frames interleaved when `right` is not empty.
std::vector<uint8_t> Pcm16(const std::vector<int>& left, const std::vector<int>& right = {}) {
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < left.size(); ++i) {
        // The loop runs over left's size, so a non-empty right must be at least as long. The
        // temporary vector lives until the inner loop ends.
        for (int value : right.empty() ? std::vector<int>{left[i]} : std::vector<int>{left[i], right[i]}) {
            // The casts keep the two's complement bits and make the shift below unsigned: -250
            // becomes 0xFF06, stored as 06 then FF.
            const uint16_t raw = static_cast<uint16_t>(static_cast<int16_t>(value));
            bytes.push_back(static_cast<uint8_t>(raw & 0xFF));
            bytes.push_back(static_cast<uint8_t>(raw >> 8));
        }
    }
    return bytes;
}

// A whole number of periods fits the block, so apart from rounding the tone lands in one bin. With
// count 64 and bin 4 a period is 16 samples: sample 0 is the amplitude, sample 8 its negative.
std::vector<int> Cosine(int count, int bin, double amplitude) {
    std::vector<int> samples(count);
    for (int n = 0; n < count; ++n) samples[n] = static_cast<int>(std::lround(amplitude * std::cos(kTwoPi * bin * n / count)));
    return samples;
}

// The block only points into the vector, which must outlive it and keep its size while the block
// is in use.
FFTransform::SampleBlock Block(const std::vector<uint8_t>& bytes, int32_t bytesPerSample, bool stereo = false,
                               int32_t channel = 0) {
    FFTransform::SampleBlock block;
    block.channel = channel;
    block.data = bytes.data();
    block.byteLength = static_cast<int32_t>(bytes.size());
    block.bytesPerSample = bytesPerSample;
    block.stereo = stereo ? 1 : 0;
    block.cursor = 0;
    return block;
}

}  // namespace

TEST(FFTransform, CosineAtBinFourReadsItsAmplitudeThere) {
    const double amplitude = 30000.0;
    for (int count : {64, 8192}) {
        SCOPED_TRACE(count);
        const std::vector<uint8_t> bytes = Pcm16(Cosine(count, 4, amplitude));
        FFTransform transform;
        transform.Init(44100, count);
        for (bool realOnly : {true, false}) {
            FFTransform::SampleBlock block = Block(bytes, 2);
            ASSERT_TRUE(transform.Compute(block, realOnly));
            EXPECT_EQ(transform.GetCount(), count);
            EXPECT_EQ(block.cursor, count * 2);
            const float* output = transform.GetOutput();
            // Both modes must agree here: a cosine starting at its peak has no imaginary part, and
            // its real sum of amplitude * count / 2 is scaled by 2 / count.
            EXPECT_NEAR(output[4] / amplitude, 1.0, 3e-3);  // the amplitude mode's square root is approximate
            for (int k = 0; k < count / 2; ++k) {
                if (k == 4) continue;
                ASSERT_NEAR(output[k] / amplitude, 0.0, 2e-3) << k;
            }
        }
    }
}

TEST(FFTransform, MatchesADirectTransformOfRandomSamples) {
    const int count = 256;
    std::vector<int> samples(count);
    uint32_t seed = 12345;
    for (int& s : samples) {
        seed = seed * 1103515245u + 12345u;
        // Takes bits 8 to 23 of the seed and shifts 0..65535 down to -32768..32767, the full range
        // Pcm16 can store without loss.
        s = static_cast<int>((seed >> 8) % 65536) - 32768;
    }
    const std::vector<uint8_t> bytes = Pcm16(samples);

    FFTransform transform;
    transform.Init(8000, count);
    FFTransform::SampleBlock block = Block(bytes, 2);
    ASSERT_TRUE(transform.Compute(block, true));
    // Copied out because the second Compute writes its results over the first ones.
    std::vector<float> realOutput(transform.GetOutput(), transform.GetOutput() + count / 2);
    // The first call left the cursor at 512, the end of the data; without this the second would
    // read no samples.
    block.cursor = 0;
    ASSERT_TRUE(transform.Compute(block, false));

    for (int k = 0; k < count / 2; ++k) {
        double re = 0.0, im = 0.0;
        for (int n = 0; n < count; ++n) {
            re += samples[n] * std::cos(kTwoPi * k * n / count);
            im -= samples[n] * std::sin(kTwoPi * k * n / count);
        }
        // The real and imaginary arrays hold the plain sums, not divided by the count, hence the
        // wide absolute tolerance.
        EXPECT_NEAR(transform.GetReal()[k], re, 20.0) << k;
        EXPECT_NEAR(transform.GetImaginary()[k], im, 20.0) << k;
        EXPECT_NEAR(realOutput[k], 2.0 * re / count, 0.2) << k;
        // Bin 0 has no mirror bin in the upper half, so the amplitude mode does not double it,
        // while the real-part mode above doubles every bin.
        const double amplitude = (k == 0 ? 1.0 : 2.0) * std::sqrt(re * re + im * im) / count;
        EXPECT_NEAR(transform.GetOutput()[k], amplitude, 2e-3 * amplitude + 0.2) << k;
    }
}

TEST(FFTransform, SmallBlocks) {
    FFTransform transform;
    transform.Init(8000, 8);

    // Eight equal samples: everything in bin 0.
    const std::vector<uint8_t> flat = Pcm16(std::vector<int>(8, -1000));
    FFTransform::SampleBlock block = Block(flat, 2);
    ASSERT_TRUE(transform.Compute(block, false));
    // The real sum is -8000; its magnitude over 8 samples is 1000, so the sign is lost.
    EXPECT_NEAR(transform.GetOutput()[0], 1000.0f, 3.0f);
    for (int k = 1; k < 4; ++k) EXPECT_NEAR(transform.GetOutput()[k], 0.0f, 1e-3f) << k;

    // One sample: no stage; the real-part mode writes nothing, the amplitude mode its magnitude.
    const std::vector<uint8_t> single = Pcm16({-250});
    block = Block(single, 2);
    ASSERT_TRUE(transform.Compute(block, true));
    EXPECT_EQ(transform.GetCount(), 1);
    // Still the value left by the eight-sample block, which shows that nothing was written.
    EXPECT_NEAR(transform.GetOutput()[0], 1000.0f, 3.0f);
    block.cursor = 0;
    ASSERT_TRUE(transform.Compute(block, false));
    EXPECT_NEAR(transform.GetOutput()[0], 250.0f, 1.0f);
}

TEST(FFTransform, ReadsTheChosenSampleOfEachFrame) {
    const int count = 32;
    // Amplitudes 100 and 90 fit a signed byte, so the same samples serve both widths, and the
    // separate bins tell which channel was read.
    const std::vector<int> wanted = Cosine(count, 3, 100.0);
    const std::vector<int> other = Cosine(count, 7, 90.0);
    std::vector<uint8_t> bytes8;
    for (int i = 0; i < count; ++i) {
        bytes8.push_back(static_cast<uint8_t>(static_cast<int8_t>(other[i])));
        bytes8.push_back(static_cast<uint8_t>(static_cast<int8_t>(wanted[i])));
    }
    struct Case {
        std::vector<uint8_t> bytes;
        int32_t bytesPerSample;
        bool stereo;
        int32_t channel;
        int wantedBin;
    };
    // In a stereo frame channel 1 picks the second sample; channel 0, and also 5, picks the first.
    const Case cases[] = {
        {Pcm16(wanted), 2, false, 0, 3},
        {Pcm16(wanted), 2, false, 1, 3},  // a mono frame has no second sample
        {Pcm16(other, wanted), 2, true, 1, 3},
        {Pcm16(other, wanted), 2, true, 0, 7},
        {bytes8, 1, true, 1, 3},
        {bytes8, 1, true, 5, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bytesPerSample << " bytes, stereo " << c.stereo << ", channel "
                                        << c.channel);
        FFTransform transform;
        transform.Init(8000, count);
        FFTransform::SampleBlock block = Block(c.bytes, c.bytesPerSample, c.stereo, c.channel);
        ASSERT_TRUE(transform.Compute(block, false));
        EXPECT_EQ(transform.GetCount(), count);
        // The cursor moves by whole frames, past the samples of the channel not chosen too: 32
        // stereo frames of 16 bits take 128 bytes.
        EXPECT_EQ(block.cursor, static_cast<int32_t>(c.bytes.size()));
        const float peak = c.wantedBin == 3 ? 100.0f : 90.0f;
        EXPECT_NEAR(transform.GetOutput()[c.wantedBin], peak, 0.01f * peak);
        // A mix of both channels, or a read with the wrong stride, would leave energy in the other
        // tone's bin.
        EXPECT_NEAR(transform.GetOutput()[c.wantedBin == 3 ? 7 : 3], 0.0f, 0.01f * peak);
    }
}

TEST(FFTransform, ASecondCallReadsOnlyWhatFollowsTheCursor) {
    // 64 silent frames, then 64 frames of a cosine at bin 4.
    std::vector<int> samples(64, 0);
    const std::vector<int> tone = Cosine(64, 4, 1000.0);
    samples.insert(samples.end(), tone.begin(), tone.end());
    const std::vector<uint8_t> bytes = Pcm16(samples);

    FFTransform transform;
    transform.Init(8000, 64);
    FFTransform::SampleBlock block = Block(bytes, 2);
    EXPECT_FALSE(transform.Compute(block, true));  // 128 frames do not fit
    EXPECT_EQ(block.cursor, 0);

    // 64 silent frames of 2 bytes each, so reading starts at the tone and the remaining 64 frames
    // just fit.
    block.cursor = 128;
    ASSERT_TRUE(transform.Compute(block, true));
    EXPECT_EQ(transform.GetCount(), 64);
    EXPECT_EQ(block.cursor, 256);
    EXPECT_NEAR(transform.GetOutput()[4], 1000.0f, 2.0f);

    // Nothing remains: no sample is read and the cursor stays at the end.
    ASSERT_TRUE(transform.Compute(block, true));
    EXPECT_EQ(transform.GetCount(), 0);
    EXPECT_EQ(block.cursor, 256);
}

TEST(FFTransform, RefusesWithoutChangingTheBlock) {
    const std::vector<uint8_t> bytes = Pcm16(std::vector<int>(24, 5));
    struct Case {
        const char* name;
        int32_t size;
        int32_t bytesPerSample;
        int32_t cursor;
    };
    // The data is 48 bytes, or 24 mono frames of 16 bits. A cursor of 50 therefore lies beyond the
    // end, and 24 frames fit a size of 32 but are no power of two.
    const Case cases[] = {
        {"never sized", 0, 2, 0},
        {"more frames than the size", 16, 2, 0},
        {"not a power of two", 32, 2, 0},  // 24 frames
        {"no sample width", 32, 0, 0},
        {"cursor past the data", 32, 2, 50},
        {"negative cursor", 32, 2, -2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FFTransform transform;
        transform.Init(8000, c.size);
        FFTransform::SampleBlock block = Block(bytes, c.bytesPerSample);
        block.cursor = c.cursor;
        EXPECT_FALSE(transform.Compute(block, false));
        EXPECT_EQ(block.cursor, c.cursor);
    }
}

TEST(FFTransform, ArraysComeFromAccountedMemory) {
    const uint32_t bytesBefore = Memory::GetAllocatedBytes();
    {
        FFTransform transform;
        transform.Init(8000, 16);
        // Three arrays of 16 floats, each with its own container header: 192 bytes of values plus
        // three headers.
        EXPECT_EQ(Memory::GetAllocatedBytes(), bytesBefore + 3 * (kContainerHeaderSize + 16 * sizeof(float)));
        transform.Init(8000, 32);  // replaces the arrays
        // Only the new arrays may count; keeping the old ones would leave the total too high.
        EXPECT_EQ(Memory::GetAllocatedBytes(), bytesBefore + 3 * (kContainerHeaderSize + 32 * sizeof(float)));
    }
    EXPECT_EQ(Memory::GetAllocatedBytes(), bytesBefore);

    // An array that cannot be allocated stays absent and the transform refuses to run.
    FFTransform transform;
    // Set right before Init so that the failure falls on one of its arrays.
    Memory::FailNextAllocations(1);
    transform.Init(8000, 16);
    const std::vector<uint8_t> bytes = Pcm16(std::vector<int>(16, 1));
    FFTransform::SampleBlock block = Block(bytes, 2);
    // 16 frames match the size and are a power of two, so the absent array is the only reason left
    // to refuse.
    EXPECT_FALSE(transform.Compute(block, false));
}
