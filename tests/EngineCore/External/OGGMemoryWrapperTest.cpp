// Ogg in memory: the allocation hooks, and OGGMemoryStream over sine waves encoded here with libvorbisenc.
#include "EngineCore/External/ogg/OGGMemoryWrapper.h"

#include <gtest/gtest.h>
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "EngineCore/External/LibraryMemoryBlock.h"
#include "EngineCore/External/OggVorbisEncoder.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"

using namespace Nalvora::EngineCore;

namespace {

typedef std::vector<uint8_t> Bytes;

constexpr double kPi = 3.14159265358979323846;
constexpr float kAmplitude = 0.5f;

// Channel c of sample i of the test signal: a sine of 440 Hz times (c + 1).
float SineSample(int channel, long rate, long index) {
    return kAmplitude * static_cast<float>(std::sin(2.0 * kPi * 440.0 * (channel + 1) * index / rate));
}

// One second of the test signal as an Ogg Vorbis file.
Bytes EncodeOneSecondSine(int channels, long rate) {
    const Bytes out = TestFixtures::EncodeOggVorbis(
        channels, rate, rate, 0.5f, [rate](int channel, long index) { return SineSample(channel, rate, index); },
        20240704);
    EXPECT_FALSE(out.empty());
    return out;
}

// A link of a chained test file: the test signal in its own format.
struct ChainLink {
    int channels;
    long rate;
    long samples;
    float quality = 0.5f;
};

// The links encoded one after the other (serial numbers 7, 8, ...) as one chained file; empty when the encoder
// refuses one.
Bytes EncodeChain(const std::vector<ChainLink>& links) {
    Bytes file;
    int serial = 7;
    for (const ChainLink& link : links) {
        const Bytes part = TestFixtures::EncodeOggVorbis(
            link.channels, link.rate, link.samples, link.quality,
            [&link](int channel, long index) { return SineSample(channel, link.rate, index); }, serial++);
        if (part.empty()) return Bytes();
        file.insert(file.end(), part.begin(), part.end());
    }
    return file;
}

int16_t SampleAt(const Bytes& pcm, size_t index) {
    return static_cast<int16_t>(pcm[2 * index] | (pcm[2 * index + 1] << 8));  // little-endian
}

// Sets the checksum of the page at `at` of `file` again, after a change to its bytes.
void ResealPage(Bytes& file, size_t at) {
    ogg_page page;
    page.header = &file[at];
    page.header_len = 27 + file[at + 26];
    page.body = page.header + page.header_len;
    page.body_len = 0;
    for (int i = 0; i < file[at + 26]; ++i) page.body_len += file[at + 27 + i];
    ogg_page_checksum_set(&page);
}

void ExpectClosedAnswers(OGGMemoryStream& stream) {
    EXPECT_FALSE(stream.IsOpen());
    EXPECT_FALSE(stream.IsSeekable());
    EXPECT_EQ(stream.GetPCMByteSize(), -1);
    EXPECT_EQ(stream.GetPCMBytePosition(), 0u);
    EXPECT_EQ(stream.GetTimePosition(), 0.0f);
    EXPECT_EQ(stream.GetDuration(), 0.0f);
    EXPECT_EQ(stream.GetChannelCount(), 0u);
    EXPECT_EQ(stream.GetSampleRate(), 0u);
    EXPECT_EQ(stream.GetNominalBitrate(), 0);
    EXPECT_FALSE(stream.SeekPCMByte(0));
    char buffer[16];
    EXPECT_EQ(stream.Read(buffer, sizeof(buffer)), -1);
}

}  // namespace

TEST(OGGMemoryWrapper, BlocksAreCountedAlignedAndSized) {
    const uint32_t blocks = Memory::GetAllocationCount();
    const uint32_t bytes = Memory::GetAllocatedBytes();

    EXPECT_EQ(OGGMemoryWrapper::Alloc(0), nullptr);
    EXPECT_EQ(OGGMemoryWrapper::Alloc(LibraryMemoryBlock::kMaxSize + 1), nullptr);
    struct CallocCase {
        size_t count;
        size_t size;
    };
    // Zero products, and products beyond 32 bits that would wrap to small blocks.
    for (const CallocCase& c : {CallocCase{0, 8}, CallocCase{8, 0}, CallocCase{0x10000, 0x10000},
                                CallocCase{0x80000001u, 2}, CallocCase{SIZE_MAX, 2}, CallocCase{3, SIZE_MAX / 2}}) {
        EXPECT_EQ(OGGMemoryWrapper::Calloc(c.count, c.size), nullptr) << c.count << " x " << c.size;
    }
    EXPECT_EQ(Memory::GetAllocationCount(), blocks);

    void* block = OGGMemoryWrapper::Alloc(100);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % alignof(std::max_align_t), 0u);
    EXPECT_EQ(Memory::GetAllocationCount(), blocks + 1);
    EXPECT_EQ(Memory::GetAllocatedBytes(), bytes + 100 + LibraryMemoryBlock::kHeaderSize);
    std::memset(block, 0xAB, 100);  // the whole payload is usable

    // The allocator fills fresh blocks with garbage under the sanitizers, so zeros come from Calloc.
    uint8_t* zeros = static_cast<uint8_t*>(OGGMemoryWrapper::Calloc(7, 300));
    ASSERT_NE(zeros, nullptr);
    for (int i = 0; i < 2100; ++i) ASSERT_EQ(zeros[i], 0) << i;
    EXPECT_EQ(Memory::GetAllocatedBytes(), bytes + 100 + 2100 + 2 * LibraryMemoryBlock::kHeaderSize);

    EXPECT_EQ(OGGMemoryWrapper::Free(block), nullptr);
    EXPECT_EQ(OGGMemoryWrapper::Free(zeros), nullptr);
    EXPECT_EQ(OGGMemoryWrapper::Free(nullptr), nullptr);
    EXPECT_EQ(Memory::GetAllocationCount(), blocks);
    EXPECT_EQ(Memory::GetAllocatedBytes(), bytes);

    Memory::FailNextAllocations(1);
    EXPECT_EQ(OGGMemoryWrapper::Alloc(16), nullptr);
    EXPECT_EQ(Memory::GetAllocationCount(), blocks);
}

TEST(OGGMemoryWrapper, ReallocKeepsTheBytesThatFit) {
    const uint32_t blocks = Memory::GetAllocationCount();
    const uint32_t bytes = Memory::GetAllocatedBytes();
    uint8_t* block = static_cast<uint8_t*>(OGGMemoryWrapper::Realloc(nullptr, 64));  // null: a plain allocation
    ASSERT_NE(block, nullptr);
    for (int i = 0; i < 64; ++i) block[i] = static_cast<uint8_t>(i + 1);

    block = static_cast<uint8_t*>(OGGMemoryWrapper::Realloc(block, 1000));
    ASSERT_NE(block, nullptr);
    for (int i = 0; i < 64; ++i) ASSERT_EQ(block[i], i + 1);
    EXPECT_EQ(Memory::GetAllocatedBytes(), bytes + 1000 + LibraryMemoryBlock::kHeaderSize);

    block = static_cast<uint8_t*>(OGGMemoryWrapper::Realloc(block, 10));
    ASSERT_NE(block, nullptr);
    for (int i = 0; i < 10; ++i) ASSERT_EQ(block[i], i + 1);
    EXPECT_EQ(Memory::GetAllocatedBytes(), bytes + 10 + LibraryMemoryBlock::kHeaderSize);

    // A failed reallocation leaves the old block valid and unchanged.
    Memory::FailNextAllocations(1);
    EXPECT_EQ(OGGMemoryWrapper::Realloc(block, 5000), nullptr);
    for (int i = 0; i < 10; ++i) ASSERT_EQ(block[i], i + 1);
    EXPECT_EQ(OGGMemoryWrapper::Realloc(block, LibraryMemoryBlock::kMaxSize + 1), nullptr);
    EXPECT_EQ(Memory::GetAllocationCount(), blocks + 1);

    EXPECT_EQ(OGGMemoryWrapper::Realloc(block, 0), nullptr);  // size 0 frees
    EXPECT_EQ(Memory::GetAllocationCount(), blocks);
    EXPECT_EQ(Memory::GetAllocatedBytes(), bytes);
}

TEST(OGGMemoryStream, OneSecondSinesDecodeSeekAndRewind) {
    struct Case {
        int channels;
        long rate;
    };
    for (const Case& c : {Case{1, 44100}, Case{2, 22050}}) {
        SCOPED_TRACE(testing::Message() << c.channels << " channels at " << c.rate << " Hz");
        const Bytes file = EncodeOneSecondSine(c.channels, c.rate);
        const uint32_t blocks = Memory::GetAllocationCount();
        const int32_t pcmSize = static_cast<int32_t>(c.rate * c.channels * 2);
        {
            OGGMemoryStream stream;
            ASSERT_TRUE(stream.Open(file.data(), static_cast<uint32_t>(file.size())));
            EXPECT_EQ(Memory::GetAllocationCount(), blocks + 1);  // the decoder record
            EXPECT_TRUE(stream.IsSeekable());
            EXPECT_EQ(stream.GetChannelCount(), static_cast<uint32_t>(c.channels));
            EXPECT_EQ(stream.GetSampleRate(), static_cast<uint32_t>(c.rate));
            EXPECT_GT(stream.GetNominalBitrate(), 0);
            EXPECT_EQ(stream.GetPCMByteSize(), pcmSize);
            EXPECT_NEAR(stream.GetDuration(), 1.0f, 1e-4f);

            // A buffer larger than the stream gets exactly the stream; the next read gets nothing.
            Bytes first(pcmSize + 4096);
            ASSERT_EQ(stream.Read(first.data(), static_cast<int32_t>(first.size())), pcmSize);
            first.resize(pcmSize);
            EXPECT_EQ(stream.Read(first.data(), 100), 0);
            EXPECT_EQ(stream.GetPCMBytePosition(), static_cast<uint32_t>(pcmSize));

            // 16-bit signed little-endian interleaved samples of the sine, within the codec's loss.
            double squaredError = 0;
            const size_t frames = static_cast<size_t>(c.rate);
            for (size_t i = 0; i < frames; ++i) {
                for (int ch = 0; ch < c.channels; ++ch) {
                    const double decoded = SampleAt(first, i * c.channels + ch) / 32768.0;
                    const double expected = SineSample(ch, c.rate, static_cast<long>(i));
                    squaredError += (decoded - expected) * (decoded - expected);
                }
            }
            EXPECT_LT(std::sqrt(squaredError / (frames * c.channels)), 0.02 * kAmplitude);

            // Half the bytes is half the samples: the position lands there and the rest decodes as before.
            const uint32_t half = static_cast<uint32_t>(pcmSize / 2);
            ASSERT_TRUE(stream.SeekPCMByte(half));
            EXPECT_EQ(stream.GetPCMBytePosition(), half);
            EXPECT_NEAR(stream.GetTimePosition(), 0.5f, 1e-4f);
            Bytes rest(pcmSize);
            ASSERT_EQ(stream.Read(rest.data(), pcmSize), pcmSize - static_cast<int32_t>(half));
            EXPECT_TRUE(std::equal(first.begin() + half, first.end(), rest.begin()));

            // Past the end the seek fails.
            EXPECT_FALSE(stream.SeekPCMByte(static_cast<uint32_t>(pcmSize) + 4096));

            // After a rewind the stream reads again, identically, here in odd-sized pieces.
            ASSERT_TRUE(stream.Rewind());
            EXPECT_EQ(stream.GetPCMBytePosition(), 0u);
            Bytes second;
            char piece[1001];
            for (int32_t got; (got = stream.Read(piece, sizeof(piece))) > 0;) {
                second.insert(second.end(), piece, piece + got);
            }
            EXPECT_TRUE(second == first);

            stream.Close();
            ExpectClosedAnswers(stream);
            EXPECT_EQ(Memory::GetAllocationCount(), blocks);

            // Reopened after closing; the destructor closes what is still open.
            ASSERT_TRUE(stream.Open(file.data(), static_cast<uint32_t>(file.size())));
        }
        EXPECT_EQ(Memory::GetAllocationCount(), blocks);
    }
}

TEST(OGGMemoryStream, MixDownKeepsSidesDropsTheLFEAndNeverClips) {
    // Vorbis order; a full-scale signal on every channel comes out at full scale on both sides, no further.
    constexpr float kSide = 0.70710678f;
    struct Case {
        uint32_t channels;
        uint32_t lit;  // the one channel at 1; all of them when equal to the count
        float left, right;
    };
    const Case cases[] = {
        {6, 0, 1.0f / (1 + 2 * kSide), 0.0f},                   // front left
        {6, 2, 0.0f, 1.0f / (1 + 2 * kSide)},                   // front right
        {6, 1, kSide / (1 + 2 * kSide), kSide / (1 + 2 * kSide)},  // centre, on both sides
        {6, 4, 0.0f, kSide / (1 + 2 * kSide)},                  // rear right
        {6, 5, 0.0f, 0.0f},                                     // LFE
        {3, 3, 1.0f, 1.0f}, {4, 4, 1.0f, 1.0f}, {5, 5, 1.0f, 1.0f}, {6, 6, 1.0f, 1.0f},
        {7, 7, 1.0f, 1.0f}, {8, 8, 1.0f, 1.0f}, {11, 11, 1.0f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.channels << " channels, " << c.lit << " lit");
        std::vector<float> values(c.channels);
        std::vector<const float*> channels(c.channels);
        for (uint32_t i = 0; i < c.channels; ++i) {
            values[i] = (c.lit == c.channels || c.lit == i) ? 1.0f : 0.0f;
            channels[i] = &values[i];
        }
        float stereo[2] = {-9.0f, -9.0f}, mono = -9.0f;
        OGGMemoryStream::MixDown(channels.data(), c.channels, 0, 2, stereo);
        OGGMemoryStream::MixDown(channels.data(), c.channels, 0, 1, &mono);
        EXPECT_NEAR(stereo[0], c.left, 1e-6f);
        EXPECT_NEAR(stereo[1], c.right, 1e-6f);
        EXPECT_NEAR(mono, 0.5f * (c.left + c.right), 1e-6f);
    }
}

TEST(OGGMemoryStream, ChainedLinksAndSurroundArriveInTheFirstLinksRateAsMonoOrStereo) {
    // Each link is the test signal (channel c a sine of 440 Hz x (c + 1)) in its own format. The output at time
    // t holds the signal at t, its channels mixed: a link played in another link's format (or at its speed)
    // would not match it.
    struct Case {
        const char* name;
        std::vector<ChainLink> links;
        uint32_t channels;  // of the output
    };
    const Case cases[] = {
        {"stereo 44.1 kHz then mono 22.05 kHz", {{2, 44100, 44100}, {1, 22050, 11025}}, 2},
        {"mono 22.05 kHz then stereo 44.1 kHz", {{1, 22050, 11025}, {2, 44100, 44100}}, 1},
        {"5.1 at 48 kHz", {{6, 48000, 24000}}, 2},
    };
    constexpr float kSide = 0.70710678f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes file = EncodeChain(c.links);
        ASSERT_FALSE(file.empty());
        const uint32_t rate = uint32_t(c.links[0].rate);
        std::vector<uint32_t> linkFrames;  // each link's output samples
        uint32_t frames = 0;
        double seconds = 0.0;
        for (const ChainLink& link : c.links) {
            linkFrames.push_back(uint32_t((uint64_t(link.samples) * rate + link.rate - 1) / link.rate));
            frames += linkFrames.back();
            seconds += double(link.samples) / link.rate;
        }
        const int32_t pcmSize = int32_t(frames * c.channels * 2);

        OGGMemoryStream stream;
        ASSERT_TRUE(stream.Open(file.data(), uint32_t(file.size())));
        EXPECT_EQ(stream.GetChannelCount(), c.channels);
        EXPECT_EQ(stream.GetSampleRate(), rate);
        EXPECT_EQ(stream.GetPCMByteSize(), pcmSize);
        EXPECT_NEAR(stream.GetDuration(), seconds, 1e-4);
        Bytes pcm(pcmSize + 4096);
        ASSERT_EQ(stream.Read(pcm.data(), int32_t(pcm.size())), pcmSize);
        pcm.resize(pcmSize);
        EXPECT_EQ(stream.GetPCMBytePosition(), uint32_t(pcmSize));
        EXPECT_NEAR(stream.GetTimePosition(), double(frames) / rate, 1e-4);

        uint32_t first = 0;
        for (size_t l = 0; l < c.links.size(); ++l) {
            const ChainLink& link = c.links[l];
            double squaredError = 0.0;
            for (uint32_t j = 0; j < linkFrames[l]; ++j) {
                const double index = double(j) * link.rate / rate;  // where the output sample lies in the link
                auto signal = [&](int channel) {
                    return kAmplitude * std::sin(2.0 * kPi * 440.0 * (channel + 1) * index / link.rate);
                };
                double left = signal(0), right = link.channels == 1 ? left : signal(1);
                if (link.channels == 6) {
                    left = (signal(0) + kSide * signal(1) + kSide * signal(3)) / (1 + 2 * kSide);
                    right = (signal(2) + kSide * signal(1) + kSide * signal(4)) / (1 + 2 * kSide);
                }
                const double expected[2] = {c.channels == 1 ? 0.5 * (left + right) : left, right};
                for (uint32_t ch = 0; ch < c.channels; ++ch) {
                    const double decoded = SampleAt(pcm, size_t(first + j) * c.channels + ch) / 32768.0;
                    squaredError += (decoded - expected[ch]) * (decoded - expected[ch]);
                }
            }
            EXPECT_LT(std::sqrt(squaredError / (linkFrames[l] * c.channels)), 0.03 * kAmplitude) << "link " << l;
            first += linkFrames[l];
        }

        // A seek into the first link lands on its output sample and decodes the rest as before; one into the last
        // link lands on its place (seeks all over chains are checked sample by sample below).
        const uint32_t target = linkFrames[0] / 2 * c.channels * 2;
        ASSERT_TRUE(stream.SeekPCMByte(target));
        EXPECT_EQ(stream.GetPCMBytePosition(), target);
        Bytes rest(pcmSize);
        ASSERT_EQ(stream.Read(rest.data(), pcmSize), pcmSize - int32_t(target));
        EXPECT_TRUE(std::equal(pcm.begin() + target, pcm.end(), rest.begin()));
        const uint32_t lastLink = (frames - linkFrames.back() / 2) * c.channels * 2;
        ASSERT_TRUE(stream.SeekPCMByte(lastLink));
        EXPECT_EQ(stream.GetPCMBytePosition(), lastLink);
        EXPECT_NEAR(stream.GetTimePosition(), double(lastLink / c.channels / 2) / rate, 1e-4);
        EXPECT_GT(stream.Read(rest.data(), pcmSize), 0);
        // The very end is a place; past it is none.
        EXPECT_TRUE(stream.SeekPCMByte(uint32_t(pcmSize)));
        EXPECT_EQ(stream.Read(rest.data(), 100), 0);
        EXPECT_FALSE(stream.SeekPCMByte(uint32_t(pcmSize) + 4096));
        // Rewound, the whole stream again, in odd-sized pieces.
        ASSERT_TRUE(stream.Rewind());
        Bytes again;
        char piece[1001];
        for (int32_t got; (got = stream.Read(piece, sizeof(piece))) > 0;) again.insert(again.end(), piece, piece + got);
        EXPECT_TRUE(again == pcm);
    }
}

namespace {

// Amplitude of the sine at `frequency` in `count` mono samples at `rate`: one Hann-windowed DFT bin (the window
// keeps a strong tone elsewhere from leaking into it).
double ToneAmplitude(const Bytes& pcm, size_t first, size_t count, double rate, double frequency) {
    double real = 0.0, imaginary = 0.0, windowSum = 0.0;
    for (size_t n = 0; n < count; ++n) {
        const double window = 0.5 - 0.5 * std::cos(2.0 * kPi * n / (count - 1));
        const double value = window * SampleAt(pcm, first + n) / 32768.0;
        real += value * std::cos(2.0 * kPi * frequency * n / rate);
        imaginary -= value * std::sin(2.0 * kPi * frequency * n / rate);
        windowSum += window;
    }
    return 2.0 * std::sqrt(real * real + imaginary * imaginary) / windowSum;
}

}  // namespace

TEST(OGGMemoryStream, LinksAtAnotherRateNeitherFoldNorImageAndSeekInPlace) {
    // Half a second of a mono link at the output rate, then one second of a link at another rate holding a tone
    // below both Nyquist frequencies, which plays at its level, and maybe one above the lower, which must not be
    // heard: neither it nor a fold or an image of a tone across the output's Nyquist frequency (levels relative
    // to the tones' own).
    struct Case {
        const char* name;
        long outputRate, linkRate;
        double kept;
        double above;  // 0: none
        double heard;  // where the fold or image would be heard
    };
    const Case cases[] = {
        {"44.1 kHz after 22.05 kHz: 15 kHz folds to 7,050 Hz", 22050, 44100, 5000.0, 15000.0, 7050.0},
        {"22.05 kHz after 44.1 kHz: 9 kHz has an image at 13,050 Hz", 44100, 22050, 9000.0, 0.0, 13050.0},
    };
    constexpr double kToneLevel = 0.4;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes file = TestFixtures::EncodeOggVorbis(
            1, c.outputRate, c.outputRate / 2, 0.5f,
            [&c](int, long index) { return SineSample(0, c.outputRate, index); }, 3);
        const Bytes second = TestFixtures::EncodeOggVorbis(
            1, c.linkRate, c.linkRate, 0.5f,
            [&c](int, long index) {
                const double t = double(index) / c.linkRate;
                return float(kToneLevel * (std::sin(2.0 * kPi * c.kept * t) + std::sin(2.0 * kPi * c.above * t)));
            },
            4);
        ASSERT_FALSE(file.empty());
        ASSERT_FALSE(second.empty());
        file.insert(file.end(), second.begin(), second.end());

        OGGMemoryStream stream;
        ASSERT_TRUE(stream.Open(file.data(), uint32_t(file.size())));
        ASSERT_EQ(stream.GetSampleRate(), uint32_t(c.outputRate));
        const size_t firstFrames = size_t(c.outputRate / 2), secondFrames = size_t(c.outputRate);
        ASSERT_EQ(stream.GetPCMByteSize(), int32_t((firstFrames + secondFrames) * 2));
        Bytes pcm((firstFrames + secondFrames) * 2);
        ASSERT_EQ(stream.Read(pcm.data(), int32_t(pcm.size())), int32_t(pcm.size()));

        // The second link's output, away from its edges.
        const size_t first = firstFrames + 1000, count = secondFrames - 2000;
        const double rate = double(c.outputRate);
        EXPECT_NEAR(ToneAmplitude(pcm, first, count, rate, c.kept), kToneLevel, 0.05 * kToneLevel);
        EXPECT_LT(20.0 * std::log10(ToneAmplitude(pcm, first, count, rate, c.heard) / kToneLevel), -60.0);

        // A seek into the converted link lands on its output sample: the rest is what was decoded there, but for
        // the last bit's rounding of a resampler restarted before the place.
        for (size_t place : {firstFrames + 1, firstFrames + 5001, firstFrames + secondFrames - 3}) {
            SCOPED_TRACE(testing::Message() << "seek to output sample " << place);
            ASSERT_TRUE(stream.SeekPCMByte(uint32_t(place * 2)));
            EXPECT_EQ(stream.GetPCMBytePosition(), uint32_t(place * 2));
            Bytes rest(pcm.size());
            ASSERT_EQ(stream.Read(rest.data(), int32_t(rest.size())), int32_t(pcm.size() - place * 2));
            int largest = 0;
            for (size_t i = place; i < pcm.size() / 2; ++i) {
                largest = std::max(largest, std::abs(SampleAt(rest, i - place) - SampleAt(pcm, i)));
            }
            EXPECT_LE(largest, 1);
        }
    }
}

TEST(OGGMemoryStream, SeeksAllOverAChainReadWhatPlaysThere) {
    // vorbisfile's own seek into a later link whose blocks are longer than the first link's can land past the
    // sample asked. From every place of a sweep (and each link's start), the stream reads to its end what a
    // decode from the start gives there: exactly in a link at the output rate, and but for the last bit's
    // rounding in one at another rate (its resampler restarts before the place).
    struct Case {
        const char* name;
        std::vector<ChainLink> links;
    };
    const Case cases[] = {
        {"stereo 44.1 kHz, then mono 44.1 kHz in longer blocks", {{2, 44100, 5000}, {1, 44100, 44100, -0.1f}}},
        {"mono 22.05 kHz, then stereo 44.1 kHz", {{1, 22050, 5000}, {2, 44100, 44100}}},
        {"mono 8 kHz, stereo 96 kHz, mono 8 kHz", {{1, 8000, 4000}, {2, 96000, 96000}, {1, 8000, 4000}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes file = EncodeChain(c.links);
        ASSERT_FALSE(file.empty());
        OGGMemoryStream stream;
        ASSERT_TRUE(stream.Open(file.data(), uint32_t(file.size())));
        const uint32_t channels = stream.GetChannelCount();
        const int32_t pcmSize = stream.GetPCMByteSize();
        ASSERT_GT(pcmSize, 0);
        Bytes pcm(pcmSize);
        ASSERT_EQ(stream.Read(pcm.data(), pcmSize), pcmSize);
        const uint32_t frames = uint32_t(pcmSize) / channels / 2;

        // Each link's first output sample, and the largest difference allowed from there on.
        struct Span {
            uint32_t first;
            int allowed;
        };
        std::vector<Span> spans;
        std::vector<uint32_t> places;
        uint32_t first = 0;
        for (const ChainLink& link : c.links) {
            spans.push_back({first, link.rate == c.links[0].rate ? 0 : 1});
            places.push_back(first);
            first += uint32_t((uint64_t(link.samples) * c.links[0].rate + link.rate - 1) / link.rate);
        }
        ASSERT_EQ(first, frames);
        for (uint32_t place = 7; place <= frames; place += frames / 61) places.push_back(place);
        places.push_back(frames);

        for (uint32_t place : places) {
            SCOPED_TRACE(testing::Message() << "seek to output sample " << place << " of " << frames);
            int allowed = 0;
            for (const Span& span : spans) allowed = place >= span.first ? span.allowed : allowed;
            const uint32_t target = place * channels * 2;
            ASSERT_TRUE(stream.SeekPCMByte(target));
            EXPECT_EQ(stream.GetPCMBytePosition(), target);
            Bytes rest(pcm.size() + 4096);
            const int32_t got = stream.Read(rest.data(), int32_t(rest.size()));
            EXPECT_EQ(got, pcmSize - int32_t(target));
            EXPECT_EQ(stream.GetPCMBytePosition(), uint32_t(pcmSize));
            int largest = 0;
            for (size_t i = 0; i < size_t(std::max(got, 0)) / 2 && target / 2 + i < pcm.size() / 2; ++i) {
                largest = std::max(largest, std::abs(SampleAt(rest, i) - SampleAt(pcm, target / 2 + i)));
            }
            EXPECT_LE(largest, allowed);
        }
    }
}

TEST(OGGMemoryStream, BlocksThatAreNotOggVorbisFailToOpen) {
    const Bytes file = EncodeOneSecondSine(1, 8000);
    Bytes random(4096);
    std::mt19937 generator(5);
    for (uint8_t& byte : random) byte = static_cast<uint8_t>(generator());
    // Bytes inside the first page (the identification header) no longer match its checksum.
    Bytes garbled = file;
    for (size_t i = 28; i < 40; ++i) garbled[i] ^= 0x5A;
    Bytes noHeaders(file.begin(), file.begin() + 20);
    // Chains of one-second links: one whose identification header announces no channels, and a page of a
    // stream no link began.
    auto link = [](int serial) {
        return TestFixtures::EncodeOggVorbis(
            1, 8000, 8000, 0.5f, [](int, long index) { return SineSample(0, 8000, index); }, serial);
    };
    Bytes noChannels = link(3);
    noChannels[27 + noChannels[26] + 11] = 0;
    ResealPage(noChannels, 0);
    const Bytes first = link(1), second = link(2);
    size_t lastPage = 0;
    for (size_t at = 0; at < second.size();) {
        lastPage = at;
        const uint32_t segments = second[at + 26];
        at += 27 + segments;
        for (uint32_t i = 0; i < segments; ++i) at += second[lastPage + 27 + i];
    }
    Bytes stray(second.begin() + long(lastPage), second.end());
    stray[14] = 99;
    ResealPage(stray, 0);
    auto chain = [](std::initializer_list<Bytes> links) {
        Bytes bytes;
        for (const Bytes& part : links) bytes.insert(bytes.end(), part.begin(), part.end());
        return bytes;
    };

    struct Case {
        const char* name;
        Bytes bytes;
    };
    const Case cases[] = {
        {"empty", Bytes()},
        {"random bytes", random},
        {"garbled first page", garbled},
        {"cut in the first page", noHeaders},
        {"a chain whose second link has no channels", chain({first, noChannels})},
        {"a chain whose third link has no channels", chain({first, second, noChannels})},
        {"a chain ending with a page of a stream no link began", chain({first, second, stray})},
    };
    const uint32_t blocks = Memory::GetAllocationCount();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OGGMemoryStream stream;
        EXPECT_FALSE(stream.Open(c.bytes.data(), static_cast<uint32_t>(c.bytes.size())));
        ExpectClosedAnswers(stream);
        EXPECT_FALSE(stream.Rewind());  // a decoder record is held, and it cannot seek
        stream.Close();
        EXPECT_EQ(Memory::GetAllocationCount(), blocks);
        EXPECT_TRUE(stream.Rewind());  // nothing opened
    }
}

TEST(OGGMemoryStream, DataSourceCallbacksStayInsideTheBlock) {
    // A failed open keeps the block as the data source, so the callbacks can be driven directly.
    const uint8_t block[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    OGGMemoryStream stream;
    ASSERT_FALSE(stream.Open(block, sizeof(block)));

    struct Case {
        long from;
        int64_t offset;
        int whence;
        long to;
    };
    const Case cases[] = {
        {5, 4, SEEK_SET, 4},  {5, 99, SEEK_SET, 10}, {5, -3, SEEK_SET, 0}, {4, 3, SEEK_CUR, 7},
        {4, 99, SEEK_CUR, 10}, {4, -9, SEEK_CUR, 0}, {4, 0, SEEK_END, 10}, {4, -4, SEEK_END, 6},
        {4, 5, SEEK_END, 10},  {4, -20, SEEK_END, 0}, {4, 2, 7, 4},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(OGGMemoryStream::SeekCallback(&stream, c.from, SEEK_SET), 0);
        EXPECT_EQ(OGGMemoryStream::SeekCallback(&stream, c.offset, c.whence), 0);
        EXPECT_EQ(OGGMemoryStream::TellCallback(&stream), c.to) << c.from << " " << c.offset << " " << c.whence;
    }

    uint8_t out[16] = {};
    OGGMemoryStream::SeekCallback(&stream, 6, SEEK_SET);
    EXPECT_EQ(OGGMemoryStream::ReadCallback(out, 2, 3, &stream), 4u);  // 6 asked, 4 left
    EXPECT_EQ(out[0], 6);
    EXPECT_EQ(out[3], 9);
    EXPECT_EQ(OGGMemoryStream::TellCallback(&stream), 10);
    EXPECT_EQ(OGGMemoryStream::ReadCallback(out, 1, 8, &stream), 0u);
    OGGMemoryStream::SeekCallback(&stream, 0, SEEK_SET);
    EXPECT_EQ(OGGMemoryStream::ReadCallback(out, SIZE_MAX, 2, &stream), 10u);  // an overflowing request
    EXPECT_EQ(OGGMemoryStream::CloseCallback(&stream), 1);
}
