// Memory counters and the region allocator.
#include "EngineCore/LowLevel/Core/Memory.h"

#include <gtest/gtest.h>

using namespace Nalvora::EngineCore;

// Both counters are compared with values read first, not with zero, since other blocks may already
// be live. The 100-byte block adds exactly 1 and 100; freeing it with the same size restores both.
TEST(Memory, CountsBlocksAndBytes) {
    const uint32_t count = Memory::GetAllocationCount();
    const uint32_t bytes = Memory::GetAllocatedBytes();
    void* block = Memory::Alloc(100, kMemoryTagNone, __FILE__, __LINE__);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(Memory::GetAllocationCount(), count + 1);
    EXPECT_EQ(Memory::GetAllocatedBytes(), bytes + 100);
    Memory::Free(block, 100);
    EXPECT_EQ(Memory::GetAllocationCount(), count);
    EXPECT_EQ(Memory::GetAllocatedBytes(), bytes);
}
