// One user of a running game, local or remote: its id, its HUD, the scene it is in, its cameras and the
// view settings (viewport, clear mode, display, render priority) the Kernel's render reads, and the AI
// controller that runs the user's AI models.
//
// Memory contract: reference counted; the game allocates users with Memory::Alloc(sizeof(GamePlayer)) and
// placement new, the last Release destroys the user and frees sizeof(GamePlayer). The user holds one
// reference on its HUD (allocated under kMemoryTagHUD), its scene and each of its cameras, and owns its AI
// controller (general tag), which it destroys with its instances. Its environment
// table grows by the Array rule under kMemoryTagMisc. Main thread only.
#pragma once

#include <cstdint>

#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/LowLevel/Core/Base/RefCounter.h"
#include "EngineCore/LowLevel/Core/Text/HashTable.h"

namespace Nalvora {
namespace EngineCore {

class AIController;
class Game;
class HUDTree;
class Object;
class Scene;

// Buffer clearing before a user's view.
enum ClearMode : uint8_t {
    kClearModeDefault = 0,
    kClearModeNothing = 1,
};

class GamePlayer : public RefCounter {
public:
    // User flags.
    enum : uint32_t {
        kFlagRemote           = 0x2,
        kFlagRenderingEnabled = 0x8,
    };

    // Count 1, local, rendering enabled, id 0xFFFFFFFF, viewport 0, 0, 1, 1, render priority 127, its HUD.
    GamePlayer();
    // Releases the cameras, the main object, the scene and the HUD.
    ~GamePlayer() override;

    uint32_t Release() override { return ReleaseObject(this); }

    // --- Identity ---
    void SetUserID(uint32_t id) { m_userID = id; }
    uint32_t GetUserID() const { return m_userID; }
    void SetGame(Game* game) { m_game = game; }
    Game* GetGame() const { return m_game; }
    uint32_t GetFlags() const { return m_flags; }
    bool IsLocal() const { return (m_flags & kFlagRemote) == 0; }
    // Marks the user local or remote; a change rebuilds the game's user lists.
    void SetLocal(bool local);

    // --- View and rendering ---
    void EnableRendering(bool enable);
    bool IsRenderingEnabled() const { return (m_flags & kFlagRenderingEnabled) != 0; }
    // x, y, width, height in fractions of the render target; null restores 0, 0, 1, 1.
    void SetViewport(const float* rectangle);
    const float* GetViewport() const { return m_viewport; }
    void SetClearMode(uint8_t mode) { m_clearMode = mode; }
    uint8_t GetClearMode() const { return m_clearMode; }
    // A change rebuilds the game's user lists (render order).
    void SetDisplay(uint8_t display);
    uint8_t GetDisplay() const { return m_display; }
    void SetRenderPriority(uint8_t priority);
    uint8_t GetRenderPriority() const { return m_renderPriority; }
    // For a local user in a scene: makes the user's camera (the active camera, else the main camera) the
    // scene's active camera; nothing without a scene or a camera.
    void ApplyRenderCamera();

    // --- Objects, HUD and scene ---
    // A camera object (or null) becomes the active camera, retained and marked active; an object that is
    // no camera leaves the user without one.
    void SetActiveCamera(Object* camera);
    // As SetActiveCamera, the kept camera marked as made at run time instead.
    void SetMainCamera(Object* camera);
    Object* GetActiveCamera() const { return m_activeCamera; }
    Object* GetMainCamera() const { return m_mainCamera; }
    // The active camera when there is one, else the main camera (null when neither).
    Object* GetRenderCamera() const { return m_activeCamera ? m_activeCamera : m_mainCamera; }
    HUDTree* GetHUDTree() const { return m_hudTree; }
    // The user's AI models (null only when memory ran out at construction).
    AIController* GetAIController() const { return m_aiController; }
    // The user's AI forgets the object, which goes away.
    void ClearObjectReferences(const Object* object);
    // Makes the scene (or null) the user's scene: retained, the old one released.
    void SetScene(Scene* scene);
    Scene* GetScene() const { return m_scene; }

    // --- Environment: the user's named variables (names in order) ---
    // The variable of that name, a new nil one when absent; null when the table cannot grow.
    AIVariable* GetEnvironmentVariable(const String& name);
    // The variable of that name, or null (nothing is added).
    AIVariable* FindEnvironmentVariable(const String& name);
    // Adds the name with a copy of the value, or overwrites the present one; null when it cannot be added.
    AIVariable* SetEnvironmentVariable(const String& name, const AIVariable& value);
    uint32_t GetEnvironmentVariableCount() const { return m_environment.GetCount(); }
    const String& GetEnvironmentVariableNameAt(uint32_t index) const { return m_environment.GetKeyAt(index); }
    // Every name and value dropped (storage kept).
    void ClearEnvironment() { m_environment.Clear(false); }

private:
    void ReplaceCamera(Object*& slot, Object* camera, bool mainCamera);

    uint32_t m_flags;
    uint32_t m_userID;
    Game* m_game;
    Object* m_mainCamera;
    Object* m_activeCamera;
    HUDTree* m_hudTree;
    AIController* m_aiController;
    Scene* m_scene;
    float m_viewport[4];
    uint8_t m_renderPriority;
    uint8_t m_clearMode;
    uint8_t m_display;
    StringHashTable<AIVariable, kMemoryTagMisc> m_environment;
};

}  // namespace EngineCore
}  // namespace Nalvora
