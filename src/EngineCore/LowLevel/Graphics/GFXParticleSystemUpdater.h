// The worker thread that steps particle emitters off the main thread ("GFXParticleSystemUpdaterThread").
//
// The Kernel creates it at start-up without starting it; the first job starts it. Jobs go into one of two lists
// while the thread runs the other, so the main thread's part is one short critical section per job: each pass
// runs every job of the read list in order, then swaps the lists. After 10 s without work the thread parks until
// the next job. Its destructor stops the thread and waits for it to end before the object goes away.
//
// Jobs hold plain pointers: an instance stays valid because it waits for its step in flight before it frees
// anything, and a scene calls WaitUntilIdle before it clears its objects.
//
// Memory contract: both lists reserve 512 jobs (kMemoryTagParticles) at construction, grow by the Array rule
// and keep their storage. Threads: AddJob, WaitUntilIdle and the destructor on the main thread; Run on the
// worker. The mutex guards the lists, the indices and the decision to park.
#pragma once

#include <cstdint>

#include "EngineCore/LowLevel/Core/Base/Array.h"
#include "EngineCore/LowLevel/Core/Base/Thread.h"

namespace Nalvora {
namespace EngineCore {

class GFXParticleSystemInstance;
class Scene;

class GFXParticleSystemUpdater : public Thread {
public:
    struct Job {
        GFXParticleSystemInstance* instance;
        Scene* scene;
        float timeStep;
    };
    // Seconds without work after which the thread parks.
    static constexpr float kIdlePauseSeconds = 10.0f;

    // Name, group 2 and priority -0.1 set, room for 512 jobs in each list; not started.
    GFXParticleSystemUpdater();
    // Stops the thread and waits, 1 ms at a time, until it has left Run.
    ~GFXParticleSystemUpdater() override;

    // Queues one step of the instance for the next pass, starting the thread first when it is not running and
    // waking it when it is parked. False when the thread cannot start or the list cannot grow.
    bool AddJob(GFXParticleSystemInstance* instance, float timeStep, Scene* scene);
    // Returns at once when the thread is not running; otherwise wakes it and sleeps 1 ms at a time until both
    // job lists are empty.
    void WaitUntilIdle();

    // Test seams: the clock of the idle pause (seconds, monotonic; null restores the steady clock) and what a
    // job runs (null restores GFXParticleSystemInstance::Simulate). Set them before the thread starts.
    typedef double (*Clock)();
    typedef void (*JobRunner)(const Job& job);
    void SetClockForTests(Clock clock) { m_clock = clock; }
    void SetJobRunnerForTests(JobRunner runner) { m_runner = runner; }

protected:
    // Runs the read list, swaps the lists and parks after 10 s without work, until a stop is requested.
    int Run() override;

private:
    Mutex m_mutex;
    Array<Job, kMemoryTagParticles> m_jobs[2];
    uint32_t m_readIndex;
    uint32_t m_writeIndex;
    Clock m_clock;
    JobRunner m_runner;
};

}  // namespace EngineCore
}  // namespace Nalvora
