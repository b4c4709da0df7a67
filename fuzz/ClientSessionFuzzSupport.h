// The client-session harnesses' world: a started Kernel, a game, a network manager and a client session attached
// to the game, made once by the harness's Initialize and torn down at exit. Each harness keeps its own copy (the
// replay program links every harness into one process).
#pragma once

#include <cstdlib>

#include "ClientCore/Engine/ClientSession.h"
#include "ClientCore/Network/NetworkManager.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameFactory.h"
#include "EngineCore/Kernel/Kernel.h"
#include "FuzzSupport.h"

namespace {

struct ClientSessionWorld {
    Nalvora::ClientCore::NetworkManager* network = nullptr;
    Nalvora::ClientCore::ClientSession* session = nullptr;
    Nalvora::EngineCore::Game* game = nullptr;
};

ClientSessionWorld g_world;

void ReleaseClientSessionWorld() {
    delete g_world.session;
    delete g_world.network;
    g_world.game->Release();
    Nalvora::EngineCore::Kernel::GetInstance()->Shutdown();
}

// Starts the world (aborting when the game cannot be made) and registers its tear-down.
void StartClientSessionWorld() {
    using namespace Nalvora::ClientCore;
    using namespace Nalvora::EngineCore;
    FuzzSupport::StartKernel();
    g_world.game = Kernel::GetInstance()->GetGameFactory()->CreateGame();
    if (g_world.game == nullptr) std::abort();
    g_world.network = new NetworkManager();
    g_world.session = new ClientSession();
    g_world.network->Initialize(Kernel::GetInstance(), g_world.session);
    g_world.session->SetNetworkManager(g_world.network);
    g_world.session->AttachGame(g_world.game, String());
    std::atexit(ReleaseClientSessionWorld);
}

}  // namespace
