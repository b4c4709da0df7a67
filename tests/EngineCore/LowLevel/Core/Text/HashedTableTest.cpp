// The hashed table against the standard library's map under a long run of adds, finds and removes over a small set
// of keys (so that chains form and are broken up, and removed pairs are filled by the last), with String keys and
// pointer keys near each other and far apart; its storage's memory category, storage reserved ahead, and a table
// emptied.
#include "EngineCore/LowLevel/Core/Text/HashedTable.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <string>

#include "EngineCore/LowLevel/Core/Base/Memory.h"

using namespace Nalvora::EngineCore;

namespace {

// Its slots go back to the heap with the table (String keys' buffers come from the string pools, which keep theirs).
template <typename K, typename MakeKey>
void RunAgainstMap(MakeKey makeKey, bool checksBlocks) {
    const uint32_t blocksBefore = Memory::GetAllocationCount();
    {
        HashedTable<K, uint32_t, kMemoryTagNone> table;
        std::map<uint32_t, uint32_t> expected;
        std::mt19937 random(7);
        for (uint32_t step = 0; step < 40000; ++step) {
            const uint32_t key = random() % 600;
            switch (random() % 3) {
                case 0:
                    EXPECT_EQ(table.Add(makeKey(key), step), expected.count(key) == 0) << step;
                    expected.emplace(key, step);
                    break;
                case 1:
                    EXPECT_EQ(table.Remove(makeKey(key)), expected.erase(key) == 1) << step;
                    break;
                default: {
                    const uint32_t* value = table.Find(makeKey(key));
                    const auto found = expected.find(key);
                    ASSERT_EQ(value != nullptr, found != expected.end()) << step;
                    if (value != nullptr) {
                        EXPECT_EQ(*value, found->second);
                    }
                    break;
                }
            }
            ASSERT_EQ(table.GetCount(), expected.size());
            // Iteration meets every pair, each where its key finds it.
            if (step % 1000 == 0) {
                for (uint32_t i = 0; i < table.GetCount(); ++i) {
                    ASSERT_EQ(table.Find(table.GetKeyAt(i)), &table.GetValueAt(i)) << step << " " << i;
                }
            }
        }
        table.Clear(false);
        EXPECT_EQ(table.GetCount(), 0u);
        EXPECT_EQ(table.Find(makeKey(1)), nullptr);
        EXPECT_TRUE(table.Add(makeKey(1), 1));
    }
    if (checksBlocks) {
        EXPECT_EQ(Memory::GetAllocationCount(), blocksBefore);
    }
}

// Keys a byte apart share spans of addresses; keys 4 KB apart each have their own.
TEST(HashedTable, PointerKeysAgreeWithAMap) {
    static char bytes[600 * 4096];
    for (const uint32_t spacing : {1u, 4096u}) {
        SCOPED_TRACE(spacing);
        RunAgainstMap<const void*>([spacing](uint32_t key) -> const void* { return &bytes[key * spacing]; }, true);
    }
}

TEST(HashedTable, StringKeysAgreeWithAMap) {
    RunAgainstMap<String>(
        [](uint32_t key) { return key == 0 ? String() : String(("tag" + std::to_string(key)).c_str()); }, false);
}

}  // namespace

// The storage is one block under the table's tag, through every growth, and goes back with the table.
TEST(HashedTable, CountsItsStorageUnderItsTag) {
    constexpr MemoryTag kTag = 2;  // a debug category that nothing else allocates under
    static char keys[100];
    const uint32_t bytesBefore = Memory::GetCategoryBytes(kTag);
    const uint32_t blocksBefore = Memory::GetCategoryBlockCount(kTag);
    {
        HashedTable<const void*, uint32_t, kTag> table;
        ASSERT_TRUE(table.Add(&keys[0], 0));
        const uint32_t pairBytes = (Memory::GetCategoryBytes(kTag) - bytesBefore) / table.GetCapacity();
        ASSERT_GT(pairBytes, 0u);
        for (uint32_t i = 1; i < 100; ++i) {
            ASSERT_TRUE(table.Add(&keys[i], i));
            ASSERT_EQ(Memory::GetCategoryBytes(kTag) - bytesBefore, table.GetCapacity() * pairBytes) << i;
            ASSERT_EQ(Memory::GetCategoryBlockCount(kTag) - blocksBefore, 1u) << i;
        }
    }
    EXPECT_EQ(Memory::GetCategoryBytes(kTag), bytesBefore);
    EXPECT_EQ(Memory::GetCategoryBlockCount(kTag), blocksBefore);
}

// Storage reserved for a count of pairs takes them all without growing; a reservation that cannot be had changes
// nothing.
TEST(HashedTable, ReservedStorageTakesThePairsWithoutGrowing) {
    static char keys[100];
    HashedTable<const void*, uint32_t, kMemoryTagNone> table;
    ASSERT_TRUE(table.Add(&keys[0], 0));
    ASSERT_TRUE(table.Reserve(100));
    const uint32_t capacity = table.GetCapacity();
    EXPECT_GE(capacity, 100u);
    EXPECT_TRUE(table.Reserve(100));
    for (uint32_t i = 1; i < 100; ++i) {
        ASSERT_TRUE(table.Add(&keys[i], i));
        ASSERT_EQ(table.GetCapacity(), capacity) << i;
    }
    Memory::FailNextAllocations(1);
    EXPECT_FALSE(table.Reserve(1000));
    Memory::FailNextAllocations(0);
    EXPECT_EQ(table.GetCapacity(), capacity);
    for (uint32_t i = 0; i < 100; ++i) {
        const uint32_t* value = table.Find(&keys[i]);
        ASSERT_NE(value, nullptr) << i;
        EXPECT_EQ(*value, i);
    }
}

// Emptied, a table keeps its storage and forgets its keys, whether it held a few pairs for its storage (each pair's
// bucket emptied) or many (all the buckets at once): the keys added again in another order, each in another pair,
// and half of them removed, every one is found or not as it should be.
TEST(HashedTable, AnEmptiedTableKeepsItsStorageAndForgetsItsKeys) {
    static char keys[1000];
    HashedTable<const void*, uint32_t, kMemoryTagNone> table;
    ASSERT_TRUE(table.Reserve(1000));
    const uint32_t capacity = table.GetCapacity();
    for (const uint32_t count : {10u, 1000u}) {
        SCOPED_TRACE(count);
        for (uint32_t i = 0; i < count; ++i) ASSERT_TRUE(table.Add(&keys[i], i));
        table.Clear(false);
        EXPECT_EQ(table.GetCount(), 0u);
        EXPECT_EQ(table.GetCapacity(), capacity);
        for (uint32_t i = count; i-- > 0;) ASSERT_TRUE(table.Add(&keys[i], i)) << i;
        for (uint32_t i = 0; i < count; i += 2) ASSERT_TRUE(table.Remove(&keys[i])) << i;
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t* value = table.Find(&keys[i]);
            if (i % 2 == 0) {
                ASSERT_EQ(value, nullptr) << i;
            } else {
                ASSERT_NE(value, nullptr) << i;
                ASSERT_EQ(*value, i);
            }
        }
        table.Clear(false);
    }
}
