// Voice streams: the IMA-ADPCM codec (block sizes, headers, gain stage, a decoder joining mid-stream, hostile
// headers, time pacing) and the converter (mixing into the stereo output, streams of their own, the thread's
// life). Mixing fixtures are hand-written bitstreams whose decoded samples are constant, so the expected
// frames follow from the mixing rules alone.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <cstring>
#include <thread>
#include <vector>

#include "EngineCore/LowLevel/Sound/SNDConverterThread.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"
#include "EngineCore/LowLevel/Sound/SNDVoiceStream.h"
#include "RecordingAudioBackend.h"
#include "SoundTestSupport.h"
#include "Support/EventWait.h"

using namespace Nalvora::EngineCore;
using namespace SoundTestSupport;

namespace {

typedef std::vector<uint8_t> ByteList;

void AppendInput(SNDVoiceStream& stream, const void* bytes, size_t size) {
    stream.Lock();
    stream.GetInput().AddData(uint32_t(size), bytes);
    stream.Unlock();
}

void AppendSamples(SNDVoiceStream& stream, const std::vector<int16_t>& samples) {
    AppendInput(stream, samples.data(), samples.size() * 2);
}

std::vector<int16_t> TakeSamples(SNDVoiceStream& stream) {
    stream.LockOutput();
    Buffer& output = stream.GetOutput();
    std::vector<int16_t> samples(output.GetSize() / 2);
    if (!samples.empty()) std::memcpy(samples.data(), output.GetData(), samples.size() * 2);
    stream.ConsumeOutput(output.GetSize());
    stream.UnlockOutput();
    return samples;
}

ByteList TakeBytes(SNDVoiceStream& stream) {
    stream.LockOutput();
    Buffer& output = stream.GetOutput();
    ByteList bytes(output.GetData(), output.GetData() + output.GetSize());
    stream.ConsumeOutput(output.GetSize());
    stream.UnlockOutput();
    return bytes;
}

void SetUpEncoder(SNDVoiceStream& stream, uint16_t rate) {
    stream.SetChannelCount(1);
    stream.SetSampleRate(rate);
    stream.SetQuality(0.1f);
    ASSERT_TRUE(stream.SetupEncoder(true));
}

void SetUpDecoder(SNDVoiceStream& stream, uint16_t rate) {
    stream.SetChannelCount(1);
    stream.SetSampleRate(rate);
    ASSERT_TRUE(stream.SetupDecoder(true));
}

// The bitstream of `seconds` of a sine, encoded block by block.
ByteList EncodeSine(double frequency, uint16_t rate, double seconds) {
    SNDVoiceStream encoder;
    SetUpEncoder(encoder, rate);
    AppendSamples(encoder, Sine(frequency, rate, uint32_t(seconds * rate) + 4096, 0.5));
    ByteList bits;
    for (;;) {
        const uint32_t before = encoder.GetInputPosition();
        encoder.Encode();
        if (encoder.GetInputPosition() == before) break;
        const ByteList block = TakeBytes(encoder);
        bits.insert(bits.end(), block.begin(), block.end());
    }
    return bits;
}

// Runs the decoder for `seconds` in turns of dt, collecting what it produced.
std::vector<int16_t> RunDecoder(SNDVoiceStream& decoder, double seconds, float dt) {
    std::vector<int16_t> all;
    decoder.Decode();
    for (int turn = 0; turn < int(std::lround(seconds / dt)); ++turn) {
        decoder.AdvanceClock(dt);
        decoder.Decode();
        const std::vector<int16_t> part = TakeSamples(decoder);
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// A bitstream whose every block decodes to one constant: a header (step index 0, the value) followed by 256
// bytes of zero codes, which leave the predictor where it is at step index 0.
ByteList ConstantBlocks(const std::vector<int16_t>& values) {
    ByteList bits;
    for (int16_t value : values) {
        const uint16_t word = uint16_t(value);
        bits.insert(bits.end(), {0x55, 0x00, uint8_t(word & 0xFF), uint8_t(word >> 8)});
        bits.insert(bits.end(), 256, 0x00);
    }
    return bits;
}

}  // namespace

// --- Codec ---

TEST(SNDVoiceCodec, SetupsRefuseStreamsWithoutRateChannelsOrQuality) {
    struct Case {
        uint8_t channels;
        uint16_t rate;
        float quality;
        bool decoder, encoder;
    } cases[] = {
        {1, 11025, 0.1f, true, true},
        {0, 11025, 0.1f, false, false},
        {1, 0, 0.1f, false, false},
        {1, 11025, 0.0f, true, false},
    };
    for (const Case& c : cases) {
        SNDVoiceStream decoder, encoder;
        for (SNDVoiceStream* stream : {&decoder, &encoder}) {
            stream->SetChannelCount(c.channels);
            stream->SetSampleRate(c.rate);
            stream->SetQuality(c.quality);
        }
        EXPECT_EQ(c.decoder, decoder.SetupDecoder(true)) << int(c.channels) << " " << c.rate << " " << c.quality;
        EXPECT_EQ(c.encoder, encoder.SetupEncoder(true)) << int(c.channels) << " " << c.rate << " " << c.quality;
        EXPECT_EQ(c.decoder ? kSNDVoiceCodecADPCM : kSNDVoiceCodecNone, decoder.GetCodec());
        EXPECT_EQ(c.decoder ? c.rate : 0, decoder.GetSampleRate());
        EXPECT_EQ(c.decoder, (decoder.GetDirection() & SNDVoiceStream::kDirectionDecode) != 0);
    }
}

TEST(SNDVoiceCodec, TheEncoderTakesOnePowerOfTwoBlockAboveAnEighthOfTheRate) {
    // At 11025 Hz a block must exceed 1378 bytes; it is the largest power of two below what waits.
    const struct {
        uint32_t waiting, block;
    } cases[] = {{1000, 0}, {2048, 0}, {2049, 2048}, {4096, 2048}, {4097, 4096}, {8192, 4096}, {8193, 8192}};
    for (const auto& c : cases) {
        SNDVoiceStream stream;
        SetUpEncoder(stream, 11025);
        const ByteList input(c.waiting, 0x10);
        AppendInput(stream, input.data(), input.size());
        stream.Encode();
        EXPECT_EQ(c.block, stream.GetInputPosition()) << c.waiting;
        // A data byte per two samples and a 4-byte header before every 256th byte.
        const uint32_t dataBytes = c.block / 4;
        EXPECT_EQ(dataBytes + 4 * ((dataBytes + 255) / 256), stream.GetOutput().GetSize()) << c.waiting;
        // Nothing more while the block has not been taken.
        stream.Encode();
        EXPECT_EQ(c.block, stream.GetInputPosition());
    }
}

TEST(SNDVoiceCodec, DecodingReproducesTheEncodersPredictorAtEveryHeader) {
    const ByteList bits = EncodeSine(440.0, 11025, 1.0);
    // Headers stand before byte 0 and every 256th data byte.
    std::vector<size_t> headers;
    for (size_t at = 0; at < bits.size(); at += 4 + 256) {
        ASSERT_EQ(0x55, bits[at]) << at;
        ASSERT_LE(bits[at + 1], 88);
        headers.push_back(at);
    }
    ASSERT_GE(headers.size(), 20u);

    SNDVoiceStream decoder;
    SetUpDecoder(decoder, 11025);
    AppendInput(decoder, bits.data(), bits.size());
    const std::vector<int16_t> decoded = RunDecoder(decoder, 1.5, 0.01f);
    size_t checked = 0;
    for (size_t k = 1; k < headers.size(); ++k) {
        const size_t before = 512 * k;  // samples decoded ahead of header k
        if (before > decoded.size()) break;
        const int16_t predictor = int16_t(uint16_t(bits[headers[k] + 2]) | uint16_t(bits[headers[k] + 3]) << 8);
        EXPECT_EQ(predictor, decoded[before - 1]) << "header " << k;
        ++checked;
    }
    EXPECT_GE(checked, headers.size() - 3);

    // The reconstruction follows the gained input closely.
    const std::vector<int16_t> input = Sine(440.0, 11025, uint32_t(decoded.size()), 0.5);
    double signal = 0.0, error = 0.0;
    for (size_t i = 1024; i < decoded.size(); ++i) {
        const double expected = input[i] * (double(SNDVoiceStream::kEncoderGainTarget) / 65536.0);
        signal += expected * expected;
        error += (decoded[i] - expected) * (decoded[i] - expected);
    }
    EXPECT_LT(error, signal * 0.01);
}

TEST(SNDVoiceCodec, TheGainHalvesItsDistanceToTheTargetAtEachSample) {
    // At 8 Hz a block of one sample is enough to watch the gain move sample by sample.
    SNDVoiceStream stream;
    SetUpEncoder(stream, 8);
    EXPECT_EQ(0x10000, stream.GetEncoderGain());
    const int32_t expected[] = {54311, 48698, 45892, 44489, 43787};
    for (int32_t gain : expected) {
        const int16_t samples[] = {1000, 1000};
        AppendInput(stream, samples, 3);
        stream.Encode();
        EXPECT_EQ(gain, stream.GetEncoderGain());
        TakeBytes(stream);
        stream.Lock();
        stream.CompactInput();
        stream.GetInput().Clear(false);
        stream.Unlock();
    }
    // Then it stays at the target.
    SNDVoiceStream longer;
    SetUpEncoder(longer, 11025);
    AppendSamples(longer, Sine(300.0, 11025, 1100, 0.3));
    longer.Encode();
    EXPECT_EQ(43086, longer.GetEncoderGain());
}

TEST(SNDVoiceCodec, TheFirstBlockSetsTheNoiseFloorAndLaterOnesKeepItMoving) {
    SNDVoiceStream stream;
    SetUpEncoder(stream, 11025);
    std::vector<int16_t> noise(1100);
    for (size_t i = 0; i < noise.size(); ++i) noise[i] = int16_t((i * 7919) % 2001) - 1000;
    AppendSamples(stream, noise);
    stream.Encode();
    const float first = stream.GetNoiseFloor();
    EXPECT_GT(first, 0.0f);
    TakeBytes(stream);
    AppendSamples(stream, noise);
    AppendSamples(stream, noise);
    stream.Encode();
    EXPECT_NE(first, stream.GetNoiseFloor());
    EXPECT_GT(stream.GetNoiseFloor(), 0.0f);
}

TEST(SNDVoiceCodec, AStalledStreamEncodesABlockLargerThanTheSetupReserved) {
    // 16384 bytes wait at 11025 Hz: the block needs more floats than the rate.
    SNDVoiceStream stream;
    SetUpEncoder(stream, 11025);
    AppendSamples(stream, Sine(440.0, 11025, 8200, 0.5));
    stream.Encode();
    EXPECT_EQ(16384u, stream.GetInputPosition());
    TakeBytes(stream);
    // And the same again with a noise floor in place.
    AppendSamples(stream, Sine(440.0, 11025, 8200, 0.5));
    stream.Encode();
    EXPECT_EQ(32768u, stream.GetInputPosition());
}

TEST(SNDVoiceCodec, ADecoderStartedMidStreamTakesTheFirstMarkItTestsAsAHeader) {
    // Two data bytes, a header (step index 10, predictor 1000), then data: 0x70 is codes 7 and 0.
    const ByteList bits = {0x11, 0x22, 0x55, 10, 0xE8, 0x03, 0x70, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    SNDVoiceStream decoder;
    SetUpDecoder(decoder, 8000);
    AppendInput(decoder, bits.data(), bits.size());
    decoder.Decode();
    decoder.AdvanceClock(0.002f);  // 16 samples due
    decoder.Decode();
    const std::vector<int16_t> samples = TakeSamples(decoder);
    ASSERT_GE(samples.size(), 6u);
    // Step 7 from predictor 0, then step 19 from the header's predictor 1000.
    const int16_t expected[] = {1, 2, 5, 8, 1035, 1040};
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(expected[i], samples[i]) << i;
    }
}

TEST(SNDVoiceCodec, AHeaderStepIndexPastTheTableIsTakenAsItsLastEntry) {
    for (uint8_t index : {uint8_t(88), uint8_t(89), uint8_t(200), uint8_t(255)}) {
        ByteList bits = {0x55, index, 0x00, 0x00, 0x10};
        bits.insert(bits.end(), 40, 0x00);
        SNDVoiceStream decoder;
        SetUpDecoder(decoder, 8000);
        AppendInput(decoder, bits.data(), bits.size());
        decoder.Decode();
        decoder.AdvanceClock(0.004f);
        decoder.Decode();
        const std::vector<int16_t> samples = TakeSamples(decoder);
        ASSERT_FALSE(samples.empty());
        // Step 32767, magnitude 1: 4095 + 8191.
        EXPECT_EQ(12286, samples[0]) << int(index);
    }
}

TEST(SNDVoiceCodec, TheDecoderKeepsInStepWithItsClock) {
    const ByteList bits = EncodeSine(440.0, 11025, 1.2);
    SNDVoiceStream decoder;
    SetUpDecoder(decoder, 11025);
    AppendInput(decoder, bits.data(), bits.size());
    decoder.Decode();
    size_t produced = 0;
    for (int ms = 1; ms <= 1000; ++ms) {
        decoder.AdvanceClock(0.001f);
        decoder.Decode();
        produced += TakeSamples(decoder).size();
        if (ms == 500) {
            EXPECT_NEAR(5512.0, double(produced), 5512.0 * 0.03);
        }
    }
    EXPECT_NEAR(11025.0, double(produced), 11025.0 * 0.03);
}

// --- Converter ---

class SNDConverterTest : public ::testing::Test {
protected:
    void SetUp() override {
        device.SetBackendForTests(&backend);
        device.Initialize();
        ASSERT_TRUE(device.IsInitialized());
    }

    // An incoming stream of the given format, its bytes already received.
    void MakeIncoming(SNDVoiceStream& stream, uint16_t rate, uint8_t channels, const ByteList& bits) {
        stream.SetDirection(SNDVoiceStream::kDirectionDecode | SNDVoiceStream::kDirectionMixed);
        stream.SetChannelCount(channels);
        stream.SetSampleRate(rate);
        AppendInput(stream, bits.data(), bits.size());
    }

    // The stereo frames the converter has mixed so far.
    static std::vector<int16_t> MixedSamples(SNDConverterThread& converter) {
        SNDDevice::PCMSource& mix = converter.GetMixOutput();
        std::vector<int16_t> samples(mix.data.GetSize() / 2);
        if (!samples.empty()) std::memcpy(samples.data(), mix.data.GetData(), samples.size() * 2);
        return samples;
    }

    static void RunTurns(SNDConverterThread& converter, int turns) {
        for (int i = 0; i < turns; ++i) converter.Turn(0.01f);
    }

    RecordingAudioBackend backend;
    SNDDevice device;
};

TEST_F(SNDConverterTest, OneStreamIsScaledByItsGainsAndUnitGainPassesItUnchanged) {
    SNDConverterThread converter(device);
    converter.SetThreadedForTests(false);
    SNDVoiceStream stream;
    MakeIncoming(stream, 8000, 1, ConstantBlocks({2000, 2000, 2000, 2000}));
    stream.SetGains(0x8000, 0x10000);
    ASSERT_TRUE(converter.AddStream(&stream));
    EXPECT_EQ(1u, converter.GetMixedCount());
    EXPECT_EQ(8000, converter.GetMixOutput().rate);
    RunTurns(converter, 10);
    const std::vector<int16_t> mix = MixedSamples(converter);
    ASSERT_GE(mix.size(), 400u);
    for (size_t i = 0; i < mix.size(); i += 2) {
        ASSERT_EQ(1000, mix[i]) << i;
        ASSERT_EQ(2000, mix[i + 1]) << i;
    }
    converter.RemoveStream(&stream);
}

TEST_F(SNDConverterTest, LaterStreamsCombineWithTheFrameAndQuietOnesAreLeftOut) {
    // The second stream: 1000 for a block, then 0 (which keeps the first stream's frame), or quiet at
    // 200 and 256 (never mixed) and 257 (mixed).
    const struct {
        std::vector<int16_t> second;
        int16_t firstBlock, secondBlock;
    } cases[] = {
        {{1000, 0, 0, 0}, 2970, 2000},
        {{200, 200, 200, 200}, 2000, 2000},
        {{256, 256, 256, 256}, 2000, 2000},
        {{257, 257, 257, 257}, 2250, 2250},
    };
    for (const auto& c : cases) {
        SNDConverterThread converter(device);
        converter.SetThreadedForTests(false);
        SNDVoiceStream first, second;
        MakeIncoming(first, 8000, 1, ConstantBlocks({2000, 2000, 2000, 2000}));
        MakeIncoming(second, 8000, 1, ConstantBlocks(c.second));
        ASSERT_TRUE(converter.AddStream(&first));
        ASSERT_TRUE(converter.AddStream(&second));
        EXPECT_EQ(2u, converter.GetMixedCount());
        RunTurns(converter, 16);
        const std::vector<int16_t> mix = MixedSamples(converter);
        ASSERT_GE(mix.size(), 2u * 1024u) << c.second[0];
        for (size_t frame = 0; frame < 1024; ++frame) {
            const int16_t expected = frame < 512 ? c.firstBlock : c.secondBlock;
            ASSERT_EQ(expected, mix[2 * frame]) << c.second[0] << " frame " << frame;
            ASSERT_EQ(expected, mix[2 * frame + 1]) << c.second[0] << " frame " << frame;
        }
        converter.RemoveStream(&first);
        converter.RemoveStream(&second);
    }
}

TEST_F(SNDConverterTest, OtherRatesAndStereoStreamsPlayOnTheirOwnAndAreClosedBeforeTheirBuffersGo) {
    SNDConverterThread converter(device);
    converter.SetThreadedForTests(false);
    const ByteList bits = ConstantBlocks({2000, 2000});
    SNDVoiceStream a, b, otherRate, stereo;
    MakeIncoming(a, 11025, 1, bits);
    MakeIncoming(b, 11025, 1, bits);
    MakeIncoming(otherRate, 22050, 1, bits);
    MakeIncoming(stereo, 11025, 2, bits);
    for (SNDVoiceStream* stream : {&a, &b, &otherRate, &stereo}) {
        ASSERT_TRUE(converter.AddStream(stream));
    }
    EXPECT_EQ(2u, converter.GetMixedCount());
    EXPECT_EQ(2u, converter.GetOwnStreamCount());
    EXPECT_TRUE(backend.IsPCMStreamOpen(&otherRate.GetOutputSource()));
    EXPECT_TRUE(backend.IsPCMStreamOpen(&stereo.GetOutputSource()));
    EXPECT_EQ(0u, otherRate.GetDirection() & SNDVoiceStream::kDirectionMixed);
    RunTurns(converter, 5);
    EXPECT_TRUE(otherRate.HasOutput());

    // Removal and Close both reach the backend while the output still has its storage.
    converter.RemoveStream(&otherRate);
    EXPECT_FALSE(backend.IsPCMStreamOpen(&otherRate.GetOutputSource()));
    EXPECT_GT(backend.ClosedPCMCapacity(&otherRate.GetOutputSource()), 0);
    EXPECT_EQ(1u, converter.GetOwnStreamCount());
    converter.RemoveStream(&stereo);
    EXPECT_EQ(2u, backend.pcmCloses);
    converter.RemoveStream(&a);
    converter.RemoveStream(&b);
    EXPECT_EQ(0u, converter.GetMixedCount());
}

TEST_F(SNDConverterTest, AtMostFourStreamsPlayOnTheirOwn) {
    SNDConverterThread converter(device);
    converter.SetThreadedForTests(false);
    const ByteList bits = ConstantBlocks({2000});
    SNDVoiceStream streams[6];
    const uint16_t rates[6] = {8000, 11025, 16000, 22050, 32000, 44100};
    for (int i = 0; i < 6; ++i) MakeIncoming(streams[i], rates[i], 2, bits);
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(converter.AddStream(&streams[i])) << i;
    }
    EXPECT_FALSE(converter.AddStream(&streams[4]));
    EXPECT_FALSE(converter.HasStream(&streams[4]));
    EXPECT_EQ(4u, backend.pcmOpens);
    // A slot freed is a slot taken again.
    converter.RemoveStream(&streams[0]);
    EXPECT_TRUE(converter.AddStream(&streams[5]));
    for (int i = 1; i < 6; ++i) converter.RemoveStream(&streams[i]);
    EXPECT_EQ(0u, converter.GetOwnStreamCount());
}

TEST_F(SNDConverterTest, ClosingAStreamOfItsOwnClosesItsPCMStreamFirst) {
    SNDVoiceStream stream;
    MakeIncoming(stream, 22050, 2, ConstantBlocks({2000}));
    ASSERT_TRUE(device.AddVoiceStream(&stream));
    EXPECT_TRUE(backend.IsPCMStreamOpen(&stream.GetOutputSource()));
    stream.Close(device);
    EXPECT_FALSE(backend.IsPCMStreamOpen(&stream.GetOutputSource()));
    EXPECT_GT(backend.ClosedPCMCapacity(&stream.GetOutputSource()), 0);
}

// --- The thread ---

namespace {

using TestFixtures::WaitUntil;

}  // namespace

TEST_F(SNDConverterTest, TheThreadRunsWhileStreamsAreRegistered) {
    SNDVoiceStream stream;
    MakeIncoming(stream, 11025, 1, ConstantBlocks({2000, 2000}));
    ASSERT_TRUE(device.AddVoiceStream(&stream));
    SNDConverterThread* converter = device.GetConverterThread();
    ASSERT_NE(nullptr, converter);
    SNDDevice::PCMSource* mix = &converter->GetMixOutput();
    EXPECT_TRUE(WaitUntil([&] { return backend.IsPCMStreamOpen(mix); }));
    EXPECT_TRUE(WaitUntil([&] { return stream.GetClock() > 0.0f; }));

    device.RemoveVoiceStream(&stream);
    EXPECT_TRUE(WaitUntil([&] { return !converter->IsRunning(); }));
    EXPECT_FALSE(backend.IsPCMStreamOpen(mix));

    ASSERT_TRUE(device.AddVoiceStream(&stream));
    EXPECT_TRUE(converter->IsRunning());
    EXPECT_TRUE(WaitUntil([&] { return backend.IsPCMStreamOpen(mix); }));
    stream.Close(device);
    EXPECT_TRUE(WaitUntil([&] { return !converter->IsRunning(); }));
}

TEST_F(SNDConverterTest, AStreamAddedAsTheThreadEndsIsServed) {
    SNDVoiceStream stream;
    MakeIncoming(stream, 11025, 1, ConstantBlocks({2000}));
    for (int round = 0; round < 100; ++round) {
        ASSERT_TRUE(device.AddVoiceStream(&stream));
        device.RemoveVoiceStream(&stream);
        // The thread may be leaving its loop right now.
        usleep(round % 3 == 0 ? 0 : 900 + 10 * (round % 20));
        ASSERT_TRUE(device.AddVoiceStream(&stream));
        ASSERT_TRUE(WaitUntil([&] { return stream.GetClock() > 0.0f; })) << "round " << round;
        device.RemoveVoiceStream(&stream);
    }
    stream.Close(device);
}

TEST_F(SNDConverterTest, StreamsComeAndGoWhileFourConvert) {
    // Four incoming streams fed from this thread while a fifth is added and removed, for 4000 rounds.
    const ByteList bits = EncodeSine(440.0, 11025, 0.1);
    SNDVoiceStream streams[4];
    const uint16_t rates[4] = {11025, 11025, 22050, 11025};
    for (int i = 0; i < 4; ++i) {
        MakeIncoming(streams[i], rates[i], i == 3 ? 2 : 1, bits);
        ASSERT_TRUE(device.AddVoiceStream(&streams[i]));
    }
    SNDVoiceStream extra;
    MakeIncoming(extra, 11025, 1, bits);
    SNDDevice::PCMSource* mix = &device.GetConverterThread()->GetMixOutput();
    // A bounded stress: a fixed number of rounds, a time cap.
    const auto end = std::chrono::steady_clock::now() + TestFixtures::kEventLimit;
    int round = 0;
    while (round < 4000 && std::chrono::steady_clock::now() < end) {
        for (int i = 0; i < 4; ++i) {
            streams[i].Lock();
            streams[i].CompactInput();
            streams[i].GetInput().AddData(uint32_t(bits.size() / 50), bits.data());
            streams[i].Unlock();
            streams[i].SetGains(0x8000 + (round & 0x7FFF), 0x10000);
        }
        if (round % 2 == 0) {
            device.AddVoiceStream(&extra);
        } else {
            device.RemoveVoiceStream(&extra);
        }
        // What the backend would do with the mix and with the outputs of the streams played on their own (the other
        // rate and the stereo one): take what was converted. Left to grow, their outputs would be copied whole at
        // each turn's growth, and the rounds would slow as they pile up.
        for (SNDDevice::PCMSource* played : {mix, &streams[2].GetOutputSource(), &streams[3].GetOutputSource()}) {
            played->mutex.Lock();
            played->data.Clear(false);
            played->mutex.Unlock();
        }
        ++round;
        usleep(2000);
    }
    EXPECT_GT(round, 100);
    extra.Close(device);
    for (SNDVoiceStream& stream : streams) stream.Close(device);
    EXPECT_TRUE(WaitUntil([&] { return !device.GetConverterThread()->IsRunning(); }));
}
