// The script package "hud": its singleton, its function and constant tables in registration order, and the rules
// every hud function shares (users, component, action and timer arguments, number conversions, resource names).
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_HUD.h"

#include <lua.hpp>

#include "EngineCore/External/ScriptGuard.h"
#include "EngineCore/HighLevel/AI/AIModelInstance.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_HUDFunctions.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_HUD_Native.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/HUD/HUDAction.h"
#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTimer.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"

namespace Nalvora {
namespace EngineCore {
namespace HUDScript {

namespace {

// Read anew from the kernel at each call and never kept, since the current game can change or be
// absent between two script calls. The result may be null, so both users here, FindLive and
// UserOrLocalPlayer, test it before they touch a player.
const Game* CurrentGame() { return Kernel::GetInstance()->GetCurrentGame(); }

// Whether some user's HUD holds the object (found, it becomes the kind's known live object).
template <typename T, bool (HUDTree::*Has)(const T*) const>
bool FindLive(const T* object, LiveObject& known) {
    // The member function Has is a template argument, so one walk serves components, actions and
    // timers: each use names the HUDTree query that fits its type, and a query for the wrong type
    // does not compile. The search covers every player of the game, not just the local one,
    // because a handle does not say whose HUD its object belongs to.
    const Game* game = CurrentGame();
    // Without a game there are no HUDs to search, so the object counts as not live. The record is
    // left alone here, as on any other miss.
    if (game == nullptr) return false;
    // Players are asked in index order and the first HUD that holds the object ends the walk. The
    // cost grows with the number of players and with what each tree has to search, which is why
    // IsLive tries the record first. The loop relies on GetPlayerAt giving a player for each index
    // below the count, as the result is used at once.
    for (uint32_t i = 0; i < game->GetPlayerCount(); ++i) {
        // A player may have no HUD tree. Such a player is passed over and the search goes on with
        // the next one, so one missing tree does not make objects of the other players look dead.
        const HUDTree* tree = game->GetPlayerAt(i)->GetHUDTree();
        // The tree must be tested before the call, since calling a member through a null tree is
        // undefined. The brackets round tree->*Has are needed too: the call operator binds tighter
        // than ->*, so without them the line would not compile.
        if (tree != nullptr && (tree->*Has)(object)) {
            // The address and the count below form one record and must be set together. An address
            // with an older count would be searched for again on each use, and an old address with
            // a fresh count could pass for live after its object is gone.
            known.object = object;
            // The count is taken at the moment the object was seen in a tree. As long as it has
            // not moved, nothing has been freed since, so the object must still be there. This
            // holds only while HUDTree changes the count whenever it frees a component, an action
            // or a timer; a new way to free one has to do so too.
            known.freedCount = HUDTree::GetFreedObjectCount();
            // Leaves at the first hit. The record then describes this object, so a second question
            // about it with no free in between is answered by IsLive without a walk.
            return true;
        }
    }
    // A miss does not clear the record, so an earlier hit stays usable. With A recorded at count
    // 5, a failed search for B changes nothing, and the next question about A at count 5 is still
    // answered at once.
    return false;
}

// Answers from the one-entry record when it can and walks the HUDs when it cannot. Say the record
// holds A at count 7: asked about A while the count is 7, it gives true with two comparisons; once
// something is freed and the count is 8, it searches again and, if A is found, records A at 8.
// Asking about A and B in turn searches each time, as the record has room for one. Callers rule
// out null first, so null is never compared with the recorded address.
template <typename T, bool (HUDTree::*Has)(const T*) const>
bool IsLive(const T* object, LiveObject& known) {
    // Both halves must match for the short way. The address alone proves nothing after a free,
    // because the memory may be gone or in use for something else. The address is only compared
    // here, not read through, so a dangling pointer does no harm in this test. If either half
    // differs, the search on the right decides and may renew the record.
    return (object == known.object && HUDTree::GetFreedObjectCount() == known.freedCount) ||
           FindLive<T, Has>(object, known);
}

// The last action found live, used by LiveAction alone. Each kind has a record of its own because
// a hit overwrites what was there: with a shared one, a script that uses an action and a timer in
// turn would search the HUDs at every call.
LiveObject g_liveAction;
// The same for timers, used by LiveTimer alone.
LiveObject g_liveTimer;

}  // namespace

// --- Users ---

GamePlayer* LocalUser(GamePlayer* user) { return user != nullptr && user->IsLocal() ? user : nullptr; }

// Puts the local player in place of a missing user. Only null is replaced: a user that was given
// comes back as it is, local or not, so a caller that needs a local one must filter the result, as
// LocalUserOrLocalPlayer does.
GamePlayer* UserOrLocalPlayer(GamePlayer* user) {
    // A given user wins before the game is looked at, so this path works with no current game.
    if (user != nullptr) return user;
    // Reached only when no user was given.
    const Game* game = CurrentGame();
    // Null when there is no game, and whatever the game has as its local player otherwise. Callers
    // therefore have to expect null even though this is the fallback.
    return game != nullptr ? game->GetLocalPlayer() : nullptr;
}

// The fallback runs first and the local test second, and the order matters. A null user becomes
// the local player, but a remote user stays itself in the first step and is turned into null by
// the second. The other way round, a remote user would first become null and then be replaced by
// the local player, so a call meant for another user's HUD would act on the local one.
GamePlayer* LocalUserOrLocalPlayer(GamePlayer* user) { return LocalUser(UserOrLocalPlayer(user)); }

// The user named by a script argument, with no fallback: an argument that gives no user, or one
// that gives a remote user, both end as null. UserWithFallback is the form that takes the local
// player when the argument gives none. The two agree for a local user and for a remote one, and
// differ only when no user comes out of the argument.
GamePlayer* StrictUser(lua_State* state, int index) {
    // The type in angle brackets and the kind have to name the same thing. The kind tells the
    // lookup which handles to take, and the type is what the result is then used as.
    return LocalUser(GetScriptHandleObject<GamePlayer>(state, index, kAIHandleKindUser));
}

// Like StrictUser, but an argument that gives no user stands for the local player. A handle of a
// remote user is not replaced and still gives null, so the fallback never redirects a call from
// one named user to another.
GamePlayer* UserWithFallback(lua_State* state, int index) {
    // The lookup's null is passed on without a test here, because null is exactly the case
    // LocalUserOrLocalPlayer fills in.
    return LocalUserOrLocalPlayer(GetScriptHandleObject<GamePlayer>(state, index, kAIHandleKindUser));
}

// The HUD tree of the user StrictUser accepts. Null has two sources that a caller cannot tell
// apart: no local user in the argument, or a local user without a tree.
HUDTree* StrictTree(lua_State* state, int index) {
    // All rules about which users count are left to StrictUser, so a change there applies to the
    // tree form as well.
    const GamePlayer* user = StrictUser(state, index);
    // The tree itself may be null, as FindLive also allows for, so a non-null user does not
    // promise a tree.
    return user != nullptr ? user->GetHUDTree() : nullptr;
}

// The tree form of UserWithFallback. With no user in the argument it gives the local player's
// tree; with a remote user it gives null, not the local tree.
HUDTree* TreeWithFallback(lua_State* state, int index) {
    // May still be null after the fallback: for a remote user, with no current game, or when the
    // game has no local player.
    const GamePlayer* user = UserWithFallback(state, index);
    // The result needs a null test by the caller even when a user was found, for a user can be
    // without a tree.
    return user != nullptr ? user->GetHUDTree() : nullptr;
}

// --- Components, actions and timers ---

LiveObject g_liveComponent;

// The search for a component, and the step that fills g_liveComponent. Unlike the action and timer
// checks below, it does not look at the record first: each call walks the players' HUDs. A hit
// renews the record with the component and the current count of freed objects, a miss leaves it.
bool FindLiveComponent(const HUDElement* component) {
    // The query and the record belong together: HasComponent with g_liveComponent, HasAction with
    // g_liveAction, HasTimer with g_liveTimer. Mixing them would compile, since the records share
    // one type, but would make the kinds push each other out.
    return FindLive<HUDElement, &HUDTree::HasComponent>(component, g_liveComponent);
}

// Gives the action back when some user's HUD holds it, and null otherwise, so the call can be
// wrapped round a handle lookup, as ActionArgument does. The check is needed because a script can
// keep a handle after hud.destroyAction has been called on it; the pointer must not be read
// through before it has passed here.
HUDAction* LiveAction(HUDAction* action) {
    // The null test has to come first. IsLive compares the address with the record, and a record
    // that has not been filled must not be able to match a null argument.
    return action != nullptr && IsLive<HUDAction, &HUDTree::HasAction>(action, g_liveAction) ? action : nullptr;
}

// The timer form of LiveAction, with its own query and record. It covers handles that a script
// kept after hud.destroyTimer.
HUDTimer* LiveTimer(HUDTimer* timer) {
    // As for actions, null is settled before IsLive sees the pointer. A second use of the same
    // timer with no free in between costs two comparisons and no search.
    return timer != nullptr && IsLive<HUDTimer, &HUDTree::HasTimer>(timer, g_liveTimer) ? timer : nullptr;
}

// The action a script argument names, ready to use, or null. Null stands for an argument that
// gives no action and for an action no HUD holds any longer; the caller sees no difference. The
// pointer is good for the current call only and should not be stored, since a later free would
// leave it dangling with no check in its way.
HUDAction* ActionArgument(lua_State* state, int index) {
    // The lookup deals with what the argument is and LiveAction with whether the object still
    // exists. Leaving out the second step would hand freed actions to the callers.
    return LiveAction(GetScriptHandleObject<HUDAction>(state, index, kAIHandleKindHUDAction));
}

// The timer form of ActionArgument, with the same two steps and the same meaning of null. As
// there, the result should be taken again from the argument in a later call, not kept.
HUDTimer* TimerArgument(lua_State* state, int index) {
    // The kind asked for is the one PushTimer gives its handles, so a timer pushed to a script can
    // be read back here, while an action's handle carries another kind.
    return LiveTimer(GetScriptHandleObject<HUDTimer>(state, index, kAIHandleKindHUDTimer));
}

// Turns an object of a known kind into the number it is registered under, with 0 for none. The
// object arrives as an untyped pointer, so the kind is all that says what it is: a wrong kind
// would be cast without any check. HUD things are checked for life first, while scene objects and
// users are read directly, which means the caller must not pass null for those two.
uint32_t RegistryHandleOf(uint32_t kind, void* object) {
    // Each kind that kRegistryHandleKinds lets through needs a case here. One that is added there
    // alone would fall to the default and give 0 for objects that do exist.
    switch (kind) {
        // No check for life and no null test: the pointer is read straight away, so it has to be
        // one that a successful handle lookup has just given.
        case kAIHandleKindObject:
            // The cast from an untyped pointer is only valid when the pointer was made from an
            // Object. The kind of the case is what vouches for that.
            return static_cast<const Object*>(object)->GetHandle();
        // Users are treated like objects, with the pointer read at once. Whether the user is local
        // plays no part here, unlike in the user functions above, so a remote user gets its number
        // too.
        case kAIHandleKindUser:
            return static_cast<const GamePlayer*>(object)->GetHandle();
        // From here on the three HUD kinds follow one pattern: cast, ask whether some HUD still
        // holds the thing, and only then read its number.
        case kAIHandleKindHUDComponent: {
            // The cast does not read the memory, so it may be made before the check. Reading the
            // handle before the check would touch a component that may have been freed.
            const HUDElement* component = LiveComponent(static_cast<HUDElement*>(object));
            // A component that is no longer live gives 0, the same answer as an unknown kind.
            return component != nullptr ? component->GetHandle() : 0;
        }
        // Same pattern as for components. The check goes through LiveAction, so it shares the
        // action record with ActionArgument: an action just read as an argument is not searched
        // for again here.
        case kAIHandleKindHUDAction: {
            // Has to go through the checked pointer, not the raw one, for the line below to be
            // allowed to read from it.
            const HUDAction* action = LiveAction(static_cast<HUDAction*>(object));
            // An action destroyed earlier ends as 0 and not as the number it once had.
            return action != nullptr ? action->GetHandle() : 0;
        }
        // Same pattern for timers, sharing the timer record with TimerArgument.
        case kAIHandleKindHUDTimer: {
            // LiveTimer may search all players' HUDs here, when the timer is not the one last
            // found or something was freed since.
            const HUDTimer* timer = LiveTimer(static_cast<HUDTimer*>(object));
            // As with the other HUD kinds, 0 covers a timer that is gone.
            return timer != nullptr ? timer->GetHandle() : 0;
        }
        // Kinds without a number of this sort. The pointer is not touched, so any value may come
        // with an unknown kind.
        default:
            // The same 0 as for a HUD thing that is gone. A caller can tell that there is no
            // number, but not why.
            return 0;
    }
}

// The registry number of the thing a script argument names, for any of the accepted kinds at once.
// The lookup reports which kind it met, and RegistryHandleOf reads the number by that kind. The
// result is 0 when the argument is not an accepted handle and also when it names a HUD thing that
// no longer exists, so 0 should be treated as no object.
uint32_t RegistryHandleArgument(lua_State* state, int index) {
    // Filled in by the lookup. Its value matters only when the lookup gives true.
    uint32_t kind = 0;
    // Filled together with the kind and only meaningful with it: the kind is what makes the
    // untyped pointer safe to cast.
    void* object = nullptr;
    // kRegistryHandleKinds is the set of kinds the lookup may accept. The test guards
    // RegistryHandleOf, which reads objects and users without a null test of its own, so the two
    // outputs must not be used when the lookup fails.
    return GetScriptHandleArgument(state, index, kRegistryHandleKinds, kind, object) ? RegistryHandleOf(kind, object)
                                                                                      : 0;
}

// Components leave for scripts through here, which keeps the kind of the handle and the type of
// the pointer in step. The parameter type is the protection: PushScriptHandle is told the kind
// separately, and a mismatch there would give a handle that is later cast to the wrong type.
void PushComponent(lua_State* state, HUDElement* component) {
    // The same kind is matched in RegistryHandleOf, where the pointer is cast back to HUDElement.
    // Changing it in one place only would break the way back.
    PushScriptHandle(state, kAIHandleKindHUDComponent, component);
}

// The kind has to stay the one ActionArgument asks for, or scripts would get action handles that
// no hud function accepts.
void PushAction(lua_State* state, HUDAction* action) { PushScriptHandle(state, kAIHandleKindHUDAction, action); }

// The counterpart of TimerArgument, bound to it by the same kind.
void PushTimer(lua_State* state, HUDTimer* timer) { PushScriptHandle(state, kAIHandleKindHUDTimer, timer); }

// Pushes one value in either case, so a function that returns a tag can always report one result.
// A missing tag becomes nil and an empty tag the empty string, so a script can tell them apart.
// PushResourceName differs: it gives the empty string where there is nothing.
void PushTag(lua_State* state, const char* tag) {
    // Only a null pointer counts as no tag; the text is not looked at, so a tag of no characters
    // takes the first branch.
    if (tag != nullptr) {
        // Lua makes its own copy of the text, so the tag may change or its owner be destroyed
        // afterwards without harm to the script's value. The text ends at its first zero byte.
        lua_pushstring(state, tag);
    } else {
        // The nil is pushed, not left out: with nothing pushed, a function that reports one result
        // would return whatever lies on top of the stack, such as its last argument.
        lua_pushnil(state);
    }
}

// --- Number conversions ---

uint8_t ReadByte(lua_State* state, int index) { return ByteOf(ReadScriptInteger(state, index)); }

// Reads four arguments in a row, starting at index, into one packed colour. For a setter called
// with hComponent, nRed, nGreen, nBlue, nAlpha the index is 2 and the parts come from positions 2
// to 5. There is no test of how many arguments were given; what a missing one counts as is up to
// ReadScriptInteger. PushColor is the way back.
uint32_t ReadColor(lua_State* state, int index) {
    // C++ leaves open in which order these four reads run. That does no harm, because each names
    // its own position and none depends on another. Rewriting them with a position that is counted
    // up inside the call would bring in that dependence. How a part is brought into a byte is
    // decided in PackColor, so every hud colour follows one rule.
    return PackColor(ReadScriptInteger(state, index), ReadScriptInteger(state, index + 1),
                     ReadScriptInteger(state, index + 2), ReadScriptInteger(state, index + 3));
}

// Pushes the four parts of a packed colour as separate numbers, the part at the highest shift
// first, so that a script receives them in the order the function table lists: nRed, nGreen,
// nBlue, nAlpha. The caller has to report four results. It makes no stack check of its own.
void PushColor(lua_State* state, uint32_t color) {
    // The shift runs through 24, 16, 8 and 0. It starts at 32 and is lowered inside the body
    // because it is unsigned: a usual countdown that tests for shift >= 0 would never end, as 0
    // minus 8 wraps round to a huge number. Here the test comes after the round with shift 0 and
    // stops the loop there.
    for (uint32_t shift = 32; shift != 0;) {
        // Must come before the use below. The starting value 32 is only a bound and not a valid
        // shift, as shifting a 32-bit value by 32 is undefined in C++.
        shift -= 8;
        // Four rounds, so four numbers on the stack. For 0x11223344 the shifts pick out 0x11,
        // 0x22, 0x33 and 0x44 in turn, and the script gets 17, 34, 51 and 68. The last one, the
        // part at shift 0, ends on top.
        lua_pushnumber(state, ColorByteOf(color, shift));
    }
}

// Gives a script a point in the percent scale that hud functions use, from one held in the
// engine's unit scale. Pushes two values, so the caller must report two results. The point itself
// is not changed.
void PushPercentPoint(lua_State* state, const Vector2& point) {
    // Converted once as a whole and then pushed in parts, so both numbers come from the same
    // conversion, and the rule for the scale stays in UnitToPercentPoint.
    const Vector2 percent = UnitToPercentPoint(point);
    // x goes first because Lua hands results over in the order they were pushed: in the script,
    // the first variable of the assignment receives this one.
    lua_pushnumber(state, percent.x);
    // Ends on top of the stack and so becomes the second result.
    lua_pushnumber(state, percent.y);
}

// Reads a fade time that scripts may leave out, given in milliseconds and handed on in seconds.
// The sound functions list it as nFadeTime = 0 and always as the last argument, which is what
// makes a test by argument count possible. The index is the position it would have in that
// function: 5 for playSound, 3 for pauseSound, 2 for stopAllSounds.
float ReadOptionalFadeTime(lua_State* state, int index) {
    // For playSound, with index 5, a call with four arguments has a top of 4 and gives 0, so no
    // fade; a fifth argument of 250 goes on as 0.25 seconds. The test counts arguments and does
    // not look at their type, so a nil written out in that place counts as given and is left to
    // ReadScriptNumber. Negative times are not held back here.
    return lua_gettop(state) >= index ? ReadScriptNumber(state, index) * kMillisecondsToSeconds : 0.0f;
}

// --- Resources named by scripts ---

String QualifiedName(const char* name) {
    // The AI model instance whose script is running at the moment, so the same name can lead to
    // different resources depending on which model asks. There may be none, which the next line
    // allows for. As the result depends on this, a qualified name should not be worked out ahead
    // and reused for another model.
    const AIModelInstance* instance = AIModelInstance::GetCurrent();
    // Without an instance the name is qualified with no model; the null goes on to
    // QualifyResourceName, which holds the naming rule. The name is used here without a null test,
    // as GetQualifiedResource has ruled out null and empty names before it calls this; other
    // callers have to do the same.
    return QualifyResourceName(String(name), instance != nullptr ? instance->GetModel() : nullptr);
}

// Finds a resource of the given type by the name a script used, after the name has been qualified
// for the running model. Null means there was no factory, no usable name or nothing the factory
// could give, and callers cannot tell these apart. The type must fit what the caller casts the
// result to, since only a plain Resource comes back.
Resource* GetQualifiedResource(uint32_t type, const char* name) {
    // Asked for at each call and tested, because hud functions must stay harmless while no factory
    // exists.
    ResourceFactory* factory = GetResourceFactory();
    // The order of the tests matters: the first character may be read only once the pointer is
    // known not to be null. An empty name is stopped here, before qualifying, because adding a
    // model's prefix to it could turn it into a name that is no longer empty and send a pointless
    // request to the factory.
    if (factory == nullptr || name == nullptr || name[0] == '\0') return nullptr;
    // The factory sees only the qualified name, never the text as the script wrote it. The
    // temporary string lives until the end of this statement, so it is there for the whole of the
    // call.
    return factory->GetResource(type, QualifiedName(name));
}

// Does not accept null: the resource is used without a test. A result of GetQualifiedResource may
// be null and has to be tested before it is passed here. After the call the caller should no
// longer use its pointer, as the release may have been the last one.
void ReleaseResource(Resource* resource) { resource->Release(); }

// Pushes one string in either case, so a getter built on it can always report one result. No
// resource gives the empty string and not nil, so a script can join or compare the result without
// a test for nil. The name pushed is the resource's own, which can differ from what the script
// passed to the setter, since that was qualified on the way in.
void PushResourceName(lua_State* state, const Resource* resource) {
    // The one place where a component without, say, a background image is told from one that has
    // it. Getters can therefore hand over their pointer untested.
    if (resource != nullptr) {
        // Goes through PushScriptString because the name is an engine String and not a plain C
        // string as in PushTag.
        PushScriptString(state, resource->GetName());
    } else {
        // Must push something: without this branch the function that reports one result would
        // return an argument still lying on the stack. A script cannot tell this from a resource
        // whose name is empty.
        lua_pushstring(state, "");
    }
}

}  // namespace HUDScript

namespace {

using namespace HUDScript;

// The deprecated default setters and the colour defaults: they read nothing and change nothing.
int NoEffect(lua_State*) { return 0; }
// Registered as setComponentPositionUnits, so that scripts which call it go on running; a missing
// entry would be a call of nil and stop the script with an error. It returns 0, the number of
// results, so using its value in a script gives nil. Positions are not affected by it.
int PositionUnitsNoEffect(lua_State*) { return 0; }
// The same for setComponentSizeUnits. The constants kUnitTypePercents and kUnitTypePixels are
// still registered as values to pass, but nothing is read from the arguments here.
int SizeUnitsNoEffect(lua_State*) { return 0; }
// hud.setMovieOnStopAction ( hComponent, hAction ): a movie's end starts no action.
int NoEffectOnMovieStop(lua_State*) { return 0; }

// Wraps a hud function in the guard every script function of this package goes through. The
// function is a template argument and not a stored value because Lua calls a plain C function with
// nothing but its state: each wrapped function needs an entry point of its own that knows its
// target. Names registered with the same target share one: setLabelText, setCheckText and
// setButtonText all use the one made for SetText. Functions of the wrong form are refused at
// compile time, so a new row cannot skip this by mistake.
template <int (*Function)(lua_State*)>
constexpr lua_CFunction Guarded = GuardedScriptFunction<Function>;

// In registration order.
const ScriptAPIFunction kFunctions[] = {
    {"checkValidity", Guarded<CheckValidity>, "bOK", "hUser", "", 1},
    {"newTemplateInstance", Guarded<NewTemplateInstance>, "bOK", "hUser, sTemplate, sPrefix", "", 0},
    {"destroyTemplateInstance", Guarded<DestroyTemplateInstance>, "", "hUser, sPrefix", "", 0},
    {"newComponent", Guarded<NewComponent>, "hComponent", "hUser, kType, sOptionalTag", "", 0},
    {"newAction", Guarded<NewAction>, "hAction", "hUser, sOptionalTag", "", 0},
    {"newTimer", Guarded<NewTimer>, "hTimer", "hUser, sOptionalTag", "", 0},
    {"destroyComponent", Guarded<DestroyComponent>, "", "hComponent", "", 0},
    {"destroyAction", Guarded<DestroyAction>, "", "hAction", "", 0},
    {"destroyTimer", Guarded<DestroyTimer>, "", "hTimer", "", 0},
    {"getComponentCount", Guarded<GetComponentCount>, "nCount", "hUser", "", 0},
    {"getActionCount", Guarded<GetActionCount>, "nCount", "hUser", "", 0},
    {"getTimerCount", Guarded<GetTimerCount>, "nCount", "hUser", "", 0},
    {"getComponentAt", Guarded<GetComponentAt>, "hComponent", "hUser, nIndex", "", 0},
    {"getActionAt", Guarded<GetActionAt>, "hAction", "hUser, nIndex", "", 0},
    {"getTimerAt", Guarded<GetTimerAt>, "hTimer", "hUser, nIndex", "", 0},
    {"setInitialAction", Guarded<SetInitialAction>, "", "hUser, hAction", "", 1},
    {"setDefaultFont", Guarded<SetDefaultFont>, "bOK", "hUser, sFont", "", 0},
    {"getDefaultFontName", Guarded<GetDefaultFontName>, "sFont", "hUser", "", 0},
    {"setDefaultTextShadowColor", Guarded<SetDefaultTextShadowColor>, "", "hUser, nRed, nGreen, nBlue, nAlpha", "", 0},
    {"getDefaultTextShadowColor", Guarded<GetDefaultTextShadowColor>, "nRed, nGreen, nBlue, nAlpha", "hUser", "", 0},
    {"getComponent", Guarded<GetComponent>, "hComponent", "hUser, sTag", "", 0},
    {"getAction", Guarded<GetAction>, "hAction", "hUser, sTag", "", 0},
    {"getTimer", Guarded<GetTimer>, "hTimer", "hUser, sTag", "", 0},
    {"setFocus", Guarded<SetFocus>, "bOK", "hComponent", "", 0},
    {"killFocus", Guarded<KillFocus>, "bOK", "hUser", "", 0},
    {"setSoundBank", Guarded<SetSoundBank>, "bOK", "hUser, sSoundBank", "", 0},
    {"getSoundBankName", Guarded<GetSoundBankName>, "sSoundBank", "hUser", "", 0},
    {"playSound", Guarded<PlaySound>, "", "hUser, nSoundIndex, nVolume, bLoop, nFadeTime = 0", "", 0},
    {"pauseSound", Guarded<PauseSound>, "", "hUser, nSoundIndex, nFadeTime = 0", "", 0},
    {"resumeSound", Guarded<ResumeSound>, "", "hUser, nSoundIndex, nFadeTime = 0", "", 0},
    {"stopSound", Guarded<StopSound>, "", "hUser, nSoundIndex, nFadeTime = 0", "", 0},
    {"stopAllSounds", Guarded<StopAllSounds>, "", "hUser, nFadeTime = 0", "", 0},
    {"setSoundVolume", Guarded<SetSoundVolume>, "", "hUser, nSoundIndex, nVolume, nFadeTime = 0", "", 0},
    {"getSoundPlaybackProgress", Guarded<GetSoundPlaybackProgress>, "nProgress", "hUser, nSoundIndex", "", 0},
    {"isSoundPlaying", Guarded<IsSoundPlaying>, "bPlaying", "hUser, nSoundIndex", "", 0},
    {"isSoundPaused", Guarded<IsSoundPaused>, "bPaused", "hUser, nSoundIndex", "", 0},
    {"getSoundName", Guarded<GetSoundName>, "sName", "hUser, nSoundIndex", "", 0},
    {"setCursorVisible", Guarded<SetCursorVisible>, "", "hUser, bVisible", "", 0},
    {"setCursorPosition", Guarded<SetCursorPosition>, "", "hUser, nPosX, nPosY", "", 0},
    {"getCursorPosition", Guarded<GetCursorPosition>, "nPosX, nPosY", "hUser", "", 0},
    {"forceCursorShape", Guarded<ForceCursorShape>, "", "hUser, kCursorShape", "", 0},
    {"getComponentType", Guarded<GetComponentType>, "kType", "hComponent", "", 0},
    {"setComponentZOrder", Guarded<SetComponentZOrder>, "", "hComponent, nZOrder", "", 0},
    {"getComponentZOrder", Guarded<GetComponentZOrder>, "nZOrder", "hComponent", "", 0},
    {"setComponentContainer", Guarded<SetComponentContainer>, "bOK", "hComponent, hContainer", "", 0},
    {"getComponentContainer", Guarded<GetComponentContainer>, "hContainer", "hComponent", "", 0},
    {"setComponentOrigin", Guarded<SetComponentOrigin>, "", "hComponent, kOrigin", "", 0},
    {"getComponentOrigin", Guarded<GetComponentOrigin>, "kOrigin", "hComponent", "", 0},
    {"setComponentOffscreenOutput", Guarded<SetComponentOffscreenOutput>, "bOK", "hComponent, sRenderMap", "", 0},
    {"setComponentPosition", Guarded<SetComponentPosition>, "", "hComponent, nPosX, nPosY", "", 0},
    {"getComponentPosition", Guarded<GetComponentPosition>, "nPosX, nPosY", "hComponent", "", 0},
    {"setComponentSize", Guarded<SetComponentSize>, "", "hComponent, nSizeX, nSizeY", "", 0},
    {"getComponentSize", Guarded<GetComponentSize>, "nSizeX, nSizeY", "hComponent", "", 0},
    {"setComponentRotation", Guarded<SetComponentRotation>, "", "hComponent, nAngle", "", 0},
    {"getComponentRotation", Guarded<GetComponentRotation>, "nAngle", "hComponent", "", 0},
    {"setComponentOpacity", Guarded<SetComponentOpacity>, "", "hComponent, nOpacity", "", 0},
    {"getComponentOpacity", Guarded<GetComponentOpacity>, "nOpacity", "hComponent", "", 0},
    {"setComponentVisible", Guarded<SetComponentVisible>, "", "hComponent, bVisible", "", 0},
    {"setComponentActive", Guarded<SetComponentActive>, "", "hComponent, bActive", "", 0},
    {"setComponentBackgroundImage", Guarded<SetComponentBackgroundImage>, "bOK", "hComponent, sImageName", "", 0},
    {"getComponentBackgroundImageName", Guarded<GetComponentBackgroundImageName>, "sImageName", "hComponent", "", 0},
    {"setComponentBackgroundColor", Guarded<SetComponentBackgroundColor>, "", "hComponent, nRed, nGreen, nBlue, nAlpha", "", 0},
    {"getComponentBackgroundColor", Guarded<GetComponentBackgroundColor>, "nRed, nGreen, nBlue, nAlpha", "hComponent", "", 0},
    {"setComponentForegroundColor", Guarded<SetComponentForegroundColor>, "", "hComponent, nRed, nGreen, nBlue, nAlpha", "", 0},
    {"getComponentForegroundColor", Guarded<GetComponentForegroundColor>, "nRed, nGreen, nBlue, nAlpha", "hComponent", "", 0},
    {"setComponentBorderColor", Guarded<SetComponentBorderColor>, "", "hComponent, nRed, nGreen, nBlue, nAlpha", "", 0},
    {"getComponentBorderColor", Guarded<GetComponentBorderColor>, "nRed, nGreen, nBlue, nAlpha", "hComponent", "", 0},
    {"setComponentFillMode", Guarded<SetComponentFillMode>, "", "hComponent, kFillMode", "", 0},
    {"getComponentFillMode", Guarded<GetComponentFillMode>, "kFillMode", "hComponent", "", 0},
    {"setComponentBlendMode", Guarded<SetComponentBlendMode>, "", "hComponent, kBlendMode", "", 0},
    {"getComponentBlendMode", Guarded<GetComponentBlendMode>, "kBlendMode", "hComponent", "", 0},
    {"setComponentShapeType", Guarded<SetComponentShapeType>, "", "hComponent, kShapeType", "", 0},
    {"getComponentShapeType", Guarded<GetComponentShapeType>, "kShapeType", "hComponent", "", 0},
    {"setComponentShapeRoundRectangleCornerRadius", Guarded<SetComponentShapeRoundRectangleCornerRadius>, "", "hComponent, nRadius", "", 0},
    {"getComponentShapeRoundRectangleCornerRadius", Guarded<GetComponentShapeRoundRectangleCornerRadius>, "nRadius", "hComponent", "", 0},
    {"setComponentShapeEllipseMinAngle", Guarded<SetComponentShapeEllipseMinAngle>, "", "hComponent, nAngle", "", 0},
    {"getComponentShapeEllipseMinAngle", Guarded<GetComponentShapeEllipseMinAngle>, "nAngle", "hComponent", "", 0},
    {"setComponentShapeEllipseMaxAngle", Guarded<SetComponentShapeEllipseMaxAngle>, "", "hComponent, nAngle", "", 0},
    {"getComponentShapeEllipseMaxAngle", Guarded<GetComponentShapeEllipseMaxAngle>, "nAngle", "hComponent", "", 0},
    {"setComponentOpacityWaveModifier", Guarded<SetComponentOpacityWaveModifier>, "", "hComponent, kWaveType, nWaveBase, nWaveAmplitude, nWavePhase, nWaveFrequency", "", 0},
    {"setComponentAspectInvariant", Guarded<SetComponentAspectInvariant>, "", "hComponent, bInvariant", "", 0},
    {"isComponentAspectInvariant", Guarded<IsComponentAspectInvariant>, "bInvariant", "hComponent", "", 0},
    {"setComponentIgnoredByMouse", Guarded<SetComponentIgnoredByMouse>, "", "hComponent, bIgnored", "", 0},
    {"isComponentIgnoredByMouse", Guarded<IsComponentIgnoredByMouse>, "bIgnored", "hComponent", "", 0},
    {"setComponentAdjustedToNearestPixels", Guarded<SetComponentAdjustedToNearestPixels>, "", "hComponent, bAdjusted", "", 0},
    {"addComponentEventHandler", Guarded<AddComponentEventHandler>, "", "hComponent, kEventType, hAction", "", 0},
    {"removeComponentEventHandler", Guarded<RemoveComponentEventHandler>, "", "hComponent, kEventType", "", 0},
    {"getComponentScreenSpaceCenter", Guarded<GetComponentScreenSpaceCenter>, "x, y", "hComponent", "", 0},
    {"getComponentScreenSpaceBottomLeftCorner", Guarded<GetComponentScreenSpaceBottomLeftCorner>, "x, y", "hComponent", "", 0},
    {"getComponentScreenSpaceTopLeftCorner", Guarded<GetComponentScreenSpaceTopLeftCorner>, "x, y", "hComponent", "", 0},
    {"getComponentScreenSpaceBottomRightCorner", Guarded<GetComponentScreenSpaceBottomRightCorner>, "x, y", "hComponent", "", 0},
    {"getComponentScreenSpaceTopRightCorner", Guarded<GetComponentScreenSpaceTopRightCorner>, "x, y", "hComponent", "", 0},
    {"matchComponentScreenSpaceCenter", Guarded<MatchComponentScreenSpaceCenter>, "", "hComponent, hOtherComponent", "", 0},
    {"matchComponentScreenSpaceBottomLeftCorner", Guarded<MatchComponentScreenSpaceBottomLeftCorner>, "", "hComponent, hOtherComponent", "", 0},
    {"matchComponentScreenSpaceTopLeftCorner", Guarded<MatchComponentScreenSpaceTopLeftCorner>, "", "hComponent, hOtherComponent", "", 0},
    {"matchComponentScreenSpaceBottomRightCorner", Guarded<MatchComponentScreenSpaceBottomRightCorner>, "", "hComponent, hOtherComponent", "", 0},
    {"matchComponentScreenSpaceTopRightCorner", Guarded<MatchComponentScreenSpaceTopRightCorner>, "", "hComponent, hOtherComponent", "", 0},
    {"setComponentBackgroundImageUVOffset", Guarded<SetComponentBackgroundImageUVOffset>, "", "hComponent, nOffsetU, nOffsetV", "", 0},
    {"getComponentBackgroundImageUVOffset", Guarded<GetComponentBackgroundImageUVOffset>, "nOffsetU, nOffsetV", "hComponent", "", 0},
    {"setComponentBackgroundImageUVScale", Guarded<SetComponentBackgroundImageUVScale>, "", "hComponent, nScaleU, nScaleV", "", 0},
    {"getComponentBackgroundImageUVScale", Guarded<GetComponentBackgroundImageUVScale>, "nScaleU, nScaleV", "hComponent", "", 0},
    {"setComponentBackgroundImageAddressingMode", Guarded<SetComponentBackgroundImageAddressingMode>, "", "hComponent, kAddressingModeU, kAddressingModeV", "", 0},
    {"getComponentBackgroundImageAddressingMode", Guarded<GetComponentBackgroundImageAddressingMode>, "kAddressingModeU, kAddressingModeV", "hComponent", "", 0},
    {"setComponentBackgroundImageFilteringMode", Guarded<SetComponentBackgroundImageFilteringMode>, "", "hComponent, kFilteringMode", "", 0},
    {"getComponentBackgroundImageFilteringMode", Guarded<GetComponentBackgroundImageFilteringMode>, "kFilteringMode", "hComponent", "", 0},
    {"isComponentVisible", Guarded<IsComponentVisible>, "bVisible", "hComponent", "", 0},
    {"isComponentActive", Guarded<IsComponentActive>, "bActive", "hComponent", "", 0},
    {"getComponentTag", Guarded<GetComponentTag>, "sTag", "hComponent", "", 0},
    {"getActionTag", Guarded<GetActionTag>, "sTag", "hAction", "", 0},
    {"getTimerTag", Guarded<GetTimerTag>, "sTag", "hTimer", "", 0},
    {"enableOffscreenOutput", Guarded<EnableOffscreenOutput>, "bOK", "hUser, sRenderMap, bEnabled", "", 0},
    {"getContainerChildCount", Guarded<GetContainerChildCount>, "nCount", "hComponent", "", 0},
    {"getContainerChildAt", Guarded<GetContainerChildAt>, "hComponent", "hComponent, nIndex", "", 0},
    {"setContainerClipChildren", Guarded<SetContainerClipChildren>, "", "hComponent, bClip", "", 0},
    {"getContainerClipChildren", Guarded<GetContainerClipChildren>, "bClip", "hComponent", "", 0},
    {"setLabelText", Guarded<SetText>, "", "hComponent, sText", "", 0},
    {"getLabelText", Guarded<GetText>, "sText", "hComponent", "", 0},
    {"setLabelTextHeight", Guarded<SetTextHeight>, "", "hComponent, nTextHeight", "", 0},
    {"getLabelTextHeight", Guarded<GetTextHeight>, "nTextHeight", "hComponent", "", 0},
    {"setLabelTextLetterSpacing", Guarded<SetTextLetterSpacing>, "", "hComponent, nSpacing", "", 0},
    {"getLabelTextLetterSpacing", Guarded<GetTextLetterSpacing>, "nSpacing", "hComponent", "", 0},
    {"setLabelTextLineSpacing", Guarded<SetTextLineSpacing>, "", "hComponent, nSpacing", "", 0},
    {"getLabelTextLineSpacing", Guarded<GetTextLineSpacing>, "nSpacing", "hComponent", "", 0},
    {"setLabelTextAlignment", Guarded<SetTextAlignment>, "", "hComponent, kHAlignment, kVAlignment", "", 0},
    {"getLabelTextAlignment", Guarded<GetTextAlignment>, "kHAlignment, kVAlignment", "hComponent", "", 0},
    {"setLabelTextCase", Guarded<SetTextCase>, "", "hComponent, kCase", "", 0},
    {"getLabelTextCase", Guarded<GetTextCase>, "kCase", "hComponent", "", 0},
    {"setLabelTextEncoding", Guarded<SetTextEncoding>, "", "hComponent, kEncoding", "", 0},
    {"getLabelTextEncoding", Guarded<GetTextEncoding>, "kEncoding", "hComponent", "", 0},
    {"setLabelTextDirection", Guarded<SetTextDirection>, "", "hComponent, kDirection", "", 0},
    {"getLabelTextDirection", Guarded<GetTextDirection>, "kDirection", "hComponent", "", 0},
    {"setLabelTextDisplayRange", Guarded<SetTextDisplayRange>, "", "hComponent, nRangeMin, nRangeMax", "", 0},
    {"getLabelTextDisplayRange", Guarded<GetTextDisplayRange>, "nRangeMin, nRangeMax", "hComponent", "", 0},
    {"setLabelIcon", Guarded<SetLabelIcon>, "bOK", "hComponent, sIconName", "", 1},
    {"setLabelFont", Guarded<SetFont>, "bOK", "hComponent, sFontName", "", 0},
    {"getLabelFontName", Guarded<GetFontName>, "sFontName", "hComponent", "", 0},
    {"enableLabelTextAntialiasing", Guarded<EnableTextAntialiasing>, "", "hComponent, bEnable", "", 0},
    {"isLabelTextAntialiasingEnabled", Guarded<IsTextAntialiasingEnabled>, "bEnabled", "hComponent", "", 0},
    {"getLabelTextTotalLineCount", Guarded<GetTextTotalLineCount>, "nCount", "hComponent", "", 0},
    {"setEditText", Guarded<SetEditText>, "", "hComponent, sText", "", 0},
    {"getEditText", Guarded<GetText>, "sText", "hComponent", "", 0},
    {"setEditTextHeight", Guarded<SetTextHeight>, "", "hComponent, nHeight", "", 0},
    {"getEditTextHeight", Guarded<GetTextHeight>, "nTextHeight", "hComponent", "", 0},
    {"setEditTextLetterSpacing", Guarded<SetTextLetterSpacing>, "", "hComponent, nSpacing", "", 0},
    {"getEditTextLetterSpacing", Guarded<GetTextLetterSpacing>, "nSpacing", "hComponent", "", 0},
    {"setEditTextLineSpacing", Guarded<SetTextLineSpacing>, "", "hComponent, nSpacing", "", 0},
    {"getEditTextLineSpacing", Guarded<GetTextLineSpacing>, "nSpacing", "hComponent", "", 0},
    {"setEditTextAlignment", Guarded<SetTextAlignment>, "", "hComponent, kHAlignment, kVAlignment", "", 0},
    {"getEditTextAlignment", Guarded<GetTextAlignment>, "kHAlignment, kVAlignment", "hComponent", "", 0},
    {"setEditTextCase", Guarded<SetTextCase>, "", "hComponent, kCase", "", 0},
    {"getEditTextCase", Guarded<GetTextCase>, "kCase", "hComponent", "", 0},
    {"setEditTextEncoding", Guarded<SetTextEncoding>, "", "hComponent, kEncoding", "", 0},
    {"getEditTextEncoding", Guarded<GetTextEncoding>, "kEncoding", "hComponent", "", 0},
    {"setEditTextDirection", Guarded<SetTextDirection>, "", "hComponent, kDirection", "", 0},
    {"getEditTextDirection", Guarded<GetTextDirection>, "kDirection", "hComponent", "", 0},
    {"setEditTextDisplayRange", Guarded<SetTextDisplayRange>, "", "hComponent, nRangeMin, nRangeMax", "", 0},
    {"getEditTextDisplayRange", Guarded<GetTextDisplayRange>, "nRangeMin, nRangeMax", "hComponent", "", 0},
    {"setEditTextMaxLength", Guarded<SetEditTextMaxLength>, "", "hComponent, nLength", "", 0},
    {"getEditTextMaxLength", Guarded<GetEditTextMaxLength>, "nLength", "hComponent", "", 0},
    {"setEditFont", Guarded<SetFont>, "bOK", "hComponent, sFontName", "", 0},
    {"getEditFontName", Guarded<GetFontName>, "sFontName", "hComponent", "", 0},
    {"setEditOnChangedAction", Guarded<SetSecondaryActionIfGiven>, "", "hComponent, hAction", "", 0},
    {"setEditSecure", Guarded<SetEditSecure>, "", "hComponent, bSecure", "", 0},
    {"isEditSecure", Guarded<IsSecondaryKindFlagSet>, "bSecure", "hComponent", "", 0},
    {"enableEditTextAntialiasing", Guarded<EnableTextAntialiasing>, "", "hComponent, bEnable", "", 0},
    {"isEditTextAntialiasingEnabled", Guarded<IsTextAntialiasingEnabled>, "bEnabled", "hComponent", "", 0},
    {"getEditTextTotalLineCount", Guarded<GetTextTotalLineCount>, "nCount", "hComponent", "", 0},
    {"setEditCursorPosition", Guarded<SetEditCursorPosition>, "", "hComponent, nPosition", "", 0},
    {"getEditCursorPosition", Guarded<GetEditCursorPosition>, "nPosition", "hComponent", "", 0},
    {"getEditTextBeforeCursor", Guarded<GetEditTextBeforeCursor>, "sText", "hComponent", "", 0},
    {"getEditTextAfterCursor", Guarded<GetEditTextAfterCursor>, "sText", "hComponent", "", 0},
    {"setCheckText", Guarded<SetText>, "", "hComponent, sText", "", 0},
    {"getCheckText", Guarded<GetText>, "sText", "hComponent", "", 0},
    {"setCheckTextHeight", Guarded<SetTextHeight>, "", "hComponent, nTextHeight", "", 0},
    {"getCheckTextHeight", Guarded<GetTextHeight>, "nTextHeight", "hComponent", "", 0},
    {"setCheckTextLetterSpacing", Guarded<SetTextLetterSpacing>, "", "hComponent, nSpacing", "", 0},
    {"getCheckTextLetterSpacing", Guarded<GetTextLetterSpacing>, "nSpacing", "hComponent", "", 0},
    {"setCheckTextLineSpacing", Guarded<SetTextLineSpacing>, "", "hComponent, nSpacing", "", 0},
    {"getCheckTextLineSpacing", Guarded<GetTextLineSpacing>, "nSpacing", "hComponent", "", 0},
    {"setCheckTextAlignment", Guarded<SetTextAlignment>, "", "hComponent, kHAlignment, kVAlignment", "", 0},
    {"getCheckTextAlignment", Guarded<GetTextAlignment>, "kHAlignment, kVAlignment", "hComponent", "", 0},
    {"setCheckTextCase", Guarded<SetTextCase>, "", "hComponent, kCase", "", 0},
    {"getCheckTextCase", Guarded<GetTextCase>, "kCase", "hComponent", "", 0},
    {"setCheckTextEncoding", Guarded<SetTextEncoding>, "", "hComponent, kEncoding", "", 0},
    {"getCheckTextEncoding", Guarded<GetTextEncoding>, "kEncoding", "hComponent", "", 0},
    {"setCheckTextDirection", Guarded<SetTextDirection>, "", "hComponent, kDirection", "", 0},
    {"getCheckTextDirection", Guarded<GetTextDirection>, "kDirection", "hComponent", "", 0},
    {"setCheckIcons", Guarded<SetCheckIcons>, "bOK", "hComponent, sCheckedIconName, sUncheckedIconName", "", 0},
    {"setCheckFont", Guarded<SetFont>, "bOK", "hComponent, sFontName", "", 0},
    {"getCheckFontName", Guarded<GetFontName>, "sFontName", "hComponent", "", 0},
    {"setCheckOnCheckedAction", Guarded<SetPrimaryActionIfGiven>, "", "hComponent, hAction", "", 0},
    {"setCheckOnUncheckedAction", Guarded<SetSecondaryActionIfGiven>, "", "hComponent, hAction", "", 0},
    {"getCheckState", Guarded<IsSecondaryKindFlagSet>, "bChecked", "hComponent", "", 0},
    {"setCheckState", Guarded<SetCheckState>, "", "hComponent, bChecked", "", 0},
    {"enableCheckTextAntialiasing", Guarded<EnableTextAntialiasing>, "", "hComponent, bEnable", "", 0},
    {"isCheckTextAntialiasingEnabled", Guarded<IsTextAntialiasingEnabled>, "bEnabled", "hComponent", "", 0},
    {"getCheckTextTotalLineCount", Guarded<GetTextTotalLineCount>, "nCount", "hComponent", "", 0},
    {"setButtonText", Guarded<SetText>, "", "hComponent, sText", "", 0},
    {"getButtonText", Guarded<GetText>, "sText", "hComponent", "", 0},
    {"setButtonTextHeight", Guarded<SetTextHeight>, "", "hComponent, nTextHeight", "", 0},
    {"getButtonTextHeight", Guarded<GetTextHeight>, "nTextHeight", "hComponent", "", 0},
    {"setButtonTextLetterSpacing", Guarded<SetTextLetterSpacing>, "", "hComponent, nSpacing", "", 0},
    {"getButtonTextLetterSpacing", Guarded<GetTextLetterSpacing>, "nSpacing", "hComponent", "", 0},
    {"setButtonTextLineSpacing", Guarded<SetTextLineSpacing>, "", "hComponent, nSpacing", "", 0},
    {"getButtonTextLineSpacing", Guarded<GetTextLineSpacing>, "nSpacing", "hComponent", "", 0},
    {"setButtonTextAlignment", Guarded<SetTextAlignment>, "", "hComponent, kHAlignment, kVAlignment", "", 0},
    {"getButtonTextAlignment", Guarded<GetTextAlignment>, "kHAlignment, kVAlignment", "hComponent", "", 0},
    {"setButtonTextCase", Guarded<SetTextCase>, "", "hComponent, kCase", "", 0},
    {"getButtonTextCase", Guarded<GetTextCase>, "kCase", "hComponent", "", 0},
    {"setButtonTextEncoding", Guarded<SetTextEncoding>, "", "hComponent, kEncoding", "", 0},
    {"getButtonTextEncoding", Guarded<GetTextEncoding>, "kEncoding", "hComponent", "", 0},
    {"setButtonTextDirection", Guarded<SetTextDirection>, "", "hComponent, kDirection", "", 0},
    {"getButtonTextDirection", Guarded<GetTextDirection>, "kDirection", "hComponent", "", 0},
    {"setButtonFont", Guarded<SetFont>, "bOK", "hComponent, sFontName", "", 0},
    {"getButtonFontName", Guarded<GetFontName>, "sFontName", "hComponent", "", 0},
    {"setButtonOnClickAction", Guarded<SetPrimaryActionIfGiven>, "", "hComponent, hAction", "", 0},
    {"setButtonOnClickedAction", Guarded<SetSecondaryActionIfGiven>, "", "hComponent, hAction", "", 0},
    {"getButtonOnClickAction", Guarded<GetPrimaryAction>, "hAction", "hComponent", "", 0},
    {"getButtonOnClickedAction", Guarded<GetSecondaryAction>, "hAction", "hComponent", "", 0},
    {"enableButtonTextAntialiasing", Guarded<EnableTextAntialiasing>, "", "hComponent, bEnable", "", 0},
    {"isButtonTextAntialiasingEnabled", Guarded<IsTextAntialiasingEnabled>, "bEnabled", "hComponent", "", 0},
    {"getButtonTextTotalLineCount", Guarded<GetTextTotalLineCount>, "nCount", "hComponent", "", 0},
    {"setMovieClip", Guarded<SetMovieClip>, "bOK", "hComponent, sMovieName", "", 0},
    {"setMovieExternalClip", Guarded<SetMovieExternalClip>, "bOK", "hComponent, sMoviePath", "", 0},
    {"setMovieOnStopAction", Guarded<NoEffectOnMovieStop>, "", "hComponent, hAction", "", 1},
    {"getMovieBufferingProgress", Guarded<GetMovieBufferingProgress>, "nProgress", "hComponent", "", 0},
    {"getMoviePlaybackProgress", Guarded<GetMoviePlaybackProgress>, "nProgress", "hComponent", "", 0},
    {"getMoviePlaybackCursor", Guarded<GetMoviePlaybackCursor>, "nCursor", "hComponent", "", 0},
    {"setMovieTransparentColor", Guarded<SetMovieTransparentColor>, "", "hComponent, nRed, nGreen, nBlue, nTolerance", "", 0},
    {"playMovie", Guarded<PlayMovie>, "", "hComponent", "", 0},
    {"pauseMovie", Guarded<PauseMovie>, "", "hComponent", "", 0},
    {"stopMovie", Guarded<StopMovie>, "", "hComponent", "", 0},
    {"setRenderMap", Guarded<SetRenderMap>, "bOK", "hComponent, sRenderMap", "", 0},
    {"getRenderMapName", Guarded<GetRenderMapName>, "sRenderMap", "hComponent", "", 0},
    {"setPixelMap", Guarded<SetPixelMap>, "bOK", "hComponent, sPixelMap", "", 0},
    {"getPixelMapName", Guarded<GetPixelMapName>, "sPixelMap", "hComponent", "", 0},
    {"getPixelMap", Guarded<GetPixelMap>, "hPixelMap", "hComponent", "", 0},
    {"setProgressValue", Guarded<SetProgressValue>, "", "hComponent, nValue", "", 0},
    {"getProgressValue", Guarded<GetProgressValue>, "nValue", "hComponent", "", 0},
    {"setProgressType", Guarded<SetProgressType>, "", "hComponent, kType", "", 0},
    {"getProgressType", Guarded<GetProgressType>, "kType", "hComponent", "", 0},
    {"getListItemCount", Guarded<GetListItemCount>, "nCount", "hComponent", "", 0},
    {"addListItem", Guarded<AddListItem>, "nIndex", "hComponent, sText", "", 0},
    {"removeListItemAt", Guarded<RemoveListItemAt>, "", "hComponent, nItem", "", 0},
    {"selectListItemAt", Guarded<SelectListItemAt>, "", "hComponent, nItem, bSelect", "", 0},
    {"enableListItemSelectionAt", Guarded<EnableListItemSelectionAt>, "", "hComponent, nItem, bEnable", "", 0},
    {"removeListAllItems", Guarded<RemoveListAllItems>, "", "hComponent", "", 0},
    {"selectListAllItems", Guarded<SelectListAllItems>, "", "hComponent, bSelect", "", 0},
    {"getListItemTextAt", Guarded<GetListItemTextAt>, "sText", "hComponent, nItem, nColumn", "", 0},
    {"getListItemIconAt", Guarded<GetListItemIconAt>, "sIcon", "hComponent, nItem, nColumn", "", 0},
    {"getListItemChildAt", Guarded<GetListItemChildAt>, "hChild", "hComponent, nItem, nColumn", "", 1},
    {"setListItemTextAt", Guarded<SetListItemTextAt>, "", "hComponent, nItem, nColumn, sText", "", 0},
    {"setListItemIconAt", Guarded<SetListItemIconAt>, "bOK", "hComponent, nItem, nColumn, sIcon", "", 0},
    {"setListItemChildAt", Guarded<SetListItemChildAt>, "bOK", "hComponent, nItem, nColumn, hChild", "", 0},
    {"setListItemsHeight", Guarded<SetListItemsHeight>, "", "hComponent, nHeight", "", 0},
    {"getListItemsHeight", Guarded<GetListItemsHeight>, "nHeight", "hComponent", "", 0},
    {"setListItemsBackgroundImage", Guarded<SetListItemsBackgroundImage>, "bOK", "hComponent, sImage", "", 0},
    {"getListItemsBackgroundImageName", Guarded<GetListItemsBackgroundImageName>, "sImage", "hComponent", "", 0},
    {"setListItemsBackgroundColor", Guarded<SetListItemsBackgroundColor>, "", "hComponent, nRed, nGreen, nBlue, nAlpha", "", 0},
    {"setListItemsBackgroundColorOdd", Guarded<SetListItemsBackgroundColorOdd>, "", "hComponent, nRed, nGreen, nBlue, nAlpha", "", 0},
    {"getListItemsBackgroundColorOdd", Guarded<GetListItemsBackgroundColorOdd>, "nRed, nGreen, nBlue, nAlpha", "hComponent", "", 0},
    {"setListItemsBackgroundColorEven", Guarded<SetListItemsBackgroundColorEven>, "", "hComponent, nRed, nGreen, nBlue, nAlpha", "", 0},
    {"getListItemsBackgroundColorEven", Guarded<GetListItemsBackgroundColorEven>, "nRed, nGreen, nBlue, nAlpha", "hComponent", "", 0},
    {"setListItemsBackgroundImageSelected", Guarded<SetListItemsBackgroundImageSelected>, "bOK", "hComponent, sImage", "", 0},
    {"getListItemsBackgroundImageSelectedName", Guarded<GetListItemsBackgroundImageSelectedName>, "sImage", "hComponent", "", 0},
    {"setListItemsBackgroundColorSelected", Guarded<SetListItemsBackgroundColorSelected>, "", "hComponent, nRed, nGreen, nBlue, nAlpha", "", 0},
    {"getListItemsBackgroundColorSelected", Guarded<GetListItemsBackgroundColorSelected>, "nRed, nGreen, nBlue, nAlpha", "hComponent", "", 0},
    {"setListItemsForegroundColorSelected", Guarded<SetListItemsForegroundColorSelected>, "", "hComponent, nRed, nGreen, nBlue, nAlpha", "", 0},
    {"getListItemsForegroundColorSelected", Guarded<GetListItemsForegroundColorSelected>, "nRed, nGreen, nBlue, nAlpha", "hComponent", "", 0},
    {"setListTextLeftMargin", Guarded<SetListTextLeftMargin>, "", "hComponent, nMargin", "", 0},
    {"getListTextLeftMargin", Guarded<GetListTextLeftMargin>, "nMargin", "hComponent", "", 0},
    {"setListTextRightMargin", Guarded<SetListTextRightMargin>, "", "hComponent, nMargin", "", 0},
    {"getListTextRightMargin", Guarded<GetListTextRightMargin>, "nMargin", "hComponent", "", 0},
    {"setListTextHeight", Guarded<SetTextHeight>, "", "hComponent, nHeight", "", 0},
    {"getListTextHeight", Guarded<GetTextHeight>, "nHeight", "hComponent", "", 0},
    {"setListTextLetterSpacing", Guarded<SetTextLetterSpacing>, "", "hComponent, nSpacing", "", 0},
    {"getListTextLetterSpacing", Guarded<GetTextLetterSpacing>, "nSpacing", "hComponent", "", 0},
    {"setListTextLineSpacing", Guarded<SetTextLineSpacing>, "", "hComponent, nSpacing", "", 0},
    {"getListTextLineSpacing", Guarded<GetTextLineSpacing>, "nSpacing", "hComponent", "", 0},
    {"setListTextFont", Guarded<SetFont>, "bOK", "hComponent, sFont", "", 0},
    {"getListTextFontName", Guarded<GetFontName>, "sFont", "hComponent", "", 0},
    {"setListTextCase", Guarded<SetTextCase>, "", "hComponent, kCase", "", 0},
    {"getListTextCase", Guarded<GetTextCase>, "kCase", "hComponent", "", 0},
    {"setListTextEncoding", Guarded<SetListTextEncoding>, "", "hComponent, kEncoding", "", 0},
    {"getListTextEncoding", Guarded<GetTextEncoding>, "kEncoding", "hComponent", "", 0},
    {"setListTextDirection", Guarded<SetTextDirection>, "", "hComponent, kDirection", "", 0},
    {"getListTextDirection", Guarded<GetTextDirection>, "kDirection", "hComponent", "", 0},
    {"enableListTextAntialiasing", Guarded<EnableTextAntialiasing>, "", "hComponent, bEnable", "", 0},
    {"isListTextAntialiasingEnabled", Guarded<IsTextAntialiasingEnabled>, "bEnabled", "hComponent", "", 0},
    {"setListIconsHeight", Guarded<SetListIconsHeight>, "", "hComponent, nHeight", "", 1},
    {"getListColumnCount", Guarded<GetListColumnCount>, "nCount", "hComponent", "", 0},
    {"addListColumn", Guarded<AddListColumn>, "nIndex", "hComponent", "", 0},
    {"removeListColumnAt", Guarded<RemoveListColumnAt>, "", "hComponent, nColumn", "", 1},
    {"setListColumnTextAlignmentAt", Guarded<SetListColumnTextAlignmentAt>, "", "hComponent, nColumn, kHAlignment, kVAlignment", "", 0},
    {"setListColumnWidthAt", Guarded<SetListColumnWidthAt>, "", "hComponent, nColumn, nWidth", "", 0},
    {"getListColumnWidthAt", Guarded<GetListColumnWidthAt>, "nWidth", "hComponent, nColumn", "", 0},
    {"enableListSelection", Guarded<EnableListSelection>, "", "hComponent, bEnable", "", 0},
    {"enableListSingleSelection", Guarded<EnableListSingleSelection>, "", "hComponent, bEnable", "", 0},
    {"enableListSingleSelectionToggling", Guarded<EnableListSingleSelectionToggling>, "", "hComponent, bEnable", "", 0},
    {"enableListSmoothScrolling", Guarded<EnableListSmoothScrolling>, "", "hComponent, bEnable", "", 0},
    {"enableListFingerScrolling", Guarded<EnableListFingerScrolling>, "", "hComponent, bEnable", "", 0},
    {"enableListMouseWheelHandling", Guarded<EnableListMouseWheelHandling>, "", "hComponent, bEnable", "", 0},
    {"getListSelectedItemCount", Guarded<GetListSelectedItemCount>, "nCount", "hComponent", "", 0},
    {"getListSelectedItemAt", Guarded<GetListSelectedItemAt>, "nItem", "hComponent, nIndex", "", 0},
    {"setListFingerScrollingInertia", Guarded<SetListFingerScrollingInertia>, "", "hComponent, nInertia", "", 0},
    {"getListFingerScrollingInertia", Guarded<GetListFingerScrollingInertia>, "nInertia", "hComponent", "", 0},
    {"setListVerticalScrollPos", Guarded<SetListVerticalScrollPos>, "", "hComponent, nValue", "", 0},
    {"getListVerticalScrollPos", Guarded<GetListVerticalScrollPos>, "nValue", "hComponent", "", 0},
    {"setListVerticalScrollBarWidth", Guarded<SetListVerticalScrollBarWidth>, "", "hComponent, nWidth", "", 0},
    {"setListVerticalScrollBarArrowHeight", Guarded<SetListVerticalScrollBarArrowHeight>, "", "hComponent, nHeight", "", 0},
    {"setListScrollBarBackgroundColor", Guarded<SetListScrollBarBackgroundColor>, "", "hComponent, nRed, nGreen, nBlue, nAlpha", "", 0},
    {"setListScrollBarForegroundColor", Guarded<SetListScrollBarForegroundColor>, "", "hComponent, nRed, nGreen, nBlue, nAlpha", "", 0},
    {"setListScrollBarArrowColor", Guarded<SetListScrollBarArrowColor>, "", "hComponent, nRed, nGreen, nBlue, nAlpha", "", 0},
    {"setListScrollBarBackgroundImages", Guarded<SetListScrollBarBackgroundImages>, "bOK", "hComponent, sTop, sMiddle, sBottom", "", 0},
    {"setListScrollBarForegroundImages", Guarded<SetListScrollBarForegroundImages>, "bOK", "hComponent, sTop, sMiddle, sBottom", "", 0},
    {"setListScrollBarArrowImages", Guarded<SetListScrollBarArrowImages>, "bOK", "hComponent, sTop, sBottom", "", 0},
    {"setListOnSelectionChangedAction", Guarded<SetListOnSelectionChangedAction>, "", "hComponent, hAction", "", 0},
    {"setSliderType", Guarded<SetSliderType>, "", "hComponent, kType", "", 0},
    {"getSliderType", Guarded<GetSliderType>, "kType", "hComponent", "", 0},
    {"setSliderRange", Guarded<SetSliderRange>, "", "hComponent, nRangeMin, nRangeMax", "", 0},
    {"getSliderRange", Guarded<GetSliderRange>, "nRangeMin, nRangeMax", "hComponent", "", 0},
    {"setSliderValue", Guarded<SetSliderValue>, "", "hComponent, nValue", "", 0},
    {"getSliderValue", Guarded<GetSliderValue>, "nValue", "hComponent", "", 0},
    {"setSliderThumbImage", Guarded<SetSliderThumbImage>, "bOK", "hComponent, sImageName", "", 0},
    {"setSliderOnChangedAction", Guarded<SetSecondaryAction>, "", "hComponent, hAction", "", 0},
    {"beginActionCommand", Guarded<BeginActionCommand>, "", "hAction, kCommandType", "", 0},
    {"pushActionCommandArgument", Guarded<PushActionCommandArgument>, "", "hAction, vArgument", "", 0},
    {"pushActionCommandRuntimeArgument", Guarded<PushActionCommandRuntimeArgument>, "", "hAction, kRuntimeArgument", "", 0},
    {"endActionCommand", Guarded<EndActionCommand>, "", "hAction", "", 0},
    {"setTimerOnTickAction", Guarded<SetTimerOnTickAction>, "", "hTimer, hAction", "", 0},
    {"setTimerTickTime", Guarded<SetTimerTickTime>, "", "hTimer, nTime", "", 0},
    {"startTimer", Guarded<StartTimer>, "", "hTimer", "", 0},
    {"stopTimer", Guarded<StopTimer>, "", "hTimer", "", 0},
    {"callAction", Guarded<CallAction>, "bOK", "hUser, sActionTag, ...", "", 0},
    {"stopAction", Guarded<StopAction>, "", "hUser, sActionTag", "", 0},
    {"pauseAction", Guarded<PauseAction>, "", "hUser, sActionTag", "", 0},
    {"resumeAction", Guarded<ResumeAction>, "", "hUser, sActionTag", "", 0},
    {"finishAction", Guarded<FinishAction>, "", "hUser, sActionTag", "", 0},
    {"isActionRunning", Guarded<IsActionRunning>, "bRunning", "hUser, sActionTag", "", 0},
    {"isActionPaused", Guarded<IsActionPaused>, "bPaused", "hUser, sActionTag", "", 0},
    {"stopAllActions", Guarded<StopAllActions>, "", "hUser", "", 0},
    {"pauseAllActions", Guarded<PauseAllActions>, "", "hUser", "", 0},
    {"resumeAllActions", Guarded<ResumeAllActions>, "", "hUser", "", 0},
    {"finishAllActions", Guarded<FinishAllActions>, "", "hUser", "", 0},
    {"getUnderCursorComponent", Guarded<GetUnderCursorComponent>, "hComponent", "hUser", "", 0},
    {"getUnderCursorListItem", Guarded<GetUnderCursorListItem>, "nIndex", "hUser", "", 0},
    {"getFocusedComponent", Guarded<GetFocusedComponent>, "hComponent", "hUser", "", 0},
    {"enterModalMode", Guarded<EnterModalMode>, "bOK", "hComponent", "", 0},
    {"leaveModalMode", Guarded<LeaveModalMode>, "", "hComponent", "", 0},
    {"getComponentAtPoint", Guarded<GetComponentAtPoint>, "hComponent", "hUser, nPointX, nPointY", "", 0},
    {"setDefaultOnClickAction", Guarded<SetDefaultOnClickAction>, "", "", "Deprecated", 1},
    {"setDefaultOnClickedAction", Guarded<SetDefaultOnClickedAction>, "", "", "Deprecated", 1},
    {"setDefaultOnKeyUpAction", Guarded<NoEffect>, "", "", "Deprecated", 1},
    {"setDefaultOnKeyDownAction", Guarded<NoEffect>, "", "", "Deprecated", 1},
    {"setDefaultHilightedBackgroundColor", Guarded<NoEffect>, "", "hUser, nRed, nGreen, nBlue, nAlpha", "", 1},
    {"setDefaultHilightedForegroundColor", Guarded<NoEffect>, "", "hUser, nRed, nGreen, nBlue, nAlpha", "", 1},
    {"setDefaultHilightedBorderColor", Guarded<NoEffect>, "", "hUser, nRed, nGreen, nBlue, nAlpha", "", 1},
    {"setDefaultFocusedBackgroundColor", Guarded<NoEffect>, "", "hUser, nRed, nGreen, nBlue, nAlpha", "", 1},
    {"setDefaultFocusedForegroundColor", Guarded<NoEffect>, "", "hUser, nRed, nGreen, nBlue, nAlpha", "", 1},
    {"setDefaultFocusedBorderColor", Guarded<NoEffect>, "", "hUser, nRed, nGreen, nBlue, nAlpha", "", 1},
    {"setDefaultClickedBackgroundColor", Guarded<NoEffect>, "", "hUser, nRed, nGreen, nBlue, nAlpha", "", 1},
    {"setDefaultClickedForegroundColor", Guarded<NoEffect>, "", "hUser, nRed, nGreen, nBlue, nAlpha", "", 1},
    {"setDefaultClickedBorderColor", Guarded<NoEffect>, "", "hUser, nRed, nGreen, nBlue, nAlpha", "", 1},
    {"setComponentPositionUnits", Guarded<PositionUnitsNoEffect>, "", "", "Not already available", 1},
    {"setComponentSizeUnits", Guarded<SizeUnitsNoEffect>, "", "", "Not already available", 1},
    kScriptAPIFunctionEnd,
};

// The values of HUDComponentType, the addressing and filtering modes, HUDEventType, HUDCommandType,
// HUDInterpolatorType, HUDRuntimeValue, the fill, blend and shape modes, units, keys, text layout, HUDOrigin,
// progress and slider types, opacity waves and cursor shapes, in table order.
const ScriptAPIConstant kConstants[] = {
    {"kComponentTypeContainer", Q3VX::AIVariable::Number(1), 0},
    {"kComponentTypeButton", Q3VX::AIVariable::Number(2), 0},
    {"kComponentTypeList", Q3VX::AIVariable::Number(3), 0},
    {"kComponentTypeLabel", Q3VX::AIVariable::Number(4), 0},
    {"kComponentTypePicture", Q3VX::AIVariable::Number(5), 0},
    {"kComponentTypeEdit", Q3VX::AIVariable::Number(6), 0},
    {"kComponentTypeMovie", Q3VX::AIVariable::Number(7), 0},
    {"kComponentTypeProgress", Q3VX::AIVariable::Number(8), 0},
    {"kComponentTypeSlider", Q3VX::AIVariable::Number(11), 0},
    {"kComponentTypeRenderMap", Q3VX::AIVariable::Number(12), 0},
    {"kComponentTypePixelMap", Q3VX::AIVariable::Number(14), 0},
    {"kComponentTypeCheck", Q3VX::AIVariable::Number(15), 0},
    {"kAddressingModeClamp", Q3VX::AIVariable::Number(1), 0},
    {"kAddressingModeRepeat", Q3VX::AIVariable::Number(0), 0},
    {"kFilteringModeNearestNoMipmaps", Q3VX::AIVariable::Number(3), 0},
    {"kFilteringModeBilinearNoMipmaps", Q3VX::AIVariable::Number(4), 0},
    {"kEventTypeKeyUp", Q3VX::AIVariable::Number(1), 1},
    {"kEventTypeKeyDown", Q3VX::AIVariable::Number(2), 1},
    {"kEventTypeKeyRight", Q3VX::AIVariable::Number(3), 1},
    {"kEventTypeKeyLeft", Q3VX::AIVariable::Number(4), 1},
    {"kEventTypeMouseEnter", Q3VX::AIVariable::Number(5), 0},
    {"kEventTypeMouseLeave", Q3VX::AIVariable::Number(6), 0},
    {"kEventTypeGainFocus", Q3VX::AIVariable::Number(7), 0},
    {"kEventTypeLooseFocus", Q3VX::AIVariable::Number(8), 0},
    {"kCommandTypeSetViewMode", Q3VX::AIVariable::Number(1), 1},
    {"kCommandTypeCallAction", Q3VX::AIVariable::Number(2), 0},
    {"kCommandTypeSendMetaEvent", Q3VX::AIVariable::Number(3), 1},
    {"kCommandTypeSendMetaEventToObject", Q3VX::AIVariable::Number(3), 1},
    {"kCommandTypeSendEventToObject", Q3VX::AIVariable::Number(3), 1},
    {"kCommandTypeSetVisible", Q3VX::AIVariable::Number(4), 0},
    {"kCommandTypeSetActive", Q3VX::AIVariable::Number(5), 0},
    {"kCommandTypeSetFocus", Q3VX::AIVariable::Number(6), 0},
    {"kCommandTypeSetPosition", Q3VX::AIVariable::Number(7), 0},
    {"kCommandTypeSetSize", Q3VX::AIVariable::Number(8), 0},
    {"kCommandTypeSetOpacity", Q3VX::AIVariable::Number(9), 0},
    {"kCommandTypeInterpolatePosition", Q3VX::AIVariable::Number(10), 0},
    {"kCommandTypeInterpolateSize", Q3VX::AIVariable::Number(11), 0},
    {"kCommandTypeInterpolateOpacity", Q3VX::AIVariable::Number(12), 0},
    {"kCommandTypeSleep", Q3VX::AIVariable::Number(13), 0},
    {"kCommandTypeSetCursorVisible", Q3VX::AIVariable::Number(14), 0},
    {"kCommandTypeStartTimer", Q3VX::AIVariable::Number(15), 0},
    {"kCommandTypePauseTimer", Q3VX::AIVariable::Number(16), 0},
    {"kCommandTypeStopTimer", Q3VX::AIVariable::Number(17), 0},
    {"kCommandTypeSetCursorPosition", Q3VX::AIVariable::Number(18), 0},
    {"kCommandTypePlayMovie", Q3VX::AIVariable::Number(19), 0},
    {"kCommandTypePauseMovie", Q3VX::AIVariable::Number(20), 0},
    {"kCommandTypeStopMovie", Q3VX::AIVariable::Number(21), 0},
    {"kCommandTypeInterpolateProgressValue", Q3VX::AIVariable::Number(22), 0},
    {"kCommandTypeSendMetaEventToUser", Q3VX::AIVariable::Number(23), 1},
    {"kCommandTypeSendEventToUser", Q3VX::AIVariable::Number(23), 0},
    {"kCommandTypeStopAction", Q3VX::AIVariable::Number(24), 0},
    {"kCommandTypePlaySound", Q3VX::AIVariable::Number(25), 0},
    {"kCommandTypeSetBackgroundColor", Q3VX::AIVariable::Number(26), 0},
    {"kCommandTypeSetForegroundColor", Q3VX::AIVariable::Number(27), 0},
    {"kCommandTypeSetBorderColor", Q3VX::AIVariable::Number(28), 0},
    {"kCommandTypeSetLabelText", Q3VX::AIVariable::Number(29), 0},
    {"kCommandTypeSetBackgroundImage", Q3VX::AIVariable::Number(30), 0},
    {"kCommandTypeInterpolateBackgroundColor", Q3VX::AIVariable::Number(31), 0},
    {"kCommandTypeInterpolateForegroundColor", Q3VX::AIVariable::Number(32), 0},
    {"kCommandTypeInterpolateBorderColor", Q3VX::AIVariable::Number(33), 0},
    {"kCommandTypeSetButtonText", Q3VX::AIVariable::Number(34), 0},
    {"kCommandTypeSetEditText", Q3VX::AIVariable::Number(35), 0},
    {"kCommandTypeEnterModalMode", Q3VX::AIVariable::Number(36), 0},
    {"kCommandTypeLeaveModalMode", Q3VX::AIVariable::Number(37), 0},
    {"kCommandTypeSetCheckText", Q3VX::AIVariable::Number(38), 0},
    {"kCommandTypeSetCheckState", Q3VX::AIVariable::Number(39), 0},
    {"kCommandTypeMatchScreenSpaceCenter", Q3VX::AIVariable::Number(40), 0},
    {"kCommandTypeMatchScreenSpaceBottomLeftCorner", Q3VX::AIVariable::Number(41), 0},
    {"kCommandTypeMatchScreenSpaceTopLeftCorner", Q3VX::AIVariable::Number(42), 0},
    {"kCommandTypeMatchScreenSpaceBottomRightCorner", Q3VX::AIVariable::Number(43), 0},
    {"kCommandTypeMatchScreenSpaceTopRightCorner", Q3VX::AIVariable::Number(44), 0},
    {"kCommandTypeInterpolateWidth", Q3VX::AIVariable::Number(45), 0},
    {"kCommandTypeInterpolateHeight", Q3VX::AIVariable::Number(46), 0},
    {"kCommandTypeSetWidth", Q3VX::AIVariable::Number(47), 0},
    {"kCommandTypeSetHeight", Q3VX::AIVariable::Number(48), 0},
    {"kCommandTypeMatchScreenSpaceWidth", Q3VX::AIVariable::Number(49), 0},
    {"kCommandTypeMatchScreenSpaceHeight", Q3VX::AIVariable::Number(50), 0},
    {"kCommandTypeCopyEditTextToRegister", Q3VX::AIVariable::Number(51), 0},
    {"kCommandTypeCopyTagToRegister", Q3VX::AIVariable::Number(52), 0},
    {"kCommandTypeCopyCheckStateToRegister", Q3VX::AIVariable::Number(53), 0},
    {"kCommandTypeCopyListItemTextToRegister", Q3VX::AIVariable::Number(54), 0},
    {"kCommandTypeCopyListLastSelectedItemToRegister", Q3VX::AIVariable::Number(55), 0},
    {"kCommandTypeCopyProgressValueToRegister", Q3VX::AIVariable::Number(56), 0},
    {"kCommandTypeCopySliderValueToRegister", Q3VX::AIVariable::Number(57), 0},
    {"kCommandTypeSetRotation", Q3VX::AIVariable::Number(58), 0},
    {"kCommandTypeInterpolateRotation", Q3VX::AIVariable::Number(59), 0},
    {"kCommandTypeSetBackgroundImageUVOffset", Q3VX::AIVariable::Number(60), 0},
    {"kCommandTypeSetBackgroundImageUVScale", Q3VX::AIVariable::Number(61), 0},
    {"kCommandTypeStopSound", Q3VX::AIVariable::Number(62), 0},
    {"kCommandTypePauseSound", Q3VX::AIVariable::Number(63), 0},
    {"kCommandTypeResumeSound", Q3VX::AIVariable::Number(64), 0},
    {"kCommandTypePlaySoundLoop", Q3VX::AIVariable::Number(65), 0},
    {"kCommandTypeRotate", Q3VX::AIVariable::Number(66), 0},
    {"kCommandTypeRestart", Q3VX::AIVariable::Number(67), 0},
    {"kCommandTypeFinishAction", Q3VX::AIVariable::Number(68), 0},
    {"kInterpolatorTypeLinear", Q3VX::AIVariable::Number(1), 0},
    {"kInterpolatorTypePower2", Q3VX::AIVariable::Number(2), 0},
    {"kInterpolatorTypePower3", Q3VX::AIVariable::Number(3), 0},
    {"kInterpolatorTypePower4", Q3VX::AIVariable::Number(4), 0},
    {"kInterpolatorTypeRoot2", Q3VX::AIVariable::Number(5), 0},
    {"kInterpolatorTypeRoot3", Q3VX::AIVariable::Number(6), 0},
    {"kInterpolatorTypeRoot4", Q3VX::AIVariable::Number(7), 0},
    {"kInterpolatorTypeSpring1", Q3VX::AIVariable::Number(8), 0},
    {"kInterpolatorTypeSpring2", Q3VX::AIVariable::Number(9), 0},
    {"kInterpolatorTypeSpring3", Q3VX::AIVariable::Number(10), 0},
    {"kInterpolatorTypeSpring4", Q3VX::AIVariable::Number(11), 0},
    {"kInterpolatorTypeSpring5", Q3VX::AIVariable::Number(12), 0},
    {"kInterpolatorTypeSpring6", Q3VX::AIVariable::Number(13), 0},
    {"kRuntimeValueLastClickedZoneObject", Q3VX::AIVariable::Number(1), 1},
    {"kRuntimeValueLastClickedZoneID", Q3VX::AIVariable::Number(2), 1},
    {"kRuntimeValueLastClickedScreenPointX", Q3VX::AIVariable::Number(3), 1},
    {"kRuntimeValueLastClickedScreenPointY", Q3VX::AIVariable::Number(4), 1},
    {"kRuntimeValueCurrentUserMainObject", Q3VX::AIVariable::Number(5), 1},
    {"kRuntimeValueCurrentUserMainCamera", Q3VX::AIVariable::Number(6), 0},
    {"kRuntimeValueCallArgument0", Q3VX::AIVariable::Number(7), 0},
    {"kRuntimeValueCallArgument1", Q3VX::AIVariable::Number(8), 0},
    {"kRuntimeValueCallArgument2", Q3VX::AIVariable::Number(9), 0},
    {"kRuntimeValueCallArgument3", Q3VX::AIVariable::Number(10), 0},
    {"kRuntimeValueCurrentCursorScreenPointX", Q3VX::AIVariable::Number(11), 1},
    {"kRuntimeValueCurrentCursorScreenPointY", Q3VX::AIVariable::Number(12), 1},
    {"kRuntimeValueCurrentUser", Q3VX::AIVariable::Number(13), 0},
    {"kRuntimeValueRegister0", Q3VX::AIVariable::Number(14), 0},
    {"kRuntimeValueRegister1", Q3VX::AIVariable::Number(15), 0},
    {"kRuntimeValueRegister2", Q3VX::AIVariable::Number(16), 0},
    {"kRuntimeValueRegister3", Q3VX::AIVariable::Number(17), 0},
    {"kFillModeSolid", Q3VX::AIVariable::Number(0), 0},
    {"kFillModeHorizontalGradient", Q3VX::AIVariable::Number(1), 1},
    {"kFillModeVerticalGradient", Q3VX::AIVariable::Number(2), 1},
    {"kBlendModeDefault", Q3VX::AIVariable::Number(0), 0},
    {"kBlendModeModulate", Q3VX::AIVariable::Number(1), 0},
    {"kBlendModeAdd", Q3VX::AIVariable::Number(2), 0},
    {"kShapeTypeRectangle", Q3VX::AIVariable::Number(0), 0},
    {"kShapeTypeRoundRectangle", Q3VX::AIVariable::Number(1), 0},
    {"kShapeTypeEllipsoid", Q3VX::AIVariable::Number(2), 0},
    {"kUnitTypePercents", Q3VX::AIVariable::Number(0), 1},
    {"kUnitTypePixels", Q3VX::AIVariable::Number(1), 1},
    {"kKeyUp", Q3VX::AIVariable::Number(0), 0},
    {"kKeyDown", Q3VX::AIVariable::Number(1), 0},
    {"kKeyRight", Q3VX::AIVariable::Number(2), 0},
    {"kKeyLeft", Q3VX::AIVariable::Number(3), 0},
    {"kAlignCenter", Q3VX::AIVariable::Number(0), 0},
    {"kAlignLeft", Q3VX::AIVariable::Number(1), 0},
    {"kAlignRight", Q3VX::AIVariable::Number(2), 0},
    {"kAlignJustify", Q3VX::AIVariable::Number(3), 0},
    {"kAlignTop", Q3VX::AIVariable::Number(4), 0},
    {"kCaseVariable", Q3VX::AIVariable::Number(0), 0},
    {"kCaseFixed", Q3VX::AIVariable::Number(1), 0},
    {"kEncodingASCII", Q3VX::AIVariable::Number(0), 0},
    {"kEncodingUTF8", Q3VX::AIVariable::Number(1), 0},
    {"kDirectionLeftToRight", Q3VX::AIVariable::Number(0), 0},
    {"kDirectionRightToLeft", Q3VX::AIVariable::Number(1), 0},
    {"kOriginCenter", Q3VX::AIVariable::Number(0), 0},
    {"kOriginLeft", Q3VX::AIVariable::Number(1), 0},
    {"kOriginRight", Q3VX::AIVariable::Number(2), 0},
    {"kOriginTop", Q3VX::AIVariable::Number(3), 0},
    {"kOriginBottom", Q3VX::AIVariable::Number(4), 0},
    {"kOriginTopLeft", Q3VX::AIVariable::Number(5), 0},
    {"kOriginTopRight", Q3VX::AIVariable::Number(6), 0},
    {"kOriginBottomLeft", Q3VX::AIVariable::Number(7), 0},
    {"kOriginBottomRight", Q3VX::AIVariable::Number(8), 0},
    {"kProgressTypeLeftToRight", Q3VX::AIVariable::Number(0), 0},
    {"kProgressTypeRightToLeft", Q3VX::AIVariable::Number(1), 0},
    {"kProgressTypeBottomToTop", Q3VX::AIVariable::Number(2), 0},
    {"kProgressTypeTopToBottom", Q3VX::AIVariable::Number(3), 0},
    {"kSliderTypeLeftToRight", Q3VX::AIVariable::Number(0), 0},
    {"kSliderTypeRightToLeft", Q3VX::AIVariable::Number(1), 0},
    {"kSliderTypeBottomToTop", Q3VX::AIVariable::Number(2), 0},
    {"kSliderTypeTopToBottom", Q3VX::AIVariable::Number(3), 0},
    {"kWaveTypeConstant", Q3VX::AIVariable::Number(0), 0},
    {"kWaveTypeSinus", Q3VX::AIVariable::Number(1), 0},
    {"kWaveTypeTriangle", Q3VX::AIVariable::Number(2), 0},
    {"kWaveTypeSquare", Q3VX::AIVariable::Number(3), 0},
    {"kWaveTypeSawtooth", Q3VX::AIVariable::Number(4), 0},
    {"kWaveTypeSawtoothInv", Q3VX::AIVariable::Number(5), 0},
    {"kWaveTypeSinusNoise", Q3VX::AIVariable::Number(6), 0},
    {"kCursorShapeNone", Q3VX::AIVariable::Number(1), 0},
    {"kCursorShapeDefault", Q3VX::AIVariable::Number(0), 0},
    {"kCursorShapeHandPointing", Q3VX::AIVariable::Number(2), 0},
    {"kCursorShapeWaiting", Q3VX::AIVariable::Number(6), 0},
    {"kCursorShapeCross", Q3VX::AIVariable::Number(5), 0},
    {"kCursorShapeIBeam", Q3VX::AIVariable::Number(7), 0},
    kScriptAPIConstantEnd,
};

}  // namespace

namespace HUDNativeTable {

using namespace HUDNative;

// The HUD's native bodies share their names with its script functions: the call type picks the body.
template <int (*Body)(Call&)>
constexpr Q3VX::AINativeFunction Native = NativeEntry<Body>;

// The natives by slot. The label, edit, check and button forms of a text property are one native each, and so
// are the five forms of a font setter, the text antialiasing switch and its query.
const ScriptAPINative kNatives[] = {
    {AISlot::kHUDCheckValidity, Native<CheckValidity>},
    {AISlot::kHUDNewTemplateInstance, Native<NewTemplateInstance>},
    {AISlot::kHUDDestroyTemplateInstance, Native<DestroyTemplateInstance>},
    {AISlot::kHUDNewComponent, Native<NewComponent>},
    {AISlot::kHUDNewAction, Native<NewAction>},
    {AISlot::kHUDNewTimer, Native<NewTimer>},
    {AISlot::kHUDDestroyComponent, Native<DestroyComponent>},
    {AISlot::kHUDDestroyAction, Native<DestroyAction>},
    {AISlot::kHUDDestroyTimer, Native<DestroyTimer>},
    {AISlot::kHUDGetComponentCount, Native<GetComponentCount>},
    {AISlot::kHUDGetActionCount, Native<GetActionCount>},
    {AISlot::kHUDGetTimerCount, Native<GetTimerCount>},
    {AISlot::kHUDGetComponentAt, Native<GetComponentAt>},
    {AISlot::kHUDGetActionAt, Native<GetActionAt>},
    {AISlot::kHUDGetTimerAt, Native<GetTimerAt>},
    {AISlot::kHUDSetInitialAction, Native<SetInitialAction>},
    {AISlot::kHUDSetDefaultFont, Native<SetDefaultFont>},
    {AISlot::kHUDGetDefaultFontName, Native<GetDefaultFontName>},
    {AISlot::kHUDSetDefaultTextShadowColor, Native<SetDefaultTextShadowColor>},
    {AISlot::kHUDGetDefaultTextShadowColor, Native<GetDefaultTextShadowColor>},
    {AISlot::kHUDGetComponent, Native<GetComponent>},
    {AISlot::kHUDGetAction, Native<GetAction>},
    {AISlot::kHUDSetFocus, Native<SetFocus>},
    {AISlot::kHUDSetSoundBank, Native<SetSoundBank>},
    {AISlot::kHUDGetSoundBankName, Native<GetSoundBankName>},
    {AISlot::kHUDPlaySound, Native<PlaySound>},
    {AISlot::kHUDPauseSound, Native<PauseSound>},
    {AISlot::kHUDResumeSound, Native<ResumeSound>},
    {AISlot::kHUDStopSound, Native<StopSound>},
    {AISlot::kHUDStopAllSounds, Native<StopAllSounds>},
    {AISlot::kHUDSetSoundVolume, Native<SetSoundVolume>},
    {AISlot::kHUDGetSoundPlaybackProgress, Native<GetSoundPlaybackProgress>},
    {AISlot::kHUDIsSoundPlaying, Native<IsSoundPlaying>},
    {AISlot::kHUDIsSoundPaused, Native<IsSoundPaused>},
    {AISlot::kHUDSetCursorVisible, Native<SetCursorVisible>},
    {AISlot::kHUDSetCursorPosition, Native<SetCursorPosition>},
    {AISlot::kHUDGetCursorPosition, Native<GetCursorPosition>},
    {AISlot::kHUDForceCursorShape, Native<ForceCursorShape>},
    {AISlot::kHUDGetComponentType, Native<GetByteOrNil<&HUDElement::type>>},
    {AISlot::kHUDSetComponentZOrder, Native<SetComponentZOrder>},
    {AISlot::kHUDGetComponentZOrder, Native<GetByteOrNil<&HUDElement::zOrder>>},
    {AISlot::kHUDSetComponentContainer, Native<SetComponentContainer>},
    {AISlot::kHUDGetComponentContainer, Native<GetComponentContainer>},
    {AISlot::kHUDSetComponentOrigin, Native<SetByte<&HUDElement::origin>>},
    {AISlot::kHUDGetComponentOrigin, Native<GetByte<&HUDElement::origin>>},
    {AISlot::kHUDSetComponentOffscreenOutput, Native<SetComponentOffscreenOutput>},
    {AISlot::kHUDSetComponentPosition, Native<SetComponentPosition>},
    {AISlot::kHUDGetComponentPosition, Native<GetComponentPosition>},
    {AISlot::kHUDSetComponentSize, Native<SetComponentSize>},
    {AISlot::kHUDGetComponentSize, Native<GetComponentSize>},
    {AISlot::kHUDSetComponentRotation, Native<SetComponentRotation>},
    {AISlot::kHUDGetComponentRotation, Native<GetComponentRotation>},
    {AISlot::kHUDSetComponentOpacity, Native<SetComponentOpacity>},
    {AISlot::kHUDGetComponentOpacity, Native<GetByte<&HUDElement::opacity>>},
    {AISlot::kHUDSetComponentVisible, Native<SetComponentVisible>},
    {AISlot::kHUDSetComponentActive, Native<SetComponentActive>},
    {AISlot::kHUDSetComponentBackgroundImage, Native<SetComponentBackgroundImage>},
    {AISlot::kHUDGetComponentBackgroundImageName, Native<GetComponentBackgroundImageName>},
    {AISlot::kHUDSetComponentBackgroundColor, Native<SetColor<&HUDElement::backgroundColor>>},
    {AISlot::kHUDGetComponentBackgroundColor, Native<GetColor<&HUDElement::backgroundColor>>},
    {AISlot::kHUDSetComponentForegroundColor, Native<SetColor<&HUDElement::foregroundColor>>},
    {AISlot::kHUDGetComponentForegroundColor, Native<GetColor<&HUDElement::foregroundColor>>},
    {AISlot::kHUDSetComponentBorderColor, Native<SetColor<&HUDElement::borderColor>>},
    {AISlot::kHUDGetComponentBorderColor, Native<GetColor<&HUDElement::borderColor>>},
    {AISlot::kHUDSetComponentFillMode, Native<SetByte<&HUDElement::fillMode>>},
    {AISlot::kHUDGetComponentFillMode, Native<GetByte<&HUDElement::fillMode>>},
    {AISlot::kHUDSetComponentBlendMode, Native<SetByte<&HUDElement::blendMode>>},
    {AISlot::kHUDGetComponentBlendMode, Native<GetByte<&HUDElement::blendMode>>},
    {AISlot::kHUDSetComponentShapeType, Native<SetByte<&HUDElement::shapeType>>},
    {AISlot::kHUDGetComponentShapeType, Native<GetByte<&HUDElement::shapeType>>},
    {AISlot::kHUDSetComponentShapeRoundRectangleCornerRadius, Native<SetComponentShapeRoundRectangleCornerRadius>},
    {AISlot::kHUDGetComponentShapeRoundRectangleCornerRadius, Native<GetComponentShapeRoundRectangleCornerRadius>},
    {AISlot::kHUDSetComponentOpacityWaveModifier, Native<SetComponentOpacityWaveModifier>},
    {AISlot::kHUDSetComponentAspectInvariant, Native<SetComponentAspectInvariant>},
    {AISlot::kHUDSetComponentIgnoredByMouse, Native<SetFlag<kHUDElementIgnoredByMouse>>},
    {AISlot::kHUDSetComponentAdjustedToNearestPixels, Native<SetFlag<kHUDElementAdjustedToPixels>>},
    {AISlot::kHUDAddComponentEventHandler, Native<AddComponentEventHandler>},
    {AISlot::kHUDRemoveComponentEventHandler, Native<RemoveComponentEventHandler>},
    {AISlot::kHUDGetComponentScreenSpaceCenter, Native<GetComponentScreenSpaceCenter>},
    {AISlot::kHUDGetComponentScreenSpaceBottomLeftCorner, Native<GetComponentScreenSpaceBottomLeftCorner>},
    {AISlot::kHUDGetComponentScreenSpaceTopLeftCorner, Native<GetComponentScreenSpaceTopLeftCorner>},
    {AISlot::kHUDGetComponentScreenSpaceBottomRightCorner, Native<GetComponentScreenSpaceBottomRightCorner>},
    {AISlot::kHUDGetComponentScreenSpaceTopRightCorner, Native<GetComponentScreenSpaceTopRightCorner>},
    {AISlot::kHUDMatchComponentScreenSpaceCenter, Native<MatchComponentScreenSpaceCenter>},
    {AISlot::kHUDMatchComponentScreenSpaceBottomLeftCorner, Native<MatchComponentScreenSpaceBottomLeftCorner>},
    {AISlot::kHUDMatchComponentScreenSpaceTopLeftCorner, Native<MatchComponentScreenSpaceTopLeftCorner>},
    {AISlot::kHUDMatchComponentScreenSpaceBottomRightCorner, Native<MatchComponentScreenSpaceBottomRightCorner>},
    {AISlot::kHUDMatchComponentScreenSpaceTopRightCorner, Native<MatchComponentScreenSpaceTopRightCorner>},
    {AISlot::kHUDSetComponentBackgroundImageUVOffset, Native<SetVector<&HUDElement::backgroundImageUVOffset>>},
    {AISlot::kHUDGetComponentBackgroundImageUVOffset, Native<GetVector<&HUDElement::backgroundImageUVOffset>>},
    {AISlot::kHUDSetComponentBackgroundImageUVScale, Native<SetVector<&HUDElement::backgroundImageUVScale>>},
    {AISlot::kHUDGetComponentBackgroundImageUVScale, Native<GetVector<&HUDElement::backgroundImageUVScale>>},
    {AISlot::kHUDSetComponentBackgroundImageAddressingMode, Native<SetComponentBackgroundImageAddressingMode>},
    {AISlot::kHUDGetComponentBackgroundImageAddressingMode, Native<GetComponentBackgroundImageAddressingMode>},
    {AISlot::kHUDIsComponentVisible, Native<IsFlagSet<kHUDElementVisible>>},
    {AISlot::kHUDIsComponentActive, Native<IsFlagSet<kHUDElementActive>>},
    {AISlot::kHUDGetComponentTag, Native<GetComponentTag>},
    {AISlot::kHUDSetLabelText, Native<SetText>},
    {AISlot::kHUDGetLabelText, Native<GetText>},
    {AISlot::kHUDSetLabelTextHeight, Native<SetHundredthsSetting<&HUDElement::textHeight>>},
    {AISlot::kHUDGetLabelTextHeight, Native<GetHundredths<&HUDElement::textHeight>>},
    {AISlot::kHUDSetLabelTextLetterSpacing, Native<SetHundredthsSetting<&HUDElement::textLetterSpacing>>},
    {AISlot::kHUDGetLabelTextLetterSpacing, Native<GetHundredths<&HUDElement::textLetterSpacing>>},
    {AISlot::kHUDSetLabelTextLineSpacing, Native<SetHundredthsSetting<&HUDElement::textLineSpacing>>},
    {AISlot::kHUDGetLabelTextLineSpacing, Native<GetHundredths<&HUDElement::textLineSpacing>>},
    {AISlot::kHUDSetLabelTextAlignment, Native<SetTextAlignment>},
    {AISlot::kHUDGetLabelTextAlignment, Native<GetTextAlignment>},
    {AISlot::kHUDSetLabelTextCase, Native<SetByteSetting<&HUDElement::textCase>>},
    {AISlot::kHUDGetLabelTextCase, Native<GetByte<&HUDElement::textCase>>},
    {AISlot::kHUDSetLabelTextEncoding, Native<SetTextEncoding>},
    {AISlot::kHUDGetLabelTextEncoding, Native<GetByte<&HUDElement::textEncoding>>},
    {AISlot::kHUDSetLabelTextDirection, Native<SetByteSetting<&HUDElement::textDirection>>},
    {AISlot::kHUDGetLabelTextDirection, Native<GetByte<&HUDElement::textDirection>>},
    {AISlot::kHUDSetLabelFont, Native<SetFont>},
    {AISlot::kHUDGetLabelFontName, Native<GetFontName>},
    {AISlot::kHUDEnableLabelTextAntialiasing, Native<EnableTextAntialiasing>},
    {AISlot::kHUDIsLabelTextAntialiasingEnabled, Native<IsTextAntialiasingEnabled>},
    {AISlot::kHUDGetLabelTextTotalLineCount, Native<GetTextTotalLineCount>},
    {AISlot::kHUDSetEditText, Native<SetEditText>},
    {AISlot::kHUDGetEditText, Native<GetText>},
    {AISlot::kHUDSetEditTextHeight, Native<SetHundredthsSetting<&HUDElement::textHeight>>},
    {AISlot::kHUDGetEditTextHeight, Native<GetHundredths<&HUDElement::textHeight>>},
    {AISlot::kHUDSetEditTextLetterSpacing, Native<SetHundredthsSetting<&HUDElement::textLetterSpacing>>},
    {AISlot::kHUDGetEditTextLetterSpacing, Native<GetHundredths<&HUDElement::textLetterSpacing>>},
    {AISlot::kHUDSetEditTextLineSpacing, Native<SetHundredthsSetting<&HUDElement::textLineSpacing>>},
    {AISlot::kHUDGetEditTextLineSpacing, Native<GetHundredths<&HUDElement::textLineSpacing>>},
    {AISlot::kHUDSetEditTextAlignment, Native<SetTextAlignment>},
    {AISlot::kHUDGetEditTextAlignment, Native<GetTextAlignment>},
    {AISlot::kHUDSetEditTextCase, Native<SetByteSetting<&HUDElement::textCase>>},
    {AISlot::kHUDGetEditTextCase, Native<GetByte<&HUDElement::textCase>>},
    {AISlot::kHUDSetEditTextEncoding, Native<SetTextEncoding>},
    {AISlot::kHUDGetEditTextEncoding, Native<GetByte<&HUDElement::textEncoding>>},
    {AISlot::kHUDSetEditTextDirection, Native<SetByteSetting<&HUDElement::textDirection>>},
    {AISlot::kHUDGetEditTextDirection, Native<GetByte<&HUDElement::textDirection>>},
    {AISlot::kHUDSetEditTextMaxLength, Native<SetEditTextMaxLength>},
    {AISlot::kHUDGetEditTextMaxLength, Native<GetEditTextMaxLength>},
    {AISlot::kHUDSetEditFont, Native<SetFont>},
    {AISlot::kHUDGetEditFontName, Native<GetFontName>},
    {AISlot::kHUDSetEditOnChangedAction, Native<SetSecondaryAction>},
    {AISlot::kHUDSetEditSecure, Native<SetEditSecure>},
    {AISlot::kHUDIsEditSecure, Native<IsSecondaryKindFlagSet>},
    {AISlot::kHUDEnableEditTextAntialiasing, Native<EnableTextAntialiasing>},
    {AISlot::kHUDIsEditTextAntialiasingEnabled, Native<IsTextAntialiasingEnabled>},
    {AISlot::kHUDGetEditTextTotalLineCount, Native<GetTextTotalLineCount>},
    {AISlot::kHUDSetCheckText, Native<SetText>},
    {AISlot::kHUDGetCheckText, Native<GetText>},
    {AISlot::kHUDSetCheckTextHeight, Native<SetHundredthsSetting<&HUDElement::textHeight>>},
    {AISlot::kHUDGetCheckTextHeight, Native<GetHundredths<&HUDElement::textHeight>>},
    {AISlot::kHUDSetCheckTextLetterSpacing, Native<SetHundredthsSetting<&HUDElement::textLetterSpacing>>},
    {AISlot::kHUDGetCheckTextLetterSpacing, Native<GetHundredths<&HUDElement::textLetterSpacing>>},
    {AISlot::kHUDSetCheckTextLineSpacing, Native<SetHundredthsSetting<&HUDElement::textLineSpacing>>},
    {AISlot::kHUDGetCheckTextLineSpacing, Native<GetHundredths<&HUDElement::textLineSpacing>>},
    {AISlot::kHUDSetCheckTextAlignment, Native<SetTextAlignment>},
    {AISlot::kHUDGetCheckTextAlignment, Native<GetTextAlignment>},
    {AISlot::kHUDSetCheckTextCase, Native<SetByteSetting<&HUDElement::textCase>>},
    {AISlot::kHUDGetCheckTextCase, Native<GetByte<&HUDElement::textCase>>},
    {AISlot::kHUDSetCheckTextEncoding, Native<SetTextEncoding>},
    {AISlot::kHUDGetCheckTextEncoding, Native<GetByte<&HUDElement::textEncoding>>},
    {AISlot::kHUDSetCheckTextDirection, Native<SetByteSetting<&HUDElement::textDirection>>},
    {AISlot::kHUDGetCheckTextDirection, Native<GetByte<&HUDElement::textDirection>>},
    {AISlot::kHUDSetCheckIcons, Native<SetCheckIcons>},
    {AISlot::kHUDSetCheckFont, Native<SetFont>},
    {AISlot::kHUDGetCheckFontName, Native<GetFontName>},
    {AISlot::kHUDSetCheckOnCheckedAction, Native<SetPrimaryAction>},
    {AISlot::kHUDSetCheckOnUncheckedAction, Native<SetSecondaryAction>},
    {AISlot::kHUDGetCheckState, Native<IsSecondaryKindFlagSet>},
    {AISlot::kHUDSetCheckState, Native<SetCheckState>},
    {AISlot::kHUDEnableCheckTextAntialiasing, Native<EnableTextAntialiasing>},
    {AISlot::kHUDIsCheckTextAntialiasingEnabled, Native<IsTextAntialiasingEnabled>},
    {AISlot::kHUDGetCheckTextTotalLineCount, Native<GetTextTotalLineCount>},
    {AISlot::kHUDSetButtonText, Native<SetText>},
    {AISlot::kHUDGetButtonText, Native<GetText>},
    {AISlot::kHUDSetButtonTextHeight, Native<SetHundredthsSetting<&HUDElement::textHeight>>},
    {AISlot::kHUDGetButtonTextHeight, Native<GetHundredths<&HUDElement::textHeight>>},
    {AISlot::kHUDSetButtonTextLetterSpacing, Native<SetHundredthsSetting<&HUDElement::textLetterSpacing>>},
    {AISlot::kHUDGetButtonTextLetterSpacing, Native<GetHundredths<&HUDElement::textLetterSpacing>>},
    {AISlot::kHUDSetButtonTextLineSpacing, Native<SetHundredthsSetting<&HUDElement::textLineSpacing>>},
    {AISlot::kHUDGetButtonTextLineSpacing, Native<GetHundredths<&HUDElement::textLineSpacing>>},
    {AISlot::kHUDSetButtonTextAlignment, Native<SetTextAlignment>},
    {AISlot::kHUDGetButtonTextAlignment, Native<GetTextAlignment>},
    {AISlot::kHUDSetButtonTextCase, Native<SetByteSetting<&HUDElement::textCase>>},
    {AISlot::kHUDGetButtonTextCase, Native<GetByte<&HUDElement::textCase>>},
    {AISlot::kHUDSetButtonTextEncoding, Native<SetTextEncoding>},
    {AISlot::kHUDGetButtonTextEncoding, Native<GetByte<&HUDElement::textEncoding>>},
    {AISlot::kHUDSetButtonTextDirection, Native<SetByteSetting<&HUDElement::textDirection>>},
    {AISlot::kHUDGetButtonTextDirection, Native<GetByte<&HUDElement::textDirection>>},
    {AISlot::kHUDSetButtonFont, Native<SetFont>},
    {AISlot::kHUDGetButtonFontName, Native<GetFontName>},
    {AISlot::kHUDSetButtonOnClickAction, Native<SetPrimaryAction>},
    {AISlot::kHUDSetButtonOnClickedAction, Native<SetSecondaryAction>},
    {AISlot::kHUDEnableButtonTextAntialiasing, Native<EnableTextAntialiasing>},
    {AISlot::kHUDIsButtonTextAntialiasingEnabled, Native<IsTextAntialiasingEnabled>},
    {AISlot::kHUDGetButtonTextTotalLineCount, Native<GetTextTotalLineCount>},
    {AISlot::kHUDSetMovieClip, Native<SetMovieClip>},
    {AISlot::kHUDSetMovieExternalClip, Native<SetMovieExternalClip>},
    {AISlot::kHUDGetMovieBufferingProgress, Native<GetMovieBufferingProgress>},
    {AISlot::kHUDGetMoviePlaybackProgress, Native<GetMoviePlaybackProgress>},
    {AISlot::kHUDGetMoviePlaybackCursor, Native<GetMoviePlaybackCursor>},
    {AISlot::kHUDSetMovieTransparentColor, Native<SetMovieTransparentColor>},
    {AISlot::kHUDPlayMovie, Native<PlayMovie>},
    {AISlot::kHUDPauseMovie, Native<PauseMovie>},
    {AISlot::kHUDStopMovie, Native<StopMovie>},
    {AISlot::kHUDSetRenderMap, Native<SetRenderMap>},
    {AISlot::kHUDGetRenderMapName, Native<GetRenderMapName>},
    {AISlot::kHUDSetPixelMap, Native<SetPixelMap>},
    {AISlot::kHUDGetPixelMapName, Native<GetPixelMapName>},
    {AISlot::kHUDGetPixelMap, Native<GetPixelMap>},
    {AISlot::kHUDSetProgressValue, Native<SetProgressValue>},
    {AISlot::kHUDGetProgressValue, Native<GetByte<&HUDElement::progressValue>>},
    {AISlot::kHUDSetProgressType, Native<SetProgressType>},
    {AISlot::kHUDGetProgressType, Native<GetByte<&HUDElement::barType>>},
    {AISlot::kHUDGetListItemCount, Native<GetListItemCount>},
    {AISlot::kHUDAddListItem, Native<AddListItem>},
    {AISlot::kHUDRemoveListItemAt, Native<RemoveListItemAt>},
    {AISlot::kHUDSelectListItemAt, Native<SelectListItemAt>},
    {AISlot::kHUDRemoveListAllItems, Native<RemoveListAllItems>},
    {AISlot::kHUDSelectListAllItems, Native<SelectListAllItems>},
    {AISlot::kHUDGetListItemTextAt, Native<GetListItemTextAt>},
    {AISlot::kHUDSetListItemTextAt, Native<SetListItemTextAt>},
    {AISlot::kHUDSetListItemIconAt, Native<SetListItemIconAt>},
    {AISlot::kHUDSetListItemsHeight, Native<SetListItemsHeight>},
    {AISlot::kHUDGetListItemsHeight, Native<GetHundredths<&HUDElement::listItemsHeight>>},
    {AISlot::kHUDSetListItemsBackgroundImage, Native<SetListItemsBackgroundImage>},
    {AISlot::kHUDGetListItemsBackgroundImageName, Native<GetListItemsBackgroundImageName>},
    {AISlot::kHUDSetListItemsBackgroundColor, Native<SetListItemsBackgroundColor>},
    {AISlot::kHUDSetListItemsBackgroundColorOdd, Native<SetColor<&HUDElement::listItemsBackgroundColorOdd>>},
    {AISlot::kHUDGetListItemsBackgroundColorOdd, Native<GetColor<&HUDElement::listItemsBackgroundColorOdd>>},
    {AISlot::kHUDSetListItemsBackgroundColorEven, Native<SetColor<&HUDElement::listItemsBackgroundColorEven>>},
    {AISlot::kHUDGetListItemsBackgroundColorEven, Native<GetColor<&HUDElement::listItemsBackgroundColorEven>>},
    {AISlot::kHUDSetListItemsBackgroundImageSelected, Native<SetListItemsBackgroundImageSelected>},
    {AISlot::kHUDGetListItemsBackgroundImageSelectedName, Native<GetListItemsBackgroundImageSelectedName>},
    {AISlot::kHUDSetListItemsBackgroundColorSelected, Native<SetColor<&HUDElement::listItemsBackgroundColorSelected>>},
    {AISlot::kHUDGetListItemsBackgroundColorSelected, Native<GetColor<&HUDElement::listItemsBackgroundColorSelected>>},
    {AISlot::kHUDSetListItemsForegroundColorSelected, Native<SetColor<&HUDElement::listItemsForegroundColorSelected>>},
    {AISlot::kHUDGetListItemsForegroundColorSelected, Native<GetColor<&HUDElement::listItemsForegroundColorSelected>>},
    {AISlot::kHUDSetListTextLeftMargin, Native<SetListTextLeftMargin>},
    {AISlot::kHUDGetListTextLeftMargin, Native<GetHundredths<&HUDElement::listTextLeftMargin>>},
    {AISlot::kHUDSetListTextRightMargin, Native<SetListTextRightMargin>},
    {AISlot::kHUDGetListTextRightMargin, Native<GetHundredths<&HUDElement::listTextRightMargin>>},
    {AISlot::kHUDSetListTextHeight, Native<SetHundredthsSetting<&HUDElement::textHeight>>},
    {AISlot::kHUDGetListTextHeight, Native<GetHundredths<&HUDElement::textHeight>>},
    {AISlot::kHUDSetListTextLetterSpacing, Native<SetHundredthsSetting<&HUDElement::textLetterSpacing>>},
    {AISlot::kHUDGetListTextLetterSpacing, Native<GetHundredths<&HUDElement::textLetterSpacing>>},
    {AISlot::kHUDSetListTextLineSpacing, Native<SetHundredthsSetting<&HUDElement::textLineSpacing>>},
    {AISlot::kHUDGetListTextLineSpacing, Native<GetHundredths<&HUDElement::textLineSpacing>>},
    {AISlot::kHUDSetListTextFont, Native<SetFont>},
    {AISlot::kHUDGetListTextFontName, Native<GetFontName>},
    {AISlot::kHUDSetListTextCase, Native<SetByteSetting<&HUDElement::textCase>>},
    {AISlot::kHUDGetListTextCase, Native<GetByte<&HUDElement::textCase>>},
    {AISlot::kHUDSetListTextEncoding, Native<SetListTextEncoding>},
    {AISlot::kHUDGetListTextEncoding, Native<GetByte<&HUDElement::textEncoding>>},
    {AISlot::kHUDSetListTextDirection, Native<SetByteSetting<&HUDElement::textDirection>>},
    {AISlot::kHUDGetListTextDirection, Native<GetByte<&HUDElement::textDirection>>},
    {AISlot::kHUDEnableListTextAntialiasing, Native<EnableTextAntialiasing>},
    {AISlot::kHUDIsListTextAntialiasingEnabled, Native<IsTextAntialiasingEnabled>},
    {AISlot::kHUDGetListColumnCount, Native<GetListColumnCount>},
    {AISlot::kHUDAddListColumn, Native<AddListColumn>},
    {AISlot::kHUDSetListColumnTextAlignmentAt, Native<SetListColumnTextAlignmentAt>},
    {AISlot::kHUDSetListColumnWidthAt, Native<SetListColumnWidthAt>},
    {AISlot::kHUDEnableListSelection, Native<EnableListSelection>},
    {AISlot::kHUDEnableListSingleSelection, Native<EnableListSingleSelection>},
    {AISlot::kHUDEnableListSingleSelectionToggling, Native<EnableListSingleSelectionToggling>},
    {AISlot::kHUDEnableListSmoothScrolling, Native<EnableListSmoothScrolling>},
    {AISlot::kHUDEnableListFingerScrolling, Native<EnableListFingerScrolling>},
    {AISlot::kHUDEnableListMouseWheelHandling, Native<EnableListMouseWheelHandling>},
    {AISlot::kHUDGetListSelectedItemCount, Native<GetListSelectedItemCount>},
    {AISlot::kHUDGetListSelectedItemAt, Native<GetListSelectedItemAt>},
    {AISlot::kHUDSetListVerticalScrollPos, Native<SetListVerticalScrollPos>},
    {AISlot::kHUDGetListVerticalScrollPos, Native<GetListVerticalScrollPos>},
    {AISlot::kHUDSetListVerticalScrollBarWidth, Native<SetListVerticalScrollBarWidth>},
    {AISlot::kHUDSetListVerticalScrollBarArrowHeight, Native<SetListVerticalScrollBarArrowHeight>},
    {AISlot::kHUDSetListScrollBarBackgroundColor, Native<SetColor<&HUDElement::listScrollBarBackgroundColor>>},
    {AISlot::kHUDSetListScrollBarForegroundColor, Native<SetColor<&HUDElement::listScrollBarForegroundColor>>},
    {AISlot::kHUDSetListScrollBarArrowColor, Native<SetColor<&HUDElement::listScrollBarArrowColor>>},
    {AISlot::kHUDSetListScrollBarBackgroundImages, Native<SetListScrollBarBackgroundImages>},
    {AISlot::kHUDSetListScrollBarForegroundImages, Native<SetListScrollBarForegroundImages>},
    {AISlot::kHUDSetListScrollBarArrowImages, Native<SetListScrollBarArrowImages>},
    {AISlot::kHUDSetListOnSelectionChangedAction, Native<SetListOnSelectionChangedAction>},
    {AISlot::kHUDSetSliderType, Native<SetSliderType>},
    {AISlot::kHUDGetSliderType, Native<GetSliderType>},
    {AISlot::kHUDSetSliderRange, Native<SetSliderRange>},
    {AISlot::kHUDGetSliderRange, Native<GetSliderRange>},
    {AISlot::kHUDSetSliderValue, Native<SetSliderValue>},
    {AISlot::kHUDGetSliderValue, Native<GetSliderValue>},
    {AISlot::kHUDSetSliderThumbImage, Native<SetSliderThumbImage>},
    {AISlot::kHUDSetSliderOnChangedAction, Native<SetSliderOnChangedAction>},
    {AISlot::kHUDBeginActionCommand, Native<BeginActionCommand>},
    {AISlot::kHUDPushActionCommandArgument, Native<PushActionCommandArgument>},
    {AISlot::kHUDPushActionCommandRuntimeArgument, Native<PushActionCommandRuntimeArgument>},
    {AISlot::kHUDEndActionCommand, Native<EndActionCommand>},
    {AISlot::kHUDSetTimerOnTickAction, Native<SetTimerOnTickAction>},
    {AISlot::kHUDSetTimerTickTime, Native<SetTimerTickTime>},
    {AISlot::kHUDCallAction, Native<CallAction>},
    {AISlot::kHUDStopAction, Native<StopAction>},
    {AISlot::kHUDPauseAction, Native<PauseAction>},
    {AISlot::kHUDResumeAction, Native<ResumeAction>},
    {AISlot::kHUDStopAllActions, Native<StopAllActions>},
    {AISlot::kHUDPauseAllActions, Native<PauseAllActions>},
    {AISlot::kHUDResumeAllActions, Native<ResumeAllActions>},
    {AISlot::kHUDIsActionRunning, Native<IsActionRunning>},
    {AISlot::kHUDIsActionPaused, Native<IsActionPaused>},
    {AISlot::kHUDGetUnderCursorComponent, Native<GetUnderCursorComponent>},
    {AISlot::kHUDGetUnderCursorListItem, Native<GetUnderCursorListItem>},
    {AISlot::kHUDGetFocusedComponent, Native<GetFocusedComponent>},
    {AISlot::kHUDEnterModalMode, Native<EnterModalMode>},
    {AISlot::kHUDLeaveModalMode, Native<LeaveModalMode>},
    {AISlot::kHUDGetComponentAtPoint, Native<GetComponentAtPoint>},
    {AISlot::kHUDSetLabelTextDisplayRange, Native<SetTextDisplayRange>},
    {AISlot::kHUDGetLabelTextDisplayRange, Native<GetTextDisplayRange>},
    {AISlot::kHUDStartTimer, Native<StartTimer>},
    {AISlot::kHUDStopTimer, Native<StopTimer>},
    {AISlot::kHUDSetComponentShapeEllipseMinAngle, Native<SetComponentShapeEllipseMinAngle>},
    {AISlot::kHUDGetComponentShapeEllipseMinAngle, Native<GetComponentShapeEllipseMinAngle>},
    {AISlot::kHUDSetComponentShapeEllipseMaxAngle, Native<SetComponentShapeEllipseMaxAngle>},
    {AISlot::kHUDGetComponentShapeEllipseMaxAngle, Native<GetComponentShapeEllipseMaxAngle>},
    {AISlot::kHUDSetEditTextDisplayRange, Native<SetTextDisplayRange>},
    {AISlot::kHUDGetEditTextDisplayRange, Native<GetTextDisplayRange>},
    {AISlot::kHUDSetEditCursorPosition, Native<SetEditCursorPosition>},
    {AISlot::kHUDGetEditCursorPosition, Native<GetEditCursorPosition>},
    {AISlot::kHUDGetEditTextBeforeCursor, Native<GetEditTextBeforeCursor>},
    {AISlot::kHUDGetEditTextAfterCursor, Native<GetEditTextAfterCursor>},
    {AISlot::kHUDGetContainerChildCount, Native<GetContainerChildCount>},
    {AISlot::kHUDGetContainerChildAt, Native<GetContainerChildAt>},
    {AISlot::kHUDKillFocus, Native<KillFocus>},
    {AISlot::kHUDGetSoundName, Native<GetSoundName>},
    {AISlot::kHUDGetButtonOnClickAction, Native<GetPrimaryAction>},
    {AISlot::kHUDGetButtonOnClickedAction, Native<GetSecondaryAction>},
    {AISlot::kHUDGetActionTag, Native<GetActionTag>},
    {AISlot::kHUDSetListItemChildAt, Native<SetListItemChildAt>},
    {AISlot::kHUDSetListFingerScrollingInertia, Native<SetListFingerScrollingInertia>},
    {AISlot::kHUDGetListFingerScrollingInertia, Native<GetListFingerScrollingInertia>},
    {AISlot::kHUDSetContainerClipChildren, Native<SetContainerClipChildren>},
    {AISlot::kHUDGetContainerClipChildren, Native<IsSecondaryKindFlagSet>},
    {AISlot::kHUDFinishAction, Native<FinishAction>},
    {AISlot::kHUDFinishAllActions, Native<FinishAllActions>},
    {AISlot::kHUDSetComponentBackgroundImageFilteringMode, Native<SetByte<&HUDElement::backgroundImageFilteringMode>>},
    {AISlot::kHUDGetComponentBackgroundImageFilteringMode, Native<GetByte<&HUDElement::backgroundImageFilteringMode, 4>>},
    {AISlot::kHUDEnableListItemSelectionAt, Native<EnableListItemSelectionAt>},
    {AISlot::kHUDGetListColumnWidthAt, Native<GetListColumnWidthAt>},
    {AISlot::kHUDIsComponentAspectInvariant, Native<IsFlagSet<kHUDElementAspectInvariant>>},
    {AISlot::kHUDIsComponentIgnoredByMouse, Native<IsFlagSet<kHUDElementIgnoredByMouse>>},
    {AISlot::kHUDEnableOffscreenOutput, Native<EnableOffscreenOutput>},
    {AISlot::kHUDGetTimer, Native<GetTimer>},
    {AISlot::kHUDGetTimerTag, Native<GetTimerTag>},
    kScriptAPINativeEnd,
};

}  // namespace HUDNativeTable

// The plug-in form of a deprecated setter. Its parameters have no names because neither the
// arguments nor the place for results is touched; 0 says that no results were written, so a caller
// must not read any. It is not in the slot table above and stands outside the unnamed namespace,
// so it can be referred to by name from elsewhere; renaming it would break such uses at link time.
int Native_hud_setDefaultOnKeyUpAction(int, const Q3VX::AIVariable*, Q3VX::AIVariable*) { return 0; }
// As above, for setComponentPositionUnits: the plug-in call has as little effect as
// PositionUnitsNoEffect has for scripts. The two should be changed together.
int Native_hud_setComponentPositionUnits(int, const Q3VX::AIVariable*, Q3VX::AIVariable*) { return 0; }
// As above, the plug-in side of SizeUnitsNoEffect.
int Native_hud_setComponentSizeUnits(int, const Q3VX::AIVariable*, Q3VX::AIVariable*) { return 0; }

// Joins the name scripts use with the three tables. The first two lie in this file's unnamed
// namespace, while the natives need their namespace spelled out: they are kept apart because
// HUDScript and HUDNative use the same function names, and both opened in one scope would make
// names such as SetText ambiguous. The tables are static and closed by an end row rather than
// passed with a length, so new rows belong before that row.
AIScriptAPI_HUD::AIScriptAPI_HUD()
    : StaticScriptAPIPackage("hud", kFunctions, kConstants, HUDNativeTable::kNatives) {}

// The one way used here to reach the package. Whoever calls first causes it to be built; later
// calls give the same object.
AIScriptAPI_HUD& AIScriptAPI_HUD::GetInstance() {
    // Built when control first gets here and not at program start, and the language makes sure
    // that this happens once even if two threads arrive together. It lives until the program ends.
    static AIScriptAPI_HUD instance;
    // A reference to the static object, so it stays valid after the return and the caller must not
    // delete it.
    return instance;
}

}  // namespace EngineCore
}  // namespace Nalvora
