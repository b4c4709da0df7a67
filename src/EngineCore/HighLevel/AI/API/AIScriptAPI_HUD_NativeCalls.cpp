// The hud natives that run actions by tag: call one with up to four values, stop, pause, resume or finish a running
// one, ask whether it runs or is paused; and the argument a plug-in pushes into the command it writes into an
// action. Each finds its action as the script function does, with the local player standing in for a bad user
// handle and nothing done for a remote user; an unknown tag logs "hud.<function> : action '<tag>' not found".
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_HUD_Native.h"

#include "EngineCore/HighLevel/HUD/HUDAction.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"

namespace Nalvora {
namespace EngineCore {
namespace HUDNative {

namespace {

using namespace HUDScript;

// The action of argument 2's tag in the HUD of argument 1; tree is null, and nothing logged, without a user.
HUDAction* TaggedAction(Call& call, const char* function, HUDTree*& tree) {
    tree = call.TreeOrLocalPlayers(1);
    return tree != nullptr ? FindTaggedAction(*tree, call.Text(2), function) : nullptr;
}

// Stops or finishes a running action at once.
template <void (HUDTree::*Operation)(HUDAction*, bool)>
int EndRunningAction(Call& call, const char* function) {
    HUDTree* tree = nullptr;
    HUDAction* action = TaggedAction(call, function, tree);
    if (action != nullptr && tree->IsActionRunning(action)) (tree->*Operation)(action, false);
    return 0;
}

template <bool Paused>
int SetRunningActionPaused(Call& call, const char* function) {
    HUDTree* tree = nullptr;
    HUDAction* action = TaggedAction(call, function, tree);
    if (action != nullptr && tree->IsActionRunning(action)) action->SetPaused(Paused);
    return 0;
}

}  // namespace

int PushActionCommandArgument(Call& call) {
    if (HUDAction* action = call.Action(1)) PushCommandArgument(*action, call, 2);
    return 0;
}

int CallAction(Call& call) {
    HUDTree* tree = nullptr;
    HUDAction* action = TaggedAction(call, "callAction", tree);
    return call.ReturnBoolean(action != nullptr && HUDScript::CallAction(*tree, *action, call.Text(2), call, 3));
}

int StopAction(Call& call) { return EndRunningAction<&HUDTree::StopAction>(call, "stopAction"); }
int FinishAction(Call& call) { return EndRunningAction<&HUDTree::FinishAction>(call, "finishAction"); }
int PauseAction(Call& call) { return SetRunningActionPaused<true>(call, "pauseAction"); }
int ResumeAction(Call& call) { return SetRunningActionPaused<false>(call, "resumeAction"); }

// No result at all without a local user; false for an unknown tag.
int IsActionRunning(Call& call) {
    HUDTree* tree = nullptr;
    const HUDAction* action = TaggedAction(call, "isActionRunning", tree);
    if (tree == nullptr) return call.ReturnNothing();
    return call.ReturnBoolean(action != nullptr && tree->IsActionRunning(action));
}

// True only for a running action whose paused byte is set.
int IsActionPaused(Call& call) {
    HUDTree* tree = nullptr;
    const HUDAction* action = TaggedAction(call, "isActionPaused", tree);
    if (tree == nullptr) return call.ReturnNothing();
    return call.ReturnBoolean(action != nullptr && action->IsPaused() && tree->IsActionRunning(action));
}

}  // namespace HUDNative
}  // namespace EngineCore
}  // namespace Nalvora
