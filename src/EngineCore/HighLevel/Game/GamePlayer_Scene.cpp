// The user's scene membership (the scene's set of present users kept in step with the game's users, the
// arrivals and departures told to the users' AI models) and the scene preloaded for the user.
#include "EngineCore/HighLevel/Game/GamePlayer.h"

#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Scene/Scene.h"

namespace Nalvora {
namespace EngineCore {

void GamePlayer::SetScene(Scene* scene) {
    // What was preloaded stays loaded: the scene entered may be the one preloaded.
    m_preloadingScene = nullptr;
    if (scene == m_scene) return;
    SetActiveCamera(nullptr);
    SetLocalSoundSourceObject(nullptr);
    if (m_scene) {
        Scene* old = m_scene;
        const uint32_t oldID = m_sceneID;
        m_scene = nullptr;
        m_sceneID = 0;
        if (m_mainObject) old->RemoveObject(m_mainObject, true);
        if (m_mainCamera) old->RemoveObject(m_mainCamera, true);
        if (m_game && !m_game->IsSceneInUse(oldID)) old->DeactivateAllObjects();
        old->Release();
    }
    m_scene = scene;
    if (scene) {
        scene->AddRef();
        if (m_mainObject) {
            scene->AddObject(m_mainObject);
            m_mainObject->SetState(m_mainObject->GetState() | kObjectStateActive);
        }
        if (m_mainCamera) {
            scene->AddObject(m_mainCamera);
            scene->SetActiveCamera(m_mainCamera);
        } else {
            SetActiveCamera(scene->GetActiveCamera());
        }
        m_sceneID = scene->GetID();
        RebuildSceneUsers();
    }
    if (m_game && m_game->GetUserSceneChangedCallback()) {
        m_game->GetUserSceneChangedCallback()(this, m_game->GetUserSceneChangedCallbackData());
    }
}

void GamePlayer::RebuildSceneUsers() {
    if (m_game == nullptr || m_scene == nullptr) return;
    m_scene->RemoveAllUsers();
    for (uint32_t i = 0; i < m_game->GetPlayerCount(); ++i) {
        GamePlayer* user = m_game->GetPlayerAt(i);
        if (user == nullptr || user->m_sceneID != m_sceneID) continue;
        m_scene->AddUser(user->m_userID);
        // Posted: the local users already there hear of this user in the next frame's flush.
        if (user != this && user->IsLocal()) user->SendEngineEvent("onUserEnterScene", m_userID, true);
    }
}

void GamePlayer::UpdateSceneUsers(bool sendEvents) {
    if (m_game == nullptr || m_scene == nullptr) return;
    // Arrivals: users in this scene whose id the set lacks.
    for (uint32_t i = 0; i < m_game->GetPlayerCount(); ++i) {
        const GamePlayer* user = m_game->GetPlayerAt(i);
        if (user == nullptr || user->m_sceneID != m_sceneID || m_scene->HasUser(user->m_userID)) continue;
        if (!sendEvents) {
            m_scene->AddUser(user->m_userID);
        } else if (user->m_userID != m_userID) {
            SendEngineEvent("onUserEnterScene", user->m_userID);
        }
    }
    // Departures: ids of the set whose user is gone or elsewhere.
    for (uint32_t i = 0; i < m_scene->GetUserCount();) {
        const uint32_t id = m_scene->GetUserAt(i);
        const GamePlayer* user = m_game->GetPlayer(id);
        if (user != nullptr && user->m_sceneID == m_sceneID) {
            ++i;
        } else if (!sendEvents) {
            // The next id takes this place.
            m_scene->RemoveUser(id);
        } else {
            if (id != m_userID) SendEngineEvent("onUserLeaveScene", id);
            ++i;
        }
    }
}

bool GamePlayer::StartScenePreloading(Scene* scene, const Array<String, kMemoryTagMisc>& additionalModels,
                                      uint8_t maxFilesPerFrame) {
    if (scene == m_scene) return false;
    if (scene != nullptr && scene == m_preloadingScene) {
        const float progress = scene->GetLoadingProgress();
        if (progress > 0.0f && progress < 1.0f) return true;
    }
    if (m_preloadingScene) m_preloadingScene->ReleasePreloadedResources(true);
    m_preloadingScene = scene;
    if (scene == nullptr) return false;
    // A preload that did not start leaves nothing pending: the status reads -1, not an idle scene's 1.
    if (!scene->Preload(additionalModels, maxFilesPerFrame)) m_preloadingScene = nullptr;
    return m_preloadingScene != nullptr;
}

void GamePlayer::UpdateScenePreloading() {
    // A scene file found missing or unreadable ends the preload (the scene has released what it made).
    if (m_preloadingScene != nullptr && m_preloadingScene->UpdatePreloading() < 0.0f) m_preloadingScene = nullptr;
}

float GamePlayer::GetScenePreloadingStatus() const {
    return m_preloadingScene ? m_preloadingScene->GetLoadingProgress() : -1.0f;
}

}  // namespace EngineCore
}  // namespace Nalvora
