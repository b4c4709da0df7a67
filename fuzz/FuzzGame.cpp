// The game harnesses' start (FuzzGame.h).
#include "FuzzGame.h"

#include <cstdlib>

#include "EngineCore/HighLevel/Game/GameFactory.h"
#include "EngineCore/Kernel/Kernel.h"

namespace FuzzSupport {

// Starts the Kernel first because its factory makes the game, which becomes current only after it
// and its AI engine are known to exist.
Nalvora::EngineCore::Game* StartGame() {
    StartKernel();
    Nalvora::EngineCore::Kernel* kernel = Nalvora::EngineCore::Kernel::GetInstance();
    Nalvora::EngineCore::Game* game = kernel->GetGameFactory()->CreateGame();
    if (game == nullptr || game->GetAIEngine() == nullptr) std::abort();
    kernel->SetCurrentGame(game);
    return game;
}

}  // namespace FuzzSupport
