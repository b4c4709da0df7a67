// The OpenAL backend on OpenAL Soft's null output: initialization and shutdown, source stealing, channel
// settings, pause and resume, sample buffers and their failures, music streams and the capture fallback.
#include <gtest/gtest.h>

#include <AL/al.h>
#include <algorithm>
#include <list>
#include <string>
#include <vector>

#include "EngineCore/Kernel/ResourceTestBasics.h"
#include "EngineCore/LowLevel/Core/Base/FixtureBytes.h"
#include "EngineCore/LowLevel/Core/Files/FileTestSupport.h"
#include "EngineCore/LowLevel/Sound/AudioBackend_OpenAL.h"
#include "EngineCore/LowLevel/Sound/AudioBackend_OpenAL_State.h"
#include "EngineCore/LowLevel/Sound/SNDCaptureSource.h"
#include "EngineCore/LowLevel/Sound/SNDMusic.h"
#include "EngineCore/LowLevel/Sound/SNDSound.h"
#include "SoundTestSupport.h"
#include "Support/EventWait.h"

using namespace Nalvora::EngineCore;
using namespace SoundTestSupport;
using ResourceTestSupport::LogRecorder;

namespace {

// Runs the OpenAL backend, a single instance shared by the whole process, through a fixture that
// initializes it before a test and gives back its handles afterwards. A test makes a sample buffer
// or a music stream on the backend, stores its handle in the `sound` or `music` resource and plays
// that resource, which yields a channel number. Results are read from the backend's return values,
// from OpenAL's own sources and buffers, and from the recorded log lines. The wave tests also call
// the static wave reader and converter, to compare samples as well as properties. Capture runs
// against a scripted source instead of a device.
constexpr uint32_t kRateHz = 44100;

class AudioBackendOpenALTest : public ::testing::Test {
protected:
    // Runs once, ahead of the first SetUp, so the output is settled before the first Init opens a
    // device.
    static void SetUpTestSuite() { UseNullOutput(); }
    void SetUp() override {
        ASSERT_TRUE(backend.Init(capabilities));
        // Create hands back the base type. The casts are sound because the class that made the
        // object is known, and TearDown releases both references.
        Resource* made = nullptr;
        ASSERT_TRUE(SNDSound::Create(&made));
        sound = static_cast<SNDSound*>(made);
        ASSERT_TRUE(SNDMusic::Create(&made));
        music = static_cast<SNDMusic*>(made);
    }
    void TearDown() override {
        // The order matters: OpenAL refuses to delete a buffer that is still attached to a source,
        // so the channels stop first, and the handles go back while the backend is still up.
        // Shutdown comes last.
        backend.StopAll();
        for (uint32_t handle : buffers) backend.DestroySampleBuffer(handle);
        for (uint32_t handle : streams) backend.CloseMusicStream(handle);
        sound->Release();
        music->Release();
        backend.Shutdown();
    }

    // A raw mono buffer of `seconds` of a 440 Hz sine, attached to `sound`.
    void LoadSine(float seconds) {
        // Sizes are passed in bytes: 30 s at 44100 Hz are 1323000 samples, so 2646000 bytes of
        // 16-bit data.
        const std::vector<int16_t> samples = Sine(440.0, kRateHz, static_cast<uint32_t>(seconds * kRateHz), 0.5);
        uint32_t handle = 0;
        ASSERT_TRUE(backend.CreateSampleBuffer(handle, samples.data(), uint32_t(samples.size() * 2), true, 1, kRateHz));
        buffers.push_back(handle);
        sound->SetSampleBuffer(handle, backend.GetSampleDuration(handle));
    }
    // The bytes stay alive until the stream closes, after the test body.
    uint32_t OpenMusic(const Bytes& ogg) {
        oggImages.push_back(ogg);
        uint32_t handle = 0;
        // 0 can mean "refused" because the handle of an open stream starts at 1; its slot and
        // channel are the handle minus 1.
        if (!backend.OpenMusicStream(handle, oggImages.back().data(), uint32_t(ogg.size()))) return 0;
        streams.push_back(handle);
        return handle;
    }
    // Asks OpenAL itself about the source behind a channel, so a test can check the real state and
    // not just the backend's account of it.
    ALint SourceInt(int32_t channel, ALenum what) {
        ALint value = 0;
        alGetSourcei(backend.GetSourceName(channel), what, &value);
        return value;
    }
    // Returns the channel that took the sound, or -1 when no source could be had. Priority and
    // looping are the two settings the stealing test varies.
    int32_t Play(float priority, bool loop = false) {
        return backend.PlaySound(sound, 1.0f, loop, priority, 0.0f, false, nullptr, nullptr, 0.0f, 1.0f);
    }

    // The instance outlives the test, so whatever a test changes in it and Shutdown does not reset
    // is still there for the next one.
    AudioBackend_OpenAL& backend = AudioBackend_OpenAL::GetInstance();
    SNDDevice::Capabilities capabilities = {};
    SNDSound* sound = nullptr;
    SNDMusic* music = nullptr;
    // Handles that TearDown still has to give back. A test that destroys a buffer or closes a
    // stream itself must also erase its handle from these lists, or it would be released twice.
    std::vector<uint32_t> buffers;
    std::vector<uint32_t> streams;
    // A list keeps its elements in place as it grows, so the data pointers handed out for earlier
    // streams stay valid when another image is added.
    std::list<Bytes> oggImages;
};

// Finds the first line equal to the whole text. The number of lines means "not found", so callers
// compare with that before they index.
size_t IndexOf(const LogRecorder& log, const std::string& text) {
    const auto& lines = log.Get();
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].text == text) return i;
    }
    return lines.size();
}

}  // namespace

TEST_F(AudioBackendOpenALTest, InitLogsTheDriverBetweenDashesAndShutdownClosesTheOutput) {
    // SetUp initialized the backend before there was a recorder, so it is shut down and started
    // again with the log being recorded.
    backend.Shutdown();
    LogRecorder log;
    ASSERT_TRUE(backend.Init(capabilities));
    EXPECT_EQ(backend.GetSourceCount(), AudioBackend_OpenAL::kMaxSourceCount);
    // This is the figure reported to callers. The backend itself keeps up to kStreamSlotCount
    // streams open, as the music test shows.
    EXPECT_EQ(capabilities.maxMusicStreams, 2u);
    EXPECT_TRUE(capabilities.isMusicFromMemory);
    EXPECT_FALSE(capabilities.isSuspendSupported);
    EXPECT_FALSE(capabilities.decodesCompressedSamples);

    const auto& lines = log.Get();
    const std::string dashes(44, '-');
    const size_t first = IndexOf(log, dashes);
    // Covers both a missing dash line, where `first` is the number of lines, and a dash line at
    // the very end; the reads of the next line below rely on it.
    ASSERT_LT(first + 1, lines.size());
    // rfind with position 0 can match at the start alone, so this is a test of the prefix; the
    // vendor's name after it varies with the driver.
    EXPECT_EQ(lines[first + 1].text.rfind("SND Driver Vendor : ", 0), 0u) << lines[first + 1].text;
    EXPECT_NE(lines[first + 1].text, "SND Driver Vendor : Unknown");
    EXPECT_EQ(lines[first + 1].category, kLogCategorySound);
    // Walks from the vendor line to the closing dashes, however many driver lines stand between.
    // The six feature lines must follow, so `second + 6` has to be a valid index.
    size_t second = first + 1;
    while (second < lines.size() && lines[second].text != dashes) ++second;
    ASSERT_LT(second + 6, lines.size());
    // The first two texts include the answer, so "No" is required there. The EAX texts end after
    // the colon and leave the answer open.
    const char* features[] = {"SND ASA Support : No",       "SND EFX Support : No",         "SND EAX 2.0 Support : ",
                              "SND EAX 3.0 Support : ",      "SND EAX 4.0 Support : ",       "SND EAX 5.0 Support : "};
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(lines[second + 1 + i].text.rfind(features[i], 0), 0u) << features[i];

    // Emptied so that the search below sees nothing but the lines Shutdown writes.
    log.Clear();
    backend.Shutdown();
    EXPECT_EQ(backend.GetSourceCount(), 0u);
    EXPECT_NE(IndexOf(log, "OpenAL did successfully shut down."), log.Get().size());
    // TearDown stops channels and releases resources on a running backend, so the test leaves it
    // initialized.
    ASSERT_TRUE(backend.Init(capabilities));
}

TEST_F(AudioBackendOpenALTest, AFullPoolStealsTheOldestNonLoopingSoundOfNoHigherPriority) {
    LoadSine(30.0f);
    // The lowest channels, 0 to 15, belong to the music streams, so the first sound lands on
    // channel 16 and the loop below fills the rest of the pool.
    const int32_t soundSources = int32_t(AudioBackend_OpenAL::kMaxSourceCount - AudioBackend_OpenAL::kStreamSlotCount);
    const int32_t looping = Play(1.0f, true);
    EXPECT_EQ(looping, 16);
    for (int32_t i = 1; i < soundSources; ++i) ASSERT_EQ(Play(1.0f), 16 + i);

    // With all sources busy at priority 1, a request of 0.5 finds none it may take.
    EXPECT_EQ(Play(0.5f), -1);      // below every busy source
    // Channel 16 is the oldest but loops, so 17 is taken. Its new sound makes 17 the youngest,
    // which is why the next steal moves on to 18 and not back to 17.
    EXPECT_EQ(Play(1.0f), 17);      // the oldest that does not loop
    EXPECT_EQ(Play(2.0f), 18);      // a higher priority steals too
    EXPECT_EQ(Play(1.0f), 19);      // 18 now holds priority 2: the next oldest of priority 1
    EXPECT_TRUE(backend.IsChannelPlaying(looping));
    EXPECT_EQ(SourceInt(looping, AL_SOURCE_STATE), AL_PLAYING);

    // A stopped source is free again and taken before any stealing.
    EXPECT_TRUE(backend.StopChannel(40));
    EXPECT_FALSE(backend.IsChannelPlaying(40));
    // The same priority that was refused above now succeeds, since a free source is taken without
    // comparing priorities.
    EXPECT_EQ(Play(0.5f), 40);
}

TEST_F(AudioBackendOpenALTest, ChannelSettingsPauseAndResume) {
    // Thirty seconds keep the sound from ending by itself while the test runs.
    LoadSine(30.0f);
    const int32_t channel = Play(1.0f);
    ASSERT_GE(channel, 0);
    // A pitch of 0 is raised to the lower bound of 1/32. That is 0.03125, which a float holds
    // exactly, so the values can be compared for equality.
    backend.SetChannelPitch(channel, 0.0f);
    ALfloat pitch = 0.0f;
    alGetSourcef(backend.GetSourceName(channel), AL_PITCH, &pitch);
    EXPECT_EQ(pitch, 0.03125f);
    // A rolloff of 0 ties the source to the listener, so distance no longer matters. The non-zero
    // value is set first to show that the flag follows the rolloff.
    backend.SetChannelRolloff(channel, 0.5f);
    EXPECT_EQ(SourceInt(channel, AL_SOURCE_RELATIVE), AL_FALSE);
    backend.SetChannelRolloff(channel, 0.0f);
    EXPECT_EQ(SourceInt(channel, AL_SOURCE_RELATIVE), AL_TRUE);
    backend.SetChannelProgress(channel, 0.5f);
    // Half of 30 s is 15 s. The tolerance of 0.05 allows 1.5 s, because the sound plays on between
    // the two calls.
    EXPECT_NEAR(backend.GetChannelProgress(channel), 0.5f, 0.05f);

    // A short sound that has ended stays silent when everything resumes; the paused one plays on.
    const std::vector<int16_t> blip = Sine(440.0, kRateHz, 441, 0.5);
    uint32_t handle = 0;
    ASSERT_TRUE(backend.CreateSampleBuffer(handle, blip.data(), uint32_t(blip.size() * 2), true, 1, kRateHz));
    buffers.push_back(handle);
    // 441 samples at 44100 Hz last 0.01 s. The resource now names the short buffer, while the
    // channel started earlier goes on playing the long one.
    sound->SetSampleBuffer(handle, 0.01f);
    const int32_t ended = Play(1.0f);
    // The short sound must have ended before PauseAll, or it would be paused too and rightly start
    // again on resume.
    ASSERT_TRUE(TestFixtures::WaitUntil([&] { return !backend.IsChannelPlaying(ended); }));
    EXPECT_TRUE(backend.PauseAll(true));
    EXPECT_TRUE(backend.IsChannelPaused(channel));
    EXPECT_TRUE(backend.PauseAll(false));
    EXPECT_EQ(SourceInt(channel, AL_SOURCE_STATE), AL_PLAYING);
    // Playing a stopped OpenAL source starts it from its beginning, so resuming has to pick out
    // the paused ones; otherwise this sound would be heard a second time.
    EXPECT_EQ(SourceInt(ended, AL_SOURCE_STATE), AL_STOPPED);

    // Destroying a sample detaches it from the channels that play it.
    backend.DestroySampleBuffer(buffers.front());
    // The first entry is the long sine that LoadSine stored. It is erased here because TearDown
    // destroys whatever the list still holds.
    buffers.erase(buffers.begin());
    EXPECT_FALSE(backend.IsChannelPlaying(channel));
    EXPECT_EQ(SourceInt(channel, AL_BUFFER), 0);
}

TEST_F(AudioBackendOpenALTest, SampleBuffersFromPCMAndFileImagesAndTheirFailures) {
    // A WAV image written by hand: 4410 mono samples at 44100 Hz are 0.1 s.
    Bytes wav = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 1, 0,
                 0x44, 0xAC, 0, 0, 0x88, 0x58, 0x01, 0, 2, 0, 16, 0, 'd', 'a', 't', 'a', 0x74, 0x22, 0, 0};
    // The data size in the header, 0x2274, is 8820: 4410 samples of two bytes.
    wav.resize(wav.size() + 8820, 0);
    // The RIFF size leaves out the first 8 bytes. The image has 44 + 8820 = 8864 bytes, so 8856 is
    // written, lowest byte first.
    const uint32_t riff = uint32_t(wav.size() - 8);
    for (int i = 0; i < 4; ++i) wav[4 + i] = uint8_t(riff >> (8 * i));
    uint32_t handle = 0;
    // For a file image, channels and rate are passed as 0, because they come from its header.
    ASSERT_TRUE(backend.CreateSampleBuffer(handle, wav.data(), uint32_t(wav.size()), false, 0, 0));
    buffers.push_back(handle);
    EXPECT_NEAR(backend.GetSampleDuration(handle), 0.1f, 1e-4f);

    // 44100 values in two channels are 22050 frames, so one second at 22050 Hz: the length counts
    // frames, not values.
    const std::vector<int16_t> stereo(2 * 22050, 0);
    ASSERT_TRUE(backend.CreateSampleBuffer(handle, stereo.data(), uint32_t(stereo.size() * 2), true, 2, 22050));
    buffers.push_back(handle);
    EXPECT_NEAR(backend.GetSampleDuration(handle), 1.0f, 1e-4f);
    // Handle 0 names no sample, and its length is 0 rather than an error.
    EXPECT_EQ(backend.GetSampleDuration(0), 0.0f);

    struct Case {
        Bytes data;
        bool isRawPCM;
        uint32_t rate;
        std::vector<std::string> warnings;
        // Last and with a default, so the cases that leave it out are mono.
        uint32_t channels = 1;
    };
    // The MP3 image yields two warnings in this order, and the empty data is refused without one.
    // The three-channel case holds 6 bytes, one full 16-bit frame, so its channel count is what
    // gets it refused and not its size.
    const Case cases[] = {
        {{0xFF, 0xFB, 0x90, 0x64, 1, 2, 3, 4, 5, 6, 7, 8},
         false,
         0,
         {"MP3 files not supported anymore. Use OGG Vorbis instead.", "SND Driver Error : Unsupported file type."}},
        {{'R', 'I', 'F', 'F', 8, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't'},
         false,
         0,
         {"SND Driver Error : The sound data was corrupt or truncated."}},
        {{1, 2, 3, 4}, true, 0, {"SND Driver Error : AL_INVALID_VALUE"}},  // PCM at 0 Hz
        {{}, true, 44100, {}},
        // No 16-bit format holds 3 channels (or none): nothing is queued as another layout.
        {{1, 2, 3, 4, 5, 6}, true, 44100, {"SND Driver Error : AL_INVALID_ENUM"}, 3},
        {{1, 2, 3, 4}, true, 44100, {"SND Driver Error : AL_INVALID_ENUM"}, 0},
    };
    for (const Case& c : cases) {
        LogRecorder log;
        // Any value but 0 would do: the check below shows that a failed call overwrites the
        // handle.
        handle = 7;
        EXPECT_FALSE(backend.CreateSampleBuffer(handle, c.data.empty() ? nullptr : c.data.data(), uint32_t(c.data.size()),
                                                c.isRawPCM, c.channels, c.rate));
        EXPECT_EQ(handle, 0u);
        EXPECT_EQ(log.Warnings(), c.warnings);
        if (!c.warnings.empty()) {
            EXPECT_EQ(log.Get().back().category, kLogCategoryDebug);
        }
    }
}

TEST_F(AudioBackendOpenALTest, WaveFilesOfACommonConverterLoadWithTheRateChannelsAndLengthItsProbeGives) {
    // Each file beside the converter's own 16-bit decoding of it (".s16"); rate, channels and frames as its
    // probe reports them.
    struct Case {
        const char* name;
        uint32_t rate;
        uint32_t channels;
        uint32_t frames;
    };
    const Case cases[] = {
        {"stereo-96k", 96000, 2, 960},    // the extensible format (a rate above 48 kHz)
        {"six-channels", 48000, 6, 480},  // the extensible format with 5.1 channels
        {"mono-24bit", 22050, 1, 1103},
        {"mono-32bit", 22050, 1, 1103},
        {"mono-float", 22050, 1, 1103},  // louder than full scale: clipped
        {"mono-double", 11025, 1, 551},
        {"stereo-piped", 22050, 2, 441},  // written to a pipe: RIFF and data sizes 0xFFFFFFFF
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = std::string(Q3V_SOUND_FIXTURES) + "/" + c.name;
        const std::string wav = FileTestSupport::ReadDiskFile(folder + ".wav");
        const std::string reference = FileTestSupport::ReadDiskFile(folder + ".s16");
        // The table and the reference must agree before samples are compared: six channels of 480
        // frames are 5760 bytes.
        ASSERT_EQ(reference.size(), size_t(c.frames) * c.channels * 2);
        uint32_t handle = 0;
        ASSERT_TRUE(backend.CreateSampleBuffer(handle, wav.data(), uint32_t(wav.size()), false, 0, 0));
        buffers.push_back(handle);
        ALint rate = 0, channels = 0, bits = 0, bytes = 0;
        alGetBufferi(handle, AL_FREQUENCY, &rate);
        alGetBufferi(handle, AL_CHANNELS, &channels);
        alGetBufferi(handle, AL_BITS, &bits);
        alGetBufferi(handle, AL_SIZE, &bytes);
        EXPECT_EQ(rate, ALint(c.rate));
        EXPECT_EQ(channels, ALint(c.channels));
        // Buffers hold 16-bit samples whatever the depth of the file, so the 24-bit, 32-bit and
        // floating-point files are converted as they load.
        EXPECT_EQ(bits, 16);
        EXPECT_EQ(bytes, ALint(reference.size()));
        EXPECT_NEAR(backend.GetSampleDuration(handle), double(c.frames) / c.rate, 1e-6);

        // Core OpenAL has no call that reads a buffer's samples back, so the image is read and
        // converted once more with the static functions. ReadWaveImage returns 0 for success.
        AudioBackend_OpenAL::WaveImage wave;
        ASSERT_EQ(AudioBackend_OpenAL::ReadWaveImage(reinterpret_cast<const uint8_t*>(wav.data()), uint32_t(wav.size()),
                                                     wave),
                  0u);
        ASSERT_EQ(wave.frameCount, c.frames);
        // One value per frame and channel; the cast makes the product a size_t, so it is not cut
        // to 32 bits.
        std::vector<int16_t> samples(size_t(wave.frameCount) * wave.channelCount);
        AudioBackend_OpenAL::ConvertWaveSamples(wave, samples.data());
        int worst = 0;
        for (size_t i = 0; i < samples.size(); ++i) {
            // Puts the little-endian pair together: bytes 34 12 give 0x1234. The casts to uint8_t
            // come first because a negative char would otherwise fill the upper bits with ones.
            const int16_t expected = int16_t(uint16_t(uint8_t(reference[2 * i])) | uint16_t(uint8_t(reference[2 * i + 1])) << 8);
            worst = std::max(worst, std::abs(int(samples[i]) - int(expected)));
        }
        // One step of difference is allowed for rounding. Keeping the largest difference gives one
        // failure per file instead of one per sample.
        EXPECT_LE(worst, 1);
    }
}

TEST_F(AudioBackendOpenALTest, WaveChunksAreWalkedBySizeAndSamplesConvertedTo16Bit) {
    using TestFixtures::U32;
    // A WAVE image written by hand: a format chunk of `format` (its length first), the chunks of `between`,
    // then a data chunk of the declared size holding `data`.
    auto wave = [](const std::string& format, const std::string& between, uint32_t declared, const std::string& data) {
        // The RIFF size stays 0 in these images and many of them still load, so the reader must
        // not depend on that field.
        return "RIFF" + U32(0) + "WAVE" + "fmt " + U32(uint32_t(format.size())) + format + between + "data" +
               U32(declared) + data;
    };
    auto u16 = [](uint32_t v) { return std::string{char(v & 0xFF), char(v >> 8)}; };
    // The 16-byte format body. Two channels of 16 bits give a frame of 4 bytes and, at 8000 Hz,
    // 32000 bytes per second.
    auto fmt = [&](uint32_t tag, uint32_t channels, uint32_t rate, uint32_t bits) {
        const uint32_t align = channels * bits / 8;
        return u16(tag) + u16(channels) + U32(rate) + U32(rate * align) + u16(align) + u16(bits);
    };
    // The length is given because the text begins with a zero byte; without it the string would
    // come out empty.
    const std::string subFormatTail("\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 12);
    auto extensible = [&](uint32_t subTag, uint32_t channels, uint32_t bits, const std::string& tail) {
        // The extension counts 22 bytes: 2 for the valid bits, 4 for the channel mask, 4 for the
        // tag and 12 for the tail. With the 16 of the plain format and the 2 of the count itself,
        // the chunk is 40 bytes long.
        return fmt(0xFFFE, channels, 8000, bits) + u16(22) + u16(bits) + U32(0) + U32(subTag) + tail;
    };
    const std::string pcm16 = std::string("\x01\x00\xFF\x7F\x00\x80\x34\x12", 8);  // 1, 32767, -32768, 0x1234
    struct Case {
        const char* what;
        std::string image;
        std::vector<int16_t> samples;  // empty: refused with the warning
        const char* warning;
    };
    // Integer samples keep their upper 16 bits without rounding: 0x1234FF becomes 0x1234. Bytes
    // are unsigned around 128, so 0x81 becomes (129 - 128) * 256 = 256. Floating-point values are
    // clipped to the 16-bit range, so 1.0 gives 32767 and -1.5 gives -32768, and NaN turns into
    // silence.
    const Case cases[] = {
        {"data size 0 runs to the end", wave(fmt(1, 1, 8000, 16), "", 0, pcm16), {1, 32767, -32768, 0x1234}, ""},
        {"an odd chunk and its pad before the data", wave(fmt(1, 2, 8000, 16), "LIST" + U32(3) + "abc" + '\0', 0, pcm16),
         {1, 32767, -32768, 0x1234}, ""},
        {"a cut frame at the end is left out", wave(fmt(1, 2, 8000, 16), "", 0xFFFFFFFFu, pcm16 + "\x05"),
         {1, 32767, -32768, 0x1234}, ""},
        {"8-bit in 4 channels", wave(fmt(1, 4, 8000, 8), "", 4, std::string("\x00\x80\xFF\x81", 4)), {-32768, 0, 32512, 256}, ""},
        {"24-bit", wave(fmt(1, 1, 8000, 24), "", 6, std::string("\xFF\x34\x12\x00\x00\x80", 6)), {0x1234, -32768}, ""},
        {"32-bit extensible", wave(extensible(1, 1, 32, subFormatTail), "", 8, std::string("\xFF\xFF\xFF\x7F\x00\x00\x00\xC0", 8)),
         {32767, -16384}, ""},
        {"float extensible", wave(extensible(3, 1, 32, subFormatTail), "", 12,
                                  std::string("\x00\x00\x00\x3F\x00\x00\xC0\xBF\x00\x00\xC0\x7F", 12)),
         {16384, -32768, 0}, ""},  // 0.5, -1.5, NaN
        {"double", wave(fmt(3, 1, 8000, 64), "", 8, std::string("\x00\x00\x00\x00\x00\x00\xF0\x3F", 8)), {32767}, ""},
        {"3 channels", wave(fmt(1, 3, 8000, 16), "", 6, pcm16.substr(0, 6)), {},
         "SND Driver Error : Unsupported mode within an otherwise usable file type."},
        {"12-bit", wave(fmt(1, 1, 8000, 12), "", 2, pcm16.substr(0, 2)), {},
         "SND Driver Error : Unsupported mode within an otherwise usable file type."},
        {"another sub-format", wave(extensible(1, 1, 16, std::string(12, 'x')), "", 2, pcm16.substr(0, 2)), {},
         "SND Driver Error : Unsupported mode within an otherwise usable file type."},
        {"mu-law of unknown size", wave(fmt(7, 1, 8000, 8), "", 0xFFFFFFFFu, "\x01\x02"), {},
         "SND Driver Error : Unsupported mode within an otherwise usable file type."},
        {"a data size past the image", wave(fmt(1, 1, 8000, 24), "", 9, std::string("\x01\x02\x03", 3)), {},
         "SND Driver Error : The sound data was corrupt or truncated."},
        {"a chunk past the image", wave(fmt(1, 1, 8000, 24), "LIST" + U32(100), 3, std::string("\x01\x02\x03", 3)), {},
         "SND Driver Error : The sound data was corrupt or truncated."},
        {"an extensible format chunk cut short", wave(fmt(0xFFFE, 1, 8000, 16) + u16(0), "", 2, "ab"), {},
         "SND Driver Error : Unsupported mode within an otherwise usable file type."},
    };
    // Data sizes of 0 and 0xFFFFFFFF mean "up to the end of the image" for PCM. Another size that
    // runs past the end is refused, such as 9 declared with 3 bytes present.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LogRecorder log;
        uint32_t handle = 0;
        const bool isMade = backend.CreateSampleBuffer(handle, c.image.data(), uint32_t(c.image.size()), false, 0, 0);
        EXPECT_EQ(isMade, !c.samples.empty());
        if (!isMade) {
            EXPECT_EQ(log.Warnings(), std::vector<std::string>{c.warning});
            // A refused image has no buffer, so there is nothing to hand to TearDown or to
            // convert.
            continue;
        }
        buffers.push_back(handle);
        AudioBackend_OpenAL::WaveImage image;
        ASSERT_EQ(AudioBackend_OpenAL::ReadWaveImage(reinterpret_cast<const uint8_t*>(c.image.data()),
                                                     uint32_t(c.image.size()), image),
                  0u);
        std::vector<int16_t> samples(size_t(image.frameCount) * image.channelCount);
        AudioBackend_OpenAL::ConvertWaveSamples(image, samples.data());
        EXPECT_EQ(samples, c.samples);
        ALint bytes = 0;
        alGetBufferi(handle, AL_SIZE, &bytes);
        EXPECT_EQ(bytes, ALint(c.samples.size() * 2));
    }
}

TEST_F(AudioBackendOpenALTest, RF64ImagesPlayAsTheirWaveTwins) {
    using TestFixtures::U32;
    // The RF64 twin of a WAVE image, laid out by hand: "RF64" and the RIFF size 0xFFFFFFFF, "WAVE", a "ds64"
    // chunk (RIFF size, data size and sample count in 64 bits, an empty table), then the image's chunks with
    // the data chunk's size 0xFFFFFFFF.
    auto twin = [](const std::string& wav, uint64_t ds64DataSize, uint32_t ds64Length = 28) {
        auto u64 = [](uint64_t v) { return U32(uint32_t(v)) + U32(uint32_t(v >> 32)); };
        std::string chunks;
        uint64_t dataSize = 0;
        // Starts behind the 12 bytes of "RIFF", size and "WAVE". A chunk takes its 8-byte header,
        // its size and a pad byte when the size is odd: a format chunk of 16 leads from 12 to 36.
        for (size_t at = 12; at + 8 <= wav.size();) {
            const uint32_t size = uint32_t(uint8_t(wav[at + 4])) | uint32_t(uint8_t(wav[at + 5])) << 8 |
                                  uint32_t(uint8_t(wav[at + 6])) << 16 | uint32_t(uint8_t(wav[at + 7])) << 24;
            if (wav.compare(at, 4, "data") == 0) {
                dataSize = size;
                // Copies everything after the data header, later chunks included, so the "ds64"
                // chunk alone tells where the data ends.
                chunks += "data" + U32(0xFFFFFFFFu) + wav.substr(at + 8);
                break;
            }
            chunks += wav.substr(at, 8 + size + (size & 1));
            at += 8 + size + (size & 1);
        }
        if (ds64DataSize == UINT64_MAX) ds64DataSize = dataSize;
        // The twin is longer by the "ds64" chunk, 8 + 28 = 36 bytes, and the RIFF size leaves out
        // the first 8. For the 52-byte image below that gives 80.
        std::string ds64 = u64(wav.size() + 36 - 8) + u64(ds64DataSize) + u64(0) + U32(0);
        // 28 keeps the chunk whole, while 16 cuts off the sample count and the table length.
        ds64.resize(ds64Length, '\0');
        return "RF64" + U32(0xFFFFFFFFu) + "WAVE" + "ds64" + U32(ds64Length) + ds64 + chunks;
    };
    const std::string pcm16 = "RIFF" + U32(36) + "WAVE" + "fmt " + U32(16) + std::string("\x01\x00\x02\x00", 4) +
                              U32(8000) + U32(32000) + std::string("\x04\x00\x10\x00", 4) + "data" + U32(8) +
                              std::string("\x01\x00\xFF\x7F\x00\x80\x34\x12", 8);
    // Taking the data up to the end of the image would play these 10 bytes as two more stereo
    // frames; the 64-bit size of 8 prevents that.
    const std::string pcm16List = pcm16 + "LIST" + U32(2) + "ab";
    struct Case {
        const char* what;
        std::string wav;
        uint64_t ds64DataSize;  // UINT64_MAX: the WAVE image's own
    };
    const Case cases[] = {
        {"16-bit stereo, a chunk after the data", pcm16List, UINT64_MAX},
        {"16-bit stereo, the data size left unknown", pcm16, 0},
        {"24-bit mono", FileTestSupport::ReadDiskFile(std::string(Q3V_SOUND_FIXTURES) + "/mono-24bit.wav"), UINT64_MAX},
        {"5.1 extensible", FileTestSupport::ReadDiskFile(std::string(Q3V_SOUND_FIXTURES) + "/six-channels.wav"),
         UINT64_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string rf64 = twin(c.wav, c.ds64DataSize);
        uint32_t wavHandle = 0, rf64Handle = 0;
        ASSERT_TRUE(backend.CreateSampleBuffer(wavHandle, c.wav.data(), uint32_t(c.wav.size()), false, 0, 0));
        buffers.push_back(wavHandle);
        ASSERT_TRUE(backend.CreateSampleBuffer(rf64Handle, rf64.data(), uint32_t(rf64.size()), false, 0, 0));
        buffers.push_back(rf64Handle);
        for (ALenum property : {AL_FREQUENCY, AL_CHANNELS, AL_BITS, AL_SIZE}) {
            // Different starting values, so two queries that wrote nothing could not pass as
            // equal.
            ALint wavValue = -1, rf64Value = -2;
            alGetBufferi(wavHandle, property, &wavValue);
            alGetBufferi(rf64Handle, property, &rf64Value);
            EXPECT_EQ(rf64Value, wavValue) << property;
        }
        AudioBackend_OpenAL::WaveImage wave, rf64Wave;
        ASSERT_EQ(AudioBackend_OpenAL::ReadWaveImage(reinterpret_cast<const uint8_t*>(c.wav.data()),
                                                     uint32_t(c.wav.size()), wave), 0u);
        ASSERT_EQ(AudioBackend_OpenAL::ReadWaveImage(reinterpret_cast<const uint8_t*>(rf64.data()),
                                                     uint32_t(rf64.size()), rf64Wave), 0u);
        // Both outputs are sized from the WAVE image, so the counts must match before the RF64
        // image is converted into its buffer.
        ASSERT_EQ(rf64Wave.frameCount, wave.frameCount);
        ASSERT_EQ(rf64Wave.channelCount, wave.channelCount);
        std::vector<int16_t> samples(size_t(wave.frameCount) * wave.channelCount), rf64Samples(samples.size());
        AudioBackend_OpenAL::ConvertWaveSamples(wave, samples.data());
        AudioBackend_OpenAL::ConvertWaveSamples(rf64Wave, rf64Samples.data());
        EXPECT_EQ(rf64Samples, samples);
    }

    // A 64-bit data size past the image, and a "ds64" chunk too short to hold the sizes.
    for (const std::string& rf64 : {twin(pcm16, uint64_t(1) << 32), twin(pcm16, 12), twin(pcm16, UINT64_MAX, 16)}) {
        // The image holds 8 data bytes. 2^32 would become 0 if cut to 32 bits, and 0 stands for an
        // unknown size, so it must be compared in full. 12 is too large by just 4 bytes.
        LogRecorder log;
        uint32_t handle = 0;
        EXPECT_FALSE(backend.CreateSampleBuffer(handle, rf64.data(), uint32_t(rf64.size()), false, 0, 0));
        EXPECT_EQ(log.Warnings(), std::vector<std::string>{"SND Driver Error : The sound data was corrupt or truncated."});
    }
}

TEST_F(AudioBackendOpenALTest, VAGSampleFilesAreDecodedToMonoAt44100Hz) {
    // A tenth of a second: 4410 samples in 158 blocks of 28, decoded whole (the last block padded).
    const std::vector<int16_t> tone = Sine(440.0, kRateHz, 4410, 0.5);
    Bytes vag(SNDDevice::GetVAGSize(4410));
    uint32_t size = 0;
    ASSERT_TRUE(SNDDevice::CompressVAG(tone.data(), 4410 * 2, uint32_t(vag.size()), vag.data(), size, 1, kRateHz));
    uint32_t handle = 0;
    // CompressVAG reports the length it wrote in `size`, and that is what gets loaded.
    ASSERT_TRUE(backend.CreateSampleBuffer(handle, vag.data(), size, false, 0, 0));
    buffers.push_back(handle);
    // 158 * 28 = 4424 samples, 14 more than went in. The tolerance is small enough to tell this
    // length from that of 4410 samples.
    EXPECT_NEAR(backend.GetSampleDuration(handle), 158.0f * 28.0f / kRateHz, 1e-5f);
    ALint channels = 0;
    alGetBufferi(handle, AL_CHANNELS, &channels);
    EXPECT_EQ(channels, 1);
    sound->SetSampleBuffer(handle, backend.GetSampleDuration(handle));
    EXPECT_GE(backend.PlaySound(sound, 1.0f, false, 1.0f, 0.0f, false, nullptr, nullptr, 0.0f, 1.0f), 0);

    // A VAG image with no block decodes to nothing: refused.
    LogRecorder log;
    EXPECT_FALSE(backend.CreateSampleBuffer(handle, vag.data(), 64, false, 0, 0));
    // The handle held the good sample until this call; that sample is already in the list, so
    // nothing is lost when it becomes 0.
    EXPECT_EQ(handle, 0u);
}

TEST_F(AudioBackendOpenALTest, MusicStreamsLoopSeekAndAreLimitedToSixteen) {
    // Shorter than one buffer: every fill reads it whole and starts it over, so all 64 buffers fill.
    const Bytes shortMusic = EncodeOggSine(kRateHz, 1000);
    const uint32_t shortHandle = OpenMusic(shortMusic);
    ASSERT_NE(shortHandle, 0u);
    music->SetStreamHandle(shortHandle);
    const int32_t shortChannel = backend.PlayMusic(music, 1.0f, true, 1.0f, 0.0f);
    // A stream plays on the channel of its own slot, so music needs no search for a source and
    // cannot lose it to a sound.
    ASSERT_EQ(shortChannel, int32_t(shortHandle) - 1);
    EXPECT_EQ(SourceInt(shortChannel, AL_BUFFERS_QUEUED), 64);
    EXPECT_NEAR(backend.GetMusicDuration(shortHandle), 1000.0f / kRateHz, 1e-4f);

    // 524288 mono samples decode to 1048576 bytes; half way is byte 524288, and progress counts the
    // first buffer played from there. The second half fills 32 buffers exactly; the fill after them starts
    // the music over, so the decoder stands 32 buffers into it.
    const Bytes longMusic = EncodeOggSine(kRateHz, 524288);
    const uint32_t longHandle = OpenMusic(longMusic);
    ASSERT_NE(longHandle, 0u);
    music->SetStreamHandle(longHandle);
    const int32_t channel = backend.PlayMusic(music, 0.5f, true, 1.0f, 0.5f);
    ASSERT_GE(channel, 0);
    EXPECT_TRUE(backend.IsChannelPlaying(channel));
    // (524288 + 16384) / 1048576 is 0.515625: the start at one half plus one buffer of 16384
    // bytes.
    EXPECT_FLOAT_EQ(backend.GetChannelProgress(channel), (524288.0f + 16384.0f) / 1048576.0f);
    // This is where the decoder stands, well ahead of what is heard: 32 buffers of 16384 bytes are
    // 262144 mono samples, about 5.94 s.
    EXPECT_NEAR(backend.GetMusicPosition(longHandle), 32 * 16384.0f / 2.0f / kRateHz, 1e-3f);
    // Repeated updates may refill buffers that were played but must not push the queue beyond its
    // 64.
    for (int i = 0; i < 5; ++i) backend.Update(Vector3(), Vector3(0, 0, -1), Vector3(0, 1, 0));
    EXPECT_LE(SourceInt(channel, AL_BUFFERS_QUEUED), 64);

    // Not Ogg: refused. Sixteen streams in all, the seventeenth refused; closing one frees its slot.
    uint32_t handle = 9;
    const Bytes riff = {'R', 'I', 'F', 'F', 0, 0, 0, 0};
    EXPECT_FALSE(backend.OpenMusicStream(handle, riff.data(), uint32_t(riff.size())));
    EXPECT_EQ(handle, 0u);
    while (streams.size() < AudioBackend_OpenAL::kStreamSlotCount) ASSERT_NE(OpenMusic(shortMusic), 0u);
    EXPECT_EQ(OpenMusic(shortMusic), 0u);
    backend.CloseMusicStream(shortHandle);
    EXPECT_FALSE(backend.IsChannelPlaying(shortChannel));
    // The stream is closed already, so TearDown must not close it again.
    streams.erase(std::find(streams.begin(), streams.end(), shortHandle));
    // With the other fifteen slots in use, the freed one is the only choice, so the same handle
    // comes back.
    EXPECT_EQ(OpenMusic(shortMusic), shortHandle);

    // A handle of a closed or never opened stream plays nothing.
    music->SetStreamHandle(17);
    EXPECT_EQ(backend.PlayMusic(music, 1.0f, true, 1.0f, 0.0f), -1);
}

TEST_F(AudioBackendOpenALTest, MusicOfManyChannelsOrChainedLinksIsQueuedAsStereoOfItsWholeLength) {
    // Each music is shorter than the 64 buffers: the first fill queues it whole, then its beginning again.
    struct Case {
        const char* what;
        std::vector<OggLink> links;
        double seconds;
    };
    // A link lists its channels, rate and frames. In the second case 22050 / 44100 and 11025 /
    // 22050 are half a second each, so the length is summed at each link's own rate.
    const Case cases[] = {
        {"5.1 at 44.1 kHz", {{6, 44100, 20000}}, 20000.0 / 44100},
        {"stereo 44.1 kHz then mono 22.05 kHz", {{2, 44100, 22050}, {1, 22050, 11025}}, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const uint32_t handle = OpenMusic(EncodeChainedOgg(c.links));
        ASSERT_NE(handle, 0u);
        EXPECT_NEAR(backend.GetMusicDuration(handle), c.seconds, 1e-4);
        music->SetStreamHandle(handle);
        ASSERT_GE(backend.PlayMusic(music, 1.0f, true, 1.0f, 0.0f), 0);
        // Looks into the backend's own record, since the bytes queued in a buffer and where it
        // starts in the music are kept there.
        const OpenALBackend::StreamRecord& stream = *OpenALBackend::GetState().streams[handle - 1];
        uint32_t bytes = 0;
        // Stops at the first later buffer that starts at 0, where the looping music begins again;
        // the very first buffer also starts at 0 and is let through.
        for (uint32_t i = 0; i < stream.queuedCount && (i == 0 || stream.bufferStart[i] != 0); ++i) {
            ALint channels = 0, size = 0, rate = 0;
            alGetBufferi(stream.buffers[i], AL_CHANNELS, &channels);
            alGetBufferi(stream.buffers[i], AL_SIZE, &size);
            alGetBufferi(stream.buffers[i], AL_FREQUENCY, &rate);
            EXPECT_EQ(channels, 2) << i;
            // Links of another rate are brought to the rate of the first, so the whole queue has
            // one format.
            EXPECT_EQ(rate, c.links[0].rate) << i;
            EXPECT_EQ(uint32_t(size), stream.bufferLength[i]) << i;
            bytes += stream.bufferLength[i];
        }
        // A frame of two 16-bit channels takes 4 bytes.
        EXPECT_EQ(bytes, ChainedFrames(c.links) * 4);
    }
}

// --- Capture ---

namespace {

// A microphone that refuses chosen rates and delivers a ramp.
class TestCaptureSource : public SNDCaptureSource {
public:
    // Notes the rate even when it refuses it, so a test can check which rates were tried and in
    // what order.
    bool Open(uint32_t rate, uint32_t) override {
        opened.push_back(rate);
        m_isOpen = std::find(refused.begin(), refused.end(), rate) == refused.end();
        return m_isOpen;
    }
    bool IsOpen() const override { return m_isOpen; }
    // A closed source reports nothing, whatever `pending` holds.
    uint32_t GetAvailableSamples() override { return m_isOpen ? pending : 0; }
    // The count must not exceed `pending`, which is unsigned and would wrap around. `next` is
    // never reset, so the ramp runs on from one call to the next.
    void CopySamples(int16_t* out, uint32_t count) override {
        for (uint32_t i = 0; i < count; ++i) out[i] = static_cast<int16_t>(next++);
        pending -= count;
    }
    void Close() override { m_isOpen = false; }

    std::vector<uint32_t> refused;
    std::vector<uint32_t> opened;
    // Set by the test to the number of samples that count as recorded.
    uint32_t pending = 0;
    int next = 0;

private:
    bool m_isOpen = false;
};

}  // namespace

TEST_F(AudioBackendOpenALTest, CaptureFallsBackToTheFirstRateThatOpensAndDeliversItsSamples) {
    ASSERT_TRUE(capabilities.isCaptureSupported);
    TestCaptureSource source;
    source.refused = {11025};
    backend.SetCaptureSource(&source);
    uint32_t rate = 11025;
    ASSERT_TRUE(backend.EnableCapture(true, &rate));
    // The requested 11025 is tried first and refused, then 44100 opens. The rate is passed by
    // pointer so that the caller learns which one it got.
    EXPECT_EQ(rate, 44100u);
    EXPECT_EQ(source.opened, (std::vector<uint32_t>{11025, 44100}));

    uint32_t bytes = 0;
    const uint8_t* data = nullptr;
    // The source is open but has no samples yet, which is reported as false.
    EXPECT_FALSE(backend.GetCapturedSamples(bytes, data));
    source.pending = 3;
    ASSERT_TRUE(backend.GetCapturedSamples(bytes, data));
    // Three samples of two bytes.
    ASSERT_EQ(bytes, 6u);
    const int16_t* samples = reinterpret_cast<const int16_t*>(data);
    EXPECT_EQ(samples[0], 0);
    EXPECT_EQ(samples[2], 2);
    backend.ClearCapturedSamples();
    // The samples have left the source, so nothing remains once the backend's copy is cleared.
    EXPECT_FALSE(backend.GetCapturedSamples(bytes, data));

    // Every rate refused: false.
    source.refused = {8000, 44100, 22050, 11025, 5000};
    rate = 8000;
    EXPECT_FALSE(backend.EnableCapture(true, &rate));
    // A failed attempt leaves the caller's rate as it was.
    EXPECT_EQ(rate, 8000u);
    // Switching capture off succeeds even though no rate could be opened.
    EXPECT_TRUE(backend.EnableCapture(false, &rate));
    EXPECT_FALSE(source.IsOpen());
    // The source is a local object and the backend outlives it, so the pointer must be taken back
    // before the test returns.
    backend.SetCaptureSource(nullptr);
}

TEST_F(AudioBackendOpenALTest, TheReverbIsNotSupported) {
    EXPECT_FALSE(backend.SetReverbPreset(3));
    EXPECT_FALSE(backend.SetReverbPreset(0));
    // Has no result to check; the call just has to be harmless without a reverb.
    backend.SetReverbLevel(0.5f);
    EXPECT_STREQ(backend.GetName(), "OpenAL");
}
