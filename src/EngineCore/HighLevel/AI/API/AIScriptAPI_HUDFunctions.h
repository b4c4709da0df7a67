// The hud package's functions by family, and the rules they all share: how the target user, the component,
// action and timer arguments are resolved, and how script numbers become the HUD's bytes, percents, radians and
// packed colours. The table that registers them is in AIScriptAPI_HUD.cpp; the components are in
// AIScriptAPI_HUD_Components.cpp, actions, timers and templates in AIScriptAPI_HUD_Actions.cpp, and cursor, focus,
// sounds, movies, maps, outputs and defaults in AIScriptAPI_HUD_Media.cpp, texts, fonts and text layout in
// AIScriptAPI_HUD_Texts.cpp, edits, checks, buttons, sliders and progress bars in AIScriptAPI_HUD_Edits.cpp, list
// items, columns and selection in AIScriptAPI_HUD_Lists.cpp and the lists' looks and scrolling in
// AIScriptAPI_HUD_ListViews.cpp.
//
// No function raises a script error or changes anything for a bad argument: each gives its default. A component,
// action or timer handle is taken only when its entry is of that kind and the object is still one of a user's
// HUD's live objects, so a handle to an object destroyed earlier in the same call names nothing. Main thread
// only (inside AI calls); nothing here allocates except where a function creates, names or pushes a string.
#pragma once

#include <cstdint>

#include <lua.hpp>

#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/HUD/HUDAction.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/LowLevel/Core/Math/MathTypes.h"
#include "EngineCore/LowLevel/Core/Text/String.h"

namespace Nalvora {
namespace EngineCore {

class GamePlayer;
class HUDAction;
class HUDElement;
class HUDTimer;
class HUDTree;
class Resource;

namespace HUDScript {

// --- Users ---
// The argument strictly: a live user handle of a local user, else null.
GamePlayer* StrictUser(lua_State* state, int index);
// A live user handle, else the game's local player; a remote user counts as none.
GamePlayer* UserWithFallback(lua_State* state, int index);
// The HUD of the user so resolved, or null.
HUDTree* StrictTree(lua_State* state, int index);
HUDTree* TreeWithFallback(lua_State* state, int index);

// --- Components, actions and timers (live objects of any user's HUD, local or remote) ---
// The last object of a kind found in a user's HUD: it stays live as long as no HUD has freed an object since, so
// that a script working on one component does not search the users' HUDs on every call. The handle is only
// compared, never read, before it is found live.
struct LiveObject {
    const void* object = nullptr;
    uint32_t freedCount = 0;
};
extern LiveObject g_liveComponent;
// Searches the users' HUDs for the component; found, it becomes g_liveComponent.
bool FindLiveComponent(const HUDElement* component);
// The object when one of the users' HUDs still holds it, else null. The natives resolve their handles through
// these too.
inline HUDElement* LiveComponent(HUDElement* component) {
    if (component == nullptr) return nullptr;
    if (component == g_liveComponent.object && HUDTree::GetFreedObjectCount() == g_liveComponent.freedCount) {
        return component;
    }
    return FindLiveComponent(component) ? component : nullptr;
}
HUDAction* LiveAction(HUDAction* action);
HUDTimer* LiveTimer(HUDTimer* timer);
inline HUDElement* ComponentArgument(lua_State* state, int index) {
    return LiveComponent(GetScriptHandleObject<HUDElement>(state, index, kAIHandleKindHUDComponent));
}
HUDAction* ActionArgument(lua_State* state, int index);
HUDTimer* TimerArgument(lua_State* state, int index);
// The user when it is local; null for null and for a remote user, which a hud function acts on as on none.
GamePlayer* LocalUser(GamePlayer* user);
// The user, or the current game's local player when the argument named none; then local only.
GamePlayer* LocalUserOrLocalPlayer(GamePlayer* user);
// The same, a remote user included (a native's default font reaches remote users' HUDs).
GamePlayer* UserOrLocalPlayer(GamePlayer* user);
// The registry handle of what a handle argument names (an object, a user, a live HUD component, action or
// timer), the reference that action byte code carries; 0 for anything else or a bad handle.
uint32_t RegistryHandleArgument(lua_State* state, int index);
constexpr uint32_t kRegistryHandleKinds = ScriptHandleKinds(kAIHandleKindObject, kAIHandleKindUser,
                                                            kAIHandleKindHUDComponent, kAIHandleKindHUDAction,
                                                            kAIHandleKindHUDTimer);
// New handles (not owned); nil for null.
void PushComponent(lua_State* state, HUDElement* component);
void PushAction(lua_State* state, HUDAction* action);
void PushTimer(lua_State* state, HUDTimer* timer);
// A tag as a string; nil for null.
void PushTag(lua_State* state, const char* tag);

// --- Number conversions (32-bit float factors) ---
constexpr float kPercentToUnit = 0.02f;
constexpr float kUnitToPercent = 50.0f;
constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kRadiansToDegrees = 57.29578f;
constexpr float kByteToUnit = 1.0f / 255.0f;
constexpr float kMillisecondsToSeconds = 0.001f;
// The low 8 bits of a number truncated toward zero: 256 gives 0, -1 gives 255.
inline uint8_t ByteOf(int32_t number) { return static_cast<uint8_t>(static_cast<uint32_t>(number) & 0xFFu); }
// Four such bytes packed red << 24 | green << 16 | blue << 8 | alpha (no clamping: 300 gives 44).
inline uint32_t PackColor(int32_t red, int32_t green, int32_t blue, int32_t alpha) {
    return static_cast<uint32_t>(ByteOf(red)) << 24 | static_cast<uint32_t>(ByteOf(green)) << 16 |
           static_cast<uint32_t>(ByteOf(blue)) << 8 | ByteOf(alpha);
}
// The byte of a packed colour at the shift (24 red, 16 green, 8 blue, 0 alpha) as a number.
inline float ColorByteOf(uint32_t color, uint32_t shift) { return static_cast<float>((color >> shift) & 0xFFu); }
// A point in percent of a frame (50, 50 its centre) in the frame's [-1, 1] units, and back.
inline Vector2 PercentToUnitPoint(float x, float y) {
    return Vector2(x * kPercentToUnit - 1.0f, y * kPercentToUnit - 1.0f);
}
inline Vector2 UnitToPercentPoint(const Vector2& point) {
    return Vector2(point.x * kUnitToPercent + kUnitToPercent, point.y * kUnitToPercent + kUnitToPercent);
}
// A volume byte (0..255) as 0..1, held there (NaN gives 0).
inline float VolumeOf(float number) { return ClampScriptUnit(number * kByteToUnit); }
// A component event number (kEventTypeKeyUp 1 to kEventTypeLooseFocus 8), or 0 for any other value.
inline uint8_t EventTypeOf(int32_t type) { return type >= 1 && type <= 8 ? static_cast<uint8_t>(type) : 0; }
// The point of the component's own [-1, 1] frame on its HUD's viewport ([-1, 1], bottom left first).
Vector2 ScreenPointOf(const HUDElement& component, const Vector2& local);
// The number truncated towards zero (held in the 32-bit range, NaN 0), then its low 8 bits: 256 gives 0,
// -1 gives 255.
uint8_t ReadByte(lua_State* state, int index);
// Four byte arguments from the position on, packed red << 24 | green << 16 | blue << 8 | alpha.
uint32_t ReadColor(lua_State* state, int index);
// The four bytes of a packed colour, red first.
void PushColor(lua_State* state, uint32_t color);
// A point given in percent (x * 0.02 - 1 each).
inline Vector2 ReadPercentPoint(lua_State* state, int index) {
    return Vector2(ReadScriptNumber(state, index) * kPercentToUnit - 1.0f,
                   ReadScriptNumber(state, index + 1) * kPercentToUnit - 1.0f);
}
// A point of a [-1, 1] frame pushed as two percents (v * 50 + 50 each).
void PushPercentPoint(lua_State* state, const Vector2& point);
// Milliseconds in, seconds out; 0 when the call passes fewer than index arguments.
float ReadOptionalFadeTime(lua_State* state, int index);

// --- Hierarchy and destruction, one routine for a script function and its native ---
// hud.setComponentContainer: a container of the container kind, of the component's own HUD, that is neither the
// component nor one of its descendants becomes its parent (true); no container takes the component out of its
// parent (true when it had one); anything else changes nothing (false), so the parent links never form a cycle
// nor cross HUDs.
bool SetContainer(HUDElement* component, HUDElement* container);
// Destroys the object through its own HUD, then makes every handle of the current AI call on an object no HUD
// holds any more (the component's children included) name nothing, so that a later use reads a bad handle.
void DestroyAndForget(HUDElement* component);
void DestroyAndForget(HUDAction* action);
void DestroyAndForget(HUDTimer* timer);
// hud.setListItemChildAt: the child (null empties the cell) goes into a cell of an existing item and of an existing
// column of the list (true); an item or a column at or past its count, a negative one included, changes and
// allocates nothing (false).
bool SetListItemChild(HUDElement* list, uint32_t item, uint32_t column, HUDElement* child);

// --- Resources named by scripts ---
// The name qualified by the folders of the running AI model.
String QualifiedName(const char* name);
// The resource of that type and qualified name from the factory (one reference for the caller), or null.
Resource* GetQualifiedResource(uint32_t type, const char* name);
// A resource's name, or the empty string for none.
void PushResourceName(lua_State* state, const Resource* resource);
// Gives back one reference on the resource.
void ReleaseResource(Resource* resource);
// What a name given to a resource setter did.
enum NamedResourceResult { kNamedResourceCleared, kNamedResourceInstalled, kNamedResourceMissing };
// A missing or empty name installs null (cleared); else the resource of that type and qualified name is installed
// when the factory has it (install takes its own reference; the caller's is released), and nothing happens when
// it does not (missing).
template <typename Install>
NamedResourceResult InstallNamedResource(uint32_t type, const char* name, Install install) {
    if (name == nullptr || name[0] == '\0') {
        install(nullptr);
        return kNamedResourceCleared;
    }
    Resource* resource = GetQualifiedResource(type, name);
    if (resource == nullptr) return kNamedResourceMissing;
    install(resource);
    ReleaseResource(resource);
    return kNamedResourceInstalled;
}
// The same through a holder's setter of the resource's class: true when the name cleared or set.
template <typename Holder, typename Stored>
bool InstallNamed(uint32_t type, const char* name, Holder& holder, void (Holder::*set)(Stored*)) {
    return InstallNamedResource(type, name, [&holder, set](Resource* resource) {
               (holder.*set)(static_cast<Stored*>(resource));
           }) != kNamedResourceMissing;
}

// --- Routines a script function and its native share (the natives in AIScriptAPI_HUD_Native*.cpp) ---
//
// The values a routine reads by position come from a script's stack (ScriptValues) or a plug-in's argument array
// (HUDNative::Call): both answer Type, Boolean, Number, Text and RegistryHandle for a position.

class ScriptValues {
public:
    explicit ScriptValues(lua_State* state) : m_state(state) {}
    uint32_t GetArgumentCount() const { return static_cast<uint32_t>(lua_gettop(m_state)); }
    ScriptArgumentType Type(uint32_t position) const { return GetScriptArgumentType(m_state, Index(position)); }
    bool Boolean(uint32_t position) const { return ReadScriptBoolean(m_state, Index(position)); }
    float Number(uint32_t position) const { return ReadScriptNumber(m_state, Index(position)); }
    const char* Text(uint32_t position) const { return ReadScriptString(m_state, Index(position)); }
    uint32_t RegistryHandle(uint32_t position) const { return RegistryHandleArgument(m_state, Index(position)); }

private:
    static int Index(uint32_t position) { return static_cast<int>(position); }
    lua_State* m_state;
};

// The registry handle of an object of one of the kinds RegistryHandleArgument takes (a HUD object only while a
// user's HUD holds it); 0 for any other kind.
uint32_t RegistryHandleOf(uint32_t kind, void* object);

// The component, action or timer of a tag (same length, same bytes); null for no HUD or no tag.
inline HUDElement* ComponentByTag(const HUDTree* tree, const char* tag) {
    return tree != nullptr && tag != nullptr ? tree->GetComponent(tag) : nullptr;
}
inline HUDAction* ActionByTag(const HUDTree* tree, const char* tag) {
    return tree != nullptr && tag != nullptr ? tree->GetAction(tag) : nullptr;
}
inline HUDTimer* TimerByTag(const HUDTree* tree, const char* tag) {
    return tree != nullptr && tag != nullptr ? tree->GetTimer(tag) : nullptr;
}
// The action of the tag for the running-action functions (callAction, stopAction ...): no tag is looked up as the
// empty one; none found logs "hud.<function> : action '<tag>' not found".
HUDAction* FindTaggedAction(HUDTree& tree, const char* tag, const char* function);

// hud.callAction once its action is found. A running action answers false with "hud.callAction : action '%s'
// already running" and keeps its arguments; else its call arguments are reset, then filled in order from the
// values from the position on: booleans, numbers and strings; any other value, and any value once the four
// slots are full, is dropped with "Unsupported argument type". Then the tree starts it (false when it refuses).
bool BeginActionCall(HUDTree& tree, HUDAction& action, const char* tag);
void LogUnsupportedCallArgument();
template <typename Values>
bool CallAction(HUDTree& tree, HUDAction& action, const char* tag, const Values& values, uint32_t first) {
    if (!BeginActionCall(tree, action, tag)) return false;
    for (uint32_t position = first; position <= values.GetArgumentCount(); ++position) {
        bool isStored = false;
        switch (values.Type(position)) {
            case kScriptArgumentBoolean:
                isStored = action.AddBooleanCallArgument(values.Boolean(position));
                break;
            case kScriptArgumentNumber:
                isStored = action.AddNumberCallArgument(values.Number(position));
                break;
            case kScriptArgumentString:
                isStored = action.AddStringCallArgument(values.Text(position));
                break;
            default:
                break;
        }
        if (!isStored) LogUnsupportedCallArgument();
    }
    return tree.CallAction(&action);
}

// hud.pushActionCommandArgument's value, appended to the action's open command by its type: a boolean, a number, a
// string, a handle as the registry handle of what it names (0 for a bad handle), nil or any other value as the
// handle 0. With no command open the action logs "HUD : Trying to push an argument into a locked action...".
template <typename Values>
void PushCommandArgument(HUDAction& action, const Values& values, uint32_t position) {
    switch (values.Type(position)) {
        case kScriptArgumentBoolean:
            action.PushBooleanArgument(values.Boolean(position));
            break;
        case kScriptArgumentNumber:
            action.PushNumberArgument(values.Number(position));
            break;
        case kScriptArgumentString:
            action.PushStringArgument(values.Text(position));
            break;
        case kScriptArgumentHandle:
            action.PushHandleArgument(values.RegistryHandle(position));
            break;
        default:
            action.PushHandleArgument(0);
            break;
    }
}

// Resources named by the natives and their script twins: a name with no text or no characters clears where the
// function clears; any other is qualified by the running model's folders and found by the factory, except movie
// names, which the movie player resolves itself.
// hud.newTemplateInstance: the template built in the tree under the prefix; false for no name, no such template,
// or a prefix the tree refuses.
bool NewTemplateInstanceNamed(HUDTree& tree, const char* name, const char* prefix);
// hud.setComponentOffscreenOutput: a root component moves into the output of the qualified name (made on demand),
// or back to the screen for an empty name; false for a component inside a container.
bool SetOffscreenOutputNamed(HUDElement& component, const char* name);
// hud.enableOffscreenOutput: the output of the name as given; false when there is none.
bool EnableOffscreenOutputNamed(HUDTree& tree, const char* name, bool enable);
// hud.setDefaultFont, hud.setSoundBank: true when cleared or set, false (nothing changed) for a name not found.
bool SetDefaultFontNamed(HUDTree& tree, const char* name);
bool SetSoundBankNamed(HUDTree& tree, const char* name);
// The font of a component (labels, edits, checks, buttons and lists share it), its icon 1 (a label's icon, a
// check's checked icon, a slider's thumb) and its background image: true when cleared or set.
bool SetFontNamed(HUDElement& component, const char* name);
bool SetIconNamed(HUDElement& component, const char* name);
bool SetBackgroundImageNamed(HUDElement& component, const char* name);
// hud.setCheckIcons: each name as SetIconNamed takes it; true only when a texture was found and set.
bool SetCheckIconsNamed(HUDElement& component, const char* checked, const char* unchecked);
// hud.setMovieClip: the movie is removed, then the pack's movie of the name (unqualified) is made; true when it
// is, or for an empty name. hud.setMovieExternalClip: the same with a movie opened from the path as it is (a
// file outside the pack, the player's own folders rule); an empty path makes none and answers false.
bool SetMovieClipNamed(HUDElement& component, const char* name);
bool SetMovieExternalClipAt(HUDElement& component, const char* path);
// hud.setRenderMap, hud.setPixelMap: cleared for an empty name, kept for a name not found.
void SetRenderMapNamed(HUDElement& component, const char* name);
void SetPixelMapNamed(HUDElement& component, const char* name);
// hud.setListItemIconAt: true when a texture was found and set in the cell; an empty name clears it and answers
// false, as do an item at or past the count and a column at or past the list's cell column limit.
bool SetListItemIconNamed(HUDElement& list, uint32_t item, uint32_t column, const char* name);
// A list image: cleared, set or missing.
NamedResourceResult SetListImageNamed(HUDElement& list, uint32_t image, const char* name);
// The scroll bar images from the first, one name each: true when at least one was cleared or set.
template <typename Values>
bool SetListImages(HUDElement& list, uint32_t first, uint32_t count, const Values& values, uint32_t position) {
    bool isDone = false;
    for (uint32_t i = 0; i < count; ++i) {
        isDone = SetListImageNamed(list, first + i, values.Text(position + i)) != kNamedResourceMissing || isDone;
    }
    return isDone;
}
// The corner radius of a byte of hundredths: 25 is 0.25, anything from 50 on is 0.5.
inline float CornerRadiusOf(uint8_t hundredths) {
    const float radius = static_cast<float>(hundredths) * 0.01f;
    return radius < 0.5f ? radius : 0.5f;
}

// --- Fields read and written as they are, or in hundredths (percent on the script side) ---
constexpr float kHundredth = 0.01f;
template <float HUDElement::*Field>
int SetHundredthsField(lua_State* state) {
    if (HUDElement* component = ComponentArgument(state, 1)) component->*Field = ReadScriptNumber(state, 2) * kHundredth;
    return 0;
}
template <float HUDElement::*Field>
int GetHundredthsField(lua_State* state) {
    const HUDElement* component = ComponentArgument(state, 1);
    lua_pushnumber(state, component != nullptr ? component->*Field * 100.0f : 0.0f);
    return 1;
}
template <uint8_t HUDElement::*Field>
int SetByteOfField(lua_State* state) {
    if (HUDElement* component = ComponentArgument(state, 1)) component->*Field = ReadByte(state, 2);
    return 0;
}
template <uint8_t HUDElement::*Field>
int GetByteOfField(lua_State* state) {
    const HUDElement* component = ComponentArgument(state, 1);
    lua_pushnumber(state, component != nullptr ? component->*Field : 0);
    return 1;
}
template <uint32_t HUDElement::*Field>
int SetColorOfField(lua_State* state) {
    if (HUDElement* component = ComponentArgument(state, 1)) component->*Field = ReadColor(state, 2);
    return 0;
}
template <uint32_t HUDElement::*Field>
int GetColorOfField(lua_State* state) {
    const HUDElement* component = ComponentArgument(state, 1);
    PushColor(state, component != nullptr ? component->*Field : 0u);
    return 4;
}

// --- Components: creation, lookup, properties (AIScriptAPI_HUD_Components.cpp) ---
int NewComponent(lua_State* state);
int DestroyComponent(lua_State* state);
int GetComponentCount(lua_State* state);
int GetComponentAt(lua_State* state);
int GetComponent(lua_State* state);
int GetComponentTag(lua_State* state);
int GetComponentType(lua_State* state);
int CheckValidity(lua_State* state);
int SetComponentZOrder(lua_State* state);
int GetComponentZOrder(lua_State* state);
int SetComponentContainer(lua_State* state);
int GetComponentContainer(lua_State* state);
int SetComponentOrigin(lua_State* state);
int GetComponentOrigin(lua_State* state);
int SetComponentPosition(lua_State* state);
int GetComponentPosition(lua_State* state);
int SetComponentSize(lua_State* state);
int GetComponentSize(lua_State* state);
int SetComponentRotation(lua_State* state);
int GetComponentRotation(lua_State* state);
int SetComponentOpacity(lua_State* state);
int GetComponentOpacity(lua_State* state);
int SetComponentVisible(lua_State* state);
int SetComponentActive(lua_State* state);
int IsComponentVisible(lua_State* state);
int IsComponentActive(lua_State* state);
int SetComponentBackgroundImage(lua_State* state);
int GetComponentBackgroundImageName(lua_State* state);
int SetComponentBackgroundColor(lua_State* state);
int GetComponentBackgroundColor(lua_State* state);
int SetComponentForegroundColor(lua_State* state);
int GetComponentForegroundColor(lua_State* state);
int SetComponentBorderColor(lua_State* state);
int GetComponentBorderColor(lua_State* state);
int SetComponentFillMode(lua_State* state);
int GetComponentFillMode(lua_State* state);
int SetComponentBlendMode(lua_State* state);
int GetComponentBlendMode(lua_State* state);
int SetComponentShapeType(lua_State* state);
int GetComponentShapeType(lua_State* state);
int SetComponentShapeRoundRectangleCornerRadius(lua_State* state);
int GetComponentShapeRoundRectangleCornerRadius(lua_State* state);
int SetComponentShapeEllipseMinAngle(lua_State* state);
int GetComponentShapeEllipseMinAngle(lua_State* state);
int SetComponentShapeEllipseMaxAngle(lua_State* state);
int GetComponentShapeEllipseMaxAngle(lua_State* state);
int SetComponentOpacityWaveModifier(lua_State* state);
int SetComponentAspectInvariant(lua_State* state);
int IsComponentAspectInvariant(lua_State* state);
int SetComponentIgnoredByMouse(lua_State* state);
int IsComponentIgnoredByMouse(lua_State* state);
int SetComponentAdjustedToNearestPixels(lua_State* state);
int AddComponentEventHandler(lua_State* state);
int RemoveComponentEventHandler(lua_State* state);
int GetComponentScreenSpaceCenter(lua_State* state);
int GetComponentScreenSpaceBottomLeftCorner(lua_State* state);
int GetComponentScreenSpaceTopLeftCorner(lua_State* state);
int GetComponentScreenSpaceBottomRightCorner(lua_State* state);
int GetComponentScreenSpaceTopRightCorner(lua_State* state);
int MatchComponentScreenSpaceCenter(lua_State* state);
int MatchComponentScreenSpaceBottomLeftCorner(lua_State* state);
int MatchComponentScreenSpaceTopLeftCorner(lua_State* state);
int MatchComponentScreenSpaceBottomRightCorner(lua_State* state);
int MatchComponentScreenSpaceTopRightCorner(lua_State* state);
int SetComponentBackgroundImageUVOffset(lua_State* state);
int GetComponentBackgroundImageUVOffset(lua_State* state);
int SetComponentBackgroundImageUVScale(lua_State* state);
int GetComponentBackgroundImageUVScale(lua_State* state);
int SetComponentBackgroundImageAddressingMode(lua_State* state);
int GetComponentBackgroundImageAddressingMode(lua_State* state);
int SetComponentBackgroundImageFilteringMode(lua_State* state);
int GetComponentBackgroundImageFilteringMode(lua_State* state);
int GetContainerChildCount(lua_State* state);
int GetContainerChildAt(lua_State* state);
int SetContainerClipChildren(lua_State* state);
int GetContainerClipChildren(lua_State* state);

// --- Actions, action commands, timers and templates (AIScriptAPI_HUD_Actions.cpp) ---
int NewTemplateInstance(lua_State* state);
int DestroyTemplateInstance(lua_State* state);
int NewAction(lua_State* state);
int NewTimer(lua_State* state);
int DestroyAction(lua_State* state);
int DestroyTimer(lua_State* state);
int GetActionCount(lua_State* state);
int GetTimerCount(lua_State* state);
int GetActionAt(lua_State* state);
int GetTimerAt(lua_State* state);
int GetAction(lua_State* state);
int GetTimer(lua_State* state);
int GetActionTag(lua_State* state);
int GetTimerTag(lua_State* state);
int SetInitialAction(lua_State* state);
int BeginActionCommand(lua_State* state);
int PushActionCommandArgument(lua_State* state);
int PushActionCommandRuntimeArgument(lua_State* state);
int EndActionCommand(lua_State* state);
int SetTimerOnTickAction(lua_State* state);
int SetTimerTickTime(lua_State* state);
int StartTimer(lua_State* state);
int StopTimer(lua_State* state);
int CallAction(lua_State* state);
int StopAction(lua_State* state);
int PauseAction(lua_State* state);
int ResumeAction(lua_State* state);
int FinishAction(lua_State* state);
int IsActionRunning(lua_State* state);
int IsActionPaused(lua_State* state);
int StopAllActions(lua_State* state);
int PauseAllActions(lua_State* state);
int ResumeAllActions(lua_State* state);
int FinishAllActions(lua_State* state);

// --- Cursor, focus, sounds, movies, maps, outputs and defaults (AIScriptAPI_HUD_Media.cpp) ---
int SetCursorVisible(lua_State* state);
int SetCursorPosition(lua_State* state);
int GetCursorPosition(lua_State* state);
int ForceCursorShape(lua_State* state);
int GetUnderCursorComponent(lua_State* state);
int GetComponentAtPoint(lua_State* state);
int SetFocus(lua_State* state);
int KillFocus(lua_State* state);
int GetFocusedComponent(lua_State* state);
int EnterModalMode(lua_State* state);
int LeaveModalMode(lua_State* state);
int SetSoundBank(lua_State* state);
int GetSoundBankName(lua_State* state);
int GetSoundName(lua_State* state);
int PlaySound(lua_State* state);
int PauseSound(lua_State* state);
int ResumeSound(lua_State* state);
int StopSound(lua_State* state);
int StopAllSounds(lua_State* state);
int SetSoundVolume(lua_State* state);
int GetSoundPlaybackProgress(lua_State* state);
int IsSoundPlaying(lua_State* state);
int IsSoundPaused(lua_State* state);
int SetMovieClip(lua_State* state);
int SetMovieExternalClip(lua_State* state);
int GetMovieBufferingProgress(lua_State* state);
int GetMoviePlaybackProgress(lua_State* state);
int GetMoviePlaybackCursor(lua_State* state);
int SetMovieTransparentColor(lua_State* state);
int PlayMovie(lua_State* state);
int PauseMovie(lua_State* state);
int StopMovie(lua_State* state);
int SetRenderMap(lua_State* state);
int GetRenderMapName(lua_State* state);
int SetPixelMap(lua_State* state);
int GetPixelMapName(lua_State* state);
int GetPixelMap(lua_State* state);
int SetComponentOffscreenOutput(lua_State* state);
int EnableOffscreenOutput(lua_State* state);
int SetDefaultFont(lua_State* state);
int GetDefaultFontName(lua_State* state);
int SetDefaultTextShadowColor(lua_State* state);
int GetDefaultTextShadowColor(lua_State* state);
int SetDefaultOnClickAction(lua_State* state);
int SetDefaultOnClickedAction(lua_State* state);

// --- Texts, fonts, icons and text layout (AIScriptAPI_HUD_Texts.cpp). One function serves the label, button,
// check, edit and list forms of a property wherever the forms behave alike. ---
int SetText(lua_State* state);
int SetEditText(lua_State* state);
int GetText(lua_State* state);
int SetFont(lua_State* state);
int GetFontName(lua_State* state);
int SetLabelIcon(lua_State* state);
int SetCheckIcons(lua_State* state);
int SetTextHeight(lua_State* state);
int GetTextHeight(lua_State* state);
int SetTextLetterSpacing(lua_State* state);
int GetTextLetterSpacing(lua_State* state);
int SetTextLineSpacing(lua_State* state);
int GetTextLineSpacing(lua_State* state);
int SetTextAlignment(lua_State* state);
int GetTextAlignment(lua_State* state);
int SetTextCase(lua_State* state);
int GetTextCase(lua_State* state);
int SetTextEncoding(lua_State* state);
int SetListTextEncoding(lua_State* state);
int GetTextEncoding(lua_State* state);
int SetTextDirection(lua_State* state);
int GetTextDirection(lua_State* state);
int SetTextDisplayRange(lua_State* state);
int GetTextDisplayRange(lua_State* state);
int EnableTextAntialiasing(lua_State* state);
int IsTextAntialiasingEnabled(lua_State* state);
int GetTextTotalLineCount(lua_State* state);

// --- Edits, checks, buttons, sliders and progress bars (AIScriptAPI_HUD_Edits.cpp) ---
int SetEditTextMaxLength(lua_State* state);
int GetEditTextMaxLength(lua_State* state);
int SetEditSecure(lua_State* state);
int SetCheckState(lua_State* state);
int IsSecondaryKindFlagSet(lua_State* state);
int SetEditCursorPosition(lua_State* state);
int GetEditCursorPosition(lua_State* state);
int GetEditTextBeforeCursor(lua_State* state);
int GetEditTextAfterCursor(lua_State* state);
int SetPrimaryActionIfGiven(lua_State* state);
int SetSecondaryActionIfGiven(lua_State* state);
int SetSecondaryAction(lua_State* state);
int GetPrimaryAction(lua_State* state);
int GetSecondaryAction(lua_State* state);
int SetSliderType(lua_State* state);
int GetSliderType(lua_State* state);
int SetSliderRange(lua_State* state);
int GetSliderRange(lua_State* state);
int SetSliderValue(lua_State* state);
int GetSliderValue(lua_State* state);
int SetSliderThumbImage(lua_State* state);
int SetProgressType(lua_State* state);
int GetProgressType(lua_State* state);
int SetProgressValue(lua_State* state);
int GetProgressValue(lua_State* state);

// --- List items, columns and selection (AIScriptAPI_HUD_Lists.cpp) ---
int GetListItemCount(lua_State* state);
int AddListItem(lua_State* state);
int RemoveListItemAt(lua_State* state);
int RemoveListAllItems(lua_State* state);
int SetListItemTextAt(lua_State* state);
int GetListItemTextAt(lua_State* state);
int SetListItemIconAt(lua_State* state);
int GetListItemIconAt(lua_State* state);
int SetListItemChildAt(lua_State* state);
int GetListItemChildAt(lua_State* state);
int GetUnderCursorListItem(lua_State* state);
int GetListColumnCount(lua_State* state);
int AddListColumn(lua_State* state);
int RemoveListColumnAt(lua_State* state);
int SetListColumnTextAlignmentAt(lua_State* state);
int SetListColumnWidthAt(lua_State* state);
int GetListColumnWidthAt(lua_State* state);
int SelectListItemAt(lua_State* state);
int SelectListAllItems(lua_State* state);
int EnableListItemSelectionAt(lua_State* state);
int EnableListSelection(lua_State* state);
int EnableListSingleSelection(lua_State* state);
int EnableListSingleSelectionToggling(lua_State* state);
int GetListSelectedItemCount(lua_State* state);
int GetListSelectedItemAt(lua_State* state);
int SetListOnSelectionChangedAction(lua_State* state);

// --- List looks and scrolling (AIScriptAPI_HUD_ListViews.cpp) ---
int SetListItemsHeight(lua_State* state);
int GetListItemsHeight(lua_State* state);
int SetListItemsBackgroundImage(lua_State* state);
int GetListItemsBackgroundImageName(lua_State* state);
int SetListItemsBackgroundColor(lua_State* state);
int SetListItemsBackgroundColorOdd(lua_State* state);
int GetListItemsBackgroundColorOdd(lua_State* state);
int SetListItemsBackgroundColorEven(lua_State* state);
int GetListItemsBackgroundColorEven(lua_State* state);
int SetListItemsBackgroundImageSelected(lua_State* state);
int GetListItemsBackgroundImageSelectedName(lua_State* state);
int SetListItemsBackgroundColorSelected(lua_State* state);
int GetListItemsBackgroundColorSelected(lua_State* state);
int SetListItemsForegroundColorSelected(lua_State* state);
int GetListItemsForegroundColorSelected(lua_State* state);
int SetListTextLeftMargin(lua_State* state);
int GetListTextLeftMargin(lua_State* state);
int SetListTextRightMargin(lua_State* state);
int GetListTextRightMargin(lua_State* state);
int SetListIconsHeight(lua_State* state);
int EnableListSmoothScrolling(lua_State* state);
int EnableListFingerScrolling(lua_State* state);
int EnableListMouseWheelHandling(lua_State* state);
int SetListFingerScrollingInertia(lua_State* state);
int GetListFingerScrollingInertia(lua_State* state);
int SetListVerticalScrollPos(lua_State* state);
int GetListVerticalScrollPos(lua_State* state);
int SetListVerticalScrollBarWidth(lua_State* state);
int SetListVerticalScrollBarArrowHeight(lua_State* state);
int SetListScrollBarBackgroundColor(lua_State* state);
int SetListScrollBarForegroundColor(lua_State* state);
int SetListScrollBarArrowColor(lua_State* state);
int SetListScrollBarBackgroundImages(lua_State* state);
int SetListScrollBarForegroundImages(lua_State* state);
int SetListScrollBarArrowImages(lua_State* state);

}  // namespace HUDScript
}  // namespace EngineCore
}  // namespace Nalvora
