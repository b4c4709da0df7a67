// The game's lifecycle: start, pause, resume, stop and their events, the reset, the Kernel's stopping, and
// the small identity and object accessors.
#include "EngineCore/HighLevel/Game/GameFactory.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"
#include "GameTestSupport.h"

namespace {

using namespace GameTestSupport;

const char kWillPause[] = "Sent application message: onApplicationWillPause to user: 0";
const char kResumed[] = "Sent application message: onApplicationHasResumed to user: 0";
const char kWillQuit[] = "Sent application message: onApplicationWillQuit to user: 0";

using GameLifecycle = GameFixture;

TEST_F(GameLifecycle, StartPauseResumeStopScenario) {
    Game* game = NewGame();
    SNDDevice* sound = kernel->GetSoundDevice();
    sound->Initialize();
    LogRecorder log;

    ASSERT_TRUE(game->Start());
    EXPECT_TRUE(game->IsStarted());
    EXPECT_FALSE(game->IsPaused());
    ASSERT_NE(game->GetLocalPlayer(), nullptr);
    EXPECT_EQ(game->GetLocalPlayer()->GetUserID(), 0u);
    EXPECT_EQ(game->GetLocalPlayerCount(), 1u);
    EXPECT_EQ(game->GetLocalPlayer()->GetHUDTree()->GetClearCount(), 1u);
    EXPECT_EQ(CountLines(log, "Created player 0"), 1u);
    EXPECT_EQ(game->GetFrameTimeSampleCapacity(), Game::kDefaultFrameTimeSampleCount);
    EXPECT_EQ(kernel->GetCurrentGame(), nullptr);

    // Before the first frame a pause sends no pause event, but the sound is still muted and suspended.
    game->Pause();
    EXPECT_TRUE(game->IsPaused());
    EXPECT_FALSE(game->IsStarted());
    EXPECT_EQ(CountLines(log, kWillPause), 0u);
    EXPECT_TRUE(sound->IsMuted());
    EXPECT_TRUE(sound->IsSuspended());
    EXPECT_TRUE(game->Resume());
    EXPECT_EQ(CountLines(log, kResumed), 0u);
    EXPECT_FALSE(sound->IsMuted());
    EXPECT_FALSE(sound->IsSuspended());

    // After a frame both send their application messages.
    ASSERT_TRUE(game->Run());
    game->Pause();
    EXPECT_EQ(CountLines(log, kWillPause), 1u);
    // Starting a paused game only sets the flags: no reset (the user stays), no event.
    GamePlayer* user = game->GetLocalPlayer();
    ASSERT_TRUE(game->Start());
    EXPECT_TRUE(game->IsStarted());
    EXPECT_EQ(game->GetLocalPlayer(), user);
    EXPECT_EQ(CountLines(log, kResumed), 0u);
    game->Pause();
    EXPECT_TRUE(game->Resume());
    EXPECT_EQ(CountLines(log, kResumed), 1u);

    // Stop sends the quit message once and puts the frame time back.
    game->SetMinFrameTime(0.5f);
    game->SetMaxFrameTime(0.7f);
    game->SetFrameTimeFactor(2.0f);
    game->SetUseAverageFrameTime(true);
    game->ResetAverageFrameTime(40);
    game->Stop();
    game->Stop();
    EXPECT_EQ(CountLines(log, kWillQuit), 1u);
    EXPECT_FALSE(game->IsStarted());
    EXPECT_FALSE(game->IsPaused());
    EXPECT_EQ(game->GetPlayerCount(), 0u);
    EXPECT_EQ(game->GetLocalUserID(), 0u);
    EXPECT_EQ(game->GetFrameCount(), 0u);
    EXPECT_FLOAT_EQ(game->GetMinFrameTime(), 0.0001f);
    EXPECT_FLOAT_EQ(game->GetMaxFrameTime(), 0.1f);
    EXPECT_FLOAT_EQ(game->GetFrameTimeFactor(), 1.0f);
    EXPECT_FALSE(game->GetUseAverageFrameTime());
    EXPECT_EQ(game->GetFrameTimeSampleCapacity(), 16u);
    EXPECT_EQ(kernel->GetCurrentGame(), nullptr);
    EXPECT_EQ(game->GetReferenceCount(), 1u);

    // A stopped game starts again; Resume from loaded is a full start.
    EXPECT_TRUE(game->Resume());
    EXPECT_TRUE(game->IsStarted());
    EXPECT_EQ(CountLines(log, "Created player 0"), 2u);
}

TEST_F(GameLifecycle, StoppingKernelStopsGamesOnceAndKeepsTheirContent) {
    Game* game = NewGame();
    ASSERT_TRUE(game->Start());
    ASSERT_TRUE(game->Run());
    LogRecorder log;
    kernel->RequestShutdown();
    EXPECT_FALSE(kernel->RunOneFrame());
    EXPECT_FALSE(kernel->RunOneFrame());
    // The quit events ran once, and the users are left for the destruction.
    EXPECT_EQ(CountLines(log, kWillQuit), 1u);
    EXPECT_FALSE(game->IsStarted());
    EXPECT_EQ(game->GetPlayerCount(), 1u);
    // A frame while the Kernel stops does nothing.
    const uint32_t frames = game->GetFrameCount();
    EXPECT_TRUE(game->Run());
    EXPECT_EQ(game->GetFrameCount(), frames);
    kernel->ResetStoppingForTests();
}

TEST_F(GameLifecycle, DestructionLogsTheAverageFrameRate) {
    Game* game = kernel->GetGameFactory()->CreateGame();
    LogRecorder log;
    game->Release();
    // 1 / 0.03 with the single-precision 0.03.
    EXPECT_EQ(CountLines(log, "Average FPS : 33.333334"), 1u);
    EXPECT_EQ(kernel->GetGameFactory()->GetGameCount(), 0u);
}

TEST_F(GameLifecycle, PackPathsAndIdentifiers) {
    Game* game = NewGame();
    const struct {
        const char* path;
        const char* packPath;
        const char* packFolder;
    } cases[] = {
        {"C:\\Games\\demo.vxk", "C:/Games/demo.vxk", "C:/Games/"},
        {"/home/user/.cache/demo.vxk", "/home/user/.cache/demo.vxk", "/home/user/.cache/"},
        {"demo.vxk", "demo.vxk", "./"},
        {"", "", "./"},
    };
    for (const auto& c : cases) {
        game->SetPackPath(String(c.path));
        EXPECT_STREQ(game->GetPackPath().GetBuffer(), c.packPath) << c.path;
        EXPECT_STREQ(game->GetPackFolder().GetBuffer(), c.packFolder) << c.path;
    }
    EXPECT_EQ(std::string(game->GetPluginsFolder().GetBuffer()), folder.Root() + "/Plugins/");

    // The MD5 of the salt and the id as "%#.8x", which writes 0 without its "0x".
    EXPECT_STREQ(game->GetUniqueIdentifier().GetBuffer(), "dd6aa6e157ae551a27dad08945f7349e");
    game->SetGameID(42, String("info"), 1);
    EXPECT_STREQ(game->GetUniqueIdentifier().GetBuffer(), "710e1abb8262ce26f48167d9ec4c0d7b");
}

TEST_F(GameLifecycle, ObjectsAndTheListener) {
    Game* game = NewGame();
    Object* object = kernel->GetObjectFactory()->CreateObject(kTypeCamera, 0x80000010u);
    ASSERT_TRUE(game->RegisterRuntimeObject(0x80000010u, object));
    EXPECT_FALSE(game->RegisterRuntimeObject(5, object));
    EXPECT_EQ(game->GetObject(0x80000010u, 0), object);
    EXPECT_EQ(game->GetObject(0x80000010u, 1234), nullptr);
    EXPECT_EQ(game->GetNextRuntimeObjectID(), 0x80000011u);

    // Setting the current listener again takes no extra reference.
    EXPECT_TRUE(game->SetAudioListenerObject(object));
    EXPECT_TRUE(game->SetAudioListenerObject(object));
    EXPECT_EQ(object->GetReferenceCount(), 3);
    EXPECT_TRUE(game->SetAudioListenerObject(nullptr));
    EXPECT_EQ(object->GetReferenceCount(), 2);

    {
        LogRecorder log;
        EXPECT_FALSE(game->DestroyRuntimeObject(5, false, true));
        EXPECT_EQ(log.Warnings(), std::vector<std::string>{"Trying to delete a non-runtime object... ignored"});
    }
    // A deferred destruction marks the object and leaves it until the end of the frame.
    EXPECT_TRUE(game->DestroyRuntimeObject(0x80000010u, true, true));
    EXPECT_TRUE(object->GetState() & kObjectStateDestructionQueued);
    EXPECT_EQ(game->GetObject(0x80000010u, 0), object);
    ASSERT_TRUE(game->Start());
    // The start's reset destroyed every runtime object and restarted the ids.
    EXPECT_EQ(game->GetRuntimeObjectCount(), 0u);
    EXPECT_EQ(game->GetNextRuntimeObjectID(), Game::kFirstRuntimeObjectID);
    EXPECT_EQ(object->GetReferenceCount(), 1);
    object->Release();
}

}  // namespace
