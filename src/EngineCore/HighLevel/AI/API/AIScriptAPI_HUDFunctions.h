// The rules every hud function shares, and the call its one body runs over (HUDCall): how the target user, the
// component, action and timer arguments are resolved, and how the caller's numbers become the HUD's bytes,
// percents, radians and packed colours. The bodies are kept by family: components in AIScriptAPI_HUD_Components.h,
// actions, timers and templates in AIScriptAPI_HUD_Actions.h, cursor, focus, sounds, movies, maps, outputs and
// defaults in AIScriptAPI_HUD_Media.h, texts, fonts and text layout in AIScriptAPI_HUD_Texts.h, edits, checks,
// buttons, sliders and progress bars in AIScriptAPI_HUD_Edits.h, and lists in AIScriptAPI_HUD_Lists.h; the routines
// they share beside them in the .cpp of the same name. The table that registers them, as script functions and as
// natives, is in AIScriptAPI_HUD.cpp.
//
// No function raises a script error or changes anything for a bad argument: each gives its default. A component,
// action or timer handle is taken only when its entry is of that kind and the object is still one of a user's
// HUD's live objects, so a handle to an object destroyed earlier in the same call names nothing. Main thread
// only (inside AI calls); nothing here allocates except where a function creates, names or pushes a string.
#pragma once

#include <cstdint>
#include <type_traits>

#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Call.h"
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
// The user's HUD; null for no user.
HUDTree* TreeOf(const GamePlayer* user);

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
// The user when it is local; null for null and for a remote user, which a hud function acts on as on none.
GamePlayer* LocalUser(GamePlayer* user);
// The user, or the current game's local player when the argument named none; then local only.
GamePlayer* LocalUserOrLocalPlayer(GamePlayer* user);
// The same, a remote user included (a native's default font reaches remote users' HUDs).
GamePlayer* UserOrLocalPlayer(GamePlayer* user);
// The kinds of handle whose object action byte code carries by its registry handle.
constexpr uint32_t kRegistryHandleKinds = ScriptHandleKinds(kAIHandleKindObject, kAIHandleKindUser,
                                                            kAIHandleKindHUDComponent, kAIHandleKindHUDAction,
                                                            kAIHandleKindHUDTimer);

// --- Number conversions (32-bit float factors) ---
constexpr float kPercentToUnit = 0.02f;
constexpr float kHundredth = 0.01f;
constexpr float kUnitToPercent = 50.0f;
constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kRadiansToDegrees = 57.29578f;
constexpr float kByteToUnit = 1.0f / 255.0f;
constexpr float kMillisecondsToSeconds = 0.001f;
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
// The sound of that number in the HUD's bank; null without a bank or such a sound.
const Resource* SoundOf(const HUDTree& tree, uint32_t number);
// The name qualified by the folders of the running AI model.
String QualifiedName(const char* name);
// The resource of that type and qualified name from the factory (one reference for the caller), or null.
Resource* GetQualifiedResource(uint32_t type, const char* name);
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

// --- The call, and routines over its values ---

// The registry handle of an object of one of the kinds kRegistryHandleKinds names (a HUD object only while a
// user's HUD holds it); 0 for any other kind.
uint32_t RegistryHandleOf(uint32_t kind, void* object);
// A resource's name; the empty text for none.
const String& ResourceNameOf(const Resource* resource);

// A script's call (ScriptCall) or a plug-in's (NativeCall) with the readers of the HUD's handles and the results
// of its kinds, so that one body over the call serves a hud function and its native.
template <class Base>
class HUDCall : public Base {
public:
    using Base::Base;
    static constexpr bool kIsScript = std::is_same<Base, ScriptCall>::value;

    HUDElement* Component(int position) const {
        return LiveComponent(this->template HandleObject<HUDElement>(position, kAIHandleKindHUDComponent));
    }
    HUDAction* Action(int position) const {
        return LiveAction(this->template HandleObject<HUDAction>(position, kAIHandleKindHUDAction));
    }
    HUDTimer* Timer(int position) const {
        return LiveTimer(this->template HandleObject<HUDTimer>(position, kAIHandleKindHUDTimer));
    }
    // The HUD of a local user; null for a bad handle or a remote user.
    HUDTree* Tree(int position) const { return TreeOf(LocalUser(this->User(position))); }
    // The same, with the game's local player standing in for a bad handle.
    HUDTree* TreeOrLocalPlayers(int position) const { return TreeOf(LocalUserOrLocalPlayer(this->User(position))); }
    // The HUD of any user, remote included, with the game's local player standing in for a bad handle.
    HUDTree* TreeOfAnyUserOrLocalPlayers(int position) const { return TreeOf(UserOrLocalPlayer(this->User(position))); }
    // The registry handle of what a handle argument names, as action byte code carries it; 0 for anything else.
    uint32_t RegistryHandle(int position) const {
        uint32_t kind = 0;
        void* object = nullptr;
        return this->HandleOfKinds(position, kRegistryHandleKinds, kind, object) ? RegistryHandleOf(kind, object) : 0;
    }
    // Four bytes from the position on, packed.
    uint32_t Color(int position) const { return this->ColorBytes(position); }
    Vector2 PercentPoint(int position) const {
        return PercentToUnitPoint(this->Number(position), this->Number(position + 1));
    }
    // Milliseconds at the position as seconds when the caller passed it, else 0.
    float OptionalFadeTime(int position) const {
        return this->GetArgumentCount() >= static_cast<uint32_t>(position)
                   ? this->Number(position) * kMillisecondsToSeconds
                   : 0.0f;
    }

    // A point of a [-1, 1] frame as two percents.
    int ReturnPoint(const Vector2& point) {
        const Vector2 percent = UnitToPercentPoint(point);
        return this->ReturnNumbers(percent.x, percent.y);
    }
    int ReturnColor(uint32_t color) {
        return this->ReturnNumbers(ColorByteOf(color, 24), ColorByteOf(color, 16), ColorByteOf(color, 8),
                                   ColorByteOf(color, 0));
    }
    int ReturnResourceName(const Resource* resource) { return this->ReturnString(ResourceNameOf(resource)); }
    // A tag as a string; nil for none.
    int ReturnTag(const char* tag) { return tag != nullptr ? this->ReturnString(tag) : this->ReturnNil(); }
    int ReturnComponent(HUDElement* component) { return this->ReturnHandle(kAIHandleKindHUDComponent, component); }
    int ReturnAction(HUDAction* action) { return this->ReturnHandle(kAIHandleKindHUDAction, action); }
    int ReturnTimer(HUDTimer* timer) { return this->ReturnHandle(kAIHandleKindHUDTimer, timer); }
};
using HUDScriptCall = HUDCall<ScriptCall>;
using HUDNativeCall = HUDCall<NativeCall>;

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

}  // namespace HUDScript
}  // namespace EngineCore
}  // namespace Nalvora
