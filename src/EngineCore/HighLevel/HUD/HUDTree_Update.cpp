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

    // Actions started by the ones stepped here lie past n and first run in the next update.
    uint32_t n = m_runningActions.GetCount();
    uint32_t i = 0;
    while (i < n) {
        HUDAction* action = m_runningActions[i];
        if (RemoveFirstOf(m_actionsToStop, action)) {
            m_runningActions.RemoveAt(i);
            --n;
            continue;
        }
        bool done = true;
        if (!action->Execute(frameTime, done) || done) {
            m_runningActions.RemoveAt(i);
            --n;
            continue;
        }
        ++i;
    }

    for (const HUDAction* action : m_actionsToStop) RemoveFirstOf(m_runningActions, action);
    m_actionsToStop.RemoveAll(false);
    return true;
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
