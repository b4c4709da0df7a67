// The start's watch: its thread, the start's stage, the connection's deadline and the marks of the waits on the X
// server.
#include "Player/Linux/PlayerStartWatch.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <new>

#include "EngineCore/LowLevel/Core/Base/Thread.h"
#include "EngineCore/LowLevel/Core/Text/PrintableText.h"

namespace Nalvora {
namespace Player {

namespace {

using Clock = std::chrono::steady_clock;

// How long one wait on the X server may hold the main thread, once a stop was asked, before the server is taken to
// have stopped answering, and how often the watch looks: a start that the server holds ends at most 1.1 s after the
// stop, or after the work the main thread still had to do before its wait. No request to a server that answers waits
// that long, even on a machine loaded several times over (the shutdown that follows the stop is cut short otherwise).
constexpr std::chrono::milliseconds kStopHoldLimit{1000};
constexpr std::chrono::milliseconds kWatchPeriod{100};
// How long the server may take to answer the connection to the display.
constexpr std::chrono::seconds kConnectionLimit{30};

const char kHeldLine[] = "The X server stopped answering: the player ends without shutting down\n";

enum Stage : int { kStageNone, kStageStarting, kStageConnecting, kStageStarted, kStageEnded };
std::atomic<int> g_stage{kStageNone};
// Raised by a stop asked during the start: the watch then follows the main thread's waits until the run ends.
std::atomic<bool> g_isStopInStart{false};
// The waits on the X server under way, and a count of their beginnings and ends, which moves while the server
// answers.
std::atomic<int> g_xWaitDepth{0};
std::atomic<uint32_t> g_xWaitMarks{0};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "the stop signal handler reads and raises them");

// The pipe whose bytes wake the watch (written by the stop handler and the main thread, never blocking). It stays
// open for the process's life: a stop handler may still write to it as the run ends.
int g_wakeFds[2] = {-1, -1};

// The end of the connection's time and the line that says it ran out, written before the stage says the connection
// is under way.
Clock::time_point g_connectionDeadline;
char g_connectionLine[1024];
size_t g_connectionLineLength = 0;

void Wake() {
    if (g_wakeFds[1] < 0) return;
    const ssize_t written = write(g_wakeFds[1], "", 1);
    (void)written;
}

// Sleeps until a byte wakes the watch or until the time (none: until a byte), and takes the bytes.
void WaitForWake(const Clock::time_point* until) {
    int timeout = -1;
    if (until != nullptr) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*until - Clock::now()).count();
        timeout = static_cast<int>(std::max<long long>(left, 0) + 1);
    }
    pollfd readable = {g_wakeFds[0], POLLIN, 0};
    if (poll(&readable, 1, timeout) <= 0) return;
    char bytes[64];
    while (read(g_wakeFds[0], bytes, sizeof(bytes)) > 0) {
    }
}

// Writes the line on standard error and ends the process with the status, without anything running at exit: the
// main thread is held inside the X library.
[[noreturn]] void EndWithLine(const char* line, size_t length, int status) {
    while (length > 0) {
        const ssize_t written = write(STDERR_FILENO, line, length);
        if (written <= 0) break;
        line += written;
        length -= static_cast<size_t>(written);
    }
    _exit(status);
}

class StartWatch final : public EngineCore::Thread {
protected:
    int Run() override {
        // The stop signals go to the main thread, whose waits they cut short.
        sigset_t stops;
        sigemptyset(&stops);
        for (const int stop : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stops, stop);
        pthread_sigmask(SIG_BLOCK, &stops, nullptr);
        for (;;) {
            if (g_isStopInStart.load()) {
                FollowTheStop();
                return 0;
            }
            const int stage = g_stage.load(std::memory_order_acquire);
            if (stage == kStageStarted || stage == kStageEnded) return 0;
            if (stage != kStageConnecting) {
                WaitForWake(nullptr);
                continue;
            }
            const Clock::time_point deadline = g_connectionDeadline;
            if (Clock::now() < deadline) {
                WaitForWake(&deadline);
                continue;
            }
            if (g_stage.load() == kStageConnecting && !g_isStopInStart.load()) {
                EndWithLine(g_connectionLine, g_connectionLineLength, 1);
            }
        }
    }

private:
    // After a stop asked during the start: ends the player once one wait on the X server has held the main thread
    // for kStopHoldLimit (the marks did not move while a wait was under way); returns when the run ends.
    static void FollowTheStop() {
        uint32_t seenMarks = g_xWaitMarks.load();
        Clock::time_point heldSince = Clock::now();
        Clock::time_point next = heldSince + kWatchPeriod;
        while (g_stage.load() != kStageEnded) {
            WaitForWake(&next);
            const Clock::time_point now = Clock::now();
            if (now < next) continue;
            next = now + kWatchPeriod;
            const uint32_t marks = g_xWaitMarks.load();
            if (g_xWaitDepth.load() == 0 || marks != seenMarks) {
                seenMarks = marks;
                heldSince = now;
            } else if (now - heldSince >= kStopHoldLimit) {
                EndWithLine(kHeldLine, sizeof(kHeldLine) - 1, 0);
            }
        }
    }
};

// Never destroyed: the process may end by exit() while the watch's thread runs (a display lost during the start),
// and the thread would then use an object whose destructor ran at exit.
alignas(StartWatch) unsigned char g_watchStorage[sizeof(StartWatch)];
StartWatch* g_watch = nullptr;

}  // namespace

bool BeginStartWatch() {
    if (pipe2(g_wakeFds, O_CLOEXEC | O_NONBLOCK) != 0) {
        g_wakeFds[0] = g_wakeFds[1] = -1;
        return false;
    }
    g_stage.store(kStageStarting, std::memory_order_release);
    if (g_watch == nullptr) g_watch = new (g_watchStorage) StartWatch();
    g_watch->SetName("StartWatch");
    if (g_watch->Start()) return true;
    g_stage.store(kStageNone);
    return false;
}

void EndStartWatch() {
    if (g_stage.exchange(kStageEnded) == kStageNone) return;
    Wake();
    g_watch->StopAndWaitUntilIdle(1000);
}

void BeginConnectionWatch(const char* displayName) {
    const EngineCore::String shown = EngineCore::PrintableText(displayName);
    const int length = std::snprintf(g_connectionLine, sizeof(g_connectionLine),
                                     "Cannot open the X display %.900s: its X server did not answer within %d s\n",
                                     shown.GetBuffer(), static_cast<int>(kConnectionLimit.count()));
    g_connectionLineLength = length > 0 ? std::min(static_cast<size_t>(length), sizeof(g_connectionLine) - 1) : 0;
    g_connectionDeadline = Clock::now() + kConnectionLimit;
    BeginXServerWait();
    int expected = kStageStarting;
    if (g_stage.compare_exchange_strong(expected, kStageConnecting, std::memory_order_release)) Wake();
}

void EndConnectionWatch() {
    int expected = kStageConnecting;
    if (g_stage.compare_exchange_strong(expected, kStageStarting)) Wake();
    EndXServerWait();
}

void OnStartOver() {
    int expected = kStageStarting;
    if (g_stage.compare_exchange_strong(expected, kStageStarted)) Wake();
}

void OnStopAsked() {
    const int stage = g_stage.load();
    if (stage != kStageStarting && stage != kStageConnecting) return;
    g_isStopInStart.store(true);
    Wake();
}

void BeginXServerWait() {
    g_xWaitDepth.fetch_add(1, std::memory_order_relaxed);
    g_xWaitMarks.fetch_add(1, std::memory_order_relaxed);
}

void EndXServerWait() {
    g_xWaitMarks.fetch_add(1, std::memory_order_relaxed);
    g_xWaitDepth.fetch_sub(1, std::memory_order_relaxed);
}

}  // namespace Player
}  // namespace Nalvora
