// The hashed table against the standard library's map under a long run of adds, finds and removes over a small set
// of keys (so that runs of taken slots form, wrap and are broken up), with pointer and String keys; its slots'
// memory category, and slots reserved ahead.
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
        }
        // Iteration by slot meets every pair once.
        uint32_t seen = 0;
        for (uint32_t i = 0; i < table.GetSlotCount(); ++i) seen += table.IsSlotUsed(i) ? 1 : 0;
        EXPECT_EQ(seen, expected.size());
        table.Clear(false);
        EXPECT_EQ(table.GetCount(), 0u);
        EXPECT_EQ(table.Find(makeKey(1)), nullptr);
        EXPECT_TRUE(table.Add(makeKey(1), 1));
    }
    if (checksBlocks) {
        EXPECT_EQ(Memory::GetAllocationCount(), blocksBefore);
    }
}

TEST(HashedTable, PointerKeysAgreeWithAMap) {
    static char bytes[600];
    RunAgainstMap<const void*>([](uint32_t key) -> const void* { return &bytes[key]; }, true);
}

TEST(HashedTable, StringKeysAgreeWithAMap) {
    RunAgainstMap<String>(
        [](uint32_t key) { return key == 0 ? String() : String(("tag" + std::to_string(key)).c_str()); }, false);
}

}  // namespace

// The slots are one block under the table's tag, through every rehash, and go back with the table.
TEST(HashedTable, CountsItsSlotsUnderItsTag) {
    constexpr MemoryTag kTag = 2;  // a debug category that nothing else allocates under
    static char keys[100];
    const uint32_t bytesBefore = Memory::GetCategoryBytes(kTag);
    const uint32_t blocksBefore = Memory::GetCategoryBlockCount(kTag);
    {
        HashedTable<const void*, uint32_t, kTag> table;
        ASSERT_TRUE(table.Add(&keys[0], 0));
        const uint32_t slotBytes = (Memory::GetCategoryBytes(kTag) - bytesBefore) / table.GetSlotCount();
        ASSERT_GT(slotBytes, 0u);
        for (uint32_t i = 1; i < 100; ++i) {
            ASSERT_TRUE(table.Add(&keys[i], i));
            ASSERT_EQ(Memory::GetCategoryBytes(kTag) - bytesBefore, table.GetSlotCount() * slotBytes) << i;
            ASSERT_EQ(Memory::GetCategoryBlockCount(kTag) - blocksBefore, 1u) << i;
        }
    }
    EXPECT_EQ(Memory::GetCategoryBytes(kTag), bytesBefore);
    EXPECT_EQ(Memory::GetCategoryBlockCount(kTag), blocksBefore);
}

// Slots reserved for a count of pairs take them all without a rehash; a reservation that cannot be had changes
// nothing.
TEST(HashedTable, ReservedSlotsTakeThePairsWithoutARehash) {
    static char keys[100];
    HashedTable<const void*, uint32_t, kMemoryTagNone> table;
    ASSERT_TRUE(table.Add(&keys[0], 0));
    ASSERT_TRUE(table.Reserve(100));
    const uint32_t slotCount = table.GetSlotCount();
    EXPECT_GE(slotCount, 200u);
    EXPECT_TRUE(table.Reserve(100));
    for (uint32_t i = 1; i < 100; ++i) {
        ASSERT_TRUE(table.Add(&keys[i], i));
        ASSERT_EQ(table.GetSlotCount(), slotCount) << i;
    }
    Memory::FailNextAllocations(1);
    EXPECT_FALSE(table.Reserve(1000));
    Memory::FailNextAllocations(0);
    EXPECT_EQ(table.GetSlotCount(), slotCount);
    for (uint32_t i = 0; i < 100; ++i) {
        const uint32_t* value = table.Find(&keys[i]);
        ASSERT_NE(value, nullptr) << i;
        EXPECT_EQ(*value, i);
    }
}
