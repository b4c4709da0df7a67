// The client frame with its state machine (loading pack, launched pack, environment, application), the host
// keys, the panels' messages, the render-failure fall-back, the launch of packs and the unloading of the
// application.
#include "ClientCore/Engine/ClientEngine.h"

#include <unistd.h>

#include "ClientCore/Cache/CacheManager.h"
#include "ClientCore/Engine/ClientConfigFile.h"
#include "ClientCore/Engine/ClientOptions.h"
#include "ClientCore/Engine/ClientSession.h"
#include "ClientCore/Network/NetworkManager.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameFactory.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Files/FileManager.h"
#include "EngineCore/LowLevel/Core/Text/PrintableText.h"
#include "EngineCore/LowLevel/Input/INPDevice.h"

namespace Nalvora {
namespace ClientCore {

using namespace EngineCore;

namespace {

// Frames whose drawing may fail before the fall-back acts.
constexpr int32_t kTolerableRenderFailures = 3;
// Seconds of game time after a switch to full screen or back before Alt+F4 acts, and between two switches of a
// host that holds Alt+Return itself.
constexpr float kHostKeyInterval = 1.0f;

// Left Alt and the key: as the poll took them for the host, or as a host that sets the keys itself holds them.
bool IsHostKeyDown(const INPDevice& input, uint8_t key) {
    return input.IsHostKeyDown(key) || (input.IsKeyDown(key) && input.IsKeyDown(INPDevice::kKeyLAlt));
}

}  // namespace

int32_t ClientEngine::RunOneFrame() {
    UpdateCursor();
    if (m_reloadRequested) {
        if (m_state != kClientStateIdle && m_state != kClientStateLaunchedPackAwaited) Unload(true);
        m_gameEnded = false;
        m_quitOnKey = false;
        m_reloadRequested = false;
        if (m_kernel == nullptr) return 0;
        // The browser host is the embedded client; the stand-alone player is not. Plug-in checks stay strict
        // for both unless the configuration's LenientPluginChecks asks otherwise (the pack reader's switch).
        if (m_clientType == kClientTypeStandalonePlayer) m_kernel->SetEmbeddedHostFlag(0);
        if (m_clientType == kClientTypeBrowserHost) m_kernel->SetEmbeddedHostFlag(1);
        if (m_loadingPackURI.IsEmpty()) {
            Log::Message(kLogCategoryTransfer, "No Loading Pack");
            m_state = kClientStateLaunchedPackAwaited;
            return 0;
        }
        if (m_cacheManager != nullptr && m_networkManager != nullptr) {
            m_cacheManager->SetInstallOnStatus(false);
            m_cacheManager->Request(m_loadingPackURI, m_loadingPackURI);
        }
        m_state = kClientStateLoadingPackDownloading;
        return 0;
    }
    if (IsStopRequested()) {
        Unload(false);
        return 0;
    }
    if (m_networkManager != nullptr) {
        m_networkManager->Update();
        if (m_kernel->GetFileManager() != nullptr) m_kernel->GetFileManager()->Update();
    }

    if (m_state == kClientStateLoadingPackDownloading && m_cacheManager != nullptr) {
        const float progress = m_cacheManager->GetProgress(m_loadingPackURI, false);
        if (progress < 0.0f) {
            // A pack that cannot arrive ends the wait instead of holding the client forever.
            Log::ErrorF(kLogCategoryTransfer, "%s failed to load", PrintableText(m_loadingPackURI).GetBuffer());
            SetLoadFailure(m_loadingPackURI, DescribeMissingPack(m_loadingPackURI).GetBuffer());
            RequestStop();
            return 0;
        }
        if (progress == CacheManager::kProgressComplete) {
            if (!LoadPack(m_loadingPackURI)) {
                RequestStop();
                return 0;
            }
            if (m_clientType == kClientTypeOptionsPanel || m_clientType == kClientTypeAboutPanel) {
                SetPanelVariables();
            } else if (!m_startupMessage.IsEmpty()) {
                Log::Message(kLogCategoryStartup, m_startupMessage.GetBuffer());
                if (m_clientSession != nullptr) m_clientSession->CreateFromString(m_startupMessage.GetBuffer());
                m_startupMessage.Empty();
            }
            m_state = kClientStateLoadingPackRunning;
        }
    } else if (m_state == kClientStateLaunchedPackAwaited && !m_packURI.IsEmpty() && m_cacheManager != nullptr) {
        const float progress = m_cacheManager->GetPackProgress(m_packURI);
        if (progress < 0.0f) {
            Log::ErrorF(kLogCategoryTransfer, "%s failed to load", PrintableText(m_packURI).GetBuffer());
            SetLoadFailure(m_packURI, DescribeMissingPack(m_packURI).GetBuffer());
            RequestStop();
            return 0;
        }
        if (progress == CacheManager::kProgressComplete) {
            if (m_game != nullptr) {
                if (m_game->IsStarted() || m_game->IsPaused()) m_game->Stop();
                if (m_clientSession != nullptr) m_clientSession->AttachGame(nullptr, String());
                m_game->Release();
                m_game = nullptr;
            }
            if (!LoadPack(m_packURI)) {
                RequestStop();
                return 0;
            }
            if (!m_configURI.IsEmpty() && m_clientSession != nullptr) {
                if (m_configURI.BeginsWith(String::Wrap("<Env>"))) {
                    m_clientSession->CreateFromString(m_configURI.GetBuffer());
                } else if (!m_clientSession->RequestConfiguration(m_configURI)) {
                    // A configuration that nothing can fetch: the application runs without it.
                    DropFailedConfiguration();
                }
            }
            m_state = kClientStateEnvironmentAwaited;
        }
    }

    if (m_state == kClientStateEnvironmentAwaited) {
        if (m_configURI.IsEmpty() || m_clientSession == nullptr) {
            m_state = kClientStateApplicationRunning;
        } else {
            // The environment has not arrived yet; one that cannot arrive lets the application run without it.
            if (m_clientSession->IsEmpty() && !m_clientSession->HasConfigurationFailed()) return 1;
            if (m_clientSession->IsEmpty()) {
                DropFailedConfiguration();
                m_state = kClientStateApplicationRunning;
                return 1;
            }
            m_clientSession->Update();
            if (m_clientSession->IsEmpty()) {
                m_configURI.Empty();
                m_state = kClientStateApplicationRunning;
            }
            return 1;
        }
    }

    if (m_game == nullptr) {
        // Nothing runs yet: without this pause the host's loop would spin on empty frames.
        usleep(kIdleFrameMicroseconds);
        return 0;
    }
    return RunApplicationFrame();
}

int32_t ClientEngine::RunApplicationFrame() {
    if (m_clientSession != nullptr) m_clientSession->Update();
    if (IsStopRequested()) return 0;
    if (m_game->IsStarted() || m_game->IsPaused()) m_kernel->RunOneFrame();
    if (m_state == kClientStateApplicationRunning) m_gameEnded = !m_game->IsStarted() && !m_game->IsPaused();
    if (IsStopRequested()) return 0;

    if (m_clientType == kClientTypeBrowserHost || m_clientType == kClientTypeStandalonePlayer) {
        const INPDevice* input = m_kernel->GetInputDevice();
        const float now = m_game->GetTotalFrameTime();
        // Each tap of Alt+Return switches once, however close the taps come; a key held switches once. A host that
        // sets the keys itself (no taps) switches while it holds them, once a second at most.
        uint32_t taps = input != nullptr ? input->GetHostKeyTaps(INPDevice::kKeyReturn) : 0;
        if (taps == 0 && input != nullptr && now > m_lastToggleTime + kHostKeyInterval &&
            input->IsKeyDown(INPDevice::kKeyReturn) && input->IsKeyDown(INPDevice::kKeyLAlt)) {
            taps = 1;
        }
        for (; taps > 0; --taps) {
            ToggleFullscreen();
            m_lastToggleTime = now;
        }
        if (input != nullptr && now > m_lastToggleTime + kHostKeyInterval && IsHostKeyDown(*input, INPDevice::kKeyF4)) {
            // The quit acts only on a running application (OnGameQuit).
            if (m_state == kClientStateApplicationRunning) m_quitOnKey = true;
            OnGameQuit(m_game, this);
        }
    } else {
        ServePanelMessages();
    }
    if (IsStopRequested()) return 0;
    return HandleRenderFailures();
}

int32_t ClientEngine::HandleRenderFailures() {
    if (m_kernel->HasRenderFailed()) ++m_renderFailureCount;
    if (m_renderFailureCount <= kTolerableRenderFailures) return 1;
    // The next run starts one render level lower with fail-safe forced. It is written once, into the file the
    // options read (and kept in the options, whose save at shut-down would write the level back otherwise).
    if (!m_renderFallbackWritten && m_options != nullptr) {
        m_renderFallbackWritten = true;
        const int32_t level = m_options->GetEffectiveRenderLevel();
        if (level > 0) {
            ClientConfigFile file(true, m_options->GetConfigPath());
            file.SetInt(String("RenderLevel"), level - 1);
            file.SetInt(String("ForcedFailsafe"), 1);
            file.Save();
            m_options->SetRenderLevel(level - 1);
        }
    }
    OnGameQuit(m_game, this);
    return 0;
}

Game* ClientEngine::GetFirstGame() const {
    if (m_kernel == nullptr || !m_kernel->IsInitialized()) return nullptr;
    const GameFactory* factory = m_kernel->GetGameFactory();
    if (factory == nullptr || factory->GetGameCount() == 0) return nullptr;
    return factory->GetGameAt(0);
}

bool ClientEngine::HasFirstGameStopped() const {
    const Game* first = GetFirstGame();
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
    // The cache fetches the pack (a local one answers at once); the engine mounts it itself once complete.
    if (engine->m_cacheManager != nullptr && !packURI.IsEmpty()) {
        engine->m_cacheManager->SetInstallOnStatus(false);
        engine->m_cacheManager->Request(packURI, packURI);
    }
    return 1;
}

void ClientEngine::Unload(bool reload) {
    FreeBlankCursor();
    m_state = kClientStateIdle;
    Game* game = m_game;
    m_game = nullptr;
    if (m_clientSession != nullptr) m_clientSession->Reset(reload);
    if (m_cacheManager != nullptr) m_cacheManager->OpenCacheFolder(String());
    if (m_clientSession != nullptr) m_clientSession->AttachGame(nullptr, String());
    if (game != nullptr) {
        if (game->IsStarted() || game->IsPaused()) {
            game->Stop();
            game->SetPlayOverlayMovieCallback(nullptr, nullptr);
            game->SetStopOverlayMovieCallback(nullptr, nullptr);
        }
        game->Release();
    }
    m_packURI.Empty();
    m_configURI.Empty();
}

}  // namespace ClientCore
}  // namespace Nalvora
