// The engine as the game benchmarks run it (BenchEngine.h): its start and stop, compiled once.
#include "BenchEngine.h"

#include "EngineCore/HighLevel/Game/GameFactory.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"

BenchEngine::BenchEngine() {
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

BenchEngine::~BenchEngine() {
    game->Release();
    kernel->Shutdown();
    Nalvora::EngineCore::Log::Enable(true);
}
