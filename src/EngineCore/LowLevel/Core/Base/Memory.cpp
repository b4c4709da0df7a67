// Accounted heap allocation and the region allocator.
#include "EngineCore/LowLevel/Core/Base/Memory.h"

#include "EngineCore/LowLevel/Core/Base/Log.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace Nalvora {
namespace EngineCore {

namespace {

// Statistics only: relaxed atomics keep exact counts while worker threads allocate. The heap's block count and byte
// count share one word, so that each Alloc and Free takes one atomic step on it rather than two (and one on its
// category's word, packed the same way): the count from bit kHeapCountShift up, the bytes below it. Exact while the
// bytes held stay below 2^36 (64 GiB) and the blocks below 2^28; the byte count and its peak are read modulo 2^32, as
// they always were.
constexpr int kHeapCountShift = 36;
// Adding kHeapBlock + size counts one block and its bytes in a single step. Blocks of 100 and 28
// bytes leave 2 in the upper bits and 128 in the lower ones.
constexpr uint64_t kHeapBlock = uint64_t(1) << kHeapCountShift;
std::atomic<uint64_t> g_heap{0};
// The blocks and bytes of each category, packed as g_heap is; any MemoryTag value indexes it.
std::atomic<uint64_t> g_categories[256] = {};
// The names registered per tag (stored, not copied).
std::atomic<const char*> g_memoryCategoryNames[256] = {};
std::atomic<uint32_t> g_peakAllocatedBytes{0};
std::atomic<uint32_t> g_graphicCount{0};
std::atomic<uint32_t> g_graphicBytes{0};
std::atomic<uint32_t> g_peakGraphicCount{0};
std::atomic<uint32_t> g_peakGraphicBytes{0};
// Calls of Alloc still to fail, and below it the calls to let through first. Both are set by
// FailNextAllocations and counted down by Alloc.
std::atomic<uint32_t> g_failNext{0};
std::atomic<uint32_t> g_failSkip{0};

void RaisePeak(std::atomic<uint32_t>& peak, uint32_t value) {
    uint32_t seen = peak.load(std::memory_order_relaxed);
    // A failed exchange reloads seen, so the loop ends either when value is stored or when another
    // thread has already raised the peak at least as high.
    while (value > seen && !peak.compare_exchange_weak(seen, value, std::memory_order_relaxed)) {
    }
}

// The category names, one per line, indexed by tag.
const char* const kCategoryNames[kMemoryTagLast + 1] = {
    nullptr,
    "Debug0",
    "Debug1",
    "Debug2",
    "Debug3",
    "Debug4",
    "Debug5",
    "Debug6",
    "Debug7",
    "Debug8",
    "Debug9",
    "AI",
    "Animations",
    "Dynamics",
    "Meshes",
    "Messages",
    "Navigation",
    "Network",
    "Objects",
    "Resources",
    "Sectoring",
    "Shaders",
    "Sounds",
    "Strings",
    "Terrain",
    "Textures",
    "Particles",
    "Trails",
    "HUD",
    "Ocean",
    "Movies",
    "Video",
    "Cache",
    "XML",
    "Misc",
    "Buffers",
};

}  // namespace

void* MemoryCopy(void* destination, const void* source, size_t byteCount) {
    // memcpy requires valid pointers even for zero bytes, so returning here lets an empty copy
    // pass null for either side.
    if (byteCount == 0) return destination;
    return std::memcpy(destination, source, byteCount);
}

void* MemoryMove(void* destination, const void* source, size_t byteCount) {
    if (byteCount == 0) return destination;
    return std::memmove(destination, source, byteCount);
}

void* Memory::Alloc(uint32_t size, MemoryTag tag, const char*, int) {
    uint32_t pending = g_failNext.load(std::memory_order_relaxed);
    // The skip count is looked at only while failures are pending, so normal allocation pays for
    // one relaxed load.
    uint32_t skip = pending > 0 ? g_failSkip.load(std::memory_order_relaxed) : 0;
    // A successful exchange leaves the local skip above zero, which keeps this call out of the
    // failing loop below. With count 1 and skip 2, two calls take the skip from 2 to 0 and go on
    // to malloc, and the third returns null.
    while (skip > 0 && !g_failSkip.compare_exchange_weak(skip, skip - 1, std::memory_order_relaxed)) {
    }
    while (pending > 0 && skip == 0) {
        if (g_failNext.compare_exchange_weak(pending, pending - 1, std::memory_order_relaxed)) return nullptr;
    }
    void* block = std::malloc(size);
    if (block) {
        // fetch_add returns the word as it was before, so the same amount is added again to get
        // the total this call produced. The peak is raised from that value rather than from a
        // second load, which could miss a high point if another thread freed in between.
        const uint64_t heap = g_heap.fetch_add(kHeapBlock + size, std::memory_order_relaxed) + kHeapBlock + size;
        g_categories[tag].fetch_add(kHeapBlock + size, std::memory_order_relaxed);
        RaisePeak(g_peakAllocatedBytes, static_cast<uint32_t>(heap));
    }
    return block;
}

void Memory::Free(void* block, uint32_t size, MemoryTag tag) {
    if (block == nullptr) return;  // Alloc never counted a null block
    std::free(block);
    // The size must be the one Alloc counted: subtracting more bytes than the low field holds
    // would borrow from the block count above it.
    g_heap.fetch_sub(kHeapBlock + size, std::memory_order_relaxed);
    g_categories[tag].fetch_sub(kHeapBlock + size, std::memory_order_relaxed);
}

uint32_t Memory::GetCategoryBytes(MemoryTag tag) {
    // The cast keeps the low 32 bits and so drops the block count, which starts at bit 36.
    return static_cast<uint32_t>(g_categories[tag].load(std::memory_order_relaxed));
}

uint32_t Memory::GetCategoryBlockCount(MemoryTag tag) {
    return static_cast<uint32_t>(g_categories[tag].load(std::memory_order_relaxed) >> kHeapCountShift);
}

void Memory::RegisterCategory(MemoryTag tag, const char* name) {
    if (tag == kMemoryTagNone || name == nullptr || name[0] == '\0') return;
    const char* expected = nullptr;
    // Only a null entry is replaced, so the first name wins even when threads race. The strong
    // form matters because there is no retry: a spurious failure of the weak one would lose the
    // name.
    g_memoryCategoryNames[tag].compare_exchange_strong(expected, name);
}

const char* Memory::GetCategoryName(MemoryTag tag) { return g_memoryCategoryNames[tag].load(); }

void Memory::LogReport() {
    // One reading of every counter before the first line, so that the lines add up to the total they print.
    uint64_t held[256];
    uint64_t total = 0;
    for (uint32_t tag = 0; tag < 256; ++tag) {
        held[tag] = g_categories[tag].load(std::memory_order_relaxed);
        // Adding the packed words sums blocks and bytes together, as long as the byte sum stays
        // below bit 36.
        total += held[tag];
    }
    const uint64_t heap = g_heap.load(std::memory_order_relaxed);
    for (uint32_t tag = 0; tag < 256; ++tag) {
        // A block of zero bytes still sets the count bits, so its category is reported.
        if (held[tag] == 0) continue;
        // RegisterCategory refuses tag 0, so its name has to be supplied here.
        const char* name = tag == kMemoryTagNone ? "General" : GetCategoryName(static_cast<MemoryTag>(tag));
        Log::MessageF(kLogCategoryDebug, "Memory held in category %u (%s): %u bytes in %u blocks", tag,
                      name != nullptr ? name : "Unnamed", static_cast<uint32_t>(held[tag]),
                      static_cast<uint32_t>(held[tag] >> kHeapCountShift));
    }
    Log::MessageF(kLogCategoryDebug,
                  "Memory held in all categories: %u bytes in %u blocks (allocator: %u bytes in %u blocks)",
                  static_cast<uint32_t>(total), static_cast<uint32_t>(total >> kHeapCountShift),
                  static_cast<uint32_t>(heap), static_cast<uint32_t>(heap >> kHeapCountShift));
}

uint32_t Memory::GetAllocationCount() {
    return static_cast<uint32_t>(g_heap.load(std::memory_order_relaxed) >> kHeapCountShift);
}
uint32_t Memory::GetAllocatedBytes() { return static_cast<uint32_t>(g_heap.load(std::memory_order_relaxed)); }
uint32_t Memory::GetPeakAllocatedBytes() { return g_peakAllocatedBytes.load(std::memory_order_relaxed); }
void Memory::ResetPeakAllocatedBytes() { g_peakAllocatedBytes.store(GetAllocatedBytes(), std::memory_order_relaxed); }

void Memory::AddGraphicMemory(MemoryTag, uint32_t bytes) {
    // Bytes and count are separate atomics here, unlike the heap's packed word, so a reader on
    // another thread may see one updated before the other.
    RaisePeak(g_peakGraphicBytes, g_graphicBytes.fetch_add(bytes, std::memory_order_relaxed) + bytes);
    RaisePeak(g_peakGraphicCount, g_graphicCount.fetch_add(1, std::memory_order_relaxed) + 1);
}

void Memory::RemoveGraphicMemory(MemoryTag, uint32_t bytes) {
    g_graphicBytes.fetch_sub(bytes, std::memory_order_relaxed);
    g_graphicCount.fetch_sub(1, std::memory_order_relaxed);
}

uint32_t Memory::GetGraphicAllocationCount() { return g_graphicCount.load(std::memory_order_relaxed); }
uint32_t Memory::GetGraphicBytes() { return g_graphicBytes.load(std::memory_order_relaxed); }
uint32_t Memory::GetPeakGraphicAllocationCount() { return g_peakGraphicCount.load(std::memory_order_relaxed); }
uint32_t Memory::GetPeakGraphicBytes() { return g_peakGraphicBytes.load(std::memory_order_relaxed); }

void Memory::OnRangeWritten(const void*, uint32_t) {}
void Memory::Shutdown() {}

const char* Memory::GetStandardCategoryName(MemoryTag tag) {
    // The table ends at kMemoryTagLast while a tag can go up to 255, so the bound keeps the index
    // inside it.
    return tag <= kMemoryTagLast ? kCategoryNames[tag] : nullptr;
}

void Memory::FailNextAllocations(uint32_t count, uint32_t skip) {
    // Both values replace what an earlier call left. A count of 0 switches the failures off
    // whatever the skip, since Alloc then ignores it.
    g_failSkip.store(skip, std::memory_order_relaxed);
    g_failNext.store(count, std::memory_order_relaxed);
}

// --- RegionAllocator ---

namespace {
inline uintptr_t Address(const void* p) { return reinterpret_cast<uintptr_t>(p); }
inline RegionAllocator::BlockHeader* HeaderAt(uintptr_t address) {
    return reinterpret_cast<RegionAllocator::BlockHeader*>(address);
}
}  // namespace

bool RegionAllocator::Init(void* base, uintptr_t size) {
    // Clearing first leaves every field zero on each of the early returns below.
    Clear();
    if (base == nullptr || size == 0) return false;
    const uintptr_t first = (Address(base) + 7) & ~uintptr_t(7);
    const uintptr_t endAddress = Address(base) + size;
    // Rejects a region whose end wraps past the top of the address space, and an end too low for
    // the subtraction on the next line.
    if (endAddress < Address(base) || endAddress < kHeaderSize) return false;
    // With 32-byte headers, 256 bytes at 0x1003 give first 0x1008 and an end of 0x1103, rounded
    // down to 0x1100. The sentinel is then at 0x10E0 and the one free block has 216 bytes.
    const uintptr_t sentinel = (endAddress & ~uintptr_t(7)) - kHeaderSize;
    if (sentinel < first + kHeaderSize) return false;

    BlockHeader* block = HeaderAt(first);
    BlockHeader* end = HeaderAt(sentinel);
    // The free list is circular and in address order: the sentinel, which has the highest address,
    // links back to the lowest free block.
    block->next = end;
    block->size = sentinel - first;
    block->pendingNext = nullptr;
    block->stamp = 0;
    end->next = block;
    // Size 0 keeps the sentinel from satisfying a request and from being merged, so the list is
    // never empty.
    end->size = 0;
    end->pendingNext = nullptr;
    end->stamp = 0;

    m_start = block;
    m_end = end;
    // Searches begin at the block after the rover, so the first one begins at the start of the
    // region.
    m_rover = end;
    m_base = base;
    m_size = size;
    m_capacity = block->size;
    return true;
}

void RegionAllocator::Clear() {
    // A null m_rover marks an allocator that is not set up; Alloc, Free and FreeLater test it
    // before they touch a header.
    m_start = m_end = m_rover = m_pendingHead = m_pendingTail = nullptr;
    m_frame = 0;
    m_base = nullptr;
    m_size = m_capacity = m_usedBytes = m_usedCount = 0;
}

void* RegionAllocator::Alloc(uint32_t alignment, uintptr_t size) {
    if (size == 0 || m_rover == nullptr) return nullptr;
    if (size > m_capacity) return nullptr;  // also keeps the rounding below from wrapping
    // The payload is rounded up to 8 and the header added: with 32-byte headers, 20 bytes need 24
    // + 32 = 56.
    const uintptr_t need = ((size + 7) & ~uintptr_t(7)) + kHeaderSize;
    const bool powerOfTwo = alignment > 7 && (alignment & (alignment - 1)) == 0;
    const uintptr_t mask = powerOfTwo ? ~uintptr_t(alignment - 1) : ~uintptr_t(7);

    BlockHeader* previous = m_rover;
    for (;;) {
        BlockHeader* block = previous->next;
        if (block->size >= need) {
            // Places the payload as high in the block as it fits, then aligns it downwards. For 20
            // bytes aligned to 16 in a 216-byte block at 0x1008, 0x10E0 - 24 = 0x10C8 becomes
            // 0x10C0. The header goes to 0x10A0, the new block has 64 bytes including padding, and
            // 152 stay free.
            const uintptr_t payload = (Address(block) + block->size + kHeaderSize - need) & mask;
            BlockHeader* header = HeaderAt(payload - kHeaderSize);
            bool taken = false;
            // The request uses the whole block, so it leaves the list. Otherwise the part left
            // below must have room for its own header; when it has not, the search moves on to the
            // next block.
            if (header == block) {
                previous->next = block->next;
                taken = true;
            } else if (Address(header) >= Address(block) + kHeaderSize) {
                // Must come before the next line, which shortens block->size.
                header->size = block->size - (Address(header) - Address(block));
                block->size = Address(header) - Address(block);
                taken = true;
            }
            if (taken) {
                header->next = nullptr;
                header->pendingNext = nullptr;
                header->stamp = 0;
                // The rover has to stay on a listed block. The previous one is still free even
                // when the block just taken was the rover itself.
                m_rover = previous;
                // Used bytes include the header and any alignment padding; Release subtracts the
                // same stored size.
                m_usedBytes += header->size;
                m_usedCount += 1;
                return reinterpret_cast<void*>(payload);
            }
        }
        // The rover is examined last, so reaching it means that every free block has been tried.
        if (block == m_rover) return nullptr;
        previous = block;
    }
}

bool RegionAllocator::Release(BlockHeader* header) {
    BlockHeader* current = m_rover;
    for (;;) {
        BlockHeader* next = current->next;
        const bool between = current < header && header < next;
        // The wrap is at the sentinel, whose next is the lowest free block, or itself when nothing
        // is free. A header below that block belongs here.
        const bool atWrap = current >= next && (header > current || header < next);
        if (between || atWrap) break;
        current = next;
        // A full lap without a gap means the header is itself on the free list, so this is a
        // second free.
        if (current == m_rover) return false;
    }
    // A pointer inside a free block (a second free of a block that has since merged with its free
    // neighbour) or a header that overlaps the next free block would corrupt the list: refuse it.
    if (current < header && Address(current) + current->size > Address(header)) return false;
    // (header < current->next here: the wrap point is the sentinel, above every block.)
    if (header->size < kHeaderSize || header->size > Address(current->next) - Address(header)) return false;

    // The block below survives the merges that follow, while the one above may be absorbed; a
    // rover left on that one would point at a header no longer in the list.
    m_rover = current;
    // Taken before merging, which enlarges header->size.
    m_usedBytes -= header->size;
    m_usedCount -= 1;

    BlockHeader* following = current->next;
    // The upper neighbour is merged first, so that the merge below can take all three at once:
    // free blocks of 64 and 96 around a released 32 become 128, then 192. The size test keeps the
    // sentinel in the list.
    if (Address(header) + header->size == Address(following) && following->size != 0) {
        header->size += following->size;
        header->next = following->next;
    } else {
        header->next = following;
    }
    if (Address(current) + current->size == Address(header)) {
        current->size += header->size;
        current->next = header->next;
    } else {
        current->next = header;
    }
    return true;
}

bool RegionAllocator::Free(void*& payload) {
    if (payload == nullptr || m_rover == nullptr) return false;
    const uintptr_t address = Address(payload);
    // Checked before the header is read: an address within these bounds has its whole header
    // between the first block and the sentinel.
    if (address < Address(m_start) + kHeaderSize || address > Address(m_end)) return false;
    if (!Release(HeaderAt(address - kHeaderSize))) return false;
    payload = nullptr;
    return true;
}

void RegionAllocator::FreeLater(void* payload) {
    // A pointer outside the region has no header of ours to write the queue link into.
    if (payload == nullptr || m_rover == nullptr) return;
    const uintptr_t address = Address(payload);
    if (address < Address(m_start) + kHeaderSize || address > Address(m_end)) return;
    BlockHeader* header = HeaderAt(Address(payload) - kHeaderSize);
    header->pendingNext = nullptr;
    // Blocks join at the tail with the current frame, so stamps never decrease along the queue.
    // The block stays in use, and counted as such, until AdvanceFrame releases it.
    header->stamp = m_frame;
    if (m_pendingTail) {
        m_pendingTail->pendingNext = header;
    } else {
        m_pendingHead = header;
    }
    m_pendingTail = header;
}

uint32_t RegionAllocator::AdvanceFrame(int32_t delay) {
    const intptr_t frame = m_frame;
    m_frame = frame + 1;
    uint32_t released = 0;
    BlockHeader* block = m_pendingHead;
    while (block) {
        // Stamps are in order, so the first block that is too young ends the walk. With delay 2, a
        // block queued in frame 5 is kept by the calls that close frames 5 and 6 (differences 2
        // and 1) and released by the one that closes frame 7 (difference 0).
        if (block->stamp - (frame - delay) > 0) {
            // The tail needs no change, because the blocks from here to it are still queued.
            m_pendingHead = block;
            return released;
        }
        BlockHeader* next = block->pendingNext;
        const uintptr_t address = Address(block);
        const bool inside = m_rover != nullptr && address >= Address(m_start) && address < Address(m_end);
        if (inside && Release(block)) released += 1;
        block = next;
    }
    m_pendingHead = nullptr;
    // A tail left behind would make the next FreeLater link its block to a released header and
    // leave the head null.
    m_pendingTail = nullptr;
    return released;
}

}  // namespace EngineCore
}  // namespace Nalvora
