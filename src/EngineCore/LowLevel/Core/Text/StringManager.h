// Buffers of every String and every block of the script interpreter: small requests on the owner thread come
// from pools of fixed-size slots, all others from the heap.
//
// Memory contract (tag kMemoryTagStrings throughout):
// - Five size classes of 16, 32, 64, 128 and 256 bytes. A class has no pool until its first request; a new
//   pool is added when all of its pools are full (one Memory::Alloc of kContainerHeaderSize + slots x
//   (kSlotLinkSize + payload) bytes). Pools are never given back while the program runs; the destructor
//   releases them at exit.
// - Large buffers (over 256 bytes, any request made off the owner thread, or when no pool can be made) are
//   one Memory::Alloc of size + kLargeBufferHeaderSize bytes; the size is stored in front of the buffer, so that
//   its holder may keep a shorter text in it (a String's spare room) and still free it whole.
//
// Threads: the owner thread is the one that built the instance, the main thread (a static initialiser builds
// it before main runs). Only the owner touches the pools, without a lock. Any thread may allocate and free:
// other threads get heap buffers. A buffer is returned to where it came from, whichever thread frees it: a
// pooled buffer freed on another thread is queued (lock-free) and put back in its pool by the owner's next
// call of the same size class; a heap buffer freed on the owner goes back to the heap.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>

#include "EngineCore/LowLevel/Core/Base/Array.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Core/Base/Pool.h"
#include "EngineCore/LowLevel/Core/Base/Thread.h"

namespace Nalvora {
namespace EngineCore {

// Payload of one pool slot.
template <uint32_t N>
struct StringSlot {
    char bytes[N];
};

// Room for one pool inside a pool array. The array appends records without constructing them and relocates
// them bytewise (a Pool holds no pointer to itself); the StringManager builds and destroys the pools.
template <typename PoolType>
struct StringPoolRecord {
    PoolType& Get() { return *reinterpret_cast<PoolType*>(storage); }
    const PoolType& Get() const { return *reinterpret_cast<const PoolType*>(storage); }
    alignas(PoolType) unsigned char storage[sizeof(PoolType)];
};

namespace StringManagerDetail {

// State that the inline paths read from any thread. It lives outside the instance, with constant
// initialisation and no destructor, so that it is valid before the instance is built and after it is
// destroyed (StringManager.cpp defines it).
//
// The registry lists the first payload of every pool of a class: pools never move or go away while the
// program runs, so any thread can tell a pooled buffer from a heap buffer by its address. The owner writes
// an entry, then publishes it by raising the count (release).
constexpr uint32_t kSizeClassCount = 5;
constexpr uint32_t kMaxPoolsPerClass = 1024;
constexpr uint32_t kPayloadSizes[kSizeClassCount] = {16, 32, 64, 128, 256};
constexpr uint32_t kSlotsPerPool[kSizeClassCount] = {8192, 8192, 4096, 2048, 1024};

struct PoolRegistry {
    std::atomic<uintptr_t> firstPayload[kMaxPoolsPerClass];
    std::atomic<uint32_t> count;
};
extern PoolRegistry g_registry[kSizeClassCount];
// Pooled buffers freed off the owner thread, one lock-free stack per class; a buffer's first bytes hold the
// next entry (every payload is at least 16 bytes, and the buffer belongs to nobody once freed).
extern std::atomic<char*> g_remoteFrees[kSizeClassCount];
// False before the instance is built and after it is destroyed: every request then goes to the heap.
extern std::atomic<bool> g_poolsAlive;
// Whether the calling thread owns the pools: 0 not yet known, 1 owner, 2 another thread. GNU __thread (a
// constant initial value) rather than thread_local, whose access from other files goes through an
// initialisation check.
extern __thread uint8_t t_ownership;

}  // namespace StringManagerDetail

class StringManager {
public:
    static constexpr uint32_t kSizeClassCount = StringManagerDetail::kSizeClassCount;
    static constexpr uint32_t kLargestPooledSize = 256;
    // Links (next, previous) in front of every slot payload.
    static constexpr uint32_t kSlotLinkSize = 2 * sizeof(void*);
    // Size prefix in front of a large buffer; 8 so that buffers stay 8-aligned.
    static constexpr uint32_t kLargeBufferHeaderSize = 8;
    // Pools per size class at most; further requests of a full class go to the heap.
    static constexpr uint32_t kMaxPoolsPerClass = StringManagerDetail::kMaxPoolsPerClass;

    static StringManager& GetInstance() {
        static StringManager instance;
        return instance;
    }

    // --- Buffers (any thread) ---
    // A buffer of at least size bytes: a slot of the smallest class that holds it (size 0 takes a 16-byte
    // slot) on the owner thread, else a heap buffer. Null when the heap is exhausted, and for size 0 off the
    // owner thread. The owner's common case (a pool with a free slot, nothing queued by other threads) is
    // served inline; everything else takes the out-of-line path with the same rules.
    [[gnu::always_inline]] char* AllocBuffer(uint32_t size) {
        if (size <= kLargestPooledSize && IsPoolThread()) {
            const uint32_t classIndex = GetSizeClassIndex(size);
            if (!HasRemoteFrees(classIndex)) {
                if (char* slot = TakeOpenSlot(classIndex)) return slot;
            }
        }
        return AllocBufferSlow(size);
    }
    // Returns the buffer and nulls the pointer; nothing when size is 0 or the pointer is null. For a slot, size
    // must lie in the size class of the size the buffer was allocated with (Strings pass their own size); a heap
    // buffer goes back whole whatever the size given.
    [[gnu::always_inline]] void FreeBuffer(uint32_t size, char*& buffer) {
        if (size == 0 || buffer == nullptr) return;
        if (size <= kLargestPooledSize && IsPoolThread()) {
            const uint32_t classIndex = GetSizeClassIndex(size);
            if (!HasRemoteFrees(classIndex) && ReturnSlot(classIndex, buffer)) {
                buffer = nullptr;
                return;
            }
        }
        FreeBufferSlow(size, buffer);
    }
    // Bytes that a buffer holding `size` bytes (size > 0, in its slot's class for a slot) can hold: its slot's
    // payload while it is a slot of a live pool, size for a slot of a destroyed pool, else the heap buffer's own
    // size. Any thread.
    static uint32_t GetBufferCapacity(uint32_t size, const char* buffer) {
        const uint32_t classIndex = GetSizeClassIndex(size);
        if (classIndex == kSizeClassCount || !IsRegisteredSlot(classIndex, buffer)) return GetHeapBufferSize(buffer);
        if (!StringManagerDetail::g_poolsAlive.load(std::memory_order_acquire)) return size;
        return StringManagerDetail::kPayloadSizes[classIndex];
    }
    // The size a heap buffer (never a slot) was allocated with, read from in front of it. Any thread.
    static uint32_t GetHeapBufferSize(const char* buffer) {
        uint32_t size;
        std::memcpy(&size, buffer - kLargeBufferHeaderSize, sizeof(size));
        return size;
    }
    // Kernel shutdown hook; the pools stay until exit.
    void Shutdown() {}

    // --- Pool queries (owner thread only; they first take back buffers freed on other threads) ---
    // Index of the class serving size (0 for sizes 0 to 16), kSizeClassCount above 256.
    static uint32_t GetSizeClassIndex(uint32_t size) {
        if (size <= 16) return 0;
        if (size > kLargestPooledSize) return kSizeClassCount;
        // 17-32 -> 1, 33-64 -> 2, 65-128 -> 3, 129-256 -> 4.
        return 28u - static_cast<uint32_t>(__builtin_clz(size - 1));
    }
    static uint32_t GetSlotPayloadSize(uint32_t classIndex);
    static uint32_t GetSlotsPerPool(uint32_t classIndex);
    uint32_t GetPoolCount(uint32_t classIndex);
    uint32_t GetPoolUsedCount(uint32_t classIndex, uint32_t poolIndex);
    bool IsOwnerThread() const;
    // True when the buffer lies in one of the pools of the class. Any thread.
    static bool IsRegisteredSlot(uint32_t classIndex, const char* buffer) {
        const StringManagerDetail::PoolRegistry& registry = StringManagerDetail::g_registry[classIndex];
        const uint32_t count = registry.count.load(std::memory_order_acquire);
        const uintptr_t address = reinterpret_cast<uintptr_t>(buffer);
        const uintptr_t span = uintptr_t(StringManagerDetail::kSlotsPerPool[classIndex]) *
                               (kSlotLinkSize + StringManagerDetail::kPayloadSizes[classIndex]);
        for (uint32_t i = 0; i < count; ++i) {
            const uintptr_t first = registry.firstPayload[i].load(std::memory_order_relaxed);
            if (address >= first && address < first + span) return true;
        }
        return false;
    }

    StringManager(const StringManager&) = delete;
    StringManager& operator=(const StringManager&) = delete;

private:
    typedef Pool<StringSlot<16>, kMemoryTagStrings> Pool16;
    typedef Pool<StringSlot<32>, kMemoryTagStrings> Pool32;
    typedef Pool<StringSlot<64>, kMemoryTagStrings> Pool64;
    typedef Pool<StringSlot<128>, kMemoryTagStrings> Pool128;
    typedef Pool<StringSlot<256>, kMemoryTagStrings> Pool256;

    StringManager();
    ~StringManager();

    template <typename PoolType>
    using PoolArray = Array<StringPoolRecord<PoolType>, kMemoryTagStrings>;

    // The owner thread while the pools exist; an unknown thread takes the out-of-line path, which learns.
    static bool IsPoolThread() {
        return StringManagerDetail::t_ownership == 1 &&
               StringManagerDetail::g_poolsAlive.load(std::memory_order_acquire);
    }
    static bool HasRemoteFrees(uint32_t classIndex) {
        return StringManagerDetail::g_remoteFrees[classIndex].load(std::memory_order_relaxed) != nullptr;
    }

    char* AllocBufferSlow(uint32_t size);
    void FreeBufferSlow(uint32_t size, char*& buffer);
    // A slot of the first pool that may have one (m_firstOpenPool); null when that pool is full or the
    // class has no pool yet: TakeSlot then looks further and adds a pool.
    [[gnu::always_inline]] char* TakeOpenSlot(uint32_t classIndex) {
        switch (classIndex) {
            case 0: return TakeOpenSlotFrom(m_pools16, classIndex);
            case 1: return TakeOpenSlotFrom(m_pools32, classIndex);
            case 2: return TakeOpenSlotFrom(m_pools64, classIndex);
            case 3: return TakeOpenSlotFrom(m_pools128, classIndex);
            default: return TakeOpenSlotFrom(m_pools256, classIndex);
        }
    }
    template <typename PoolType>
    [[gnu::always_inline]] char* TakeOpenSlotFrom(PoolArray<PoolType>& pools, uint32_t classIndex) {
        const uint32_t index = m_firstOpenPool[classIndex];
        if (index >= pools.GetCount()) return nullptr;
        auto* slot = pools[index].Get().Allocate();
        return slot != nullptr ? slot->bytes : nullptr;
    }
    char* TakeSlot(uint32_t classIndex);
    [[gnu::always_inline]] bool ReturnSlot(uint32_t classIndex, char* buffer) {
        switch (classIndex) {
            case 0: return ReturnSlotTo(m_pools16, classIndex, buffer);
            case 1: return ReturnSlotTo(m_pools32, classIndex, buffer);
            case 2: return ReturnSlotTo(m_pools64, classIndex, buffer);
            case 3: return ReturnSlotTo(m_pools128, classIndex, buffer);
            default: return ReturnSlotTo(m_pools256, classIndex, buffer);
        }
    }
    // The buffer's pool takes it back. Pools have disjoint blocks, so at most one can: the one that took the
    // last buffer back is asked first (buffers freed together often share a pool), else the one whose block
    // starts last at or below the buffer, found by bisection. A pool before the first open one becomes the
    // first open one.
    template <typename PoolType>
    [[gnu::always_inline]] bool ReturnSlotTo(PoolArray<PoolType>& pools, uint32_t classIndex, char* buffer) {
        typedef decltype(pools[0].Get().Allocate()) SlotPointer;
        SlotPointer slot = reinterpret_cast<SlotPointer>(buffer);
        const uint32_t count = pools.GetCount();
        uint32_t i = m_lastReturnPool[classIndex];
        if (i >= count || !pools[i].Get().Free(slot)) {
            i = FindPoolByAddress(classIndex, count, buffer);
            if (i >= count || !pools[i].Get().Free(slot)) return false;
            m_lastReturnPool[classIndex] = i;
        }
        if (i < m_firstOpenPool[classIndex]) m_firstOpenPool[classIndex] = i;
        return true;
    }
    // Index of the pool whose block starts last at or below the address (count when none does).
    uint32_t FindPoolByAddress(uint32_t classIndex, uint32_t count, const char* buffer) const;
    // Files a new pool (its index, the block's first payload) in the address order.
    void AddPoolByAddress(uint32_t classIndex, uint32_t poolIndex, uintptr_t firstPayload);
    // Puts back the slots that other threads freed since the last call for this class.
    void CollectRemoteFrees(uint32_t classIndex);
    template <typename PoolType>
    char* TakeSlotFrom(PoolArray<PoolType>& pools, uint32_t classIndex);
    template <typename PoolType>
    static uint32_t UsedCountOf(const PoolArray<PoolType>& pools, uint32_t poolIndex);
    template <typename PoolType>
    static void DestroyPools(PoolArray<PoolType>& pools);

    Thread::ThreadID m_owner;
    PoolArray<Pool16> m_pools16;
    PoolArray<Pool32> m_pools32;
    PoolArray<Pool64> m_pools64;
    PoolArray<Pool128> m_pools128;
    PoolArray<Pool256> m_pools256;
    // Per class, the index of the first pool that may have a free slot: every pool before it is full, so
    // the first free slot in array order lies in it or after it.
    uint32_t m_firstOpenPool[kSizeClassCount];
    // Per class, the pool that took the last buffer back.
    uint32_t m_lastReturnPool[kSizeClassCount];
    // Per class, the pool indices in the address order of their blocks, and the first payload of each pool.
    uint16_t m_poolsByAddress[kSizeClassCount][kMaxPoolsPerClass];
    uintptr_t m_poolFirstPayload[kSizeClassCount][kMaxPoolsPerClass];
};

// --- The script interpreter's memory hooks (any thread; blocks follow StringManager's rules) ---
// Frees a block of the interpreter.
void ScriptAllocFree(void* block, uint32_t size);
// A new block of newSize bytes holding the first min(oldSize, newSize) bytes of the old one, which is freed.
// Null when no block can be had, the old block then staying allocated and unchanged.
void* ScriptAllocRealloc(void* block, uint32_t oldSize, uint32_t newSize);
void ScriptAllocInit();
void ScriptAllocShutdown();
// Fraction of script memory in use: always 0, so the interpreter only collects when forced.
float GetMemoryPressure();

}  // namespace EngineCore
}  // namespace Nalvora
