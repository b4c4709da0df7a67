// Memory counters, categories and their report, and the region allocator.
#include "EngineCore/LowLevel/Core/Base/Memory.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "EngineCore/LowLevel/Core/Base/Array.h"
#include "EngineCore/LowLevel/Core/Base/Buffer.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Base/Pool.h"
#include "EngineCore/LowLevel/Core/Base/Queue.h"

using namespace Nalvora::EngineCore;

namespace {
// Addresses as integers allow remainders and distances between unrelated blocks to be computed,
// which pointer arithmetic does not define.
uintptr_t Address(const void* p) { return reinterpret_cast<uintptr_t>(p); }
}  // namespace

TEST(Memory, CountsBlocksAndBytes) {
    // The counters cover the whole process, so the test compares with starting values rather than
    // with zero.
    const uint32_t count = Memory::GetAllocationCount();
    const uint32_t bytes = Memory::GetAllocatedBytes();
    void* block = Memory::Alloc(100, kMemoryTagNone, __FILE__, __LINE__);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(Memory::GetAllocationCount(), count + 1);
    EXPECT_EQ(Memory::GetAllocatedBytes(), bytes + 100);
    // Free is told the size and tag given to Alloc; the byte count returns to its start because
    // the same 100 is taken off.
    Memory::Free(block, 100, kMemoryTagNone);
    EXPECT_EQ(Memory::GetAllocationCount(), count);
    EXPECT_EQ(Memory::GetAllocatedBytes(), bytes);
}

namespace {
// An object whose constructor takes arguments and whose destructor reports itself.
struct DestroyCounted {
    DestroyCounted(int v, int* destroyed) : value(v), destroyedCount(destroyed) {}
    // Counts through a pointer, so the counter must outlive the object and can still be read once
    // the object's memory is gone.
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
    // A category the test never allocates under, as a control: its bytes must not move when the
    // HUD category's do.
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
    // The cast gives the template its type. Deleting null must run no destructor and take nothing
    // off the counts, which the next four checks confirm.
    Memory::Delete(kMemoryTagHUD, static_cast<DestroyCounted*>(nullptr));
    EXPECT_EQ(destroyed, 2);
    EXPECT_EQ(Memory::GetCategoryBlockCount(kMemoryTagHUD), blocks);
    EXPECT_EQ(Memory::GetCategoryBytes(kMemoryTagHUD), bytes);
    EXPECT_EQ(Memory::GetAllocatedBytes(), heapBytes);

    // Armed right before New, so that New's own request is the one that fails. The destroyed count
    // staying at 2 shows that no destructor ran for the object that was never built.
    Memory::FailNextAllocations(1);
    EXPECT_EQ(Memory::New<DestroyCounted>(kMemoryTagHUD, 9, &destroyed), nullptr);
    EXPECT_EQ(Memory::GetCategoryBlockCount(kMemoryTagHUD), blocks);
    EXPECT_EQ(destroyed, 2);
}

namespace {
// The log callback is a plain function pointer and can capture nothing, so it hands its lines to
// Report through this shared list.
std::vector<std::string>& ReportLines() {
    static std::vector<std::string> lines;
    return lines;
}
void CollectReportLine(int, const char* text) { ReportLines().push_back(text); }

// The report's lines, written now.
std::vector<std::string> Report() {
    // Clearing drops the previous report, and the callback is set only around LogReport, so that
    // messages logged at other times stay out of the list.
    ReportLines().clear();
    Log::SetMessageCallback(&CollectReportLine);
    Memory::LogReport();
    Log::SetMessageCallback(nullptr);
    // Returned as a copy, so a test can keep one report while it takes the next, which clears the
    // shared list.
    return ReportLines();
}

// Looks for the text anywhere within a line, so a fragment such as "(Trails)" is enough.
bool Lists(const std::vector<std::string>& lines, const std::string& text) {
    for (const std::string& line : lines) {
        if (line.find(text) != std::string::npos) return true;
    }
    return false;
}

// Bytes and blocks a category holds more than when the probe was made.
struct CategoryProbe {
    explicit CategoryProbe(MemoryTag probed)
        : tag(probed), bytes(Memory::GetCategoryBytes(probed)), blocks(Memory::GetCategoryBlockCount(probed)) {}
    // The subtraction is unsigned: a category that fell below its starting value gives a huge
    // number, not a negative one, and so still fails a check against 0.
    uint32_t Bytes() const { return Memory::GetCategoryBytes(tag) - bytes; }
    uint32_t Blocks() const { return Memory::GetCategoryBlockCount(tag) - blocks; }
    MemoryTag tag;
    uint32_t bytes;
    uint32_t blocks;
};
}  // namespace

// The report names each category holding blocks, with its bytes and blocks, leaves out the empty ones, and
// ends with the categories' total, which is the allocator's.
TEST(Memory, TheReportListsEachCategoryAndAddsUpToTheAllocator) {
    Memory::RegisterCategory(kMemoryTagTrails, "Trails");
    int destroyed = 0;
    DestroyCounted* held = Memory::New<DestroyCounted>(kMemoryTagTrails, 1, &destroyed);
    ASSERT_NE(held, nullptr);
    // The expected line uses the category's absolute figures, as the report does, and is built
    // while the object is still held.
    const std::string expected = "Memory held in category 27 (Trails): " +
                                 std::to_string(Memory::GetCategoryBytes(kMemoryTagTrails)) + " bytes in " +
                                 std::to_string(Memory::GetCategoryBlockCount(kMemoryTagTrails)) + " blocks";
    // Read before the report and before Delete, so these are the figures the report's last line
    // must show for the allocator.
    const uint32_t heapBytes = Memory::GetAllocatedBytes();
    const uint32_t heapBlocks = Memory::GetAllocationCount();
    const std::vector<std::string> withBlock = Report();
    Memory::Delete(kMemoryTagTrails, held);
    const std::vector<std::string> without = Report();

    EXPECT_TRUE(Lists(withBlock, expected)) << expected;
    uint64_t sumBytes = 0;
    uint64_t sumBlocks = 0;
    // Stops before the last line, which is the total. Writing i + 1 < size() also copes with an
    // empty report, where size() - 1 would wrap around.
    for (size_t i = 0; i + 1 < withBlock.size(); ++i) {
        unsigned tag, bytes, blocks;
        char name[64];
        // The name is read up to the closing parenthesis, at most 63 characters, which leaves room
        // for the terminator in name[64]. A result of 4 means that every field was converted.
        ASSERT_EQ(std::sscanf(withBlock[i].c_str(), "Memory held in category %u (%63[^)]): %u bytes in %u blocks", &tag,
                              name, &bytes, &blocks),
                  4)
            << withBlock[i];
        // Bytes and blocks are added because a category may hold only zero-size blocks: 0 bytes in
        // 1 block still belongs in the report.
        EXPECT_GT(bytes + blocks, 0u) << withBlock[i];
        sumBytes += bytes;
        sumBlocks += blocks;
    }
    // back() on an empty vector is undefined, so the test has to end here if nothing was reported.
    ASSERT_FALSE(withBlock.empty());
    unsigned totalBytes, totalBlocks, allocatorBytes, allocatorBlocks;
    ASSERT_EQ(std::sscanf(withBlock.back().c_str(),
                          "Memory held in all categories: %u bytes in %u blocks (allocator: %u bytes in %u blocks)",
                          &totalBytes, &totalBlocks, &allocatorBytes, &allocatorBlocks),
              4)
        << withBlock.back();
    EXPECT_EQ(totalBytes, sumBytes);
    EXPECT_EQ(totalBlocks, sumBlocks);
    EXPECT_EQ(allocatorBytes, heapBytes);
    EXPECT_EQ(allocatorBlocks, heapBlocks);
    // Equal totals mean that the categories together account for all the allocator holds, with no
    // block left out or counted twice.
    EXPECT_EQ(totalBytes, allocatorBytes);
    EXPECT_EQ(totalBlocks, allocatorBlocks);
    // If something else still holds blocks under this tag, the report rightly lists it, so its
    // absence is checked only when the category is empty.
    if (Memory::GetCategoryBlockCount(kMemoryTagTrails) == 0) {
        EXPECT_FALSE(Lists(without, "(Trails)"));
    }
}

// The first name registered for a tag stays; null and empty names are no names; tag 0 is the general category,
// never named; a tag nobody named shows as unnamed.
TEST(Memory, TheFirstNameOfACategoryStays) {
    constexpr MemoryTag kFirst = 200;
    constexpr MemoryTag kLate = 201;
    constexpr MemoryTag kNever = 202;
    Memory::RegisterCategory(kFirst, "First");
    Memory::RegisterCategory(kFirst, "Second");
    // The null and empty names come before "Late" on purpose: a refused name must leave the tag
    // open for the first real one.
    Memory::RegisterCategory(kLate, nullptr);
    Memory::RegisterCategory(kLate, "");
    EXPECT_EQ(Memory::GetCategoryName(kLate), nullptr);
    Memory::RegisterCategory(kLate, "Late");
    Memory::RegisterCategory(kMemoryTagNone, "Zero");
    EXPECT_STREQ(Memory::GetCategoryName(kFirst), "First");
    EXPECT_STREQ(Memory::GetCategoryName(kLate), "Late");
    EXPECT_EQ(Memory::GetCategoryName(kMemoryTagNone), nullptr);
    EXPECT_EQ(Memory::GetCategoryName(kNever), nullptr);

    // One block under each tag keeps all three categories in the report, which leaves out empty
    // ones.
    void* general = Memory::Alloc(8, kMemoryTagNone, __FILE__, __LINE__);
    void* first = Memory::Alloc(8, kFirst, __FILE__, __LINE__);
    void* never = Memory::Alloc(8, kNever, __FILE__, __LINE__);
    const std::vector<std::string> lines = Report();
    Memory::Free(general, 8, kMemoryTagNone);
    Memory::Free(first, 8, kFirst);
    Memory::Free(never, 8, kNever);
    // Checked only up to the colon, since other code may hold blocks under tag 0. The two lines
    // below give exact figures, which hold only if nothing else allocates under 200 and 202.
    EXPECT_TRUE(Lists(lines, "Memory held in category 0 (General): "));
    EXPECT_TRUE(Lists(lines, "Memory held in category 200 (First): 8 bytes in 1 blocks"));
    EXPECT_TRUE(Lists(lines, "Memory held in category 202 (Unnamed): 8 bytes in 1 blocks"));
}

// Each container counts its storage under its own tag, exactly the block it holds, through every growth, and
// gives it all back when it goes.
TEST(Memory, ContainersCountTheirStorageUnderTheirTag) {
    constexpr MemoryTag kTag = 1;  // a debug category that nothing else allocates under
    CategoryProbe probe(kTag);
    // Buffer takes no tag parameter; its storage counts under kMemoryTagBuffers and needs a probe
    // of its own. Both probes are made before the containers, so they start from a state without
    // them.
    CategoryProbe buffers(kMemoryTagBuffers);
    {
        // The containers live in an inner scope, so their destructors have run by the time the
        // last four checks read the probes.
        Array<uint64_t, kTag> array;
        Queue<uint64_t, kTag> queue;
        Pool<uint64_t, kTag> pool(4);
        Buffer buffer;
        // The pool allocates its one block on construction: a header and four nodes. The array,
        // still empty, and the queue add nothing yet, hence the single block expected below.
        const uint32_t poolBlock = kContainerHeaderSize + 4 * sizeof(Pool<uint64_t, kTag>::Node);
        EXPECT_EQ(probe.Bytes(), poolBlock);
        EXPECT_EQ(probe.Blocks(), 1u);
        queue.SetCapacity(3);
        EXPECT_EQ(probe.Bytes(), poolBlock + kContainerHeaderSize + 3 * 8);
        // Capacity 0 gives the queue's block back, which leaves the pool's block and the array's
        // as the two expected in the loop.
        queue.SetCapacity(0);
        for (uint64_t i = 0; i < 40; ++i) {
            array.Add(i);
            // Measured by capacity, not by the number of elements, so spare room counts too. The
            // block count staying at 2 shows that each growth released the old storage.
            ASSERT_EQ(probe.Bytes(), poolBlock + kContainerHeaderSize + array.GetCapacity() * 8) << i;
            ASSERT_EQ(probe.Blocks(), 2u) << i;
        }
        ASSERT_TRUE(buffer.AddData(10, "0123456789"));
        EXPECT_EQ(buffers.Bytes(), kContainerHeaderSize + 10);
        // Growing replaces the block: the count becomes 25 bytes plus one header, not 10 and 25
        // together, and there is still one block.
        ASSERT_TRUE(buffer.Reserve(25));
        EXPECT_EQ(buffers.Bytes(), kContainerHeaderSize + 25);
        EXPECT_EQ(buffers.Blocks(), 1u);
    }
    EXPECT_EQ(probe.Bytes(), 0u);
    EXPECT_EQ(probe.Blocks(), 0u);
    EXPECT_EQ(buffers.Bytes(), 0u);
    EXPECT_EQ(buffers.Blocks(), 0u);
}

TEST(Memory, ZeroSizeFailureAndNullKeepCountsExact) {
    const uint32_t count = Memory::GetAllocationCount();
    const uint32_t bytes = Memory::GetAllocatedBytes();

    void* empty = Memory::Alloc(0, kMemoryTagNone, __FILE__, __LINE__);
    ASSERT_NE(empty, nullptr);  // glibc hands out a block for 0 bytes
    // A zero-size block raises the block count but not the byte count, so its Free must lower only
    // the block count.
    EXPECT_EQ(Memory::GetAllocationCount(), count + 1);
    EXPECT_EQ(Memory::GetAllocatedBytes(), bytes);
    Memory::Free(empty, 0, kMemoryTagNone);

    // Makes the next request return null. Neither that request nor the Free of null after it may
    // change the counts, although both name 64 bytes.
    Memory::FailNextAllocations(1);
    EXPECT_EQ(Memory::Alloc(64, kMemoryTagNone, __FILE__, __LINE__), nullptr);
    Memory::Free(nullptr, 64, kMemoryTagNone);  // what a caller that ignores the failure would do next
    EXPECT_EQ(Memory::GetAllocationCount(), count);
    EXPECT_EQ(Memory::GetAllocatedBytes(), bytes);
}

TEST(Memory, GraphicPeaksNeverDrop) {
    const uint32_t base = Memory::GetGraphicBytes();
    Memory::AddGraphicMemory(kMemoryTagTextures, 100);
    const uint32_t peakBytes = Memory::GetPeakGraphicBytes();
    const uint32_t peakCount = Memory::GetPeakGraphicAllocationCount();
    // At least, not equal: an earlier peak may already be higher than base + 100.
    EXPECT_GE(peakBytes, base + 100);
    Memory::RemoveGraphicMemory(kMemoryTagTextures, 100);
    Memory::AddGraphicMemory(kMemoryTagTextures, 50);
    // 100 added, 100 removed and 50 added leave base + 50. That is below the recorded peak, so
    // both peaks must stay as they were.
    EXPECT_EQ(Memory::GetGraphicBytes(), base + 50);
    EXPECT_EQ(Memory::GetPeakGraphicBytes(), peakBytes);
    EXPECT_EQ(Memory::GetPeakGraphicAllocationCount(), peakCount);
    // Takes the last 50 bytes off again, so the graphic count ends where it started.
    Memory::RemoveGraphicMemory(kMemoryTagTextures, 50);
}

// --- RegionAllocator ---

class RegionAllocatorTest : public ::testing::Test {
protected:
    static constexpr uintptr_t kRegionSize = 4096;
    // A fatal failure in SetUp keeps the test body from running, so each test starts with a usable
    // allocator.
    void SetUp() override { ASSERT_TRUE(m_allocator.Init(m_region, kRegionSize)); }
    // Address of the end sentinel of the 64-aligned region.
    uintptr_t SentinelAddress() const { return Address(m_region) + kRegionSize - RegionAllocator::kHeaderSize; }

    // The fixed alignment means Init has no start to round up, so the tests can work out block
    // addresses from m_region itself.
    alignas(64) uint8_t m_region[kRegionSize];
    RegionAllocator m_allocator;
};

TEST(RegionAllocatorInit, RefusesRegionsTooSmallForOneBlock) {
    // Aligned to 8, so region itself needs no rounding, while region + 1 loses 7 bytes: a size of
    // minimum then leaves minimum - 7, too little, and minimum + 7 leaves exactly enough.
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
            // The capacity leaves out the sentinel: of the two headers' worth of room, one
            // remains, for the block's own header.
            EXPECT_EQ(allocator.GetCapacity(), RegionAllocator::kHeaderSize);
            continue;
        }
        // A refused Init leaves the allocator empty, and Alloc on it answers null.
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
    // Going up from the second payload come its 104 bytes, then the first block's header, then the
    // first payload.
    EXPECT_EQ(Address(second) + 104 + RegionAllocator::kHeaderSize, Address(first));
    EXPECT_EQ(m_allocator.GetUsedCount(), 2u);
    // Used bytes count the rounded payload plus the header of each block, not the 100 bytes asked
    // for.
    EXPECT_EQ(m_allocator.GetUsedBytes(), 2 * (104 + RegionAllocator::kHeaderSize));
}

TEST_F(RegionAllocatorTest, AlignsPayloads) {
    // Alignments below 8, including 0 and values that are no power of two, are served as 8; the
    // larger ones are met as given.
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
    // The largest payload possible: the capacity already leaves out the sentinel, and one block
    // header comes off it.
    const uintptr_t whole = m_allocator.GetCapacity() - RegionAllocator::kHeaderSize;
    for (bool highFirst : {true, false}) {
        SCOPED_TRACE(highFirst ? "high block first" : "low block first");
        void* high = m_allocator.Alloc(8, 200);
        void* low = m_allocator.Alloc(8, 200);
        ASSERT_NE(high, nullptr);
        ASSERT_NE(low, nullptr);
        // Shows that the request cannot be met while the blocks are held, so its success further
        // down must come from the merge.
        EXPECT_EQ(m_allocator.Alloc(8, whole), nullptr);
        // Both operands are variables of the same type, so the conditional yields the variable
        // itself and Free can set it to null, as checked below.
        ASSERT_TRUE(m_allocator.Free(highFirst ? high : low));
        ASSERT_TRUE(m_allocator.Free(highFirst ? low : high));
        EXPECT_EQ(high, nullptr);
        EXPECT_EQ(low, nullptr);
        EXPECT_EQ(m_allocator.GetUsedBytes(), 0u);
        // Only one free block spanning the whole region can serve this; the sentinel stays apart.
        void* all = m_allocator.Alloc(8, whole);
        ASSERT_NE(all, nullptr);
        EXPECT_EQ(Address(all), Address(m_region) + RegionAllocator::kHeaderSize);
        // Gives the whole region back, so the second round starts from the same single free block.
        ASSERT_TRUE(m_allocator.Free(all));
    }
}

TEST_F(RegionAllocatorTest, RefusesForeignAndAlreadyFreedPointers) {
    uint8_t outside[64];
    void* foreign = outside + 32;
    EXPECT_FALSE(m_allocator.Free(foreign));
    // A refused Free leaves the caller's pointer as it was; only a successful one sets it to null.
    EXPECT_EQ(foreign, outside + 32);

    void* high = m_allocator.Alloc(8, 64);
    void* low = m_allocator.Alloc(8, 64);
    // Free sets high and low to null, so copies are needed to offer the stale addresses a second
    // time.
    void* lowCopy = low;
    void* highCopy = high;
    ASSERT_TRUE(m_allocator.Free(high));
    ASSERT_TRUE(m_allocator.Free(low));  // merges into the free space around it
    EXPECT_FALSE(m_allocator.Free(lowCopy));
    EXPECT_FALSE(m_allocator.Free(highCopy));
    EXPECT_EQ(m_allocator.GetUsedCount(), 0u);
    // The whole region can still be handed out as one block, so the refused calls did no harm to
    // the free space.
    EXPECT_NE(m_allocator.Alloc(8, m_allocator.GetCapacity() - RegionAllocator::kHeaderSize), nullptr);
}

TEST_F(RegionAllocatorTest, DelayedReleaseWaitsForItsFrame) {
    void* delayed = m_allocator.Alloc(8, 32);
    m_allocator.FreeLater(delayed);
    // With a delay of 2, a block queued before frame 0 is released by the third call. Until then
    // it still counts as used.
    EXPECT_EQ(m_allocator.AdvanceFrame(2), 0u);  // frame 0
    EXPECT_EQ(m_allocator.AdvanceFrame(2), 0u);  // frame 1
    EXPECT_EQ(m_allocator.GetUsedCount(), 1u);
    EXPECT_EQ(m_allocator.AdvanceFrame(2), 1u);  // frame 2
    EXPECT_EQ(m_allocator.GetUsedCount(), 0u);

    void* immediate = m_allocator.Alloc(8, 32);
    m_allocator.FreeLater(immediate);
    // A delay of 0 releases at the next AdvanceFrame, not within FreeLater. The second call finds
    // the queue empty.
    EXPECT_EQ(m_allocator.AdvanceFrame(0), 1u);
    EXPECT_EQ(m_allocator.GetUsedCount(), 0u);
    EXPECT_EQ(m_allocator.AdvanceFrame(0), 0u);
}

TEST_F(RegionAllocatorTest, AdvanceFrameCountsOnlyReleasedBlocks) {
    void* kept = m_allocator.Alloc(8, 32);
    void* freedMeanwhile = m_allocator.Alloc(8, 32);
    // Free sets the pointer it is given to null, so the block is freed through a copy.
    void* alias = freedMeanwhile;
    m_allocator.FreeLater(kept);
    m_allocator.FreeLater(freedMeanwhile);
    ASSERT_TRUE(m_allocator.Free(alias));  // already released when its frame comes
    // Two blocks were queued, but one had already been freed, so only one release is counted.
    EXPECT_EQ(m_allocator.AdvanceFrame(0), 1u);
    EXPECT_EQ(m_allocator.GetUsedCount(), 0u);

    // A foreign pointer is never queued, and its memory is not written.
    uint8_t outside[64];
    std::memset(outside, 0xAB, sizeof(outside));
    // Points into the middle of the array, so that a write just before the address, where a
    // block's header would be, shows up as well as one after it.
    m_allocator.FreeLater(outside + 32);
    EXPECT_EQ(m_allocator.AdvanceFrame(0), 0u);
    for (uint8_t byte : outside) ASSERT_EQ(byte, 0xAB);
}
