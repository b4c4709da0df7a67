// The hud natives of texts: the text and font of any component, the text settings that labels, edits, checks,
// buttons and lists share (one field each, whatever the kind), an edit's maximum length and secure mark, a check's
// state (the same bit), text antialiasing, the two action slots of edits, checks and buttons, and a HUD's default
// font and sound bank.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_HUD_Native.h"

#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/LowLevel/Graphics/GFXFont.h"

namespace Nalvora {
namespace EngineCore {
namespace HUDNative {

namespace {

// An action slot takes the action only when the argument names a live one: nil, another value or a stale
// handle leaves the slot as it was, so a slot set here can be replaced but not emptied.
int SetActionSlot(Call& call, HUDAction* HUDElement::*slot) {
    HUDElement* component = call.Component(1);
    HUDAction* action = call.Action(2);
    if (component != nullptr && action != nullptr) component->*slot = action;
    return 0;
}

// The action of a slot as a new handle; nil for none and for an action its HUD has destroyed since.
int GetActionSlot(Call& call, HUDAction* HUDElement::*slot) {
    const HUDElement* component = call.Component(1);
    HUDAction* action = component != nullptr ? component->*slot : nullptr;
    return call.ReturnHandle(kAIHandleKindHUDAction,
                             action != nullptr && component->GetTree()->HasAction(action) ? action : nullptr);
}

}  // namespace

// --- Texts and fonts ---

// The label, check and button forms: the text copied, and its glyphs prepared, only when it differs.
int SetText(Call& call) {
    if (HUDElement* component = call.Component(1)) {
        const char* text = call.Text(2);
        component->SetText(WrappedString(text != nullptr ? text : ""));
    }
    return 0;
}

// Cut to the edit's maximum length, the cursor at its end.
int SetEditText(Call& call) {
    if (HUDElement* component = call.Component(1)) {
        const char* text = call.Text(2);
        component->SetEditText(WrappedString(text != nullptr ? text : ""));
    }
    return 0;
}

// The label, edit, check, button and list forms all set the component's one font.
int SetFont(Call& call) { return SetComponentNamed<HUDScript::SetFontNamed>(call); }

// The default font of any user's HUD, a remote user's included.
int SetDefaultFont(Call& call) {
    HUDTree* tree = call.TreeOfAnyUserOrLocalPlayers(1);
    return call.ReturnBoolean(tree != nullptr && HUDScript::SetDefaultFontNamed(*tree, call.Text(2)));
}

int SetSoundBank(Call& call) {
    HUDTree* tree = call.TreeOrLocalPlayers(1);
    return call.ReturnBoolean(tree != nullptr && HUDScript::SetSoundBankNamed(*tree, call.Text(2)));
}

int GetText(Call& call) {
    const HUDElement* component = call.Component(1);
    return component != nullptr ? call.ReturnString(component->text) : call.ReturnString("");
}

int GetFontName(Call& call) {
    const HUDElement* component = call.Component(1);
    return call.ReturnResourceName(component != nullptr ? component->GetFont() : nullptr);
}

// Each byte compared and stored on its own.
int SetTextAlignment(Call& call) {
    if (HUDElement* component = call.Component(1)) {
        component->SetTextSetting(&HUDElement::textAlignmentH, call.Byte(2));
        component->SetTextSetting(&HUDElement::textAlignmentV, call.Byte(3));
    }
    return 0;
}

int GetTextAlignment(Call& call) {
    const HUDElement* component = call.Component(1);
    return component != nullptr ? call.ReturnNumbers(component->textAlignmentH, component->textAlignmentV)
                                : call.ReturnNumbers(0.0f, 0.0f);
}

// A new encoding prepares the text's glyphs in it.
int SetTextEncoding(Call& call) {
    if (HUDElement* component = call.Component(1)) component->SetTextEncoding(call.Byte(2));
    return 0;
}

// The low 16 bits: 70000 gives 4464, -1 65535.
int SetEditTextMaxLength(Call& call) {
    if (HUDElement* component = call.Component(1)) {
        component->SetTextSetting(&HUDElement::editMaxLength,
                                  static_cast<uint16_t>(static_cast<uint32_t>(call.Integer(2))));
    }
    return 0;
}

int GetEditTextMaxLength(Call& call) {
    const HUDElement* component = call.Component(1);
    return call.ReturnNumber(component != nullptr ? component->editMaxLength : 0.0f);
}

int SetEditSecure(Call& call) {
    if (HUDElement* component = call.Component(1)) component->SetEditSecure(call.Boolean(2));
    return 0;
}

int SetCheckState(Call& call) {
    if (HUDElement* component = call.Component(1)) component->SetCheckState(call.Boolean(2));
    return 0;
}

// isEditSecure and getCheckState: the one bit an edit's secure mark and a check's state share.
int IsSecondaryKindFlagSet(Call& call) {
    const HUDElement* component = call.Component(1);
    return call.ReturnBoolean(component != nullptr && (component->kindFlags & kHUDKindFlagSecondary) != 0);
}

// Slot 1: a button's on-click, a check's on-checked action; slot 2: a button's on-clicked, a check's
// on-unchecked, an edit's on-changed action.
int SetPrimaryAction(Call& call) { return SetActionSlot(call, &HUDElement::primaryAction); }
int SetSecondaryAction(Call& call) { return SetActionSlot(call, &HUDElement::secondaryAction); }
int GetPrimaryAction(Call& call) { return GetActionSlot(call, &HUDElement::primaryAction); }
int GetSecondaryAction(Call& call) { return GetActionSlot(call, &HUDElement::secondaryAction); }

int EnableTextAntialiasing(Call& call) { return SetFlag<kHUDElementTextAntialiasing>(call); }
int IsTextAntialiasingEnabled(Call& call) { return IsFlagSet<kHUDElementTextAntialiasing>(call); }

}  // namespace HUDNative
}  // namespace EngineCore
}  // namespace Nalvora
