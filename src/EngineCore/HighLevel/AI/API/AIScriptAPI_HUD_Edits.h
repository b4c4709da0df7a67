// The hud package's functions of the interactive kinds, each one body over the call (HUDScriptCall,
// HUDNativeCall) serving the script function and its native: an edit's maximum length, secure mode and cursor
// (in characters for UTF-8 texts), a check's state, the actions of buttons, checks, edits and sliders, a slider's
// type, range, value and thumb, and a progress bar's type and value. The cursor functions act on edits only, the
// slider functions on sliders and the progress setters on progress bars (a component of another kind counts as a
// bad handle); the rest on any component, several kinds sharing one field. None of them runs an action.
#pragma once

#include "EngineCore/HighLevel/AI/API/AIScriptAPI_HUDFunctions.h"
#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"

namespace Nalvora {
namespace EngineCore {
namespace HUDScript {

// A component argument of that kind, else null.
template <class Call>
HUDElement* ComponentOfKind(const Call& call, int position, uint8_t kind) {
    HUDElement* component = call.Component(position);
    return component != nullptr && component->type == kind ? component : nullptr;
}

// The low 16 bits of the truncated number.
template <class Call>
uint16_t Unsigned16(const Call& call, int position) {
    return static_cast<uint16_t>(call.Integer(position));
}
template <class Call>
int16_t Signed16(const Call& call, int position) {
    return static_cast<int16_t>(Unsigned16(call, position));
}

// --- Edits and checks ---

// hud.setEditTextMaxLength ( hComponent, nLength ): the low 16 bits (70000 gives 4464, -1 65535); the text held is
// not shortened.
template <class Call>
int SetEditTextMaxLength(Call& call) {
    if (HUDElement* component = call.Component(1)) {
        component->SetTextSetting(&HUDElement::editMaxLength, Unsigned16(call, 2));
    }
    return call.ReturnNothing();
}

template <class Call>
int GetEditTextMaxLength(Call& call) {
    const HUDElement* component = call.Component(1);
    return call.ReturnNumber(component != nullptr ? component->editMaxLength : 0.0f);
}

template <void (HUDElement::*Set)(bool), class Call>
int SetKindFlag(Call& call) {
    if (HUDElement* component = call.Component(1)) (component->*Set)(call.Boolean(2));
    return call.ReturnNothing();
}

// hud.isEditSecure, hud.getCheckState: the one flag an edit's secure mode and a check's state share.
template <class Call>
int IsSecondaryKindFlagSet(Call& call) {
    const HUDElement* component = call.Component(1);
    return call.ReturnBoolean(component != nullptr && (component->kindFlags & kHUDKindFlagSecondary) != 0);
}

// hud.setEditCursorPosition ( hComponent, nPosition ): in characters for a UTF-8 edit, stopping at the end of
// the text and before a byte that starts no character; in bytes otherwise, at most the text's length.
template <class Call>
int SetEditCursorPosition(Call& call) {
    if (HUDElement* edit = ComponentOfKind(call, 1, kComponentTypeEdit)) {
        edit->SetEditCursorPosition(Unsigned16(call, 2), true);
    }
    return call.ReturnNothing();
}

template <class Call>
int GetEditCursorPosition(Call& call) {
    const HUDElement* edit = ComponentOfKind(call, 1, kComponentTypeEdit);
    return call.ReturnNumber(edit != nullptr ? edit->GetEditCursorPosition(true) : 0.0f);
}

// hud.getEditTextBeforeCursor ( hComponent ): the bytes before the cursor, the whole text with the cursor at its
// end; hud.getEditTextAfterCursor the bytes after it.
template <class Call>
int GetEditTextBeforeCursor(Call& call) {
    const HUDElement* edit = ComponentOfKind(call, 1, kComponentTypeEdit);
    return edit != nullptr ? call.ReturnString(edit->GetEditTextBeforeCursor()) : call.ReturnString("");
}

template <class Call>
int GetEditTextAfterCursor(Call& call) {
    const HUDElement* edit = ComponentOfKind(call, 1, kComponentTypeEdit);
    return edit != nullptr ? call.ReturnString(edit->GetEditTextAfterCursor()) : call.ReturnString("");
}

// --- Actions: slot 1 is a button's on-click, a check's on-checked (and a list's on-selection-changed) action;
// slot 2 a button's on-clicked, a check's on-unchecked, an edit's and a slider's on-changed action. ---

// A slot takes the action only when the argument names a live one: nil, another value or a stale handle leaves
// the slot as it was, so a slot set here can be replaced but not emptied.
template <HUDAction* HUDElement::*Slot, class Call>
int SetActionSlot(Call& call) {
    HUDElement* component = call.Component(1);
    HUDAction* action = call.Action(2);
    if (component != nullptr && action != nullptr) component->*Slot = action;
    return call.ReturnNothing();
}

// hud.setSliderOnChangedAction ( hComponent, hAction ): a component of any kind; a handle stores its action, a
// bad one none. A script's nil empties the slot too; a plug-in's argument that is no handle keeps it.
template <class Call>
int SetSliderOnChangedAction(Call& call) {
    HUDElement* component = call.Component(1);
    bool isKept = false;
    if constexpr (!Call::kIsScript) isKept = !call.IsHandle(2);
    if (component != nullptr && !isKept) component->secondaryAction = call.Action(2);
    return call.ReturnNothing();
}

// The action of a slot as a new handle; nil for none and for an action its HUD has destroyed since. A live action
// of another user's HUD, which the setters take as any other, is given back too.
template <HUDAction* HUDElement::*Slot, class Call>
int GetActionSlot(Call& call) {
    const HUDElement* component = call.Component(1);
    return call.ReturnAction(component != nullptr ? LiveAction(component->*Slot) : nullptr);
}

// --- Sliders (signed 16-bit range and value) and progress bars ---

template <class Call>
int SetSliderType(Call& call) {
    if (HUDElement* slider = ComponentOfKind(call, 1, kComponentTypeSlider)) slider->barType = call.Byte(2);
    return call.ReturnNothing();
}

template <class Call>
int GetSliderType(Call& call) {
    const HUDElement* slider = ComponentOfKind(call, 1, kComponentTypeSlider);
    return call.ReturnNumber(slider != nullptr ? slider->barType : 0.0f);
}

// hud.setSliderRange ( hComponent, nRangeMin, nRangeMax ): no ordering is enforced and the value is not clamped
// again.
template <class Call>
int SetSliderRange(Call& call) {
    if (HUDElement* slider = ComponentOfKind(call, 1, kComponentTypeSlider)) {
        slider->sliderRangeMin = Signed16(call, 2);
        slider->sliderRangeMax = Signed16(call, 3);
    }
    return call.ReturnNothing();
}

template <class Call>
int GetSliderRange(Call& call) {
    const HUDElement* slider = ComponentOfKind(call, 1, kComponentTypeSlider);
    return slider != nullptr ? call.ReturnNumbers(slider->sliderRangeMin, slider->sliderRangeMax) : call.ReturnNils(2);
}

// hud.setSliderValue ( hComponent, nValue ): the low 16 bits as a signed value, within the range (the minimum
// wins over a maximum below it).
template <class Call>
int SetSliderValue(Call& call) {
    if (HUDElement* slider = ComponentOfKind(call, 1, kComponentTypeSlider)) slider->SetSliderValue(Signed16(call, 2));
    return call.ReturnNothing();
}

template <class Call>
int GetSliderValue(Call& call) {
    const HUDElement* slider = ComponentOfKind(call, 1, kComponentTypeSlider);
    return call.ReturnNumber(slider != nullptr ? slider->sliderValue : 0.0f);
}

// hud.setSliderThumbImage ( hComponent, sImageName ): icon 1, as a label's icon is set.
template <class Call>
int SetSliderThumbImage(Call& call) {
    HUDElement* slider = ComponentOfKind(call, 1, kComponentTypeSlider);
    return call.ReturnBoolean(slider != nullptr && SetIconNamed(*slider, call.Text(2)));
}

// Progress bars: set on progress bars only, read of any component (a slider's type is the same byte).
template <uint8_t HUDElement::*Field, class Call>
int SetProgressByte(Call& call) {
    if (HUDElement* bar = ComponentOfKind(call, 1, kComponentTypeProgress)) bar->*Field = call.Byte(2);
    return call.ReturnNothing();
}

}  // namespace HUDScript
}  // namespace EngineCore
}  // namespace Nalvora
