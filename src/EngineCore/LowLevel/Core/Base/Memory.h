// Accounted heap allocation: every engine block comes from Memory::Alloc under a category tag and goes back
// through Memory::Free with the size and the tag it was allocated with. Each block is counted twice: in the
// heap totals and under its category (bytes and blocks), for the memory report and the tests. Engine-owned
// objects are made and destroyed through Memory::New / Memory::Delete, which allocate through the same pair.
// Graphic memory is counted apart with its peaks.
// RegionAllocator hands out blocks inside one region its owner supplies, with release deferred by frames.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

namespace Nalvora {
namespace EngineCore {

// Category of an allocation; the last template argument of every container template.
typedef uint8_t MemoryTag;

enum : MemoryTag {
    kMemoryTagNone       = 0,
    kMemoryTagAI         = 11,
    kMemoryTagAnimations = 12,
    kMemoryTagDynamics   = 13,
    kMemoryTagMeshes     = 14,
    kMemoryTagMessages   = 15,
    kMemoryTagNavigation = 16,
    kMemoryTagNetwork    = 17,
    kMemoryTagObjects    = 18,
    kMemoryTagResources  = 19,
    kMemoryTagSectoring  = 20,
    kMemoryTagShaders    = 21,
    kMemoryTagSounds     = 22,
    kMemoryTagStrings    = 23,
    kMemoryTagTerrain    = 24,
    kMemoryTagTextures   = 25,
    kMemoryTagParticles  = 26,
    kMemoryTagTrails     = 27,
    kMemoryTagHUD        = 28,
    kMemoryTagOcean      = 29,
    kMemoryTagMovies     = 30,
    kMemoryTagVideo      = 31,
    kMemoryTagCache      = 32,
    kMemoryTagXML        = 33,
    kMemoryTagMisc       = 34,
    kMemoryTagBuffers    = 35,
};

// Highest tag the kernel names at start-up.
constexpr MemoryTag kMemoryTagLast = 35;

// Bytes in front of a container's storage that hold its capacity. 8 rather than 4 so that the elements
// behind the header stay 8-aligned; Memory::Free still receives exactly the size that was allocated.
constexpr uint32_t kContainerHeaderSize = 8;

// Plain wrappers of the C library's block copy and overlapping move; both return the destination.
void* MemoryCopy(void* destination, const void* source, size_t byteCount);
void* MemoryMove(void* destination, const void* source, size_t byteCount);

class Memory {
public:
    // --- Heap blocks (any thread) ---
    // malloc of size bytes; on success the block is counted in the heap totals and under its tag. File and line
    // are accepted and not used.
    static void* Alloc(uint32_t size, MemoryTag tag, const char* file, int line);
    // free of the block; the caller passes the size and the tag it allocated with, or the counters go wrong.
    // Null is ignored.
    static void Free(void* block, uint32_t size, MemoryTag tag);

    // --- Engine-owned objects (any thread) ---
    // A T built in a block of sizeof(T) allocated under the tag; null, with no constructor run, when the heap
    // is exhausted.
    template <typename T, typename... Args>
    static T* New(MemoryTag tag, Args&&... args) {
        void* block = Alloc(sizeof(T), tag, nullptr, 0);
        return block != nullptr ? ::new (block) T(std::forward<Args>(args)...) : nullptr;
    }
    // Destroys an object that New made under the same tag and frees its block; null is ignored. T must be
    // the type New made (not a base of it), or the sizes counted go wrong.
    template <typename T>
    static void Delete(MemoryTag tag, T* object) {
        if (object == nullptr) return;
        object->~T();
        Free(object, sizeof(T), tag);
    }

    // --- Categories ---
    // Bytes and blocks held under a category (as the heap counters, modulo 2^32).
    static uint32_t GetCategoryBytes(MemoryTag tag);
    static uint32_t GetCategoryBlockCount(MemoryTag tag);
    // Names a category (stored, not copied: the name must outlive the process's use of it). The first name
    // registered for a tag stays; null and empty names are ignored, and so is tag 0, the general category.
    static void RegisterCategory(MemoryTag tag, const char* name);
    // The name registered for the tag, or null.
    static const char* GetCategoryName(MemoryTag tag);
    // The memory report, in debug log lines: one per category holding blocks, with its name ("General" for tag
    // 0, "Unnamed" for a tag without a registered name), bytes and blocks; then the categories' total beside
    // the heap counters, which it equals while no other thread allocates (every block is counted in both).
    // The kernel writes it at shutdown, before destroying its services and again after.
    static void LogReport();

    // --- Counters of every heap block ---
    static uint32_t GetAllocationCount();
    static uint32_t GetAllocatedBytes();
    // Highest byte count since the start or the last reset, which sets it to the bytes in use.
    static uint32_t GetPeakAllocatedBytes();
    static void ResetPeakAllocatedBytes();

    // --- Graphic memory (counters only) ---
    static void AddGraphicMemory(MemoryTag tag, uint32_t bytes);
    static void RemoveGraphicMemory(MemoryTag tag, uint32_t bytes);
    static uint32_t GetGraphicAllocationCount();
    static uint32_t GetGraphicBytes();
    static uint32_t GetPeakGraphicAllocationCount();
    static uint32_t GetPeakGraphicBytes();

    // --- Hooks the kernel and the buffers call; they do nothing ---
    static void OnRangeWritten(const void* address, uint32_t byteCount);
    static void Shutdown();

    // Name the kernel gives a tag at start-up ("Debug0".."Debug9", "AI", ..., "Buffers"); null for 0 and above 35.
    static const char* GetStandardCategoryName(MemoryTag tag);

    // Test seam: after `skip` calls of Alloc that succeed, the next `count` calls fail as if the heap were
    // exhausted.
    static void FailNextAllocations(uint32_t count, uint32_t skip = 0);
};

// Allocation helpers that pass the calling file and line.
#define Q3V_ALLOC(size, tag) ::Nalvora::EngineCore::Memory::Alloc((size), (tag), __FILE__, __LINE__)

// Allocator of blocks inside one region owned by the caller. Blocks are carved from the high end of free
// blocks (next fit), freed blocks merge with free neighbours, and FreeLater defers a release by frames.
// No constructor: the owner calls Init or Clear first. No lock: the owner serialises its use.
class RegionAllocator {
public:
    // Header in front of every block: next free, size (with the header; 0 only for the end sentinel),
    // next queued, frame stamp. Pointer-sized words, so payloads stay 8-aligned.
    struct BlockHeader {
        BlockHeader* next;
        uintptr_t size;
        BlockHeader* pendingNext;
        intptr_t stamp;
    };
    static constexpr uintptr_t kHeaderSize = sizeof(BlockHeader);

    // True when set up; false, with every field zero, when an argument is 0 or the region holds no block.
    bool Init(void* base, uintptr_t size);
    void Clear();

    // Payload address aligned to `alignment` (powers of two above 7; anything else means 8), or null.
    void* Alloc(uint32_t alignment, uintptr_t size);
    // Releases the block and nulls the pointer; false (pointer kept) when it is not an allocated block of
    // this region (outside it, or inside a free block).
    bool Free(void*& payload);
    // Queues the block for release by AdvanceFrame; null and pointers outside the region are ignored.
    void FreeLater(void* payload);
    // Advances the frame and releases the queued blocks at least `delay` frames old; returns how many were
    // released (a queued block that Free refuses is dropped from the queue and not counted).
    uint32_t AdvanceFrame(int32_t delay);

    void* GetBase() const { return m_base; }
    uintptr_t GetSize() const { return m_size; }
    uintptr_t GetCapacity() const { return m_capacity; }
    uintptr_t GetUsedBytes() const { return m_usedBytes; }
    uintptr_t GetUsedCount() const { return m_usedCount; }

private:
    bool Release(BlockHeader* header);

    BlockHeader* m_start;
    BlockHeader* m_end;
    BlockHeader* m_rover;
    BlockHeader* m_pendingHead;
    BlockHeader* m_pendingTail;
    intptr_t m_frame;
    void* m_base;
    uintptr_t m_size;
    uintptr_t m_capacity;
    uintptr_t m_usedBytes;
    uintptr_t m_usedCount;
};

}  // namespace EngineCore
}  // namespace Nalvora
