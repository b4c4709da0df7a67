// The engine as the game benchmarks run it: the Kernel with its graphic device on the NULL driver and one
// started game with its local user; the log is off while it lives.
#pragma once

#include "EngineCore/HighLevel/Game/Game.h"

namespace Nalvora {
namespace EngineCore {
class Kernel;
}  // namespace EngineCore
}  // namespace Nalvora

struct BenchEngine {
    // The log off, the Kernel started, its device on the NULL driver and the game started (BenchEngine.cpp).
    BenchEngine();
    ~BenchEngine();
    BenchEngine(const BenchEngine&) = delete;
    BenchEngine& operator=(const BenchEngine&) = delete;

    Nalvora::EngineCore::Kernel* kernel;
    Nalvora::EngineCore::Game* game;
};
