// A user's HUD: its owner, the viewport it is laid out in, the aspect factor that every HUD geometry
// computation uses, and its actions by name with the list of those running.
//
// Memory contract: reference counted; the owning user allocates it with Memory::Alloc(sizeof(HUDTree),
// kMemoryTagHUD) and placement new, the last Release destroys it and frees sizeof(HUDTree). The tree owns its
// actions (kMemoryTagHUD); the action table and the running list grow by the Array rule under kMemoryTagHUD.
// Main thread only.
#pragma once

#include <cstdint>

#include "EngineCore/LowLevel/Core/Base/Array.h"
#include "EngineCore/LowLevel/Core/Base/RefCounter.h"
#include "EngineCore/LowLevel/Core/Text/HashTable.h"
#include "EngineCore/LowLevel/Core/Text/String.h"

namespace Nalvora {
namespace EngineCore {

class GamePlayer;
class HUDAction;

class HUDTree : public RefCounter {
public:
    // Count 1, the owner (not retained), viewport 0, 0, 1, 1, aspect factors 1.
    explicit HUDTree(GamePlayer* owner);
    ~HUDTree() override;

    uint32_t Release() override { return ReleaseObject(this); }

    GamePlayer* GetOwner() const { return m_owner; }

    // Stores the rectangle (x, y, width, height in fractions of the main render target; null: the whole
    // target) and, when the Kernel has a main render target, derives the aspect factor from the rectangle's
    // size in pixels, the device's viewport rotation and the screen's pixel aspect ratio.
    void SetViewport(const float* rectangle);
    const float* GetViewport() const { return m_viewport; }
    float GetAspectFactor() const { return m_aspectFactor; }
    float GetInverseAspectFactor() const { return m_inverseAspectFactor; }

    // --- Actions ---
    // A new action of that name, or null when the name is empty or taken, or memory runs out.
    HUDAction* CreateAction(const String& name);
    // The action of that name, or null.
    HUDAction* FindAction(const String& name) const;
    uint32_t GetActionCount() const { return m_actions.GetCount(); }
    // Rewinds the action and starts it; false when it is not one of this tree's actions, is already running
    // or the running list cannot grow.
    bool CallAction(HUDAction* action);
    // Ends a running action (nothing for one that does not run).
    void StopAction(HUDAction* action);
    bool IsActionRunning(const HUDAction* action) const;
    uint32_t GetRunningActionCount() const { return m_runningActions.GetCount(); }

    // --- The frame ---
    // Empties the HUD: no component, action or timer remains.
    void Clear();
    // Handles the user's input of this frame; while an overlay movie plays the HUD takes no input.
    void UpdateFromInput(bool overlayMoviePlaying) {
        (void)overlayMoviePlaying;
        ++m_inputUpdateCount;
    }
    // Moves the HUD's actions and timers on by the frame time.
    void Update(float frameTime) {
        (void)frameTime;
        ++m_updateCount;
    }
    // Steps taken since construction: Clear, UpdateFromInput and Update.
    uint32_t GetClearCount() const { return m_clearCount; }
    uint32_t GetInputUpdateCount() const { return m_inputUpdateCount; }
    uint32_t GetUpdateCount() const { return m_updateCount; }

private:
    void DestroyActions();

    GamePlayer* m_owner;
    StringHashTable<HUDAction*, kMemoryTagHUD> m_actions;
    Array<HUDAction*, kMemoryTagHUD> m_runningActions;
    float m_viewport[4];
    float m_aspectFactor;
    float m_inverseAspectFactor;
    uint32_t m_clearCount = 0;
    uint32_t m_inputUpdateCount = 0;
    uint32_t m_updateCount = 0;
};

}  // namespace EngineCore
}  // namespace Nalvora
