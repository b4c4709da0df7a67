// The hud package's action, action command, timer and template functions, each one body over the call
// (HUDScriptCall, HUDNativeCall) serving the script function and its native: actions and timers are made, found,
// enumerated and tagged like components; an action's byte code is written command by command; actions are
// started, paused, resumed, finished and stopped by tag; timers tick in seconds; a template's objects are made
// and destroyed under a tag prefix. The routines they share are in AIScriptAPI_HUD_Actions.cpp.
#pragma once

#include "EngineCore/HighLevel/AI/API/AIScriptAPI_HUDFunctions.h"
#include "EngineCore/HighLevel/HUD/HUDAction.h"
#include "EngineCore/HighLevel/HUD/HUDTimer.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"

namespace Nalvora {
namespace EngineCore {
namespace HUDScript {

// --- Templates ---

// hud.newTemplateInstance ( hUser, sTemplate, sPrefix ): the template of that name, qualified by the running
// model's folders, instantiated in the user's HUD under the prefix; false for a bad user, a missing name or
// template, or a missing prefix.
template <class Call>
int NewTemplateInstance(Call& call) {
    HUDTree* tree = call.Tree(1);
    return call.ReturnBoolean(tree != nullptr && NewTemplateInstanceNamed(*tree, call.Text(2), call.Text(3)));
}

// hud.destroyTemplateInstance ( hUser, sPrefix ): every object whose tag begins with the prefix and "."; no
// prefix (nil, or a value that is no text) is the empty one, which takes the tags that begin with ".".
template <class Call>
int DestroyTemplateInstance(Call& call) {
    if (HUDTree* tree = call.Tree(1)) tree->DestroyTemplateInstance(call.Text(2));
    return call.ReturnNothing();
}

// --- Actions and timers: creation, lookup, tags ---

// hud.newAction ( hUser, sOptionalTag ), hud.newTimer: the tag only when the call passes exactly two arguments.
template <class Call>
int NewAction(Call& call) {
    HUDTree* tree = call.TreeOrLocalPlayers(1);
    const char* tag = call.GetArgumentCount() == 2 ? call.Text(2) : nullptr;
    return call.ReturnAction(tree != nullptr ? tree->NewAction(tag) : nullptr);
}

template <class Call>
int NewTimer(Call& call) {
    HUDTree* tree = call.TreeOrLocalPlayers(1);
    const char* tag = call.GetArgumentCount() == 2 ? call.Text(2) : nullptr;
    return call.ReturnTimer(tree != nullptr ? tree->NewTimer(tag) : nullptr);
}

template <class Call>
int DestroyAction(Call& call) {
    if (HUDAction* action = call.Action(1)) DestroyAndForget(action);
    return call.ReturnNothing();
}

template <class Call>
int DestroyTimer(Call& call) {
    if (HUDTimer* timer = call.Timer(1)) DestroyAndForget(timer);
    return call.ReturnNothing();
}

template <class Call>
int GetAction(Call& call) {
    return call.ReturnAction(ActionByTag(call.TreeOrLocalPlayers(1), call.Text(2)));
}

template <class Call>
int GetTimer(Call& call) {
    return call.ReturnTimer(TimerByTag(call.TreeOrLocalPlayers(1), call.Text(2)));
}

// "" for the empty tag, nil for none.
template <class Call>
int GetActionTag(Call& call) {
    const HUDAction* action = call.Action(1);
    return call.ReturnTag(action != nullptr ? action->GetTree()->GetActionTag(action) : nullptr);
}

template <class Call>
int GetTimerTag(Call& call) {
    const HUDTimer* timer = call.Timer(1);
    return call.ReturnTag(timer != nullptr ? timer->GetTree()->GetTimerTag(timer) : nullptr);
}

// hud.setInitialAction ( hUser, hAction ): starts the action at once in the user's HUD (call arguments kept).
// hud.setDefaultOnClickAction, hud.setDefaultOnClickedAction: the user's default. The local player stands in for
// a bad user handle; anything but a live action leaves things as they were.
template <void (HUDTree::*Set)(HUDAction*), class Call>
int SetTreeAction(Call& call) {
    HUDTree* tree = call.TreeOrLocalPlayers(1);
    HUDAction* action = tree != nullptr ? call.Action(2) : nullptr;
    if (action != nullptr) (tree->*Set)(action);
    return call.ReturnNothing();
}

template <class Call>
int SetInitialAction(Call& call) {
    return SetTreeAction<&HUDTree::SetInitialAction>(call);
}
template <class Call>
int SetDefaultOnClickAction(Call& call) {
    return SetTreeAction<&HUDTree::SetDefaultOnClickAction>(call);
}
template <class Call>
int SetDefaultOnClickedAction(Call& call) {
    return SetTreeAction<&HUDTree::SetDefaultOnClickedAction>(call);
}

// --- Action commands ---

template <class Call>
int BeginActionCommand(Call& call) {
    if (HUDAction* action = call.Action(1)) action->BeginCommand(call.Byte(2));
    return call.ReturnNothing();
}

// hud.pushActionCommandArgument ( hAction, vArgument ): by the argument's type a boolean, a number, a string or a
// handle argument; a handle carries the registry reference of what it names (0 for a bad handle), and nil or any
// other type a handle argument with reference 0.
template <class Call>
int PushActionCommandArgument(Call& call) {
    if (HUDAction* action = call.Action(1)) PushCommandArgument(*action, call, 2);
    return call.ReturnNothing();
}

// Without an open command the action writes nothing and logs it.
template <class Call>
int PushActionCommandRuntimeArgument(Call& call) {
    if (HUDAction* action = call.Action(1)) action->PushRuntimeArgument(call.Byte(2));
    return call.ReturnNothing();
}

template <class Call>
int EndActionCommand(Call& call) {
    if (HUDAction* action = call.Action(1)) action->EndCommand();
    return call.ReturnNothing();
}

// --- Timers ---

// hud.setTimerOnTickAction ( hTimer, hAction ): a bad action leaves the timer's action as it was.
template <class Call>
int SetTimerOnTickAction(Call& call) {
    HUDTimer* timer = call.Timer(1);
    HUDAction* action = call.Action(2);
    if (timer != nullptr && action != nullptr) timer->onTickAction = action;
    return call.ReturnNothing();
}

// hud.setTimerTickTime ( hTimer, nTime ): the period in seconds.
template <class Call>
int SetTimerTickTime(Call& call) {
    if (HUDTimer* timer = call.Timer(1)) timer->tickTime = call.Number(2);
    return call.ReturnNothing();
}

// hud.startTimer ( hTimer ): from 0, unless the timer is paused, which resumes it.
template <class Call>
int StartTimer(Call& call) {
    if (HUDTimer* timer = call.Timer(1)) {
        if ((timer->flags & HUDTimer::kPaused) == 0) timer->elapsed = 0.0f;
        timer->flags = (timer->flags | HUDTimer::kRunning) & ~HUDTimer::kPaused;
    }
    return call.ReturnNothing();
}

template <class Call>
int StopTimer(Call& call) {
    if (HUDTimer* timer = call.Timer(1)) timer->flags &= ~(HUDTimer::kRunning | HUDTimer::kPaused);
    return call.ReturnNothing();
}

// --- Running actions by tag ---

// The action of argument 2's tag in the HUD of argument 1, the local player standing in for a bad user handle;
// tree is null, and nothing is logged, without a local user.
template <class Call>
HUDAction* TaggedAction(const Call& call, const char* function, HUDTree*& tree) {
    tree = call.TreeOrLocalPlayers(1);
    return tree != nullptr ? FindTaggedAction(*tree, call.Text(2), function) : nullptr;
}

// hud.callAction ( hUser, sActionTag, ... ): starts the action with the further arguments as its call arguments:
// booleans, numbers and strings fill the four slots in order; any other type, and any argument once the four are
// full, is dropped with "Unsupported argument type". False for no local user, no such action, a running action
// (its arguments untouched) or one the tree refuses to start.
template <class Call>
int CallAction(Call& call) {
    HUDTree* tree = nullptr;
    HUDAction* action = TaggedAction(call, "callAction", tree);
    return call.ReturnBoolean(action != nullptr && CallAction(*tree, *action, call.Text(2), call, 3));
}

// Stops or finishes a running action at once.
template <void (HUDTree::*Operation)(HUDAction*, bool), class Call>
int EndRunningAction(Call& call, const char* function) {
    HUDTree* tree = nullptr;
    HUDAction* action = TaggedAction(call, function, tree);
    if (action != nullptr && tree->IsActionRunning(action)) (tree->*Operation)(action, false);
    return call.ReturnNothing();
}

// Sets or clears the paused byte of a running action.
template <bool Paused, class Call>
int SetRunningActionPaused(Call& call, const char* function) {
    HUDTree* tree = nullptr;
    HUDAction* action = TaggedAction(call, function, tree);
    if (action != nullptr && tree->IsActionRunning(action)) action->SetPaused(Paused);
    return call.ReturnNothing();
}

template <class Call>
int StopAction(Call& call) {
    return EndRunningAction<&HUDTree::StopAction>(call, "stopAction");
}
template <class Call>
int FinishAction(Call& call) {
    return EndRunningAction<&HUDTree::FinishAction>(call, "finishAction");
}
template <class Call>
int PauseAction(Call& call) {
    return SetRunningActionPaused<true>(call, "pauseAction");
}
template <class Call>
int ResumeAction(Call& call) {
    return SetRunningActionPaused<false>(call, "resumeAction");
}

// hud.isActionRunning ( hUser, sActionTag ): no result at all without a local user; false for an unknown tag.
template <class Call>
int IsActionRunning(Call& call) {
    HUDTree* tree = nullptr;
    const HUDAction* action = TaggedAction(call, "isActionRunning", tree);
    if (tree == nullptr) return call.ReturnNothing();
    return call.ReturnBoolean(action != nullptr && tree->IsActionRunning(action));
}

// True only for a running action whose paused byte is set.
template <class Call>
int IsActionPaused(Call& call) {
    HUDTree* tree = nullptr;
    const HUDAction* action = TaggedAction(call, "isActionPaused", tree);
    if (tree == nullptr) return call.ReturnNothing();
    return call.ReturnBoolean(action != nullptr && action->IsPaused() && tree->IsActionRunning(action));
}

// All the running actions of a user's HUD at once.
template <void (HUDTree::*Operation)(), class Call>
int AllActions(Call& call) {
    if (HUDTree* tree = call.Tree(1)) (tree->*Operation)();
    return call.ReturnNothing();
}
template <void (HUDTree::*Operation)(bool), class Call>
int AllActionsAtOnce(Call& call) {
    if (HUDTree* tree = call.Tree(1)) (tree->*Operation)(false);
    return call.ReturnNothing();
}

}  // namespace HUDScript
}  // namespace EngineCore
}  // namespace Nalvora
