// Takes arbitrary bytes as AI message records received from another peer: those that pass the checks join
// the queue of a running game whose user 1 runs a model M with a user handler onPeer and a variable, and the
// queue is then walked (remapped users, a destroyed object, a paused scene and its return) and dispatched.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/AI/AIMessageManager.h"
#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameFactory.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "FuzzSupport.h"

using namespace Nalvora::EngineCore;

// The harness's names, its entry points too, in a namespace of its own: the test build compiles it in one unit
// with other harnesses.
namespace AIPeerMessagesHarness {

Game* game = nullptr;
AIModel* model = nullptr;

// The game, its user and the model go before the process ends.
void Release() {
    Kernel::GetInstance()->SetCurrentGame(nullptr);
    game->Release();
    model->Release();
    Kernel::GetInstance()->Shutdown();
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzSupport::StartKernel();
    Kernel* kernel = Kernel::GetInstance();
    game = kernel->GetGameFactory()->CreateGame();
    if (game == nullptr) std::abort();
    kernel->SetCurrentGame(game);
    model =
        static_cast<AIModel*>(kernel->GetResourceFactory()->CreateResource(kResourceTypeAIModel, String("M")));
    GamePlayer* user = game->CreatePlayer(1, 0x80000000u, 0x80000000u);
    if (model == nullptr || user == nullptr || user->GetAIController() == nullptr) std::abort();
    uint32_t index = 0;
    model->GetHandlers().InsertEmpty(String("onPeer"), index);
    model->GetHandlers().GetValueAt(index).flags = kAIHandlerFlagUser;
    model->GetVariables().InsertEmpty(String("speed"), index);
    user->GetAIController()->AddModel(model);
    std::atexit(Release);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 0xFFFFF) return 0;
    AIMessageManager* manager = game->GetMessageManager();
    manager->AppendPeerMessages(data, static_cast<uint32_t>(size));
    manager->GetQueuedMessageCount();
    manager->RemapUserID(2, 1);
    Object gone;
    manager->ClearObjectReferences(&gone);
    Buffer paused;
    manager->ExtractObjectMessages(0, paused);
    manager->MergeDelayedMessages(paused);
    manager->UpdateDelayedMessages(0.125f);
    manager->Flush();
    manager->Clear();
    return 0;
}

}  // namespace AIPeerMessagesHarness
