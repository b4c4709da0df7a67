// The hud natives of lists: items, their texts, icons and child components, columns, selection, the list
// behaviours, colours, images, margins and scrolling. Item and column numbers are truncated toward zero and
// compared unsigned, so a negative one is out of range; no native compares the component's kind.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_HUD_Native.h"

#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

namespace Nalvora {
namespace EngineCore {
namespace HUDNative {

namespace {

using namespace HUDScript;

uint32_t Unsigned(const Call& call, uint32_t position) { return static_cast<uint32_t>(call.Integer(position)); }

template <void (HUDElement::*Enable)(bool)>
int EnableListFlag(Call& call) {
    if (HUDElement* list = call.Component(1)) (list->*Enable)(call.Boolean(2));
    return 0;
}

template <void (HUDElement::*Setter)(uint8_t)>
int SetListByte(Call& call) {
    if (HUDElement* list = call.Component(1)) (list->*Setter)(call.Byte(2));
    return 0;
}

// A list field stored as hundredths of the plug-in's percent.
template <float HUDElement::*Field>
int SetListHundredths(Call& call) {
    if (HUDElement* list = call.Component(1)) list->*Field = call.Number(2) * kHundredth;
    return 0;
}

}  // namespace

// --- Queries ---

int GetListItemCount(Call& call) {
    const HUDElement* list = call.Component(1);
    return call.ReturnNumber(list != nullptr ? static_cast<float>(list->GetListItemCount()) : 0.0f);
}

// "" past the item count or past the texts that item has (not the list's column count).
int GetListItemTextAt(Call& call) {
    const HUDElement* list = call.Component(1);
    const uint32_t item = Unsigned(call, 2);
    const uint32_t column = Unsigned(call, 3);
    if (list == nullptr || item >= list->GetListItemCount()) return call.ReturnString("");
    const HUDListItem& row = list->GetListItemAt(item);
    return column < row.texts.GetCount() ? call.ReturnString(row.texts[column]) : call.ReturnString("");
}

int GetListItemsBackgroundImageName(Call& call) {
    const HUDElement* list = call.Component(1);
    return call.ReturnResourceName(list != nullptr ? list->GetListImage(HUDElement::kListItemsBackground) : nullptr);
}

int GetListItemsBackgroundImageSelectedName(Call& call) {
    const HUDElement* list = call.Component(1);
    return call.ReturnResourceName(list != nullptr ? list->GetListImage(HUDElement::kListItemsBackgroundSelected)
                                                   : nullptr);
}

int GetListColumnCount(Call& call) {
    const HUDElement* list = call.Component(1);
    return call.ReturnNumber(list != nullptr ? static_cast<float>(list->GetListColumnCount()) : 0.0f);
}

// The item under a local user's cursor while it is over the items of a list (as the last input update found).
int GetUnderCursorListItem(Call& call) {
    const HUDTree* tree = call.Tree(1);
    const HUDElement* hovered = tree != nullptr ? tree->GetHoveredComponent() : nullptr;
    if (hovered == nullptr || hovered->type != kComponentTypeList || tree->GetHoveredPart() != HUDTree::kPartListItems ||
        tree->GetHoveredItem() < 0) {
        return call.ReturnNil();
    }
    return call.ReturnNumber(static_cast<float>(tree->GetHoveredItem()));
}

int GetListFingerScrollingInertia(Call& call) {
    const HUDElement* list = call.Component(1);
    return call.ReturnNumber(list != nullptr ? list->listFingerScrollingInertia : 0.0f);
}

int GetListColumnWidthAt(Call& call) {
    const HUDElement* list = call.Component(1);
    const uint32_t column = Unsigned(call, 2);
    return call.ReturnNumber(list != nullptr && column < list->GetListColumnCount()
                                 ? list->GetListColumnAt(column).width * 100.0f
                                 : 0.0f);
}

// --- Looks, columns and scrolling ---

int SetListItemsHeight(Call& call) { return SetListHundredths<&HUDElement::listItemsHeight>(call); }
int SetListTextLeftMargin(Call& call) { return SetListHundredths<&HUDElement::listTextLeftMargin>(call); }
int SetListTextRightMargin(Call& call) { return SetListHundredths<&HUDElement::listTextRightMargin>(call); }
int SetListVerticalScrollBarWidth(Call& call) { return SetListHundredths<&HUDElement::listScrollBarWidth>(call); }
int SetListVerticalScrollBarArrowHeight(Call& call) {
    return SetListHundredths<&HUDElement::listScrollBarArrowHeight>(call);
}

// The colour packed once, then stored as the odd and the even items' colour.
int SetListItemsBackgroundColor(Call& call) {
    if (HUDElement* list = call.Component(1)) {
        const uint32_t color = call.Color(2);
        list->listItemsBackgroundColorOdd = color;
        list->listItemsBackgroundColorEven = color;
    }
    return 0;
}

int SetListTextEncoding(Call& call) { return SetListByte<&HUDElement::SetListTextEncoding>(call); }

// The new column's index; 4294967295 on a bad handle or when memory runs out.
int AddListColumn(Call& call) {
    HUDElement* list = call.Component(1);
    return call.ReturnNumber(static_cast<float>(list != nullptr ? list->AddListColumn() : 0xFFFFFFFFu));
}

int SetListColumnTextAlignmentAt(Call& call) {
    if (HUDElement* list = call.Component(1)) list->SetListColumnAlignmentAt(Unsigned(call, 2), call.Byte(3), call.Byte(4));
    return 0;
}

int SetListColumnWidthAt(Call& call) {
    if (HUDElement* list = call.Component(1)) list->SetListColumnWidthAt(Unsigned(call, 2), call.Number(3) * kHundredth);
    return 0;
}

// Percent of the largest position; the operation clamps to 0 .. that position.
int SetListVerticalScrollPos(Call& call) {
    if (HUDElement* list = call.Component(1)) {
        list->SetListVerticalScrollPos(list->GetListMaxVerticalScrollPos() * call.Number(2) * kHundredth);
    }
    return 0;
}

// 0 while every item fits.
int GetListVerticalScrollPos(Call& call) {
    const HUDElement* list = call.Component(1);
    if (list == nullptr) return call.ReturnNumber(0.0f);
    const float largest = list->GetListMaxVerticalScrollPos();
    if (largest < 0.000001f && largest > -0.000001f) return call.ReturnNumber(0.0f);
    return call.ReturnNumber(list->listScrollPos / largest * 100.0f);
}

// Held within 0 .. 9999 by the operation.
int SetListFingerScrollingInertia(Call& call) {
    if (HUDElement* list = call.Component(1)) list->SetListFingerScrollingInertia(call.Number(2));
    return 0;
}

// --- Items, selection and behaviour ---

// The new item's index; nil for a bad component or when memory runs out.
int AddListItem(Call& call) {
    HUDElement* list = call.Component(1);
    const uint32_t index = list != nullptr ? list->AddListItem(String(call.Text(2)), nullptr) : 0xFFFFFFFFu;
    return index != 0xFFFFFFFFu ? call.ReturnNumber(static_cast<float>(index)) : call.ReturnNil();
}

// The item's texts grow with empty ones up to the column; a column past the cell limit is refused.
int SetListItemTextAt(Call& call) {
    if (HUDElement* list = call.Component(1)) {
        const char* text = call.Text(4);
        list->SetListItemTextAt(Unsigned(call, 2), Unsigned(call, 3), WrappedString(text != nullptr ? text : ""));
    }
    return 0;
}

int SetListItemIconAt(Call& call) {
    HUDElement* list = call.Component(1);
    return call.ReturnBoolean(list != nullptr &&
                              SetListItemIconNamed(*list, Unsigned(call, 2), Unsigned(call, 3), call.Text(4)));
}

// The items' backgrounds give no result, found or not.
int SetListItemsBackgroundImage(Call& call) {
    if (HUDElement* list = call.Component(1)) SetListImageNamed(*list, HUDElement::kListItemsBackground, call.Text(2));
    return 0;
}

int SetListItemsBackgroundImageSelected(Call& call) {
    if (HUDElement* list = call.Component(1)) {
        SetListImageNamed(*list, HUDElement::kListItemsBackgroundSelected, call.Text(2));
    }
    return 0;
}

// The scroll bar's images, one name each from argument 2: true when at least one was cleared or set.
template <HUDElement::ListImage First, uint32_t Count>
int SetListScrollBarImages(Call& call) {
    HUDElement* list = call.Component(1);
    return call.ReturnBoolean(list != nullptr && SetListImages(*list, First, Count, call, 2));
}
int SetListScrollBarBackgroundImages(Call& call) {
    return SetListScrollBarImages<HUDElement::kListBackground1, 3>(call);
}
int SetListScrollBarForegroundImages(Call& call) {
    return SetListScrollBarImages<HUDElement::kListForeground1, 3>(call);
}
int SetListScrollBarArrowImages(Call& call) { return SetListScrollBarImages<HUDElement::kListArrow1, 2>(call); }

int RemoveListItemAt(Call& call) {
    if (HUDElement* list = call.Component(1)) list->RemoveListItemAt(Unsigned(call, 2));
    return 0;
}

// Numbers down to -0.000001 (exclusive) select item 0; below that nothing happens.
int SelectListItemAt(Call& call) {
    HUDElement* list = call.Component(1);
    if (list != nullptr && call.Number(2) > -0.000001f) list->SelectListItemAt(Unsigned(call, 2), call.Boolean(3));
    return 0;
}

int RemoveListAllItems(Call& call) {
    if (HUDElement* list = call.Component(1)) list->RemoveListAllItems();
    return 0;
}

int SelectListAllItems(Call& call) { return EnableListFlag<&HUDElement::SelectListAllItems>(call); }
int EnableListSelection(Call& call) { return EnableListFlag<&HUDElement::EnableListSelection>(call); }
int EnableListSingleSelection(Call& call) { return EnableListFlag<&HUDElement::EnableListSingleSelection>(call); }
int EnableListSingleSelectionToggling(Call& call) {
    return EnableListFlag<&HUDElement::EnableListSingleSelectionToggling>(call);
}
int EnableListSmoothScrolling(Call& call) { return EnableListFlag<&HUDElement::EnableListSmoothScrolling>(call); }
int EnableListFingerScrolling(Call& call) { return EnableListFlag<&HUDElement::EnableListFingerScrolling>(call); }
int EnableListMouseWheelHandling(Call& call) { return EnableListFlag<&HUDElement::EnableListMouseWheelHandling>(call); }

int GetListSelectedItemCount(Call& call) {
    const HUDElement* list = call.Component(1);
    return call.ReturnNumber(list != nullptr ? static_cast<float>(list->GetListSelectedItemCount()) : 0.0f);
}

// -1 when fewer items are selected; 0 on a bad handle.
int GetListSelectedItemAt(Call& call) {
    const HUDElement* list = call.Component(1);
    return call.ReturnNumber(list != nullptr ? static_cast<float>(list->GetListSelectedItemAt(Unsigned(call, 2))) : 0.0f);
}

// Nil, another value or a stale action empties the slot.
int SetListOnSelectionChangedAction(Call& call) {
    if (HUDElement* list = call.Component(1)) list->primaryAction = call.Action(2);
    return 0;
}

int SetListItemChildAt(Call& call) {
    return call.ReturnBoolean(SetListItemChild(call.Component(1), Unsigned(call, 2), Unsigned(call, 3), call.Component(4)));
}

int EnableListItemSelectionAt(Call& call) {
    if (HUDElement* list = call.Component(1)) list->DisableListItemSelectionAt(Unsigned(call, 2), !call.Boolean(3));
    return 0;
}

}  // namespace HUDNative
}  // namespace EngineCore
}  // namespace Nalvora
