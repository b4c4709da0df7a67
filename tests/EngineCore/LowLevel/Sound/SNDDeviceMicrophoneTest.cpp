// The sound device's microphone through the OpenAL backend on the null output, fed by a test capture source:
// the rate table and the capture fallback, the activity level and spectrum bands, music recordings encoded
// to Ogg Vorbis and written to the cache, diffusions and their voice stream.
#include <gtest/gtest.h>

#include <ogg/ogg.h>
#include <vorbis/codec.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceTestBasics.h"
#include "EngineCore/LowLevel/Sound/AudioBackend_OpenAL.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"
#include "EngineCore/LowLevel/Sound/SNDVoiceStream.h"
#include "QueuedCaptureSource.h"
#include "SoundTestSupport.h"

using namespace Nalvora::EngineCore;
using namespace SoundTestSupport;
using ResourceTestSupport::LogRecorder;

namespace {

struct CacheWrite {
    std::string name;
    Bytes bytes;
};

class Microphone : public ::testing::Test {
protected:
    static void SetUpTestSuite() { UseNullOutput(); }
    void SetUp() override {
        AudioBackend_OpenAL::GetInstance().SetCaptureSource(&source);
        device.Initialize();
        ASSERT_TRUE(device.IsInitialized());
        ASSERT_TRUE(device.GetCapabilities()->isCaptureSupported);
        Kernel::GetInstance()->SetCacheWriteFileCallback(&OnCacheWrite, this);
    }
    void TearDown() override {
        device.Shutdown();
        Kernel::GetInstance()->SetCacheWriteFileCallback(nullptr, nullptr);
        AudioBackend_OpenAL::GetInstance().SetCaptureSource(nullptr);
    }

    static bool OnCacheWrite(const String& name, const Buffer& content, void* self) {
        const uint8_t* data = content.GetData();
        static_cast<Microphone*>(self)->writes.push_back({name.GetBuffer(), Bytes(data, data + content.GetSize())});
        return true;
    }

    // One frame in which the microphone delivered these samples.
    void Capture(const std::vector<int16_t>& samples) {
        source.queued.insert(source.queued.end(), samples.begin(), samples.end());
        device.Update(Vector3(), Vector3(0.0f, 0.0f, -1.0f), Vector3(0.0f, 1.0f, 0.0f));
    }
    // `seconds` of a sine at the microphone rate, captured in frames of 1000 samples.
    void CaptureSine(double frequency, double seconds, double amplitude) {
        const uint32_t rate = device.GetMicrophoneRate();
        const std::vector<int16_t> all = Sine(frequency, rate, uint32_t(seconds * rate), amplitude);
        for (size_t at = 0; at < all.size(); at += 1000) {
            Capture(std::vector<int16_t>(all.begin() + long(at), all.begin() + long(std::min(all.size(), at + 1000))));
        }
    }

    QueuedCaptureSource source;
    SNDDevice device;
    std::vector<CacheWrite> writes;
};

// What vorbisfile reads of an Ogg Vorbis image, and how its pages begin.
struct OggReading {
    bool isOpen = false;
    int channels = 0;
    long rate = 0;
    double seconds = 0.0;
    std::vector<std::string> comments;
    int peak = 0;
    // Packets completed on the pages that carry the three headers, and whether those pages hold nothing else.
    int headerPackets = 0;
    bool headersOnOwnPages = false;
};

OggReading ReadOgg(const Bytes& bytes) {
    OggReading reading;
    FILE* file = fmemopen(const_cast<uint8_t*>(bytes.data()), bytes.size(), "rb");
    OggVorbis_File vorbis;
    if (file == nullptr || ov_open(file, &vorbis, nullptr, 0) != 0) {
        if (file != nullptr) fclose(file);
        return reading;
    }
    reading.isOpen = true;
    const vorbis_info* info = ov_info(&vorbis, -1);
    reading.channels = info->channels;
    reading.rate = info->rate;
    reading.seconds = ov_time_total(&vorbis, -1);
    const vorbis_comment* comment = ov_comment(&vorbis, -1);
    for (int i = 0; i < comment->comments; ++i) reading.comments.push_back(comment->user_comments[i]);
    char pcm[4096];
    int section = 0;
    long got = 0;
    while ((got = ov_read(&vorbis, pcm, sizeof(pcm), 0, 2, 1, &section)) > 0) {
        const int16_t* samples = reinterpret_cast<const int16_t*>(pcm);
        for (long i = 0; i < got / 2; ++i) reading.peak = std::max(reading.peak, std::abs(int(samples[i])));
    }
    ov_clear(&vorbis);

    // The header pages have granule position 0 and together complete exactly three packets.
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    char* into = ogg_sync_buffer(&sync, long(bytes.size()));
    std::copy(bytes.begin(), bytes.end(), into);
    ogg_sync_wrote(&sync, long(bytes.size()));
    ogg_page page;
    while (ogg_sync_pageout(&sync, &page) == 1 && ogg_page_granulepos(&page) == 0) {
        reading.headerPackets += ogg_page_packets(&page);
    }
    // The first page past the headers begins with a fresh packet.
    reading.headersOnOwnPages = ogg_page_granulepos(&page) > 0 && !ogg_page_continued(&page);
    ogg_sync_clear(&sync);
    return reading;
}

}  // namespace

// --- Rate and switch ---

TEST_F(Microphone, TheRateSnapsToTheTableAndTheCaptureFallbackIsReported) {
    const uint32_t rates[][2] = {{48000, 44100}, {44100, 44100}, {44099, 22050}, {22050, 22050},
                                 {16000, 11025}, {11025, 11025}, {9000, 8000},   {7999, 5000}};
    for (const auto& r : rates) {
        device.SetMicrophoneRate(r[0]);
        EXPECT_EQ(device.GetMicrophoneRate(), r[1]) << r[0];
    }
    SNDDevice disabled;
    disabled.SetMicrophoneRate(44100);
    EXPECT_EQ(disabled.GetMicrophoneRate(), 11025u);
    EXPECT_FALSE(disabled.EnableMicrophone(true));

    // The capture refuses 11025 Hz: the backend's fallback opens 44100 Hz and the device keeps that rate.
    source.refused = {11025};
    device.SetMicrophoneRate(11025);
    EXPECT_TRUE(device.EnableMicrophone(true));
    EXPECT_EQ(device.GetMicrophoneRate(), 44100u);
    EXPECT_TRUE(device.EnableMicrophone(false));
    EXPECT_FALSE(source.IsOpen());

    device.SetRecordingQuality(2.0f);
    EXPECT_EQ(device.GetRecordingQuality(), 1.0f);
    device.SetRecordingQuality(-1.0f);
    EXPECT_EQ(device.GetRecordingQuality(), 0.0f);
}

// --- Activity level and spectrum ---

TEST_F(Microphone, EachCapturedBlockSetsTheActivityLevelAndLargeOnesAreAnalysed) {
    ASSERT_TRUE(device.EnableMicrophone(true));
    ASSERT_TRUE(device.EnableSpectrumAnalyzer(true));
    ASSERT_TRUE(device.EnableSpectrumAnalyzer(true));
    const FFTransform* analyser = device.GetSpectrumAnalyzer();
    ASSERT_NE(analyser, nullptr);

    struct Case {
        uint32_t samples;
        int32_t analysed;  // -1: no analysis
    };
    const Case cases[] = {{1024, 1024}, {100, -1}, {1023, 512}, {1500, 1024}, {1000, 512}, {128, 128}, {200, 128}};
    int32_t lastCount = 0;
    for (const Case& c : cases) {
        std::vector<int16_t> block(c.samples, 0);
        block[c.samples / 2] = int16_t(c.samples % 2 == 0 ? -32768 : 16384);
        Capture(block);
        EXPECT_FLOAT_EQ(device.GetMicrophoneActivityLevel(), c.samples % 2 == 0 ? 1.0f : 0.5f) << c.samples;
        if (c.analysed >= 0) lastCount = c.analysed;
        EXPECT_EQ(analyser->GetCount(), lastCount) << c.samples;
    }

    EXPECT_TRUE(device.EnableSpectrumAnalyzer(false));
    EXPECT_FALSE(device.IsSpectrumAnalyzerEnabled());
    device.AnalyseCapturedSamples(nullptr, 0);
    EXPECT_EQ(device.GetMicrophoneActivityLevel(), 0.0f);
}

TEST_F(Microphone, SpectrumBandsTakeTheLargestBinOfTheirGroup) {
    ASSERT_TRUE(device.EnableMicrophone(true));
    ASSERT_TRUE(device.EnableSpectrumAnalyzer(true));
    device.SetSpectrumWidth(1000);
    EXPECT_EQ(device.GetSpectrumWidth(), 256u);

    // 128 samples give 64 bins; each cosine puts its amplitude into its bin.
    auto cosines = [](const std::vector<std::pair<int, double>>& parts) {
        std::vector<int16_t> block(128);
        for (size_t i = 0; i < block.size(); ++i) {
            double value = 0.0;
            for (const auto& part : parts) value += part.second * std::cos(2.0 * kPi * part.first * double(i) / 128.0);
            block[i] = int16_t(std::lround(value));
        }
        return block;
    };
    const float tolerance = 2.0f / 255.0f;
    struct Case {
        uint32_t width;
        std::vector<std::pair<int, double>> parts;
        std::vector<std::pair<uint32_t, float>> expected;  // band, level; every other band ~0
    };
    const Case cases[] = {
        // 256 bands, 64 bins: groups of one bin, band j takes bin j + 1.
        {256, {{5, 5100.0}, {20, 2550.0}}, {{4, 20.0f}, {19, 10.0f}}},
        // 10 bands: groups of 6 bins; bin 5 lies in the first group (left out), bin 20 in band 2, and bins
        // 60..63 after the last complete group give band 9.
        {10, {{5, 5100.0}, {20, 2550.0}, {62, 1275.0}}, {{2, 10.0f}, {9, 5.0f}}},
    };
    for (const Case& c : cases) {
        device.SetSpectrumWidth(c.width);
        Capture(cosines(c.parts));
        for (uint32_t band = 0; band < c.width; ++band) {
            float expected = 0.0f;
            for (const auto& e : c.expected) expected = e.first == band ? e.second : expected;
            EXPECT_NEAR(device.GetSpectrumLevel(band), expected, tolerance) << c.width << " bands, band " << band;
        }
    }

    // A short block leaves the levels as they were.
    const float kept = device.GetSpectrumLevel(9);
    Capture(std::vector<int16_t>(100, 1000));
    EXPECT_EQ(device.GetSpectrumLevel(9), kept);
}

TEST_F(Microphone, AnAnalyserThatCannotBeAllocatedIsRefusedWithoutTrace) {
    // The analyser, its input record, then each of the transform's arrays.
    for (uint32_t skip = 0; skip < 5; ++skip) {
        Memory::FailNextAllocations(1, skip);
        const uint32_t before = Memory::GetAllocationCount();
        EXPECT_FALSE(device.EnableSpectrumAnalyzer(true)) << skip;
        Memory::FailNextAllocations(0);
        EXPECT_FALSE(device.IsSpectrumAnalyzerEnabled()) << skip;
        EXPECT_EQ(Memory::GetAllocationCount(), before) << skip;
    }
    EXPECT_TRUE(device.EnableSpectrumAnalyzer(true));
}

// --- Recordings ---

TEST_F(Microphone, ARecordedToneBecomesAnOggVorbisMusicInTheCache) {
    ASSERT_TRUE(device.EnableMicrophone(true));
    ASSERT_TRUE(device.StartRecordingAsMusic(String("Voice")));
    EXPECT_TRUE(device.IsRecording());
    EXPECT_FALSE(device.IsDiffusing());
    EXPECT_FALSE(device.StartRecordingAsMusic(String("Other")));
    // A tone at half scale (peak 16384), brought to full scale before encoding.
    CaptureSine(440.0, 2.0, 0.5);
    EXPECT_EQ(device.GetCaptureBuffer()->GetSize(), 2u * 22050u);
    device.StopRecording();
    EXPECT_FALSE(device.IsRecording());
    EXPECT_EQ(device.GetCaptureBuffer()->GetCapacity(), 0u);
    EXPECT_EQ(device.GetEncodedOutput().GetCapacity(), 0u);

    ASSERT_EQ(writes.size(), 1u);
    const std::string& name = writes[0].name;
    ASSERT_GE(name.size(), 9u);
    EXPECT_EQ(name.substr(name.size() - 9), "Voice.mus");
    const OggReading ogg = ReadOgg(writes[0].bytes);
    ASSERT_TRUE(ogg.isOpen);
    EXPECT_EQ(ogg.channels, 1);
    EXPECT_EQ(ogg.rate, 11025);
    EXPECT_NEAR(ogg.seconds, 2.0, 0.1);
    EXPECT_NE(std::find(ogg.comments.begin(), ogg.comments.end(), "ENCODER=Tavrin/Olvik3D"), ogg.comments.end());
    EXPECT_EQ(ogg.headerPackets, 3);
    EXPECT_TRUE(ogg.headersOnOwnPages);
    EXPECT_GT(ogg.peak, 28000);
}

TEST_F(Microphone, NormalizingBringsThePeakToFullScale) {
    struct Case {
        std::vector<int16_t> in;
        std::vector<int16_t> out;
    };
    const Case cases[] = {
        {{16384, -8192, 1000, 0}, {32767, -16383, 1999, 0}},  // gain 32767 / 16384
        {{0, 0, 0}, {0, 0, 0}},                               // silence
        {{-32768, 5}, {-32768, 5}},                           // already at full scale
        {{32767, -3}, {32767, -3}},
        {{1, -1}, {32767, -32767}},
    };
    for (const Case& c : cases) {
        device.LockCaptureBuffer();
        Buffer* buffer = device.GetCaptureBuffer();
        buffer->Clear();
        buffer->AddData(uint32_t(c.in.size() * 2), c.in.data());
        device.NormalizeCaptureBuffer();
        const int16_t* samples = reinterpret_cast<const int16_t*>(buffer->GetData());
        EXPECT_EQ(std::vector<int16_t>(samples, samples + c.in.size()), c.out);
        buffer->Clear();
        device.UnlockCaptureBuffer();
    }
}

TEST_F(Microphone, RecordingsThatWriteNothing) {
    ASSERT_TRUE(device.EnableMicrophone(true));
    // Names that would leave the cache folder are refused before anything records.
    for (const char* name : {"../x", "/tmp/x", "a\\b", "a//b", ""}) {
        LogRecorder log;
        EXPECT_FALSE(device.StartRecordingAsMusic(String(name))) << name;
        EXPECT_FALSE(device.IsRecording()) << name;
        bool warned = false;
        for (const LogRecorder::Line& line : log.Get()) warned |= line.level == 'W' && line.category == 7;
        EXPECT_TRUE(warned) << name;
    }
    // Nothing captured: no file.
    ASSERT_TRUE(device.StartRecordingAsMusic(String("Empty")));
    device.StopRecording();
    EXPECT_FALSE(device.IsRecording());
    // Switching the microphone off ends a recording; the samples so far are written.
    ASSERT_TRUE(device.StartRecordingAsMusic(String("Off")));
    CaptureSine(440.0, 0.5, 0.5);
    EXPECT_TRUE(device.EnableMicrophone(false));
    EXPECT_FALSE(device.IsRecording());
    std::vector<std::string> names;
    for (const CacheWrite& write : writes) names.push_back(write.name.substr(write.name.rfind('/') + 1));
    EXPECT_EQ(names, (std::vector<std::string>{"Off.mus"}));
}

// --- Diffusion ---

TEST_F(Microphone, ADiffusionFeedsItsVoiceStreamAndARecordingAfterItWritesItsFile) {
    ASSERT_TRUE(device.EnableMicrophone(true));
    device.SetRecordingQuality(0.3f);
    ASSERT_TRUE(device.StartDiffusion());
    EXPECT_TRUE(device.IsDiffusing());
    EXPECT_FALSE(device.StartDiffusion());
    EXPECT_FALSE(device.StartRecordingAsMusic(String("During")));
    SNDVoiceStream* stream = device.GetVoiceStream();
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->GetDirection(), SNDVoiceStream::kDirectionEncode);
    EXPECT_EQ(stream->GetInputChannelCount(), 1u);
    EXPECT_EQ(stream->GetInputSampleRate(), 11025u);
    EXPECT_EQ(stream->GetQuality(), 0.3f);

    // Captured samples go to the stream's input; readers see its output.
    Capture({1, 2, 3});
    stream->Lock();
    EXPECT_EQ(stream->GetInput().GetSize(), 6u);
    stream->Unlock();
    EXPECT_EQ(device.GetCaptureBuffer(), &stream->GetOutput());
    device.LockCaptureBuffer();
    device.GetCaptureBuffer()->AddData(4, "abcd");
    device.ClearCaptureBuffer();
    EXPECT_FALSE(stream->HasOutput());
    device.UnlockCaptureBuffer();

    // Stopping frees the stream, so the next music recording collects into the capture buffer again.
    device.StopRecording();
    EXPECT_EQ(device.GetVoiceStream(), nullptr);
    EXPECT_FALSE(device.IsDiffusing());
    ASSERT_TRUE(device.StartRecordingAsMusic(String("After")));
    CaptureSine(440.0, 0.5, 0.5);
    device.StopRecording();
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_NE(writes[0].name.find("After.mus"), std::string::npos);
    EXPECT_TRUE(ReadOgg(writes[0].bytes).isOpen);

    // A stream that cannot be allocated: refused, nothing changes.
    Memory::FailNextAllocations(1);
    EXPECT_FALSE(device.StartDiffusion());
    Memory::FailNextAllocations(0);
    EXPECT_FALSE(device.IsRecording());
    EXPECT_EQ(device.GetVoiceStream(), nullptr);

    // Shutdown ends a diffusion and frees its stream.
    ASSERT_TRUE(device.StartDiffusion());
    device.Shutdown();
    EXPECT_EQ(device.GetVoiceStream(), nullptr);
}
