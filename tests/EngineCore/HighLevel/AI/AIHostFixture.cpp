// The AI host tests' fixture (AIHostFixture.h): its set-up and tear-down, which reach the Kernel, compiled once.
#include "EngineCore/HighLevel/AI/AIHostFixture.h"

#include "EngineCore/HighLevel/Game/GameFactory.h"
#include "EngineCore/Kernel/Kernel.h"

namespace AIModelTestSupport {

void AIHostFixture::SetUp() {
    AIModelFixture::SetUp();
    game = Kernel::GetInstance()->GetGameFactory()->CreateGame();
    ASSERT_NE(game, nullptr);
    Kernel::GetInstance()->SetCurrentGame(game);
    engine = game->GetAIEngine();
    ASSERT_NE(engine, nullptr);
}

void AIHostFixture::TearDown() {
    Kernel::GetInstance()->SetCurrentGame(nullptr);
    if (game != nullptr) game->Release();
    game = nullptr;
    AIModelFixture::TearDown();
}

}  // namespace AIModelTestSupport
