// A HUD component's life, kind, children, counted resources and list state; the offscreen output record.
#include "EngineCore/HighLevel/HUD/HUDElement.h"

#include <cmath>
#include <new>

#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/Kernel/KernelServices.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Core/Math/Waveform.h"
#include "EngineCore/LowLevel/Graphics/GFXFont.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Movie/MOVMovie.h"
#include "EngineCore/LowLevel/Video/VIDDevice.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Releases the held resource and retains the new one; storing the one held does nothing.
template <typename T>
void StoreCounted(T*& slot, T* value) {
    // The check matters beyond saving work: if this slot held the last reference, releasing first
    // would destroy the very resource about to be stored.
    if (slot == value) return;
    if (slot != nullptr) slot->Release();
    slot = value;
    if (value != nullptr) value->AddRef();
}

// Find returns this value for an absent component and Add returns it when the array cannot grow,
// so the output methods below test both results against it.
constexpr uint32_t kNone = Array<HUDElement*, kMemoryTagHUD>::kInvalidIndex;

template <typename T>
void ReleaseCounted(T*& slot) {
    // The slot is cleared after the release, so a second call on it does nothing and no reference
    // is given back twice.
    if (slot != nullptr) slot->Release();
    slot = nullptr;
}

}  // namespace

HUDElement::HUDElement() {}

// Detaching from the parent comes first, then the counted resources, the list items with their
// cells, and last the remaining children. The list items go before the children because cells are
// children too, and the child loop then finds only those that no item shows.
HUDElement::~HUDElement() {
    if (m_parent != nullptr) {
        // A list forgets the cells that show this component.
        if (m_parent->type == kComponentTypeList) {
            // Searched while m_parent is still set, because the cells can be reached only through
            // it. Without this the list would keep a pointer to a destroyed component.
            for (HUDListItem& item : m_parent->m_listItems) {
                for (HUDElement*& cell : item.cells) {
                    if (cell == this) cell = nullptr;
                }
            }
        }
        // Children go from the last: found at once.
        const uint32_t index = HUDTree::FindFromEnd(m_parent->m_children, this);
        if (index != Array<HUDElement*, kMemoryTagHUD>::kInvalidIndex) m_parent->m_children.RemoveAt(index);
        m_parent = nullptr;
    }
    ReleaseCounted(m_movie);
    ReleaseCounted(m_icon);
    ReleaseCounted(m_uncheckedIcon);
    ReleaseCounted(m_backgroundImage);
    ReleaseCounted(m_font);
    for (GFXTexture*& image : m_listImages) ReleaseCounted(image);
    ReleaseCounted(m_renderMap);
    ReleaseCounted(m_pixelMap);
    // Gives back the use that SetType took when the component became a video capture.
    if (type == kComponentTypeVideoCapture) ReleaseCaptureUse();
    RemoveListItems();
    Memory::Delete(kMemoryTagHUD, m_opacityWave);
    m_opacityWave = nullptr;
    // Each child's destructor takes it out of this list; a child the tree does not know is dropped here.
    while (!m_children.IsEmpty()) {
        HUDElement* child = m_children[m_children.GetCount() - 1];
        // The count tells whether the tree really destroyed the child. If it did, the child's
        // destructor has already shortened m_children; if the count is unchanged, the child is
        // unlinked here, as otherwise the loop would never end.
        const uint32_t before = m_children.GetCount();
        if (m_tree != nullptr) m_tree->DestroyComponent(child);
        if (m_children.GetCount() == before) {
            child->m_parent = nullptr;
            m_children.RemoveAt(before - 1);
        }
    }
    m_listColumns.RemoveAll(true);
    m_listItems.RemoveAll(true);
    m_children.RemoveAll(true);
    text = String();
}

// Does nothing without a video device. SetType takes a use on entering the video capture kind;
// SetType and the destructor give it back, so the calls must stay paired.
void HUDElement::TakeCaptureUse() {
    if (VIDDevice* device = KernelServices::GetVideoDevice()) device->OpenCapture();
}

void HUDElement::ReleaseCaptureUse() {
    if (VIDDevice* device = KernelServices::GetVideoDevice()) device->ReleaseCapture();
}

// What the old kind holds is given up before type changes, and what the new kind needs is taken
// after. Setting the same kind again therefore also starts afresh: a list loses its items and
// columns and gets one default column.
void HUDElement::SetType(uint8_t kind) {
    if (type == kComponentTypeVideoCapture) ReleaseCaptureUse();
    // The items must go while type still says list, because a cell's destructor clears its entry
    // in the items only when its parent is a list.
    if (type == kComponentTypeList) {
        RemoveListItems();
        m_listColumns.RemoveAll(true);
    }
    type = kind;
    // Flags are only added here. Those set for an earlier kind, or by the caller, stay set.
    switch (kind) {
        case kComponentTypeContainer: flags |= kHUDElementActive; break;
        case kComponentTypeButton:
        case kComponentTypeEdit:
        case kComponentTypeSlider:
        case kComponentTypeCheck: flags |= kHUDElementActive | kHUDElementFocusable; break;
        case kComponentTypeList:
            flags |= kHUDElementActive | kHUDElementFocusable;
            AddListColumn();
            break;
        case kComponentTypeVideoCapture: TakeCaptureUse(); break;
        default: break;
    }
}

// --- Common setters ---

void HUDElement::LoseFocus() {
    // Only this component is compared with the focused one. A focused child keeps the focus when
    // its parent is hidden or deactivated.
    if (m_tree != nullptr && m_tree->GetFocusedComponent() == this) m_tree->SetFocus(nullptr);
}

void HUDElement::SetVisible(bool visible) {
    if (visible) {
        flags |= kHUDElementVisible;
    } else {
        flags &= ~kHUDElementVisible;
        LoseFocus();
    }
}

void HUDElement::SetActive(bool active) {
    if (active) {
        flags |= kHUDElementActive;
    } else {
        flags &= ~kHUDElementActive;
        LoseFocus();
    }
}

void HUDElement::SetOpacity(uint8_t value) {
    opacity = value;
    if (value == 0) LoseFocus();
}

void HUDElement::SetSize(const Vector2& value) {
    // An equal size returns before the revision moves on, so setting the same size every frame
    // does not force the text to be laid out again.
    if (value.x == size.x && value.y == size.y) return;
    size = value;
    MarkTextLayoutChanged();
    // Both sides must be 0 for the focus to go; a component with just one side at 0 keeps it.
    if (value.x == 0.0f && value.y == 0.0f) LoseFocus();
}

void HUDElement::SetZOrder(uint8_t value) {
    if (value == zOrder) return;
    zOrder = value;
    // The key must be stored before the sort, which places the component by it. A component
    // without a tree only stores the value.
    if (m_tree != nullptr) m_tree->SortComponent(this);
}

void HUDElement::SetAspectInvariant(bool invariant) {
    if (((flags & kHUDElementAspectInvariant) != 0) == invariant) return;
    flags = invariant ? flags | kHUDElementAspectInvariant : flags & ~kHUDElementAspectInvariant;
    MarkTextLayoutChanged();
}

void HUDElement::SetRotation(float angle) {
    constexpr float kTwoPi = 6.2831855f;
    // fmod keeps the sign, so the result lies between -2 pi and 2 pi: 7.0 becomes about 0.717 and
    // -7.0 about -0.717.
    rotation = std::fabs(angle) < kTwoPi ? angle : std::fmod(angle, kTwoPi);
}

void HUDElement::SetEventAction(uint8_t eventType, HUDAction* action) {
    // The script numbers and the entries of eventActions are ordered differently: the mouse events
    // come before the focus events in the first and after them in the second. Event 5 (mouse
    // enter) goes to entry 6, and event 7 (gain focus) to entry 4.
    static const uint8_t kEntries[8] = {kEventActionKeyUp,      kEventActionKeyDown,    kEventActionKeyRight,
                                        kEventActionKeyLeft,    kEventActionMouseEnter, kEventActionMouseLeave,
                                        kEventActionGainFocus, kEventActionLooseFocus};
    if (eventType >= 1 && eventType <= 8) eventActions[kEntries[eventType - 1]] = action;
}

// --- Parent and children ---

bool HUDElement::AddChild(HUDElement* child) {
    if (type != kComponentTypeContainer && type != kComponentTypeList) {
        Log::Warning(kLogCategoryNone, "Trying to add a child to an element that is not a container");
        return false;
    }
    // Both components must be known to the same tree, since the steps below edit that tree's roots
    // and outputs.
    if (child == nullptr || m_tree == nullptr || child->m_tree != m_tree || !m_tree->HasComponent(child) ||
        !m_tree->HasComponent(this)) {
        Log::Warning(kLogCategoryNone, "Could not add child : the component is not one of the same HUD");
        return false;
    }
    // The parent links form a tree: neither this component nor any of its ancestors may become its child. The walk
    // is bounded by the number of components, so a broken chain cannot hold it.
    uint32_t steps = m_tree->GetComponentCount();
    // The walk starts at this component itself, so adding a component to itself is refused by the
    // same test as adding an ancestor.
    for (const HUDElement* ancestor = this; ancestor != nullptr && steps-- > 0; ancestor = ancestor->m_parent) {
        if (ancestor == child) {
            Log::Warning(kLogCategoryNone, "Could not add child : the component would contain itself");
            return false;
        }
    }
    if (child->m_parent == this || m_children.Find(child) != Array<HUDElement*, kMemoryTagHUD>::kInvalidIndex) {
        return false;
    }
    // The child enters the new list before it leaves its old place. If the array cannot grow, the
    // child stays where it was and nothing has to be undone.
    if (m_children.Add(child) == Array<HUDElement*, kMemoryTagHUD>::kInvalidIndex) return false;
    if (child->m_parent != nullptr) {
        Array<HUDElement*, kMemoryTagHUD>& siblings = child->m_parent->m_children;
        const uint32_t index = siblings.Find(child);
        if (index != Array<HUDElement*, kMemoryTagHUD>::kInvalidIndex) siblings.RemoveAt(index);
    } else {
        // A root drawn into an offscreen output leaves it (an emptied output goes) before it leaves the roots.
        m_tree->SetComponentOffscreenOutput(child, String());
        const uint32_t index = m_tree->m_rootComponents.Find(child);
        if (index != Array<HUDElement*, kMemoryTagHUD>::kInvalidIndex) m_tree->m_rootComponents.RemoveAt(index);
    }
    child->m_parent = this;
    // Sorted only after m_parent is set, because the parent decides which siblings the child is
    // placed among. Add has merely put it at the end.
    m_tree->SortComponent(child);
    return true;
}

bool HUDElement::RemoveChild(HUDElement* child) {
    if (type != kComponentTypeContainer && type != kComponentTypeList) {
        Log::Warning(kLogCategoryNone, "Trying to remove a child from an element that is not a container");
        return false;
    }
    const uint32_t index = m_children.Find(child);
    if (child == nullptr || index == Array<HUDElement*, kMemoryTagHUD>::kInvalidIndex) return false;
    m_children.RemoveAt(index);
    child->m_parent = nullptr;
    if (m_tree != nullptr) {
        // The lookup keeps a component from being listed twice among the roots.
        if (m_tree->m_rootComponents.Find(child) == Array<HUDElement*, kMemoryTagHUD>::kInvalidIndex) {
            m_tree->m_rootComponents.Add(child);
        }
        m_tree->SortComponent(child);
    }
    return true;
}

// --- Counted resources ---

void HUDElement::SetBackgroundImage(GFXTexture* texture) { StoreCounted(m_backgroundImage, texture); }
void HUDElement::SetIcon(GFXTexture* texture) { StoreCounted(m_icon, texture); }
void HUDElement::SetUncheckedIcon(GFXTexture* texture) { StoreCounted(m_uncheckedIcon, texture); }
void HUDElement::SetFont(GFXFont* font) { StoreCounted(m_font, font); }
void HUDElement::SetMovie(MOVMovie* movie) { StoreCounted(m_movie, movie); }
void HUDElement::SetRenderMap(GFXRenderMap* map) { StoreCounted(m_renderMap, map); }
void HUDElement::SetPixelMap(GFXPixelMap* map) { StoreCounted(m_pixelMap, map); }

void HUDElement::SetListImage(ListImage which, GFXTexture* texture) {
    // An index past the last image is ignored, which protects the fixed array. A null texture
    // clears the image.
    if (which < kListImageCount) StoreCounted(m_listImages[which], texture);
}

Waveform* HUDElement::GetOrCreateOpacityWave() {
    if (m_opacityWave != nullptr) return m_opacityWave;
    m_opacityWave = Memory::New<Waveform>(kMemoryTagHUD);
    if (m_opacityWave == nullptr) return nullptr;
    // A constant wave of 1 leaves the opacity as it is.
    *m_opacityWave = Waveform{Waveform::kTypeConstant, 0.0f, 1.0f, 0.0f, 1.0f};
    return m_opacityWave;
}

// Replaces all five values at once, whether the wave existed or has just been made.
void HUDElement::SetOpacityWaveModifier(uint8_t waveType, float base, float amplitude, float phase, float frequency) {
    Waveform* wave = GetOrCreateOpacityWave();
    if (wave == nullptr) return;
    *wave = Waveform{waveType, base, amplitude, phase, frequency};
}

// --- List ---

void HUDElement::RemoveListItems() {
    // Items go from the last, so no other item has to move and the reference to the current one
    // stays good while its cells are destroyed.
    while (!m_listItems.IsEmpty()) {
        const uint32_t last = m_listItems.GetCount() - 1;
        HUDListItem& item = m_listItems[last];
        for (GFXTexture*& icon : item.icons) ReleaseCounted(icon);
        // The loop variable is a copy of the pointer, because destroying the component sets the
        // entry in item.cells to null.
        for (HUDElement* cell : item.cells) {
            if (cell == nullptr) continue;
            // The cell's destructor takes it out of the children; without a tree it is only detached.
            if (m_tree != nullptr && cell->m_parent == this) {
                // Reached only for a cell whose parent is still this list. One that has moved to
                // another parent is left alive.
                m_tree->DestroyComponent(cell);
            } else {
                const uint32_t index = m_children.Find(cell);
                if (index != Array<HUDElement*, kMemoryTagHUD>::kInvalidIndex) m_children.RemoveAt(index);
                if (cell->m_parent == this) cell->m_parent = nullptr;
            }
        }
        m_listItems.RemoveAt(last);
    }
    m_listItems.RemoveAll(true);
    // With no items the only valid scroll position is 0, and a speed left over would keep the
    // motion running.
    listScrollTarget = listScrollPos = listScrollSpeed = 0.0f;
}

uint32_t HUDElement::AddListItem(const String& itemText, GFXTexture* icon) {
    HUDListItem item;
    // A new item starts with column 0 in all three arrays, so icons[0] below exists. Further
    // columns are added by the cell setters.
    if (item.texts.Add(itemText) == Array<String, kMemoryTagHUD>::kInvalidIndex ||
        item.icons.Add(nullptr) == Array<GFXTexture*, kMemoryTagHUD>::kInvalidIndex ||
        item.cells.Add(nullptr) == Array<HUDElement*, kMemoryTagHUD>::kInvalidIndex) {
        return 0xFFFFFFFFu;
    }
    const uint32_t index = m_listItems.Add(item);
    if (index == Array<HUDListItem, kMemoryTagHUD>::kInvalidIndex) return 0xFFFFFFFFu;
    // The icon is retained only once the item is in the array. A failed Add returns earlier and so
    // leaves no reference behind.
    StoreCounted(m_listItems[index].icons[0], icon);
    return index;
}

void HUDElement::SetListItemTextAt(uint32_t index, uint32_t column, const String& itemText) {
    if (index >= m_listItems.GetCount() || column >= kListCellColumnLimit) return;
    Array<String, kMemoryTagHUD>& texts = m_listItems[index].texts;
    // Grows to column + 1 entries: an item with 1 text asked for column 3 gets three empty strings
    // and ends with 4. Should growth fail midway, the entries already added stay and the text is
    // not stored.
    while (texts.GetCount() <= column) {
        if (texts.Add(String()) == Array<String, kMemoryTagHUD>::kInvalidIndex) return;
    }
    if (texts[column].GetSize() == itemText.GetSize() && texts[column].EqualsText(itemText.GetBuffer())) return;
    texts[column] = itemText;
    // A dynamic font needs the glyphs of the new text rendered before it is drawn. The last
    // argument says whether the text is UTF-8.
    if (m_font != nullptr && m_font->GetKind() == GFXFont::kKindDynamic && !itemText.IsEmpty()) {
        m_font->PrepareDynamicGlyphs(itemText.GetBuffer(), itemText.GetLength(), textEncoding == 1);
    }
}

void HUDElement::SetListItemIconAt(uint32_t index, uint32_t column, GFXTexture* icon) {
    if (index >= m_listItems.GetCount() || column >= kListCellColumnLimit) return;
    Array<GFXTexture*, kMemoryTagHUD>& icons = m_listItems[index].icons;
    while (icons.GetCount() <= column) {
        if (icons.Add(nullptr) == Array<GFXTexture*, kMemoryTagHUD>::kInvalidIndex) return;
    }
    // Releases the icon the cell held before; null empties the cell.
    StoreCounted(icons[column], icon);
}

void HUDElement::SetListItemChildAt(uint32_t index, uint32_t column, HUDElement* component) {
    if (index >= m_listItems.GetCount() || column >= kListCellColumnLimit) return;
    Array<HUDElement*, kMemoryTagHUD>& cells = m_listItems[index].cells;
    while (cells.GetCount() <= column) {
        if (cells.Add(nullptr) == Array<HUDElement*, kMemoryTagHUD>::kInvalidIndex) return;
    }
    if (cells[column] == component) return;
    // The component shown before is detached, not destroyed: RemoveChild makes it a root of the
    // tree again.
    if (cells[column] != nullptr) RemoveChild(cells[column]);
    // AddChild refuses a component that is already a child of this list, such as one shown in
    // another cell. The cell then stays empty, so one component is not entered in two cells.
    if (component != nullptr && !AddChild(component)) component = nullptr;
    cells[column] = component;
}

// An item already in the wanted state gives false, so a caller can react to true as a real change.
bool HUDElement::SelectListItemAt(uint32_t index, bool select) {
    if (index >= m_listItems.GetCount()) return false;
    uint32_t& itemFlags = m_listItems[index].flags;
    if (((itemFlags & HUDListItem::kSelected) != 0) == select) return false;
    if (!select) {
        // With both flags set, a selected item cannot be deselected directly. It loses its
        // selection only when another one is selected.
        if ((kindFlags & kHUDListSingleSelection) != 0 && (kindFlags & kHUDListNoToggling) != 0) return false;
        itemFlags &= ~HUDListItem::kSelected;
        return true;
    }
    // Selecting in single selection deselects every item first, even when this one then refuses.
    if ((kindFlags & kHUDListSingleSelection) != 0) {
        for (HUDListItem& item : m_listItems) item.flags &= ~HUDListItem::kSelected;
    }
    // Checked only on selecting, so an item whose selection was disabled later can still be
    // deselected.
    if ((itemFlags & HUDListItem::kSelectionDisabled) != 0) return false;
    itemFlags |= HUDListItem::kSelected;
    return true;
}

uint32_t HUDElement::AddListColumn() {
    const uint32_t index = m_listColumns.Add(HUDListColumn());
    return index == Array<HUDListColumn, kMemoryTagHUD>::kInvalidIndex ? 0xFFFFFFFFu : index;
}

void HUDElement::SetListColumnWidthAt(uint32_t column, float width) {
    if (column < m_listColumns.GetCount()) m_listColumns[column].width = width;
}

void HUDElement::SetListColumnAlignmentAt(uint32_t column, uint8_t horizontal, uint8_t vertical) {
    if (column >= m_listColumns.GetCount()) return;
    m_listColumns[column].alignmentH = horizontal;
    m_listColumns[column].alignmentV = vertical;
}

// Scroll positions are fractions of the content's height, which is measured in list heights. 12
// items of 0.125 make 1.5, so the largest position is 1 - 1/1.5, about 0.333; 8 items make exactly
// 1.0, fit, and give 0. The margin above 1 absorbs rounding in the product.
float HUDElement::GetListMaxVerticalScrollPos() const {
    const float content = static_cast<float>(m_listItems.GetCount()) * listItemsHeight;
    return content > 1.000001f ? 1.0f - 1.0f / content : 0.0f;
}

void HUDElement::SetListVerticalScrollPos(float scroll) {
    const float largest = GetListMaxVerticalScrollPos();
    // Not a number scrolls to the top.
    const float target = !(scroll > 0.0f) ? 0.0f : (scroll > largest ? largest : scroll);
    listScrollTarget = target;
    // The bit is kHUDListSmoothScrolling. With it set only the target jumps, and
    // UpdateListScrolling brings the position there over several calls.
    if ((kindFlags & 0x04) == 0) listScrollPos = target;
    listScrollSpeed = 0.0f;
}

void HUDElement::UpdateListScrolling() {
    // At rest the timer is not touched, so the first step of a new motion can measure a long time.
    // The limit on dt below keeps that step small.
    if (std::fabs(listScrollTarget - listScrollPos) < 0.000001f && std::fabs(listScrollSpeed) < 0.000001f) return;
    listScrollTimer.Update();
    float dt = listScrollTimer.GetElapsed();
    if (dt > 0.1f) dt = 0.1f;
    const bool moving = std::fabs(listScrollSpeed) >= 0.000001f;
    if (moving) {
        const float largest = GetListMaxVerticalScrollPos();
        const float target = listScrollTarget + listScrollSpeed;
        // The speed is a change of position per call. Clamping the target makes a finger scroll
        // stop at either end of the content.
        listScrollTarget = target < 0.0f ? 0.0f : (target > largest ? largest : target);
    }
    // Covers a share of the remaining distance: with 0.2 to go and dt 0.02 it moves 0.2 * 0.02 * 5
    // = 0.02. As dt is at most 0.1, the share is at most one half and the position cannot
    // overshoot the target.
    listScrollPos += (listScrollTarget - listScrollPos) * dt * 5.0f;
    if (moving) {
        // The speed fades by dt over the inertia: 0.02 over 0.5 takes 4% off. The share is capped
        // at 1 so that the speed cannot change sign, and an inertia near 0 stops the motion at
        // once instead of dividing by it.
        if (listFingerScrollingInertia >= 0.001f) {
            const float share = dt / listFingerScrollingInertia;
            listScrollSpeed -= listScrollSpeed * (share < 1.0f ? share : 1.0f);
        } else {
            listScrollSpeed = 0.0f;
        }
    }
    listScrollTimer.Reset();
}

int32_t HUDElement::GetListFirstVisibleItem(float& hidden) const {
    hidden = 0.0f;
    const uint32_t count = m_listItems.GetCount();
    if (count == 0) return -1;
    const float largest = GetListMaxVerticalScrollPos();
    // An item height of 0 or less must not reach the divisions below. Content that fits, or is
    // scrolled to the top, starts with item 0 wholly shown.
    if (largest == 0.0f || listScrollPos == 0.0f || listItemsHeight <= 0.0f) return 0;
    const float content = static_cast<float>(count) * listItemsHeight;
    const float offset = content * listScrollPos;
    // Example with 12 items of 0.125 at position 0.3: the offset is 1.5 * 0.3 = 0.45, which is 3.6
    // items, so item 3 is first and 0.6 of it is hidden.
    hidden = std::fmod(offset, listItemsHeight) * (1.0f / listItemsHeight);
    const float first = (1.0f / listItemsHeight) * offset;
    return first > 0.0f ? static_cast<int32_t>(first) : 0;
}

int32_t HUDElement::GetListLastVisibleItem(float& shown) const {
    shown = 0.0f;
    const uint32_t count = m_listItems.GetCount();
    if (count == 0) return -1;
    const int32_t lastItem = static_cast<int32_t>(count) - 1;
    const float largest = GetListMaxVerticalScrollPos();
    // A largest position of 0 would be a divisor below, so content that fits leaves here with the
    // last item.
    if (largest == 0.0f || listScrollPos == largest || listItemsHeight <= 0.0f) return lastItem;
    const float content = static_cast<float>(count) * listItemsHeight;
    // The bottom edge lies one list height below the scrolled offset. With 12 items of 0.125 at
    // position 0.3, the offset is 0.3 / 0.333 * 0.5 = 0.45, the edge is at 1.45, and 1.45 / 0.125
    // = 11.6 gives item 11.
    const float edge = (listScrollPos / largest * (content - 1.0f) + 1.0f) / listItemsHeight;
    const int32_t item = edge > 0.0f ? static_cast<int32_t>(edge) : 0;
    // Needed when the position lies above the largest one, as can happen after items were removed,
    // since the edge then falls past the last item.
    if (item > lastItem) return lastItem;
    shown = 1.0f - (edge - static_cast<float>(item));
    return item;
}

// The thumb covers the visible share of the track, 1 - largest. With arrows of 0.05 the track is
// 0.9; for 1.5 list heights of content the thumb is 0.6 high, from 0.35 to 0.95 at the top, and
// its lower end reaches 0.05, the lower arrow, at the largest position.
Vector2 HUDElement::GetListScrollThumbMin() const {
    const float track = 1.0f - 2.0f * listScrollBarArrowHeight;
    const float largest = GetListMaxVerticalScrollPos();
    return Vector2(1.0f - listScrollBarWidth,
                   1.0f - listScrollBarArrowHeight - track * (1.0f - largest) - track * listScrollPos);
}

Vector2 HUDElement::GetListScrollThumbMax() const {
    const float track = 1.0f - 2.0f * listScrollBarArrowHeight;
    // y points up, so a growing scroll position lowers the thumb from the underside of the upper
    // arrow.
    return Vector2(1.0f, 1.0f - listScrollBarArrowHeight - track * listScrollPos);
}

// --- Offscreen output ---

HUDOutput::~HUDOutput() {
    ReleaseCounted(renderMap);
    // Only the pointers go; the output does not own the components, which live on in the tree.
    components.RemoveAll(true);
}

void HUDOutput::SetRenderMap(GFXRenderMap* map) { StoreCounted(renderMap, map); }

bool HUDOutput::AddComponent(HUDElement* component) {
    // Find runs first, so a component already held is not added again. False also comes back when
    // the array cannot grow.
    return components.Find(component) == kNone && components.Add(component) != kNone;
}

void HUDOutput::RemoveComponent(HUDElement* component) {
    const uint32_t index = components.Find(component);
    if (index != kNone) components.RemoveAt(index);
}

void HUDOutput::RemoveComponentAt(uint32_t index) {
    if (index < components.GetCount()) components.RemoveAt(index);
}

}  // namespace EngineCore
}  // namespace Nalvora
