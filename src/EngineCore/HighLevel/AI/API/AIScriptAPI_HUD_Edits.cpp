// The hud package's functions of the interactive kinds: an edit's maximum length, secure mode and cursor (in
// characters for UTF-8 texts), a check's state, the actions of buttons, checks, edits and sliders, a slider's
// type, range, value and thumb, and a progress bar's type and value. The cursor functions act on edits only,
// the slider functions on sliders and the progress setters on progress bars; the rest on any component, several
// kinds sharing one field. None of them runs an action.
#include <lua.hpp>

#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_HUDFunctions.h"
#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

namespace Nalvora {
namespace EngineCore {
namespace HUDScript {

namespace {

// A component argument of that kind, else null.
HUDElement* KindArgument(lua_State* state, int index, uint8_t kind) {
    HUDElement* component = ComponentArgument(state, index);
    return component != nullptr && component->type == kind ? component : nullptr;
}

// The low 16 bits of the truncated number.
uint16_t Read16(lua_State* state, int index) {
    return static_cast<uint16_t>(static_cast<uint32_t>(ReadScriptInteger(state, index)));
}

int16_t ReadSigned16(lua_State* state, int index) { return static_cast<int16_t>(Read16(state, index)); }

// An action of a slot as a new handle; nil for none and for an action its HUD has destroyed since.
int PushSlotAction(lua_State* state, const HUDElement* component, HUDAction* HUDElement::*slot) {
    HUDAction* action = component != nullptr ? component->*slot : nullptr;
    const HUDTree* tree = component != nullptr ? component->GetTree() : nullptr;
    PushAction(state, tree != nullptr && tree->HasAction(action) ? action : nullptr);
    return 1;
}

}  // namespace

// --- Edits and checks ---

// hud.setEditTextMaxLength ( hComponent, nLength ): the low 16 bits; the text held is not shortened.
int SetEditTextMaxLength(lua_State* state) {
    if (HUDElement* component = ComponentArgument(state, 1)) {
        component->SetTextSetting(&HUDElement::editMaxLength, Read16(state, 2));
    }
    return 0;
}

int GetEditTextMaxLength(lua_State* state) {
    const HUDElement* component = ComponentArgument(state, 1);
    lua_pushnumber(state, component != nullptr ? component->editMaxLength : 0);
    return 1;
}

int SetEditSecure(lua_State* state) {
    if (HUDElement* component = ComponentArgument(state, 1)) component->SetEditSecure(ReadScriptBoolean(state, 2));
    return 0;
}

int SetCheckState(lua_State* state) {
    if (HUDElement* component = ComponentArgument(state, 1)) component->SetCheckState(ReadScriptBoolean(state, 2));
    return 0;
}

// hud.isEditSecure, hud.getCheckState: the one flag an edit's secure mode and a check's state share.
int IsSecondaryKindFlagSet(lua_State* state) {
    const HUDElement* component = ComponentArgument(state, 1);
    return PushScriptBoolean(state, component != nullptr && (component->kindFlags & kHUDKindFlagSecondary) != 0);
}

// hud.setEditCursorPosition ( hComponent, nPosition ): in characters for a UTF-8 edit, stopping at the end of
// the text and before a byte that starts no character; in bytes otherwise, at most the text's length.
int SetEditCursorPosition(lua_State* state) {
    if (HUDElement* edit = KindArgument(state, 1, kComponentTypeEdit)) edit->SetEditCursorPosition(Read16(state, 2), true);
    return 0;
}

int GetEditCursorPosition(lua_State* state) {
    const HUDElement* edit = KindArgument(state, 1, kComponentTypeEdit);
    lua_pushnumber(state, edit != nullptr ? edit->GetEditCursorPosition(true) : 0);
    return 1;
}

// hud.getEditTextBeforeCursor ( hComponent ): the bytes before the cursor, the whole text with the cursor at its end.
int GetEditTextBeforeCursor(lua_State* state) {
    const HUDElement* edit = KindArgument(state, 1, kComponentTypeEdit);
    if (edit != nullptr) {
        PushScriptString(state, edit->GetEditTextBeforeCursor());
    } else {
        lua_pushstring(state, "");
    }
    return 1;
}

int GetEditTextAfterCursor(lua_State* state) {
    const HUDElement* edit = KindArgument(state, 1, kComponentTypeEdit);
    if (edit != nullptr) {
        PushScriptString(state, edit->GetEditTextAfterCursor());
    } else {
        lua_pushstring(state, "");
    }
    return 1;
}

// --- Actions: slot 1 is a button's on-click, a check's on-checked (and a list's on-selection-changed) action;
// slot 2 a button's on-clicked, a check's on-unchecked, an edit's and a slider's on-changed action. ---

// hud.setButtonOnClickAction, setCheckOnCheckedAction ( hComponent, hAction ): nil or a bad action keeps the slot.
int SetPrimaryActionIfGiven(lua_State* state) {
    HUDElement* component = ComponentArgument(state, 1);
    HUDAction* action = ActionArgument(state, 2);
    if (component != nullptr && action != nullptr) component->primaryAction = action;
    return 0;
}

// hud.setButtonOnClickedAction, setCheckOnUncheckedAction, setEditOnChangedAction ( hComponent, hAction ).
int SetSecondaryActionIfGiven(lua_State* state) {
    HUDElement* component = ComponentArgument(state, 1);
    HUDAction* action = ActionArgument(state, 2);
    if (component != nullptr && action != nullptr) component->secondaryAction = action;
    return 0;
}

// hud.setSliderOnChangedAction ( hComponent, hAction ): nil or a bad action empties the slot.
int SetSecondaryAction(lua_State* state) {
    if (HUDElement* component = ComponentArgument(state, 1)) component->secondaryAction = ActionArgument(state, 2);
    return 0;
}

int GetPrimaryAction(lua_State* state) {
    return PushSlotAction(state, ComponentArgument(state, 1), &HUDElement::primaryAction);
}

int GetSecondaryAction(lua_State* state) {
    return PushSlotAction(state, ComponentArgument(state, 1), &HUDElement::secondaryAction);
}

// --- Sliders (signed 16-bit range and value) ---

int SetSliderType(lua_State* state) {
    if (HUDElement* slider = KindArgument(state, 1, kComponentTypeSlider)) slider->barType = ReadByte(state, 2);
    return 0;
}

int GetSliderType(lua_State* state) {
    const HUDElement* slider = KindArgument(state, 1, kComponentTypeSlider);
    lua_pushnumber(state, slider != nullptr ? slider->barType : 0);
    return 1;
}

// hud.setSliderRange ( hComponent, nRangeMin, nRangeMax ): the value is not clamped again.
int SetSliderRange(lua_State* state) {
    if (HUDElement* slider = KindArgument(state, 1, kComponentTypeSlider)) {
        slider->sliderRangeMin = ReadSigned16(state, 2);
        slider->sliderRangeMax = ReadSigned16(state, 3);
    }
    return 0;
}

int GetSliderRange(lua_State* state) {
    const HUDElement* slider = KindArgument(state, 1, kComponentTypeSlider);
    if (slider == nullptr) {
        lua_pushnil(state);
        lua_pushnil(state);
    } else {
        lua_pushnumber(state, slider->sliderRangeMin);
        lua_pushnumber(state, slider->sliderRangeMax);
    }
    return 2;
}

// hud.setSliderValue ( hComponent, nValue ): the low 16 bits as a signed value, within the range (the minimum
// wins over a maximum below it).
int SetSliderValue(lua_State* state) {
    if (HUDElement* slider = KindArgument(state, 1, kComponentTypeSlider)) slider->SetSliderValue(ReadSigned16(state, 2));
    return 0;
}

int GetSliderValue(lua_State* state) {
    const HUDElement* slider = KindArgument(state, 1, kComponentTypeSlider);
    lua_pushnumber(state, slider != nullptr ? slider->sliderValue : 0);
    return 1;
}

// hud.setSliderThumbImage ( hComponent, sImageName ): icon 1, as a label's icon is set.
int SetSliderThumbImage(lua_State* state) {
    HUDElement* slider = KindArgument(state, 1, kComponentTypeSlider);
    return PushScriptBoolean(state, slider != nullptr && SetIconNamed(*slider, ReadScriptString(state, 2)));
}

// --- Progress bars: set on progress bars only, read of any component (a slider's type is the same byte) ---

int SetProgressType(lua_State* state) {
    if (HUDElement* bar = KindArgument(state, 1, kComponentTypeProgress)) bar->barType = ReadByte(state, 2);
    return 0;
}

int GetProgressType(lua_State* state) { return GetByteOfField<&HUDElement::barType>(state); }

int SetProgressValue(lua_State* state) {
    if (HUDElement* bar = KindArgument(state, 1, kComponentTypeProgress)) bar->progressValue = ReadByte(state, 2);
    return 0;
}

int GetProgressValue(lua_State* state) { return GetByteOfField<&HUDElement::progressValue>(state); }

}  // namespace HUDScript
}  // namespace EngineCore
}  // namespace Nalvora
