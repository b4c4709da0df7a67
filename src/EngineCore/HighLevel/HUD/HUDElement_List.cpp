// A list component's item removal, selection rules and one-item scrolling.
#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

namespace Nalvora {
namespace EngineCore {

void HUDElement::RemoveListItemAt(uint32_t index) {
    if (index >= m_listItems.GetCount()) return;
    HUDListItem& item = m_listItems[index];
    // The list gives up its reference to each icon, and the slot is cleared so that the released
    // pointer is not used again.
    for (GFXTexture*& icon : item.icons) {
        if (icon != nullptr) icon->Release();
        icon = nullptr;
    }
    // Destroying a cell component clears every cell that shows it, so the cells are read again each turn.
    for (uint32_t column = 0; column < item.cells.GetCount(); ++column) {
        HUDElement* cell = item.cells[column];
        if (cell == nullptr) continue;
        // The cell is unlinked from the item, the children and its parent pointer before it is
        // destroyed, so the destruction finds no link between it and this list. A cell that the
        // tree does not hold is only unlinked.
        item.cells[column] = nullptr;
        const uint32_t child = m_children.Find(cell);
        if (child != Array<HUDElement*, kMemoryTagHUD>::kInvalidIndex) m_children.RemoveAt(child);
        if (cell->m_parent == this) cell->m_parent = nullptr;
        if (m_tree != nullptr && m_tree->HasComponent(cell)) m_tree->DestroyComponent(cell);
    }
    // Comes last because item refers to an element of this array.
    m_listItems.RemoveAt(index);
}

// Removes from the end, so no remaining item has to move. The scroll values are reset here only;
// removing a single item leaves them alone.
void HUDElement::RemoveListAllItems() {
    while (!m_listItems.IsEmpty()) RemoveListItemAt(m_listItems.GetCount() - 1);
    listScrollTarget = listScrollPos = listScrollSpeed = 0.0f;
}

void HUDElement::DisableListItemSelectionAt(uint32_t index, bool disable) {
    if (index >= m_listItems.GetCount()) return;
    if (!disable) {
        m_listItems[index].flags &= ~HUDListItem::kSelectionDisabled;
        return;
    }
    m_listItems[index].flags |= HUDListItem::kSelectionDisabled;
    // A selected item is deselected through SelectListItemAt rather than by clearing its flag
    // directly. Allowing selection again later does not select it again.
    if ((m_listItems[index].flags & HUDListItem::kSelected) != 0) SelectListItemAt(index, false);
}

// Asks for the opposite of the item's current state and returns the answer of SelectListItemAt.
bool HUDElement::ClickListItemAt(uint32_t index) {
    if (index >= m_listItems.GetCount()) return false;
    return SelectListItemAt(index, (m_listItems[index].flags & HUDListItem::kSelected) == 0);
}

void HUDElement::SelectListAllItems(bool select) {
    for (uint32_t i = 0; i < m_listItems.GetCount(); ++i) SelectListItemAt(i, select);
}

uint32_t HUDElement::GetListSelectedItemCount() const {
    uint32_t count = 0;
    for (const HUDListItem& item : m_listItems) count += (item.flags & HUDListItem::kSelected) != 0 ? 1 : 0;
    return count;
}

// Here n counts selected items only. With items 1 and 4 selected, n = 1 returns 4 and n = 2
// returns -1.
int32_t HUDElement::GetListSelectedItemAt(uint32_t n) const {
    if (n >= m_listItems.GetCount()) return -1;
    for (uint32_t i = 0; i < m_listItems.GetCount(); ++i) {
        if ((m_listItems[i].flags & HUDListItem::kSelected) == 0) continue;
        if (n == 0) return static_cast<int32_t>(i);
        --n;
    }
    return -1;
}

void HUDElement::EnableListSelection(bool enable) {
    if (enable) {
        kindFlags &= ~kHUDListSelectionDisabled;
        return;
    }
    kindFlags |= kHUDListSelectionDisabled;
    const uint8_t keeping = kHUDListSingleSelection | kHUDListNoToggling;
    // The selection survives disabling only when single selection and no toggling are both on.
    // Otherwise the flags are cleared directly, without SelectListItemAt, and enabling again does
    // not restore them.
    if ((kindFlags & keeping) == keeping) return;
    for (HUDListItem& item : m_listItems) item.flags &= ~HUDListItem::kSelected;
}

namespace {
void SetBit(uint8_t& bits, uint8_t bit, bool on) { bits = on ? uint8_t(bits | bit) : uint8_t(bits & ~bit); }
}  // namespace

void HUDElement::EnableListSingleSelection(bool enable) { SetBit(kindFlags, kHUDListSingleSelection, enable); }
// The stored bit means no toggling, hence the inverted argument.
void HUDElement::EnableListSingleSelectionToggling(bool enable) { SetBit(kindFlags, kHUDListNoToggling, !enable); }
void HUDElement::EnableListSmoothScrolling(bool enable) { SetBit(kindFlags, kHUDListSmoothScrolling, enable); }
void HUDElement::EnableListMouseWheelHandling(bool enable) { SetBit(kindFlags, kHUDListMouseWheel, enable); }
void HUDElement::EnableListFingerScrolling(bool enable) { SetBit(kindFlags, kHUDListFingerScrolling, enable); }

namespace {
// Scroll positions are shares of the content height, so one item is its height over that total.
// With 8 items of height 0.25, content is 2, a step is 0.125 and the largest position is 0.5,
// where the last item touches the bottom; a step down from 0.45 stops at 0.5.
void ScrollOneItem(HUDElement& list, float direction) {
    const float content = static_cast<float>(list.GetListItemCount()) * list.listItemsHeight;
    // Content that fits in the list has nowhere to scroll, and an empty list would divide by zero
    // below.
    if (!(content > 1.000001f)) return;
    const float largest = 1.0f - 1.0f / content;
    float target = list.listScrollTarget + direction * list.listItemsHeight * (1.0f / content);
    target = target < 0.0f ? 0.0f : (target > largest ? largest : target);
    list.listScrollTarget = target;
    // Without smooth scrolling the position jumps at once; with it, only the target moves here.
    // Either way the remaining speed is dropped, so earlier motion does not add to the step.
    if ((list.kindFlags & kHUDListSmoothScrolling) == 0) list.listScrollPos = target;
    list.listScrollSpeed = 0.0f;
}
}  // namespace

void HUDElement::ScrollListDownOneItem() { ScrollOneItem(*this, 1.0f); }
void HUDElement::ScrollListUpOneItem() { ScrollOneItem(*this, -1.0f); }

void HUDElement::SetListFingerScrollingInertia(float seconds) {
    // The negated comparison also turns NaN into 0, which a plain test for seconds <= 0 would let
    // through.
    listFingerScrollingInertia = !(seconds > 0.0f) ? 0.0f : (seconds > 9999.0f ? 9999.0f : seconds);
}

}  // namespace EngineCore
}  // namespace Nalvora
