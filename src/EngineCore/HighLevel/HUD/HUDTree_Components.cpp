// The HUD tree's components, their z-order among their siblings, the focus and the defaults the renderer reads.
#include <cstdlib>
#include <new>

#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/HighLevel/Object/ObjectHandleTable.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Core/Text/PrintableText.h"
#include "EngineCore/LowLevel/Graphics/GFXFont.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Creates and frees HUD components and keeps each list of siblings in ascending zOrder. A live
// component is held in two sets, in the tag map if its tag was accepted, and in the root list
// until it has a parent; destruction has to undo these entries before the memory goes. Sorting
// works on the root list or on one parent's child list, either by moving a single component or by
// sorting the list again. A flag in m_flags switches both ways off together.
constexpr uint32_t kNone = Array<HUDElement*, kMemoryTagHUD>::kInvalidIndex;

// Leaves the list unchanged when the component is not in it, so callers need not check first.
void RemoveFirst(Array<HUDElement*, kMemoryTagHUD>& list, const HUDElement* component) {
    for (uint32_t i = 0; i < list.GetCount(); ++i) {
        if (list[i] == component) {
            list.RemoveAt(i);
            return;
        }
    }
}

}  // namespace

// --- Components ---

uint32_t HUDTree::s_componentLimit = HUDTree::kDefaultComponentLimit;

HUDElement* HUDTree::NewComponent(uint8_t kind, const char* tag) {
    // A limit of 0 means no limit. Otherwise, with a limit of 100, the 100th component is still
    // created and the next one is refused.
    if (s_componentLimit != 0 && m_components.GetCount() >= s_componentLimit) {
        // Once per frame: a script refused in a loop would otherwise fill the log.
        if (m_limitWarningUpdate != m_updateCount) {
            m_limitWarningUpdate = m_updateCount;
            Log::WarningF(kLogCategoryNone, "Could not create component : the HUD holds its most components (%u)",
                          s_componentLimit);
        }
        return nullptr;
    }
    // Checked before the allocation, so a duplicate tag is refused with nothing to undo.
    if (tag != nullptr && m_componentsByTag.Find(String::Wrap(tag).Get()) != nullptr) {
        Log::WarningF(kLogCategoryNone, "Could not create component : tag '%s' already in use",
                      PrintableText(tag).GetBuffer());
        return nullptr;
    }
    HUDElement* component = Memory::New<HUDElement>(kMemoryTagHUD);
    if (component != nullptr) {
        component->SetType(kind);
        component->m_tree = this;
        // The component must be in both sets or in neither. If the second insertion fails, the
        // first is taken back before the memory is freed, so no set keeps a dangling pointer.
        if (!m_liveComponents.Add(component, true)) {
            FreeComponent(component);
            component = nullptr;
        } else if (!InsertSorted(m_components, component)) {
            m_liveComponents.Remove(component);
            FreeComponent(component);
            component = nullptr;
        }
    }
    if (component == nullptr) {
        Log::Warning(kLogCategoryNone, "Could not create component : no memory left");
        return nullptr;
    }
    component->m_handle = ObjectHandleTable::Register(kHandleKindHUDComponent, component);
    // Appended last and then sorted down past higher siblings only, so a new component ends up
    // after those of equal zOrder.
    m_rootComponents.Add(component);
    SortComponent(component);
    if (tag != nullptr) {
        component->m_tag = tag;
        // Records whether the map took the tag. If it did not, the component still lives and is
        // returned, and its removal leaves the map alone.
        component->m_isTagged = m_componentsByTag.Add(component->m_tag, component);
        if (!component->m_isTagged)
            Log::WarningF(kLogCategoryNone, "Could not tag component : tag '%s' already in use",
                          PrintableText(tag).GetBuffer());
    }
    return component;
}

// Unregisters the handle while the component still exists, since the handle is read from it. Lists
// and sets are not touched here, so callers must unlink the component first.
void HUDTree::FreeComponent(HUDElement* component) {
    ++s_freedObjectCount;
    ObjectHandleTable::Unregister(component->m_handle);
    component->m_handle = 0;
    Memory::Delete(kMemoryTagHUD, component);
}

void HUDTree::RemoveFromComponentSet(HUDElement* component) {
    RemoveSorted(m_components, component);
    m_liveComponents.Remove(component);
    if (component->m_isTagged) {
        HUDElement** tagged = m_componentsByTag.Find(component->m_tag);
        // The entry is removed only if it points to this component, so another one's entry under
        // the same tag survives.
        if (tagged != nullptr && *tagged == component) m_componentsByTag.Remove(component->m_tag);
        component->m_isTagged = false;
    }
}

void HUDTree::DestroyComponent(HUDElement* component) {
    if (!HasComponent(component)) return;
    if (component->m_parent == nullptr) SetComponentOffscreenOutput(component, String());
    RemoveFromComponentSet(component);
    if (component->m_parent == nullptr) m_rootComponents.RemoveAt(FindFromEnd(m_rootComponents, component));
    RemoveFirst(m_modalStack, component);
    HUDElement** references[] = {&m_enteredComponent, &m_previousFocus,    &m_focusedComponent,
                                 &m_clickedComponent, &m_pressedComponent, &m_hoveredComponent};
    // One component can hold several of these roles at once, for example focused and hovered, so
    // the loop does not stop at the first match.
    for (HUDElement** reference : references) {
        if (*reference == component) *reference = nullptr;
    }
    FreeComponent(component);
}

// --- Z-order ---

HUDTree::List<HUDElement>& HUDTree::GetSiblings(HUDElement* component) {
    return component->m_parent != nullptr ? component->m_parent->m_children : m_rootComponents;
}

// Expects the other siblings to be in order already and moves just this one. With zOrders 1, 3 and
// a last component of 2, the second loop swaps 2 with 3 and stops at 1, giving 1, 2, 3.
void HUDTree::SortComponent(HUDElement* component) {
    if ((m_flags & kSortingSuspended) != 0 || !HasComponent(component)) return;
    List<HUDElement>& siblings = GetSiblings(component);
    uint32_t index = FindFromEnd(siblings, component);
    if (siblings.GetCount() < 2 || index == kNone) return;
    // Both loops compare strictly, so siblings of equal zOrder are not passed. At most one of the
    // loops moves the component.
    while (index + 1 < siblings.GetCount() && siblings[index + 1]->zOrder < component->zOrder) {
        siblings[index] = siblings[index + 1];
        siblings[++index] = component;
    }
    while (index > 0 && siblings[index - 1]->zOrder > component->zOrder) {
        siblings[index] = siblings[index - 1];
        siblings[--index] = component;
    }
}

int HUDTree::CompareComponents(const void* a, const void* b) {
    // qsort hands over pointers to the array slots, which themselves hold pointers, hence the
    // double indirection.
    const HUDElement* first = *static_cast<HUDElement* const*>(a);
    const HUDElement* second = *static_cast<HUDElement* const*>(b);
    if (first->zOrder != second->zOrder) return first->zOrder < second->zOrder ? -1 : 1;
    if (first->sortKey != second->sortKey) return first->sortKey < second->sortKey ? -1 : 1;
    return first < second ? -1 : 1;
}

namespace {

// qsort does not keep equal elements in order, so the current index is stored as the tie-breaker.
// For zOrders 2, 1, 2 the keys are 0, 1, 2 and the result is the elements with keys 1, 0, 2.
void StableSort(Array<HUDElement*, kMemoryTagHUD>& list, int (*compare)(const void*, const void*)) {
    for (uint32_t i = 0; i < list.GetCount(); ++i) list[i]->sortKey = i;
    if (list.GetCount() > 1) std::qsort(&list[0], list.GetCount(), sizeof(HUDElement*), compare);
}

}  // namespace

void HUDTree::SortChildren(HUDElement* component, bool recursive) {
    if ((m_flags & kSortingSuspended) != 0 || !HasComponent(component)) return;
    if (component->type != kComponentTypeContainer && component->type != kComponentTypeList) return;
    StableSort(component->m_children, CompareComponents);
    if (!recursive) return;
    // Children that are neither containers nor lists return at once from the nested call, which
    // ends the recursion.
    for (uint32_t i = 0; i < component->m_children.GetCount(); ++i) SortChildren(component->m_children[i], true);
}

void HUDTree::SortComponents(bool recursive) {
    if ((m_flags & kSortingSuspended) != 0) return;
    StableSort(m_rootComponents, CompareComponents);
    if (!recursive) return;
    for (uint32_t i = 0; i < m_rootComponents.GetCount(); ++i) SortChildren(m_rootComponents[i], true);
}

// Enabling does not sort by itself: zOrder changes made while suspended take effect in the lists
// only at a later sort call.
void HUDTree::EnableSorting(bool enable) {
    if (enable) {
        m_flags &= ~kSortingSuspended;
    } else {
        m_flags |= kSortingSuspended;
    }
}

// --- Defaults ---

void HUDTree::SetDefaultFont(GFXFont* font) {
    // Without this return, setting the current font again would release it before taking the new
    // reference, which could free it if this was the last one.
    if (font == m_defaultFont) return;
    if (m_defaultFont != nullptr) m_defaultFont->Release();
    m_defaultFont = font;
    if (font != nullptr) font->AddRef();
}

// A component that the tree does not hold clears the focus and counts as success. One that lacks
// any of the three flags is refused, and the old focus stays.
bool HUDTree::SetFocus(HUDElement* component) {
    if (!HasComponent(component)) {
        m_focusedComponent = nullptr;
        return true;
    }
    const uint32_t needed = kHUDElementVisible | kHUDElementActive | kHUDElementFocusable;
    if ((component->flags & needed) != needed) return false;
    m_focusedComponent = component;
    return true;
}

}  // namespace EngineCore
}  // namespace Nalvora
