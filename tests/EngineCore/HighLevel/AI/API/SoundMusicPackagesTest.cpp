// Tests of the sound and music packages called from Lua, with OpenAL's null output: an object whose sound
// controller holds a bank of two Ogg sounds, a listener object, and a scene with two musics (indices 0 and 2)
// and a third music resource that only playAdditional names. The distance gain for each listener choice,
// playing and its defaults, and the music crossfade's starting point, restarts, stop and named musics.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <map>
#include <string>

#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Music.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Sound.h"
#include "EngineCore/HighLevel/AI/API/ObjectPackageFixture.h"
#include "EngineCore/HighLevel/Scene/SceneSoundManager.h"
#include "EngineCore/HighLevel/Sound/SoundBank.h"
#include "EngineCore/HighLevel/Sound/SoundController.h"
#include "EngineCore/Kernel/KernelServices.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/Math/Transform.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"
#include "EngineCore/LowLevel/Sound/SNDMusic.h"
#include "EngineCore/LowLevel/Sound/SNDSound.h"
#include "EngineCore/LowLevel/Sound/SoundTestSupport.h"

namespace SoundMusicPackagesTestFile {

namespace {

using namespace AIModelTestSupport;

// The rate from which both signals are sized: the sounds are encoded with a length of kRate / 2 =
// 11025 and the musics with kRate * 4 = 88200, eight times as much.
constexpr uint32_t kRate = 22050;

// Builds the speaking object, its bank, the possible listeners and the scene's musics afresh for
// each test. Call reaches the sound package and Music the music package, both in one Lua state. Of
// the pointers kept here, the bank is the one that TearDown has to release; the objects are left
// to the base fixture.
class SoundMusicPackages : public ObjectPackageFixture {
protected:
    // Google Test runs this once, ahead of the first SetUp, so the output is already chosen when
    // SetUp initializes the device.
    static void SetUpTestSuite() { SoundTestSupport::UseNullOutput(); }
    void SetUp() override {
        SetUpPackage(AIScriptAPI_Sound::GetInstance());
        // The base call takes a single package, the sound one. The music package joins the same
        // engine, so that scripts can use both tables side by side.
        ASSERT_TRUE(engine->RegisterPackage(&AIScriptAPI_Music::GetInstance()));
        device = KernelServices::GetSoundDevice();
        device->Initialize();
        ASSERT_TRUE(device->IsInitialized());
        // The folders must exist before Write puts files in them. A failed ASSERT_ in SetUp ends
        // it and skips the test body, but TearDown still runs, hence the null checks there.
        for (const char* path : {"Resources/Sounds", "Resources/Musics"}) ASSERT_TRUE(folder.MakeFolder(path));
        const SoundTestSupport::Bytes tone = SoundTestSupport::EncodeOggSine(kRate, kRate / 2);
        const SoundTestSupport::Bytes theme = SoundTestSupport::EncodeOggSine(kRate, kRate * 4);
        for (const char* name : {"Beep", "Buzz"}) Write(std::string("Resources/Sounds/") + name + ".snd", tone);
        // The musics share one recording, so equal progress means the same place in each. The
        // music test relies on this when it subtracts one music's progress from another's.
        for (const char* name : {"Calm", "Storm", "Extra"}) Write(std::string("Resources/Musics/") + name + ".mus", theme);

        SetUpScene();
        SetHandle("hScene", kAIHandleKindScene, scene);
        ResourceFactory* factory = GetResourceFactory();
        // The fixture holds this reference for the whole test and gives it back in TearDown.
        bank = static_cast<SoundBank*>(factory->CreateResource(kResourceTypeSoundBank, String("Noises")));
        ASSERT_NE(bank, nullptr);
        for (uint32_t i = 0; i < 2; ++i) {
            Resource* sound = factory->GetResource(kResourceTypeSound, String(i == 0 ? "Beep" : "Buzz"));
            ASSERT_NE(sound, nullptr);
            ASSERT_TRUE(bank->SetSound(i, static_cast<SNDSound*>(sound)));
            // The lookup's reference is no longer needed once the bank has the sound; from here on
            // the sound is reached through the bank.
            sound->Release();
        }
        speaker = NewObject("hSpeaker", kTypeDummy);
        ASSERT_TRUE(speaker->CreateSoundController());
        speaker->GetSoundController()->SetSoundBank(bank);
        // Every expected gain comes from this position. The listener object stays at the origin at
        // first, 3 away; the cameras placed below are 5 and 2 away along the z axis.
        speaker->GetTransform().SetTranslation(Vector3(3.0f, 0.0f, 0.0f), kGlobalSpace);
        // An object without a sound controller: a valid handle for which the sound functions still
        // have to answer their defaults.
        ASSERT_NE(NewObject("hPlain", kTypeDummy), nullptr);
        ear = NewObject("hEar", kTypeDummy);
        camera = NewObject("hCamera", kTypeCamera);
        camera->GetTransform().SetTranslation(Vector3(3.0f, 0.0f, 5.0f), kGlobalSpace);
        mainCamera = NewObject("hMainCamera", kTypeCamera);
        mainCamera->GetTransform().SetTranslation(Vector3(3.0f, 0.0f, -2.0f), kGlobalSpace);

        // Index 1 is left without a music, so the scene's musics are not contiguous and index 2 is
        // tested as an index, not as a count.
        for (int32_t index : {0, 2}) {
            Resource* music = factory->GetResource(kResourceTypeMusic, String(index == 0 ? "Calm" : "Storm"));
            ASSERT_NE(music, nullptr);
            ASSERT_TRUE(scene->GetSoundManager()->SetMusic(index, static_cast<SNDMusic*>(music)));
            music->Release();
        }
    }
    void TearDown() override {
        // The game lets go of the listener while that object still exists, before the base fixture
        // takes the world down. The test on game covers a SetUp that stopped early.
        if (game != nullptr) game->SetAudioListenerObject(nullptr);
        if (bank != nullptr) bank->Release();
        ObjectPackageFixture::TearDown();
    }
    // Returns void because the ASSERT_ macros leave a function by a plain return. The bytes go
    // through a std::string built from a range, so zero bytes inside the Ogg data are kept.
    void Write(const std::string& path, const SoundTestSupport::Bytes& bytes) {
        ASSERT_TRUE(folder.Write(path, std::string(bytes.begin(), bytes.end())));
    }
    // The counterpart of Call for the music table; it gives the results as text, which is why
    // numbers are read back with std::stof.
    std::string Music(const std::string& function, const std::string& arguments) {
        return ScriptCaseTable::Call(Lua(), "music", function, arguments);
    }
    SceneSoundManager* Manager() const { return scene->GetSoundManager(); }

    SNDDevice* device = nullptr;
    SoundBank* bank = nullptr;
    Object* speaker = nullptr;
    Object* ear = nullptr;
    Object* camera = nullptr;
    Object* mainCamera = nullptr;
};

// The gains follow the clamped inverse distance rule: reference / (reference + rolloff * (distance
// - reference)), with the distance never taken below the reference. With reference 1 and rolloff
// 1, distance 3 gives 1 / (1 + 2) = 1/3; with rolloff 2 it gives 1 / (1 + 4) = 0.2.
TEST_F(SoundMusicPackages, TheGainFallsWithDistanceFromTheListenerTheGameChooses) {
    // No listener at all: 1.
    EXPECT_EQ(Call("getSpatializationGain", "hSpeaker"), "1");
    ASSERT_TRUE(game->SetAudioListenerObject(ear));
    // The cases share one controller, so their order counts: the fourth turns spatialization on
    // for all that follow. The cases that change the reference distance or the rolloff put 1 back,
    // which the checks after the table need too.
    RunCases(R"(
        return {
            { "a new controller", function ( ) return sound.getSpatializationRolloffFactor ( hSpeaker ),
                sound.getSpatializationReferenceDistance ( hSpeaker ), sound.isSpatializationEnabled ( hSpeaker ) end,
                "1, 1, false" },
            { "no controller", function ( ) return sound.getSpatializationRolloffFactor ( hPlain ),
                sound.getSpatializationReferenceDistance ( hPlain ), sound.getSpatializationGain ( hPlain ) end, "0, 0, 1" },
            { "spatialization off", function ( ) return sound.getSpatializationGain ( hSpeaker ) end, "1" },
            { "spatialized", function ( ) sound.enableSpatialization ( hSpeaker, true )
                return sound.isSpatializationEnabled ( hSpeaker ) end, "true" },
            { "distance 3", function ( ) return sound.getSpatializationGain ( hSpeaker ) end, { 1 / 3, tolerance = 1e-6 } },
            { "within the reference distance", function ( ) sound.setSpatializationReferenceDistance ( hSpeaker, 4 )
                local nGain = sound.getSpatializationGain ( hSpeaker )
                sound.setSpatializationReferenceDistance ( hSpeaker, 1 ) return nGain end, "1" },
            { "rolloff 2", function ( ) sound.setSpatializationRolloffFactor ( hSpeaker, 2 )
                local nGain = sound.getSpatializationGain ( hSpeaker )
                sound.setSpatializationRolloffFactor ( hSpeaker, 1 ) return nGain end, { 0.2 } },
            { "doppler", function ( ) sound.enableDopplerEffect ( hSpeaker, true ) local bOn = sound.isDopplerEffectEnabled ( hSpeaker )
                sound.enableDopplerEffect ( hSpeaker, false ) return bOn, sound.isDopplerEffectEnabled ( hSpeaker ) end,
                "true, false" },
        }
    )");
    // At the listener's position: 1.
    ear->GetTransform().SetTranslation(Vector3(3.0f, 0.0f, 0.0f), kGlobalSpace);
    // Distance 0 is below the reference distance 1 and is raised to it, so the quotient is 1 / 1.
    EXPECT_EQ(Call("getSpatializationGain", "hSpeaker"), "1");

    // Without the game's listener: the local user's active camera, 5 away, then its main camera.
    ASSERT_EQ(game->GetLocalPlayer(), user);
    // With no listener object, the choice passes to the user's cameras. The speaker has not moved,
    // so each camera gives its own gain: 1 / (1 + 4) = 0.2 at distance 5 and 1 / (1 + 1) = 0.5 at
    // distance 2.
    ASSERT_TRUE(game->SetAudioListenerObject(nullptr));
    user->SetActiveCamera(camera);
    EXPECT_FLOAT_EQ(std::stof(Call("getSpatializationGain", "hSpeaker")), 0.2f);
    user->SetActiveCamera(nullptr);
    ASSERT_EQ(user->GetActiveCamera(), nullptr);
    // The active camera is gone and this test has not set a main camera yet, so there is nothing
    // to measure from and the gain is 1 again.
    EXPECT_EQ(Call("getSpatializationGain", "hSpeaker"), "1");
    user->SetMainCamera(mainCamera);
    ASSERT_EQ(user->GetMainCamera(), mainCamera);
    // Setting the main camera may also make it the active one. Clearing that again makes sure that
    // 0.5 is reached through the main camera and not through the active one.
    if (user->GetActiveCamera() == mainCamera) user->SetActiveCamera(nullptr);
    ASSERT_EQ(user->GetActiveCamera(), nullptr);
    EXPECT_FLOAT_EQ(std::stof(Call("getSpatializationGain", "hSpeaker")), 0.5f);
}

TEST_F(SoundMusicPackages, SoundsPlayByNumberInsideTheBankOnly) {
    // Index 2 lies just past the two sounds and -1 just before them; both give an empty name. The
    // play, pause, resume and stop cases act on the same channel 1, each starting from the state
    // the case before it left.
    RunCases(R"(
        return {
            { "names", function ( ) return sound.getName ( hSpeaker, 1 ), sound.getName ( hSpeaker, 2 ),
                sound.getName ( hSpeaker, -1 ), sound.getName ( hPlain, 0 ) end, "Buzz, , , " },
            { "index -1 plays nothing", function ( ) sound.play ( hSpeaker, -1, 1, false, 1 )
                return sound.isPlaying ( hSpeaker, -1 ), sound.isPlaying ( hSpeaker, 0 ) end, "false, false" },
            { "play", function ( ) sound.play ( hSpeaker, 1, 0.5, true, 1 )
                return sound.isPlaying ( hSpeaker, 1 ), sound.isPaused ( hSpeaker, 1 ) end, "true, false" },
            { "pause", function ( ) sound.pause ( hSpeaker, 1 ) return sound.isPaused ( hSpeaker, 1 ) end, "true" },
            { "resume", function ( ) sound.resume ( hSpeaker, 1 ) return sound.isPaused ( hSpeaker, 1 ) end, "false" },
            { "stop", function ( ) sound.stop ( hSpeaker, 1 ) return sound.isPlaying ( hSpeaker, 1 ) end, "false" },
        }
    )");
    const SoundController* controller = speaker->GetSoundController();
    // The table ended with channel 1 stopped, so the first call starts it. It loops, so the short
    // tone cannot run out before the second call, which must then find it playing.
    Run("sound.play ( hSpeaker, 1, 0.5, true, 1 ) sound.play ( hSpeaker, 1, 0.9, false, 1 )");
    EXPECT_EQ(controller->GetChannel(1).volume, 0.5f);  // playing already: unchanged
    EXPECT_EQ(controller->GetChannel(1).loop, 1u);
    // Unlike a second play, the setters do reach a channel that is already playing.
    Run("sound.setVolume ( hSpeaker, 1, 0.25 ) sound.setPitch ( hSpeaker, 1, 2 )");
    EXPECT_EQ(controller->GetChannel(1).volume, 0.25f);
    EXPECT_EQ(controller->GetChannel(1).pitch, 2.0f);

    // Only the object and the sound's number are given; the volume 1, no loop and priority 1 read
    // below are the function's own defaults.
    Run("sound.playSound ( hSpeaker, 0 )");
    EXPECT_EQ(Call("isPlaying", "hSpeaker, 0"), "true");
    EXPECT_EQ(controller->GetChannel(0).volume, 1.0f);
    EXPECT_EQ(controller->GetChannel(0).loop, 0u);
    EXPECT_EQ(controller->GetChannel(0).priority, 1.0f);
    // Functions are counted from 0, so 20 is the last of the 21 that the final test lists. Moving
    // playSound within the package breaks this lookup.
    const ScriptAPIFunction* playSound = AIScriptAPI_Sound::GetInstance().GetFunctionAt(20);
    EXPECT_STREQ(playSound->name, "playSound");
    EXPECT_EQ(playSound->flag, 1u);
    EXPECT_STREQ(playSound->note, "Deprecated...");
    EXPECT_EQ(Eval("sound.kReverbPresetNone .. ' ' .. sound.kReverbPresetQuarry .. ' ' .. sound.kReverbPresetLargeHall2"),
              "0 19 39");
}

TEST_F(SoundMusicPackages, MusicStartsAtItsProgressOnlyWithFourArgumentsAndStopFadesOut) {
    // The progress read is where the stream has been decoded to, a little ahead of the start: the same for
    // both musics, which are equally long.
    Music("play", "hScene, 2, 0, 0.25");
    // The incoming music is the one being faded in; a null one means that the scene is fading
    // towards silence.
    EXPECT_EQ(Manager()->GetIncomingMusic(), Manager()->GetMusic(2));
    const float quarter = std::stof(Music("getPlaybackProgress", "hScene"));
    // The same music again is not restarted, whatever its progress argument.
    Music("play", "hScene, 2, 0, 0.75");
    // A restart at 0.75 would move the progress by about 0.5, ten times the tolerance, while
    // normal decoding between the two calls stays within it.
    EXPECT_NEAR(std::stof(Music("getPlaybackProgress", "hScene")), quarter, 0.05f);

    // A fifth argument makes the count differ from four, so the 0.5 is not used and the music
    // starts at its beginning.
    Music("play", "hScene, 0, 0, 0.5, 'fifth'");
    EXPECT_EQ(Manager()->GetIncomingMusic(), Manager()->GetMusic(0));
    const float start = std::stof(Music("getPlaybackProgress", "hScene"));
    EXPECT_LT(start, 0.2f);
    // Both readings contain the same decoding lead, so the difference removes it. With a lead of
    // 0.1, for example, they would be 0.35 and 0.1, leaving the 0.25 that was asked for.
    EXPECT_NEAR(quarter - start, 0.25f, 0.02f);

    // stop acts as play with -1: no music follows.
    Music("stop", "hScene, 1");
    EXPECT_EQ(Manager()->GetIncomingMusic(), nullptr);
    // A music is brought back first; otherwise the null after play with -1 could be left over from
    // stop.
    Music("play", "hScene, 0, 0");
    Music("play", "hScene, -1, 1");
    EXPECT_EQ(Manager()->GetIncomingMusic(), nullptr);

    // The third case leaves no incoming music, and the later ones start none, which the check
    // after the table confirms. Both an empty name and an absent one count as a successful request
    // for silence, unlike a name that no resource has.
    RunCases(R"(
        return {
            { "a named music", function ( ) return music.playAdditional ( hScene, "Extra", 0.5 ) end, "true" },
            { "a missing name", function ( ) return music.playAdditional ( hScene, "Nothing", 0.5 ) end, "false" },
            { "no name fades out", function ( ) return music.playAdditional ( hScene, "", 0.5 ),
                music.playAdditional ( hScene ) end, "true, true" },
            { "a bad handle", function ( ) return music.playAdditional ( hUser, "Extra", 0.5 ),
                music.getPlaybackProgress ( hSpeaker ), music.getSpectrumLevel ( nil, 100 ) end, "false, 0, 0" },
            { "no spectrum", function ( ) music.enableSpectrumAnalyzer ( hScene, true )
                return music.getSpectrumLevel ( hScene, 440 ) end, "0" },
        }
    )");
    EXPECT_EQ(Manager()->GetIncomingMusic(), nullptr);
    EXPECT_EQ(Music("playAdditional", "hScene, 'Extra', 0"), "true");
    ASSERT_NE(Manager()->GetIncomingMusic(), nullptr);
    EXPECT_STREQ(Manager()->GetIncomingMusic()->GetName().GetBuffer(), "Extra");
    // A failed lookup must not disturb the fade under way: Extra stays the incoming music.
    EXPECT_EQ(Music("playAdditional", "hScene, 'Nothing', 0"), "false");
    EXPECT_STREQ(Manager()->GetIncomingMusic()->GetName().GetBuffer(), "Extra");

    Music("setVolume", "hScene, 0.5, 0");
    // The volume is read after one update of the manager, with a change time of 0, so the new
    // value has to be there in full.
    Manager()->Update(0.1f);
    EXPECT_FLOAT_EQ(Manager()->GetMusicVolume(), 0.5f);
    Music("pause", "hScene, 5");
    Music("resume", "hScene, 5");
}

// Walks through both packages by their function lists, so each function needs an entry in the
// maps. An empty expectation stands for a call whose results print as nothing. The gain is the
// exception among the numbers: its default is 1, full volume, and not 0.
TEST_F(SoundMusicPackages, EveryFunctionAnswersItsDefaultForBadHandles) {
    const std::map<std::string, std::string> sounds = {
        {"play", ""}, {"pause", ""}, {"resume", ""}, {"stop", ""}, {"setVolume", ""}, {"setPitch", ""},
        {"isPlaying", "false"}, {"isPaused", "false"}, {"getPlaybackProgress", "0"}, {"setPlaybackProgress", ""},
        {"getName", ""}, {"enableSpatialization", ""}, {"isSpatializationEnabled", "false"},
        {"setSpatializationRolloffFactor", ""}, {"getSpatializationRolloffFactor", "0"},
        {"setSpatializationReferenceDistance", ""}, {"getSpatializationReferenceDistance", "0"},
        {"getSpatializationGain", "1"}, {"enableDopplerEffect", ""}, {"isDopplerEffectEnabled", "false"},
        {"playSound", ""},
    };
    // hPlain counts as bad here because it has no sound controller, although it is a live object.
    // hSpeaker is the handle that works.
    ScriptCaseTable::DriveEveryFunction(Lua(), AIScriptAPI_Sound::GetInstance(), "hSpeaker",
                                        {"nil", "hUser", "hPlain", "hScene"}, sounds);
    const std::map<std::string, std::string> musics = {
        {"play", ""}, {"pause", ""}, {"resume", ""}, {"stop", ""}, {"setVolume", ""}, {"getPlaybackProgress", "0"},
        {"playAdditional", "false"}, {"enableSpectrumAnalyzer", ""}, {"getSpectrumLevel", "0"},
    };
    // The scene is the valid handle for music, so it is missing from the bad ones.
    ScriptCaseTable::DriveEveryFunction(Lua(), AIScriptAPI_Music::GetInstance(), "hScene", {"nil", "hUser", "hPlain"},
                                        musics);
}

}  // namespace

}  // namespace SoundMusicPackagesTestFile
