// Reference counting, nested and cancellable progress reports, and shared libraries built for the test.
#include "EngineCore/LowLevel/Core/RefCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <new>
#include <string>
#include <thread>

#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Core/ProgressData.h"
#include "EngineCore/LowLevel/Core/SharedLibrary.h"
#include "TempFolder.h"

using namespace Nalvora::EngineCore;
using TestFixtures::Text;
using TestFixtures::WarningCatcher;

namespace {

// A concrete shared object that notes its destruction.
class Counted : public RefCounter {
public:
    // Only the pointer is kept, so the counter must outlive the object: the destructor writes
    // through it.
    explicit Counted(int* destroyed) : m_destroyed(destroyed), m_payload{} {}
    ~Counted() override { ++*m_destroyed; }
    // Passing this as a Counted* gives ReleaseObject the concrete type, so the freed size is that
    // of Counted even when the call arrives through a RefCounter pointer.
    uint32_t Release() override { return ReleaseObject(this); }

    // The object is built by placement new in a block from Memory::Alloc, so it shows in the byte
    // counter and Release can give it back the same way. It starts with one reference, owned by
    // the caller; a failed allocation yields null and no constructor runs.
    static Counted* Create(int* destroyed) {
        void* block = Memory::Alloc(sizeof(Counted), kMemoryTagResources, __FILE__, __LINE__);
        return block != nullptr ? new (block) Counted(destroyed) : nullptr;
    }

private:
    int* m_destroyed;
    // Makes Counted larger than its base, so freeing with the base's size would leave the byte
    // counter off.
    char m_payload[40];
};

}  // namespace

TEST(RefCounter, LastReleaseDestroysAndFreesTheConcreteSize) {
    const uint32_t bytesBefore = Memory::GetAllocatedBytes();
    int destroyed = 0;
    Counted* object = Counted::Create(&destroyed);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->GetReferenceCount(), 1u);
    EXPECT_EQ(object->AddRef(), object);
    EXPECT_EQ(object->GetReferenceCount(), 2u);
    EXPECT_EQ(object->Release(), 1u);
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(Memory::GetAllocatedBytes(), bytesBefore + sizeof(Counted));
    // The last reference is dropped through the base pointer to exercise the virtual call; object
    // dangles afterwards, so only the outside counters are checked.
    RefCounter* base = object;
    EXPECT_EQ(base->Release(), 0u);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(Memory::GetAllocatedBytes(), bytesBefore);
}

namespace {

int g_plainCalls = 0;
void CountPlain() { ++g_plainCalls; }
void CountWithData(void* data) { ++*static_cast<int*>(data); }

}  // namespace

TEST(ProgressData, ReportsCallCallbacksInOrderAndReset) {
    ProgressData report;
    int dataCalls = 0;
    // The counter is a global that keeps its value if the test runs twice in one process, so it
    // starts from zero here.
    g_plainCalls = 0;
    report.SetChangeCallback(&CountPlain);
    report.SetChangeCallbackWithData(&CountWithData, &dataCalls);
    report.SetTotal(4);
    EXPECT_EQ(g_plainCalls, 0);  // owners call the callbacks once their change is complete
    report.CallCallbacks();
    for (uint32_t step = 1; step <= 4; ++step) report.SetCurrent(step);
    report.SetStatus(String("Complete"));
    // Six is one explicit CallCallbacks, four SetCurrent steps and one SetStatus; SetTotal adds
    // none.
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
    // The second Push on the same report nests deeper, yet the parent of both is top, the report
    // they were pushed on, not the one below them.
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
        // The scope ends while sub is still pushed, so top's destructor has to reach it; sub is
        // declared outside and therefore outlives top.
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
        // Set only once the worker is running, so the cancellations below do not all land before
        // its loop is reached.
        started.store(true);
        for (uint32_t step = 1; step <= 20000 && !top.IsCancelled(); ++step) {
            top.Push(&sub);
            sub.SetStatus(String("Sector"));
            top.Pop();
            top.SetCurrent(step);
        }
    });
    while (!started.load()) std::this_thread::yield();
    // A Cancel may land on top or on sub, depending on whether the worker is nested at that
    // moment; Pop carries sub's flag back to top. The GetStatus call reads while the other thread
    // is reporting.
    for (int i = 0; i < 50; ++i) {
        top.Cancel();
        (void)top.GetStatus();
    }
    // The flag is checked only after the join, when nothing is nested any more. Even if the worker
    // finished all 20000 steps first, the cancellations reach top itself, so the result does not
    // depend on timing.
    worker.join();
    EXPECT_TRUE(top.IsCancelled());
}

TEST(SharedLibrary, OpensATestModuleAndCallsItsSymbol) {
    SharedLibrary library;
    EXPECT_FALSE(library.IsOpen());
    {
        WarningCatcher warnings;
        EXPECT_EQ(library.GetSymbol(String("Q3VTestModuleTwice")), nullptr);  // closed: null, no log
        EXPECT_TRUE(warnings.Get().empty());
    }
    const std::string modulePath = Q3V_TEST_MODULE_PATH;
    ASSERT_TRUE(library.Open(String(("file://" + modulePath).c_str())));
    EXPECT_TRUE(library.IsOpen());
    typedef int (*Twice)(int);
    // The symbol comes back untyped, so the cast must match the module's real signature; the
    // pointer is usable only while the library stays open.
    Twice twice = reinterpret_cast<Twice>(library.GetSymbol(String("Q3VTestModuleTwice")));
    ASSERT_NE(twice, nullptr);
    EXPECT_EQ(twice(21), 42);
    {
        WarningCatcher warnings;
        EXPECT_EQ(library.GetSymbol(String("Q3VTestModuleMissing")), nullptr);
        ASSERT_EQ(warnings.Get().size(), 1u);
        EXPECT_NE(warnings.Get()[0].find("Q3VTestModuleMissing"), std::string::npos);
    }
    library.Close();
    EXPECT_FALSE(library.IsOpen());

    // The program itself, then a file that is not there (logged, closed).
    ASSERT_TRUE(library.Open(String()));
    // strlen belongs to the C library already loaded in the process, so it is found without
    // opening a module.
    EXPECT_NE(library.GetSymbol(String("strlen")), nullptr);
    {
        WarningCatcher warnings;
        // The library is still open on the program here, so this also shows that a failed Open
        // drops the earlier handle instead of keeping it.
        EXPECT_FALSE(library.Open(String("/nonexistent/q3v-module.so")));
        EXPECT_FALSE(library.IsOpen());
        ASSERT_EQ(warnings.Get().size(), 1u);
        EXPECT_NE(warnings.Get()[0].find("/nonexistent/q3v-module.so"), std::string::npos);
    }
}
