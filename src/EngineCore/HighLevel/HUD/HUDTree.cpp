// The HUD tree's life, viewport and aspect factor, its actions and timers, tags, template instances, clearing
// and validity report.
#include "EngineCore/HighLevel/HUD/HUDTree.h"

#include <cmath>
#include <cstring>
#include <new>

#include "EngineCore/HighLevel/HUD/HUDAction.h"
#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTimer.h"
#include "EngineCore/HighLevel/Object/ObjectHandleTable.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameFactory.h"
#include "EngineCore/Kernel/GameOption.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Text/PrintableText.h"
#include "EngineCore/LowLevel/Input/INPDevice.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Values closer to zero than 0.000001 give 0 instead of a huge or infinite result, so an empty
// render target or viewport yields an aspect factor of 0.
float SafeReciprocal(float value) { return std::fabs(value) < 1e-6f ? 0.0f : 1.0f / value; }

// Compares addresses only and does not look into the object. A value that is not in the list
// leaves it as it is.
template <typename T>
void RemoveFirst(Array<T*, kMemoryTagHUD>& list, const T* value) {
    for (uint32_t i = 0; i < list.GetCount(); ++i) {
        if (list[i] == value) {
            // The loop must end here, since the removal changes the count and the positions it
            // runs on.
            list.RemoveAt(i);
            return;
        }
    }
}

// The table is ordered by tag and the caller has only the object, so this walks the values one by
// one. One removal is enough for actions and timers, as NewTagged adds an object under one tag at
// most.
template <typename T>
void RemoveTagOf(StringHashTable<T*, kMemoryTagHUD>& table, const T* value) {
    for (uint32_t i = 0; i < table.GetCount(); ++i) {
        if (table.GetValueAt(i) == value) {
            table.RemoveAt(i);
            return;
        }
    }
}

// Null means that the object has no tag, while an empty tag gives "", so callers can tell the two
// apart. The text belongs to the table's key and must not be kept past the removal of that tag.
template <typename T>
const char* TagOf(const StringHashTable<T*, kMemoryTagHUD>& table, const T* value) {
    for (uint32_t i = 0; i < table.GetCount(); ++i) {
        if (table.GetValueAt(i) == value) {
            const String& tag = table.GetKeyAt(i);
            return tag.IsEmpty() ? "" : tag.GetBuffer();
        }
    }
    return nullptr;
}

// The order of the tag tables' keys (shorter first, then the bytes unsigned) for a text not held in a String.
// Tags are short: a byte loop beats a call to memcmp, and keys of another length are never read.
inline int32_t CompareTag(const char* tag, uint32_t length, const String& key) {
    const uint32_t keyLength = key.GetLength();
    // Length decides first, so "b" comes before "ab".
    if (length != keyLength) return length < keyLength ? -1 : 1;
    // Bytes are compared unsigned: 0xC3 from a UTF-8 letter sorts after 'z' (0x7A), where a signed
    // char would put it before.
    const unsigned char* a = reinterpret_cast<const unsigned char*>(tag);
    const unsigned char* b = reinterpret_cast<const unsigned char*>(key.GetBuffer());
    for (uint32_t i = 0; i < length; ++i) {
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    }
    return 0;
}

// Bisection of a tag table for a text, making no String.
template <typename T>
T* FindTagged(const StringHashTable<T*, kMemoryTagHUD>& table, const char* tag) {
    if (tag == nullptr) return nullptr;
    const uint32_t length = uint32_t(std::strlen(tag));
    const String* keys = table.GetKeys().GetItems();
    uint32_t low = 0;
    uint32_t high = table.GetCount();
    while (low < high) {
        // Halving the distance instead of the sum keeps the index from overflowing.
        const uint32_t middle = low + (high - low) / 2;
        const int32_t order = CompareTag(tag, length, keys[middle]);
        if (order == 0) return table.GetValueAt(middle);
        if (order > 0) {
            low = middle + 1;
        } else {
            // The range excludes high, so middle itself is ruled out here without subtracting 1,
            // which would wrap when middle is 0.
            high = middle;
        }
    }
    return nullptr;
}

// A new action or timer (`kind` in the log lines): refused when its tag is taken; made, tied to the tree and
// put in its sorted list (`insert`), freed again (`free`) when the list cannot grow; then given its handle
// (`registerHandle`) and tagged. Null, with a warning, when it is not made.
template <typename T, typename Insert, typename Free, typename RegisterHandle>
T* NewTagged(const char* kind, const char* tag, StringHashTable<T*, kMemoryTagHUD>& byTag, Insert insert, Free free,
             RegisterHandle registerHandle) {
    // The tag is tested before anything is made, so a refusal has nothing to undo. A null tag
    // skips the test and gives an object without a tag.
    if (tag != nullptr && FindTagged(byTag, tag) != nullptr) {
        Log::WarningF(kLogCategoryNone, "Could not create %s : tag '%s' already in use", kind,
                      PrintableText(tag).GetBuffer());
        return nullptr;
    }
    T* object = Memory::New<T>(kMemoryTagHUD);
    // On failure the object is in no list yet, so freeing it is all the undoing needed. Setting
    // the pointer to null leads both kinds of failure into the one warning below.
    if (object != nullptr && !insert(object)) {
        free(object);
        object = nullptr;
    }
    if (object == nullptr) {
        Log::WarningF(kLogCategoryNone, "Could not create %s : no memory left", kind);
        return nullptr;
    }
    registerHandle(object);
    // When the tag cannot be added the object is still returned, without a tag: it already sits in
    // the tree's list and has its handle, and can be reached through either.
    if (tag != nullptr && !byTag.Add(String(tag), object)) {
        Log::WarningF(kLogCategoryNone, "Could not tag %s : tag '%s' already in use", kind,
                      PrintableText(tag).GetBuffer());
    }
    return object;
}

}  // namespace

// The viewport starts as the whole target, and both factors stay 1 until SetViewport finds a main
// render target to measure.
HUDTree::HUDTree(GamePlayer* owner)
    : m_owner(owner), m_viewport{0.0f, 0.0f, 1.0f, 1.0f}, m_aspectFactor(1.0f), m_inverseAspectFactor(1.0f) {}

HUDTree::~HUDTree() {
    // Clear stops the sounds but keeps the sound bank, so the tree can be filled again after it.
    // The bank is therefore let go separately, and after Clear, which still needs it.
    Clear();
    SetSoundBank(nullptr);
}

// --- Actions and timers ---

HUDAction* HUDTree::NewAction(const char* tag) {
    // The first function ties the action to this tree before it enters the sorted list.
    // DestroyAction and the handle look-ups later depend on that list to tell whether the action
    // is alive.
    return NewTagged<HUDAction>(
        "action", tag, m_actionsByTag,
        [this](HUDAction* action) {
            action->m_tree = this;
            return InsertSorted(m_actions, action);
        },
        [this](HUDAction* action) { FreeAction(action); },
        [](HUDAction* action) { action->m_handle = ObjectHandleTable::Register(kHandleKindHUDAction, action); });
}

HUDTimer* HUDTree::NewTimer(const char* tag) {
    return NewTagged<HUDTimer>(
        "timer", tag, m_timersByTag,
        [this](HUDTimer* timer) {
            timer->tree = this;
            return InsertSorted(m_timers, timer);
        },
        [this](HUDTimer* timer) { FreeTimer(timer); },
        [](HUDTimer* timer) { timer->handle = ObjectHandleTable::Register(kHandleKindHUDTimer, timer); });
}

// Shared by all trees. It also counts an object that NewTagged throws away because the list could
// not grow.
uint32_t HUDTree::s_freedObjectCount = 0;

// Takes the action out of no list: callers do that themselves. The handle is retired before the
// memory goes, so it cannot resolve to a freed action.
void HUDTree::FreeAction(HUDAction* action) {
    ++s_freedObjectCount;
    ObjectHandleTable::Unregister(action->m_handle);
    Memory::Delete(kMemoryTagHUD, action);
}

void HUDTree::FreeTimer(HUDTimer* timer) {
    ++s_freedObjectCount;
    ObjectHandleTable::Unregister(timer->handle);
    Memory::Delete(kMemoryTagHUD, timer);
}

// The test by HasAction comes first so that an action that is not in this tree is left alone. Each
// list that holds the action must then drop it before FreeAction, or it would keep a pointer to
// freed memory. Timers may still point to the action; CheckValidity reports those.
void HUDTree::DestroyAction(HUDAction* action) {
    if (!HasAction(action)) return;
    RemoveSorted(m_actions, action);
    // Works on the action's own state, so it has to come before the action is freed.
    ForgetKeptCommand(action);
    RemoveFirst(m_runningActions, action);
    RemoveFirst(m_actionsToStop, action);
    RemoveTagOf(m_actionsByTag, action);
    FreeAction(action);
}

void HUDTree::DestroyTimer(HUDTimer* timer) {
    if (!HasTimer(timer)) return;
    RemoveSorted(m_timers, timer);
    RemoveTagOf(m_timersByTag, timer);
    FreeTimer(timer);
}

HUDAction* HUDTree::GetAction(const char* tag) const { return FindTagged(m_actionsByTag, tag); }
HUDTimer* HUDTree::GetTimer(const char* tag) const { return FindTagged(m_timersByTag, tag); }
// Unlike the two look-ups above, this one goes through the component table's own Find, which gives
// a pointer to the stored value or null.
HUDElement* HUDTree::GetComponent(const char* tag) const {
    if (tag == nullptr) return nullptr;
    HUDElement* const* found = m_componentsByTag.Find(String::Wrap(tag));
    return found != nullptr ? *found : nullptr;
}

const char* HUDTree::GetComponentTag(const HUDElement* component) const {
    // Membership is tested before the component's fields are read, so a pointer to a destroyed
    // component is not followed. As with TagOf, null means no tag and "" an empty one.
    if (!HasComponent(component) || !component->m_isTagged) return nullptr;
    return component->m_tag.IsEmpty() ? "" : component->m_tag.GetBuffer();
}
const char* HUDTree::GetActionTag(const HUDAction* action) const {
    return HasAction(action) ? TagOf(m_actionsByTag, action) : nullptr;
}
const char* HUDTree::GetTimerTag(const HUDTimer* timer) const {
    return HasTimer(timer) ? TagOf(m_timersByTag, timer) : nullptr;
}

HUDElement* HUDTree::GetComponentByHandle(uint32_t handle) const {
    // A live component knows its tree: it leaves the tree's set only on its way to being freed, which
    // retires its handle, so its tree pointer answers HasComponent without the look-up.
    HUDElement* component = static_cast<HUDElement*>(ObjectHandleTable::Resolve(kHandleKindHUDComponent, handle));
    return component != nullptr && component->m_tree == this ? component : nullptr;
}
HUDAction* HUDTree::GetActionByHandle(uint32_t handle) const {
    HUDAction* action = static_cast<HUDAction*>(ObjectHandleTable::Resolve(kHandleKindHUDAction, handle));
    // The handle registry is not tied to one tree, so a handle may resolve to an action of another
    // tree; the membership test turns that into null. Timers are handled the same way below.
    return HasAction(action) ? action : nullptr;
}
HUDTimer* HUDTree::GetTimerByHandle(uint32_t handle) const {
    HUDTimer* timer = static_cast<HUDTimer*>(ObjectHandleTable::Resolve(kHandleKindHUDTimer, handle));
    return HasTimer(timer) ? timer : nullptr;
}

void HUDTree::StopAllTimers() {
    // Clears both bits at once: flags of 0x03 become 0. The elapsed time is left as it stands, and
    // Update returns false until the running bit is set again.
    for (HUDTimer* timer : m_timers) timer->flags &= ~(HUDTimer::kRunning | HUDTimer::kPaused);
}

// --- Template instances ---

void HUDTree::DestroyTemplateInstance(const char* prefix) {
    // The dot closes the prefix: "menu" takes "menu.ok" but not "menu2.ok" or "menu" itself.
    const String start = String(prefix) + String(".");  // a null prefix gives the empty String
    // The scratch lists are members shared between calls, so they are emptied both before use and
    // after, when they hold pointers to destroyed objects.
    m_scratchComponents.RemoveAll(false);
    m_scratchActions.RemoveAll(false);
    m_scratchTimers.RemoveAll(false);
    // The objects are gathered first and destroyed later, because destroying one takes its tag out
    // of the very table being walked and would make the loop skip entries.
    for (uint32_t i = 0; i < m_componentsByTag.GetCount(); ++i) {
        if (m_componentsByTag.GetKeyAt(i).BeginsWith(start)) m_scratchComponents.Add(m_componentsByTag.GetValueAt(i));
    }
    for (uint32_t i = 0; i < m_actionsByTag.GetCount(); ++i) {
        if (m_actionsByTag.GetKeyAt(i).BeginsWith(start)) m_scratchActions.Add(m_actionsByTag.GetValueAt(i));
    }
    for (uint32_t i = 0; i < m_timersByTag.GetCount(); ++i) {
        if (m_timersByTag.GetKeyAt(i).BeginsWith(start)) m_scratchTimers.Add(m_timersByTag.GetValueAt(i));
    }
    // A component destroyed with its parent is no longer live when its turn comes: DestroyComponent skips it.
    for (uint32_t i = m_scratchComponents.GetCount(); i-- > 0;) DestroyComponent(m_scratchComponents[i]);
    // DestroyAction and DestroyTimer test for life as well, so an entry that has gone in the
    // meantime does no harm here.
    for (uint32_t i = m_scratchActions.GetCount(); i-- > 0;) DestroyAction(m_scratchActions[i]);
    for (uint32_t i = m_scratchTimers.GetCount(); i-- > 0;) DestroyTimer(m_scratchTimers[i]);
    m_scratchComponents.RemoveAll(false);
    m_scratchActions.RemoveAll(false);
    m_scratchTimers.RemoveAll(false);
}

// --- Clearing ---

void HUDTree::Clear() {
    // Components go before actions and timers, so these still exist while components are being
    // destroyed. Both loops below take the last entry afresh on each turn, since one call may
    // destroy a whole branch; they end only because DestroyComponent removes what it destroys from
    // these lists.
    DestroyAllOffscreenOutputs();
    while (!m_rootComponents.IsEmpty()) DestroyComponent(m_rootComponents[m_rootComponents.GetCount() - 1]);
    // Components reachable from no root (none while the links hold) go last.
    while (!m_components.IsEmpty()) DestroyComponent(m_components[m_components.GetCount() - 1]);
    m_components.RemoveAll(true);
    m_liveComponents.Clear(true);
    m_componentsByTag.Clear(true);
    m_rootComponents.RemoveAll(true);
    m_modalStack.RemoveAll(true);
    // FreeAction is called directly because DestroyAction would remove entries from m_actions
    // while this loop walks it. Until the lists below are emptied they hold freed pointers, so
    // nothing may look up an action in between. The timers follow the same pattern.
    for (HUDAction* action : m_actions) FreeAction(action);
    m_actions.RemoveAll(true);
    m_runningActions.RemoveAll(true);
    m_keptCommands.RemoveAll(true);
    m_keptCount = 0;
    m_actionsToStop.RemoveAll(true);
    m_actionsByTag.Clear(true);
    for (HUDTimer* timer : m_timers) FreeTimer(timer);
    m_timers.RemoveAll(true);
    m_timersByTag.Clear(true);
    m_scratchActions.RemoveAll(true);
    m_scratchComponents.RemoveAll(true);
    m_scratchTimers.RemoveAll(true);
    m_outputsByName.Clear(true);
    m_eventBindings.RemoveAll(true);
    SetDefaultFont(nullptr);
    // The bank stays set; only its sounds are stopped. The destructor is what lets go of it.
    if (m_soundBank != nullptr) StopAllSounds(0.0f);
    // These pointers own nothing and the components behind them are gone, so keeping one would
    // leave it pointing to freed memory. A new field that remembers a component needs a line here
    // too.
    m_enteredComponent = nullptr;
    m_previousFocus = nullptr;
    m_focusedComponent = nullptr;
    m_clickedComponent = nullptr;
    m_pressedComponent = nullptr;
    m_hoveredComponent = nullptr;
    m_mouseButtonsDown = 0;
    m_waveTime = 0.0f;
    // The default actions were freed with the others above, so the tree must forget them as well.
    m_defaultOnClickAction = nullptr;
    m_defaultOnClickedAction = nullptr;
    ++m_clearCount;
}

// --- Focus and cursor ---

bool HUDTree::IsVirtualKeyboardNeeded() const {
    // Only an edit field with the focus calls for the keyboard. The answer then rests on the
    // option of the first game alone; with no factory or no game it is no.
    if (m_focusedComponent == nullptr || m_focusedComponent->type != kComponentTypeEdit) return false;
    const GameFactory* games = Kernel::GetInstance()->GetGameFactory();
    if (games == nullptr || games->GetGameCount() == 0) return false;
    return games->GetGameAt(0)->GetOption(kOptionAutomaticVirtualKeyboard) != 0;
}

void HUDTree::SetCursorPosition(const Vector2& position) {
    INPDevice* input = Kernel::GetInstance()->GetInputDevice();
    // Without a ready input device only the tree's own position changes. m_suppressMove is set
    // just when the device has really been moved.
    if (input != nullptr && input->IsInitialized()) {
        input->SetMousePosition(position);
        m_suppressMove = 1;
    }
    m_cursorPosition = position;
}

// --- Modal stack ---

bool HUDTree::EnterModalMode(HUDElement* component) {
    // A component can be on the stack once at most, so one LeaveModalMode undoes one
    // EnterModalMode. A component that is not in this tree is refused.
    if (!HasComponent(component) || m_modalStack.Find(component) != List<HUDElement>::kInvalidIndex) return false;
    return m_modalStack.Add(component) != List<HUDElement>::kInvalidIndex;
}

// Removes the component from wherever it stands in the stack, not just from the top. The answer is
// true even when it was not there.
bool HUDTree::LeaveModalMode(HUDElement* component) {
    RemoveFirst(m_modalStack, component);
    return true;
}

// --- Validity ---

bool HUDTree::CheckValidity() const {
    bool valid = true;
    for (uint32_t i = 0; i < m_componentsByTag.GetCount(); ++i) {
        if (HasComponent(m_componentsByTag.GetValueAt(i))) continue;
        Log::WarningF(kLogCategoryDebug, "Component with tagged as '%s' has been destroyed but is already referenced",
                      PrintableText(m_componentsByTag.GetKeyAt(i)).GetBuffer());
        valid = false;
    }
    for (uint32_t i = 0; i < m_actionsByTag.GetCount(); ++i) {
        if (HasAction(m_actionsByTag.GetValueAt(i))) continue;
        Log::WarningF(kLogCategoryDebug, "Action with tagged as '%s' has been destroyed but is already referenced",
                      PrintableText(m_actionsByTag.GetKeyAt(i)).GetBuffer());
        valid = false;
    }
    for (uint32_t i = 0; i < m_timersByTag.GetCount(); ++i) {
        if (HasTimer(m_timersByTag.GetValueAt(i))) continue;
        Log::WarningF(kLogCategoryDebug, "Timer with tagged as '%s' has been destroyed but is already referenced",
                      PrintableText(m_timersByTag.GetKeyAt(i)).GetBuffer());
        valid = false;
    }
    for (uint32_t i = 0; i < m_components.GetCount(); ++i) {
        const HUDElement* component = m_components[i];
        // A null parent is in order, as root components have none. The log gives the index because
        // a component need not have a tag.
        if (component->m_parent != nullptr && !HasComponent(component->m_parent)) {
            Log::WarningF(kLogCategoryDebug,
                          "Component %d has a parent that have been destroyed but that is already referenced", int(i));
            valid = false;
        }
    }
    for (uint32_t i = 0; i < m_components.GetCount(); ++i) {
        const HUDElement* component = m_components[i];
        // Children are checked only for the two kinds named here.
        if (component->type != kComponentTypeContainer && component->type != kComponentTypeList) continue;
        for (const HUDElement* child : component->m_children) {
            if (HasComponent(child)) continue;
            Log::WarningF(kLogCategoryDebug,
                          "Component %d has a child that have been destroyed but that is already referenced", int(i));
            valid = false;
        }
    }
    for (uint32_t i = 0; i < m_timers.GetCount(); ++i) {
        // A timer without an action is in order; only a pointer to an action that is no longer in
        // the tree counts as a fault.
        if (m_timers[i]->onTickAction == nullptr || HasAction(m_timers[i]->onTickAction)) continue;
        Log::WarningF(kLogCategoryDebug, "Timer %d is referencing an action that has been destroyed", int(i));
        valid = false;
    }
    for (uint32_t i = 0; i < m_components.GetCount(); ++i) {
        const HUDElement* component = m_components[i];
        // The four focus and mouse actions apply to each kind. The last two places start as null
        // and are filled by kind: both for buttons and check boxes, one for lists, edits and
        // sliders, none for the rest. Places left null are skipped by the loop below.
        const HUDAction* references[6] = {component->eventActions[kEventActionGainFocus],
                                          component->eventActions[kEventActionLooseFocus],
                                          component->eventActions[kEventActionMouseEnter],
                                          component->eventActions[kEventActionMouseLeave], nullptr, nullptr};
        switch (component->type) {
            case kComponentTypeButton:
            case kComponentTypeCheck:
                references[4] = component->primaryAction;
                references[5] = component->secondaryAction;
                break;
            case kComponentTypeList: references[4] = component->primaryAction; break;
            case kComponentTypeEdit:
            case kComponentTypeSlider: references[4] = component->secondaryAction; break;
            default: break;
        }
        for (const HUDAction* action : references) {
            if (action == nullptr || HasAction(action)) continue;
            Log::WarningF(kLogCategoryDebug, "Component %d is referencing an action that has been destroyed", int(i));
            valid = false;
        }
    }
    return valid;
}

// --- Viewport ---

void HUDTree::SetViewport(const float* rectangle) {
    static const float kWhole[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    const float* source = rectangle ? rectangle : kWhole;
    for (int i = 0; i < 4; ++i) m_viewport[i] = source[i];

    const Kernel* kernel = Kernel::GetInstance();
    const GFXRenderTarget* target = kernel->GetMainRenderTarget();
    // The rectangle is stored by now, but both aspect factors keep their former values, so the
    // call has to be repeated once a target exists.
    if (target == nullptr) return;
    const float width = static_cast<float>(target->GetWidth()) * m_viewport[2];
    const float height = static_cast<float>(target->GetHeight()) * m_viewport[3];
    const GFXDevice* device = kernel->GetGraphicDevice();
    const int16_t rotation = device ? device->GetViewportRotation() : 0;
    // A quarter turn swaps the sides. A whole viewport on a 1920 by 1080 target gives 1.778
    // upright and 0.5625 at 90 or -90 degrees; with a viewport half as wide the upright value is
    // 960 / 1080, or 0.889.
    float aspect = (rotation == 90 || rotation == -90) ? height * SafeReciprocal(width) : width * SafeReciprocal(height);
    if (device) aspect *= device->GetPixelAspectRatio();
    m_aspectFactor = aspect;
    // For an aspect of 0 the inverse is 0 too, so code that multiplies by it gets no infinity.
    m_inverseAspectFactor = SafeReciprocal(aspect);
}

}  // namespace EngineCore
}  // namespace Nalvora
