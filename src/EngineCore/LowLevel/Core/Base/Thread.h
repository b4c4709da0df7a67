// Worker threads, the one lock type with its condition variable and wall-clock timers.
//
// Thread is the base of every worker: a detached POSIX thread running the subclass's Run, with a
// cooperative stop request and a pause protocol served by Run through CheckPause. The owner calls Start,
// Stop, RequestPause and Resume from its own thread; only Run calls CheckPause. Flags are written under the
// thread's mutex and read without it. The worker's last access to its Thread object is clearing the running
// flag, so an owner that has seen IsRunning() turn false may destroy the object.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>

namespace Nalvora {
namespace EngineCore {

class Mutex {
public:
    Mutex();
    ~Mutex();
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void Lock();
    void Unlock();
    // False only when the mutex is busy; otherwise true with the lock held.
    bool TryLock();

private:
    friend class Condition;
    pthread_mutex_t m_mutex;
};

// A condition variable over a Mutex that the caller holds: Wait releases it while asleep and holds it again on
// return. Waits may end without a signal; callers test their predicate in a loop.
class Condition {
public:
    Condition();
    ~Condition();
    Condition(const Condition&) = delete;
    Condition& operator=(const Condition&) = delete;

    void Wait(Mutex& mutex);
    // Waits at most the given milliseconds (monotonic clock); false when the time ran out.
    bool WaitFor(Mutex& mutex, uint32_t milliseconds);
    void Signal();
    void Broadcast();

private:
    pthread_cond_t m_condition;
};

class Thread {
public:
    typedef pthread_t ThreadID;

    Thread();
    virtual ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // --- Owner's side ---
    // Starts the system thread on an idle thread; true when it was created (false, and still idle, when
    // the system refused).
    bool Start();
    // True at once when running, else Start.
    bool EnsureStarted();
    // Asks Run to return and wakes a paused thread; does not wait.
    void Stop();
    // Asks the thread to pause at its next CheckPause (ignored while paused or stopping).
    void RequestPause();
    // Withdraws a pause request and wakes a paused thread.
    void Resume();
    // Stop, then waits sleepMicroseconds at a time until the worker has left Run (at once for an idle thread).
    void StopAndWaitUntilIdle(uint32_t sleepMicroseconds);

    bool IsRunning() const { return m_running.load(std::memory_order_acquire); }
    bool IsPaused() const { return m_paused.load(std::memory_order_relaxed); }
    bool IsPauseRequested() const { return m_pauseRequested.load(std::memory_order_relaxed); }
    bool IsStopRequested() const { return m_stopRequested.load(std::memory_order_relaxed); }

    void SetPriority(float priority);  // clamped to [-1, 1]
    float GetPriority() const { return m_priority; }
    void SetName(const char* name);  // at most 63 characters kept
    const char* GetName() const { return m_name; }
    void SetGroup(int32_t group) { m_group = group; }
    int32_t GetGroup() const { return m_group; }
    void SetUserValue(int32_t value) {
        if (m_userValue != value) m_userValue = value;
    }
    int32_t GetUserValue() const { return m_userValue; }

    // Threads currently inside Run, process-wide.
    static int32_t GetRunningThreadCount();
    static ThreadID GetCurrentThreadID();

protected:
    // --- Worker's side ---
    // The body of the thread; returns when IsStopRequested() turns true (looping workers) or when done.
    virtual int Run() = 0;
    // Serves a pending pause request: blocks until Resume or Stop.
    void CheckPause();
    // The loop of a worker with no work of its own: sleeps sleepMicroseconds at a time, serving pause
    // requests, until a stop is requested.
    void IdleUntilStopped(uint32_t sleepMicroseconds);

private:
    static void* EntryPoint(void* argument);
    void Finish();

    std::atomic<bool> m_running;
    std::atomic<bool> m_paused;
    std::atomic<bool> m_pauseRequested;
    std::atomic<bool> m_stopRequested;
    pthread_mutex_t m_mutex;
    pthread_cond_t m_condition;
    float m_priority;
    char m_name[64];
    int32_t m_group;
    int32_t m_userValue;
};

// Elapsed wall-clock time since the last Reset; owners read `elapsed` after Update.
class Timer {
public:
    Timer() { Reset(); }
    // Start = now, elapsed 0.
    void Reset();
    // Elapsed = seconds since the start (never below 1e-10); the start does not move.
    void Update();
    float GetElapsed() const { return elapsed; }

    float elapsed;
    int32_t startSeconds;
    int32_t startMicroseconds;
};

}  // namespace EngineCore
}  // namespace Nalvora
