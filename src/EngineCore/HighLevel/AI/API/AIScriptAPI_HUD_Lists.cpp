// The hud package's list functions: items with a text, an icon and a child component per column, the columns'
// widths and alignments, the selection rules (single or multiple, toggling, items and lists whose selection is
// disabled) and the item under a user's cursor. Item and column indexes are script numbers truncated toward
// zero and compared unsigned, so a negative index is out of range; a text or icon column at or past
// HUDElement::kListCellColumnLimit is refused, a child column at or past the column count. No function tests the
// component's kind.
#include <lua.hpp>

#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_HUDFunctions.h"
#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

namespace Nalvora {
namespace EngineCore {
namespace HUDScript {

namespace {

uint32_t ReadUnsigned(lua_State* state, int index) { return static_cast<uint32_t>(ReadScriptInteger(state, index)); }

// The item of a cell argument pair (item, column) when both are in range, else null.
const HUDListItem* CellItem(const HUDElement* list, lua_State* state, int index, uint32_t& column) {
    const uint32_t item = ReadUnsigned(state, index);
    column = ReadUnsigned(state, index + 1);
    return list != nullptr && item < list->GetListItemCount() ? &list->GetListItemAt(item) : nullptr;
}

// hud.<setter> ( hComponent, bEnable ) through a list operation.
template <void (HUDElement::*Enable)(bool)>
int EnableListFlag(lua_State* state) {
    if (HUDElement* list = ComponentArgument(state, 1)) (list->*Enable)(ReadScriptBoolean(state, 2));
    return 0;
}

}  // namespace

// --- Items ---

int GetListItemCount(lua_State* state) {
    const HUDElement* list = ComponentArgument(state, 1);
    lua_pushnumber(state, list != nullptr ? static_cast<float>(list->GetListItemCount()) : 0.0f);
    return 1;
}

// hud.addListItem ( hComponent, sText ): the new item's index; nil for a bad component or when memory runs out.
int AddListItem(lua_State* state) {
    HUDElement* list = ComponentArgument(state, 1);
    const char* text = ReadScriptString(state, 2);
    const uint32_t index = list != nullptr ? list->AddListItem(String(text), nullptr) : 0xFFFFFFFFu;
    if (index == 0xFFFFFFFFu) {
        lua_pushnil(state);
    } else {
        lua_pushnumber(state, static_cast<float>(index));
    }
    return 1;
}

// hud.removeListItemAt ( hComponent, nItem ): its icons released and its child components destroyed.
int RemoveListItemAt(lua_State* state) {
    if (HUDElement* list = ComponentArgument(state, 1)) list->RemoveListItemAt(ReadUnsigned(state, 2));
    return 0;
}

int RemoveListAllItems(lua_State* state) {
    if (HUDElement* list = ComponentArgument(state, 1)) list->RemoveListAllItems();
    return 0;
}

// hud.setListItemTextAt ( hComponent, nItem, nColumn, sText ): the item's texts grow with empty ones up to the column.
int SetListItemTextAt(lua_State* state) {
    if (HUDElement* list = ComponentArgument(state, 1)) {
        const char* text = ReadScriptString(state, 4);
        list->SetListItemTextAt(ReadUnsigned(state, 2), ReadUnsigned(state, 3), WrappedString(text != nullptr ? text : ""));
    }
    return 0;
}

int GetListItemTextAt(lua_State* state) {
    uint32_t column = 0;
    const HUDListItem* item = CellItem(ComponentArgument(state, 1), state, 2, column);
    if (item != nullptr && column < item->texts.GetCount()) {
        PushScriptString(state, item->texts[column]);
    } else {
        lua_pushstring(state, "");
    }
    return 1;
}

// hud.setListItemIconAt ( hComponent, nItem, nColumn, sIcon ): true when a texture of that name was installed; an
// empty name removes the cell's icon and answers false, as does a refused item or column.
int SetListItemIconAt(lua_State* state) {
    HUDElement* list = ComponentArgument(state, 1);
    const uint32_t item = ReadUnsigned(state, 2);
    const uint32_t column = ReadUnsigned(state, 3);
    const char* name = ReadScriptString(state, 4);
    return PushScriptBoolean(state, list != nullptr && SetListItemIconNamed(*list, item, column, name));
}

bool SetListItemIconNamed(HUDElement& list, uint32_t item, uint32_t column, const char* name) {
    if (item >= list.GetListItemCount() || column >= HUDElement::kListCellColumnLimit) return false;
    return InstallNamedResource(kResourceTypeTexture, name, [&list, item, column](Resource* icon) {
               list.SetListItemIconAt(item, column, static_cast<GFXTexture*>(icon));
           }) == kNamedResourceInstalled;
}

int GetListItemIconAt(lua_State* state) {
    uint32_t column = 0;
    const HUDListItem* item = CellItem(ComponentArgument(state, 1), state, 2, column);
    PushResourceName(state, item != nullptr && column < item->icons.GetCount() ? item->icons[column] : nullptr);
    return 1;
}

bool SetListItemChild(HUDElement* list, uint32_t item, uint32_t column, HUDElement* child) {
    if (list == nullptr || item >= list->GetListItemCount() || column >= list->GetListColumnCount()) return false;
    list->SetListItemChildAt(item, column, child);
    return true;
}

// hud.setListItemChildAt ( hComponent, nItem, nColumn, hChild ): the component becomes a child of the list shown
// in the cell (nil or a bad handle empties the cell); true whenever the item and the list's column exist.
int SetListItemChildAt(lua_State* state) {
    HUDElement* list = ComponentArgument(state, 1);
    const uint32_t item = ReadUnsigned(state, 2);
    const uint32_t column = ReadUnsigned(state, 3);
    return PushScriptBoolean(state, SetListItemChild(list, item, column, ComponentArgument(state, 4)));
}

// hud.getListItemChildAt ( hComponent, nItem, nColumn ): answers nothing.
int GetListItemChildAt(lua_State*) { return 0; }

// hud.getUnderCursorListItem ( hUser ): the item under the cursor while it is over the items of a list; else nil.
int GetUnderCursorListItem(lua_State* state) {
    const HUDTree* tree = StrictTree(state, 1);
    const HUDElement* hovered = tree != nullptr ? tree->GetHoveredComponent() : nullptr;
    if (hovered != nullptr && hovered->type == kComponentTypeList && tree->GetHoveredPart() == HUDTree::kPartListItems &&
        tree->GetHoveredItem() >= 0) {
        lua_pushnumber(state, static_cast<float>(tree->GetHoveredItem()));
    } else {
        lua_pushnil(state);
    }
    return 1;
}

// --- Columns ---

int GetListColumnCount(lua_State* state) {
    const HUDElement* list = ComponentArgument(state, 1);
    lua_pushnumber(state, list != nullptr ? static_cast<float>(list->GetListColumnCount()) : 0.0f);
    return 1;
}

// hud.addListColumn ( hComponent ): the new column's index, or 4294967295 (all ones) for a bad component or when
// memory runs out.
int AddListColumn(lua_State* state) {
    HUDElement* list = ComponentArgument(state, 1);
    lua_pushnumber(state, static_cast<float>(list != nullptr ? list->AddListColumn() : 0xFFFFFFFFu));
    return 1;
}

// hud.removeListColumnAt ( hComponent, nColumn ): columns are not removed; the call is logged as not done.
int RemoveListColumnAt(lua_State* state) {
    if (ComponentArgument(state, 1) != nullptr) Log::Error(kLogCategoryScripting, "TODO");
    return 0;
}

int SetListColumnTextAlignmentAt(lua_State* state) {
    if (HUDElement* list = ComponentArgument(state, 1)) {
        list->SetListColumnAlignmentAt(ReadUnsigned(state, 2), ReadByte(state, 3), ReadByte(state, 4));
    }
    return 0;
}

int SetListColumnWidthAt(lua_State* state) {
    if (HUDElement* list = ComponentArgument(state, 1)) {
        list->SetListColumnWidthAt(ReadUnsigned(state, 2), ReadScriptNumber(state, 3) * kHundredth);
    }
    return 0;
}

// hud.getListColumnWidthAt ( hComponent, nColumn ): the width in percent; 0 past the columns.
int GetListColumnWidthAt(lua_State* state) {
    const HUDElement* list = ComponentArgument(state, 1);
    const uint32_t column = ReadUnsigned(state, 2);
    lua_pushnumber(state, list != nullptr && column < list->GetListColumnCount()
                              ? list->GetListColumnAt(column).width * 100.0f
                              : 0.0f);
    return 1;
}

// --- Selection (scripts start no action) ---

// hud.selectListItemAt ( hComponent, nItem, bSelect ): by the rules of single and multiple selection; a negative
// index is ignored.
int SelectListItemAt(lua_State* state) {
    HUDElement* list = ComponentArgument(state, 1);
    if (list != nullptr && ReadScriptNumber(state, 2) > -0.000001f) {
        list->SelectListItemAt(ReadUnsigned(state, 2), ReadScriptBoolean(state, 3));
    }
    return 0;
}

int SelectListAllItems(lua_State* state) { return EnableListFlag<&HUDElement::SelectListAllItems>(state); }

int EnableListItemSelectionAt(lua_State* state) {
    if (HUDElement* list = ComponentArgument(state, 1)) {
        list->DisableListItemSelectionAt(ReadUnsigned(state, 2), !ReadScriptBoolean(state, 3));
    }
    return 0;
}

int EnableListSelection(lua_State* state) { return EnableListFlag<&HUDElement::EnableListSelection>(state); }
int EnableListSingleSelection(lua_State* state) {
    return EnableListFlag<&HUDElement::EnableListSingleSelection>(state);
}
int EnableListSingleSelectionToggling(lua_State* state) {
    return EnableListFlag<&HUDElement::EnableListSingleSelectionToggling>(state);
}

int GetListSelectedItemCount(lua_State* state) {
    const HUDElement* list = ComponentArgument(state, 1);
    lua_pushnumber(state, list != nullptr ? static_cast<float>(list->GetListSelectedItemCount()) : 0.0f);
    return 1;
}

// hud.getListSelectedItemAt ( hComponent, nIndex ): the item of the n-th selection in row order, or -1.
int GetListSelectedItemAt(lua_State* state) {
    const HUDElement* list = ComponentArgument(state, 1);
    lua_pushnumber(state, list != nullptr ? static_cast<float>(list->GetListSelectedItemAt(ReadUnsigned(state, 2))) : 0.0f);
    return 1;
}

// hud.setListOnSelectionChangedAction ( hComponent, hAction ): slot 1; nil or a bad action empties it.
int SetListOnSelectionChangedAction(lua_State* state) {
    if (HUDElement* list = ComponentArgument(state, 1)) list->primaryAction = ActionArgument(state, 2);
    return 0;
}

// --- Scrolling switches (kept here with the other list flags) ---

int EnableListSmoothScrolling(lua_State* state) { return EnableListFlag<&HUDElement::EnableListSmoothScrolling>(state); }
int EnableListFingerScrolling(lua_State* state) { return EnableListFlag<&HUDElement::EnableListFingerScrolling>(state); }
int EnableListMouseWheelHandling(lua_State* state) {
    return EnableListFlag<&HUDElement::EnableListMouseWheelHandling>(state);
}

}  // namespace HUDScript
}  // namespace EngineCore
}  // namespace Nalvora
