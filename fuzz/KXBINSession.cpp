// Arbitrary bytes received by a KXBIN connection, split into frames and handled as the main thread does:
// control frames by the session protocol, AI message frames routed (delivered, forwarded, relayed) and voice
// frames forwarded and played. The first byte chooses the role: a local server's accepted connection bound to
// two users, beside two other peers (bit 0), or a client's connection to its server. No read may pass a
// frame, and a peer of the local server may never gain a user it was not given or assigned.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "ClientCore/Network/KXBIN/KXBINConnectionManager.h"
#include "ClientCore/Network/KXBIN/KXBINRequest.h"
#include "ClientSessionFuzzSupport.h"
#include "EngineCore/HighLevel/AI/AIMessageManager.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"

using namespace Nalvora::ClientCore;
using namespace Nalvora::EngineCore;

namespace {

KXBINConnectionManager* g_kxbin = nullptr;

void DestroyConnection(KXBINRequest* request) {
    g_kxbin->RemoveConnection(request);
    Memory::Delete(kMemoryTagNetwork, request);
}

// Every remote user and session entry a run made goes, so runs do not pile up state.
void ForgetRun() {
    Game* game = g_world.game;
    for (uint32_t i = game->GetPlayerCount(); i-- > 0;) {
        const GamePlayer* user = game->GetPlayerAt(i);
        if (user != nullptr && !user->IsLocal()) game->DestroyPlayer(user->GetUserID());
    }
    KXBINConnectionManager::UserList users;
    if (g_kxbin->GetSessionUsers(String("Default"), users)) {
        for (uint32_t id : users) g_kxbin->RemoveUserFromSession(String("Default"), id);
    }
    g_world.session->SetLastAssignedUserID(100);
    g_world.game->GetMessageManager()->GetQueue().Clear(false);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    StartClientSessionWorld();
    g_kxbin = g_world.network->GetKXBINConnectionManager();
    g_kxbin->CreateLocalConnections();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 20)) return 0;
    const bool server = (data[0] & 1) != 0;
    g_kxbin->SetServerRunning(server);
    KXBINRequest* peer = nullptr;
    KXBINRequest* others[2] = {nullptr, nullptr};
    if (server) {
        peer = g_kxbin->AddAcceptedConnection(-1);
        for (int i = 0; i < 2; ++i) others[i] = g_kxbin->AddAcceptedConnection(-1);
        if (peer == nullptr || others[0] == nullptr || others[1] == nullptr) std::abort();
        g_kxbin->SetUserRequest(peer, 30);
        g_kxbin->SetUserRequest(peer, 31);
        g_kxbin->SetUserRequest(others[0], 40);
        g_kxbin->SetUserRequest(others[1], 41);
        others[1]->SetLevels(2, 1);
    } else {
        peer = g_kxbin->GetClientConnection();
        if (peer == nullptr) std::abort();
    }
    peer->GetReceiveBuffer().AddData(uint32_t(size - 1), data + 1);
    peer->RouteReceivedBytes();
    if (peer->HasControlFrames()) peer->ProcessControlFrames();
    if (peer->HasMessageFrames()) peer->ProcessMessageFrames();
    if (peer->HasStreamFrames()) peer->ProcessStreamFrames();
    if (server) {
        // The peer speaks for 30, 31 and the ids the server assigned it (above 100), never for another's.
        for (uint32_t i = 0; g_kxbin->GetRequestUserId(peer, i) != KXBINRequest::kNoUser; ++i) {
            const uint32_t id = g_kxbin->GetRequestUserId(peer, i);
            if (id == 40 || id == 41) std::abort();
        }
        DestroyConnection(peer);
        for (KXBINRequest* other : others) DestroyConnection(other);
    } else {
        while (g_kxbin->GetRequestUserId(peer, 0) != KXBINRequest::kNoUser) g_kxbin->RemoveUser(g_kxbin->GetRequestUserId(peer, 0));
        peer->GetReceiveBuffer().Clear(false);
        peer->GetControlFrames().Clear(false);
        peer->GetMessageFrames().Clear(false);
        peer->GetStreamFrames().Clear(false);
    }
    ForgetRun();
    return 0;
}
