// The particle updater thread: its job lists, the pass that runs them, and its idle pause.
#include "EngineCore/LowLevel/Graphics/GFXParticleSystemUpdater.h"

#include <unistd.h>

#include <chrono>

#include "EngineCore/LowLevel/Graphics/GFXParticleSystemInstance.h"

namespace Nalvora {
namespace EngineCore {

namespace {

constexpr uint32_t kReservedJobs = 512;

double SteadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void RunStep(const GFXParticleSystemUpdater::Job& job) { job.instance->Simulate(job.timeStep, false, job.scene); }

}  // namespace

GFXParticleSystemUpdater::GFXParticleSystemUpdater()
    : m_readIndex(0), m_writeIndex(1), m_clock(nullptr), m_runner(nullptr) {
    m_jobs[0].Grow(kReservedJobs);
    m_jobs[1].Grow(kReservedJobs);
    SetGroup(2);
    SetPriority(-0.1f);
    SetName("GFXParticleSystemUpdaterThread");
}

GFXParticleSystemUpdater::~GFXParticleSystemUpdater() {
    StopAndWaitUntilIdle(1000);
}

bool GFXParticleSystemUpdater::AddJob(GFXParticleSystemInstance* instance, float timeStep, Scene* scene) {
    if (!EnsureStarted()) return false;
    m_mutex.Lock();
    Array<Job, kMemoryTagParticles>& jobs = m_jobs[m_writeIndex];
    if (jobs.Add(Job{instance, scene, timeStep}) == jobs.kInvalidIndex) {
        m_mutex.Unlock();
        return false;
    }
    // Under the lock that the thread holds when it decides to park, so a job is never left behind a pause.
    if (IsPaused() || IsPauseRequested()) Resume();
    m_mutex.Unlock();
    return true;
}

void GFXParticleSystemUpdater::WaitUntilIdle() {
    if (!IsRunning()) return;
    m_mutex.Lock();
    if (IsPaused() || IsPauseRequested()) Resume();
    m_mutex.Unlock();
    for (;;) {
        m_mutex.Lock();
        const bool idle = m_jobs[0].IsEmpty() && m_jobs[1].IsEmpty();
        m_mutex.Unlock();
        if (idle || !IsRunning()) return;
        usleep(1000);
    }
}

int GFXParticleSystemUpdater::Run() {
    const Clock clock = m_clock != nullptr ? m_clock : &SteadySeconds;
    const JobRunner runner = m_runner != nullptr ? m_runner : &RunStep;
    double idleSince = clock();
    while (!IsStopRequested()) {
        // Only this thread changes the read index, and the main thread never touches the read list.
        const Array<Job, kMemoryTagParticles>& running = m_jobs[m_readIndex];
        if (running.IsEmpty()) {
            usleep(1000);
        } else {
            for (const Job& job : running) runner(job);
        }

        m_mutex.Lock();
        m_jobs[m_readIndex].RemoveAll(false);
        const uint32_t read = m_writeIndex;
        m_writeIndex = m_readIndex;
        m_readIndex = read;
        if (!m_jobs[m_readIndex].IsEmpty()) {
            idleSince = clock();
        } else if (clock() - idleSince > kIdlePauseSeconds) {
            // Decided under the lock that AddJob appends and wakes under: no job can slip in unseen.
            RequestPause();
        }
        m_mutex.Unlock();

        if (IsPauseRequested()) {
            CheckPause();
            idleSince = clock();
        }
    }
    return 0;
}

}  // namespace EngineCore
}  // namespace Nalvora
