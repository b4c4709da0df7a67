// Sound and music resources loaded by the resource factory from a data root in a temporary folder and played
// by the Kernel's sound device on OpenAL's null output: the big-file warning, Ogg Vorbis sounds decoded on
// their own thread and waited for by a play, sounds that decode to nothing, musics streamed from their kept
// file (and played by the scene music), and loads on a disabled device.
#include <AL/al.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineCore/HighLevel/Scene/SceneSoundManager.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceTestBasics.h"
#include "EngineCore/LowLevel/Core/Text/TempFolder.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"
#include "EngineCore/LowLevel/Sound/SNDMusic.h"
#include "EngineCore/LowLevel/Sound/SNDSound.h"
#include "SoundTestSupport.h"
#include "Support/EventWait.h"

using namespace Nalvora::EngineCore;
using namespace SoundTestSupport;
using ResourceTestSupport::LogRecorder;

namespace {

// Tests state their lengths as fractions of this rate, so kResourceRate / 2 samples make a sound
// of 0.5 seconds and kResourceRate * 2 a music of 2 seconds.
constexpr uint32_t kResourceRate = 44100;

// Each test runs on a Kernel whose home path is its own temporary folder. Sounds go to
// Resources/Sounds with the ending .snd, musics to Resources/Musics with .mus, and both are then
// loaded by bare name.
class SNDResourceTest : public ::testing::Test {
protected:
    // Runs once, ahead of the first SetUp, so the output is already chosen when a device is
    // initialized.
    static void SetUpTestSuite() { UseNullOutput(); }
    void SetUp() override {
        kernel = Kernel::GetInstance();
        ASSERT_TRUE(kernel->Init(1));
        ASSERT_TRUE(folder.IsValid());
        // The parent folder is listed before its two subfolders, so each is made inside one that
        // exists.
        for (const char* path : {"Resources", "Resources/Sounds", "Resources/Musics"}) ASSERT_TRUE(folder.MakeFolder(path));
        kernel->SetHomePath(String((folder.Root() + "/").c_str()));
        factory = kernel->GetResourceFactory();
        device = kernel->GetSoundDevice();
        device->Initialize();
        ASSERT_TRUE(device->IsInitialized());
    }
    void TearDown() override {
        // Pending decodes are polled while the device and the factory are still up. The Kernel is
        // a shared instance, so its home path is cleared as well, and the next test does not start
        // with this test's folder.
        factory->UpdatePendingResources();
        device->Shutdown();
        kernel->SetHomePath(String());
        kernel->Shutdown();
    }

    void Write(const std::string& path, const Bytes& bytes) {
        // A failed assertion here leaves only this helper, not the test that called it. Building
        // the string from the byte range keeps zero bytes, which a C string would cut at.
        ASSERT_TRUE(folder.Write(path, std::string(bytes.begin(), bytes.end())));
    }
    // A new resource of the kind and name with Load run on it (the caller releases it).
    template <typename Kind>
    Kind* Load(uint32_t type, const char* name, bool& loaded) {
        // The cast is unchecked, so Kind must be the class that belongs to the type passed. The
        // resource is returned even when Load fails, which lets a test inspect it, and it must be
        // released in that case too.
        Kind* resource = static_cast<Kind*>(factory->NewResource(type));
        resource->SetName(String(name));
        loaded = resource->Load();
        return resource;
    }

    Kernel* kernel = nullptr;
    ResourceFactory* factory = nullptr;
    SNDDevice* device = nullptr;
    TestFixtures::TempFolder folder;
};

TEST_F(SNDResourceTest, FilesAbove102400BytesAreWarnedAbout) {
    // The two sizes are the limit itself and one byte above it. Both files are zeros and fail to
    // load, so the warning must not depend on a successful decode.
    for (uint32_t size : {102400u, 102401u}) {
        Bytes bytes(size, 0);
        Write("Resources/Sounds/Big.snd", bytes);
        LogRecorder log;
        bool loaded = true;
        Load<SNDSound>(kResourceTypeSound, "Big", loaded)->Release();
        EXPECT_FALSE(loaded);  // not a sound file the backend reads
        bool warned = false;
        for (const std::string& line : log.Warnings()) {
            // The expected text holds the size 102401, so only the second round is meant to match.
            // The |= keeps a match found among other warnings.
            warned |= line == "Loading a big sound file : 'Big' (102401 bytes)";
        }
        EXPECT_EQ(warned, size == 102401u) << size;
    }
}

TEST_F(SNDResourceTest, OggSoundsDecodeOnTheirThreadAndAPlayWaitsForThem) {
    Write("Resources/Sounds/Tone.snd", EncodeOggSine(kResourceRate, kResourceRate / 2));
    SNDSound* sound = static_cast<SNDSound*>(factory->GetResource(kResourceTypeSound, String("Tone")));
    ASSERT_NE(sound, nullptr);
    // This is asserted because the next line uses the decompressor. The test counts on the sound
    // staying in this state until a play or a poll finishes it, however quickly the thread
    // decodes.
    ASSERT_TRUE(sound->IsLoadingInBackground());
    EXPECT_STREQ(sound->GetDecompressor()->GetName(), "OGGDecompressorThread");
    // The duration is already known here, before the decoded samples have been collected.
    EXPECT_NEAR(sound->GetDuration(), 0.5f, 1e-3f);

    const int32_t id = device->PlaySound(sound, 1.0f, false, 1.0f, 0.0f, false, nullptr, nullptr, 0.0f, 1.0f);
    ASSERT_GE(id, 0);
    // The play returned only after the decode had ended, so the sample buffer exists without any
    // poll of the factory.
    EXPECT_FALSE(sound->IsLoadingInBackground());
    EXPECT_NE(sound->GetSampleBuffer(), 0u);
    EXPECT_TRUE(device->IsSoundPlaying(id));
    EXPECT_LT(device->GetSoundPlaybackProgress(id), 0.5f);
    // The play has also settled the pending entry, leaving nothing for the factory to finish.
    EXPECT_EQ(factory->UpdatePendingResources(), 0u);

    // A reload decodes again in the background; the factory's polls finish it.
    EXPECT_TRUE(sound->LoadAndNotify());
    // The result of the wait is not tested here; a decode that never finishes shows in the checks
    // below.
    TestFixtures::WaitUntil([&] { return factory->UpdatePendingResources() == 0; });
    EXPECT_FALSE(sound->IsLoadingInBackground());
    EXPECT_NE(sound->GetSampleBuffer(), 0u);
    sound->Release();
}

TEST_F(SNDResourceTest, SoundsDecodingTogetherFinishThroughPlaysAndTheFactorysPolls) {
    // A bounded stress of the decompressor threads: eight sounds decode at once; half are played at once (each
    // play waits for its decode), the others are finished by the factory's polls.
    const Bytes tone = EncodeOggSine(kResourceRate, kResourceRate / 4);
    std::vector<SNDSound*> sounds;
    for (int i = 0; i < 8; ++i) {
        const std::string name = "Tone" + std::to_string(i);
        Write("Resources/Sounds/" + name + ".snd", tone);
        bool loaded = false;
        // For an Ogg sound, loaded becomes true once the decode is under way, not when its samples
        // are ready.
        sounds.push_back(Load<SNDSound>(kResourceTypeSound, name.c_str(), loaded));
        EXPECT_TRUE(loaded);
    }
    for (size_t i = 0; i < sounds.size(); ++i) {
        // Sounds 0, 2, 4 and 6 are played while others may still be decoding; 1, 3, 5 and 7 are
        // left to the polls.
        if (i % 2 == 0) {
            EXPECT_GE(device->PlaySound(sounds[i], 0.1f, false, 1.0f, 0.0f, false, nullptr, nullptr, 0.0f, 1.0f), 0);
            EXPECT_NE(sounds[i]->GetSampleBuffer(), 0u);
        }
    }
    TestFixtures::WaitUntil([&] { return factory->UpdatePendingResources() == 0; });
    // The references are dropped only after the wait for pending decodes.
    for (SNDSound* sound : sounds) sound->Release();
}

TEST_F(SNDResourceTest, OggDecodingAndItsChecks) {
    // A stream of no samples fails to load.
    Write("Resources/Sounds/Empty.snd", EncodeOggSine(kResourceRate, 0));
    // Starting from true means that only a value written by Load can satisfy the check for
    // failure.
    bool loaded = true;
    Load<SNDSound>(kResourceTypeSound, "Empty", loaded)->Release();
    EXPECT_FALSE(loaded);

    const Bytes ogg = EncodeOggSine(kResourceRate, 1000);
    uint32_t channels = 0, rate = 0, decoded = 0;
    float duration = 0.0f;
    ASSERT_TRUE(SNDDevice::GetOggInfo(ogg.data(), uint32_t(ogg.size()), channels, rate, duration, decoded));
    EXPECT_EQ(channels, 1u);
    EXPECT_EQ(rate, kResourceRate);
    // 1000 mono samples of 16 bits take 2000 bytes: the decoded size is in bytes, not samples.
    EXPECT_EQ(decoded, 2000u);
    std::vector<uint8_t> output(decoded);
    uint32_t length = 0;
    bool tooSmall = false;
    // A buffer of exactly the decoded size is enough. One byte less fails, sets tooSmall and
    // reports a length of 0 rather than a partial one.
    EXPECT_TRUE(SNDDevice::DecodeOgg(ogg.data(), uint32_t(ogg.size()), output.data(), decoded, length, tooSmall));
    EXPECT_EQ(length, 2000u);
    EXPECT_FALSE(SNDDevice::DecodeOgg(ogg.data(), uint32_t(ogg.size()), output.data(), decoded - 1, length, tooSmall));
    EXPECT_TRUE(tooSmall);
    EXPECT_EQ(length, 0u);
    // Not Ogg, or too short to say.
    EXPECT_FALSE(SNDDevice::GetOggInfo("OggS", 3, channels, rate, duration, decoded));
    EXPECT_FALSE(SNDDevice::GetOggInfo("RIFF....", 8, channels, rate, duration, decoded));
}

TEST_F(SNDResourceTest, SoundsOfManyChannelsOrChainedLinksDecodeToStereoOfTheirWholeLength) {
    struct Case {
        const char* name;
        std::vector<OggLink> links;
        double seconds;
    };
    // Durations add up link by link, each at its own rate: 22050 / 44100 gives 0.5 seconds, and
    // 11025 / 22050 adds another 0.5 for the chained case.
    const Case cases[] = {
        {"Surround", {{6, 44100, 22050}}, 0.5},
        {"Chained", {{2, 44100, 22050}, {1, 22050, 11025}}, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Write(std::string("Resources/Sounds/") + c.name + ".snd", EncodeChainedOgg(c.links));
        SNDSound* sound = static_cast<SNDSound*>(factory->GetResource(kResourceTypeSound, String(c.name)));
        ASSERT_NE(sound, nullptr);
        EXPECT_NEAR(sound->GetDuration(), c.seconds, 1e-3);
        // Nothing plays these sounds, so the polls must finish the decode before there is a buffer
        // to query.
        ASSERT_TRUE(TestFixtures::WaitUntil([&] { return factory->UpdatePendingResources() == 0; }));
        ASSERT_NE(sound->GetSampleBuffer(), 0u);
        ALint channels = 0, size = 0, rate = 0;
        alGetBufferi(sound->GetSampleBuffer(), AL_CHANNELS, &channels);
        alGetBufferi(sound->GetSampleBuffer(), AL_SIZE, &size);
        alGetBufferi(sound->GetSampleBuffer(), AL_FREQUENCY, &rate);
        EXPECT_EQ(channels, 2);
        // The whole buffer has one rate, that of the first link, even when a later link has
        // another.
        EXPECT_EQ(rate, c.links[0].rate);
        // A stereo frame of 16-bit samples takes 4 bytes, so the surround case's 22050 frames fill
        // 88200 bytes.
        EXPECT_EQ(uint32_t(size), ChainedFrames(c.links) * 4);
        sound->Release();
    }
}

TEST_F(SNDResourceTest, MusicsStreamFromTheirFileAndTheSceneMusicPlaysThem) {
    Write("Resources/Musics/Theme.mus", EncodeOggSine(kResourceRate, kResourceRate * 2));
    // The file has the right mark but only three bytes after it, so it gets past a look at the
    // mark and still cannot be opened as a stream.
    Write("Resources/Musics/Bad.mus", Bytes{'O', 'g', 'g', 'S', 1, 2, 3});
    SNDMusic* music = static_cast<SNDMusic*>(factory->GetResource(kResourceTypeMusic, String("Theme")));
    ASSERT_NE(music, nullptr);
    EXPECT_NEAR(music->GetDuration(), 2.0f, 1e-3f);
    EXPECT_NE(music->GetStreamHandle(), 0u);
    EXPECT_EQ(music->GetPlaybackPosition(), 0.0f);

    SceneSoundManager scene;
    scene.SetMusic(0, music);
    scene.PlayMusic(0, 0.0f, 0.0f);
    // A single update is enough to move the position off zero.
    device->Update(Vector3(), Vector3(0.0f, 0.0f, -1.0f), Vector3(0.0f, 1.0f, 0.0f));
    EXPECT_GT(music->GetPlaybackPosition(), 0.0f);  // decoded ahead into the output's queue
    EXPECT_LE(music->GetPlaybackPosition(), 2.0f);
    // The scene lets go of the music before the test releases its own reference below.
    scene.Clear();

    bool loaded = true;
    SNDMusic* bad = Load<SNDMusic>(kResourceTypeMusic, "Bad", loaded);
    EXPECT_FALSE(loaded);
    // A failed music keeps no file data, and asking for its position is still allowed and gives 0.
    EXPECT_EQ(bad->GetData().GetSize(), 0u);
    EXPECT_EQ(bad->GetPlaybackPosition(), 0.0f);
    bad->Release();
    music->Release();
}

TEST_F(SNDResourceTest, LoadsFailOnADisabledDevice) {
    Write("Resources/Sounds/Tone.snd", EncodeOggSine(kResourceRate, 1000));
    Write("Resources/Musics/Theme.mus", EncodeOggSine(kResourceRate, 1000));
    // Both files are valid and written beforehand, so the shut-down device is what makes the loads
    // fail. TearDown then calls Shutdown a second time.
    device->Shutdown();
    bool loaded = true;
    Load<SNDSound>(kResourceTypeSound, "Tone", loaded)->Release();
    EXPECT_FALSE(loaded);
    Load<SNDMusic>(kResourceTypeMusic, "Theme", loaded)->Release();
    EXPECT_FALSE(loaded);
}

}  // namespace
