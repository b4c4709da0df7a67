// Strings made, changed and destroyed on worker threads and handed between threads; run under
// ThreadSanitizer through `scripts/test --tsan -R StringThread`.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Core/Base/Thread.h"
#include "EngineCore/LowLevel/Core/Text/HashTable.h"
#include "EngineCore/LowLevel/Core/Text/String.h"
#include "EngineCore/LowLevel/Core/Text/StringManager.h"
#include "Support/EventWait.h"

using namespace Nalvora::EngineCore;

namespace {

// A small mailbox of Strings between threads, guarded by the engine's Mutex.
class Mailbox {
public:
    void Put(String&& s) {
        m_mutex.Lock();
        m_items.push_back(static_cast<String&&>(s));
        m_mutex.Unlock();
    }
    bool Take(String& s) {
        m_mutex.Lock();
        const bool any = !m_items.empty();
        if (any) {
            s = static_cast<String&&>(m_items.back());
            m_items.pop_back();
        }
        m_mutex.Unlock();
        return any;
    }

private:
    Mutex m_mutex;
    std::vector<String> m_items;
};

// Work on Strings private to one thread: every operation that allocates or frees.
uint32_t Churn(int seed, int rounds) {
    uint32_t total = 0;
    for (int i = 0; i < rounds; ++i) {
        String s(seed * 1000 + i);
        s += "-item-";
        s.Append("name");
        s.Insert(String("/dir"), 0);
        s.Format("%s/%d", s.GetBuffer(), i);
        s.Replace(String("item"), String("entry"));
        s.EncodeURL();
        s.DecodeURL();
        StringHashTable<String> table;
        table.Add(s, s.GetFileName());
        table.Add(String(i), String("x"));
        total += s.GetLength() + table.GetCount();
    }
    return total;
}

}  // namespace

TEST(StringThread, WorkersAndMainThreadShareStringsSafely) {
    const auto deadline = std::chrono::steady_clock::now() + TestFixtures::kEventLimit;
    const uint32_t blocks = Memory::GetAllocationCount();
    Mailbox toWorkers;
    Mailbox toMain;
    std::atomic<int> finished{0};
    const int kWorkers = 4;
    const int kItems = 400;

    // The main thread hands pooled Strings to the workers, which destroy them; the workers hand heap Strings
    // back, which the main thread destroys.
    for (int i = 0; i < kWorkers * kItems; ++i) toWorkers.Put(String(i));
    // The same work on the main thread, with pooled buffers, gives the answers the workers must find.
    std::vector<uint32_t> expected;
    for (int w = 0; w < kWorkers; ++w) expected.push_back(Churn(w, 200));

    std::vector<std::thread> workers;
    std::vector<uint32_t> results(kWorkers, 0);
    for (int w = 0; w < kWorkers; ++w) {
        workers.emplace_back([&, w] {
            results[w] = Churn(w, 200);
            String s;
            int taken = 0;
            while (taken < kItems && std::chrono::steady_clock::now() < deadline) {
                if (!toWorkers.Take(s)) continue;
                ++taken;
                s += "+worker";
                toMain.Put(String(s.GetBuffer()));
                s.Empty();
            }
            finished.fetch_add(1);
        });
    }

    uint32_t mainResult = 0;
    int received = 0;
    while ((finished.load() < kWorkers || received < kWorkers * kItems) &&
           std::chrono::steady_clock::now() < deadline) {
        String s;
        if (toMain.Take(s)) {
            ++received;
            EXPECT_TRUE(s.EndsWith(String("+worker")));
        } else {
            mainResult += Churn(9, 1);
        }
    }
    for (std::thread& worker : workers) worker.join();
    EXPECT_EQ(received, kWorkers * kItems);
    EXPECT_EQ(results, expected);
    EXPECT_GT(mainResult, 0u);

    // Every pooled buffer is back in its pool and every heap buffer freed: only pools remain.
    for (uint32_t c = 0; c < StringManager::kSizeClassCount; ++c) {
        for (uint32_t p = 0; p < StringManager::GetInstance().GetPoolCount(c); ++p) {
            EXPECT_EQ(StringManager::GetInstance().GetPoolUsedCount(c, p), 0u) << c << "/" << p;
        }
    }
    uint32_t pools = 0;
    for (uint32_t c = 0; c < StringManager::kSizeClassCount; ++c) {
        pools += StringManager::GetInstance().GetPoolCount(c);
    }
    // Each pool is its slot block plus, per class, one pool array.
    EXPECT_LE(Memory::GetAllocationCount(), blocks + 2 * pools);
}
