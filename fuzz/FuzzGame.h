// Shared set-up of the harnesses that drive a running game's script packages: the Kernel started and a new game made
// the current one, with its AI engine.
#pragma once

#include <cstdlib>

#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameFactory.h"
#include "EngineCore/Kernel/Kernel.h"
#include "FuzzSupport.h"

namespace FuzzSupport {

// The current game, made on a started Kernel; aborts when it or its AI engine cannot be made. The harness releases
// it at exit (after making no game current).
inline Nalvora::EngineCore::Game* StartGame() {
    StartKernel();
    Nalvora::EngineCore::Kernel* kernel = Nalvora::EngineCore::Kernel::GetInstance();
    Nalvora::EngineCore::Game* game = kernel->GetGameFactory()->CreateGame();
    if (game == nullptr || game->GetAIEngine() == nullptr) std::abort();
    kernel->SetCurrentGame(game);
    return game;
}

}  // namespace FuzzSupport
