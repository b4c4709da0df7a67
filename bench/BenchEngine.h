// The engine as the game benchmarks run it: the Kernel with its graphic device on the NULL driver and one
// started game with its local user; the log is off while it lives.
#pragma once

#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameFactory.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"

struct BenchEngine {
    BenchEngine() {
        using namespace Nalvora::EngineCore;
        Log::Enable(false);
        kernel = Kernel::GetInstance();
        kernel->Init(1);
        GFXDevice* device = kernel->GetGraphicDevice();
        device->Initialize(0, 0, 640, 480, 0, 1, 0, 0, 0, 0, 0, 0, 1);
        kernel->SetMainRenderTarget(device->GetWindowRenderTarget());
        game = kernel->GetGameFactory()->CreateGame();
        game->Start();
    }
    ~BenchEngine() {
        game->Release();
        kernel->Shutdown();
        Nalvora::EngineCore::Log::Enable(true);
    }
    BenchEngine(const BenchEngine&) = delete;
    BenchEngine& operator=(const BenchEngine&) = delete;

    Nalvora::EngineCore::Kernel* kernel;
    Nalvora::EngineCore::Game* game;
};
