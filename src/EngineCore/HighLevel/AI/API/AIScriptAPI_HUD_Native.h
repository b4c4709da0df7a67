// The hud package's natives: what a plug-in calls by slot to drive a user's HUD, each doing what the script
// function of the same name does through the rules and routines of AIScriptAPI_HUDFunctions.h (users local only,
// live components, actions and timers, bytes, percents, degrees, packed colours). Counts, enumeration, geometry,
// appearance, hierarchy and screen space are in AIScriptAPI_HUD_NativeComponents.cpp; texts, their settings and
// the actions of edits, checks and buttons in AIScriptAPI_HUD_NativeTexts.cpp; validity, destruction, defaults,
// focus, sounds, the cursor, movies and maps in AIScriptAPI_HUD_NativeMedia.cpp; lists in
// AIScriptAPI_HUD_NativeLists.cpp; progress bars, sliders, timers, actions and the rest in
// AIScriptAPI_HUD_NativeActions.cpp; templates, creation and lookup by tag in AIScriptAPI_HUD_NativeObjects.cpp;
// pictures in AIScriptAPI_HUD_NativeImages.cpp; actions run by tag in AIScriptAPI_HUD_NativeCalls.cpp. The table
// that lists them by slot is in AIScriptAPI_HUD.cpp.
//
// A handle argument is taken only when its entry is of the kind the argument names (3 user, 5 component,
// 6 action, 7 timer) and, for a HUD object, when a user's HUD still holds the object; anything else is a bad
// handle, which gives the native's default. Main thread only, inside AI calls; nothing allocates except the
// string pool copies and the handles a native returns.
#pragma once

#include <cstdint>

#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Call.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_HUDFunctions.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/HUD/HUDElement.h"

namespace Nalvora {
namespace EngineCore {
namespace HUDNative {

// One native call, with the readers of the HUD's handles and the results of its kinds.
class Call : public NativeCall {
public:
    using NativeCall::NativeCall;

    HUDElement* Component(uint32_t position) const {
        return HUDScript::LiveComponent(HandleObject<HUDElement>(position, kAIHandleKindHUDComponent));
    }
    HUDAction* Action(uint32_t position) const {
        return HUDScript::LiveAction(HandleObject<HUDAction>(position, kAIHandleKindHUDAction));
    }
    HUDTimer* Timer(uint32_t position) const {
        return HUDScript::LiveTimer(HandleObject<HUDTimer>(position, kAIHandleKindHUDTimer));
    }
    // The HUD of a local user; null for a bad handle or a remote user.
    HUDTree* Tree(uint32_t position) const {
        const GamePlayer* user = HUDScript::LocalUser(HandleObject<GamePlayer>(position, kAIHandleKindUser));
        return user != nullptr ? user->GetHUDTree() : nullptr;
    }
    // The same, with the game's local player standing in for a bad handle.
    HUDTree* TreeOrLocalPlayers(uint32_t position) const {
        const GamePlayer* user =
            HUDScript::LocalUserOrLocalPlayer(HandleObject<GamePlayer>(position, kAIHandleKindUser));
        return user != nullptr ? user->GetHUDTree() : nullptr;
    }
    // The HUD of any user, remote included, with the game's local player standing in for a bad handle.
    HUDTree* TreeOfAnyUserOrLocalPlayers(uint32_t position) const {
        const GamePlayer* user = HUDScript::UserOrLocalPlayer(HandleObject<GamePlayer>(position, kAIHandleKindUser));
        return user != nullptr ? user->GetHUDTree() : nullptr;
    }
    // The registry handle of what a handle argument names, as action byte code carries it; 0 for anything else.
    uint32_t RegistryHandle(uint32_t position) const {
        uint32_t kind = 0;
        void* object = nullptr;
        return m_arguments.ReadHandle(position, HUDScript::kRegistryHandleKinds, kind, object)
                   ? HUDScript::RegistryHandleOf(kind, object)
                   : 0;
    }
    uint8_t Byte(uint32_t position) const { return HUDScript::ByteOf(Integer(position)); }
    // Four bytes from the position on, packed.
    uint32_t Color(uint32_t position) const {
        return HUDScript::PackColor(Integer(position), Integer(position + 1), Integer(position + 2),
                                    Integer(position + 3));
    }
    Vector2 PercentPoint(uint32_t position) const {
        return HUDScript::PercentToUnitPoint(Number(position), Number(position + 1));
    }
    // Milliseconds at the position as seconds when the plug-in passed it, else 0.
    float OptionalFadeTime(uint32_t position) const {
        return GetArgumentCount() >= position ? Number(position) * HUDScript::kMillisecondsToSeconds : 0.0f;
    }

    int ReturnNils() {
        ReturnNil();
        return ReturnNil();
    }
    int ReturnPoint(const Vector2& point) { return ReturnNumbers(point.x, point.y); }
    int ReturnColor(uint32_t color) {
        return ReturnNumbers(HUDScript::ColorByteOf(color, 24), HUDScript::ColorByteOf(color, 16),
                             HUDScript::ColorByteOf(color, 8), HUDScript::ColorByteOf(color, 0));
    }
    // A resource's name; "" for none.
    int ReturnResourceName(const Resource* resource);
};

// --- Fields every component has, set and read as they are stored or converted ---

template <uint8_t HUDElement::*Field>
int SetByte(Call& call) {
    if (HUDElement* component = call.Component(1)) component->*Field = call.Byte(2);
    return 0;
}
template <uint8_t HUDElement::*Field, int Default = 0>
int GetByte(Call& call) {
    const HUDElement* component = call.Component(1);
    return call.ReturnNumber(component != nullptr ? component->*Field : static_cast<float>(Default));
}
// A byte that reads nil on a bad handle.
template <uint8_t HUDElement::*Field>
int GetByteOrNil(Call& call) {
    const HUDElement* component = call.Component(1);
    return component != nullptr ? call.ReturnNumber(component->*Field) : call.ReturnNil();
}
template <uint32_t HUDElement::*Field>
int SetColor(Call& call) {
    if (HUDElement* component = call.Component(1)) component->*Field = call.Color(2);
    return 0;
}
template <uint32_t HUDElement::*Field>
int GetColor(Call& call) {
    const HUDElement* component = call.Component(1);
    return call.ReturnColor(component != nullptr ? component->*Field : 0u);
}
template <uint32_t Flag>
int SetFlag(Call& call) {
    if (HUDElement* component = call.Component(1)) {
        component->flags = call.Boolean(2) ? component->flags | Flag : component->flags & ~Flag;
    }
    return 0;
}
template <uint32_t Flag>
int IsFlagSet(Call& call) {
    const HUDElement* component = call.Component(1);
    return call.ReturnBoolean(component != nullptr && (component->flags & Flag) != 0);
}
// Two raw numbers; 1, 1 on a bad handle.
template <Vector2 HUDElement::*Field>
int SetVector(Call& call) {
    if (HUDElement* component = call.Component(1)) component->*Field = Vector2(call.Number(2), call.Number(3));
    return 0;
}
template <Vector2 HUDElement::*Field>
int GetVector(Call& call) {
    const HUDElement* component = call.Component(1);
    const Vector2 value = component != nullptr ? component->*Field : Vector2(1.0f, 1.0f);
    return call.ReturnNumbers(value.x, value.y);
}
// Text settings: percents stored as hundredths, bytes as they are; an unchanged value leaves the text layout.
template <float HUDElement::*Field>
int SetHundredthsSetting(Call& call) {
    if (HUDElement* component = call.Component(1)) {
        component->SetTextSetting(Field, call.Number(2) * HUDScript::kHundredth);
    }
    return 0;
}
template <float HUDElement::*Field>
int GetHundredths(Call& call) {
    const HUDElement* component = call.Component(1);
    return call.ReturnNumber(component != nullptr ? component->*Field * 100.0f : 0.0f);
}
template <uint8_t HUDElement::*Field>
int SetByteSetting(Call& call) {
    if (HUDElement* component = call.Component(1)) component->SetTextSetting(Field, call.Byte(2));
    return 0;
}

// A component's resource set by the name in argument 2 through its shared routine; false for a bad handle.
template <bool (*SetNamed)(HUDElement&, const char*)>
int SetComponentNamed(Call& call) {
    HUDElement* component = call.Component(1);
    return call.ReturnBoolean(component != nullptr && SetNamed(*component, call.Text(2)));
}

// --- Counts, enumeration and the cursor's look (AIScriptAPI_HUD_NativeComponents.cpp) ---
int GetComponentCount(Call& call);
int GetActionCount(Call& call);
int GetTimerCount(Call& call);
int GetComponentAt(Call& call);
int GetActionAt(Call& call);
int GetTimerAt(Call& call);
int SetCursorVisible(Call& call);
int ForceCursorShape(Call& call);

// --- Geometry, appearance, hierarchy and screen space (AIScriptAPI_HUD_NativeComponents.cpp) ---
int GetComponentContainer(Call& call);
int SetComponentContainer(Call& call);
int SetComponentZOrder(Call& call);
int SetComponentPosition(Call& call);
int GetComponentPosition(Call& call);
int SetComponentSize(Call& call);
int GetComponentSize(Call& call);
int SetComponentRotation(Call& call);
int GetComponentRotation(Call& call);
int SetComponentOpacity(Call& call);
int SetComponentVisible(Call& call);
int SetComponentActive(Call& call);
int SetComponentOpacityWaveModifier(Call& call);
int GetComponentBackgroundImageName(Call& call);
int GetComponentShapeRoundRectangleCornerRadius(Call& call);
int SetComponentAspectInvariant(Call& call);
int AddComponentEventHandler(Call& call);
int RemoveComponentEventHandler(Call& call);
int SetComponentBackgroundImageAddressingMode(Call& call);
int GetComponentBackgroundImageAddressingMode(Call& call);
int GetComponentScreenSpaceCenter(Call& call);
int GetComponentScreenSpaceBottomLeftCorner(Call& call);
int GetComponentScreenSpaceTopLeftCorner(Call& call);
int GetComponentScreenSpaceBottomRightCorner(Call& call);
int GetComponentScreenSpaceTopRightCorner(Call& call);
int MatchComponentScreenSpaceCenter(Call& call);
int MatchComponentScreenSpaceBottomLeftCorner(Call& call);
int MatchComponentScreenSpaceTopLeftCorner(Call& call);
int MatchComponentScreenSpaceBottomRightCorner(Call& call);
int MatchComponentScreenSpaceTopRightCorner(Call& call);
int GetComponentTag(Call& call);

// --- Texts, text settings and the actions of edits, checks and buttons (AIScriptAPI_HUD_NativeTexts.cpp) ---
int GetText(Call& call);
int GetFontName(Call& call);
int SetTextAlignment(Call& call);
int GetTextAlignment(Call& call);
int SetTextEncoding(Call& call);
int SetEditTextMaxLength(Call& call);
int GetEditTextMaxLength(Call& call);
int SetEditSecure(Call& call);
int SetCheckState(Call& call);
int IsSecondaryKindFlagSet(Call& call);
int SetPrimaryAction(Call& call);
int SetSecondaryAction(Call& call);
int GetPrimaryAction(Call& call);
int GetSecondaryAction(Call& call);
int EnableTextAntialiasing(Call& call);
int IsTextAntialiasingEnabled(Call& call);

// --- Validity, destruction, defaults, focus, sounds and the cursor's place (AIScriptAPI_HUD_NativeMedia.cpp) ---
int CheckValidity(Call& call);
int DestroyComponent(Call& call);
int DestroyAction(Call& call);
int DestroyTimer(Call& call);
int SetInitialAction(Call& call);
int GetDefaultFontName(Call& call);
int SetDefaultTextShadowColor(Call& call);
int GetDefaultTextShadowColor(Call& call);
int SetFocus(Call& call);
int GetSoundBankName(Call& call);
int PlaySound(Call& call);
int PauseSound(Call& call);
int ResumeSound(Call& call);
int StopSound(Call& call);
int StopAllSounds(Call& call);
int SetSoundVolume(Call& call);
int GetSoundPlaybackProgress(Call& call);
int IsSoundPlaying(Call& call);
int IsSoundPaused(Call& call);
int SetCursorPosition(Call& call);
int GetCursorPosition(Call& call);
int GetSoundName(Call& call);

// --- Movies and maps (AIScriptAPI_HUD_NativeMedia.cpp) ---
int GetMovieBufferingProgress(Call& call);
int GetMoviePlaybackProgress(Call& call);
int GetMoviePlaybackCursor(Call& call);
int SetMovieTransparentColor(Call& call);
int PlayMovie(Call& call);
int PauseMovie(Call& call);
int StopMovie(Call& call);
int GetRenderMapName(Call& call);
int GetPixelMapName(Call& call);
int GetPixelMap(Call& call);

// --- Lists (AIScriptAPI_HUD_NativeLists.cpp) ---
int GetListItemCount(Call& call);
int GetListItemTextAt(Call& call);
int GetListItemsBackgroundImageName(Call& call);
int GetListItemsBackgroundImageSelectedName(Call& call);
int GetListColumnCount(Call& call);
int GetUnderCursorListItem(Call& call);
int GetListFingerScrollingInertia(Call& call);
int GetListColumnWidthAt(Call& call);
int SetListItemsHeight(Call& call);
int SetListTextLeftMargin(Call& call);
int SetListTextRightMargin(Call& call);
int SetListVerticalScrollBarWidth(Call& call);
int SetListVerticalScrollBarArrowHeight(Call& call);
int SetListItemsBackgroundColor(Call& call);
int SetListTextEncoding(Call& call);
int AddListColumn(Call& call);
int SetListColumnTextAlignmentAt(Call& call);
int SetListColumnWidthAt(Call& call);
int SetListVerticalScrollPos(Call& call);
int GetListVerticalScrollPos(Call& call);
int SetListFingerScrollingInertia(Call& call);
int RemoveListItemAt(Call& call);
int SelectListItemAt(Call& call);
int RemoveListAllItems(Call& call);
int SelectListAllItems(Call& call);
int EnableListSelection(Call& call);
int EnableListSingleSelection(Call& call);
int EnableListSingleSelectionToggling(Call& call);
int EnableListSmoothScrolling(Call& call);
int EnableListFingerScrolling(Call& call);
int EnableListMouseWheelHandling(Call& call);
int GetListSelectedItemCount(Call& call);
int GetListSelectedItemAt(Call& call);
int SetListOnSelectionChangedAction(Call& call);
int SetListItemChildAt(Call& call);
int EnableListItemSelectionAt(Call& call);

// --- Templates, creation, lookup by tag, offscreen outputs and the corner radius
// (AIScriptAPI_HUD_NativeObjects.cpp) ---
int NewTemplateInstance(Call& call);
int DestroyTemplateInstance(Call& call);
int NewComponent(Call& call);
int NewAction(Call& call);
int NewTimer(Call& call);
int GetComponent(Call& call);
int GetAction(Call& call);
int GetTimer(Call& call);
int SetComponentOffscreenOutput(Call& call);
int EnableOffscreenOutput(Call& call);
int SetComponentShapeRoundRectangleCornerRadius(Call& call);

// --- Texts, fonts, the default font and the sound bank (AIScriptAPI_HUD_NativeTexts.cpp) ---
int SetText(Call& call);
int SetEditText(Call& call);
int SetFont(Call& call);
int SetDefaultFont(Call& call);
int SetSoundBank(Call& call);

// --- Pictures: images, icons, movies and maps (AIScriptAPI_HUD_NativeImages.cpp) ---
int SetComponentBackgroundImage(Call& call);
int SetCheckIcons(Call& call);
int SetSliderThumbImage(Call& call);
int SetMovieClip(Call& call);
int SetMovieExternalClip(Call& call);
int SetRenderMap(Call& call);
int SetPixelMap(Call& call);
// No slot: plug-ins cannot reach it.
int SetLabelIcon(Call& call);

// --- List items and images (AIScriptAPI_HUD_NativeLists.cpp) ---
int AddListItem(Call& call);
int SetListItemTextAt(Call& call);
int SetListItemIconAt(Call& call);
int SetListItemsBackgroundImage(Call& call);
int SetListItemsBackgroundImageSelected(Call& call);
int SetListScrollBarBackgroundImages(Call& call);
int SetListScrollBarForegroundImages(Call& call);
int SetListScrollBarArrowImages(Call& call);

// --- Actions run by tag and pushed command arguments (AIScriptAPI_HUD_NativeCalls.cpp) ---
int PushActionCommandArgument(Call& call);
int CallAction(Call& call);
int StopAction(Call& call);
int PauseAction(Call& call);
int ResumeAction(Call& call);
int IsActionRunning(Call& call);
int IsActionPaused(Call& call);
int FinishAction(Call& call);

// --- Progress bars, sliders, timers, focus, modal stack, containers, settings, edit cursors, action commands,
// running actions and tags (AIScriptAPI_HUD_NativeActions.cpp) ---
int SetProgressValue(Call& call);
int SetProgressType(Call& call);
int SetSliderType(Call& call);
int GetSliderType(Call& call);
int SetSliderRange(Call& call);
int GetSliderRange(Call& call);
int SetSliderValue(Call& call);
int GetSliderValue(Call& call);
int SetSliderOnChangedAction(Call& call);
int SetTimerOnTickAction(Call& call);
int SetTimerTickTime(Call& call);
int StartTimer(Call& call);
int StopTimer(Call& call);
int GetUnderCursorComponent(Call& call);
int GetFocusedComponent(Call& call);
int GetComponentAtPoint(Call& call);
int KillFocus(Call& call);
int EnterModalMode(Call& call);
int LeaveModalMode(Call& call);
int GetContainerChildCount(Call& call);
int GetContainerChildAt(Call& call);
int SetContainerClipChildren(Call& call);
int SetTextDisplayRange(Call& call);
int GetTextDisplayRange(Call& call);
int SetComponentShapeEllipseMinAngle(Call& call);
int GetComponentShapeEllipseMinAngle(Call& call);
int SetComponentShapeEllipseMaxAngle(Call& call);
int GetComponentShapeEllipseMaxAngle(Call& call);
int GetTextTotalLineCount(Call& call);
int SetEditCursorPosition(Call& call);
int GetEditCursorPosition(Call& call);
int GetEditTextBeforeCursor(Call& call);
int GetEditTextAfterCursor(Call& call);
int BeginActionCommand(Call& call);
int PushActionCommandRuntimeArgument(Call& call);
int EndActionCommand(Call& call);
int StopAllActions(Call& call);
int PauseAllActions(Call& call);
int ResumeAllActions(Call& call);
int FinishAllActions(Call& call);
int GetActionTag(Call& call);
int GetTimerTag(Call& call);
// No slot: plug-ins cannot reach them.
int SetDefaultOnClickAction(Call& call);
int SetDefaultOnClickedAction(Call& call);

}  // namespace HUDNative
}  // namespace EngineCore
}  // namespace Nalvora
