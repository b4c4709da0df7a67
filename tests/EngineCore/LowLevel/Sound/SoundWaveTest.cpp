// What the listener hears: the sound device plays through OpenAL's wave output, which writes the mix to a
// WAV file (16-bit stereo, 44100 Hz), and the file is measured: the frequency of a 440 Hz sample, the level
// of the same sample at half the volume, and silence after a pause and resume of everything.
//
// OpenAL reads its configuration once per process, so this suite needs a process of its own (as CTest runs
// it); in a process that opened another output first it is skipped.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "EngineCore/LowLevel/Core/Text/TempFolder.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"
#include "EngineCore/LowLevel/Sound/SNDSound.h"
#include "SoundTestSupport.h"
#include "Support/EventWait.h"

using namespace Nalvora::EngineCore;
using namespace SoundTestSupport;

namespace {

constexpr uint32_t kRate = 44100;
constexpr int kSilence = 200;  // above the output's dither

// A stretch of the left channel louder than the silence around it, in frames.
struct Segment {
    size_t begin, end;
};

std::vector<Segment> FindSounds(const std::vector<int16_t>& left) {
    std::vector<Segment> segments;
    const size_t kGap = kRate / 20;  // 50 ms of silence separates two sounds
    size_t last = 0;
    bool isOpen = false;
    for (size_t i = 0; i < left.size(); ++i) {
        if (std::abs(int(left[i])) <= kSilence) continue;
        if (!isOpen || i - last > kGap) {
            segments.push_back({i, i + 1});
            isOpen = true;
        }
        segments.back().end = i + 1;
        last = i;
    }
    return segments;
}

class SoundWave : public ::testing::Test {
protected:
    // OpenAL reads its configuration once per process: the folder it names lives as long, for a repetition of the
    // suite to write its output there again.
    static void SetUpTestSuite() {
        std::ofstream conf(Folder()->Path("alsoft.conf"));
        conf << "[general]\nfrequency = 44100\nchannels = stereo\nsample-type = int16\n"
             << "[wave]\nfile = " << Folder()->Path("mix.wav") << "\n";
        conf.close();
        setenv("ALSOFT_CONF", Folder()->Path("alsoft.conf").c_str(), 1);
        setenv("ALSOFT_DRIVERS", "wave", 1);
    }
    static TestFixtures::TempFolder* Folder() {
        static TestFixtures::TempFolder folder;
        return &folder;
    }

    // The frames the wave output has written into the mix so far.
    static size_t MixedFrames() { return ReadWave(Folder()->Path("mix.wav")).samples.size() / 2; }
    // Waits until the wave output has mixed `seconds` more.
    static void WaitForMix(double seconds) {
        const size_t target = MixedFrames() + static_cast<size_t>(seconds * kRate);
        ASSERT_TRUE(TestFixtures::WaitUntil([target] { return MixedFrames() >= target; }, nullptr,
                                            std::chrono::milliseconds(10)));
    }
    // Waits until the sound has ended, then until the mix holds `extra` seconds more.
    void WaitForEnd(int32_t id, double extra) {
        ASSERT_TRUE(TestFixtures::WaitUntil([&] { return !device.IsSoundPlaying(id); }));
        WaitForMix(extra);
    }

    SNDDevice device;
};

}  // namespace

TEST_F(SoundWave, A440HertzSampleIsHeardAtItsFrequencyAndHalfTheVolumeSixDecibelsLower) {
    device.Initialize();
    ASSERT_TRUE(device.IsInitialized());
    // The wave output creates its file when the device opens.
    if (access(Folder()->Path("mix.wav").c_str(), F_OK) != 0) {
        device.Shutdown();
        GTEST_SKIP() << "OpenAL already chose another output in this process";
    }
    Resource* made = nullptr;
    ASSERT_TRUE(SNDSound::Create(&made));
    SNDSound* sound = static_cast<SNDSound*>(made);
    const std::vector<int16_t> sine = Sine(440.0, kRate, kRate * 3 / 10, 0.5);
    uint32_t handle = 0;
    ASSERT_TRUE(device.CreateSampleBuffer(handle, "sine", sine.data(), uint32_t(sine.size() * 2), true, 1, kRate));
    sound->SetSampleBuffer(handle, device.GetSampleDuration(handle));
    EXPECT_NEAR(sound->GetDuration(), 0.3f, 1e-4f);

    const int32_t loud = device.PlaySound(sound, 0.5f, false, 1.0f, 0.0f, false, nullptr, nullptr, 0.0f, 1.0f);
    ASSERT_GE(loud, 0);
    WaitForEnd(loud, 0.15);
    const int32_t quiet = device.PlaySound(sound, 0.25f, false, 1.0f, 0.0f, false, nullptr, nullptr, 0.0f, 1.0f);
    ASSERT_GE(quiet, 0);
    WaitForEnd(quiet, 0.15);
    // Both have ended: resuming everything must not play them again.
    EXPECT_TRUE(device.PauseAllSounds(true));
    EXPECT_TRUE(device.PauseAllSounds(false));
    WaitForMix(0.5);
    device.DestroySampleBuffer(handle);
    device.Shutdown();
    sound->Release();

    const WaveFile wave = ReadWave(Folder()->Path("mix.wav"));
    ASSERT_EQ(wave.rate, kRate);
    ASSERT_EQ(wave.channelCount, 2u);
    std::vector<int16_t> left;
    for (size_t i = 0; i < wave.samples.size(); i += 2) left.push_back(wave.samples[i]);
    const std::vector<Segment> sounds = FindSounds(left);
    ASSERT_EQ(sounds.size(), 2u);

    // Frequency from the zero crossings of the first sound.
    const Segment& first = sounds[0];
    int crossings = 0;
    for (size_t i = first.begin + 1; i < first.end; ++i) crossings += (left[i - 1] < 0) != (left[i] < 0) ? 1 : 0;
    const double seconds = double(first.end - first.begin) / kRate;
    EXPECT_NEAR(crossings / 2.0 / seconds, 440.0, 5.0);
    EXPECT_NEAR(seconds, 0.3, 0.02);

    auto peak = [&left](const Segment& s) {
        int value = 0;
        for (size_t i = s.begin; i < s.end; ++i) value = std::max(value, std::abs(int(left[i])));
        return value;
    };
    const double decibels = 20.0 * std::log10(double(peak(sounds[1])) / double(peak(sounds[0])));
    EXPECT_NEAR(decibels, -6.0, 0.5);
}
