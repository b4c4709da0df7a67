// The scene music over a recording audio backend: the volume fade, crossfades read from the backend's
// channels, a device that plays one music stream at a time, pausing, reverb, the music section laid by hand
// and read back, the scene's update and reinitialization; and the device's channel ids.
#include <gtest/gtest.h>

#include <string>

#include "EngineCore/HighLevel/Scene/SceneSoundManager.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Base/FixtureBytes.h"
#include "EngineCore/LowLevel/Core/Files/File.h"
#include "EngineCore/LowLevel/Core/Text/TempFolder.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"
#include "EngineCore/LowLevel/Sound/SNDMusic.h"
#include "EngineCore/LowLevel/Sound/RecordingAudioBackend.h"
#include "SceneTestSupport.h"

using namespace Nalvora::EngineCore;
using TestFixtures::FileBytes;

namespace {

class SceneSoundManagerTest : public SceneTestSupport::SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        ASSERT_TRUE(folder.IsValid());
        kernel->SetHomePath(String((folder.Root() + "/").c_str()));
        device = kernel->GetSoundDevice();
        ASSERT_NE(device, nullptr);
        backend.isSuspendSupported = true;
        device->SetBackendForTests(&backend);
        device->Initialize();
        ASSERT_TRUE(device->IsInitialized());
        for (const char* name : {"A", "B", "C"}) {
            Resource* music = kernel->GetResourceFactory()->CreateResource(kResourceTypeMusic, String(name));
            ASSERT_NE(music, nullptr);
            musics.push_back(static_cast<SNDMusic*>(music));
        }
        for (int i = 0; i < 3; ++i) sound.SetMusic(i, musics[static_cast<size_t>(i)]);
    }
    void TearDown() override {
        sound.Clear();
        for (SNDMusic* music : musics) music->Release();
        device->Shutdown();
        device->SelectBackend(kSNDBackendDefault);
        kernel->SetHomePath(String());
        SceneFixture::TearDown();
    }

    // The gain of the channel, or -1 when the id is stale.
    float Gain(int32_t channel) const {
        return device->IsSoundPlaying(channel) ? backend.channels[channel & 0xFF].gain : -1.0f;
    }
    const SoundTestSupport::RecordingAudioBackend::Channel& Channel(int32_t id) const {
        return backend.channels[id & 0xFF];
    }
    // Plays music A and brings the volume to 1 (0.5 s of updates).
    void PlayAtFullVolume() {
        sound.PlayMusic(0, 0.0f, 0.0f);
        for (int i = 0; i < 5; ++i) sound.Update(0.1f);
        ASSERT_FLOAT_EQ(sound.GetMusicVolume(), 1.0f);
    }
    std::string Saved(const SceneSoundManager& manager) {
        const std::string path = folder.Path("music.bin");
        File file;
        if (!file.OpenForSave(path.c_str(), true, 64)) return "<not opened>";
        manager.Save(file);
        file.Close();
        return folder.Read("music.bin");
    }
    void LoadSection(SceneSoundManager& manager, const std::string& bytes) {
        ASSERT_TRUE(folder.Write("section.bin", bytes));
        File file;
        ASSERT_TRUE(file.OpenForLoad(folder.Path("section.bin").c_str(), true));
        EXPECT_TRUE(manager.Load(file));
        EXPECT_FALSE(file.HasReadFailed());
        file.Close();
    }

    TestFixtures::TempFolder folder;
    SoundTestSupport::RecordingAudioBackend backend;
    SNDDevice* device = nullptr;
    std::vector<SNDMusic*> musics;
    SceneSoundManager sound;
};

}  // namespace

TEST_F(SceneSoundManagerTest, TheVolumeRisesOverHalfASecondAndAStopFadesOut) {
    // The switch to A happens at the first update (the channel still silent); the volume ramps 0.2 per
    // 0.1 s and reaches the channel from the next update on.
    sound.PlayMusic(0, 0.0f, 0.0f);
    EXPECT_TRUE(sound.IsCrossfading());
    const int32_t channel = sound.GetIncomingChannel();
    ASSERT_NE(channel, -1);
    EXPECT_EQ(Gain(channel), 0.0f);
    for (int frame = 1; frame <= 5; ++frame) {
        sound.Update(0.1f);
        EXPECT_FLOAT_EQ(sound.GetMusicVolume(), 0.2f * frame) << frame;
        EXPECT_FLOAT_EQ(Gain(channel), frame == 1 ? 0.0f : 0.2f * frame) << frame;
    }
    EXPECT_EQ(sound.GetCurrentMusic(), musics[0]);
    EXPECT_EQ(sound.GetCurrentChannel(), channel);
    sound.Update(0.1f);
    EXPECT_FLOAT_EQ(Gain(channel), 1.0f);

    // Playing the incoming music again changes nothing.
    sound.PlayMusic(0, 3.0f, 0.0f);
    EXPECT_FALSE(sound.IsCrossfading());

    // A stop with a 2 s fade: the channel falls as 1 - t / 2, then stops, and the manager is idle.
    sound.PlayMusic(-1, 2.0f, 0.0f);
    for (int frame = 0; frame < 4; ++frame) {
        sound.Update(0.5f);
        EXPECT_FLOAT_EQ(Gain(channel), 1.0f - 0.25f * frame) << frame;
    }
    sound.Update(0.5f);
    EXPECT_EQ(Gain(channel), -1.0f);
    EXPECT_EQ(sound.GetCurrentMusic(), nullptr);
    EXPECT_EQ(sound.GetCurrentChannel(), -1);
    EXPECT_FALSE(sound.IsCrossfading());
    EXPECT_EQ(backend.PlayingCount(), 0u);
    sound.PlayMusic(-1, 1.0f, 0.0f);  // stopping while idle
    EXPECT_FALSE(sound.IsCrossfading());

    // A volume change with no fade time takes effect at the next update.
    sound.SetMusicVolume(0.5f, 0.0f);
    sound.Update(0.01f);
    EXPECT_EQ(sound.GetMusicVolume(), 0.5f);
}

TEST_F(SceneSoundManagerTest, ANewPlayMidCrossfadeStopsTheFirstIncomingChannel) {
    PlayAtFullVolume();
    const int32_t a = sound.GetCurrentChannel();
    sound.PlayMusic(1, 2.0f, 0.5f);
    const int32_t b = sound.GetIncomingChannel();
    ASSERT_NE(b, -1);
    EXPECT_EQ(Channel(b).progress, 0.5f);
    sound.Update(1.0f);  // t = 0
    sound.Update(1.0f);  // t = 0.5
    EXPECT_FLOAT_EQ(Gain(a), 0.5f);
    EXPECT_FLOAT_EQ(Gain(b), 0.5f);

    // Pausing mid-crossfade pauses only the incoming channel.
    sound.SetMusicPaused(true);
    EXPECT_TRUE(Channel(b).isPaused);
    EXPECT_FALSE(Channel(a).isPaused);
    sound.SetMusicPaused(false);
    EXPECT_FALSE(Channel(b).isPaused);
    EXPECT_EQ(sound.GetMusicPlaybackProgress(), 0.5f);  // the incoming channel's

    sound.PlayMusic(2, 2.0f, 0.0f);
    EXPECT_EQ(Gain(b), -1.0f);  // stopped at once
    const int32_t c = sound.GetIncomingChannel();
    EXPECT_EQ(Gain(c), 0.0f);
    EXPECT_EQ(sound.GetIncomingMusic(), musics[2]);
    sound.Update(0.1f);  // the crossfade starts over: A back at the full volume
    EXPECT_FLOAT_EQ(Gain(a), 1.0f);
    EXPECT_EQ(backend.PlayingCount(), 2u);

    // Reset stops both and keeps the table, the reverb level and the preset.
    sound.SetReverbLevel(0.3f);
    sound.Reset();
    EXPECT_EQ(backend.PlayingCount(), 0u);
    EXPECT_EQ(sound.GetMusicCount(), 3u);
    EXPECT_EQ(sound.GetReverbLevel(), 0.3f);
    EXPECT_EQ(sound.GetMusicVolume(), 0.0f);
    EXPECT_EQ(musics[1]->GetReferenceCount(), 2u);  // the test's and the table's
}

TEST_F(SceneSoundManagerTest, WithOneMusicStreamTheNewMusicStartsAtTheSwitch) {
    device->Shutdown();
    backend.maxMusicStreams = 1;
    device->Initialize();
    PlayAtFullVolume();
    const int32_t a = sound.GetCurrentChannel();
    sound.PlayMusic(1, 1.0f, 0.7f);
    EXPECT_EQ(sound.GetIncomingChannel(), -1);
    sound.Update(0.5f);
    sound.Update(0.5f);
    EXPECT_FLOAT_EQ(Gain(a), 0.5f);
    sound.Update(0.5f);  // the switch: B starts at the music volume, from its beginning
    EXPECT_EQ(Gain(a), -1.0f);
    const int32_t b = sound.GetCurrentChannel();
    ASSERT_NE(b, -1);
    EXPECT_EQ(Channel(b).music, musics[1]);
    EXPECT_EQ(Gain(b), 1.0f);
    EXPECT_EQ(Channel(b).progress, 0.0f);
}

TEST_F(SceneSoundManagerTest, ReverbGoesToTheDeviceAndARefusedPresetKeepsTheOldOne) {
    sound.SetReverbLevel(0.4f);
    EXPECT_EQ(backend.reverbLevel, 0.0f);
    sound.Update(0.1f);
    EXPECT_EQ(backend.reverbLevel, 0.4f);
    EXPECT_FALSE(sound.SetReverbPreset(3));
    EXPECT_EQ(sound.GetReverbPreset(), 0);
    EXPECT_TRUE(sound.SetReverbPreset(0));  // the stored preset, without the device
    EXPECT_EQ(sound.GetSpectrumLevel(440.0f), 0.0f);
}

TEST_F(SceneSoundManagerTest, MusicIndicesSurviveASaveAndALoad) {
    // Keys 0 and 2: the hole is an empty name, so the indices come back as they were.
    sound.RemoveMusic(1);
    FileBytes expected;
    expected.U8(1).U32(3).Str("A").Str("").Str("C");
    EXPECT_EQ(Saved(sound), expected.Get());
    SceneSoundManager loaded;
    LoadSection(loaded, Saved(sound));
    ASSERT_EQ(loaded.GetMusicCount(), 2u);
    EXPECT_EQ(loaded.GetMusic(0), musics[0]);
    EXPECT_EQ(loaded.GetMusic(2), musics[2]);
    EXPECT_EQ(loaded.GetMusic(1), nullptr);

    // A copy keeps the keys; renumbering closes the hole.
    SceneSoundManager copy;
    copy.CopyFrom(loaded);
    EXPECT_EQ(copy.GetMusicIndexAt(1), 2);
    EXPECT_EQ(copy.RenumberMusics(), 2u);
    EXPECT_EQ(copy.GetMusic(1), musics[2]);
    EXPECT_EQ(copy.GetMusicIndexAt(2), -1);

    // A section written by hand: an unknown name leaves a hole, a music file on disk is loaded, and a count
    // beyond the bytes reads the names that are there.
    ASSERT_TRUE(folder.MakeFolder("Resources"));
    ASSERT_TRUE(folder.MakeFolder("Resources/Musics"));
    ASSERT_TRUE(folder.Write("Resources/Musics/Disk.mus", "not an ogg stream"));
    FileBytes hand;
    hand.U8(7).U32(0x10000000u).Str("B").Str("Missing").Str("Disk");
    SceneSoundManager fromHand;
    LoadSection(fromHand, hand.Get());
    ASSERT_EQ(fromHand.GetMusicCount(), 2u);
    EXPECT_EQ(fromHand.GetMusic(0), musics[1]);
    ASSERT_NE(fromHand.GetMusic(2), nullptr);
    EXPECT_EQ(fromHand.GetMusic(2)->GetData().GetSize(), 17u);
    EXPECT_EQ(fromHand.GetMusic(2)->GetDuration(), 0.0f);
    ResourceRefArray refs;
    EXPECT_TRUE(fromHand.SearchReferencedResources(kResourceTypeAll, refs, false));
    ASSERT_EQ(refs.GetCount(), 2u);
    EXPECT_EQ(std::string(refs[1].name.GetBuffer()), "Disk");
    EXPECT_FALSE(fromHand.SearchReferencedResources(kResourceTypeTexture, refs, false));
}

TEST_F(SceneSoundManagerTest, TheSceneStepsItsMusicEvenPausedAndReinitializationResetsIt) {
    SceneSoundManager* own = scene->GetSoundManager();
    ASSERT_NE(own, nullptr);
    own->SetMusic(0, musics[0]);
    own->PlayMusic(0, 0.0f, 0.0f);
    scene->Update(0.1f, -1);
    EXPECT_FLOAT_EQ(own->GetMusicVolume(), 0.2f);
    scene->SetPaused(true);
    scene->Update(0.1f, -1);
    EXPECT_FLOAT_EQ(own->GetMusicVolume(), 0.4f);
    EXPECT_EQ(backend.PlayingCount(), 1u);
    scene->Reinitialize();
    EXPECT_EQ(backend.PlayingCount(), 0u);
    EXPECT_EQ(own->GetCurrentMusic(), nullptr);
    EXPECT_EQ(own->GetMusicCount(), 1u);
}

TEST_F(SceneSoundManagerTest, DeviceChannelIdsGoStaleWhenTheirChannelStops) {
    device->SetMusicVolume(0.5f);
    const int32_t first = device->PlayMusic(musics[0], 0.8f, true, 1.0f, 0.0000001f);
    ASSERT_GE(first, 0);
    EXPECT_FLOAT_EQ(Gain(first), 0.4f);
    EXPECT_EQ(device->GetSoundPlaybackProgress(first), 0.0f);
    EXPECT_TRUE(device->StopSound(first));
    EXPECT_FALSE(device->StopSound(first));
    const int32_t second = device->PlayMusic(musics[0], 1.0f, true, 1.0f, 0.0f);
    EXPECT_EQ(second & 0xFF, first & 0xFF);  // the same slot, another serial
    EXPECT_NE(second, first);
    EXPECT_FALSE(device->PauseSound(first, true));
    device->SetMusicChannelVolume(first, 1.0f);
    EXPECT_FLOAT_EQ(Gain(second), 0.5f);

    // A suspended device starts nothing and leaves gains alone; Reset stops every channel.
    device->Suspend(true);
    EXPECT_EQ(device->PlayMusic(musics[1], 1.0f, true, 1.0f, 0.0f), -1);
    device->SetMusicChannelVolume(second, 0.1f);
    device->Suspend(false);
    EXPECT_FLOAT_EQ(Gain(second), 0.5f);
    EXPECT_EQ(device->PlayMusic(nullptr, 1.0f, true, 1.0f, 0.0f), -1);
    for (int32_t i = 1; i < backend.kSlotCount; ++i) device->PlayMusic(musics[1], 1.0f, true, 1.0f, 0.0f);
    EXPECT_EQ(device->PlayMusic(musics[1], 1.0f, true, 1.0f, 0.0f), -1);  // every channel plays
    device->Reset();
    EXPECT_EQ(backend.PlayingCount(), 0u);
    EXPECT_EQ(musics[1]->GetReferenceCount(), 2u);
}
