// A user's HUD: its owner, the viewport it is laid out in, the aspect factor that every HUD geometry
// computation uses, its components (by tag and by address) with the root list drawn on screen in z-order and the
// offscreen outputs drawn into render maps, its actions and timers (by tag and by address), the focus, the modal
// stack, the input event bindings and the defaults the renderer uses (font, text shadow colour, wave time).
// Pointers handed in by scripts and plug-ins are checked for live membership before use: stale ones are ignored.
//
// Memory contract: reference counted; the owning user makes it with Memory::New<HUDTree>
// (kMemoryTagHUD), the last Release destroys it and frees it (Memory::Delete). The tree owns its
// components, outputs, actions and timers (kMemoryTagHUD); its tables and lists grow by the Array rule (the
// component set and tags by HashedTable's) under kMemoryTagHUD and keep their storage until Clear. Main thread only.
//
// Costs: components are held in hashed tables (membership, tags) and a list sorted by address, so that making
// and destroying one takes a search by halving and a move of the later addresses, up to the per-tree limit on
// components; a new component goes to the end of the roots' drawing order, and one destroyed last is found there
// at once. Clearing a full tree takes time linear in its components.
#pragma once

#include <cstdint>

#include "EngineCore/LowLevel/Core/Base/Array.h"
#include "EngineCore/LowLevel/Core/Base/RefCounter.h"
#include "EngineCore/LowLevel/Core/Math/MathTypes.h"
#include "EngineCore/LowLevel/Core/Text/HashTable.h"
#include "EngineCore/LowLevel/Core/Text/HashedTable.h"
#include "EngineCore/LowLevel/Core/Text/String.h"
#include "EngineCore/LowLevel/Input/INPDevice.h"

namespace Nalvora {
namespace EngineCore {

class GFXFont;
class GamePlayer;
class HUDAction;
struct HUDKeptCommand;
class HUDElement;
class HUDTemplate;
class HUDTimer;
class Object;
class SoundBank;
struct HUDOutput;

class HUDTree : public RefCounter {
public:
    // Count 1, the owner (not retained), viewport 0, 0, 1, 1, aspect factors 1.
    explicit HUDTree(GamePlayer* owner);
    ~HUDTree() override;

    uint32_t Release() override { return ReleaseObject(this, kMemoryTagHUD); }

    GamePlayer* GetOwner() const { return m_owner; }

    // Stores the rectangle (x, y, width, height in fractions of the main render target; null: the whole
    // target) and, when the Kernel has a main render target, derives the aspect factor from the rectangle's
    // size in pixels, the device's viewport rotation and the screen's pixel aspect ratio.
    void SetViewport(const float* rectangle);
    const float* GetViewport() const { return m_viewport; }
    float GetAspectFactor() const { return m_aspectFactor; }
    float GetInverseAspectFactor() const { return m_inverseAspectFactor; }

    // --- Components, actions and timers ---
    // The most components one tree holds (the client configuration's "HUDComponentLimit"; 0 lifts it): a process-
    // wide setting, main thread.
    static constexpr uint32_t kDefaultComponentLimit = 65536;
    static void SetComponentLimit(uint32_t count) { s_componentLimit = count; }
    static uint32_t GetComponentLimit() { return s_componentLimit; }
    // A new component of the kind, placed among the roots by its z-order; null after a warning when the tag (null:
    // none) is in use or memory runs out, and when the tree holds the most components it may (one warning per
    // frame however many are refused).
    HUDElement* NewComponent(uint8_t kind, const char* tag);
    // A new action (timer), tagged when tag is not null; null after a warning when the tag is in use or memory
    // runs out.
    HUDAction* NewAction(const char* tag);
    HUDTimer* NewTimer(const char* tag);
    // Destroy a live component with its children, a live action or timer; other pointers are ignored.
    void DestroyComponent(HUDElement* component);
    void DestroyAction(HUDAction* action);
    void DestroyTimer(HUDTimer* timer);
    // Destroys every component, action and timer whose tag begins with the prefix and a full stop; a null prefix
    // is the empty one.
    void DestroyTemplateInstance(const char* prefix);
    // Makes the template's components, actions and timers under the tags prefix + "." + name, applies their
    // properties, links parents, compiles the command strings into byte code, binds the actions and starts the
    // initial action (HUDTree_Template.cpp). Tags in use are refused one by one and the rest goes on. False only
    // for a null template or prefix.
    bool NewTemplateInstance(const HUDTemplate* hudTemplate, const char* prefix);
    // Live membership (a hashed look-up for components, searches of the tables sorted by address for the others).
    bool HasComponent(const HUDElement* component) const { return m_liveComponents.Find(component) != nullptr; }
    bool HasAction(const HUDAction* action) const { return Contains(m_actions, action); }
    bool HasTimer(const HUDTimer* timer) const { return Contains(m_timers, timer); }
    // The object of that tag, or null.
    HUDElement* GetComponent(const char* tag) const;
    HUDAction* GetAction(const char* tag) const;
    HUDTimer* GetTimer(const char* tag) const;
    // The live object of this tree that a registry handle names, or null (a stale handle, or one of another kind
    // or tree).
    HUDElement* GetComponentByHandle(uint32_t handle) const;
    HUDAction* GetActionByHandle(uint32_t handle) const;
    HUDTimer* GetTimerByHandle(uint32_t handle) const;
    // The tag of a live object of this tree: null when it has none, "" for the empty tag.
    const char* GetComponentTag(const HUDElement* component) const;
    const char* GetActionTag(const HUDAction* action) const;
    const char* GetTimerTag(const HUDTimer* timer) const;
    // Counts and i-th elements, in address order.
    uint32_t GetComponentCount() const { return m_components.GetCount(); }
    HUDElement* GetComponentAt(uint32_t index) const { return m_components[index]; }
    uint32_t GetActionCount() const { return m_actions.GetCount(); }
    HUDAction* GetActionAt(uint32_t index) const { return m_actions[index]; }
    uint32_t GetTimerCount() const { return m_timers.GetCount(); }
    HUDTimer* GetTimerAt(uint32_t index) const { return m_timers[index]; }
    // The parentless components drawn on screen, in drawing order.
    uint32_t GetRootComponentCount() const { return m_rootComponents.GetCount(); }
    HUDElement* GetRootComponentAt(uint32_t index) const { return m_rootComponents[index]; }

    // --- Z-order ---
    // Moves the component among its siblings to its z-order place; equal z-orders keep their order.
    void SortComponent(HUDElement* component);
    // Stable sorts by z-order of a container's or list's children, and of the roots (recursive: every level).
    void SortChildren(HUDElement* component, bool recursive);
    void SortComponents(bool recursive);
    // While disabled, SortComponent and the full sorts do nothing (a template instance being created).
    void EnableSorting(bool enable);

    // --- Focus, modal stack, cursor ---
    // A live component that is visible, active and focusable takes the focus (true); null or a component that is
    // not live clears it (true); any other leaves the focus as it is (false).
    bool SetFocus(HUDElement* component);
    HUDElement* GetFocusedComponent() const { return m_focusedComponent; }
    // False for a component that is not live, already in the stack, or when the stack cannot grow.
    bool EnterModalMode(HUDElement* component);
    // Removes the component's first entry; true whether it was there or not.
    bool LeaveModalMode(HUDElement* component);
    uint32_t GetModalStackCount() const { return m_modalStack.GetCount(); }
    HUDElement* GetModalStackAt(uint32_t index) const { return m_modalStack[index]; }
    // True when the focus is on an edit component and the first game asks for the virtual keyboard on its own.
    bool IsVirtualKeyboardNeeded() const;
    const Vector2& GetCursorPosition() const { return m_cursorPosition; }
    // Stores the cursor position; with an initialised input device also moves the pointer there, and the next
    // input step does not take that change for a move.
    void SetCursorPosition(const Vector2& position);
    bool IsCursorMoveSuppressed() const { return m_suppressMove != 0; }
    void SetCursorVisible(bool visible) { m_cursorVisible = visible ? 1 : 0; }
    bool IsCursorVisible() const { return m_cursorVisible != 0; }
    const Vector2& GetPreviousCursorPosition() const { return m_previousCursorPosition; }
    // Where the pointer was when a button (0 to 7) last went down; (0, 0) for any other button.
    Vector2 GetPressPosition(uint32_t button) const {
        return button < kPressPositionCount ? m_pressPositions[button] : Vector2(0.0f, 0.0f);
    }
    void SetPressPosition(uint32_t button, const Vector2& position) {
        if (button < kPressPositionCount) m_pressPositions[button] = position;
    }
    int32_t GetPressedItem() const { return m_pressedItem; }
    int32_t GetHoveredItem() const { return m_hoveredItem; }

    // --- Offscreen outputs and event bindings ---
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
    void DestroyOffscreenOutput(const String& name);
    void DestroyAllOffscreenOutputs();
    uint32_t GetOffscreenOutputCount() const { return m_outputsByName.GetCount(); }
    HUDOutput* GetOffscreenOutputAt(uint32_t index) const { return m_outputsByName.GetValueAt(index); }
    // An input event binding: the event type in the top byte and a 24-bit filter, where it goes, the AI model.
    struct EventBinding {
        uint32_t code = 0;
        uint32_t destination = 0;
        String aiModelName;
    };
    // Appends a binding (dropped when the list cannot grow).
    void BindEvent(uint8_t eventType, uint32_t filter, uint32_t destination, const String& aiModelName);
    uint32_t GetEventBindingCount() const { return m_eventBindings.GetCount(); }
    const EventBinding& GetEventBindingAt(uint32_t index) const { return m_eventBindings[index]; }

    // --- Defaults read by the renderer ---
    // Retains the font (the old one released); null clears it.
    void SetDefaultFont(GFXFont* font);
    GFXFont* GetDefaultFont() const { return m_defaultFont; }
    void SetDefaultTextShadowColor(uint32_t color) { m_defaultTextShadowColor = color; }
    uint32_t GetDefaultTextShadowColor() const { return m_defaultTextShadowColor; }
    void SetDefaultOnClickAction(HUDAction* action) { m_defaultOnClickAction = action; }
    void SetDefaultOnClickedAction(HUDAction* action) { m_defaultOnClickedAction = action; }
    HUDAction* GetDefaultOnClickAction() const { return m_defaultOnClickAction; }
    HUDAction* GetDefaultOnClickedAction() const { return m_defaultOnClickedAction; }
    // The time the opacity waves are evaluated at: 0 from construction and Clear on.
    float GetWaveTime() const { return m_waveTime; }

    // --- Actions and timers at run time ---
    // Rewinds the action and starts it (it first runs at the next Update); false when it is not one of this tree's
    // live actions, is already running, has no commands or the running list cannot grow.
    bool CallAction(HUDAction* action);
    void SetInitialAction(HUDAction* action) { CallAction(action); }
    // CallAction of the action of that tag; false when there is none.
    bool CallActionByTag(const char* tag);
    // Stops a live action: deferred, it is marked and leaves the running list at the end of the current or next
    // Update (commands stop actions this way, so that the list an Update walks only grows); otherwise it leaves
    // the running list and the marks at once.
    void StopAction(HUDAction* action, bool deferred = false);
    void StopActionByTag(const char* tag, bool deferred);
    // Runs a live action to its end at once (bounded), then stops it.
    void FinishAction(HUDAction* action, bool deferred);
    void FinishActionByTag(const char* tag, bool deferred);
    // Runs every running action to its end, then stops them all.
    void FinishAllActions(bool deferred);
    void StopAllActions(bool deferred);
    // Pause or resume every action running now (those started later are not affected).
    void PauseAllActions();
    void ResumeAllActions();
    bool IsActionRunning(const HUDAction* action) const;
    uint32_t GetRunningActionCount() const { return m_runningActions.GetCount(); }
    HUDAction* GetRunningActionAt(uint32_t index) const { return m_runningActions[index]; }
    // StopAction deferred.
    void StopActionAtEndOfFrame(HUDAction* action);
    uint32_t GetActionsToStopCount() const { return m_actionsToStop.GetCount(); }
    // Clears the running and paused bits of every timer.
    void StopAllTimers();
    // --- Sounds (HUDTree_Sound.cpp) ---
    // The sounds of the bank by number (volume 0 to 1, times in seconds): one record per number holds the
    // channel of its last start and a volume fade that Update advances. Every operation does nothing without
    // a bank or for a number outside the bank's count; the queries answer false or 0 for a number without a
    // channel. A fade time below 1e-6 s is no fade.
    struct SoundChannel {
        static constexpr uint32_t kPauseAtFadeEnd = 1;
        static constexpr uint32_t kStopAtFadeEnd = 2;
        int32_t channel = -1;
        uint32_t flags = 0;
        float volume = 1.0f;
        float currentVolume = 1.0f;
        float targetVolume = 1.0f;
        float fadeRate = 0.0f;
    };
    // Stops every sound of the bank held at once, then holds the new one (a reference; null allowed).
    void SetSoundBank(SoundBank* bank);
    SoundBank* GetSoundBank() const { return m_soundBank; }
    // Stops every playing sound (fading out over fadeTime); at once, the records are emptied as well.
    // Nothing while the sound device is suspended.
    void StopAllSounds(float fadeTime);
    // Starts the number's sound (fading in from 0), unless it plays already; a paused or fading-out one is
    // taken up again and faded to the new volume.
    void PlaySound(int32_t number, float volume, bool loop, float fadeTime);
    // Pause and stop fade out first; resume cancels a fade towards a pause or stop and fades back up.
    void PauseSound(int32_t number, float fadeTime);
    void ResumeSound(int32_t number, float fadeTime);
    void StopSound(int32_t number, float fadeTime);
    // Sets the volume at once (the fade time is not used); nothing for a number without a channel.
    void SetSoundVolume(int32_t number, float volume, float fadeTime);
    // True while the record holds a channel (Update forgets ended ones).
    bool IsSoundPlaying(int32_t number) const;
    bool IsSoundPaused(int32_t number) const;
    float GetSoundPlaybackProgress(int32_t number) const;
    uint32_t GetSoundChannelCount() const { return m_soundChannels.GetCount(); }
    const SoundChannel& GetSoundChannel(uint32_t number) const { return m_soundChannels[number]; }

    // How many components, actions and timers all trees have freed since the process started: a pointer found
    // live while the count read n stays live as long as the count still reads n. Main thread only.
    static uint32_t GetFreedObjectCount() { return s_freedObjectCount; }

    // --- Validity ---
    // Logs every reference to a destroyed component, action or timer that the tree's objects still hold; false
    // when there is any.
    bool CheckValidity() const;
    // Enters a tag for a component the tree may not hold, as a tag left behind by a lost component would be
    // (the tree only compares the pointer); false when the tag is taken.
    bool TagComponentForTests(const char* tag, HUDElement* component) {
        return m_componentsByTag.Add(String(tag), component);
    }

    // --- The frame ---
    // Empties the HUD: no component, output, action, timer or binding remains, no focus, no default font, wave
    // time 0.
    void Clear();
    // Handles the user's input of this frame (HUDTree_Input.cpp): reads the input device's snapshot into the
    // tree's own input state, keeps the focus valid, lets the focused component take the keys and the component
    // under the pointer react to it, runs the actions that decided on and the focus-change actions, and posts
    // the frame's input events to the user's AI models. While an overlay movie plays the focus is dropped every
    // frame and nothing is under the pointer.
    void UpdateFromInput(bool overlayMoviePlaying);
    // Moves the HUD on by the frame time (seconds): the sound fades, the timers (a tick starts the timer's action
    // unless it runs), then one step of every running action in start order; an action marked for a deferred
    // stop before its turn is removed without running, the others so marked at the end. False, doing nothing,
    // while the Kernel is stopping.
    bool Update(float frameTime);
    // Steps taken since construction: Clear, UpdateFromInput and Update.
    uint32_t GetClearCount() const { return m_clearCount; }
    uint32_t GetInputUpdateCount() const { return m_inputUpdateCount; }
    uint32_t GetUpdateCount() const { return m_updateCount; }

    static constexpr uint32_t kPressPositionCount = 8;

    // --- Hit tests (HUDTree_HitTest.cpp). Points lie in the HUD frame, or in the frame of the parent of the
    // component named. ---
    // What part of a component lies under a point.
    enum : uint32_t {
        kPartNone = 0,
        kPartListItems = 1,
        kPartListScrollThumb = 2,
        kPartListUpperArrow = 3,
        kPartListLowerArrow = 4,
        kPartSliderThumb = 5,
    };
    // The component under the point: among the live, visible, mouse-taking, not transparent roots the one of
    // the greatest z-order (the later on equal ones), then down through containers. Its part and list item are
    // written when it is no container (a container whose children all miss leaves them as they are).
    HUDElement* GetComponentAtPoint(const Vector2& point) const;
    HUDElement* GetComponentAtPointEx(const Vector2& point, uint32_t& part, int32_t& item) const;
    // The child of a container under a point of the container's parent frame (children scaled by scale).
    HUDElement* GetContainerChildAtPoint(const Vector2& point, const HUDElement* container, float scale,
                                         uint32_t& part, int32_t& item) const;
    uint32_t GetComponentPartAtPoint(const Vector2& point, const HUDElement* component, float scale) const;
    // The list item under a point of the list's parent frame, or -1.
    int32_t GetListItemAtPoint(const Vector2& point, const HUDElement* list) const;
    // The point of the component's own frame at a point of the HUD frame; scale (1 for the HUD frame) returns the
    // scale of the component's frame.
    Vector2 ScreenToLocal(const Vector2& point, const HUDElement* component, float& scale) const;
    static bool IsPointInEllipse(const Vector2& point, const Vector2& centre, const Vector2& half);
    // The nearest root beyond the component's position (null: a corner) in a direction: 0 up, 1 down, 2 right,
    // 3 left.
    HUDElement* FindNeighbourComponent(const HUDElement* from, uint32_t direction) const;

    // --- Input state (read by the client, the renderer, the action interpreter and tests) ---
    enum : uint8_t {
        kCursorShapeDefault = 0,
        kCursorShapeNone = 1,
        kCursorShapeHandPointing = 2,
        kCursorShapeCross = 5,
        kCursorShapeWaiting = 6,
        kCursorShapeIBeam = 7,
    };
    static constexpr uint32_t kJoypadCount = INPDevice::kMaxJoypadCount;
    static constexpr uint32_t kJoypadButtonCount = 32;
    // The pointer shape of this update, the shape a script forces (kCursorShapeNone: none).
    uint8_t GetCursorShape() const { return m_cursorShape; }
    void SetForcedCursorShape(uint8_t shape) { m_forcedCursorShape = shape; }
    uint8_t GetForcedCursorShape() const { return m_forcedCursorShape; }
    // Whether the pointer was inside the window at the last input step.
    bool IsMouseInside() const { return m_mouseInside != 0; }
    bool HasCursorMoved() const { return m_cursorMoved != 0; }
    // The ray from the user's camera through the cursor.
    const Ray& GetPickRay() const { return m_pickRay; }
    HUDElement* GetHoveredComponent() const { return m_hoveredComponent; }
    HUDElement* GetPressedComponent() const { return m_pressedComponent; }
    HUDElement* GetEnteredComponent() const { return m_enteredComponent; }
    uint32_t GetHoveredPart() const { return m_hoveredPart; }
    bool IsMouseButtonDown(uint32_t button) const { return button < 8 && (m_mouseButtonsDown >> button & 1u) != 0; }
    bool IsKeyDown(uint8_t key) const { return TestKey(m_keysDown, key); }
    bool IsKeyPressed(uint8_t key) const { return TestKey(m_keysPressed, key); }
    bool IsKeyReleased(uint8_t key) const { return TestKey(m_keysReleased, key); }

private:
    friend class HUDElement;
    // An action leaves the loop of kept commands (ForgetKeptCommand) when it is paused, rewound, rewritten or
    // run outside the loop.
    friend class HUDAction;
    template <typename T>
    using List = Array<T*, kMemoryTagHUD>;
    static constexpr uint32_t kSortingSuspended = 0x01;

    // Bisection in a table sorted by address: the index of the pointer, or where it would go (found false).
    // Inline: every call that receives a pointer makes one. The steps are powers of two: a first probe leaves
    // a range of `step` + 1 answers [low, low + step], then each probe halves it, so a step only shifts the
    // step and maybe adds it, and every search of a table takes the same number of steps. The empty statement
    // keeps each probe a branch: as a select, every step would wait for its load.
    template <typename T>
    static uint32_t Search(const List<T>& table, const T* pointer, bool& found) {
        T* const* items = table.GetItems();
        const uint32_t count = table.GetCount();
        if (count == 0) {
            found = false;
            return 0;
        }
        uint32_t step = 0x80000000u >> __builtin_clz(count);  // the highest power of two <= count
        uint32_t low = items[step - 1] < pointer ? count - step : 0;
        for (step >>= 1; step != 0; step >>= 1) {
            if (items[low + step - 1] < pointer) {
                low += step;
                __asm__ volatile("");
            }
        }
        if (items[low] < pointer) ++low;
        found = pointer != nullptr && low < count && items[low] == pointer;
        return low;
    }
    template <typename T>
    static bool Contains(const List<T>& table, const T* pointer) {
        bool found;
        Search(table, pointer, found);
        return found;
    }
    // Inserts a pointer at its place (false when it is there already or the table cannot grow); removes one.
    template <typename T>
    static bool InsertSorted(List<T>& table, T* pointer) {
        bool found;
        const uint32_t index = Search(table, pointer, found);
        return !found && table.InsertAt(index, pointer);
    }
    template <typename T>
    static void RemoveSorted(List<T>& table, const T* pointer) {
        bool found;
        const uint32_t index = Search(table, pointer, found);
        if (found) table.RemoveAt(index);
    }
    static int CompareComponents(const void* a, const void* b);
    // The index of the component in a list searched from its end (components mostly go in the reverse order of
    // their making, and a new one comes last), or kInvalidIndex.
    static uint32_t FindFromEnd(const List<HUDElement>& list, const HUDElement* component) {
        for (uint32_t i = list.GetCount(); i-- > 0;) {
            if (list[i] == component) return i;
        }
        return List<HUDElement>::kInvalidIndex;
    }
    // The siblings of a component: its parent's children, or the roots.
    List<HUDElement>& GetSiblings(HUDElement* component);
    // The index of the output holding the component, or kInvalidIndex.
    uint32_t FindOutputHolding(const HUDElement* component) const;
    // Takes the component out of the output at that index, removing the output when it is left empty.
    void TakeFromOutput(uint32_t index, HUDElement* component);
    // Frees a component whose links are already cut.
    void FreeComponent(HUDElement* component);
    // Takes a live component out of the component set and its tag out of the tags.
    void RemoveFromComponentSet(HUDElement* component);
    void FreeAction(HUDAction* action);
    void FreeTimer(HUDTimer* timer);
    // --- The loop of kept commands (HUDTree_Update.cpp) ---
    // Empties the action's record, if it has one: it is no longer stepped in the loop.
    void ForgetKeptCommand(HUDAction* action);
    // Gives the action, which waits on its kept command, a record at that index (the records from there move up
    // one); false, nothing changed, when the array cannot grow.
    bool KeepCommandAt(uint32_t index, HUDAction* action);
    // Fills the record at that index, emptied, for its former action again.
    void FillKeptCommand(uint32_t index, HUDAction* action);
    // Drops the emptied records, the others keeping their order.
    void CompactKeptCommands();
    // Finds the records' components again after an object was freed; a component that has gone is none.
    void FindKeptComponents();
    // A frame of the running actions when every one has a record, and when some do not (in start order either
    // way).
    void StepKeptActions(float frameTime);
    void StepRunningActions(float frameTime);
    // Runs on the action of the record at that index, whose command is over or whose component has gone, from
    // past that command, and fills the record again if it then waits on another kept command; true when the
    // action is done.
    bool ContinueKeptAction(uint32_t index, float frameTime);
    // Steps the fades of the playing sounds; nothing without a sound bank.
    void UpdateSoundFades(float frameTime);
    // The number's record when a bank is held and holds the number, the table grown to it; null otherwise.
    SoundChannel* TakeSoundChannel(int32_t number);
    // The number's record with a channel (queries); null otherwise.
    const SoundChannel* FindPlayingSoundChannel(int32_t number) const;

    // --- Input (HUDTree_Input.cpp) ---
    static bool TestKey(const uint32_t* keys, uint8_t key) { return (keys[key >> 5] >> (key & 31) & 1u) != 0; }
    static void SetKey(uint32_t* keys, uint8_t key, bool on) {
        if (on) keys[key >> 5] |= 1u << (key & 31);
        else keys[key >> 5] &= ~(1u << (key & 31));
    }
    // Drops the focus of a component that cannot hold it any more.
    void KeepFocusValid(bool overlayMovie);
    void ReadInputDevice(INPDevice& device);
    void ReadJoypads(const INPDevice& device);
    void ReadTouches(const INPDevice& device);
    // The ray from the user's active (else main) camera through a point of the HUD frame; kept without user or
    // camera.
    void ComputePickRay(const Vector2& point, Ray& ray) const;
    // The keyboard step, the pointer step, then the actions they queued.
    void HandleComponentInput(bool overlayMovie);
    // Appends an action (null: nothing) to the update's action list.
    void QueueAction(HUDAction* action);
    bool IsActionQueued(const HUDAction* action) const;
    // --- Pointer (HUDTree_Pointer.cpp) ---
    void HandlePointerInput(bool overlayMovie);
    bool IsClickable(const HUDElement* component) const;
    void PressComponent(HUDElement* component);
    void DragComponent(HUDElement* component, bool overClickable);
    void ReleaseComponent(HUDElement* component);
    void SetSliderValueFromPointer(HUDElement* slider);
    void UpdateListFingerScroll(HUDElement* list);
    // The screen-space y of a point of the list's [0, 1] frame.
    float ListScreenY(const HUDElement* list, float y) const;
    // --- Keyboard (HUDTree_Keyboard.cpp) ---
    void HandleKeyboardInput();
    void TypeFromKeyMaps(HUDElement* edit);
    void TypeFromKeyEvents(HUDElement* edit);
    // One key of the key-map typing: a character or an editing key; false for a code that does nothing.
    bool TypeKey(HUDElement* edit, uint8_t key);
    // --- AI input events (HUDTree_InputEvents.cpp) ---
    void SendBoundInputEvents();
    void SendUserInputEvents();
    void SendMouseMoveEvent();
    void SendMouseButtonDownEvent(uint8_t button);
    void SendMouseButtonUpEvent(uint8_t button);
    void SendMouseWheelEvent(int8_t delta);
    void SendJoypadIRPointerMoveEvent(uint8_t joypad, uint8_t part);
    void SendTouchSequenceChangeEvent();

    // The per-joypad part of the input state.
    struct JoypadInput {
        Vector2 sticks[3];
        Vector2 sticksPrevious[3];
        Vector3 motion[2] = {Vector3(0.0f, 0.0f, 1.0f), Vector3(0.0f, 0.0f, 1.0f)};
        Vector3 motionPrevious[2] = {Vector3(0.0f, 0.0f, 1.0f), Vector3(0.0f, 0.0f, 1.0f)};
        Vector3 irPoints[4] = {Vector3(0.0f, 0.0f, 1.0f), Vector3(0.0f, 0.0f, 1.0f), Vector3(0.0f, 0.0f, 1.0f),
                               Vector3(0.0f, 0.0f, 1.0f)};
        Vector3 irPointsPrevious[4] = {Vector3(0.0f, 0.0f, 1.0f), Vector3(0.0f, 0.0f, 1.0f),
                                       Vector3(0.0f, 0.0f, 1.0f), Vector3(0.0f, 0.0f, 1.0f)};
        Vector2 irPointer;
        Vector2 irPointerPrevious;
        Ray irPointerRay;
        uint32_t buttonsDown = 0;
        uint32_t buttonsDownPrevious = 0;
        float buttonValues[kJoypadButtonCount] = {};
        float buttonValuesPrevious[kJoypadButtonCount] = {};
        uint8_t stickMoved[3] = {};
        uint8_t motionChanged[2] = {};
        uint8_t irPointsChanged = 0;
        uint8_t irPointerChanged = 0;
    };

    GamePlayer* m_owner;
    uint32_t m_flags = 0;
    HashedTable<String, HUDElement*, kMemoryTagHUD> m_componentsByTag;
    StringHashTable<HUDAction*, kMemoryTagHUD> m_actionsByTag;
    StringHashTable<HUDTimer*, kMemoryTagHUD> m_timersByTag;
    // The components sorted by address, and the same set hashed for the membership test.
    List<HUDElement> m_components;
    HashedTable<const HUDElement*, bool, kMemoryTagHUD> m_liveComponents;
    List<HUDAction> m_actions;
    List<HUDTimer> m_timers;
    List<HUDElement> m_modalStack;
    List<HUDElement> m_rootComponents;
    List<HUDAction> m_runningActions;
    // The running actions that wait on their kept command, in the order of the running list, each stepped by one
    // loop over these records in every frame (emptied records are dropped at the start of the next frame); the
    // number of records that are not empty; the freed object count their components were found at.
    Array<HUDKeptCommand, kMemoryTagHUD> m_keptCommands;
    uint32_t m_keptCount = 0;
    uint32_t m_keptFreedCount = 0;
    List<HUDAction> m_actionsToStop;
    List<HUDAction> m_scratchActions;
    List<HUDElement> m_scratchComponents;
    List<HUDTimer> m_scratchTimers;
    StringHashTable<HUDOutput*, kMemoryTagHUD> m_outputsByName;
    Array<EventBinding, kMemoryTagHUD> m_eventBindings;
    HUDElement* m_enteredComponent = nullptr;
    HUDElement* m_previousFocus = nullptr;
    HUDElement* m_focusedComponent = nullptr;
    HUDElement* m_clickedComponent = nullptr;
    HUDElement* m_pressedComponent = nullptr;
    HUDElement* m_hoveredComponent = nullptr;
    int32_t m_pressedItem = -1;
    int32_t m_hoveredItem = -1;
    uint32_t m_mouseButtonsDown = 0;
    Vector2 m_pressPositions[kPressPositionCount];
    Vector2 m_cursorPosition{0.0f, 0.0f};
    Vector2 m_previousCursorPosition{0.0f, 0.0f};
    uint8_t m_suppressMove = 1;
    uint8_t m_cursorVisible = 1;
    // The rest of the input state.
    float m_dragValue = 0.0f;
    float m_scrollVelocity = 0.0f;
    uint32_t m_pressedPart = 0;
    uint32_t m_hoveredPart = 0;
    uint8_t m_pressFrames = 0;
    uint8_t m_tapPending = 0;
    uint8_t m_keyboardPresent = 0;
    uint8_t m_mousePresent = 0;
    uint8_t m_joypadsPresent = 0;
    uint8_t m_cursorShape = 0;
    uint8_t m_forcedCursorShape = kCursorShapeNone;
    uint8_t m_mouseInside = 0;
    int8_t m_wheel = 0;
    uint8_t m_touchBegan = 0;
    uint8_t m_touchChanged = 0;
    uint8_t m_touchEnded = 0;
    uint8_t m_cursorMoved = 0;
    uint8_t m_mouseButtonsPressed = 0;
    uint8_t m_mouseButtonsReleased = 0;
    uint32_t m_keysDown[8] = {};
    uint32_t m_keysPressed[8] = {};
    uint32_t m_keysReleased[8] = {};
    Array<KeyEvent, kMemoryTagHUD> m_keyEvents;
    TouchPoint m_touches[INPDevice::kTouchPointCount] = {};
    TouchPoint m_touchesPrevious[INPDevice::kTouchPointCount] = {};
    JoypadInput m_joypads[kJoypadCount];
    Ray m_pickRay;
    GFXFont* m_defaultFont = nullptr;
    uint32_t m_defaultTextShadowColor = 0;
    float m_waveTime = 0.0f;
    SoundBank* m_soundBank = nullptr;
    Array<SoundChannel, kMemoryTagHUD> m_soundChannels;
    HUDAction* m_defaultOnClickAction = nullptr;
    HUDAction* m_defaultOnClickedAction = nullptr;
    float m_viewport[4];
    float m_aspectFactor;
    float m_inverseAspectFactor;
    uint32_t m_clearCount = 0;
    uint32_t m_inputUpdateCount = 0;
    uint32_t m_updateCount = 0;
    // The update count when a component past the limit was last refused with a warning (one per frame).
    uint32_t m_limitWarningUpdate = 0xFFFFFFFFu;
    static uint32_t s_freedObjectCount;
    static uint32_t s_componentLimit;
};

}  // namespace EngineCore
}  // namespace Nalvora
