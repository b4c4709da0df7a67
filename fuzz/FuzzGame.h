// Shared set-up of the harnesses that drive a running game's script packages: the Kernel started and a new game made
// the current one, with its AI engine.
#pragma once

#include "EngineCore/HighLevel/Game/Game.h"
#include "FuzzSupport.h"

namespace FuzzSupport {

// The current game, made on a started Kernel; aborts when it or its AI engine cannot be made. The harness releases
// it at exit (after making no game current). Defined in FuzzGame.cpp.
Nalvora::EngineCore::Game* StartGame();

}  // namespace FuzzSupport
