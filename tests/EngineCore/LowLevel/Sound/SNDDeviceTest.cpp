// The sound device over a recording backend: channel ids and their guards, the disabled and suspended
// device, gains and mute, spatialization, the lifecycle calls, the captured samples' activity level, and the
// plug-in backend table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineCore/Kernel/ResourceTestBasics.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"
#include "EngineCore/LowLevel/Sound/SNDSound.h"
#include "RecordingAudioBackend.h"

using namespace Nalvora::EngineCore;
using SoundTestSupport::RecordingAudioBackend;
using ResourceTestSupport::LogRecorder;

namespace {

class SNDDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        Resource* made = nullptr;
        ASSERT_TRUE(SNDSound::Create(&made));
        sound = static_cast<SNDSound*>(made);
        device.SetBackendForTests(&backend);
    }
    void TearDown() override { sound->Release(); }

    // The four spatial settings of a channel.
    void MoveInSpace(int32_t id) {
        device.SetSoundPosition(id, &place);
        device.SetSoundVelocity(id, &place);
        device.SetSoundRolloffFactor(id, 1.0f);
        device.SetSoundReferenceDistance(id, 1.0f);
    }
    int32_t Play(float volume = 1.0f) {
        return device.PlaySound(sound, volume, false, 1.0f, 0.0f, true, &place, &place, 1.0f, 1.0f);
    }

    RecordingAudioBackend backend;
    SNDDevice device;
    SNDSound* sound = nullptr;
    Vector3 place = Vector3(1.0f, 2.0f, 3.0f);
};

}  // namespace

TEST_F(SNDDeviceTest, AnIdStaysCurrentOnlyUntilItsSlotIsReused) {
    device.Initialize();
    ASSERT_TRUE(device.IsInitialized());
    backend.forcedSlot = 20;
    const int32_t first = Play();
    const int32_t second = Play();
    EXPECT_EQ(first, 0x114);
    EXPECT_EQ(second, 0x214);

    // Every channel operation refuses the old id and leaves slot 20 as the new sound set it.
    backend.channels[20].progress = 0.25f;
    EXPECT_FALSE(device.IsSoundPlaying(first));
    EXPECT_FALSE(device.IsSoundPaused(first));
    EXPECT_EQ(device.GetSoundPlaybackProgress(first), 0.0f);
    EXPECT_FALSE(device.PauseSound(first, true));
    device.SetSoundPlaybackProgress(first, 0.9f);
    device.SetSoundChannelVolume(first, 0.1f);
    device.SetMusicChannelVolume(first, 0.1f);
    device.SetSoundPitch(first, 3.0f);
    device.SetSoundLooping(first, true);
    device.SetSoundPosition(first, &place);
    device.SetSoundVelocity(first, &place);
    device.SetSoundRolloffFactor(first, 2.0f);
    device.SetSoundReferenceDistance(first, 2.0f);
    EXPECT_FALSE(device.StopSound(first));
    const RecordingAudioBackend::Channel& slot = backend.channels[20];
    EXPECT_TRUE(slot.isPlaying);
    EXPECT_FALSE(slot.isPaused);
    EXPECT_FALSE(slot.isLooping);
    EXPECT_EQ(slot.progress, 0.25f);
    EXPECT_EQ(slot.gain, 1.0f);
    EXPECT_EQ(slot.pitch, 1.0f);
    EXPECT_EQ(backend.positionCalls, 0);

    // The current id reaches the slot; once stopped it is refused too.
    EXPECT_TRUE(device.IsSoundPlaying(second));
    device.SetSoundPitch(second, 2.0f);
    EXPECT_EQ(slot.pitch, 2.0f);
    EXPECT_TRUE(device.StopSound(second));
    EXPECT_FALSE(device.StopSound(second));

    // Negative ids, and ids freed by StopAllSounds, are refused even when the slot plays again.
    backend.forcedSlot = -1;
    const int32_t third = Play();
    ASSERT_GE(third, 0);
    for (int32_t id : {-1, -0x114, static_cast<int32_t>(0x80000014u)}) EXPECT_FALSE(device.IsSoundPlaying(id)) << id;
    EXPECT_TRUE(device.StopAllSounds());
    backend.channels[third & 0xFF].isPlaying = true;
    EXPECT_FALSE(device.IsSoundPlaying(third));
    // A slot past the table from the backend is no id.
    backend.forcedSlot = 300;
    EXPECT_EQ(Play(), -1);
}

TEST_F(SNDDeviceTest, ADisabledOrSuspendedDeviceRefusesEveryCall) {
    // Not initialized: nothing plays, gains are not even stored, the backend hears nothing.
    EXPECT_EQ(Play(), -1);
    device.SetMasterVolume(0.2f);
    device.SetSoundVolume(0.2f);
    device.SetMusicVolume(0.2f);
    EXPECT_EQ(device.GetMasterVolume(), 0.5f);
    EXPECT_EQ(device.GetSoundVolume(), 1.0f);
    EXPECT_EQ(device.GetMusicVolume(), 1.0f);
    EXPECT_FALSE(device.StopAllSounds());
    EXPECT_TRUE(backend.calls.empty());
    EXPECT_TRUE(backend.masterVolumes.empty());

    // A refused initialization leaves it disabled; the next one may succeed.
    backend.initResult = false;
    device.Initialize();
    EXPECT_FALSE(device.IsInitialized());
    backend.initResult = true;
    backend.isSuspendSupported = true;
    device.Initialize();
    ASSERT_TRUE(device.IsInitialized());
    EXPECT_FALSE(device.SelectBackend(kSNDBackendNone));
    EXPECT_FALSE(device.SelectBackend(7));
    EXPECT_EQ(device.GetSelectedBackend(), kSNDBackendDefault);

    // Suspended: every id is refused until the device resumes.
    const int32_t id = Play();
    ASSERT_GE(id, 0);
    LogRecorder log;
    device.Suspend(true);
    EXPECT_TRUE(device.IsSuspended());
    EXPECT_FALSE(device.IsSoundPlaying(id));
    EXPECT_EQ(Play(), -1);
    device.Mute(true);
    EXPECT_FALSE(device.IsMuted());
    device.Suspend(false);
    EXPECT_TRUE(device.IsSoundPlaying(id));
    ASSERT_EQ(log.Get().size(), 2u);
    EXPECT_EQ(log.Get()[0].text, "Audio device suspended");
    EXPECT_EQ(log.Get()[1].text, "Audio device resumed");
    EXPECT_EQ(log.Get()[0].category, kLogCategorySound);
    EXPECT_EQ(backend.CountCalls("Suspend(on)"), 1u);
    EXPECT_EQ(backend.CountCalls("Suspend(off)"), 1u);
}

TEST_F(SNDDeviceTest, GainsAreClampedAndMuteHoldsTheMasterGainBack) {
    device.Initialize();
    device.Mute(true);
    device.SetMasterVolume(1.7f);
    EXPECT_EQ(device.GetMasterVolume(), 1.0f);
    ASSERT_EQ(backend.masterVolumes, std::vector<float>{0.0f});  // muting; not told while muted
    device.Mute(false);
    EXPECT_EQ(backend.masterVolumes, (std::vector<float>{0.0f, 1.0f}));
    device.SetMasterVolume(-3.0f);
    EXPECT_EQ(backend.masterVolumes.back(), 0.0f);

    // The sound and music gains multiply what starts afterwards and each channel volume change.
    device.SetSoundVolume(0.5f);
    device.SetMusicVolume(2.0f);
    EXPECT_EQ(device.GetMusicVolume(), 1.0f);
    const int32_t id = Play(0.8f);
    EXPECT_FLOAT_EQ(backend.lastPlayGain, 0.4f);
    device.SetSoundChannelVolume(id, 0.5f);
    EXPECT_FLOAT_EQ(backend.channels[id & 0xFF].gain, 0.25f);
    device.SetMusicVolume(0.25f);
    device.SetMusicChannelVolume(id, 1.0f);
    EXPECT_FLOAT_EQ(backend.channels[id & 0xFF].gain, 0.25f);
    device.SetAllSoundsVolume(0.7f);
    EXPECT_FLOAT_EQ(backend.channels[id & 0xFF].gain, 0.7f);
}

TEST_F(SNDDeviceTest, WithSpatializationOffNoPositionReachesTheBackend) {
    device.Initialize();
    device.EnableSpatialization(false);
    const int32_t id = Play();
    EXPECT_FALSE(backend.lastPlayHadPosition);
    EXPECT_FALSE(backend.lastPlayHadVelocity);
    MoveInSpace(id);
    EXPECT_EQ(backend.positionCalls, 0);

    device.EnableSpatialization(true);
    Play();
    EXPECT_TRUE(backend.lastPlayHadPosition);
    EXPECT_TRUE(backend.lastPlayHadVelocity);
    MoveInSpace(id);
    EXPECT_EQ(backend.positionCalls, 4);
}

TEST(SNDDeviceSpatialization, GainAndDistanceFollowTheInverseDistanceLaw) {
    const struct {
        float distance, rolloff, reference, gain;
    } cases[] = {
        {2.0f, 1.0f, 5.0f, 1.0f},           // inside the reference distance
        {15.0f, 1.0f, 5.0f, 5.0f / 15.0f},  //
        {15.0f, 0.0f, 5.0f, 1.0f},          // no rolloff
        {25.0f, 2.0f, 5.0f, 5.0f / 45.0f},  //
    };
    for (const auto& c : cases) {
        EXPECT_FLOAT_EQ(SNDDevice::ComputeSpatializationGain(c.distance, c.rolloff, c.reference), c.gain) << c.distance;
        if (c.rolloff > 0.0f && c.distance > c.reference) {
            EXPECT_NEAR(SNDDevice::ComputeSpatializationDistance(c.gain, c.rolloff, c.reference), c.distance, 1e-3f);
        }
    }
}

TEST_F(SNDDeviceTest, ResetAndShutdownCloseWhatTheGameOpened) {
    device.Initialize();
    const int32_t id = Play();
    device.SetReverbLevel(0.6f);
    EXPECT_EQ(backend.reverbLevel, 0.6f);
    EXPECT_EQ(device.Reset(), 0);
    EXPECT_FALSE(device.IsSoundPlaying(id));
    EXPECT_EQ(backend.reverbLevel, 0.0f);
    EXPECT_EQ(backend.calls, (std::vector<std::string>{"Init", "StopAll", "EnableCapture(off)", "SetReverbPreset(0)"}));

    // The per-frame step places the listener; a shut-down device neither updates nor shuts down twice.
    device.Update(place, Vector3(0.0f, 0.0f, -1.0f), Vector3(0.0f, 1.0f, 0.0f));
    EXPECT_EQ(backend.listenerPosition.z, 3.0f);
    EXPECT_TRUE(device.Shutdown());
    EXPECT_FALSE(device.IsInitialized());
    EXPECT_TRUE(device.Shutdown());
    device.Update(place, place, place);
    EXPECT_EQ(backend.updateCount, 1u);
    EXPECT_EQ(backend.CountCalls("Shutdown"), 1u);
    EXPECT_EQ(backend.calls.back(), "Shutdown");
}

// Every frame the backend answers with captured samples sets the activity level to their peak, a frame
// answered with none to 0; a frame without an answer keeps it.
TEST_F(SNDDeviceTest, EachAnsweredCaptureSetsTheActivityLevelAndAnEmptyOneZeroesIt) {
    device.Initialize();
    const auto frame = [&] { device.Update(place, Vector3(0.0f, 0.0f, -1.0f), Vector3(0.0f, 1.0f, 0.0f)); };
    const std::vector<uint8_t> halfScale = {0x00, 0x40, 0x00, 0x00};  // 16384, 0
    backend.capturing = true;
    backend.captured = halfScale;
    frame();
    EXPECT_FLOAT_EQ(device.GetMicrophoneActivityLevel(), 0.5f);
    EXPECT_TRUE(backend.captured.empty()) << "cleared once taken";
    frame();
    EXPECT_EQ(device.GetMicrophoneActivityLevel(), 0.0f) << "answered with no samples";
    backend.captured = halfScale;
    frame();
    backend.capturing = false;
    frame();
    EXPECT_FLOAT_EQ(device.GetMicrophoneActivityLevel(), 0.5f) << "no answer";
}

// --- Plug-in backends ---

namespace {

std::vector<std::string>& PluginCalls() {
    static std::vector<std::string> calls;
    return calls;
}

class NamedBackend : public SNDDevice::PluginBackend {
public:
    NamedBackend(std::string name, bool activates) : m_name(std::move(name)), m_activates(activates) {}
    const char* GetName() override { return m_name.c_str(); }
    bool Activate() override {
        PluginCalls().push_back("activate " + m_name);
        return m_activates;
    }
    void Deactivate() override { PluginCalls().push_back("deactivate " + m_name); }

private:
    std::string m_name;
    bool m_activates;
};

}  // namespace

TEST(SNDDevicePlugins, EightBackendsAreKeptAndTheFirstIsActivated) {
    std::vector<NamedBackend> named;
    for (int i = 0; i < 9; ++i) named.emplace_back("B" + std::to_string(i), i != 3);
    std::vector<SNDDevice::PluginBackend*> offered{nullptr};  // skipped
    for (NamedBackend& backend : named) offered.push_back(&backend);
    SNDDevice device;
    PluginCalls().clear();
    LogRecorder log;

    for (SNDDevice::PluginBackend* backend : offered) device.RegisterPluginBackend(backend);
    EXPECT_EQ(device.GetPluginBackendCount(), 8u);
    EXPECT_STREQ(device.GetPluginBackendName(7), "B7");
    EXPECT_STREQ(device.GetPluginBackendName(8), "");
    EXPECT_EQ(device.GetActivePluginBackend(), &named[0]);
    EXPECT_EQ(PluginCalls(), std::vector<std::string>{"activate B0"});
    const std::vector<std::string> warnings = log.Warnings();
    EXPECT_EQ(warnings, std::vector<std::string>{"Failed to register audio backend: B8"});

    // A backend that refuses to activate leaves none active; another name activates.
    PluginCalls().clear();
    EXPECT_FALSE(device.SelectPluginBackend("B3"));
    EXPECT_EQ(device.GetActivePluginBackend(), nullptr);
    EXPECT_TRUE(device.SelectPluginBackend("B5"));
    EXPECT_EQ(PluginCalls(), (std::vector<std::string>{"deactivate B0", "activate B3", "activate B5"}));
    EXPECT_TRUE(device.SelectPluginBackend(""));
    EXPECT_EQ(device.GetActivePluginBackend(), nullptr);
    ASSERT_TRUE(device.SelectPluginBackend("B5"));

    // Unregistering deactivates the active one and empties the table.
    PluginCalls().clear();
    device.UnregisterAllPluginBackends();
    EXPECT_EQ(PluginCalls(), std::vector<std::string>{"deactivate B5"});
    EXPECT_EQ(device.GetPluginBackendCount(), 0u);
    for (SNDDevice::PluginBackend* backend : offered) device.RegisterPluginBackend(backend);
    ASSERT_EQ(device.GetActivePluginBackend(), &named[0]);
    for (SNDDevice::PluginBackend* backend : offered) device.UnregisterPluginBackend(backend);
    EXPECT_EQ(device.GetPluginBackendCount(), 0u);
    EXPECT_EQ(device.GetActivePluginBackend(), nullptr);
}
