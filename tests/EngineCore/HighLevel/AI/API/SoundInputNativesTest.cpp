// Sound, music, microphone and input natives through the probe plug-in's table, beside their script twins: an
// object whose sound controller holds a bank of two short Ogg sounds, played on OpenAL's null output; scene music
// and the microphone on the game's recording backend (a capture stand-in); joypads and the virtual mouse of the
// Kernel's input device for a local and a remote user; additional music by name, joypad vibration, input event
// bindings, the GPU program estimates of a recorded OpenGL device and a program list compiled on Mesa under Xvfb.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Debug.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Input.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Microphone.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Music.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Sound.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/HighLevel/Scene/SceneSoundManager.h"
#include "EngineCore/HighLevel/Sound/SoundBank.h"
#include "EngineCore/HighLevel/Sound/SoundController.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/Math/Transform.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceTestSupport.h"
#include "EngineCore/LowLevel/Input/INPDevice.h"
#include "EngineCore/LowLevel/Sound/AudioBackend_OpenAL.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"
#include "EngineCore/LowLevel/Sound/SNDMusic.h"
#include "EngineCore/LowLevel/Sound/SNDSound.h"
#include "EngineCore/LowLevel/Sound/SoundTestSupport.h"
#include "Support/EventWait.h"
#include "TwinNativesFixture.h"

namespace SoundInputNativesTestFile {

namespace {

using namespace NativeCallTestSupport;

constexpr uint32_t kRate = 22050;
const Q3VX::AIVariable kNil;

// Slots of the table.
enum : uint32_t {
    kGetJoypadType = 671, kEnableMultiTouch = 674, kEnableVirtualMouse = 675, kSetVirtualMousePosition = 676,
    kSetVirtualMouseButtonDown = 677, kScanDevices = 678, kGetJoypadBatteryLevel = 679,
    kSetRate = 777, kEnableMicrophone = 778, kSetSpectrumWidth = 781, kGetSpectrumWidth = 782, kStopRecording = 786,
    kStartDiffusion = 787, kStopDiffusion = 788, kAddUser = 789, kRemoveUser = 790, kIsUserListed = 791,
    kEmptyList = 792, kUserCount = 793, kUserAt = 794,
    kMusicPlay = 795, kMusicStop = 796, kMusicProgress = 798, kMusicPlayAdditional = 799,
    kGetEstimatedShaderVariations = 202, kCompileShaderList = 203, kSetJoypadVibrationsMagnitude = 670,
    kPlay = 1361, kStop = 1364, kIsPlaying = 1367, kIsPaused = 1368, kGetName = 1371, kEnableSpatialization = 1372,
    kSetRolloff = 1374, kGetRolloff = 1375, kSetReference = 1376, kGetReference = 1377, kGetGain = 1378,
};

class SoundInputNatives : public TwinNativesFixture {
protected:
    static void SetUpTestSuite() {
        SoundTestSupport::UseNullOutput();
        TwinNativesFixture::SetUpTestSuite();
    }
    void SetUp() override {
        TwinNativesFixture::SetUp();
        if (HasFatalFailure()) return;
        sound = kernel->GetSoundDevice();
        factory = kernel->GetResourceFactory();
        for (const char* path : {"Resources/Sounds", "Resources/Musics"}) ASSERT_TRUE(folder.MakeFolder(path));
    }
    void TearDown() override {
        if (game != nullptr) game->SetAudioListenerObject(nullptr);
        if (bank != nullptr) bank->Release();
        TwinNativesFixture::TearDown();
    }

    // The sound device on OpenAL's null output, or on the game's recording backend.
    void StartSound(bool onOpenAL) {
        sound->Shutdown();
        if (onOpenAL) sound->SetBackendForTests(&AudioBackend_OpenAL::GetInstance());
        sound->Initialize();
        ASSERT_TRUE(sound->IsInitialized());
    }
    void Write(const std::string& path, const SoundTestSupport::Bytes& bytes) {
        ASSERT_TRUE(folder.Write(path, std::string(bytes.begin(), bytes.end())));
    }
    // An object of the scene with a sound controller over a bank of two sounds of a tenth of a second (0 and 1).
    Object* Speaker() {
        Write("Resources/Sounds/Beep.snd", SoundTestSupport::EncodeOggSine(kRate, kRate / 10));
        bank = static_cast<SoundBank*>(factory->CreateResource(kResourceTypeSoundBank, String("Noises")));
        EXPECT_NE(bank, nullptr);
        Object* speaker = Make();
        if (bank == nullptr || speaker == nullptr || !speaker->CreateSoundController()) return nullptr;
        for (uint32_t i = 0; i < 2; ++i) {
            Resource* beep = factory->GetResource(kResourceTypeSound, String("Beep"));
            EXPECT_NE(beep, nullptr);
            if (beep == nullptr) return nullptr;
            EXPECT_TRUE(bank->SetSound(i, static_cast<SNDSound*>(beep)));
            beep->Release();
        }
        speaker->GetSoundController()->SetSoundBank(bank);
        return speaker;
    }
    Q3VX::AIVariable U(GamePlayer* target) { return HandleValue(Handle(kAIHandleKindUser, target)); }

    SNDDevice* sound = nullptr;
    ResourceFactory* factory = nullptr;
    SoundBank* bank = nullptr;
};

TEST_F(SoundInputNatives, AnObjectsSoundsPlayByNumberAndEndOnTheNullOutput) {
    StartSound(true);
    Object* speaker = Speaker();
    ASSERT_NE(speaker, nullptr);
    const Q3VX::AIVariable hSpeaker = O(speaker);
    const Q3VX::AIVariable hPlain = O(Make());
    const Q3VX::AIVariable bad = HandleValue(engine->GetHandleCount() + 7);

    // The sound number as a string: sound 1 plays, sound 0 does not.
    EXPECT_EQ(Call(kPlay, {hSpeaker, PluginText("1"), N(1), B(false), N(1)}), "");
    EXPECT_EQ(Call(kIsPlaying, {hSpeaker, N(1)}), "true");
    EXPECT_EQ(Call(kIsPlaying, {hSpeaker, N(0)}), "false");
    EXPECT_EQ(Call(kIsPaused, {hSpeaker, N(1)}), "false");
    // It ends by itself.
    const auto end = std::chrono::steady_clock::now() + TestFixtures::kEventLimit;
    while (Call(kIsPlaying, {hSpeaker, N(1)}) == "true" && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(Call(kIsPlaying, {hSpeaker, N(1)}), "false");
    // Stopped while looping.
    Call(kPlay, {hSpeaker, N(0), N(1), B(true), N(1)});
    EXPECT_EQ(Call(kIsPlaying, {hSpeaker, N(0)}), "true");
    Call(kStop, {hSpeaker, N(0)});
    EXPECT_EQ(Call(kIsPlaying, {hSpeaker, N(0)}), "false");

    // Names, settings and defaults, each as its script function answers.
    const struct {
        uint32_t slot;
        Arguments arguments;
        const char* expected;
    } cases[] = {
        {kGetName, {hSpeaker, N(1)}, "'Beep'"},
        {kGetName, {hSpeaker, N(5)}, "''"},
        {kGetName, {hSpeaker, N(-1)}, "''"},
        {kGetName, {hPlain, N(0)}, "''"},
        {kGetRolloff, {hSpeaker}, "1"},
        {kGetReference, {hSpeaker}, "1"},
        {kGetRolloff, {hPlain}, "0"},
        {kGetReference, {bad}, "0"},
        {kIsPlaying, {bad, N(1)}, "false"},
        {kGetGain, {bad}, "1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Call(c.slot, c.arguments), c.expected) << FunctionOf(c.slot);
        EXPECT_EQ(Script(AIScriptAPI_Sound::GetInstance(), FunctionOf(c.slot), c.arguments), c.expected)
            << FunctionOf(c.slot);
    }
    // A rolloff factor of 0 is kept at 0.000001.
    Call(kSetRolloff, {hSpeaker, N(0)});
    EXPECT_EQ(Call(kGetRolloff, {hSpeaker}), "1e-06");
}

TEST_F(SoundInputNatives, TheGainFallsWithTheListenersDistanceOnlyWhenSpatialized) {
    StartSound(false);
    Object* speaker = Speaker();
    ASSERT_NE(speaker, nullptr);
    Object* ear = Make();
    ASSERT_TRUE(game->SetAudioListenerObject(ear));
    speaker->GetTransform().SetTranslation(Vector3(3.0f, 0.0f, 0.0f), kGlobalSpace);
    const Q3VX::AIVariable hSpeaker = O(speaker);
    const struct {
        const char* what;
        bool spatialized;
        float reference;
        const char* gain;
    } cases[] = {
        {"not spatialized", false, 1.0f, "1"},
        {"3 units away", true, 1.0f, "0.333333"},
        {"inside the reference distance", true, 4.0f, "1"},
    };
    for (const auto& c : cases) {
        Call(kEnableSpatialization, {hSpeaker, B(c.spatialized)});
        Call(kSetReference, {hSpeaker, N(c.reference)});
        EXPECT_EQ(Call(kGetGain, {hSpeaker}), c.gain) << c.what;
        EXPECT_EQ(Script(AIScriptAPI_Sound::GetInstance(), "getSpatializationGain", {hSpeaker}), c.gain) << c.what;
    }
    // At the listener's place.
    Call(kSetReference, {hSpeaker, N(1)});
    ear->GetTransform().SetTranslation(Vector3(3.0f, 0.0f, 0.0f), kGlobalSpace);
    EXPECT_EQ(Call(kGetGain, {hSpeaker}), "1");
}

TEST_F(SoundInputNatives, MusicStartsAtItsProgressOnlyWithFourArguments) {
    StartSound(false);
    Write("Resources/Musics/Theme.mus", SoundTestSupport::EncodeOggSine(kRate, kRate * 2));
    Resource* theme = factory->GetResource(kResourceTypeMusic, String("Theme"));
    ASSERT_NE(theme, nullptr);
    ASSERT_TRUE(scene->GetSoundManager()->SetMusic(0, static_cast<SNDMusic*>(theme)));
    theme->Release();
    const Q3VX::AIVariable hScene = S(scene);

    // Three arguments with a fourth value in the array: from the start (the backend's slot 5).
    soundBackend.forcedSlot = 5;
    ControllerNativesFixture::Call(kMusicPlay, {hScene, N(0), N(0), N(0.5f)}, 3);
    EXPECT_EQ(scene->GetSoundManager()->GetIncomingMusic(), theme);
    EXPECT_EQ(soundBackend.channels[5].music, theme);
    EXPECT_EQ(soundBackend.channels[5].progress, 0.0f);
    Call(kMusicStop, {hScene, N(0)});
    EXPECT_EQ(scene->GetSoundManager()->GetIncomingMusic(), nullptr);
    // Four: from the progress given (slot 6).
    soundBackend.forcedSlot = 6;
    Call(kMusicPlay, {hScene, N(0), N(0), N(0.5f)});
    EXPECT_EQ(soundBackend.channels[6].music, theme);
    EXPECT_EQ(soundBackend.channels[6].progress, 0.5f);
    soundBackend.forcedSlot = -1;
    // A bad handle reads 0.
    EXPECT_EQ(Call(kMusicProgress, {O(Make())}), "0");
}

TEST_F(SoundInputNatives, TheMicrophoneSnapsItsRateAndWidthAndStopsWhicheverRuns) {
    StartSound(false);
    ASSERT_EQ(Call(kEnableMicrophone, {B(true)}), "true");
    const struct {
        float rate;
        uint32_t stored;
    } rates[] = {{30000, 22050}, {7999, 5000}, {44100, 44100}, {-1, 44100}};
    for (const auto& r : rates) {
        Call(kSetRate, {N(r.rate)});
        EXPECT_EQ(sound->GetMicrophoneRate(), r.stored) << r.rate;
    }
    // Widths: the nearer power of two, a tie going down, at most 256 bands; a negative width as the script's.
    const struct {
        float width;
        const char* bands;
    } widths[] = {{100, "128"}, {96, "64"}, {300, "256"}, {0, "2"}, {-5, "256"}};
    for (const auto& w : widths) {
        Call(kSetSpectrumWidth, {N(w.width)});
        EXPECT_EQ(Call(kGetSpectrumWidth, {}), w.bands) << w.width;
        Script(AIScriptAPI_Microphone::GetInstance(), "setSpectrumWidth", {N(w.width)});
        EXPECT_EQ(Script(AIScriptAPI_Microphone::GetInstance(), "getSpectrumWidth", {}), w.bands) << w.width;
    }
    // stopDiffusion ends a recording, stopRecording a diffusion.
    ASSERT_TRUE(sound->StartRecordingAsMusic(String("Take")));
    Call(kStopDiffusion, {});
    EXPECT_FALSE(sound->IsRecording());
    EXPECT_EQ(Call(kStartDiffusion, {}), "true");
    EXPECT_TRUE(sound->IsDiffusing());
    Call(kStopRecording, {});
    EXPECT_FALSE(sound->IsRecording());
    EXPECT_EQ(Call(kEnableMicrophone, {B(false)}), "true");
}

TEST_F(SoundInputNatives, TheDiffusionListBelongsToTheLocalUser) {
    ASSERT_EQ(game->GetLocalPlayer(), user);
    const struct {
        uint32_t slot;
        Arguments arguments;
        const char* expected;
    } steps[] = {
        {kAddUser, {N(7)}, "true"},
        {kAddUser, {N(7)}, "true"},
        {kUserCount, {}, "1"},
        {kAddUser, {N(9)}, "true"},
        {kIsUserListed, {N(9)}, "true"},
        {kUserAt, {N(1)}, "9"},
        {kUserAt, {N(-1)}, "nil"},
        {kUserAt, {N(2)}, "nil"},
        {kRemoveUser, {N(7)}, ""},
        {kIsUserListed, {N(7)}, "false"},
        {kUserAt, {N(0)}, "9"},
        {kEmptyList, {}, ""},
        {kUserCount, {}, "0"},
    };
    for (const auto& s : steps) EXPECT_EQ(Call(s.slot, s.arguments), s.expected) << FunctionOf(s.slot);
    // Without a current game: the defaults.
    kernel->SetCurrentGame(nullptr);
    EXPECT_EQ(Call(kUserCount, {}), "0");
    EXPECT_EQ(Call(kAddUser, {N(7)}), "false");
    EXPECT_EQ(Call(kUserAt, {N(0)}), "nil");
    kernel->SetCurrentGame(game);
}

TEST_F(SoundInputNatives, JoypadsAndTheVirtualMouseAnswerLocalUsersOnly) {
    INPDevice* input = kernel->GetInputDevice();
    ASSERT_NE(input, nullptr);
    GamePlayer* remote = game->CreatePlayer(9, 0x80000000u, 0x80000000u);
    ASSERT_NE(remote, nullptr);
    remote->SetLocal(false);
    input->SetJoypadsAvailable(true);
    input->SetJoypadType(0, INPDevice::kJoypadTypeXbox360);
    const Q3VX::AIVariable hLocal = U(user);
    const Q3VX::AIVariable hRemote = U(remote);
    const struct {
        uint32_t slot;
        Arguments arguments;
        const char* expected;
    } cases[] = {
        {kGetJoypadType, {hLocal, N(0)}, "6"},
        {kGetJoypadType, {hLocal, N(8)}, "0"},
        {kGetJoypadType, {hLocal, N(256)}, "6"},
        {kGetJoypadType, {hRemote, N(0)}, "0"},
        {kGetJoypadBatteryLevel, {hLocal, N(9)}, "0"},
        {kEnableMultiTouch, {hLocal, B(true)}, "false"},
        {kEnableMultiTouch, {hLocal, B(false)}, "true"},
        {kEnableMultiTouch, {hRemote, B(false)}, "false"},
        {kEnableVirtualMouse, {hRemote, B(true)}, "false"},
        {kEnableVirtualMouse, {hLocal, B(false)}, "true"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Call(c.slot, c.arguments), c.expected) << FunctionOf(c.slot);
        EXPECT_EQ(Script(AIScriptAPI_Input::GetInstance(), FunctionOf(c.slot), c.arguments), c.expected)
            << FunctionOf(c.slot);
    }
    EXPECT_EQ(Call(kEnableVirtualMouse, {hLocal, B(true)}), "true");
    EXPECT_TRUE(input->IsVirtualMouseEnabled());
    Call(kSetVirtualMousePosition, {hRemote, N(0.9f), N(0.9f)});
    Call(kSetVirtualMousePosition, {hLocal, N(0.5f), N(-0.25f)});
    EXPECT_EQ(input->GetMousePosition().x, 0.5f);
    EXPECT_EQ(input->GetMousePosition().y, -0.25f);
    Call(kSetVirtualMouseButtonDown, {hLocal, N(0), B(true)});
    EXPECT_TRUE(input->IsMouseButtonDown(0));
    EXPECT_EQ(Call(kEnableVirtualMouse, {hLocal, B(false)}), "true");
    EXPECT_FALSE(input->IsVirtualMouseEnabled());
    // scanDevices reads no user.
    EXPECT_EQ(Call(kScanDevices, {}), "");
    input->SetJoypadsAvailable(false);
    input->ResetAllJoypads(true, true);
}

// playAdditional starts a music by its name as given over the scene's music and answers true; no name fades the
// music out and answers true too; a name that finds no music, or no scene, answers false and changes nothing. The
// script function does the same.
TEST_F(SoundInputNatives, AdditionalMusicPlaysByNameAndNoNameStopsTheMusic) {
    StartSound(false);
    Write("Resources/Musics/Theme.mus", SoundTestSupport::EncodeOggSine(kRate, kRate * 2));
    const Q3VX::AIVariable hScene = S(scene);
    const SceneSoundManager* manager = scene->GetSoundManager();
    const struct {
        Arguments arguments;
        const char* expected;
        bool isThemeIncoming;
    } cases[] = {
        {{hScene, PluginText("Theme"), N(0.5f)}, "true", true},
        {{hScene, PluginText("Nowhere"), N(0)}, "false", true},
        {{O(Make()), PluginText(""), N(0)}, "false", true},
        {{kNil, PluginText("Theme"), N(0)}, "false", true},
        {{hScene, PluginText(""), N(1)}, "true", false},
        {{hScene, PluginText("Theme"), N(0)}, "true", true},
        {{hScene, Q3VX::AIVariable(), N(0)}, "true", false},
    };
    for (const bool isScript : {false, true}) {
        for (const auto& c : cases) {
            const std::string result = isScript ? Script(AIScriptAPI_Music::GetInstance(), "playAdditional", c.arguments)
                                                : Call(kMusicPlayAdditional, c.arguments);
            EXPECT_EQ(result, c.expected) << isScript;
            const SNDMusic* incoming = manager->GetIncomingMusic();
            EXPECT_EQ(incoming != nullptr && incoming == factory->FindResource(kResourceTypeMusic, String("Theme")),
                      c.isThemeIncoming)
                << result << " " << isScript;
        }
    }
}

// The magnitude is held in -1 .. 1 for the joypad of the number's low 8 bits; a remote user, a joypad past the
// device's slots or one that cannot vibrate changes nothing, and none of them is an error.
TEST_F(SoundInputNatives, JoypadVibrationIsClampedForLocalUsersOnly) {
    INPDevice* input = kernel->GetInputDevice();
    GamePlayer* remote = game->CreatePlayer(9, 0x80000000u, 0x80000000u);
    ASSERT_NE(remote, nullptr);
    remote->SetLocal(false);
    input->SetJoypadVibrationSupported(0, true);
    const Q3VX::AIVariable hLocal = U(user);
    const struct {
        Arguments arguments;
        float magnitude;
    } cases[] = {
        {{hLocal, N(0), N(3)}, 1.0f},
        {{hLocal, N(0), N(-7)}, -1.0f},
        {{U(remote), N(0), N(0.5f)}, -1.0f},
        {{kNil, N(0), N(0.5f)}, -1.0f},
        {{hLocal, N(256), N(0.25f)}, 0.25f},
        {{hLocal, N(9), N(0.5f)}, 0.25f},
        {{hLocal, N(1), N(0.5f)}, 0.25f},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Call(kSetJoypadVibrationsMagnitude, c.arguments), "");
        EXPECT_EQ(input->GetJoypadVibrationsMagnitude(0), c.magnitude);
        EXPECT_EQ(input->GetJoypadVibrationsMagnitude(1), 0.0f);
    }
    input->SetJoypadVibrationSupported(0, false);
    input->ResetAllJoypads(true, true);
}

// bindEvent, which plug-ins do not reach, binds for the local user whatever user it is given: the code holds the
// event type in its top byte and the filter below; the body without a script function reads its two arguments and
// does nothing.
TEST_F(SoundInputNatives, BindEventStoresTheTypeAndFilterInOneCodeForTheLocalUser) {
    HUDTree* tree = user->GetHUDTree();
    ASSERT_NE(tree, nullptr);
    const uint32_t count = tree->GetEventBindingCount();
    const Arguments arguments = {kNil, N(4), N(65), N(255), PluginText("Pilot")};
    EXPECT_EQ(CallNative(Native_input_bindEvent, arguments), "");
    EXPECT_EQ(Script(AIScriptAPI_Input::GetInstance(), "bindEvent", arguments), "");
    ASSERT_EQ(tree->GetEventBindingCount(), count + 2);
    for (uint32_t i = count; i < count + 2; ++i) {
        const HUDTree::EventBinding& binding = tree->GetEventBindingAt(i);
        EXPECT_EQ(binding.code, 0x04000041u);
        EXPECT_EQ(binding.destination, 255u);
        EXPECT_STREQ(binding.aiModelName.GetBuffer(), "Pilot");
    }
    for (const Arguments& nothing : {Arguments{U(user), N(5)}, Arguments{}, Arguments{kNil, PluginText("x")}}) {
        EXPECT_EQ(CallNative(Native_input_readUserAndText, nothing), "");
    }
    EXPECT_EQ(tree->GetEventBindingCount(), count + 2);
}

// The program lists reach the Kernel's device: an empty list, or no text, estimates nothing, and a list names its
// programs' variations as the script function's does.
TEST_F(SoundInputNatives, ShaderVariationsAreTheDevicesEstimate) {
    const ScriptAPIPackage& debug = AIScriptAPI_Debug::GetInstance();
    GFXDeviceTestSupport::KernelGLDeviceStandIn gl;
    ASSERT_TRUE(gl.gl->opened);
    EXPECT_EQ(Call(kGetEstimatedShaderVariations, {PluginText("")}), "''");
    EXPECT_EQ(Call(kGetEstimatedShaderVariations, {kNil}), "''");
    for (const char* list : {"G0000000000000000.vps", "G0000000000000028.vps S0000000000000005.fps"}) {
        const Arguments arguments = {PluginText(list)};
        EXPECT_EQ(Call(kGetEstimatedShaderVariations, arguments),
                  Script(debug, "getEstimatedShaderVariations", arguments));
    }
    EXPECT_EQ(Call(kGetEstimatedShaderVariations, {PluginText("G0000000000000000.vps")}), "'G0000000000000000.vps'");
}

// On Mesa under the test's own X server: compiling a list that names a generic and a special vertex program leaves
// both in the device's caches.
class DebugNativesOnMesa : public GFXDeviceTestSupport::XvfbGLDeviceTest {};

TEST_F(DebugNativesOnMesa, CompilingAListLeavesItsProgramsInTheDevicesCaches) {
    const ScriptAPIPackage& debug = AIScriptAPI_Debug::GetInstance();
    Q3VX::AINativeFunction compile = nullptr;
    for (uint32_t i = 0; i < debug.GetNativeCount(); ++i) {
        if (static_cast<uint32_t>(debug.GetNativeAt(i)->slot) == kCompileShaderList) {
            compile = debug.GetNativeAt(i)->function;
        }
    }
    ASSERT_NE(compile, nullptr);
    ASSERT_EQ(m_device->GetVertexPrograms(kGFXProgramsGeneric).GetCount(), 0u);
    ASSERT_EQ(m_device->GetVertexPrograms(kGFXProgramsSpecial).GetCount(), 0u);
    const Q3VX::AIVariable list = PluginText("G0000000000000000.vps S0000000000000005.vps");
    Q3VX::AIVariable results[1];
    EXPECT_EQ(compile(1, &list, results), 0);
    EXPECT_EQ(m_device->GetVertexPrograms(kGFXProgramsGeneric).GetCount(), 1u);
    EXPECT_EQ(m_device->GetVertexPrograms(kGFXProgramsSpecial).GetCount(), 1u);
    EXPECT_STREQ(m_device->GetCompiledShaderList(false).GetBuffer(), "G0000000000000000.vps S0000000000000005.vps");
    // Again: both are cached, nothing more is made.
    EXPECT_EQ(compile(1, &list, results), 0);
    EXPECT_EQ(m_device->GetVertexPrograms(kGFXProgramsGeneric).GetCount() +
                  m_device->GetVertexPrograms(kGFXProgramsSpecial).GetCount(),
              2u);
}

}  // namespace

}  // namespace SoundInputNativesTestFile
