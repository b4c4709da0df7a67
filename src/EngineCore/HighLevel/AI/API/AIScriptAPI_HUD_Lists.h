// The hud package's list functions, each one body over the call (HUDScriptCall, HUDNativeCall) serving the script
// function and its native: items with a text, an icon and a child component per column, the columns' widths and
// alignments, the selection rules (single or multiple, toggling, items and lists whose selection is disabled),
// the item under a user's cursor, and the lists' looks and scrolling (item height, margins and icon height in
// percent, item and scroll bar colours and images, finger-scrolling inertia, the scroll position as a percentage
// of the largest one). Item and column indexes are truncated toward zero and compared unsigned, so a negative index
// is out of range; a text or icon column at or past HUDElement::kListCellColumnLimit is refused, a child column at
// or past the column count. No function tests the component's kind. The routines they share are in
// AIScriptAPI_HUD_Lists.cpp.
#pragma once

#include "EngineCore/HighLevel/AI/API/AIScriptAPI_HUDFunctions.h"
#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

namespace Nalvora {
namespace EngineCore {
namespace HUDScript {

template <class Call>
uint32_t UnsignedOf(const Call& call, int position) {
    return static_cast<uint32_t>(call.Integer(position));
}

// The item of a cell argument pair (item, column) when the item is in range, else null.
template <class Call>
const HUDListItem* CellItem(const Call& call, int position, uint32_t& column) {
    const HUDElement* list = call.Component(1);
    const uint32_t item = UnsignedOf(call, position);
    column = UnsignedOf(call, position + 1);
    return list != nullptr && item < list->GetListItemCount() ? &list->GetListItemAt(item) : nullptr;
}

// hud.<setter> ( hComponent, bEnable ) through a list operation.
template <void (HUDElement::*Enable)(bool), class Call>
int EnableListFlag(Call& call) {
    if (HUDElement* list = call.Component(1)) (list->*Enable)(call.Boolean(2));
    return call.ReturnNothing();
}

// A count a list answers.
template <uint32_t (HUDElement::*Count)() const, class Call>
int GetListCount(Call& call) {
    const HUDElement* list = call.Component(1);
    return call.ReturnNumber(list != nullptr ? static_cast<float>((list->*Count)()) : 0.0f);
}

// --- Items ---

// hud.addListItem ( hComponent, sText ): the new item's index; nil for a bad component or when memory runs out.
template <class Call>
int AddListItem(Call& call) {
    HUDElement* list = call.Component(1);
    const uint32_t index = list != nullptr ? list->AddListItem(String(call.Text(2)), nullptr) : 0xFFFFFFFFu;
    return index != 0xFFFFFFFFu ? call.ReturnNumber(static_cast<float>(index)) : call.ReturnNil();
}

// hud.removeListItemAt ( hComponent, nItem ): its icons released and its child components destroyed.
template <class Call>
int RemoveListItemAt(Call& call) {
    if (HUDElement* list = call.Component(1)) list->RemoveListItemAt(UnsignedOf(call, 2));
    return call.ReturnNothing();
}

template <class Call>
int RemoveListAllItems(Call& call) {
    if (HUDElement* list = call.Component(1)) list->RemoveListAllItems();
    return call.ReturnNothing();
}

// hud.setListItemTextAt ( hComponent, nItem, nColumn, sText ): the item's texts grow with empty ones up to the
// column; a column past the cell limit is refused.
template <class Call>
int SetListItemTextAt(Call& call) {
    if (HUDElement* list = call.Component(1)) {
        const char* text = call.Text(4);
        list->SetListItemTextAt(UnsignedOf(call, 2), UnsignedOf(call, 3), WrappedString(text != nullptr ? text : ""));
    }
    return call.ReturnNothing();
}

// "" past the item count or past the texts that item has (not the list's column count).
template <class Call>
int GetListItemTextAt(Call& call) {
    uint32_t column = 0;
    const HUDListItem* item = CellItem(call, 2, column);
    return item != nullptr && column < item->texts.GetCount() ? call.ReturnString(item->texts[column])
                                                              : call.ReturnString("");
}

// hud.setListItemIconAt ( hComponent, nItem, nColumn, sIcon ): true when a texture of that name was installed; an
// empty name removes the cell's icon and answers false, as does a refused item or column.
template <class Call>
int SetListItemIconAt(Call& call) {
    HUDElement* list = call.Component(1);
    return call.ReturnBoolean(list != nullptr &&
                              SetListItemIconNamed(*list, UnsignedOf(call, 2), UnsignedOf(call, 3), call.Text(4)));
}

template <class Call>
int GetListItemIconAt(Call& call) {
    uint32_t column = 0;
    const HUDListItem* item = CellItem(call, 2, column);
    return call.ReturnResourceName(item != nullptr && column < item->icons.GetCount() ? item->icons[column] : nullptr);
}

// hud.setListItemChildAt ( hComponent, nItem, nColumn, hChild ): the component becomes a child of the list shown
// in the cell (nil or a bad handle empties the cell); true whenever the item and the list's column exist.
template <class Call>
int SetListItemChildAt(Call& call) {
    return call.ReturnBoolean(
        SetListItemChild(call.Component(1), UnsignedOf(call, 2), UnsignedOf(call, 3), call.Component(4)));
}

// hud.getListItemChildAt ( hComponent, nItem, nColumn ): answers nothing.
template <class Call>
int GetListItemChildAt(Call& call) {
    return call.ReturnNothing();
}

// hud.getUnderCursorListItem ( hUser ): the item under a local user's cursor while it is over the items of a list
// (as the last input update found); else nil.
template <class Call>
int GetUnderCursorListItem(Call& call) {
    const HUDTree* tree = call.Tree(1);
    const HUDElement* hovered = tree != nullptr ? tree->GetHoveredComponent() : nullptr;
    if (hovered == nullptr || hovered->type != kComponentTypeList ||
        tree->GetHoveredPart() != HUDTree::kPartListItems || tree->GetHoveredItem() < 0) {
        return call.ReturnNil();
    }
    return call.ReturnNumber(static_cast<float>(tree->GetHoveredItem()));
}

// --- Columns ---

// hud.addListColumn ( hComponent ): the new column's index, or 4294967295 (all ones) for a bad component or when
// memory runs out.
template <class Call>
int AddListColumn(Call& call) {
    HUDElement* list = call.Component(1);
    return call.ReturnNumber(static_cast<float>(list != nullptr ? list->AddListColumn() : 0xFFFFFFFFu));
}

// hud.removeListColumnAt ( hComponent, nColumn ): columns are not removed; the call is logged as not done.
template <class Call>
int RemoveListColumnAt(Call& call) {
    if (call.Component(1) != nullptr) Log::Error(kLogCategoryScripting, "TODO");
    return call.ReturnNothing();
}

template <class Call>
int SetListColumnTextAlignmentAt(Call& call) {
    if (HUDElement* list = call.Component(1)) {
        list->SetListColumnAlignmentAt(UnsignedOf(call, 2), call.Byte(3), call.Byte(4));
    }
    return call.ReturnNothing();
}

template <class Call>
int SetListColumnWidthAt(Call& call) {
    if (HUDElement* list = call.Component(1)) {
        list->SetListColumnWidthAt(UnsignedOf(call, 2), call.Number(3) * kHundredth);
    }
    return call.ReturnNothing();
}

// hud.getListColumnWidthAt ( hComponent, nColumn ): the width in percent; 0 past the columns.
template <class Call>
int GetListColumnWidthAt(Call& call) {
    const HUDElement* list = call.Component(1);
    const uint32_t column = UnsignedOf(call, 2);
    return call.ReturnNumber(list != nullptr && column < list->GetListColumnCount()
                                 ? list->GetListColumnAt(column).width * 100.0f
                                 : 0.0f);
}

// --- Selection (no action is started) ---

// hud.selectListItemAt ( hComponent, nItem, bSelect ): by the rules of single and multiple selection; numbers down
// to -0.000001 (exclusive) select item 0, below that nothing happens.
template <class Call>
int SelectListItemAt(Call& call) {
    HUDElement* list = call.Component(1);
    if (list != nullptr && call.Number(2) > -0.000001f) list->SelectListItemAt(UnsignedOf(call, 2), call.Boolean(3));
    return call.ReturnNothing();
}

template <class Call>
int EnableListItemSelectionAt(Call& call) {
    if (HUDElement* list = call.Component(1)) list->DisableListItemSelectionAt(UnsignedOf(call, 2), !call.Boolean(3));
    return call.ReturnNothing();
}

// hud.getListSelectedItemAt ( hComponent, nIndex ): the item of the n-th selection in row order, or -1; 0 on a bad
// handle.
template <class Call>
int GetListSelectedItemAt(Call& call) {
    const HUDElement* list = call.Component(1);
    return call.ReturnNumber(list != nullptr ? static_cast<float>(list->GetListSelectedItemAt(UnsignedOf(call, 2)))
                                             : 0.0f);
}

// hud.setListOnSelectionChangedAction ( hComponent, hAction ): slot 1; nil, another value or a bad action empties
// it.
template <class Call>
int SetListOnSelectionChangedAction(Call& call) {
    if (HUDElement* list = call.Component(1)) list->primaryAction = call.Action(2);
    return call.ReturnNothing();
}

// --- Looks ---

// A list field stored as hundredths of the caller's percent, and read back in percent.
template <float HUDElement::*Field, class Call>
int SetHundredthsField(Call& call) {
    if (HUDElement* list = call.Component(1)) list->*Field = call.Number(2) * kHundredth;
    return call.ReturnNothing();
}

// hud.setListItemsBackgroundColor ( hComponent, nRed, nGreen, nBlue, nAlpha ): the odd and the even colour.
template <class Call>
int SetListItemsBackgroundColor(Call& call) {
    if (HUDElement* list = call.Component(1)) {
        list->listItemsBackgroundColorOdd = list->listItemsBackgroundColorEven = call.Color(2);
    }
    return call.ReturnNothing();
}

// A new encoding prepares the items' glyphs in it.
template <class Call>
int SetListTextEncoding(Call& call) {
    HUDElement* list = call.Component(1);
    const uint8_t encoding = call.Byte(2);
    if (list != nullptr && list->textEncoding != encoding) list->SetListTextEncoding(encoding);
    return call.ReturnNothing();
}

// The items' background images give no result, found or not.
template <HUDElement::ListImage Which, class Call>
int SetItemsImage(Call& call) {
    if (HUDElement* list = call.Component(1)) SetListImageNamed(*list, Which, call.Text(2));
    return call.ReturnNothing();
}
template <class Call>
int SetListItemsBackgroundImage(Call& call) {
    return SetItemsImage<HUDElement::kListItemsBackground>(call);
}
template <class Call>
int SetListItemsBackgroundImageSelected(Call& call) {
    return SetItemsImage<HUDElement::kListItemsBackgroundSelected>(call);
}

template <HUDElement::ListImage Which, class Call>
int GetListImageName(Call& call) {
    const HUDElement* list = call.Component(1);
    return call.ReturnResourceName(list != nullptr ? list->GetListImage(Which) : nullptr);
}

// hud.setListScrollBarBackgroundImages, setListScrollBarForegroundImages ( hComponent, sTop, sMiddle, sBottom ),
// hud.setListScrollBarArrowImages ( hComponent, sTop, sBottom ): one name per image from argument 2; true when at
// least one name was empty or found, false when every name failed or the component is bad.
template <HUDElement::ListImage First, uint32_t Count, class Call>
int SetListScrollBarImages(Call& call) {
    HUDElement* list = call.Component(1);
    return call.ReturnBoolean(list != nullptr && SetListImages(*list, First, Count, call, 2));
}
template <class Call>
int SetListScrollBarBackgroundImages(Call& call) {
    return SetListScrollBarImages<HUDElement::kListBackground1, 3>(call);
}
template <class Call>
int SetListScrollBarForegroundImages(Call& call) {
    return SetListScrollBarImages<HUDElement::kListForeground1, 3>(call);
}
template <class Call>
int SetListScrollBarArrowImages(Call& call) {
    return SetListScrollBarImages<HUDElement::kListArrow1, 2>(call);
}

// --- Scrolling ---

// hud.setListFingerScrollingInertia ( hComponent, nInertia ): seconds, held within 0 .. 9999.
template <class Call>
int SetListFingerScrollingInertia(Call& call) {
    if (HUDElement* list = call.Component(1)) list->SetListFingerScrollingInertia(call.Number(2));
    return call.ReturnNothing();
}

template <class Call>
int GetListFingerScrollingInertia(Call& call) {
    const HUDElement* list = call.Component(1);
    return call.ReturnNumber(list != nullptr ? list->listFingerScrollingInertia : 0.0f);
}

// hud.setListVerticalScrollPos ( hComponent, nValue ): the percentage of the largest scroll position, reached at
// once unless the list scrolls smoothly.
template <class Call>
int SetListVerticalScrollPos(Call& call) {
    if (HUDElement* list = call.Component(1)) {
        list->SetListVerticalScrollPos(list->GetListMaxVerticalScrollPos() * call.Number(2) * kHundredth);
    }
    return call.ReturnNothing();
}

// hud.getListVerticalScrollPos ( hComponent ): the shown position in percent of the largest one; 0 while every
// item fits. A script's is the position times the largest one's reciprocal, a plug-in's the quotient: they may
// differ in the last bit, and each keeps its own.
template <class Call>
int GetListVerticalScrollPos(Call& call) {
    const HUDElement* list = call.Component(1);
    const float largest = list != nullptr ? list->GetListMaxVerticalScrollPos() : 0.0f;
    if (!(largest > 0.000001f || largest < -0.000001f)) return call.ReturnNumber(0.0f);
    return call.ReturnNumber(Call::kIsScript ? list->listScrollPos * (1.0f / largest) * 100.0f
                                             : list->listScrollPos / largest * 100.0f);
}

}  // namespace HUDScript
}  // namespace EngineCore
}  // namespace Nalvora
