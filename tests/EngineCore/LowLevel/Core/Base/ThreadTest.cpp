// Worker threads (start, pause, resume, stop, restart), the mutex, the timer, and a bounded stress run of
// threads that lock, allocate and log together.
#include "EngineCore/LowLevel/Core/Base/Thread.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "Support/EventWait.h"

using namespace Nalvora::EngineCore;

namespace {

using TestFixtures::WaitUntil;

// A looping worker. It serves pauses only while `servePause` is set and returns only once stop is
// requested and `mayReturn` is set, so tests can hold it in any state.
class LoopWorker : public Thread {
public:
    std::atomic<int> turns{0};
    std::atomic<bool> servePause{true};
    std::atomic<bool> mayReturn{true};
    std::atomic<bool> returned{false};
    std::atomic<int32_t> countInsideRun{-1};

protected:
    int Run() override {
        countInsideRun = GetRunningThreadCount();
        while (!(IsStopRequested() && mayReturn)) {
            turns.fetch_add(1);
            if (servePause) CheckPause();
            usleep(200);
        }
        returned = true;
        return 0;
    }
};

// Stops the worker and waits until it is idle, so that it can be destroyed.
void StopAndWait(Thread& thread) {
    thread.Stop();
    ASSERT_TRUE(WaitUntil([&] { return !thread.IsRunning(); }));
}

TEST(Thread, PausedWorkerStops) {
    const int32_t before = Thread::GetRunningThreadCount();
    LoopWorker worker;
    ASSERT_TRUE(worker.Start());
    ASSERT_TRUE(WaitUntil([&] { return worker.turns > 0; }));

    worker.RequestPause();
    ASSERT_TRUE(WaitUntil([&] { return worker.IsPaused(); }));
    EXPECT_FALSE(worker.IsPauseRequested());
    worker.RequestPause();  // already paused: changes nothing
    EXPECT_FALSE(worker.IsPauseRequested());
    const int turns = worker.turns;
    usleep(20000);
    EXPECT_EQ(worker.turns, turns);  // blocked, not spinning

    worker.Stop();
    ASSERT_TRUE(WaitUntil([&] { return !worker.IsRunning(); }));
    EXPECT_TRUE(worker.returned);
    EXPECT_FALSE(worker.IsPaused());
    EXPECT_FALSE(worker.IsStopRequested());  // Finish cleared every flag
    EXPECT_EQ(worker.countInsideRun, before + 1);
    EXPECT_EQ(Thread::GetRunningThreadCount(), before);
}

TEST(Thread, PauseRequestsAfterStopOrWithdrawnByResumeAreNeverServed) {
    LoopWorker worker;
    worker.servePause = false;
    worker.mayReturn = false;
    ASSERT_TRUE(worker.Start());

    worker.RequestPause();
    EXPECT_TRUE(worker.IsPauseRequested());
    worker.Resume();  // withdraws the request before the worker serves it
    EXPECT_FALSE(worker.IsPauseRequested());
    worker.servePause = true;
    const int turns = worker.turns;
    ASSERT_TRUE(WaitUntil([&] { return worker.turns > turns + 5; }));
    EXPECT_FALSE(worker.IsPaused());

    worker.Stop();
    worker.RequestPause();  // stopping: ignored
    EXPECT_FALSE(worker.IsPauseRequested());
    EXPECT_TRUE(worker.IsStopRequested());
    EXPECT_TRUE(worker.IsRunning());
    worker.mayReturn = true;
    ASSERT_TRUE(WaitUntil([&] { return !worker.IsRunning(); }));
}

TEST(Thread, EnsureStartedStartsOnlyAnIdleThread) {
    LoopWorker worker;
    ASSERT_TRUE(worker.EnsureStarted());
    ASSERT_TRUE(WaitUntil([&] { return worker.turns > 0; }));
    const int32_t running = Thread::GetRunningThreadCount();
    EXPECT_TRUE(worker.EnsureStarted());
    usleep(5000);
    EXPECT_EQ(Thread::GetRunningThreadCount(), running);
    StopAndWait(worker);

    worker.returned = false;
    worker.turns = 0;
    ASSERT_TRUE(worker.EnsureStarted());
    EXPECT_FALSE(worker.IsStopRequested());
    ASSERT_TRUE(WaitUntil([&] { return worker.turns > 0; }));
    StopAndWait(worker);
    EXPECT_TRUE(worker.returned);
}

// A worker with no work of its own, as the idle updaters are.
class IdleWorker : public Thread {
protected:
    int Run() override {
        IdleUntilStopped(200);
        return 0;
    }
};

TEST(Thread, IdleWorkerServesPausesAndStopAndWaitLeavesItIdle) {
    IdleWorker worker;
    worker.StopAndWaitUntilIdle(200);  // never started: returns at once
    EXPECT_FALSE(worker.IsRunning());

    ASSERT_TRUE(worker.Start());
    worker.RequestPause();
    ASSERT_TRUE(WaitUntil([&] { return worker.IsPaused(); }));
    worker.Resume();
    ASSERT_TRUE(WaitUntil([&] { return !worker.IsPaused(); }));
    worker.RequestPause();
    ASSERT_TRUE(WaitUntil([&] { return worker.IsPaused(); }));

    worker.StopAndWaitUntilIdle(200);  // wakes the paused worker and returns only once it has left Run
    EXPECT_FALSE(worker.IsRunning());
    EXPECT_FALSE(worker.IsPaused());
}

TEST(Thread, StoresPriorityNameGroupAndUserValue) {
    LoopWorker worker;
    const struct {
        float given, stored;
    } priorities[] = {{5.0f, 1.0f}, {-2.0f, -1.0f}, {-0.5f, -0.5f}, {0.0f, 0.0f}};
    for (const auto& p : priorities) {
        worker.SetPriority(p.given);
        EXPECT_EQ(worker.GetPriority(), p.stored);
    }
    const std::string longName(100, 'n');
    worker.SetName(longName.c_str());
    EXPECT_EQ(std::string(worker.GetName()), longName.substr(0, 63));
    worker.SetName("FileManagerThread");
    EXPECT_STREQ(worker.GetName(), "FileManagerThread");
    worker.SetGroup(3);
    worker.SetUserValue(-7);
    EXPECT_EQ(worker.GetGroup(), 3);
    EXPECT_EQ(worker.GetUserValue(), -7);
}

TEST(Mutex, TryLockFailsOnlyWhileAnotherThreadHoldsIt) {
    Mutex mutex;
    std::atomic<bool> held{false};
    std::atomic<bool> release{false};
    std::thread holder([&] {
        mutex.Lock();
        held = true;
        while (!release) usleep(500);
        mutex.Unlock();
    });
    ASSERT_TRUE(WaitUntil([&] { return held.load(); }));
    EXPECT_FALSE(mutex.TryLock());
    release = true;
    holder.join();
    EXPECT_TRUE(mutex.TryLock());
    mutex.Unlock();
}

TEST(Timer, MeasuresFromTheLastReset) {
    Timer timer;
    timer.Update();
    EXPECT_GE(timer.GetElapsed(), 1e-10f);
    // From the timer's making, not from some earlier origin: below a bound that only a hang meets.
    EXPECT_LT(timer.GetElapsed(), static_cast<float>(TestFixtures::kEventLimit.count()));
    usleep(20000);
    timer.Update();
    EXPECT_GE(timer.GetElapsed(), 0.019f);
    const float first = timer.GetElapsed();
    timer.Update();
    EXPECT_GE(timer.GetElapsed(), first);  // Update does not move the start
    timer.Reset();
    EXPECT_EQ(timer.elapsed, 0.0f);
}

// --- Stress: a fixed amount of work on several threads, under a time cap ---

void StressClock(struct tm* out) {
    std::memset(out, 0, sizeof(*out));
    out->tm_mon = 0;
    out->tm_mday = 1;
}

class StressWorker : public Thread {
public:
    static constexpr int kOperations = 4000;
    static constexpr int kLogEvery = 100;
    Mutex* shared = nullptr;
    long* counter = nullptr;
    int id = 0;
    std::atomic<bool> done{false};

protected:
    int Run() override {
        for (int i = 0; i < kOperations && !IsStopRequested(); ++i) {
            shared->Lock();
            ++*counter;
            shared->Unlock();
            void* block = Memory::Alloc(32 + i % 64, kMemoryTagMisc, __FILE__, __LINE__);
            if (block) {
                std::memset(block, id, 32);
                Memory::Free(block, 32 + i % 64, kMemoryTagMisc);
            }
            if (i % kLogEvery == 0) Log::MessageF(kLogCategoryDebug, "worker %d step %04d", id, i);
            CheckPause();
        }
        done = true;
        return 0;
    }
};

TEST(ThreadStress, WorkersLockAllocateLogAndPauseTogether) {
    constexpr int kWorkers = 4;
    FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    Log::SetTimeSource(&StressClock);
    Log::SetFile(file);
    const uint32_t startBlocks = Memory::GetAllocationCount();
    const uint32_t startBytes = Memory::GetAllocatedBytes();

    Mutex shared;
    long counter = 0;
    StressWorker workers[kWorkers];
    for (int w = 0; w < kWorkers; ++w) {
        workers[w].shared = &shared;
        workers[w].counter = &counter;
        workers[w].id = w;
        ASSERT_TRUE(workers[w].Start());
    }

    // The owner keeps pausing and resuming the workers (a round of pauses, then a round of resumes) until
    // all are done, or the cap, a bound on a hang, runs out.
    const auto deadline = std::chrono::steady_clock::now() + TestFixtures::kEventLimit;
    bool allDone = false;
    int pausesSeen = 0;
    for (int turn = 0; !allDone && std::chrono::steady_clock::now() < deadline; ++turn) {
        Thread& target = workers[turn % kWorkers];
        if ((turn / kWorkers) % 2 == 0) {
            target.RequestPause();
        } else {
            target.Resume();
        }
        usleep(100);
        if (target.IsPaused()) ++pausesSeen;
        allDone = true;
        for (const StressWorker& w : workers) allDone = allDone && w.done;
    }
    for (StressWorker& w : workers) w.Resume();
    for (StressWorker& w : workers) StopAndWait(w);
    Log::SetFile(nullptr);
    Log::SetTimeSource(nullptr);
    ASSERT_TRUE(allDone) << "workers did not finish within the time cap";
    EXPECT_GT(pausesSeen, 0);  // the pause protocol was exercised, not only the work

    EXPECT_EQ(counter, long(kWorkers) * StressWorker::kOperations);
    EXPECT_EQ(Memory::GetAllocationCount(), startBlocks);
    EXPECT_EQ(Memory::GetAllocatedBytes(), startBytes);

    // Every line whole: the formatting buffer is per call.
    std::rewind(file);
    char line[256];
    int lines = 0;
    while (std::fgets(line, sizeof(line), file)) {
        int worker = -1, step = -1;
        ASSERT_EQ(std::sscanf(line, "[01/01 00:00:00] ... worker %d step %d\n", &worker, &step), 2) << line;
        ASSERT_EQ(std::strlen(line), std::strlen("[01/01 00:00:00] ... worker 0 step 0000\n")) << line;
        ++lines;
    }
    EXPECT_EQ(lines, kWorkers * StressWorker::kOperations / StressWorker::kLogEvery);
    std::fclose(file);
}

}  // namespace
