// The user's scene membership and the scene preloaded for it.
#include "EngineCore/HighLevel/Game/GamePlayer.h"

#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Scene/Scene.h"

namespace Nalvora {
namespace EngineCore {

void GamePlayer::SetScene(Scene* scene) {
    m_preloadingScene = nullptr;
    if (scene == m_scene) return;
    if (m_scene) m_scene->Release();
    m_scene = scene;
    m_sceneID = 0;
    if (scene) {
        scene->AddRef();
        m_sceneID = scene->GetID();
    }
}

}  // namespace EngineCore
}  // namespace Nalvora
