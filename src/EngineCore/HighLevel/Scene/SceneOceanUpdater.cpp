// The ocean updater thread: its ring of wave jobs and the loop that runs them.
#include "EngineCore/HighLevel/Scene/SceneOceanUpdater.h"

#include <unistd.h>

#include "EngineCore/HighLevel/Scene/Scene.h"

namespace Nalvora {
namespace EngineCore {

SceneOceanUpdater::SceneOceanUpdater() : m_jobs(kCapacity) {
    SetName("SceneOceanUpdaterThread");
    SetGroup(3);
    SetPriority(-0.3f);
}

SceneOceanUpdater::~SceneOceanUpdater() {
    StopAndWaitUntilIdle(1000);
    DropQueuedJobs();
}

bool SceneOceanUpdater::Enqueue(Scene* scene) {
    if (scene == nullptr || IsStopRequested() || !EnsureStarted()) return false;
    m_queueLock.Lock();
    bool queued = false;
    if (!m_jobs.IsFull()) {
        scene->m_oceanUpdatePending.store(1, std::memory_order_release);
        queued = m_jobs.Push(Job{scene});
    }
    m_queueLock.Unlock();
    return queued;
}

uint32_t SceneOceanUpdater::GetQueuedJobCount() {
    m_queueLock.Lock();
    const uint32_t count = m_jobs.GetCount();
    m_queueLock.Unlock();
    return count;
}

bool SceneOceanUpdater::WaitUntilIdle() {
    while (IsRunning() && GetQueuedJobCount() != 0) usleep(1000);
    return IsRunning();
}

void SceneOceanUpdater::DropQueuedJobs() {
    m_queueLock.Lock();
    for (uint32_t i = 0; i < m_jobs.GetCount(); ++i) {
        m_jobs.GetAt(i)->scene->m_oceanUpdatePending.store(0, std::memory_order_release);
    }
    m_jobs.Clear();
    m_queueLock.Unlock();
}

int SceneOceanUpdater::Run() {
    while (!IsStopRequested()) {
        m_queueLock.Lock();
        Scene* scene = m_jobs.IsEmpty() ? nullptr : m_jobs.Peek().scene;
        m_queueLock.Unlock();
        if (scene != nullptr) {
            // The scene is not touched after the job has cleared its flag: the main thread may then free it.
            scene->ComputeOceanWaves();
            m_queueLock.Lock();
            m_jobs.Pop();
            m_queueLock.Unlock();
            usleep(0);
        } else {
            usleep(1000);
        }
        CheckPause();
    }
    DropQueuedJobs();
    return 0;
}

}  // namespace EngineCore
}  // namespace Nalvora
