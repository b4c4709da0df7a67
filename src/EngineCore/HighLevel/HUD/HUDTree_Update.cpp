// The HUD tree's frame: its timers and running actions stepped by the frame time, and the starting, stopping,
// finishing and pausing of actions between and during frames.
#include "EngineCore/HighLevel/HUD/HUDTree.h"

#include "EngineCore/HighLevel/HUD/HUDAction.h"
#include "EngineCore/HighLevel/HUD/HUDTimer.h"
#include "EngineCore/Kernel/Kernel.h"

namespace Nalvora {
namespace EngineCore {

namespace {

template <typename T>
bool RemoveFirstOf(Array<T*, kMemoryTagHUD>& list, const T* value) {
    for (uint32_t i = 0; i < list.GetCount(); ++i) {
        if (list[i] == value) {
            list.RemoveAt(i);
            return true;
        }
    }
    return false;
}

template <typename T>
bool Holds(const Array<T*, kMemoryTagHUD>& list, const T* value) {
    for (const T* entry : list) {
        if (entry == value) return true;
    }
    return false;
}

}  // namespace

bool HUDTree::Update(float frameTime) {
    if (Kernel::GetInstance()->IsStopping()) return false;
    ++m_updateCount;
    UpdateSoundFades(frameTime);

    // A tick starts the timer's action unless it runs already; it runs in this update.
    for (HUDTimer* timer : m_timers) {
        if (!timer->Update(frameTime)) continue;
        HUDAction* action = timer->onTickAction;
        if (!HasAction(action) || IsActionRunning(action) || !action->Reset()) continue;
        m_runningActions.Add(action);
    }

    CompactKeptCommands();
    if (m_keptCount != 0 && m_keptCount == m_runningActions.GetCount() && m_actionsToStop.IsEmpty()) {
        StepKeptActions(frameTime);
    } else {
        StepRunningActions(frameTime);
    }

    for (HUDAction* action : m_actionsToStop) {
        ForgetKeptCommand(action);
        RemoveFirstOf(m_runningActions, action);
    }
    m_actionsToStop.RemoveAll(false);
    return true;
}

// --- The running actions' frame ---

void HUDTree::StepRunningActions(float frameTime) {
    if (m_keptFreedCount != s_freedObjectCount) FindKeptComponents();
    // Actions started by the ones stepped here lie past n and first run in the next update. An action that
    // comes to wait on its kept command gets a record after those of the actions before it.
    uint32_t n = m_runningActions.GetCount();
    uint32_t i = 0;
    uint32_t keepAt = 0;
    while (i < n) {
        HUDAction* action = m_runningActions[i];
        if (RemoveFirstOf(m_actionsToStop, action)) {
            ForgetKeptCommand(action);
            m_runningActions.RemoveAt(i);
            --n;
            continue;
        }
        bool done = true;
        const uint32_t kept = action->m_keptIndex;
        if (kept != HUDAction::kNotKept) {
            keepAt = kept + 1;
            done = HUDAction::StepKeptCommands(m_keptCommands.GetItems() + kept, 1, frameTime) == 0 &&
                   ContinueKeptAction(kept, frameTime);
        } else {
            done = !action->Execute(frameTime, done) || done;
            if (!done && action->IsOnKeptCommand() && KeepCommandAt(keepAt, action)) ++keepAt;
        }
        if (done) {
            m_runningActions.RemoveAt(i);
            --n;
            continue;
        }
        ++i;
    }
}

void HUDTree::StepKeptActions(float frameTime) {
    if (m_keptFreedCount != s_freedObjectCount) FindKeptComponents();
    // No record is added here (an action started in this frame first runs in the next); one whose action
    // leaves is emptied in place.
    const uint32_t count = m_keptCommands.GetCount();
    uint32_t r = 0;
    while (r < count) {
        // Once an action has marked others for a deferred stop, each record is checked before it steps.
        uint32_t batch = count - r;
        if (!m_actionsToStop.IsEmpty()) {
            batch = 1;
            HUDAction* action = m_keptCommands[r].action;
            if (RemoveFirstOf(m_actionsToStop, action)) {
                ForgetKeptCommand(action);
                RemoveFirstOf(m_runningActions, action);
                ++r;
                continue;
            }
        }
        const uint32_t over = HUDAction::StepKeptCommands(m_keptCommands.GetItems() + r, batch, frameTime);
        r += over;
        if (over == batch) continue;
        HUDAction* action = m_keptCommands[r].action;
        bool done = true;
        if (m_keptCommands[r].timed.command != 0) {
            done = ContinueKeptAction(r, frameTime);
        } else {
            // Emptied in this frame by an action before it (one that finished it, which also marks it for a
            // deferred stop): its turn as in the walk of the running list.
            if (RemoveFirstOf(m_actionsToStop, action) || !IsActionRunning(action)) {
                done = true;
            } else {
                done = !action->Execute(frameTime, done) || done;
                if (!done && action->IsOnKeptCommand()) FillKeptCommand(r, action);
            }
        }
        if (done) RemoveFirstOf(m_runningActions, action);
        ++r;
    }
}

bool HUDTree::ContinueKeptAction(uint32_t index, float frameTime) {
    HUDAction* action = m_keptCommands[index].action;
    ForgetKeptCommand(action);
    // As HUDAction::Execute goes on once the command it waited on is over.
    action->m_byteCode.SetCursor(action->m_waiting.end);
    bool done = true;
    action->ExecuteSteps(frameTime, done);
    if (m_keptFreedCount != s_freedObjectCount) FindKeptComponents();
    if (!done && action->IsOnKeptCommand()) FillKeptCommand(index, action);
    return done;
}

// --- The records of kept commands ---

void HUDTree::ForgetKeptCommand(HUDAction* action) {
    if (action->m_keptIndex == HUDAction::kNotKept) return;
    m_keptCommands[action->m_keptIndex].timed.command = 0;
    action->m_keptIndex = HUDAction::kNotKept;
    --m_keptCount;
}

bool HUDTree::KeepCommandAt(uint32_t index, HUDAction* action) {
    if (!m_keptCommands.InsertAt(index, HUDKeptCommand())) return false;
    for (uint32_t i = index + 1; i < m_keptCommands.GetCount(); ++i) {
        if (m_keptCommands[i].timed.command != 0) m_keptCommands[i].action->m_keptIndex = i;
    }
    FillKeptCommand(index, action);
    return true;
}

void HUDTree::FillKeptCommand(uint32_t index, HUDAction* action) {
    HUDKeptCommand& record = m_keptCommands[index];
    record.action = action;
    record.timed = action->m_waiting.timed;
    // The command has just waited, so its component (for other than a Sleep) was found live.
    record.component = record.timed.command != kCommandTypeSleep ? action->FindWaitingComponent() : nullptr;
    record.elapsed = action->elapsedTime;
    action->m_keptIndex = index;
    ++m_keptCount;
}

void HUDTree::CompactKeptCommands() {
    const uint32_t count = m_keptCommands.GetCount();
    if (m_keptCount == count) return;
    uint32_t kept = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const HUDKeptCommand& record = m_keptCommands[i];
        if (record.timed.command == 0) continue;
        m_keptCommands[kept] = record;
        record.action->m_keptIndex = kept;
        ++kept;
    }
    m_keptCommands.RemoveRange(kept, count - kept);
}

void HUDTree::FindKeptComponents() {
    m_keptFreedCount = s_freedObjectCount;
    for (HUDKeptCommand& record : m_keptCommands) {
        if (record.timed.command == 0 || record.timed.command == kCommandTypeSleep) continue;
        record.component = GetComponentByHandle(record.action->m_waiting.component);
    }
}

// --- Starting ---

bool HUDTree::CallAction(HUDAction* action) {
    if (!HasAction(action) || IsActionRunning(action) || !action->Reset()) return false;
    return m_runningActions.Add(action) != List<HUDAction>::kInvalidIndex;
}

bool HUDTree::CallActionByTag(const char* tag) { return CallAction(GetAction(tag)); }

bool HUDTree::IsActionRunning(const HUDAction* action) const { return Holds(m_runningActions, action); }

// --- Stopping and finishing ---

void HUDTree::StopAction(HUDAction* action, bool deferred) {
    if (!HasAction(action)) return;
    if (deferred) {
        if (!Holds(m_actionsToStop, action)) m_actionsToStop.Add(action);
        return;
    }
    RemoveFirstOf(m_actionsToStop, action);
    ForgetKeptCommand(action);
    RemoveFirstOf(m_runningActions, action);
}

void HUDTree::StopActionByTag(const char* tag, bool deferred) { StopAction(GetAction(tag), deferred); }

void HUDTree::StopActionAtEndOfFrame(HUDAction* action) { StopAction(action, true); }

void HUDTree::FinishAction(HUDAction* action, bool deferred) {
    if (!HasAction(action)) return;
    action->RunToEnd();
    StopAction(action, deferred);
}

void HUDTree::FinishActionByTag(const char* tag, bool deferred) { FinishAction(GetAction(tag), deferred); }

void HUDTree::FinishAllActions(bool deferred) {
    // Those that the finishing ones start are stopped with them without running.
    const uint32_t count = m_runningActions.GetCount();
    for (uint32_t i = 0; i < count && i < m_runningActions.GetCount(); ++i) m_runningActions[i]->RunToEnd();
    StopAllActions(deferred);
}

void HUDTree::StopAllActions(bool deferred) {
    if (deferred) {
        for (HUDAction* action : m_runningActions) {
            if (!Holds(m_actionsToStop, action)) m_actionsToStop.Add(action);
        }
        return;
    }
    while (!m_runningActions.IsEmpty()) {
        RemoveFirstOf(m_actionsToStop, m_runningActions[0]);
        ForgetKeptCommand(m_runningActions[0]);
        m_runningActions.RemoveAt(0);
    }
}

void HUDTree::PauseAllActions() {
    for (HUDAction* action : m_runningActions) action->SetPaused(true);
}

void HUDTree::ResumeAllActions() {
    for (HUDAction* action : m_runningActions) action->SetPaused(false);
}

}  // namespace EngineCore
}  // namespace Nalvora
