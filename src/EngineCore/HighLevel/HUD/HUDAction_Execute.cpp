// The HUD action interpreter: one frame of an action's byte code, with the timing model of the waiting commands
// and the commands on actions, AI events, timers, sounds, movies, the cursor, the focus and the modal stack.
#include <cstring>

#include "EngineCore/HighLevel/AI/AIMessageManager.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/HUD/HUDAction.h"
#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTimer.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectHandleTable.h"
#include "EngineCore/Kernel/KernelServices.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Text/PrintableText.h"
#include "EngineCore/LowLevel/Movie/MOVMovie.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Milliseconds and volumes as the byte code writes them.
constexpr float kExecuteSecondsPerMillisecond = 0.001f;
// Scales a byte code volume of 0 to 255 down to 0 to 1: 255 gives 1.0 and 51 gives 0.2.
constexpr float kVolumePerUnit = 0.003921569f;  // 1/255

// A sound number as the byte code holds it, truncated toward zero; one that is NaN or past 32 bits names no
// sound (-1), as the tree's sound commands take it.
int32_t SoundNumber(float value) {
    // NaN fails both comparisons and so gives -1. The test has to come before the cast, because
    // casting a float that does not fit the integer is undefined behaviour. For example, 3.9 gives
    // 3, -0.5 gives 0 and 3000000000 gives -1.
    return value > -2147483648.0f && value < 2147483648.0f ? static_cast<int32_t>(value) : -1;
}

// RunToEnd calls nested through FinishAction share one budget of steps, so that actions finishing each other
// while they restart cannot multiply their bounds. Main thread only.
uint32_t g_runToEndDepth = 0;
// Steps spent since the outermost RunToEnd began. Nested calls add to the same count and do not
// reset it.
uint32_t g_runToEndSteps = 0;

}  // namespace

// Guards around Step. The return value is true on each path, so progress has to be read from done.
// An action without byte code counts as done at once, while a paused or already executing one
// reports not done and keeps its cursor.
bool HUDAction::ExecuteSteps(float dt, bool& done) {
    if (m_byteCode.GetSize() == 0) {
        done = true;
        return true;
    }
    // A paused action, or one whose step is already under way further up the stack (an action finishing the
    // action that is finishing it), makes no progress.
    if (m_paused || m_executing) {
        done = false;
        return true;
    }
    // Set and cleared here and not in Step, which has several returns. While it is set, a nested
    // ExecuteSteps or RunToEnd on this same action returns without touching the cursor that Step
    // is using.
    m_executing = 1;
    Step(dt, done);
    m_executing = 0;
    return true;
}

// Drives the action to its end by executing it with a time step of 10000, so that timed commands
// run out instead of waiting for real frames. It stops when the action reports done or when the
// shared budget is used up; in the second case the action is left unfinished.
void HUDAction::RunToEnd() {
    // An action already inside its own step cannot advance from here, so looping would only use up
    // the budget shared with the other nested calls.
    if (m_executing) return;
    // ExecuteSteps makes no progress on a paused action, so the pause has to be lifted before the
    // loop.
    m_paused = 0;
    // Only the outermost call resets the count. If action A finishes B and B finishes C, all three
    // loops draw on the one allowance of kMaxRunToEndSteps.
    if (g_runToEndDepth == 0) g_runToEndSteps = 0;
    ++g_runToEndDepth;
    while (g_runToEndSteps < kMaxRunToEndSteps) {
        ++g_runToEndSteps;
        bool done = false;
        Execute(10000.0f, done);
        if (done) break;
    }
    --g_runToEndDepth;
}

// Runs commands one after another within the same frame until one waits, one restarts the action
// or the code ends. The cursor keeps its place between frames, so the next call resumes where this
// one stopped.
void HUDAction::Step(float dt, bool& done) {
    // Finishing itself, the action runs the rest of its code at once: a timed command gets one more try, by
    // which it is over; what still waits then (a call waiting for a running action) or restarts ends the step,
    // and the deferred stop the command set takes the action off the running list.
    bool finishing = false;
    bool retried = false;
    for (;;) {
        // Rewinding at the end leaves the action ready to run again from its first command.
        if (IsAtEnd()) {
            done = true;
            elapsedTime = 0.0f;
            m_byteCode.SetCursor(0);
            return;
        }
        done = false;
        // Kept so that a command that has to wait can be entered again from its first byte on the
        // next frame.
        const uint32_t start = m_byteCode.GetCursor();
        CommandFlow flow;
        if (start == m_waiting.start) {
            // The command this action waits on, as decoded when it began.
            m_byteCode.SetCursor(m_waiting.end);
            flow = RunWaitingCommand(dt);
        } else {
            uint8_t command = 0;
            Take(1, &command);
            // A byte outside the command range is passed over, and the loop tries the next one as
            // a command.
            if (command < kCommandTypeCallAction || command > kCommandTypeFinishAction) continue;
            if (IsWaitingCommand(command)) {
                DecodeWaitingCommand(command, start);
                flow = RunWaitingCommand(dt);
            } else {
                flow = RunCommand(command);
            }
        }
        switch (flow) {
            // A completed command clears the retry, so that the next waiting command met while
            // finishing gets a try of its own.
            case kCommandDone: retried = false; break;
            case kCommandWait:
                m_byteCode.SetCursor(start);
                // In a normal frame the first wait ends the step. While finishing, the first wait
                // loops back to the same command with the time step of 10000, and only a second
                // wait in a row returns.
                if (!finishing || retried) return;
                retried = true;
                break;
            // Returns with done false instead of looping on, so code that restarts without waiting
            // runs once per step and cannot hold up the frame for ever.
            case kCommandRestart:
                elapsedTime = 0.0f;
                m_byteCode.SetCursor(0);
                return;
            case kCommandFinishSelf:
                finishing = true;
                // From here on, the remaining commands of this step see the large time step, which
                // lets timed ones run out.
                dt = 10000.0f;
                break;
        }
    }
}

// --- Helpers of the commands ---

void HUDAction::SkipArgument() {
    uint8_t type = 0;
    if (Take(1, &type)) SkipPayload(type);
}

// Moves over the arguments that are left and stops in front of the end mark without consuming it.
// Callers follow it with SkipCommandEnd.
void HUDAction::SkipToCommandEnd() {
    for (;;) {
        uint8_t type = kHUDCommandEnd;
        const uint32_t at = m_byteCode.GetCursor();
        if (!Take(1, &type)) return;
        // The type byte was only looked at. It is put back because SkipArgument reads it again to
        // find the payload length.
        m_byteCode.SetCursor(at);
        if (type == kHUDCommandEnd) return;
        SkipArgument();
    }
}

// Steps over the one byte of the end mark. The cursor has to stand on that mark, otherwise the
// next command would be read from the wrong place.
void HUDAction::SkipCommandEnd() { Skip(1); }

// Reads a trailing number that the command may leave out. When the end mark comes next, the value
// is 0, the cursor does not move and the result is false.
bool HUDAction::ReadOptionalNumber(float& value) {
    value = 0.0f;
    if (PeekArgumentKind() == kHUDCommandEnd) return false;
    value = ReadNumberArgument();
    return true;
}

// --- The commands ---

HUDAction::CommandFlow HUDAction::RunCommand(uint8_t command) {
    HUDTree* tree = m_tree;
    switch (command) {
        case kCommandTypeCallAction: return RunCallAction();
        case kCommandTypeSendEventToObject:
        case kCommandTypeSendEventToUser: RunSendEvent(command); return kCommandDone;
        case kCommandTypeSetFocus: {
            HUDElement* component = ReadComponentArgument();
            SkipCommandEnd();
            // The component was read before the tree is tested, so the cursor is past the command
            // even when there is no tree.
            if (tree != nullptr) tree->SetFocus(component);
            return kCommandDone;
        }
        case kCommandTypeSetCursorVisible: {
            const bool visible = ReadBooleanArgument();
            SkipCommandEnd();
            if (tree != nullptr) tree->SetCursorVisible(visible);
            return kCommandDone;
        }
        case kCommandTypeStartTimer:
        case kCommandTypePauseTimer:
        case kCommandTypeStopTimer: {
            HUDTimer* timer = tree != nullptr ? tree->GetTimerByHandle(ReadPointerArgument()) : nullptr;
            SkipCommandEnd();
            if (timer == nullptr) return kCommandDone;
            if (command == kCommandTypeStartTimer) {
                // Starting a paused timer resumes it, while any other timer starts over. Paused at
                // 2.5 it goes on from 2.5; already running at 2.5 it goes back to 0.
                if ((timer->flags & HUDTimer::kPaused) == 0) timer->elapsed = 0.0f;
                timer->flags = (timer->flags | HUDTimer::kRunning) & ~HUDTimer::kPaused;
            } else if (command == kCommandTypePauseTimer) {
                timer->flags = (timer->flags & ~HUDTimer::kRunning) | HUDTimer::kPaused;
            } else {
                // The elapsed time is kept on a stop. With the paused flag cleared, the next start
                // sets it to 0.
                timer->flags &= ~(HUDTimer::kRunning | HUDTimer::kPaused);
            }
            return kCommandDone;
        }
        case kCommandTypeSetCursorPosition: {
            // Read in two statements because C++ does not fix the order in which call arguments
            // are evaluated, and x comes first in the byte code.
            const float x = ReadNumberArgument();
            const float y = ReadNumberArgument();
            SkipCommandEnd();
            if (tree != nullptr) tree->SetCursorPosition(Vector2(x, y));
            return kCommandDone;
        }
        case kCommandTypePlayMovie:
        case kCommandTypePauseMovie:
        case kCommandTypeStopMovie: {
            HUDElement* component = ReadComponentArgument();
            SkipCommandEnd();
            MOVMovie* movie = component != nullptr ? component->GetMovie() : nullptr;
            if (movie == nullptr) return kCommandDone;
            if (command == kCommandTypePlayMovie) {
                movie->Play();
            } else if (command == kCommandTypePauseMovie) {
                movie->Pause();
            } else {
                movie->Stop();
            }
            return kCommandDone;
        }
        case kCommandTypeStopAction: {
            HUDAction* action = ReadActionArgument();
            SkipCommandEnd();
            // No test of the tree is needed, since ReadActionArgument returns an action only when
            // there is a tree.
            if (action != nullptr) tree->StopAction(action, true);
            return kCommandDone;
        }
        case kCommandTypePlaySound:
        case kCommandTypePlaySoundLoop: {
            const int32_t number = SoundNumber(ReadNumberArgument());
            const float volume = ReadNumberArgument() * kVolumePerUnit;
            float fade = 0.0f;
            // The fade is in milliseconds and may be missing, which leaves it at 0. A fade of 500
            // reaches the tree as 0.5 seconds.
            ReadOptionalNumber(fade);
            SkipCommandEnd();
            if (tree != nullptr) {
                tree->PlaySound(number, volume, command == kCommandTypePlaySoundLoop, fade * kExecuteSecondsPerMillisecond);
            }
            return kCommandDone;
        }
        case kCommandTypeStopSound:
        case kCommandTypePauseSound:
        case kCommandTypeResumeSound: {
            const int32_t number = SoundNumber(ReadNumberArgument());
            float fade = 0.0f;
            ReadOptionalNumber(fade);
            SkipCommandEnd();
            if (tree == nullptr) return kCommandDone;
            fade *= kExecuteSecondsPerMillisecond;
            if (command == kCommandTypeStopSound) {
                tree->StopSound(number, fade);
            } else if (command == kCommandTypePauseSound) {
                tree->PauseSound(number, fade);
            } else {
                tree->ResumeSound(number, fade);
            }
            return kCommandDone;
        }
        case kCommandTypeEnterModalMode:
        case kCommandTypeLeaveModalMode: {
            HUDElement* component = ReadComponentArgument();
            SkipCommandEnd();
            if (tree == nullptr) return kCommandDone;
            if (command == kCommandTypeEnterModalMode) {
                tree->EnterModalMode(component);
            } else {
                tree->LeaveModalMode(component);
            }
            return kCommandDone;
        }
        case kCommandTypeRestart: SkipCommandEnd(); return kCommandRestart;
        case kCommandTypeFinishAction: {
            HUDAction* action = ReadActionArgument();
            SkipCommandEnd();
            if (action == nullptr) return kCommandDone;
            // An action cannot finish itself through RunToEnd, which returns at once while the
            // action is executing. It asks the tree for a stop instead and lets Step run the rest
            // of its code.
            if (action == this) {
                tree->StopAction(this, true);
                return kCommandFinishSelf;
            }
            tree->FinishAction(action, true);
            return kCommandDone;
        }
        default: return RunComponentCommand(command);
    }
}

HUDElement* HUDAction::ReadComponentArgument() {
    // The handle is read before the tree is tested, so the cursor moves past the argument in
    // either case.
    const uint32_t handle = ReadPointerArgument();
    return m_tree != nullptr ? m_tree->GetComponentByHandle(handle) : nullptr;
}

HUDAction* HUDAction::ReadActionArgument() {
    const uint32_t handle = ReadPointerArgument();
    return m_tree != nullptr ? m_tree->GetActionByHandle(handle) : nullptr;
}

// Starts another action and can wait for it. On the first pass callWait is 0, so the arguments are
// handed over and the call is made. While the target runs, Step puts the cursor back to the
// command's start, and later passes read the target and the wait flag again but, with callWait at
// 1, do not repeat the call.
HUDAction::CommandFlow HUDAction::RunCallAction() {
    HUDAction* target = ReadActionArgument();
    const bool wait = ReadBooleanArgument();
    if (callWait == 0) {
        if (target != nullptr) {
            // Arguments left from an earlier call would otherwise stand in front of the new ones.
            target->ClearCallArguments();
            for (;;) {
                const uint8_t kind = PeekArgumentKind();
                if (kind == kHUDCommandEnd) break;
                switch (kind) {
                    case kValueKindNumber: target->AddNumberCallArgument(ReadNumberArgument()); break;
                    case kValueKindBoolean: target->AddBooleanCallArgument(ReadBooleanArgument()); break;
                    case kValueKindString: {
                        const char* text = ReadStringArgument();
                        if (text != nullptr) target->AddStringCallArgument(text);
                        break;
                    }
                    case kValueKindObject: target->AddObjectCallArgument(ReadPointerArgument()); break;
                    // Kinds that cannot be passed on still have to be consumed, or the loop would
                    // look at the same argument for ever.
                    default: SkipArgument(); break;
                }
            }
        } else {
            SkipToCommandEnd();
        }
        SkipCommandEnd();
        if (m_tree != nullptr) m_tree->CallAction(target);
    }
    // Tested right after the call as well, so a target that is not running by then costs no
    // waiting frame. A handle that no longer gives an action also ends the wait.
    if (wait && target != nullptr && target->IsRunning()) {
        callWait = 1;
        return kCommandWait;
    }
    // A pass that comes back from waiting has read only the target and the flag, so the arguments
    // and the end mark are still ahead. Without a wait, the first pass has already consumed them.
    if (callWait != 0) {
        SkipToCommandEnd();
        SkipCommandEnd();
    }
    callWait = 0;
    return kCommandDone;
}

// Sends an event to an AI model on an object or a user. The handler name and the arguments are
// queued on the message manager first, and SendMessage then delivers them to the target.
void HUDAction::RunSendEvent(uint8_t command) {
    const uint32_t handle = ReadPointerArgument();
    const char* modelName = ReadStringArgument();
    const char* handlerName = ReadStringArgument();
    const char* shownName = modelName != nullptr ? modelName : "nil";
    Game* game = KernelServices::GetCurrentGame();
    AIMessageManager* messages = game != nullptr ? game->GetMessageManager() : nullptr;
    if (messages == nullptr) {
        Log::WarningF(kLogCategoryScripting, "Could not send message to ai : \"%s\"",
                      PrintableText(shownName).GetBuffer());
        // Without a message manager the arguments are still passed over, so that the next command
        // is read from its proper start.
        SkipToCommandEnd();
        SkipCommandEnd();
        return;
    }
    // The handler name is queued ahead of the event's own arguments, so the order of these pushes
    // matters.
    messages->PushStringArgument(handlerName);
    for (;;) {
        const uint8_t kind = PeekArgumentKind();
        if (kind == kHUDCommandEnd) break;
        switch (kind) {
            case kValueKindNone:
                // This kind is consumed by hand because no read does it here. Pushing nil keeps
                // the arguments after it in their positions.
                SkipArgument();
                messages->PushNilArgument();
                break;
            case kValueKindBoolean: messages->PushBooleanArgument(ReadBooleanArgument()); break;
            case kValueKindNumber: messages->PushNumberArgument(ReadNumberArgument()); break;
            case kValueKindString: messages->PushStringArgument(ReadStringArgument()); break;
            case kValueKindObject:
                messages->PushObjectArgument(
                    static_cast<const Object*>(ObjectHandleTable::Resolve(kHandleKindObject, ReadPointerArgument())));
                break;
            default: SkipArgument(); break;
        }
    }
    SkipCommandEnd();
    // The target must be what the command names: a scene object, or a user. Anything else (nothing, a HUD
    // object, a stale handle) sends nothing; the pending arguments are dropped by the refused send.
    const String model(modelName);
    bool sent;
    if (command == kCommandTypeSendEventToObject) {
        // The handle is resolved under the kind that the command names, which is what makes the
        // cast to that type valid.
        const Object* object = static_cast<const Object*>(ObjectHandleTable::Resolve(kHandleKindObject, handle));
        sent = messages->SendMessage(object, model, AIMessageManager::kMessageObjectHandler);
    } else {
        const GamePlayer* user = static_cast<const GamePlayer*>(ObjectHandleTable::Resolve(kHandleKindUser, handle));
        sent = messages->SendMessage(user, model, AIMessageManager::kMessageUserHandler);
    }
    if (!sent)
        Log::WarningF(kLogCategoryScripting, "Could not send message to ai : \"%s\"",
                      PrintableText(shownName).GetBuffer());
}

}  // namespace EngineCore
}  // namespace Nalvora
