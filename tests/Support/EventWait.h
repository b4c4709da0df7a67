// The tests' wait for an event that another thread or process brings about (a flag set, a file written, a frame
// received, a sound ended): the test asks until the event has come, within a limit that only a hang meets, so that a
// test fails because the event did not come, never because load slowed it. And
// the clock of the tests that bound how long work of their own thread runs (a decoder that must give up early, a
// bake that must not visit every frame of a long range): the thread's processor time, which other processes of a
// loaded machine do not lengthen.
#pragma once

#include <time.h>

#include <chrono>
#include <functional>
#include <thread>

namespace TestFixtures {

// Whether this build (the test and the player it starts) runs under ThreadSanitizer, whose instrumented work takes
// several times the processor time of the other builds: GCC defines __SANITIZE_THREAD__, Clang answers
// __has_feature.
#if defined(__SANITIZE_THREAD__)
constexpr bool kIsThreadSanitized = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr bool kIsThreadSanitized = true;
#else
constexpr bool kIsThreadSanitized = false;
#endif
#else
constexpr bool kIsThreadSanitized = false;
#endif

// The longest a test waits for an event: five minutes, a bound on a hang only. The events of the test's own process
// and its helper threads (work handed to a thread, a transfer over loopback, a sound played, a file written) and an X
// server's start take seconds at most on an idle machine, and some times that beside other jobs that load the
// machine five times over.
constexpr std::chrono::seconds kEventLimit = std::chrono::minutes(5);

// The longest a test waits for an event behind longer work: a sanitized program that the test started (a player
// drawing with the software renderer, scripts/play) starting, showing what the test waits for or ending; hundreds of
// megabytes through the cache; a crowd of two thousand peers served. Fifteen minutes, a bound on a hang only: on
// six processors beside eight other jobs, a sanitized player's start took more than a minute, and its end more than
// one. CTest's limit of an entry (Q3V_TEST_TIMEOUT, cmake/Q3V.cmake) is longer still.
constexpr std::chrono::seconds kLongEventLimit = std::chrono::minutes(15);

// Asks `done` until it answers true or the limit passes, calling `turn` first each time when one is given (a frame to
// run, input to pump) and sleeping `period` between the asks; `done`'s last answer.
inline bool WaitUntil(const std::function<bool()>& done, const std::function<void()>& turn = nullptr,
                      std::chrono::milliseconds period = std::chrono::milliseconds(1),
                      std::chrono::milliseconds limit = kEventLimit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (turn) turn();
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(period);
    }
}

// The processor time the calling thread has used so far, in seconds.
inline double ThreadProcessorSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

}  // namespace TestFixtures
