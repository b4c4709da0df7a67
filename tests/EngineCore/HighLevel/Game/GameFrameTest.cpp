// The game's frame: the time step with the injected clock and sleep, its trimmed average, the restart and
// quit requests, the per-user updates, the sound listener and the release of scenes no local user holds.
#include <cmath>

#include "EngineCore/HighLevel/AI/AIEngine.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Base/CRC32.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystem.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"
#include "GameTestSupport.h"

namespace {

using namespace GameTestSupport;

using GameFrame = GameFixture;

TEST_F(GameFrame, TheStepIsClampedAndShortFramesSleep) {
    Game* game = NewGame();
    ASSERT_TRUE(game->Start());

    // A 0.5 s frame gives the largest step, 0.1 s.
    FakeClock::Install(0.5f);
    game->Run();
    EXPECT_FLOAT_EQ(game->GetFrameTime(), 0.1f);
    EXPECT_FLOAT_EQ(game->GetTotalFrameTime(), 0.1f);
    EXPECT_TRUE(FakeClock::Sleeps().empty());
    // Less than a whole millisecond short of the minimum: no wait, and the minimum as step.
    FakeClock::Install(0.00005f);
    game->Run();
    EXPECT_TRUE(FakeClock::Sleeps().empty());
    EXPECT_FLOAT_EQ(game->GetFrameTime(), 0.0001f);

    // With a minimum of 1/60 s a 4 ms frame sleeps the whole milliseconds left (12) and steps 1/60.
    game->SetMinFrameTime(1.0f / 60.0f);
    FakeClock::Install(0.004f);
    game->Run();
    EXPECT_EQ(FakeClock::Sleeps(), std::vector<uint32_t>{12000u});
    EXPECT_FLOAT_EQ(game->GetFrameTime(), 1.0f / 60.0f);
    EXPECT_FLOAT_EQ(game->GetTotalFrameTime(), 0.1f + 0.0001f + 1.0f / 60.0f);

    // The factor scales the measured time; 0 leaves only the minimum.
    game->SetMinFrameTime(0.0f);
    EXPECT_FLOAT_EQ(game->GetMinFrameTime(), 0.0001f);
    game->SetFrameTimeFactor(2.0f);
    FakeClock::Install(0.02f);
    game->Run();
    EXPECT_FLOAT_EQ(game->GetFrameTime(), 0.04f);
    game->SetFrameTimeFactor(-3.0f);
    game->Run();
    EXPECT_FLOAT_EQ(game->GetFrameTime(), 0.0001f);

    // The maximum is at most 1 s; a minimum above the maximum wins.
    game->SetFrameTimeFactor(1.0f);
    game->SetMaxFrameTime(5.0f);
    EXPECT_FLOAT_EQ(game->GetMaxFrameTime(), 1.0f);
    game->SetMinFrameTime(0.05f);
    game->SetMaxFrameTime(0.01f);
    FakeClock::Install(0.5f);
    game->Run();
    EXPECT_FLOAT_EQ(game->GetFrameTime(), 0.05f);

    game->ResetTotalFrameTime(-1.0f);
    EXPECT_FLOAT_EQ(game->GetTotalFrameTime(), 0.0f);
}

TEST_F(GameFrame, TheAverageIsATrimmedMeanOfTheRecentSteps) {
    const struct {
        std::vector<float> steps;
        float average;
    } cases[] = {
        {{0.01f, 0.02f, 0.03f}, 0.02f},                   // the smallest and the largest are left out
        {{0.03f, 0.01f, 0.02f, 0.04f}, 0.025f},           // wherever they are
        {{0.02f, 0.02f, 0.02f}, 0.02f},                   // equal steps: only the first is left out
        {{0.05f}, 0.05f},                                 // nothing left: the step itself
        {{0.01f, 0.05f}, 0.05f},                          // both left out: the step itself
        {{0.01f, 0.02f, 0.01f, 0.03f}, 0.015f},           // only the first of two minima is left out
    };
    for (const auto& c : cases) {
        Game* game = NewGame();
        ASSERT_TRUE(game->Start());
        for (float step : c.steps) {
            FakeClock::Install(step);
            game->Run();
        }
        EXPECT_NEAR(game->GetAverageFrameTime(), c.average, 1e-6f) << c.steps.size() << " steps";
    }

    // The ring keeps the newest samples only; with the average on, the step is the average.
    Game* game = NewGame("Ring");
    ASSERT_TRUE(game->Start());
    game->ResetAverageFrameTime(1);
    EXPECT_EQ(game->GetFrameTimeSampleCapacity(), 3u);
    for (float step : {0.09f, 0.01f, 0.02f, 0.03f}) {
        FakeClock::Install(step);
        game->Run();
    }
    EXPECT_NEAR(game->GetAverageFrameTime(), 0.02f, 1e-6f);
    game->SetUseAverageFrameTime(true);
    FakeClock::Install(0.07f);
    game->Run();
    EXPECT_NEAR(game->GetFrameTime(), 0.03f, 1e-6f);

    game->ResetAverageFrameTime(1000);
    EXPECT_EQ(game->GetFrameTimeSampleCapacity(), 64u);
    game->ResetAverageFrameTime(-2);
    EXPECT_EQ(game->GetFrameTimeSampleCapacity(), 64u);
    game->ResetAverageFrameTime(10);
    EXPECT_EQ(game->GetFrameTimeSampleCapacity(), 10u);
}

TEST_F(GameFrame, RestartAndQuitRequestsAreServedByTheNextFrame) {
    Game* game = NewGame();
    kernel->GetSoundDevice()->Initialize();
    ASSERT_TRUE(game->Start());
    game->Run();
    game->Run();
    ASSERT_EQ(game->GetFrameCount(), 2u);

    // A restart stops and starts, then the frame goes on with the fresh game.
    LogRecorder log;
    game->RequestRestart();
    EXPECT_TRUE(game->Run());
    EXPECT_FALSE(game->IsRestartRequested());
    EXPECT_TRUE(game->IsStarted());
    EXPECT_EQ(game->GetFrameCount(), 1u);
    EXPECT_EQ(CountLines(log, "Destroyed player 0"), 1u);
    EXPECT_EQ(CountLines(log, "Created player 0"), 1u);

    // A quit stops the game and calls the host in the same call; nothing else of the frame runs.
    struct Host {
        static void Quit(Game* quitting, void* userData) { static_cast<std::vector<Game*>*>(userData)->push_back(quitting); }
    };
    std::vector<Game*> quits;
    game->SetQuitCallback(&Host::Quit, &quits);
    const uint32_t soundSteps = soundBackend.updateCount;
    game->RequestQuit();
    EXPECT_TRUE(game->Run());
    EXPECT_EQ(quits, std::vector<Game*>{game});
    EXPECT_FALSE(game->IsQuitRequested());
    EXPECT_FALSE(game->IsStarted());
    EXPECT_EQ(game->GetFrameCount(), 0u);
    EXPECT_EQ(soundBackend.updateCount, soundSteps);
}

TEST_F(GameFrame, UsersScenesHUDsAndTheListenerAreUpdated) {
    Game* game = NewGame();
    ASSERT_TRUE(game->Start());
    GamePlayer* user = game->GetLocalPlayer();
    ASSERT_NE(user, nullptr);
    const float viewport[4] = {0.25f, 0.0f, 0.5f, 1.0f};
    user->SetViewport(viewport);
    game->LoadScene(String("Level"), 0);
    Scene* scene = game->FindScene(CRC32::ComputeText("Level", 0));
    ASSERT_NE(scene, nullptr);
    user->SetScene(scene);

    // Without a listener object or a camera the listener stands at the origin looking down -Z.
    SNDDevice* sound = kernel->GetSoundDevice();
    sound->Initialize();
    EXPECT_TRUE(game->Run());
    EXPECT_EQ(scene->GetUpdateCount(), 1u);
    EXPECT_EQ(user->GetHUDTree()->GetUpdateCount(), 1u);
    EXPECT_EQ(user->GetHUDTree()->GetInputUpdateCount(), 1u);
    EXPECT_FLOAT_EQ(user->GetHUDTree()->GetViewport()[0], 0.25f);
    EXPECT_FLOAT_EQ(soundBackend.listenerForward.z, -1.0f);
    EXPECT_FLOAT_EQ(soundBackend.listenerUp.y, 1.0f);
    EXPECT_EQ(GFXParticleSystem::GetFrameCounter(), 0u);
    EXPECT_EQ(kernel->GetCurrentGame(), nullptr);

    // The user's camera carries the listener: its place, its -Z and its Y.
    Object* camera = kernel->GetObjectFactory()->CreateObject(kTypeCamera, 7);
    camera->GetTransform().SetTranslation(Vector3(1.0f, 2.0f, 3.0f), kGlobalSpace);
    Quaternion turn;
    turn.SetAxisAngle(Vector3(0.0f, 1.0f, 0.0f), 1.5707963f);
    camera->GetTransform().SetRotation(turn, kGlobalSpace);
    user->SetActiveCamera(camera);
    game->Run();
    EXPECT_FLOAT_EQ(soundBackend.listenerPosition.x, 1.0f);
    EXPECT_FLOAT_EQ(soundBackend.listenerPosition.z, 3.0f);
    const Vector3 expectedForward = -camera->GetTransform().GetGlobalZAxis();
    EXPECT_NEAR(soundBackend.listenerForward.x, expectedForward.x, 1e-5f);
    EXPECT_NEAR(soundBackend.listenerForward.z, expectedForward.z, 1e-5f);
    EXPECT_GT(std::fabs(expectedForward.x), 0.9f);
    EXPECT_EQ(GFXParticleSystem::GetFrameCounter(), 1u);
    user->SetActiveCamera(nullptr);
    camera->Release();
}

TEST_F(GameFrame, ScenesNoLocalUserHoldsAreEmptiedAtTheEndOfTheFrame) {
    Game* game = NewGame();
    ASSERT_TRUE(game->Start());
    game->LoadScene(String("Kept"), 0);
    game->LoadScene(String("Left"), 0);
    const uint32_t keptID = CRC32::ComputeText("Kept", 0);
    const uint32_t leftID = CRC32::ComputeText("Left", 0);
    Scene* kept = game->FindScene(keptID);
    Scene* left = game->FindScene(leftID);
    // Both loaded (neither has a file: marked as a load leaves them).
    for (Scene* scene : {kept, left}) scene->SetStateFlags(scene->GetStateFlags() | Scene::kStateLoaded);
    game->GetLocalPlayer()->SetScene(kept);
    // A remote user does not keep a scene.
    GamePlayer* remote = game->CreatePlayer(9, Game::kRuntimeObjectFlag, Game::kRuntimeObjectFlag);
    remote->SetLocal(false);
    remote->SetScene(left);

    struct Host {
        static void Released(Scene* scene, void* userData) { static_cast<std::vector<Scene*>*>(userData)->push_back(scene); }
    };
    std::vector<Scene*> released;
    game->SetSceneReleasedCallback(&Host::Released, &released);
    game->AddRunningScene(keptID);
    game->AddRunningScene(leftID);
    game->AddRunningScene(leftID);
    game->AddRunningScene(12345);
    game->Run();
    EXPECT_EQ(released, std::vector<Scene*>{left});
    EXPECT_FALSE(left->IsLoaded());
    EXPECT_TRUE(kept->IsLoaded());
    // The entry stays in the game's table.
    EXPECT_EQ(game->FindScene(leftID), left);
    game->Run();
    EXPECT_EQ(released.size(), 1u);
}

}  // namespace
