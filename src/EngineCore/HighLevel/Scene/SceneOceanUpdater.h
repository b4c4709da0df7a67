// The worker thread that computes the ocean waves of the scenes off the main thread
// ("SceneOceanUpdaterThread").
//
// The Kernel creates it at start-up without starting it; the first wave job starts it. Jobs wait in a ring of
// four slots; a job leaves its slot only once its computation has finished, so new jobs go to the slots behind
// it. Its destructor stops the thread and waits for it to end before the object goes away.
//
// Threads: the main thread enqueues, the updater thread runs and removes jobs. Every access to the ring is made
// under the queue lock, which is never held while a job runs. A job's scene has its pending flag set before the
// job enters the ring; the job clears it at its end, and jobs dropped when the thread stops have it cleared too,
// so nobody waits for a job that will never run.
// Memory contract: the ring is allocated once by the constructor (kMemoryTagOcean) and freed by the destructor.
#pragma once

#include "EngineCore/LowLevel/Core/Base/Queue.h"
#include "EngineCore/LowLevel/Core/Base/Thread.h"

namespace Nalvora {
namespace EngineCore {

class Scene;

class SceneOceanUpdater : public Thread {
public:
    static constexpr uint32_t kCapacity = 4;

    struct Job {
        Scene* scene;
    };

    // Name, group 3 and priority -0.3 set, an empty ring of four slots; not started.
    SceneOceanUpdater();
    // Stops the thread, waits (1 ms at a time) until it has left Run, and drops the jobs still queued.
    ~SceneOceanUpdater() override;

    // Queues a wave job for the scene, starting the thread when needed, and sets the scene's pending flag.
    // False, the flag untouched, when the thread cannot be started, is stopping or the ring is full.
    bool Enqueue(Scene* scene);
    // Sleeps 1 ms at a time while the thread runs and jobs are queued; returns whether the thread runs.
    bool WaitUntilIdle();
    uint32_t GetQueuedJobCount();

protected:
    // Runs the queued jobs in turn, idling in 1 ms steps and serving pause requests, until a stop is requested;
    // the jobs left in the ring are then dropped.
    int Run() override;

private:
    void DropQueuedJobs();

    Mutex m_queueLock;
    Queue<Job, kMemoryTagOcean> m_jobs;
};

}  // namespace EngineCore
}  // namespace Nalvora
