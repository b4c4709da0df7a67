// The client frame, the launch of packs and the unloading of the application.
#include "ClientCore/Engine/ClientEngine.h"

#include <unistd.h>

#include "ClientCore/Cache/CacheManager.h"
#include "ClientCore/Engine/ClientSession.h"
#include "ClientCore/Network/NetworkManager.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameFactory.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Log.h"

namespace Nalvora {
namespace ClientCore {

using namespace EngineCore;

int32_t ClientEngine::RunOneFrame() {
    if (m_reloadRequested) {
        if (m_state != kClientStateIdle && m_state != kClientStateLaunchedPackAwaited) Unload(true);
        m_gameEnded = false;
        m_reloadRequested = false;
        if (m_kernel == nullptr) return 0;
        // The browser host is the embedded client; the stand-alone player is not. Plug-in checks stay strict
        // for both unless the configuration's LenientPluginChecks asks otherwise (the pack reader's switch).
        if (m_clientType == kClientTypeStandalonePlayer) m_kernel->SetEmbeddedHostFlag(0);
        if (m_clientType == kClientTypeBrowserHost) m_kernel->SetEmbeddedHostFlag(1);
        if (m_loadingPackURI.IsEmpty()) {
            Log::Message(kLogCategoryPackLoading, "No Loading Pack");
            m_state = kClientStateLaunchedPackAwaited;
            return 0;
        }
        m_state = kClientStateLoadingPackDownloading;
        return 0;
    }
    if (IsStopRequested()) {
        Unload(false);
        return 0;
    }
    if (m_networkManager != nullptr) m_networkManager->Update();
    if (m_game == nullptr) {
        // Nothing runs yet: without this pause the host's loop would spin on empty frames.
        usleep(kIdleFrameMicroseconds);
        return 0;
    }
    if (m_clientSession != nullptr) m_clientSession->Update();
    return IsStopRequested() ? 0 : 1;
}

bool ClientEngine::HasFirstGameStopped() const {
    if (m_kernel == nullptr || !m_kernel->IsInitialized()) return false;
    const GameFactory* factory = m_kernel->GetGameFactory();
    if (factory == nullptr || factory->GetGameCount() == 0) return false;
    const Game* first = factory->GetGameAt(0);
    return first != nullptr && !first->IsStarted() && !first->IsPaused();
}

int32_t ClientEngine::LaunchPack(const String& packURI, const String& configURI, void* data) {
    ClientEngine* engine = static_cast<ClientEngine*>(data);
    if (engine == nullptr) return 1;
    engine->m_packURI = packURI;
    if (configURI.EqualsText("none")) {
        engine->m_configURI.Empty();
    } else {
        engine->m_configURI = configURI;
    }
    engine->m_state = kClientStateLaunchedPackAwaited;
    return 1;
}

void ClientEngine::Unload(bool reload) {
    m_state = kClientStateIdle;
    Game* game = m_game;
    m_game = nullptr;
    if (m_clientSession != nullptr) m_clientSession->Reset(reload);
    if (m_cacheManager != nullptr) m_cacheManager->OpenCacheFolder(String());
    if (m_clientSession != nullptr) m_clientSession->AttachGame(nullptr, String());
    if (game != nullptr) {
        if (game->IsStarted() || game->IsPaused()) game->Stop();
        game->Release();
    }
    m_packURI.Empty();
    m_configURI.Empty();
}

}  // namespace ClientCore
}  // namespace Nalvora
