// The hud package's text functions: the texts of labels, buttons, checks and edits, the fonts of those and of
// lists, a label's icon and a check's two icons, and the text layout every component keeps whatever its kind
// (height and spacings in percent of the box, alignment, case, encoding, direction, display range,
// antialiasing), with the number of lines a text takes. The Label, Button, Check, Edit and List names of a
// property reach the same field of any component.
//
// Setters compare before they store: a script that sets the same text every frame copies nothing and prepares
// no glyphs.
#include <lua.hpp>

#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_HUDFunctions.h"
#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Graphics/GFXFont.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

namespace Nalvora {
namespace EngineCore {
namespace HUDScript {

namespace {

// The text argument over the script's own bytes (no copy); no string gives the empty text.
const char* TextArgument(lua_State* state, int index) {
    const char* text = ReadScriptString(state, index);
    return text != nullptr ? text : "";
}

// Text settings: an unchanged value leaves the text layout as it is.
template <float HUDElement::*Field>
int SetHundredthsSetting(lua_State* state) {
    if (HUDElement* component = ComponentArgument(state, 1)) {
        component->SetTextSetting(Field, ReadScriptNumber(state, 2) * kHundredth);
    }
    return 0;
}

template <uint8_t HUDElement::*Field>
int SetByteSetting(lua_State* state) {
    if (HUDElement* component = ComponentArgument(state, 1)) component->SetTextSetting(Field, ReadByte(state, 2));
    return 0;
}

}  // namespace

// --- Routines the natives share ---

bool SetFontNamed(HUDElement& component, const char* name) {
    return InstallNamed(kResourceTypeFont, name, component, &HUDElement::SetLabelFont);
}

bool SetIconNamed(HUDElement& component, const char* name) {
    return InstallNamed(kResourceTypeTexture, name, component, &HUDElement::SetIcon);
}

bool SetCheckIconsNamed(HUDElement& component, const char* checked, const char* unchecked) {
    const auto setChecked = [&component](Resource* icon) { component.SetIcon(static_cast<GFXTexture*>(icon)); };
    const auto setUnchecked = [&component](Resource* icon) {
        component.SetUncheckedIcon(static_cast<GFXTexture*>(icon));
    };
    const NamedResourceResult first = InstallNamedResource(kResourceTypeTexture, checked, setChecked);
    const NamedResourceResult second = InstallNamedResource(kResourceTypeTexture, unchecked, setUnchecked);
    return first == kNamedResourceInstalled || second == kNamedResourceInstalled;
}

// --- Texts ---

// hud.setLabelText, setButtonText, setCheckText ( hComponent, sText ): the text, copied only when it differs.
int SetText(lua_State* state) {
    if (HUDElement* component = ComponentArgument(state, 1)) {
        component->SetText(WrappedString(TextArgument(state, 2)));
    }
    return 0;
}

// hud.setEditText ( hComponent, sText ): at most the edit's maximum length of bytes, the cursor at their end.
int SetEditText(lua_State* state) {
    if (HUDElement* component = ComponentArgument(state, 1)) {
        component->SetEditText(WrappedString(TextArgument(state, 2)));
    }
    return 0;
}

int GetText(lua_State* state) {
    const HUDElement* component = ComponentArgument(state, 1);
    if (component != nullptr) {
        PushScriptString(state, component->text);
    } else {
        lua_pushstring(state, "");
    }
    return 1;
}

// --- Fonts and icons ---

// hud.setLabelFont, setButtonFont, setCheckFont, setEditFont, setListTextFont ( hComponent, sFontName ): an
// empty name leaves the component to the HUD's default font (true); a name no font answers keeps the font (false).
int SetFont(lua_State* state) {
    HUDElement* component = ComponentArgument(state, 1);
    return PushScriptBoolean(state, component != nullptr && SetFontNamed(*component, ReadScriptString(state, 2)));
}

int GetFontName(lua_State* state) {
    const HUDElement* component = ComponentArgument(state, 1);
    PushResourceName(state, component != nullptr ? component->GetFont() : nullptr);
    return 1;
}

// hud.setLabelIcon ( hComponent, sIconName ): icon 1, as a font is set.
int SetLabelIcon(lua_State* state) {
    HUDElement* component = ComponentArgument(state, 1);
    return PushScriptBoolean(state, component != nullptr && SetIconNamed(*component, ReadScriptString(state, 2)));
}

// hud.setCheckIcons ( hComponent, sCheckedIconName, sUncheckedIconName ): each name as setLabelIcon takes it;
// true only when at least one texture was found and installed, so clearing both answers false.
int SetCheckIcons(lua_State* state) {
    HUDElement* component = ComponentArgument(state, 1);
    return PushScriptBoolean(state, component != nullptr && SetCheckIconsNamed(*component, ReadScriptString(state, 2),
                                                                               ReadScriptString(state, 3)));
}

// --- Text layout ---

int SetTextHeight(lua_State* state) { return SetHundredthsSetting<&HUDElement::textHeight>(state); }
int GetTextHeight(lua_State* state) { return GetHundredthsField<&HUDElement::textHeight>(state); }
int SetTextLetterSpacing(lua_State* state) { return SetHundredthsSetting<&HUDElement::textLetterSpacing>(state); }
int GetTextLetterSpacing(lua_State* state) { return GetHundredthsField<&HUDElement::textLetterSpacing>(state); }
int SetTextLineSpacing(lua_State* state) { return SetHundredthsSetting<&HUDElement::textLineSpacing>(state); }
int GetTextLineSpacing(lua_State* state) { return GetHundredthsField<&HUDElement::textLineSpacing>(state); }
int SetTextCase(lua_State* state) { return SetByteSetting<&HUDElement::textCase>(state); }
int GetTextCase(lua_State* state) { return GetByteOfField<&HUDElement::textCase>(state); }
int SetTextDirection(lua_State* state) { return SetByteSetting<&HUDElement::textDirection>(state); }
int GetTextDirection(lua_State* state) { return GetByteOfField<&HUDElement::textDirection>(state); }
int GetTextEncoding(lua_State* state) { return GetByteOfField<&HUDElement::textEncoding>(state); }

int SetTextAlignment(lua_State* state) {
    if (HUDElement* component = ComponentArgument(state, 1)) {
        component->SetTextSetting(&HUDElement::textAlignmentH, ReadByte(state, 2));
        component->SetTextSetting(&HUDElement::textAlignmentV, ReadByte(state, 3));
    }
    return 0;
}

int GetTextAlignment(lua_State* state) {
    const HUDElement* component = ComponentArgument(state, 1);
    lua_pushnumber(state, component != nullptr ? component->textAlignmentH : 0);
    lua_pushnumber(state, component != nullptr ? component->textAlignmentV : 0);
    return 2;
}

// hud.setLabelTextEncoding and the button, check and edit forms: a new encoding prepares the text's glyphs in it.
int SetTextEncoding(lua_State* state) {
    if (HUDElement* component = ComponentArgument(state, 1)) component->SetTextEncoding(ReadByte(state, 2));
    return 0;
}

int SetListTextEncoding(lua_State* state) {
    HUDElement* component = ComponentArgument(state, 1);
    const uint8_t encoding = ReadByte(state, 2);
    if (component != nullptr && component->textEncoding != encoding) component->SetListTextEncoding(encoding);
    return 0;
}

// hud.setLabelTextDisplayRange, setEditTextDisplayRange ( hComponent, nRangeMin, nRangeMax ): the low 16 bits of
// each, so -1 is 65535.
int SetTextDisplayRange(lua_State* state) {
    if (HUDElement* component = ComponentArgument(state, 1)) {
        component->textDisplayRangeMin = static_cast<uint16_t>(static_cast<uint32_t>(ReadScriptInteger(state, 2)));
        component->textDisplayRangeMax = static_cast<uint16_t>(static_cast<uint32_t>(ReadScriptInteger(state, 3)));
    }
    return 0;
}

int GetTextDisplayRange(lua_State* state) {
    const HUDElement* component = ComponentArgument(state, 1);
    lua_pushnumber(state, component != nullptr ? component->textDisplayRangeMin : 0);
    lua_pushnumber(state, component != nullptr ? component->textDisplayRangeMax : 0xFFFF);
    return 2;
}

int EnableTextAntialiasing(lua_State* state) {
    if (HUDElement* component = ComponentArgument(state, 1)) {
        component->flags = ReadScriptBoolean(state, 2) ? component->flags | kHUDElementTextAntialiasing
                                                       : component->flags & ~kHUDElementTextAntialiasing;
    }
    return 0;
}

int IsTextAntialiasingEnabled(lua_State* state) {
    const HUDElement* component = ComponentArgument(state, 1);
    return PushScriptBoolean(state, component != nullptr && (component->flags & kHUDElementTextAntialiasing) != 0);
}

// hud.getLabelTextTotalLineCount and the edit, check and button forms: 0 without a font of the component's own.
int GetTextTotalLineCount(lua_State* state) {
    HUDElement* component = ComponentArgument(state, 1);
    lua_pushnumber(state, component != nullptr ? static_cast<float>(component->GetTextTotalLineCount()) : 0.0f);
    return 1;
}

}  // namespace HUDScript
}  // namespace EngineCore
}  // namespace Nalvora
