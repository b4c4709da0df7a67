// The AI benchmarks' host (AIBenchGame.h): its start and stop, compiled once.
#include "AIBenchGame.h"

#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/AI/Script.h"
#include "EngineCore/HighLevel/Game/GameFactory.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"

// Brings up the Kernel, a current game and a model with one scripted handler, and takes them down
// again with the Kernel last; derived benchmark hosts build on the pointers set here.
AIBenchGame::AIBenchGame(const char* handlerSource) {
    using namespace Nalvora::EngineCore;
    Log::Enable(false);
    kernel = Kernel::GetInstance();
    kernel->Init(1);
    game = kernel->GetGameFactory()->CreateGame();
    kernel->SetCurrentGame(game);
    model = static_cast<AIModel*>(GetResourceFactory()->CreateResource(kResourceTypeAIModel, String("Bench")));
    Resource* resource = nullptr;
    Script::Create(&resource);
    script = static_cast<Script*>(resource);
    script->SetName(String("Bench_Handler_onTick"));
    // The source must define Bench.onTick, since callers look the function up under the model's
    // name and the handler's.
    script->SetSourceText(String(handlerSource));
    uint32_t index = 0;
    // The script is attached through the index InsertEmpty fills in; if it returns false, the
    // model is left without this script.
    if (model->GetHandlers().InsertEmpty(String("onTick"), index)) {
        model->GetHandlers().GetValueAt(index).script.Set(script);
    }
}

AIBenchGame::~AIBenchGame() {
    // A derived host's own members, such as its AIVariable values, are already destroyed here,
    // while the game was still current and the Kernel running.
    model->Release();
    script->Release();
    kernel->SetCurrentGame(nullptr);
    game->Release();
    kernel->Shutdown();
    Nalvora::EngineCore::Log::Enable(true);
}

Nalvora::EngineCore::AINativeAPI* AIBenchGame::GetNativeAPI() const { return kernel->GetNativeAPI(); }

Nalvora::EngineCore::SceneFactory* AIBenchGame::GetSceneFactory() const { return kernel->GetSceneFactory(); }
