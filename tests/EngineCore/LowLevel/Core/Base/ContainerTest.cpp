// Array growth and editing, the ring Queue and the slot Pool, with their memory accounting.
#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "EngineCore/LowLevel/Core/Base/Array.h"
#include "EngineCore/LowLevel/Core/Base/Pool.h"
#include "EngineCore/LowLevel/Core/Base/Queue.h"

using namespace Nalvora::EngineCore;

namespace {

// An element that counts its live instances, so that leaked or doubly destroyed elements show.
struct Tracked {
    // Shared by all tests in this file, so each test has to bring it back to 0: some of them
    // compare it with absolute counts.
    static int live;
    int value;
    Tracked() : value(0) { ++live; }
    Tracked(int v) : value(v) { ++live; }
    Tracked(const Tracked& other) : value(other.value) { ++live; }
    // Assignment leaves the count alone, because both objects already exist.
    Tracked& operator=(const Tracked&) = default;
    ~Tracked() { --live; }
};
int Tracked::live = 0;

// Copies the elements out in index order, so that a whole array can be compared with one expected
// list.
template <typename A>
std::vector<int> Values(const A& array) {
    std::vector<int> values;
    for (uint32_t i = 0; i < array.GetCount(); ++i) values.push_back(static_cast<int>(array[i]));
    return values;
}

// --- Array ---

TEST(Array, GrowsByDoublingThenBy1024AndReturnsEveryByte) {
    // The counter covers the whole process, so the test compares against its value at the start
    // and not against 0.
    const uint32_t startBytes = Memory::GetAllocatedBytes();
    std::vector<uint32_t> capacities;
    {
        Array<uint64_t, kMemoryTagMisc> array;
        EXPECT_EQ(Memory::GetAllocatedBytes(), startBytes);  // nothing before the first add
        for (uint32_t i = 0; i < 2049; ++i) {
            ASSERT_EQ(array.Add(i), i);
            // Records a capacity only when it changes, which gives one entry per growth. The loop
            // runs to 2049 because the last add finds 2048 elements in a full block and forces the
            // step to 3072.
            if (capacities.empty() || capacities.back() != array.GetCapacity()) {
                capacities.push_back(array.GetCapacity());
                // Exactly one block, header included: the old one went back with its own size.
                EXPECT_EQ(Memory::GetAllocatedBytes(),
                          startBytes + kContainerHeaderSize + array.GetCapacity() * sizeof(uint64_t));
            }
        }
        EXPECT_EQ(array[2048], 2048u);
        // Clear gives the block back as well as the elements; RemoveAll(false), tested further
        // down, keeps it.
        array.Clear();
        EXPECT_EQ(array.GetCapacity(), 0u);
        EXPECT_EQ(Memory::GetAllocatedBytes(), startBytes);
    }
    const std::vector<uint32_t> expected = {4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048, 3072};
    EXPECT_EQ(capacities, expected);
}

TEST(Array, InsertsAndRemovesKeepingOrder) {
    Array<int> array;
    // Adding zero elements returns the current count as the index and allocates nothing.
    EXPECT_EQ(array.AddEmpty(0, true), 0u);
    EXPECT_EQ(array.GetCapacity(), 0u);
    for (int i = 0; i < 4; ++i) array.Add(i);

    EXPECT_TRUE(array.InsertAt(4, 4));  // at count: appends
    EXPECT_TRUE(array.InsertAt(0, -1));
    // The array holds six elements by now, so index 9 lies past the append position and is
    // refused, with the contents unchanged.
    EXPECT_FALSE(array.InsertAt(9, 9));
    EXPECT_EQ(Values(array), (std::vector<int>{-1, 0, 1, 2, 3, 4}));
    array.RemoveAt(0);
    array.RemoveAt(99);
    EXPECT_EQ(Values(array), (std::vector<int>{0, 1, 2, 3, 4}));

    // Inserting an element of the array itself while full: the value outlives the growth.
    Array<int> full;
    for (int i = 0; i < 4; ++i) full.Add(10 + i);
    ASSERT_EQ(full.GetCount(), full.GetCapacity());
    // The argument refers into the block that this insert has to replace, so the value 13 must be
    // secured before the old block goes.
    EXPECT_TRUE(full.InsertAt(1, full[3]));
    // Capacity is 8 after the insert, so this add of an own element does not grow; it lands at
    // index 5.
    EXPECT_EQ(full.Add(full[0]), 5u);
    EXPECT_EQ(Values(full), (std::vector<int>{10, 13, 11, 12, 13, 10}));

    // Find answers the first equal element; AddUnique appends only what is not there yet.
    EXPECT_EQ(full.Find(13), 1u);
    EXPECT_EQ(full.Find(99), Array<int>::kInvalidIndex);
    EXPECT_FALSE(full.AddUnique(12));
    EXPECT_TRUE(full.AddUnique(14));
    EXPECT_EQ(Values(full), (std::vector<int>{10, 13, 11, 12, 13, 10, 14}));
}

TEST(Array, RemoveRangeOnlyWhenWhollyInside) {
    // The last case guards the bounds check against wrapping: 0xFFFFFFFF + 2 is 1 in 32 bits,
    // which would pass a plain comparison of index + n with the count of 4.
    const struct {
        uint32_t index, n;
        std::vector<int> expected;
    } cases[] = {
        {2, 3, {0, 1, 2, 3}},  // passes the end: nothing
        {1, 2, {0, 3}},
        {0, 4, {}},
        {3, 1, {0, 1, 2}},
        {4, 0, {0, 1, 2, 3}},
        {0xFFFFFFFFu, 2, {0, 1, 2, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "index " << c.index << " n " << c.n);
        Array<Tracked> array;
        // The temporary is gone at the end of the statement, so the live count below covers just
        // the elements the array holds.
        for (int i = 0; i < 4; ++i) array.Add(Tracked(i));
        array.RemoveRange(c.index, c.n);
        std::vector<int> values;
        for (const Tracked& t : array) values.push_back(t.value);
        EXPECT_EQ(values, c.expected);
        EXPECT_EQ(Tracked::live, static_cast<int>(c.expected.size()));
    }
    EXPECT_EQ(Tracked::live, 0);
}

TEST(Array, RemoveAllCopyAndFailedGrowth) {
    Array<int> array;
    for (int i = 0; i < 10; ++i) array.Add(i);
    const uint32_t capacity = array.GetCapacity();
    // With false the elements go but the block stays, which the unchanged allocation count after
    // the next add confirms.
    array.RemoveAll(false);
    EXPECT_EQ(array.GetCapacity(), capacity);
    const uint32_t blocks = Memory::GetAllocationCount();
    array.Add(7);
    EXPECT_EQ(Memory::GetAllocationCount(), blocks);  // reused the kept block

    Array<int> source;
    for (int i = 0; i < 10; ++i) source.Add(i);
    Array<int> empty;
    empty.Copy(source);
    EXPECT_EQ(empty.GetCapacity(), 10u);  // exactly the count, not the next step
    EXPECT_EQ(Values(empty), Values(source));
    Array<int> roomy;
    // Room for 32 is already there, so Copy fills the existing block and does not shrink it to the
    // ten elements.
    roomy.Grow(32);
    roomy.Copy(source);
    EXPECT_EQ(roomy.GetCapacity(), 32u);
    EXPECT_EQ(Values(roomy), Values(source));

    Array<int> full;
    for (int i = 0; i < 4; ++i) full.Add(i);
    // Makes just the next allocation fail. The array is full at 4, so Add needs that allocation
    // and must leave count, capacity and contents as they were.
    Memory::FailNextAllocations(1);
    EXPECT_EQ(full.Add(4), Array<int>::kInvalidIndex);
    EXPECT_EQ(full.GetCount(), 4u);
    EXPECT_EQ(full.GetCapacity(), 4u);
    EXPECT_TRUE(full.InsertAt(0, 4));  // the next growth succeeds again
    EXPECT_EQ(full.GetCount(), 5u);
    // Grow without an argument asks for the next step even though 5 of 8 places are used; the
    // failure keeps the block of 8.
    Memory::FailNextAllocations(1);
    EXPECT_FALSE(full.Grow());
    EXPECT_EQ(full.GetCapacity(), 8u);
    EXPECT_EQ(Values(full), (std::vector<int>{4, 0, 1, 2, 3}));
}

TEST(Array, SwapExchangesTheStorageWithoutAllocating) {
    Array<Tracked> small;
    small.Add(Tracked(1));
    Array<Tracked> large;
    for (int i = 0; i < 5; ++i) large.Add(Tracked(10 + i));
    // Six elements live here, one in small and five in large. Swap may exchange the blocks but
    // must not make, copy or destroy an element.
    const int live = Tracked::live;
    const uint32_t blocks = Memory::GetAllocationCount();
    small.Swap(large);
    EXPECT_EQ(Memory::GetAllocationCount(), blocks);
    EXPECT_EQ(Tracked::live, live);
    ASSERT_EQ(small.GetCount(), 5u);
    // Capacity travels with the block: five adds had taken large from 4 to 8.
    EXPECT_EQ(small.GetCapacity(), 8u);
    EXPECT_EQ(small[4].value, 14);
    ASSERT_EQ(large.GetCount(), 1u);
    EXPECT_EQ(large.GetCapacity(), 4u);
    EXPECT_EQ(large[0].value, 1);
    Array<Tracked> none;
    // Swapping with an array that never allocated hands over its null block, so large ends up
    // without storage.
    none.Swap(large);
    EXPECT_TRUE(large.IsEmpty());
    EXPECT_EQ(large.GetItems(), nullptr);
    EXPECT_EQ(none[0].value, 1);
}

// --- Queue ---

TEST(Queue, RefusesWhenFullAndKeepsOrderAcrossTheWrap) {
    Queue<int, kMemoryTagMisc> queue(4);
    for (int i = 1; i <= 4; ++i) EXPECT_TRUE(queue.Push(i));
    EXPECT_FALSE(queue.Push(5));
    // Kept as an address to identify the slot: after one pop and one push the newest element, now
    // at position 3, must occupy it.
    int* oldestSlot = queue.GetAt(0);
    queue.Pop();
    EXPECT_TRUE(queue.Push(5));
    EXPECT_EQ(queue.GetAt(3), oldestSlot);  // the freed slot of the oldest
    EXPECT_EQ(queue.GetAt(4), nullptr);

    // Many rounds past the end of the ring, against a reference queue.
    std::deque<int> reference = {2, 3, 4, 5};
    int next = 6;
    for (int round = 0; round < 50; ++round) {
        // Cycles through 1, 2, 3 and 4 pops, so the start of the ring shifts by varying amounts
        // and every fourth round empties the queue. The refill below stops at the first refused
        // push, and that value is not used up, since next advances only after a success.
        const int pops = 1 + round % 4;
        for (int i = 0; i < pops && !reference.empty(); ++i) {
            ASSERT_EQ(queue.Peek(), reference.front());
            queue.Pop();
            reference.pop_front();
        }
        while (queue.Push(next)) reference.push_back(next++);
        ASSERT_EQ(queue.GetCount(), reference.size());
        for (uint32_t i = 0; i < queue.GetCount(); ++i) ASSERT_EQ(*queue.GetAt(i), reference[i]);
    }
}

TEST(Queue, ElementAtWrapsFromTheLastSlot) {
    Queue<int> queue(4);
    // Three pushes, each popped at once, leave the queue empty with its start at slot 3.
    for (int i = 0; i < 3; ++i) {
        queue.Push(i);
        queue.Pop();
    }
    queue.Push(10);  // slot 3
    queue.Push(11);  // slot 0
    EXPECT_EQ(queue.GetAt(1), queue.GetAt(0) - 3);
    EXPECT_EQ(*queue.GetAt(1), 11);
}

TEST(Queue, SetCapacityEmptiesAndReallocatesOnlyOnChange) {
    const uint32_t startBytes = Memory::GetAllocatedBytes();
    {
        Queue<Tracked> queue(4);
        queue.Push(Tracked(1));
        queue.Push(Tracked(2));
        const uint32_t blocks = Memory::GetAllocationCount();
        // The same capacity still destroys both elements, but keeps the block.
        queue.SetCapacity(4);
        EXPECT_EQ(queue.GetCount(), 0u);
        EXPECT_EQ(Memory::GetAllocationCount(), blocks);
        EXPECT_EQ(Tracked::live, 0);

        queue.Push(Tracked(3));
        // The failed change to 8 leaves a queue of capacity 0 that refuses pushes, and a later
        // SetCapacity makes it usable again.
        Memory::FailNextAllocations(1);
        queue.SetCapacity(8);
        EXPECT_EQ(queue.GetCapacity(), 0u);
        EXPECT_FALSE(queue.Push(Tracked(4)));
        queue.SetCapacity(2);
        EXPECT_TRUE(queue.Push(Tracked(5)));
        // Only the block for two elements is counted, so the first block of four was returned.
        EXPECT_EQ(Memory::GetAllocatedBytes(), startBytes + kContainerHeaderSize + 2 * sizeof(Tracked));
    }
    EXPECT_EQ(Tracked::live, 0);
    EXPECT_EQ(Memory::GetAllocatedBytes(), startBytes);
}

// --- Pool ---

TEST(Pool, HandsOutInAddressOrderAndTakesBackToTheFreeHead) {
    const uint32_t startBytes = Memory::GetAllocatedBytes();
    {
        Pool<Tracked, kMemoryTagObjects> pool(2);
        EXPECT_EQ(Tracked::live, 0);  // each element is made the first time it is handed out
        Tracked* first = pool.Allocate();
        EXPECT_EQ(Tracked::live, 1);
        Tracked* second = pool.Allocate();
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        // Neighbours lie one Node apart, not one Tracked, because each element sits inside a node
        // of the pool's block.
        EXPECT_EQ(reinterpret_cast<uint8_t*>(second) - reinterpret_cast<uint8_t*>(first),
                  static_cast<ptrdiff_t>(sizeof(Pool<Tracked>::Node)));
        // A full pool answers null and does not grow.
        EXPECT_EQ(pool.Allocate(), nullptr);
        EXPECT_EQ(pool.GetUsedCount(), 2u);

        EXPECT_TRUE(pool.Free(first));
        // One byte into the second element: the address is inside the block but not at the start
        // of an element.
        EXPECT_FALSE(pool.Free(reinterpret_cast<Tracked*>(reinterpret_cast<uint8_t*>(second) + 1)));  // not an element
        // The freed element is the next one handed out.
        EXPECT_EQ(pool.Allocate(), first);
        EXPECT_EQ(Tracked::live, 2);  // given back and handed out again: not made anew
        EXPECT_EQ(Memory::GetAllocatedBytes(), startBytes + kContainerHeaderSize + 2 * sizeof(Pool<Tracked>::Node));
    }
    // Both elements were still in use when the pool went out of scope, and its destructor
    // destroyed them.
    EXPECT_EQ(Tracked::live, 0);
    EXPECT_EQ(Memory::GetAllocatedBytes(), startBytes);
}

TEST(Pool, ListsTheElementsInUseNewestFirstWithTheirIndices) {
    Pool<int> pool(4);
    int* a = pool.Allocate();
    int* b = pool.Allocate();
    int* c = pool.Allocate();
    // The index is the position in the block, not in the list of used elements, where c comes
    // first.
    EXPECT_EQ(pool.IndexOf(a), 0u);
    EXPECT_EQ(pool.IndexOf(c), 2u);
    // Takes the middle element out, so the walk has to pass from c straight to a.
    pool.Free(b);
    std::vector<const int*> used;
    for (const int* element = pool.GetFirstUsed(); element != nullptr; element = pool.GetNextUsed(element)) {
        used.push_back(element);
    }
    EXPECT_EQ(used, (std::vector<const int*>{c, a}));
}

TEST(Pool, RefusesForeignPointersAndFreesWhileNothingIsUsed) {
    Pool<int> pool(3);
    int* element = pool.Allocate();
    // The block holds three nodes, so three nodes on from the first element is the first address
    // behind it. One node on is a proper element position, but only one element was ever handed
    // out.
    int* pastTheBlock = reinterpret_cast<int*>(reinterpret_cast<uint8_t*>(element) + 3 * sizeof(Pool<int>::Node));
    int* neverHandedOut = reinterpret_cast<int*>(reinterpret_cast<uint8_t*>(element) + sizeof(Pool<int>::Node));
    int local = 0;
    EXPECT_FALSE(pool.Free(pastTheBlock));
    EXPECT_FALSE(pool.Free(neverHandedOut));  // in the block, but no element was made there
    EXPECT_FALSE(pool.Contains(neverHandedOut));
    EXPECT_FALSE(pool.Free(&local));
    EXPECT_TRUE(pool.Free(element));
    EXPECT_FALSE(pool.Free(element));  // nothing in use any more
    EXPECT_EQ(pool.GetUsedCount(), 0u);

    // Set before the constructor runs, since that is where the pool allocates its block. The
    // failure leaves capacity 0, and Allocate then returns null.
    Memory::FailNextAllocations(1);
    Pool<int> failed(3);
    EXPECT_EQ(failed.GetCapacity(), 0u);
    EXPECT_EQ(failed.Allocate(), nullptr);
}

}  // namespace
