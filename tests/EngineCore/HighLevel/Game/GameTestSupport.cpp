// The game tests' fixture (GameTestSupport.h): the members that reach the Kernel, compiled once.
#include "EngineCore/HighLevel/Game/GameTestSupport.h"

#include "EngineCore/HighLevel/Game/GameFactory.h"
#include "EngineCore/Kernel/Kernel.h"

namespace GameTestSupport {

void GameFixture::SetUp() {
    ASSERT_TRUE(folder.IsValid());
    ASSERT_TRUE(folder.MakeFolder("Games"));
    ASSERT_TRUE(folder.MakeFolder("Resources"));
    ASSERT_TRUE(folder.MakeFolder("Resources/AIModels"));
    kernel = Kernel::GetInstance();
    ASSERT_TRUE(kernel->Init(1));
    kernel->SetHomePath(String(folder.Root().c_str()));
    device = kernel->GetGraphicDevice();
    ASSERT_TRUE(device->Initialize(0, 0, 640, 480, 0, 1, 0, 0, 0, 0, 0, 0, 1));
    // The texture limits of a driver that filters (the NULL driver reports none), so that the texture
    // options show their clamps.
    GFXDeviceCaps caps = device->GetCaps();
    caps.maxAnisotropy = 16;
    caps.maxMipmapLodBias = 16.0f;
    device->SetCapsForTests(caps);
    kernel->SetMainRenderTarget(device->GetWindowRenderTarget());
    // The sound device plays through a recording backend that can suspend; tests initialize it.
    soundBackend.isSuspendSupported = true;
    kernel->GetSoundDevice()->SetBackendForTests(&soundBackend);
    FakeClock::Install(0.02f);
}

void GameFixture::TearDown() {
    FakeClock::Remove();
    for (Game* game : games) game->Release();
    kernel->Shutdown();
}

Game* GameFixture::NewGame(const char* name) {
    Game* game = kernel->GetGameFactory()->CreateGame();
    game->SetName(String(name));
    games.push_back(game);
    return game;
}

}  // namespace GameTestSupport
