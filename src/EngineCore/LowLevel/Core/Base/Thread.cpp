// Worker threads with stop and pause requests, the mutex and condition wrappers and the wall-clock timer.
#include "EngineCore/LowLevel/Core/Base/Thread.h"

#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace Nalvora {
namespace EngineCore {

namespace {
// EntryPoint holds this lock around each change of the count; GetRunningThreadCount reads the
// atomic without it.
pthread_mutex_t g_countMutex = PTHREAD_MUTEX_INITIALIZER;
std::atomic<int32_t> g_runningCount{0};
}  // namespace

// --- Mutex ---

Mutex::Mutex() { pthread_mutex_init(&m_mutex, nullptr); }
Mutex::~Mutex() { pthread_mutex_destroy(&m_mutex); }
void Mutex::Lock() { pthread_mutex_lock(&m_mutex); }
void Mutex::Unlock() { pthread_mutex_unlock(&m_mutex); }
bool Mutex::TryLock() { return pthread_mutex_trylock(&m_mutex) != EBUSY; }

// --- Condition ---

Condition::Condition() {
    pthread_condattr_t attributes;
    pthread_condattr_init(&attributes);
    // Must be the same clock that WaitFor reads for its deadline. With the default wall clock
    // here, the two time bases would not match and the timeout would be meaningless.
    pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);
    pthread_cond_init(&m_condition, &attributes);
    pthread_condattr_destroy(&attributes);
}
Condition::~Condition() { pthread_cond_destroy(&m_condition); }
void Condition::Wait(Mutex& mutex) { pthread_cond_wait(&m_condition, &mutex.m_mutex); }

bool Condition::WaitFor(Mutex& mutex, uint32_t milliseconds) {
    timespec until;
    clock_gettime(CLOCK_MONOTONIC, &until);
    until.tv_sec += milliseconds / 1000;
    // Both nanosecond parts are below one second, so one carry is enough. Example: 2500 ms from
    // 10.7 s gives 12 s and 1200000000 ns, which becomes 13 s and 200000000 ns.
    until.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000L;
    if (until.tv_nsec >= 1000000000L) {
        until.tv_sec += 1;
        until.tv_nsec -= 1000000000L;
    }
    // True does not prove a signal, as the wait may end early. A caller that loops and calls again
    // starts a new full timeout.
    return pthread_cond_timedwait(&m_condition, &mutex.m_mutex, &until) != ETIMEDOUT;
}

void Condition::Signal() { pthread_cond_signal(&m_condition); }
void Condition::Broadcast() { pthread_cond_broadcast(&m_condition); }

// --- Thread ---

Thread::Thread()
    : m_running(false),
      m_paused(false),
      m_pauseRequested(false),
      m_stopRequested(false),
      m_priority(0.0f),
      m_group(0),
      m_userValue(0) {
    pthread_mutex_init(&m_mutex, nullptr);
    m_name[0] = '\0';
}

// Leaves the condition alone: it exists only from Start until Finish, or until Start fails.
Thread::~Thread() { pthread_mutex_destroy(&m_mutex); }

bool Thread::Start() {
    m_paused.store(false, std::memory_order_relaxed);
    m_pauseRequested.store(false, std::memory_order_relaxed);
    m_stopRequested.store(false, std::memory_order_relaxed);
    pthread_cond_init(&m_condition, nullptr);
    // Set before the thread exists. If it were set after creation, a short Run could reach Finish
    // first, which would return early, and the flag would then stay true with no worker behind it.
    m_running.store(true, std::memory_order_release);

    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    // Nobody joins the worker, so its end shows only through m_running.
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t handle;
    const int result = pthread_create(&handle, &attributes, &Thread::EntryPoint, this);
    pthread_attr_destroy(&attributes);
    if (result != 0) {
        // No thread behind it: back to idle, so that EnsureStarted can try again.
        pthread_cond_destroy(&m_condition);
        m_running.store(false, std::memory_order_release);
        return false;
    }
    // Not IsRunning(): a short Run may already have finished and cleared the flag.
    return true;
}

// A worker that was asked to stop but has not finished still counts as running, so no new one is
// started.
bool Thread::EnsureStarted() { return IsRunning() || Start(); }

// On an idle thread m_paused is false, so the condition, which does not exist then, is not
// touched. The stop request left behind is cleared by the next Start.
void Thread::Stop() {
    pthread_mutex_lock(&m_mutex);
    m_stopRequested.store(true, std::memory_order_relaxed);
    m_pauseRequested.store(false, std::memory_order_relaxed);
    if (m_paused.load(std::memory_order_relaxed)) {
        m_paused.store(false, std::memory_order_relaxed);
        pthread_cond_signal(&m_condition);
    }
    pthread_mutex_unlock(&m_mutex);
}

void Thread::RequestPause() {
    pthread_mutex_lock(&m_mutex);
    if (!m_paused.load(std::memory_order_relaxed) && !m_stopRequested.load(std::memory_order_relaxed)) {
        m_pauseRequested.store(true, std::memory_order_relaxed);
    }
    pthread_mutex_unlock(&m_mutex);
}

void Thread::CheckPause() {
    pthread_mutex_lock(&m_mutex);
    // A stop outranks a pause: without this test a worker could block after Stop had already gone
    // by. The wait releases m_mutex, which lets Stop or Resume clear m_paused, and the loop sleeps
    // on after a wake-up that did not clear it.
    if (!m_stopRequested.load(std::memory_order_relaxed) && m_pauseRequested.load(std::memory_order_relaxed) &&
        !m_paused.load(std::memory_order_relaxed)) {
        m_paused.store(true, std::memory_order_relaxed);
        m_pauseRequested.store(false, std::memory_order_relaxed);
        while (m_paused.load(std::memory_order_relaxed)) pthread_cond_wait(&m_condition, &m_mutex);
    }
    pthread_mutex_unlock(&m_mutex);
}

void Thread::Resume() {
    pthread_mutex_lock(&m_mutex);
    m_pauseRequested.store(false, std::memory_order_relaxed);
    if (m_paused.load(std::memory_order_relaxed)) {
        m_paused.store(false, std::memory_order_relaxed);
        pthread_cond_signal(&m_condition);
    }
    pthread_mutex_unlock(&m_mutex);
}

// Must not be called from inside Run: the flag clears only after Run has returned, so the loop
// would never end.
void Thread::StopAndWaitUntilIdle(uint32_t sleepMicroseconds) {
    Stop();
    while (IsRunning()) usleep(sleepMicroseconds);
}

void Thread::IdleUntilStopped(uint32_t sleepMicroseconds) {
    while (!IsStopRequested()) {
        // A stop is noticed after the current sleep at the latest; one that arrives during a pause
        // ends CheckPause and then the loop.
        usleep(sleepMicroseconds);
        CheckPause();
    }
}

void Thread::SetPriority(float priority) {
    m_priority = priority < -1.0f ? -1.0f : (priority > 1.0f ? 1.0f : priority);
}

void Thread::SetName(const char* name) {
    if (name == nullptr) name = "";
    strncpy(m_name, name, sizeof(m_name) - 1);
    // strncpy writes no terminator when the name fills the space it is given.
    m_name[sizeof(m_name) - 1] = '\0';
}

int32_t Thread::GetRunningThreadCount() { return g_runningCount.load(std::memory_order_relaxed); }

Thread::ThreadID Thread::GetCurrentThreadID() { return pthread_self(); }

// The count drops before Finish clears the running flag, so an owner that sees the thread idle
// also finds it gone from the count.
void* Thread::EntryPoint(void* argument) {
    if (argument == nullptr) return nullptr;
    Thread* thread = static_cast<Thread*>(argument);
    pthread_mutex_lock(&g_countMutex);
    g_runningCount.fetch_add(1, std::memory_order_relaxed);
    pthread_mutex_unlock(&g_countMutex);

    const intptr_t result = thread->Run();

    pthread_mutex_lock(&g_countMutex);
    g_runningCount.fetch_sub(1, std::memory_order_relaxed);
    pthread_mutex_unlock(&g_countMutex);
    thread->Finish();  // last access to the object
    return reinterpret_cast<void*>(result);
}

void Thread::Finish() {
    if (!m_running.load(std::memory_order_relaxed)) return;
    pthread_mutex_lock(&m_mutex);
    // Cleared under the mutex before the condition is destroyed, so a later Stop or Resume sees no
    // paused worker and does not signal a dead condition.
    m_paused.store(false, std::memory_order_relaxed);
    m_pauseRequested.store(false, std::memory_order_relaxed);
    m_stopRequested.store(false, std::memory_order_relaxed);
    pthread_mutex_unlock(&m_mutex);
    pthread_cond_destroy(&m_condition);
    // Once the owner sees running cleared it may destroy this object: nothing touches it afterwards.
    m_running.store(false, std::memory_order_release);
}

// --- Timer ---

void Timer::Reset() {
    struct timeval now;
    gettimeofday(&now, nullptr);
    startSeconds = static_cast<int32_t>(now.tv_sec);
    startMicroseconds = static_cast<int32_t>(now.tv_usec);
    elapsed = 0.0f;
}

void Timer::Update() {
    struct timeval now;
    gettimeofday(&now, nullptr);
    long seconds = static_cast<int32_t>(now.tv_sec) - static_cast<long>(startSeconds);
    long microseconds = static_cast<long>(now.tv_usec) - startMicroseconds;
    // Borrows a second when the microseconds went backwards. Example: from 10 s 900000 to 12 s
    // 100000 gives 2 s and -800000, then 1 s and 200000, so 1.2 s.
    while (microseconds < 0) {
        microseconds += 1000000;
        seconds -= 1;
    }
    const long double value = static_cast<long double>(seconds) + static_cast<long double>(microseconds) * 1e-6L;
    // The floor also covers a wall clock that was set back, where the difference is negative.
    elapsed = static_cast<float>(value < 1e-10L ? 1e-10L : value);
}

}  // namespace EngineCore
}  // namespace Nalvora
