// Nested and cancellable progress reports.
#include "EngineCore/LowLevel/Core/Text/ProgressData.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "EngineCore/LowLevel/Core/Text/TempFolder.h"

using namespace Nalvora::EngineCore;
using TestFixtures::Text;

namespace {

int g_plainCalls = 0;
void CountPlain() { ++g_plainCalls; }
void CountWithData(void* data) { ++*static_cast<int*>(data); }

}  // namespace

TEST(ProgressData, ReportsCallCallbacksInOrderAndReset) {
    ProgressData report;
    int dataCalls = 0;
    g_plainCalls = 0;
    report.SetChangeCallback(&CountPlain);
    report.SetChangeCallbackWithData(&CountWithData, &dataCalls);
    report.SetTotal(4);
    EXPECT_EQ(g_plainCalls, 0);  // owners call the callbacks once their change is complete
    report.CallCallbacks();
    for (uint32_t step = 1; step <= 4; ++step) report.SetCurrent(step);
    report.SetStatus(String("Complete"));
    EXPECT_EQ(g_plainCalls, 6);
    EXPECT_EQ(dataCalls, 6);
    EXPECT_EQ(report.GetCurrent(), 4u);
    EXPECT_EQ(report.GetTotal(), 4u);
    EXPECT_EQ(Text(report.GetStatus()), "Complete");

    report.Cancel();
    EXPECT_TRUE(report.IsCancelled());
    report.Reset();
    EXPECT_FALSE(report.IsCancelled());
    EXPECT_EQ(report.GetCurrent(), 0u);
    EXPECT_EQ(report.GetTotal(), 0u);
    EXPECT_TRUE(report.GetStatus().IsEmpty());
}

TEST(ProgressData, CancellationReachesTheInnermostReportAndComesBackOnPop) {
    ProgressData top;
    ProgressData middle;
    ProgressData inner;
    top.Push(&middle);
    top.Push(&inner);
    EXPECT_EQ(middle.GetParent(), &top);
    EXPECT_EQ(inner.GetParent(), &top);

    top.Cancel();  // only the innermost
    EXPECT_TRUE(inner.IsCancelled());
    EXPECT_FALSE(middle.IsCancelled());
    EXPECT_FALSE(top.IsCancelled());

    top.Pop();  // takes the innermost's flag
    EXPECT_TRUE(top.IsCancelled());
    top.Reset();
    top.Push(&middle);
    top.Pop();
    EXPECT_FALSE(top.IsCancelled());
    top.Pop();  // empty stack: keeps its own flag
    EXPECT_FALSE(top.IsCancelled());
    top.Cancel();
    top.Pop();
    EXPECT_TRUE(top.IsCancelled());
    // A cancellation made between two nestings is not undone by the next sub-report's Pop.
    ProgressData fresh;
    top.Push(&fresh);
    top.Pop();
    EXPECT_TRUE(top.IsCancelled());
}

TEST(ProgressData, DestroyingAReportCancelsTheNestedWorker) {
    ProgressData sub;
    {
        ProgressData top;
        top.Push(&sub);
        EXPECT_FALSE(sub.IsCancelled());
    }
    EXPECT_TRUE(sub.IsCancelled());
}

TEST(ProgressData, ObserverCancelsWhileTheWorkerNestsAndReports) {
    // A bounded run: the worker nests and reports until it sees the cancellation or finishes its steps.
    ProgressData top;
    ProgressData sub;
    std::atomic<bool> started{false};
    std::thread worker([&] {
        top.SetTotal(20000);
        started.store(true);
        for (uint32_t step = 1; step <= 20000 && !top.IsCancelled(); ++step) {
            top.Push(&sub);
            sub.SetStatus(String("Sector"));
            top.Pop();
            top.SetCurrent(step);
        }
    });
    while (!started.load()) std::this_thread::yield();
    for (int i = 0; i < 50; ++i) {
        top.Cancel();
        (void)top.GetStatus();
    }
    worker.join();
    EXPECT_TRUE(top.IsCancelled());
}
