// The user's life, view settings, cameras and scene.
#include "EngineCore/HighLevel/Game/GamePlayer.h"

#include <new>

#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"

namespace Nalvora {
namespace EngineCore {

GamePlayer::GamePlayer()
    : m_flags(kFlagRenderingEnabled),
      m_userID(0xFFFFFFFFu),
      m_game(nullptr),
      m_mainCamera(nullptr),
      m_activeCamera(nullptr),
      m_hudTree(nullptr),
      m_aiController(nullptr),
      m_scene(nullptr),
      m_viewport{0.0f, 0.0f, 1.0f, 1.0f},
      m_renderPriority(127),
      m_clearMode(kClearModeDefault),
      m_display(0) {
    // A failed allocation leaves the user without a HUD.
    void* block = Q3V_ALLOC(sizeof(HUDTree), kMemoryTagHUD);
    if (block) m_hudTree = new (block) HUDTree(this);
    // The same for the AI controller, which runs the user's AI models.
    block = Q3V_ALLOC(sizeof(AIController), kMemoryTagNone);
    if (block) {
        m_aiController = new (block) AIController();
        m_aiController->SetOwnerUser(this);
    }
}

GamePlayer::~GamePlayer() {
    ReplaceCamera(m_activeCamera, nullptr, false);
    ReplaceCamera(m_mainCamera, nullptr, true);
    SetScene(nullptr);
    if (m_hudTree) m_hudTree->Release();
    m_hudTree = nullptr;
    if (m_aiController) {
        m_aiController->~AIController();
        Memory::Free(m_aiController, sizeof(AIController));
        m_aiController = nullptr;
    }
}

void GamePlayer::ClearObjectReferences(const Object* object) {
    if (m_aiController) m_aiController->ClearObjectReferences(object);
}

void GamePlayer::SetLocal(bool local) {
    if (local == IsLocal()) return;
    m_flags = local ? (m_flags & ~kFlagRemote) : (m_flags | kFlagRemote);
    if (m_game) m_game->RebuildPlayerLists();
}

void GamePlayer::EnableRendering(bool enable) {
    m_flags = enable ? (m_flags | kFlagRenderingEnabled) : (m_flags & ~kFlagRenderingEnabled);
}

void GamePlayer::SetViewport(const float* rectangle) {
    static const float kWhole[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    const float* source = rectangle ? rectangle : kWhole;
    for (int i = 0; i < 4; ++i) m_viewport[i] = source[i];
}

void GamePlayer::SetDisplay(uint8_t display) {
    if (display == m_display) return;
    m_display = display;
    if (m_game) m_game->RebuildPlayerLists();
}

void GamePlayer::SetRenderPriority(uint8_t priority) {
    if (priority == m_renderPriority) return;
    m_renderPriority = priority;
    if (m_game) m_game->RebuildPlayerLists();
}

void GamePlayer::ApplyRenderCamera() {
    if (!IsLocal() || m_scene == nullptr) return;
    Object* camera = GetRenderCamera();
    if (camera) m_scene->SetActiveCamera(camera);
}

void GamePlayer::SetActiveCamera(Object* camera) { ReplaceCamera(m_activeCamera, camera, false); }

void GamePlayer::SetMainCamera(Object* camera) { ReplaceCamera(m_mainCamera, camera, true); }

void GamePlayer::ReplaceCamera(Object*& slot, Object* camera, bool mainCamera) {
    if (camera == slot) return;
    if (slot) slot->Release();
    slot = nullptr;
    if (camera == nullptr || !camera->HasType(kTypeCamera)) return;
    slot = camera;
    camera->AddRef();
    if (mainCamera) {
        camera->SetFlags(camera->GetFlags() | kObjectTransient);
    } else {
        camera->SetState(camera->GetState() | kObjectStateActive);
    }
}

void GamePlayer::SetScene(Scene* scene) {
    if (scene == m_scene) return;
    if (m_scene) m_scene->Release();
    m_scene = scene;
    if (scene) scene->AddRef();
}

AIVariable* GamePlayer::GetEnvironmentVariable(const String& name) {
    uint32_t index;
    if (!m_environment.Find(name, index)) {
        if (!m_environment.AddEmpty(name) || !m_environment.Find(name, index)) return nullptr;
    }
    return &m_environment.GetValueAt(index);
}

AIVariable* GamePlayer::FindEnvironmentVariable(const String& name) {
    uint32_t index;
    return m_environment.Find(name, index) ? &m_environment.GetValueAt(index) : nullptr;
}

AIVariable* GamePlayer::SetEnvironmentVariable(const String& name, const AIVariable& value) {
    AIVariable* variable = GetEnvironmentVariable(name);
    if (variable) variable->CopyFrom(value);
    return variable;
}

}  // namespace EngineCore
}  // namespace Nalvora
