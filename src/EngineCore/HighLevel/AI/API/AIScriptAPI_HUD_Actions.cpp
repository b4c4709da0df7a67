// The hud package's action, action command, timer and template functions: actions and timers are made, found,
// enumerated and tagged like components; an action's byte code is written command by command; actions are
// started, paused, resumed, finished and stopped by tag; timers tick in seconds; a template's objects are made
// and destroyed under a tag prefix.
#include <lua.hpp>

#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_HUDFunctions.h"
#include "EngineCore/HighLevel/HUD/HUDAction.h"
#include "EngineCore/HighLevel/HUD/HUDTemplate.h"
#include "EngineCore/HighLevel/HUD/HUDTimer.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"

namespace Nalvora {
namespace EngineCore {
namespace HUDScript {

namespace {

// The tag argument of newAction and newTimer: only when the call passes exactly two arguments.
const char* OptionalTagArgument(lua_State* state) {
    return lua_gettop(state) == 2 ? ReadScriptString(state, 2) : nullptr;
}

// The action of argument 2's tag in the HUD of argument 1 (with fallback); tree is null when there is no local
// user, and nothing is logged then.
HUDAction* TaggedAction(lua_State* state, const char* function, HUDTree*& tree) {
    tree = TreeWithFallback(state, 1);
    return tree != nullptr ? FindTaggedAction(*tree, ReadScriptString(state, 2), function) : nullptr;
}

// Sets or clears the paused byte of a running action found by tag.
template <bool Paused>
int SetActionPaused(lua_State* state, const char* function) {
    HUDTree* tree = nullptr;
    HUDAction* action = TaggedAction(state, function, tree);
    if (action != nullptr && tree->IsActionRunning(action)) action->SetPaused(Paused);
    return 0;
}

}  // namespace

HUDAction* FindTaggedAction(HUDTree& tree, const char* tag, const char* function) {
    const char* key = tag != nullptr ? tag : "";
    HUDAction* action = tree.GetAction(key);
    if (action == nullptr) Log::WarningF(kLogCategoryScripting, "hud.%s : action '%s' not found", function, key);
    return action;
}

bool BeginActionCall(HUDTree& tree, HUDAction& action, const char* tag) {
    if (tree.IsActionRunning(&action)) {
        Log::WarningF(kLogCategoryScripting, "hud.callAction : action '%s' already running", tag != nullptr ? tag : "");
        return false;
    }
    action.ClearCallArguments();
    return true;
}

void LogUnsupportedCallArgument() { Log::Warning(kLogCategoryScripting, "Unsupported argument type"); }

bool NewTemplateInstanceNamed(HUDTree& tree, const char* name, const char* prefix) {
    Resource* resource = GetQualifiedResource(kResourceTypeHUD, name);
    if (resource == nullptr) return false;
    const bool isMade = tree.NewTemplateInstance(static_cast<HUDTemplate*>(resource), prefix);
    ReleaseResource(resource);
    return isMade;
}

// --- Templates ---

// hud.newTemplateInstance ( hUser, sTemplate, sPrefix ): the template of that name, qualified by the running
// model's folders, instantiated in the user's HUD under the prefix; false for a bad user, a missing name or
// template, or a missing prefix.
int NewTemplateInstance(lua_State* state) {
    HUDTree* tree = StrictTree(state, 1);
    return PushScriptBoolean(state, tree != nullptr && NewTemplateInstanceNamed(*tree, ReadScriptString(state, 2),
                                                                                ReadScriptString(state, 3)));
}

// hud.destroyTemplateInstance ( hUser, sPrefix ): every object whose tag begins with the prefix and ".".
int DestroyTemplateInstance(lua_State* state) {
    HUDTree* tree = StrictTree(state, 1);
    const char* prefix = ReadScriptString(state, 2);
    if (tree != nullptr && prefix != nullptr) tree->DestroyTemplateInstance(prefix);
    return 0;
}

// --- Actions and timers: creation, lookup, enumeration ---

int NewAction(lua_State* state) {
    HUDTree* tree = TreeWithFallback(state, 1);
    PushAction(state, tree != nullptr ? tree->NewAction(OptionalTagArgument(state)) : nullptr);
    return 1;
}

int NewTimer(lua_State* state) {
    HUDTree* tree = TreeWithFallback(state, 1);
    PushTimer(state, tree != nullptr ? tree->NewTimer(OptionalTagArgument(state)) : nullptr);
    return 1;
}

int DestroyAction(lua_State* state) {
    if (HUDAction* action = ActionArgument(state, 1)) DestroyAndForget(action);
    return 0;
}

int DestroyTimer(lua_State* state) {
    if (HUDTimer* timer = TimerArgument(state, 1)) DestroyAndForget(timer);
    return 0;
}

int GetActionCount(lua_State* state) {
    const HUDTree* tree = StrictTree(state, 1);
    lua_pushnumber(state, tree != nullptr ? static_cast<float>(tree->GetActionCount()) : 0.0f);
    return 1;
}

int GetTimerCount(lua_State* state) {
    const HUDTree* tree = StrictTree(state, 1);
    lua_pushnumber(state, tree != nullptr ? static_cast<float>(tree->GetTimerCount()) : 0.0f);
    return 1;
}

int GetActionAt(lua_State* state) {
    const HUDTree* tree = StrictTree(state, 1);
    uint32_t index = 0;
    PushAction(state, tree != nullptr && ReadScriptIndex(state, 2, tree->GetActionCount(), index)
                          ? tree->GetActionAt(index)
                          : nullptr);
    return 1;
}

int GetTimerAt(lua_State* state) {
    const HUDTree* tree = StrictTree(state, 1);
    uint32_t index = 0;
    PushTimer(state, tree != nullptr && ReadScriptIndex(state, 2, tree->GetTimerCount(), index)
                         ? tree->GetTimerAt(index)
                         : nullptr);
    return 1;
}

int GetAction(lua_State* state) {
    PushAction(state, ActionByTag(TreeWithFallback(state, 1), ReadScriptString(state, 2)));
    return 1;
}

int GetTimer(lua_State* state) {
    PushTimer(state, TimerByTag(TreeWithFallback(state, 1), ReadScriptString(state, 2)));
    return 1;
}

int GetActionTag(lua_State* state) {
    const HUDAction* action = ActionArgument(state, 1);
    PushTag(state, action != nullptr ? action->GetTree()->GetActionTag(action) : nullptr);
    return 1;
}

int GetTimerTag(lua_State* state) {
    const HUDTimer* timer = TimerArgument(state, 1);
    PushTag(state, timer != nullptr ? timer->GetTree()->GetTimerTag(timer) : nullptr);
    return 1;
}

// hud.setInitialAction ( hUser, hAction ): starts the action at once in the user's HUD (call arguments kept).
int SetInitialAction(lua_State* state) {
    HUDTree* tree = TreeWithFallback(state, 1);
    HUDAction* action = tree != nullptr ? ActionArgument(state, 2) : nullptr;
    if (action != nullptr) tree->SetInitialAction(action);
    return 0;
}

// --- Action commands ---

int BeginActionCommand(lua_State* state) {
    if (HUDAction* action = ActionArgument(state, 1)) action->BeginCommand(ReadByte(state, 2));
    return 0;
}

// hud.pushActionCommandArgument ( hAction, vArgument ): by the argument's type a boolean, a number, a string or a
// handle argument; a handle carries the registry reference of what it names (0 for a bad handle), and nil or any
// other type a handle argument with reference 0.
int PushActionCommandArgument(lua_State* state) {
    if (HUDAction* action = ActionArgument(state, 1)) PushCommandArgument(*action, ScriptValues(state), 2);
    return 0;
}

int PushActionCommandRuntimeArgument(lua_State* state) {
    if (HUDAction* action = ActionArgument(state, 1)) action->PushRuntimeArgument(ReadByte(state, 2));
    return 0;
}

int EndActionCommand(lua_State* state) {
    if (HUDAction* action = ActionArgument(state, 1)) action->EndCommand();
    return 0;
}

// --- Timers ---

// hud.setTimerOnTickAction ( hTimer, hAction ): a bad action leaves the timer's action as it was.
int SetTimerOnTickAction(lua_State* state) {
    HUDTimer* timer = TimerArgument(state, 1);
    HUDAction* action = ActionArgument(state, 2);
    if (timer != nullptr && action != nullptr) timer->onTickAction = action;
    return 0;
}

// hud.setTimerTickTime ( hTimer, nTime ): the period in seconds.
int SetTimerTickTime(lua_State* state) {
    if (HUDTimer* timer = TimerArgument(state, 1)) timer->tickTime = ReadScriptNumber(state, 2);
    return 0;
}

// hud.startTimer ( hTimer ): from 0, unless the timer is paused, which resumes it.
int StartTimer(lua_State* state) {
    if (HUDTimer* timer = TimerArgument(state, 1)) {
        if ((timer->flags & HUDTimer::kPaused) == 0) timer->elapsed = 0.0f;
        timer->flags = (timer->flags | HUDTimer::kRunning) & ~HUDTimer::kPaused;
    }
    return 0;
}

int StopTimer(lua_State* state) {
    if (HUDTimer* timer = TimerArgument(state, 1)) timer->flags &= ~(HUDTimer::kRunning | HUDTimer::kPaused);
    return 0;
}

// --- Running actions by tag ---

// hud.callAction ( hUser, sActionTag, ... ): starts the action with the further arguments as its call arguments:
// booleans, numbers and strings fill the four slots in order; any other type, and any argument once the four are
// full, is dropped with "Unsupported argument type". False for no local user, no such action, a running action
// (its arguments untouched) or one the tree refuses to start.
int CallAction(lua_State* state) {
    HUDTree* tree = nullptr;
    HUDAction* action = TaggedAction(state, "callAction", tree);
    const char* tag = ReadScriptString(state, 2);
    const bool isStarted = action != nullptr && HUDScript::CallAction(*tree, *action, tag, ScriptValues(state), 3);
    return PushScriptBoolean(state, isStarted);
}

int StopAction(lua_State* state) {
    HUDTree* tree = nullptr;
    HUDAction* action = TaggedAction(state, "stopAction", tree);
    if (action != nullptr && tree->IsActionRunning(action)) tree->StopAction(action, false);
    return 0;
}

int PauseAction(lua_State* state) { return SetActionPaused<true>(state, "pauseAction"); }
int ResumeAction(lua_State* state) { return SetActionPaused<false>(state, "resumeAction"); }

int FinishAction(lua_State* state) {
    HUDTree* tree = nullptr;
    HUDAction* action = TaggedAction(state, "finishAction", tree);
    if (action != nullptr && tree->IsActionRunning(action)) tree->FinishAction(action, false);
    return 0;
}

// hud.isActionRunning ( hUser, sActionTag ): no result at all without a local user; false for an unknown tag.
int IsActionRunning(lua_State* state) {
    HUDTree* tree = nullptr;
    const HUDAction* action = TaggedAction(state, "isActionRunning", tree);
    if (tree == nullptr) return 0;
    return PushScriptBoolean(state, action != nullptr && tree->IsActionRunning(action));
}

int IsActionPaused(lua_State* state) {
    HUDTree* tree = nullptr;
    const HUDAction* action = TaggedAction(state, "isActionPaused", tree);
    if (tree == nullptr) return 0;
    return PushScriptBoolean(state, action != nullptr && action->IsPaused() && tree->IsActionRunning(action));
}

int StopAllActions(lua_State* state) {
    if (HUDTree* tree = StrictTree(state, 1)) tree->StopAllActions(false);
    return 0;
}

int PauseAllActions(lua_State* state) {
    if (HUDTree* tree = StrictTree(state, 1)) tree->PauseAllActions();
    return 0;
}

int ResumeAllActions(lua_State* state) {
    if (HUDTree* tree = StrictTree(state, 1)) tree->ResumeAllActions();
    return 0;
}

int FinishAllActions(lua_State* state) {
    if (HUDTree* tree = StrictTree(state, 1)) tree->FinishAllActions(false);
    return 0;
}

}  // namespace HUDScript
}  // namespace EngineCore
}  // namespace Nalvora
