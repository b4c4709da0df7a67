// Voice frames received on KXBIN connections: each connection plays its peer's voice through a stream of its
// own; what a peer announces is checked before anything is reserved or played; and two peers' voices are
// heard mixed in OpenAL's wave output.
//
// OpenAL reads its configuration once per process: the wave suite needs a process of its own (as CTest runs
// it) and is skipped in a process that opened another output first.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <vector>

#include "ClientCore/Network/KXBIN/KXBINRequest.h"
#include "EngineCore/LowLevel/Core/Text/TempFolder.h"
#include "EngineCore/LowLevel/Sound/SNDConverterThread.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"
#include "EngineCore/LowLevel/Sound/SNDVoiceStream.h"
#include "EngineCore/LowLevel/Sound/RecordingAudioBackend.h"
#include "EngineCore/LowLevel/Sound/SoundTestSupport.h"

namespace KXBINVoiceTestFile {

using namespace Nalvora;
using namespace Nalvora::EngineCore;
using Nalvora::ClientCore::KXBINRequest;

namespace {

typedef std::vector<uint8_t> ByteList;

// The payload of an 'N' frame: byte count, format word, bytes.
ByteList Payload(uint32_t format, const uint8_t* bytes, uint32_t count, uint32_t announced) {
    ByteList payload(8);
    std::memcpy(payload.data(), &announced, 4);
    std::memcpy(payload.data() + 4, &format, 4);
    payload.insert(payload.end(), bytes, bytes + count);
    return payload;
}

ByteList Payload(uint32_t format, const ByteList& bytes) {
    return Payload(format, bytes.data(), uint32_t(bytes.size()), uint32_t(bytes.size()));
}

uint32_t Format(uint32_t channels, uint32_t rate) { return channels << 16 | rate; }

// `seconds` of a sine encoded by the voice codec at the rate.
ByteList EncodeTone(double frequency, uint16_t rate, double seconds) {
    SNDVoiceStream encoder;
    encoder.SetChannelCount(1);
    encoder.SetSampleRate(rate);
    encoder.SetQuality(0.1f);
    EXPECT_TRUE(encoder.SetupEncoder(true));
    const std::vector<int16_t> samples = SoundTestSupport::Sine(frequency, rate, uint32_t(seconds * rate) + 4096, 0.5);
    encoder.Lock();
    encoder.GetInput().AddData(uint32_t(samples.size() * 2), samples.data());
    encoder.Unlock();
    ByteList bits;
    for (;;) {
        const uint32_t before = encoder.GetInputPosition();
        encoder.Encode();
        if (encoder.GetInputPosition() == before) break;
        encoder.LockOutput();
        Buffer& output = encoder.GetOutput();
        bits.insert(bits.end(), output.GetData(), output.GetData() + output.GetSize());
        encoder.ConsumeOutput(output.GetSize());
        encoder.UnlockOutput();
    }
    return bits;
}

class KXBINVoice : public ::testing::Test {
protected:
    void SetUp() override {
        device.SetBackendForTests(&backend);
        device.Initialize();
        ASSERT_TRUE(device.IsInitialized());
    }

    std::unique_ptr<KXBINRequest> Peer() {
        std::unique_ptr<KXBINRequest> peer(new KXBINRequest(nullptr, false));
        peer->SetSoundDevice(&device);
        return peer;
    }

    SoundTestSupport::RecordingAudioBackend backend;
    SNDDevice device;
    const ByteList bits = ByteList(600, 0x00);
};

}  // namespace

TEST_F(KXBINVoice, AConnectionKeepsOneStreamAndReRegistersItWhenTheFormatChanges) {
    std::unique_ptr<KXBINRequest> peer = Peer();
    ASSERT_TRUE(peer->ProcessStreamFrames(0, nullptr) == false);
    const ByteList first = Payload(Format(1, 11025), bits);
    ASSERT_TRUE(peer->ProcessStreamFrames(uint32_t(first.size()), first.data()));
    SNDVoiceStream* stream = peer->GetVoiceStream();
    ASSERT_NE(nullptr, stream);
    EXPECT_EQ(SNDVoiceStream::kDirectionDecode | SNDVoiceStream::kDirectionMixed, stream->GetDirection());
    EXPECT_EQ(11025, stream->GetSampleRate());
    EXPECT_TRUE(device.GetConverterThread()->HasStream(stream));
    // The same format joins the input.
    ASSERT_TRUE(peer->ProcessStreamFrames(uint32_t(first.size()), first.data()));
    EXPECT_EQ(stream, peer->GetVoiceStream());
    // A stereo frame: the same stream, now playing on its own.
    const ByteList stereo = Payload(Format(2, 22050), bits);
    ASSERT_TRUE(peer->ProcessStreamFrames(uint32_t(stereo.size()), stereo.data()));
    EXPECT_EQ(stream, peer->GetVoiceStream());
    EXPECT_EQ(2, stream->GetChannelCount());
    EXPECT_TRUE(backend.IsPCMStreamOpen(&stream->GetOutputSource()));
    // The connection ends: its stream is closed on the backend, unregistered and freed.
    SNDDevice::PCMSource* source = &stream->GetOutputSource();
    peer.reset();
    EXPECT_FALSE(backend.IsPCMStreamOpen(source));
    EXPECT_EQ(0u, device.GetConverterThread()->GetOwnStreamCount());
}

TEST_F(KXBINVoice, FramesAnnouncingWhatNoVoiceHasAreDropped) {
    const struct {
        const char* what;
        uint32_t format;
        uint32_t announced;  // the byte count the frame claims
    } cases[] = {
        {"200 channels", Format(200, 11025), 600},
        {"no channel", Format(0, 11025), 600},
        {"a rate of 1,000,000 Hz", Format(1, 0) | 1000000u, 600},
        {"a rate of 4999 Hz", Format(1, 4999), 600},
        {"a rate of 48001 Hz", Format(1, 48001), 600},
        {"more bytes than it holds", Format(1, 11025), 601},
        {"a count that wraps", Format(1, 11025), 0xFFFFFFF9u},
    };
    for (const auto& c : cases) {
        std::unique_ptr<KXBINRequest> peer = Peer();
        const ByteList payload = Payload(c.format, bits.data(), uint32_t(bits.size()), c.announced);
        EXPECT_FALSE(peer->ProcessStreamFrames(uint32_t(payload.size()), payload.data())) << c.what;
        EXPECT_EQ(nullptr, peer->GetVoiceStream()) << c.what;
    }
    // Too short to hold the count and the format.
    std::unique_ptr<KXBINRequest> peer = Peer();
    const uint8_t shortPayload[7] = {0, 0, 0, 0, 0x11, 0x2B, 1};
    EXPECT_FALSE(peer->ProcessStreamFrames(7, shortPayload));
    // The edges of what is played.
    for (uint32_t format : {Format(1, 5000), Format(2, 48000)}) {
        const ByteList payload = Payload(format, bits);
        EXPECT_TRUE(peer->ProcessStreamFrames(uint32_t(payload.size()), payload.data())) << std::hex << format;
    }
}

TEST_F(KXBINVoice, AFifthPeersStreamIsDroppedWhileFourPlayOnTheirOwn) {
    std::vector<std::unique_ptr<KXBINRequest>> peers;
    const uint32_t rates[5] = {8000, 16000, 22050, 32000, 44100};
    for (int i = 0; i < 5; ++i) {
        peers.push_back(Peer());
        const ByteList payload = Payload(Format(2, rates[i]), bits);
        EXPECT_EQ(i < 4, peers.back()->ProcessStreamFrames(uint32_t(payload.size()), payload.data())) << i;
    }
    EXPECT_EQ(4u, device.GetConverterThread()->GetOwnStreamCount());
    EXPECT_FALSE(device.GetConverterThread()->HasStream(peers[4]->GetVoiceStream()));
    // When one of the four leaves, the fifth plays at its next frame.
    peers[0].reset();
    const ByteList payload = Payload(Format(2, rates[4]), bits);
    EXPECT_TRUE(peers[4]->ProcessStreamFrames(uint32_t(payload.size()), payload.data()));
}

TEST_F(KXBINVoice, APeerCannotPileUpUnplayedVoice) {
    std::unique_ptr<KXBINRequest> peer = Peer();
    const ByteList chunk(64 * 1024, 0x00);
    const ByteList payload = Payload(Format(1, 8000), chunk);
    int accepted = 0;
    for (int i = 0; i < 8; ++i) accepted += peer->ProcessStreamFrames(uint32_t(payload.size()), payload.data()) ? 1 : 0;
    EXPECT_EQ(int(KXBINRequest::kVoiceMaxPendingInput / chunk.size()), accepted);
}

// --- Heard ---

namespace {

// Power of one frequency in the samples (Goertzel).
double Power(const std::vector<int16_t>& samples, double frequency, double rate) {
    const double coefficient = 2.0 * std::cos(2.0 * SoundTestSupport::kPi * frequency / rate);
    double previous = 0.0, beforePrevious = 0.0;
    for (int16_t sample : samples) {
        const double current = sample + coefficient * previous - beforePrevious;
        beforePrevious = previous;
        previous = current;
    }
    return previous * previous + beforePrevious * beforePrevious - coefficient * previous * beforePrevious;
}

class KXBINVoiceWave : public ::testing::Test {
protected:
    // OpenAL reads its configuration once per process: the folder it names lives as long, for a repetition of the
    // suite to write its output there again.
    static void SetUpTestSuite() {
        std::ofstream conf(Folder()->Path("alsoft.conf"));
        conf << "[general]\nfrequency = 44100\nchannels = stereo\nsample-type = int16\n"
             << "[wave]\nfile = " << Folder()->Path("voices.wav") << "\n";
        conf.close();
        setenv("ALSOFT_CONF", Folder()->Path("alsoft.conf").c_str(), 1);
        setenv("ALSOFT_DRIVERS", "wave", 1);
    }
    static TestFixtures::TempFolder* Folder() {
        static TestFixtures::TempFolder folder;
        return &folder;
    }
};

}  // namespace

TEST_F(KXBINVoiceWave, TwoPeersTonesAreBothHeardInTheMix) {
    SNDDevice device;
    device.Initialize();
    ASSERT_TRUE(device.IsInitialized());
    if (access(Folder()->Path("voices.wav").c_str(), F_OK) != 0) {
        device.Shutdown();
        GTEST_SKIP() << "OpenAL already chose another output in this process";
    }
    const uint16_t rate = 11025;
    const ByteList tones[2] = {EncodeTone(440.0, rate, 2.0), EncodeTone(660.0, rate, 2.0)};
    std::unique_ptr<KXBINRequest> peers[2];
    for (auto& peer : peers) {
        peer.reset(new KXBINRequest(nullptr, false));
        peer->SetSoundDevice(&device);
    }
    // Each peer sends a frame every 20 ms, as a sender's network step would.
    const size_t chunk = tones[0].size() / 100;
    const Vector3 origin(0.0f, 0.0f, 0.0f), forward(0.0f, 0.0f, -1.0f), up(0.0f, 1.0f, 0.0f);
    for (size_t at = 0; at + chunk <= tones[0].size() && at + chunk <= tones[1].size(); at += chunk) {
        for (int i = 0; i < 2; ++i) {
            const ByteList payload = Payload(Format(1, rate), tones[i].data() + at, uint32_t(chunk), uint32_t(chunk));
            ASSERT_TRUE(peers[i]->ProcessStreamFrames(uint32_t(payload.size()), payload.data()));
        }
        device.Update(origin, forward, up);
        usleep(20000);
    }
    for (int i = 0; i < 20; ++i) {
        device.Update(origin, forward, up);
        usleep(20000);
    }
    for (auto& peer : peers) peer.reset();
    device.Shutdown();

    const SoundTestSupport::WaveFile wave = SoundTestSupport::ReadWave(Folder()->Path("voices.wav"));
    ASSERT_EQ(2u, wave.channelCount);
    const std::vector<int16_t> left = SoundTestSupport::LeftChannel(wave);
    ASSERT_GT(left.size(), size_t(wave.rate));
    const double reference = Power(left, 550.0, wave.rate);
    EXPECT_GT(Power(left, 440.0, wave.rate), 100.0 * reference);
    EXPECT_GT(Power(left, 660.0, wave.rate), 100.0 * reference);
}

}  // namespace KXBINVoiceTestFile
