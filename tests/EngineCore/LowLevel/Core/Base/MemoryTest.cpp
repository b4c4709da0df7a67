// Memory counters and the region allocator.
#include "EngineCore/LowLevel/Core/Base/Memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "EngineCore/LowLevel/Core/Base/Log.h"

using namespace Nalvora::EngineCore;

namespace {
uintptr_t Address(const void* p) { return reinterpret_cast<uintptr_t>(p); }
}  // namespace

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

namespace {
// An object whose constructor takes arguments and whose destructor reports itself.
struct DestroyCounted {
    DestroyCounted(int v, int* destroyed) : value(v), destroyedCount(destroyed) {}
    ~DestroyCounted() { ++*destroyedCount; }
    int value;
    int* destroyedCount;
    char payload[40];
};
}  // namespace

// New counts its block under its own category only, Delete runs the destructor and gives both back; a
// failed New builds nothing and counts nothing.
TEST(Memory, NewAndDeleteCountTheirCategory) {
    const uint32_t blocks = Memory::GetCategoryBlockCount(kMemoryTagHUD);
    const uint32_t bytes = Memory::GetCategoryBytes(kMemoryTagHUD);
    const uint32_t otherBytes = Memory::GetCategoryBytes(kMemoryTagOcean);
    const uint32_t heapBytes = Memory::GetAllocatedBytes();
    int destroyed = 0;
    DestroyCounted* first = Memory::New<DestroyCounted>(kMemoryTagHUD, 7, &destroyed);
    DestroyCounted* second = Memory::New<DestroyCounted>(kMemoryTagHUD, 8, &destroyed);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->value, 7);
    EXPECT_EQ(Memory::GetCategoryBlockCount(kMemoryTagHUD), blocks + 2);
    EXPECT_EQ(Memory::GetCategoryBytes(kMemoryTagHUD), bytes + 2 * sizeof(DestroyCounted));
    EXPECT_EQ(Memory::GetCategoryBytes(kMemoryTagOcean), otherBytes);
    EXPECT_EQ(Memory::GetAllocatedBytes(), heapBytes + 2 * sizeof(DestroyCounted));

    Memory::Delete(kMemoryTagHUD, first);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(Memory::GetCategoryBlockCount(kMemoryTagHUD), blocks + 1);
    Memory::Delete(kMemoryTagHUD, second);
    Memory::Delete(kMemoryTagHUD, static_cast<DestroyCounted*>(nullptr));
    EXPECT_EQ(destroyed, 2);
    EXPECT_EQ(Memory::GetCategoryBlockCount(kMemoryTagHUD), blocks);
    EXPECT_EQ(Memory::GetCategoryBytes(kMemoryTagHUD), bytes);
    EXPECT_EQ(Memory::GetAllocatedBytes(), heapBytes);

    Memory::FailNextAllocations(1);
    EXPECT_EQ(Memory::New<DestroyCounted>(kMemoryTagHUD, 9, &destroyed), nullptr);
    EXPECT_EQ(Memory::GetCategoryBlockCount(kMemoryTagHUD), blocks);
    EXPECT_EQ(destroyed, 2);
}

namespace {
std::vector<std::string>& ReportLines() {
    static std::vector<std::string> lines;
    return lines;
}
void CollectReportLine(int, const char* text) { ReportLines().push_back(text); }
}  // namespace

// The report names each category still holding tagged blocks, with its bytes and blocks, and leaves out the
// empty ones.
TEST(Memory, TheReportListsBytesPerCategory) {
    int destroyed = 0;
    DestroyCounted* held = Memory::New<DestroyCounted>(kMemoryTagTrails, 1, &destroyed);
    ASSERT_NE(held, nullptr);
    const std::string expected = "Memory held in category 27 (Trails): " +
                                 std::to_string(Memory::GetCategoryBytes(kMemoryTagTrails)) + " bytes in " +
                                 std::to_string(Memory::GetCategoryBlockCount(kMemoryTagTrails)) + " blocks";
    ReportLines().clear();
    Log::SetMessageCallback(&CollectReportLine);
    Memory::LogReport();
    Memory::Delete(kMemoryTagTrails, held);
    const std::vector<std::string> withBlock = ReportLines();
    ReportLines().clear();
    Memory::LogReport();
    Log::SetMessageCallback(nullptr);

    bool listed = false;
    for (const std::string& line : withBlock) listed = listed || line.find(expected) != std::string::npos;
    EXPECT_TRUE(listed) << expected;
    if (Memory::GetCategoryBytes(kMemoryTagTrails) == 0) {
        for (const std::string& line : ReportLines()) EXPECT_EQ(line.find("(Trails)"), std::string::npos) << line;
    }
}

TEST(Memory, ZeroSizeFailureAndNullKeepCountsExact) {
    const uint32_t count = Memory::GetAllocationCount();
    const uint32_t bytes = Memory::GetAllocatedBytes();

    void* empty = Memory::Alloc(0, kMemoryTagNone, __FILE__, __LINE__);
    ASSERT_NE(empty, nullptr);  // glibc hands out a block for 0 bytes
    EXPECT_EQ(Memory::GetAllocationCount(), count + 1);
    EXPECT_EQ(Memory::GetAllocatedBytes(), bytes);
    Memory::Free(empty, 0);

    Memory::FailNextAllocations(1);
    EXPECT_EQ(Memory::Alloc(64, kMemoryTagNone, __FILE__, __LINE__), nullptr);
    Memory::Free(nullptr, 64);  // what a caller that ignores the failure would do next
    EXPECT_EQ(Memory::GetAllocationCount(), count);
    EXPECT_EQ(Memory::GetAllocatedBytes(), bytes);
}

TEST(Memory, GraphicPeaksNeverDrop) {
    const uint32_t base = Memory::GetGraphicBytes();
    Memory::AddGraphicMemory(kMemoryTagTextures, 100);
    const uint32_t peakBytes = Memory::GetPeakGraphicBytes();
    const uint32_t peakCount = Memory::GetPeakGraphicAllocationCount();
    EXPECT_GE(peakBytes, base + 100);
    Memory::RemoveGraphicMemory(kMemoryTagTextures, 100);
    Memory::AddGraphicMemory(kMemoryTagTextures, 50);
    EXPECT_EQ(Memory::GetGraphicBytes(), base + 50);
    EXPECT_EQ(Memory::GetPeakGraphicBytes(), peakBytes);
    EXPECT_EQ(Memory::GetPeakGraphicAllocationCount(), peakCount);
    Memory::RemoveGraphicMemory(kMemoryTagTextures, 50);
}

// --- RegionAllocator ---

class RegionAllocatorTest : public ::testing::Test {
protected:
    static constexpr uintptr_t kRegionSize = 4096;
    void SetUp() override { ASSERT_TRUE(m_allocator.Init(m_region, kRegionSize)); }
    // Address of the end sentinel of the 64-aligned region.
    uintptr_t SentinelAddress() const { return Address(m_region) + kRegionSize - RegionAllocator::kHeaderSize; }

    alignas(64) uint8_t m_region[kRegionSize];
    RegionAllocator m_allocator;
};

TEST(RegionAllocatorInit, RefusesRegionsTooSmallForOneBlock) {
    alignas(8) static uint8_t region[256];
    const uintptr_t minimum = 2 * RegionAllocator::kHeaderSize;  // one block header and the sentinel
    struct Case {
        const char* name;
        void* base;
        uintptr_t size;
        bool ok;
    } cases[] = {
        {"null base", nullptr, 256, false},
        {"zero size", region, 0, false},
        {"one byte short", region, minimum - 1, false},
        {"exactly enough", region, minimum, true},
        {"start rounded up eats the room", region + 1, minimum, false},
        {"start rounded up, enough left", region + 1, minimum + 7, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RegionAllocator allocator;
        EXPECT_EQ(allocator.Init(c.base, c.size), c.ok);
        if (c.ok) {
            EXPECT_EQ(allocator.GetCapacity(), RegionAllocator::kHeaderSize);
            continue;
        }
        EXPECT_EQ(allocator.GetBase(), nullptr);
        EXPECT_EQ(allocator.GetSize(), 0u);
        EXPECT_EQ(allocator.GetCapacity(), 0u);
        EXPECT_EQ(allocator.Alloc(8, 8), nullptr);
    }
}

TEST_F(RegionAllocatorTest, CarvesFromTheHighEnd) {
    void* first = m_allocator.Alloc(8, 100);
    void* second = m_allocator.Alloc(8, 100);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // 100 bytes round up to 104; each block sits right below the previous one, the first against the end.
    EXPECT_EQ(Address(first) + 104, SentinelAddress());
    EXPECT_EQ(Address(second) + 104 + RegionAllocator::kHeaderSize, Address(first));
    EXPECT_EQ(m_allocator.GetUsedCount(), 2u);
    EXPECT_EQ(m_allocator.GetUsedBytes(), 2 * (104 + RegionAllocator::kHeaderSize));
}

TEST_F(RegionAllocatorTest, AlignsPayloads) {
    const struct {
        uint32_t alignment;
        uintptr_t expected;
    } cases[] = {{0, 8}, {3, 8}, {6, 8}, {8, 8}, {16, 16}, {64, 64}, {256, 256}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.alignment);
        // An odd size first, so that the next payload would not be aligned by accident.
        ASSERT_NE(m_allocator.Alloc(8, 24), nullptr);
        void* payload = m_allocator.Alloc(c.alignment, 40);
        ASSERT_NE(payload, nullptr);
        EXPECT_EQ(Address(payload) % c.expected, 0u);
    }
}

TEST_F(RegionAllocatorTest, AdjacentFreesMergeInEitherOrder) {
    const uintptr_t whole = m_allocator.GetCapacity() - RegionAllocator::kHeaderSize;
    for (bool highFirst : {true, false}) {
        SCOPED_TRACE(highFirst ? "high block first" : "low block first");
        void* high = m_allocator.Alloc(8, 200);
        void* low = m_allocator.Alloc(8, 200);
        ASSERT_NE(high, nullptr);
        ASSERT_NE(low, nullptr);
        EXPECT_EQ(m_allocator.Alloc(8, whole), nullptr);
        ASSERT_TRUE(m_allocator.Free(highFirst ? high : low));
        ASSERT_TRUE(m_allocator.Free(highFirst ? low : high));
        EXPECT_EQ(high, nullptr);
        EXPECT_EQ(low, nullptr);
        EXPECT_EQ(m_allocator.GetUsedBytes(), 0u);
        // Only one free block spanning the whole region can serve this; the sentinel stays apart.
        void* all = m_allocator.Alloc(8, whole);
        ASSERT_NE(all, nullptr);
        EXPECT_EQ(Address(all), Address(m_region) + RegionAllocator::kHeaderSize);
        ASSERT_TRUE(m_allocator.Free(all));
    }
}

TEST_F(RegionAllocatorTest, RefusesForeignAndAlreadyFreedPointers) {
    uint8_t outside[64];
    void* foreign = outside + 32;
    EXPECT_FALSE(m_allocator.Free(foreign));
    EXPECT_EQ(foreign, outside + 32);

    void* high = m_allocator.Alloc(8, 64);
    void* low = m_allocator.Alloc(8, 64);
    void* lowCopy = low;
    void* highCopy = high;
    ASSERT_TRUE(m_allocator.Free(high));
    ASSERT_TRUE(m_allocator.Free(low));  // merges into the free space around it
    EXPECT_FALSE(m_allocator.Free(lowCopy));
    EXPECT_FALSE(m_allocator.Free(highCopy));
    EXPECT_EQ(m_allocator.GetUsedCount(), 0u);
    EXPECT_NE(m_allocator.Alloc(8, m_allocator.GetCapacity() - RegionAllocator::kHeaderSize), nullptr);
}

TEST_F(RegionAllocatorTest, DelayedReleaseWaitsForItsFrame) {
    void* delayed = m_allocator.Alloc(8, 32);
    m_allocator.FreeLater(delayed);
    EXPECT_EQ(m_allocator.AdvanceFrame(2), 0u);  // frame 0
    EXPECT_EQ(m_allocator.AdvanceFrame(2), 0u);  // frame 1
    EXPECT_EQ(m_allocator.GetUsedCount(), 1u);
    EXPECT_EQ(m_allocator.AdvanceFrame(2), 1u);  // frame 2
    EXPECT_EQ(m_allocator.GetUsedCount(), 0u);

    void* immediate = m_allocator.Alloc(8, 32);
    m_allocator.FreeLater(immediate);
    EXPECT_EQ(m_allocator.AdvanceFrame(0), 1u);
    EXPECT_EQ(m_allocator.GetUsedCount(), 0u);
    EXPECT_EQ(m_allocator.AdvanceFrame(0), 0u);
}

TEST_F(RegionAllocatorTest, AdvanceFrameCountsOnlyReleasedBlocks) {
    void* kept = m_allocator.Alloc(8, 32);
    void* freedMeanwhile = m_allocator.Alloc(8, 32);
    void* alias = freedMeanwhile;
    m_allocator.FreeLater(kept);
    m_allocator.FreeLater(freedMeanwhile);
    ASSERT_TRUE(m_allocator.Free(alias));  // already released when its frame comes
    EXPECT_EQ(m_allocator.AdvanceFrame(0), 1u);
    EXPECT_EQ(m_allocator.GetUsedCount(), 0u);

    // A foreign pointer is never queued, and its memory is not written.
    uint8_t outside[64];
    std::memset(outside, 0xAB, sizeof(outside));
    m_allocator.FreeLater(outside + 32);
    EXPECT_EQ(m_allocator.AdvanceFrame(0), 0u);
    for (uint8_t byte : outside) ASSERT_EQ(byte, 0xAB);
}
