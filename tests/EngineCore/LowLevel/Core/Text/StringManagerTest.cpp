// String buffer pools: size classes, pool growth, heap fallbacks, cross-thread release and the script hooks.
#include "EngineCore/LowLevel/Core/Text/StringManager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "EngineCore/LowLevel/Core/Base/Memory.h"

using namespace Nalvora::EngineCore;

namespace {

StringManager& Manager() { return StringManager::GetInstance(); }

// Adds up the slots in use over each pool of a class. Buffers that came from the heap don't show
// here, so a test can tell where a request went by comparing this count before and after. A class
// with no pool yet gives 0.
uint32_t UsedSlots(uint32_t classIndex) {
    uint32_t used = 0;
    const uint32_t pools = Manager().GetPoolCount(classIndex);
    for (uint32_t i = 0; i < pools; ++i) used += Manager().GetPoolUsedCount(classIndex, i);
    return used;
}

// Capacity of the pools that exist now, less what is in use. It is 0 both for a full class and for
// one with no pool yet, so taking this many buffers leaves the class full without opening another
// pool.
uint32_t FreeSlots(uint32_t classIndex) {
    return Manager().GetPoolCount(classIndex) * StringManager::GetSlotsPerPool(classIndex) - UsedSlots(classIndex);
}

// A pool's slots share one heap block: a container header, then a link and a payload for each
// slot. With 8192 slots of 16 bytes that is the header plus 8192 * (link + 16).
uint32_t SlotBlockBytes(uint32_t classIndex) {
    return kContainerHeaderSize + StringManager::GetSlotsPerPool(classIndex) *
                                      (StringManager::kSlotLinkSize + StringManager::GetSlotPayloadSize(classIndex));
}

// Runs the function on a new thread and waits for it.
template <typename Function>
void OnWorker(Function function) {
    std::thread worker(function);
    // Joining before returning lets callers capture locals by reference and read what the worker
    // wrote without locks.
    worker.join();
}

}  // namespace

// The tests below count on this: on any other thread their requests would go to the heap and the
// slot counts would not move.
TEST(StringManager, BuiltBeforeMainOnTheMainThread) { EXPECT_TRUE(Manager().IsOwnerThread()); }

TEST(StringManager, RequestsGoToTheirSizeClassOrTheHeap) {
    struct Case {
        uint32_t size;
        uint32_t payload;  // 0: heap
    };
    // Sizes on both sides of a class's edge: 16 still fits 16, 17 takes 32, 256 is the last pooled
    // size and 257 goes to the heap. On the owner thread size 0 gets a real slot of the smallest
    // class.
    const Case cases[] = {{0, 16}, {1, 16}, {16, 16}, {17, 32}, {33, 64}, {128, 128}, {129, 256}, {256, 256},
                          {257, 0}, {5000, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const uint32_t classIndex = StringManager::GetSizeClassIndex(c.size);
        EXPECT_EQ(StringManager::GetSlotPayloadSize(classIndex), c.payload);
        // The pool of the class exists before the counts are taken.
        if (c.payload) {
            char* warmUp = Manager().AllocBuffer(c.size);
            // Freed by payload rather than by size, because the case of size 0 would be ignored
            // and leave its slot in use.
            Manager().FreeBuffer(c.payload, warmUp);
        }
        const uint32_t usedBefore = c.payload ? UsedSlots(classIndex) : 0;
        const uint32_t blocks = Memory::GetAllocationCount();
        const uint32_t bytes = Memory::GetAllocatedBytes();
        char* buffer = Manager().AllocBuffer(c.size);
        ASSERT_NE(buffer, nullptr);
        std::memset(buffer, 'x', c.size);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer) % 8, 0u);
        if (c.payload) {
            EXPECT_EQ(UsedSlots(classIndex), usedBefore + 1);
            // A slot from an existing pool costs no heap block, which holds only because the
            // warm-up above already opened the pool.
            EXPECT_EQ(Memory::GetAllocationCount(), blocks);
        } else {
            EXPECT_EQ(Memory::GetAllocationCount(), blocks + 1);
            // A heap buffer is not rounded up to a class: 257 bytes cost 257 plus the header.
            EXPECT_EQ(Memory::GetAllocatedBytes(), bytes + c.size + StringManager::kLargeBufferHeaderSize);
        }
        // A size in the same class frees it (size 0 itself would be ignored).
        Manager().FreeBuffer(c.size == 0 ? 1 : c.size, buffer);
        // FreeBuffer takes the pointer by reference and nulls it, so freeing the same variable
        // again does nothing.
        EXPECT_EQ(buffer, nullptr);
        EXPECT_EQ(Memory::GetAllocatedBytes(), bytes);
        if (c.payload) {
            EXPECT_EQ(UsedSlots(classIndex), usedBefore);
        }
    }
}

TEST(StringManager, AFullClassGetsASecondPoolAndSlotsGoBackToTheirOwnPool) {
    const uint32_t classIndex = StringManager::GetSizeClassIndex(16);
    const uint32_t slots = StringManager::GetSlotsPerPool(classIndex);
    // Fill at least one pool (in a fresh process: 8192 buffers), so that the next buffer opens a second one.
    std::vector<char*> buffers;
    // Without a pool FreeSlots would give 0 and the loop below would take nothing. This request
    // opens the pool, and the loop then takes the other 8191 slots.
    if (Manager().GetPoolCount(classIndex) == 0) buffers.push_back(Manager().AllocBuffer(16));
    for (uint32_t i = FreeSlots(classIndex); i > 0; --i) buffers.push_back(Manager().AllocBuffer(16));
    // At least one buffer must predate the new pool, since the front one serves below as the
    // buffer from an earlier pool.
    ASSERT_GE(buffers.size(), 1u);
    const uint32_t pools = Manager().GetPoolCount(classIndex);
    const uint32_t bytes = Memory::GetAllocatedBytes();
    buffers.push_back(Manager().AllocBuffer(16));
    ASSERT_EQ(Manager().GetPoolCount(classIndex), pools + 1);
    // The slot block, plus the pool array when it had to grow.
    EXPECT_GE(Memory::GetAllocatedBytes() - bytes, SlotBlockBytes(classIndex));
    EXPECT_LT(Memory::GetAllocatedBytes() - bytes, SlotBlockBytes(classIndex) + 1024);
    char* inNewPool = buffers.back();
    // Starts at 1 because the buffer that opened the pool already holds one of its slots.
    for (uint32_t i = 1; i < slots; ++i) buffers.push_back(Manager().AllocBuffer(16));
    EXPECT_EQ(Manager().GetPoolCount(classIndex), pools + 1);
    EXPECT_EQ(Manager().GetPoolUsedCount(classIndex, pools), slots);

    // A slot freed from an earlier pool returns there, and the next request takes it again.
    char* inFirstPool = buffers.front();
    const uint32_t firstUsed = Manager().GetPoolUsedCount(classIndex, 0);
    Manager().FreeBuffer(16, buffers.front());
    EXPECT_EQ(Manager().GetPoolUsedCount(classIndex, 0), firstUsed - 1);
    EXPECT_EQ(Manager().GetPoolUsedCount(classIndex, pools), slots);
    buffers.front() = Manager().AllocBuffer(16);
    // Every other slot of the class is taken at this point, so the one just freed is the only one
    // that can be handed out without a new pool.
    EXPECT_EQ(buffers.front(), inFirstPool);

    for (char*& buffer : buffers) {
        if (buffer == inNewPool) {
            Manager().FreeBuffer(16, buffer);
            EXPECT_EQ(Manager().GetPoolUsedCount(classIndex, pools), slots - 1);
        }
    }
    // The entry freed in the loop above is null by now and is passed over.
    for (char*& buffer : buffers) Manager().FreeBuffer(16, buffer);
    EXPECT_EQ(Manager().GetPoolUsedCount(classIndex, pools), 0u);
    // Pools are kept for reuse.
    EXPECT_EQ(Manager().GetPoolCount(classIndex), pools + 1);
}

TEST(StringManager, FailedPoolSetUpFallsBackToTheHeap) {
    const uint32_t classIndex = StringManager::GetSizeClassIndex(200);
    std::vector<char*> buffers;
    for (uint32_t i = FreeSlots(classIndex); i > 0; --i) buffers.push_back(Manager().AllocBuffer(200));
    const uint32_t pools = Manager().GetPoolCount(classIndex);
    const uint32_t blocks = Memory::GetAllocationCount();
    // The class is full, so the next request first tries to set up a pool. The single refusal is
    // spent there, and the heap request that follows succeeds, adding one block and no pool.
    Memory::FailNextAllocations(1);
    char* buffer = Manager().AllocBuffer(200);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(Manager().GetPoolCount(classIndex), pools);
    EXPECT_EQ(Memory::GetAllocationCount(), blocks + 1);
    // The size belongs to a pooled class, but the buffer lies in no pool and so returns to the
    // heap.
    Manager().FreeBuffer(200, buffer);
    EXPECT_EQ(Memory::GetAllocationCount(), blocks);

    // With the heap refusing too, the answer is null.
    Memory::FailNextAllocations(3);
    EXPECT_EQ(Manager().AllocBuffer(200), nullptr);
    // Drops any refusals still pending, which would otherwise hit later allocations.
    Memory::FailNextAllocations(0);
    for (char*& b : buffers) Manager().FreeBuffer(200, b);
}

TEST(StringManager, FreeingSizeZeroOrNullDoesNothing) {
    char* buffer = Manager().AllocBuffer(8);
    char* kept = buffer;
    Manager().FreeBuffer(0, buffer);
    // A free with size 0 leaves the pointer alone and the buffer still allocated, so it is freed
    // again below with its real size.
    EXPECT_EQ(buffer, kept);
    Manager().FreeBuffer(8, buffer);
    char* none = nullptr;
    Manager().FreeBuffer(8, none);
    EXPECT_EQ(none, nullptr);
}

TEST(StringManager, WorkerThreadsUseTheHeap) {
    const uint32_t classIndex = StringManager::GetSizeClassIndex(10);
    const uint32_t used = UsedSlots(classIndex);
    char* fromWorker = nullptr;
    // Starts as a non-null value so that the null seen afterwards must have come from the worker's
    // request. Size 0 gets a slot on the owner thread but null on a worker.
    char* zero = reinterpret_cast<char*>(1);
    OnWorker([&] {
        EXPECT_FALSE(Manager().IsOwnerThread());
        zero = Manager().AllocBuffer(0);
        fromWorker = Manager().AllocBuffer(10);
    });
    EXPECT_EQ(zero, nullptr);
    ASSERT_NE(fromWorker, nullptr);
    EXPECT_EQ(UsedSlots(classIndex), used);
    // Released on the owner thread: found in no pool, so it goes back to the heap.
    const uint32_t blocks = Memory::GetAllocationCount();
    Manager().FreeBuffer(10, fromWorker);
    EXPECT_EQ(Memory::GetAllocationCount(), blocks - 1);
    EXPECT_EQ(UsedSlots(classIndex), used);
}

TEST(StringManager, PooledBufferFreedOnAWorkerReturnsToItsPool) {
    const uint32_t classIndex = StringManager::GetSizeClassIndex(40);
    const uint32_t used = UsedSlots(classIndex);
    std::vector<char*> buffers;
    for (int i = 0; i < 100; ++i) buffers.push_back(Manager().AllocBuffer(40));
    ASSERT_EQ(UsedSlots(classIndex), used + 100);
    const uint32_t blocks = Memory::GetAllocationCount();
    OnWorker([&] {
        for (char*& buffer : buffers) {
            std::memset(buffer, 'w', 40);
            Manager().FreeBuffer(40, buffer);
        }
    });
    // Nothing went to the heap; the owner's next look at the class takes the slots back.
    EXPECT_EQ(Memory::GetAllocationCount(), blocks);
    EXPECT_EQ(UsedSlots(classIndex), used);
    // And they are handed out again.
    char* again = Manager().AllocBuffer(40);
    EXPECT_EQ(UsedSlots(classIndex), used + 1);
    Manager().FreeBuffer(40, again);
}

TEST(StringManager, ScriptReallocationMovesBetweenSlotsAndHeap) {
    const uint32_t small = StringManager::GetSizeClassIndex(10);
    const uint32_t used = UsedSlots(small);
    // A null block with an old size of 0 makes this a plain allocation.
    void* block = ScriptAllocRealloc(nullptr, 0, 10);
    ASSERT_NE(block, nullptr);
    std::memcpy(block, "0123456789", 10);
    EXPECT_EQ(UsedSlots(small), used + 1);

    const uint32_t blocks = Memory::GetAllocationCount();
    // 300 is above the largest class, so the bytes move to a heap block and the old slot is
    // released.
    block = ScriptAllocRealloc(block, 10, 300);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(std::memcmp(block, "0123456789", 10), 0);
    EXPECT_EQ(UsedSlots(small), used);
    EXPECT_EQ(Memory::GetAllocationCount(), blocks + 1);

    // Shrinking copies only the 10 bytes that fit, then gives the heap block back.
    block = ScriptAllocRealloc(block, 300, 10);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(std::memcmp(block, "0123456789", 10), 0);
    EXPECT_EQ(UsedSlots(small), used + 1);
    EXPECT_EQ(Memory::GetAllocationCount(), blocks);

    // A failed reallocation keeps the old block intact.
    Memory::FailNextAllocations(1);
    // 1000 bytes go straight to the heap, so one refusal is enough. The result is not assigned to
    // the block, whose pointer is still needed to check and free it.
    EXPECT_EQ(ScriptAllocRealloc(block, 10, 1000), nullptr);
    EXPECT_EQ(std::memcmp(block, "0123456789", 10), 0);
    ScriptAllocFree(block, 10);
    EXPECT_EQ(UsedSlots(small), used);
    EXPECT_EQ(GetMemoryPressure(), 0.0f);
}
