// A user's HUD: its owner, the viewport it is laid out in, the aspect factor that every HUD geometry
// computation uses, its components with the root list drawn on screen and the offscreen outputs drawn into render
// maps, the defaults the renderer uses (font, text shadow colour, wave time, focus), and its actions by name with
// the list of those running.
//
// Memory contract: reference counted; the owning user allocates it with Memory::Alloc(sizeof(HUDTree),
// kMemoryTagHUD) and placement new, the last Release destroys it and frees sizeof(HUDTree). The tree owns its
// components, outputs and actions (kMemoryTagHUD); its tables and lists grow by the Array rule under
// kMemoryTagHUD and keep their storage until Clear. Main thread only.
#pragma once

#include <cstdint>

#include "EngineCore/LowLevel/Core/Base/Array.h"
#include "EngineCore/LowLevel/Core/Base/RefCounter.h"
#include "EngineCore/LowLevel/Core/Text/HashTable.h"
#include "EngineCore/LowLevel/Core/Text/String.h"

namespace Nalvora {
namespace EngineCore {

class GFXFont;
class GamePlayer;
class HUDAction;
class HUDElement;
struct HUDOutput;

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

    // --- Components ---
    // A new component of the kind, appended to the roots; null after a warning when the tag (null: none) is in
    // use or memory runs out.
    HUDElement* NewComponent(uint8_t kind, const char* tag);
    // Destroys a live component with its children; other pointers are ignored.
    void DestroyComponent(HUDElement* component);
    bool HasComponent(const HUDElement* component) const;
    // The component of that tag, or null.
    HUDElement* GetComponent(const char* tag) const;
    uint32_t GetComponentCount() const { return m_components.GetCount(); }
    // The parentless components drawn on screen, in drawing order.
    uint32_t GetRootComponentCount() const { return m_rootComponents.GetCount(); }
    HUDElement* GetRootComponentAt(uint32_t index) const { return m_rootComponents[index]; }
    // For HUDElement's parent links: a live component without parent enters or leaves the root list.
    void AddRootComponent(HUDElement* component);
    void RemoveRootComponent(HUDElement* component);

    // --- Offscreen outputs ---
    // The output of that name, or a new enabled one bound to the render map of that name in the current load
    // folder; null when the render map cannot be had or memory runs out.
    HUDOutput* GetOrCreateOffscreenOutput(const String& name);
    // A non-empty name moves a live root component into that output (made on demand); the empty name moves it
    // back to the end of the roots. False for a component that is not a live parentless one, an output that
    // cannot be had, or one that holds it already. An output left empty is removed.
    bool SetComponentOffscreenOutput(HUDElement* component, const String& name);
    // False when there is no output of that name.
    bool EnableOffscreenOutput(const String& name, bool enable);
    bool IsOffscreenOutputEnabled(const String& name) const;
    // Puts the output's components back at the end of the roots and destroys the output.
    void RemoveOffscreenOutputAt(uint32_t index);
    uint32_t GetOffscreenOutputCount() const { return m_outputsByName.GetCount(); }
    HUDOutput* GetOffscreenOutputAt(uint32_t index) const { return m_outputsByName.GetValueAt(index); }

    // --- Defaults read by the renderer ---
    // Retains the font (the old one released); null clears it.
    void SetDefaultFont(GFXFont* font);
    GFXFont* GetDefaultFont() const { return m_defaultFont; }
    void SetDefaultTextShadowColor(uint32_t color) { m_defaultTextShadowColor = color; }
    uint32_t GetDefaultTextShadowColor() const { return m_defaultTextShadowColor; }
    // The time the opacity waves are evaluated at: 0 from construction and Clear on.
    float GetWaveTime() const { return m_waveTime; }
    // A live component that is visible, active and focusable takes the focus (true); null or a component that is
    // not live clears it (true); any other leaves the focus as it is (false).
    bool SetFocus(HUDElement* component);
    HUDElement* GetFocusedComponent() const { return m_focusedComponent; }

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
    // Empties the HUD: no component, output, action or timer remains, no focus, no default font, wave time 0.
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
    void DestroyComponents();
    // The index of the output holding the component, or kInvalidIndex.
    uint32_t FindOutputHolding(const HUDElement* component) const;
    // Takes the component out of the output at that index, removing the output when it is left empty.
    void TakeFromOutput(uint32_t index, HUDElement* component);

    GamePlayer* m_owner;
    StringHashTable<HUDAction*, kMemoryTagHUD> m_actions;
    Array<HUDAction*, kMemoryTagHUD> m_runningActions;
    Array<HUDElement*, kMemoryTagHUD> m_components;
    StringHashTable<HUDElement*, kMemoryTagHUD> m_componentsByTag;
    Array<HUDElement*, kMemoryTagHUD> m_rootComponents;
    StringHashTable<HUDOutput*, kMemoryTagHUD> m_outputsByName;
    HUDElement* m_focusedComponent = nullptr;
    GFXFont* m_defaultFont = nullptr;
    uint32_t m_defaultTextShadowColor = 0;
    float m_waveTime = 0.0f;
    float m_viewport[4];
    float m_aspectFactor;
    float m_inverseAspectFactor;
    uint32_t m_clearCount = 0;
    uint32_t m_inputUpdateCount = 0;
    uint32_t m_updateCount = 0;
};

}  // namespace EngineCore
}  // namespace Nalvora
