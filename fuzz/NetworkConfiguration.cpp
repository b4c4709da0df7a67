// Takes arbitrary bytes as a network configuration answer: the text is URL-decoded and parsed into the
// client session's document, its network element read into the server list (then kept in step with the
// Kernel's tables), its users element read, and any environment element it holds applied to the
// game's users by the session's frame (variable elements of every type, ids that name no user).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "ClientCore/Engine/ClientSession.h"
#include "ClientCore/Network/NetworkDocuments.h"
#include "ClientCore/Network/NetworkManager.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameFactory.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "ClientSessionFuzzSupport.h"

using namespace Nalvora::ClientCore;
using namespace Nalvora::EngineCore;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    StartClientSessionWorld();
    if (g_world.game->CreatePlayer(1, Game::kRuntimeObjectFlag, Game::kRuntimeObjectFlag) == nullptr) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 0x10000) return 0;
    g_world.network->GetClientServerList().networkStatus = kNetworkStatusPending;
    ParseNetworkConfiguration(data, static_cast<int32_t>(size), static_cast<int32_t>(size), true, nullptr, nullptr,
                              g_world.network);
    g_world.network->UpdateKernelServerInfos();
    g_world.session->Update();
    if (GamePlayer* user = g_world.game->GetPlayer(1)) user->ClearEnvironment();
    g_world.network->ResetNetworkState(true);
    return 0;
}
