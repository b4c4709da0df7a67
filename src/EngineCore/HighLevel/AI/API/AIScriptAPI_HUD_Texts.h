// The hud package's text functions, each one body over the call (HUDScriptCall, HUDNativeCall) serving the script
// function and its native: the texts of labels, buttons, checks and edits, the fonts of those and of lists, a
// label's icon and a check's two icons, and the text layout every component keeps whatever its kind (height and
// spacings in percent of the box, alignment, case, encoding, direction, display range, antialiasing), with the
// number of lines a text takes. The Label, Button, Check, Edit and List names of a property reach the same field
// of any component. The routines they share are in AIScriptAPI_HUD_Texts.cpp.
//
// Setters compare before they store: a caller that sets the same text every frame copies nothing and prepares no
// glyphs.
#pragma once

#include "EngineCore/HighLevel/AI/API/AIScriptAPI_HUDFunctions.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_HUD_Components.h"
#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/LowLevel/Graphics/GFXFont.h"

namespace Nalvora {
namespace EngineCore {
namespace HUDScript {

// --- Texts ---

// The text argument over the caller's own bytes (no copy); no string gives the empty text.
template <class Call>
const char* TextOrEmpty(const Call& call, int position) {
    const char* text = call.Text(position);
    return text != nullptr ? text : "";
}

// hud.setLabelText, setButtonText, setCheckText ( hComponent, sText ): the text, copied only when it differs.
template <class Call>
int SetText(Call& call) {
    if (HUDElement* component = call.Component(1)) component->SetText(WrappedString(TextOrEmpty(call, 2)));
    return call.ReturnNothing();
}

// hud.setEditText ( hComponent, sText ): at most the edit's maximum length of bytes, the cursor at their end.
template <class Call>
int SetEditText(Call& call) {
    if (HUDElement* component = call.Component(1)) component->SetEditText(WrappedString(TextOrEmpty(call, 2)));
    return call.ReturnNothing();
}

template <class Call>
int GetText(Call& call) {
    const HUDElement* component = call.Component(1);
    return component != nullptr ? call.ReturnString(component->text) : call.ReturnString("");
}

// --- Fonts and icons ---

// hud.setLabelFont, setButtonFont, setCheckFont, setEditFont, setListTextFont ( hComponent, sFontName ): an
// empty name leaves the component to the HUD's default font (true); a name no font answers keeps the font (false).
template <class Call>
int SetFont(Call& call) {
    return SetComponentNamed<SetFontNamed>(call);
}

template <class Call>
int GetFontName(Call& call) {
    const HUDElement* component = call.Component(1);
    return call.ReturnResourceName(component != nullptr ? component->GetFont() : nullptr);
}

// hud.setLabelIcon ( hComponent, sIconName ): icon 1, as a font is set.
template <class Call>
int SetLabelIcon(Call& call) {
    return SetComponentNamed<SetIconNamed>(call);
}

// hud.setCheckIcons ( hComponent, sCheckedIconName, sUncheckedIconName ): each name as setLabelIcon takes it;
// true only when at least one texture was found and installed, so clearing both answers false.
template <class Call>
int SetCheckIcons(Call& call) {
    HUDElement* component = call.Component(1);
    return call.ReturnBoolean(component != nullptr && SetCheckIconsNamed(*component, call.Text(2), call.Text(3)));
}

// --- Text layout: percents stored as hundredths, bytes as they are; an unchanged value leaves the layout ---

template <float HUDElement::*Field, class Call>
int SetHundredthsSetting(Call& call) {
    if (HUDElement* component = call.Component(1)) component->SetTextSetting(Field, call.Number(2) * kHundredth);
    return call.ReturnNothing();
}
template <float HUDElement::*Field, class Call>
int GetHundredths(Call& call) {
    const HUDElement* component = call.Component(1);
    return call.ReturnNumber(component != nullptr ? component->*Field * 100.0f : 0.0f);
}
template <uint8_t HUDElement::*Field, class Call>
int SetByteSetting(Call& call) {
    if (HUDElement* component = call.Component(1)) component->SetTextSetting(Field, call.Byte(2));
    return call.ReturnNothing();
}

// Each byte compared and stored on its own.
template <class Call>
int SetTextAlignment(Call& call) {
    if (HUDElement* component = call.Component(1)) {
        component->SetTextSetting(&HUDElement::textAlignmentH, call.Byte(2));
        component->SetTextSetting(&HUDElement::textAlignmentV, call.Byte(3));
    }
    return call.ReturnNothing();
}

template <class Call>
int GetTextAlignment(Call& call) {
    const HUDElement* component = call.Component(1);
    return component != nullptr ? call.ReturnNumbers(component->textAlignmentH, component->textAlignmentV)
                                : call.ReturnNumbers(0.0f, 0.0f);
}

// hud.setLabelTextEncoding and the button, check and edit forms: a new encoding prepares the text's glyphs in it.
template <class Call>
int SetTextEncoding(Call& call) {
    if (HUDElement* component = call.Component(1)) component->SetTextEncoding(call.Byte(2));
    return call.ReturnNothing();
}

// hud.setLabelTextDisplayRange, setEditTextDisplayRange ( hComponent, nRangeMin, nRangeMax ): the low 16 bits of
// each, so -1 is 65535; a changed value moves the text layout on.
template <class Call>
int SetTextDisplayRange(Call& call) {
    if (HUDElement* component = call.Component(1)) {
        component->SetTextSetting(&HUDElement::textDisplayRangeMin, static_cast<uint16_t>(call.Integer(2)));
        component->SetTextSetting(&HUDElement::textDisplayRangeMax, static_cast<uint16_t>(call.Integer(3)));
    }
    return call.ReturnNothing();
}

template <class Call>
int GetTextDisplayRange(Call& call) {
    const HUDElement* component = call.Component(1);
    return component != nullptr ? call.ReturnNumbers(component->textDisplayRangeMin, component->textDisplayRangeMax)
                                : call.ReturnNumbers(0.0f, 65535.0f);
}

// hud.getLabelTextTotalLineCount and the edit, check and button forms: 0 without a font of the component's own.
template <class Call>
int GetTextTotalLineCount(Call& call) {
    HUDElement* component = call.Component(1);
    return call.ReturnNumber(component != nullptr ? static_cast<float>(component->GetTextTotalLineCount()) : 0.0f);
}

}  // namespace HUDScript
}  // namespace EngineCore
}  // namespace Nalvora
