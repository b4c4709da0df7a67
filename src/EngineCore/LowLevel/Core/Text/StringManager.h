// Buffers of every String and every block of the script interpreter: small requests on the owner thread come
// from pools of fixed-size slots, all others from the heap.
//
// Memory contract (tag kMemoryTagStrings throughout):
// - Five size classes of 16, 32, 64, 128 and 256 bytes. A class has no pool until its first request; a new
//   pool is added when all of its pools are full (one Memory::Alloc of kContainerHeaderSize + slots x
//   (kSlotLinkSize + payload) bytes). Pools are never given back while the program runs; the destructor
//   releases them at exit.
// - Large buffers (over 256 bytes, any request made off the owner thread, or when no pool can be made) are
//   one Memory::Alloc of size + kLargeBufferHeaderSize bytes; the size is stored in front of the buffer.
//
// Threads: the owner thread is the one that built the instance, the main thread (a static initialiser builds
// it before main runs). Only the owner touches the pools, without a lock. Any thread may allocate and free:
// other threads get heap buffers. A buffer is returned to where it came from, whichever thread frees it: a
// pooled buffer freed on another thread is queued (lock-free) and put back in its pool by the owner's next
// call of the same size class; a heap buffer freed on the owner goes back to the heap.
#pragma once

#include <cstdint>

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

class StringManager {
public:
    static constexpr uint32_t kSizeClassCount = 5;
    static constexpr uint32_t kLargestPooledSize = 256;
    // Links (next, previous) in front of every slot payload.
    static constexpr uint32_t kSlotLinkSize = 2 * sizeof(void*);
    // Size prefix in front of a large buffer; 8 so that buffers stay 8-aligned.
    static constexpr uint32_t kLargeBufferHeaderSize = 8;
    // Pools per size class at most; further requests of a full class go to the heap.
    static constexpr uint32_t kMaxPoolsPerClass = 1024;

    static StringManager& GetInstance() {
        static StringManager instance;
        return instance;
    }

    // --- Buffers (any thread) ---
    // A buffer of at least size bytes: a slot of the smallest class that holds it (size 0 takes a 16-byte
    // slot) on the owner thread, else a heap buffer. Null when the heap is exhausted, and for size 0 off the
    // owner thread.
    char* AllocBuffer(uint32_t size);
    // Returns the buffer and nulls the pointer; nothing when size is 0 or the pointer is null. size must lie
    // in the size class of the size the buffer was allocated with (Strings pass their own size).
    void FreeBuffer(uint32_t size, char*& buffer);
    // Kernel shutdown hook; the pools stay until exit.
    void Shutdown() {}

    // --- Pool queries (owner thread only; they first take back buffers freed on other threads) ---
    // Index of the class serving size (0 for sizes 0 to 16), kSizeClassCount above 256.
    static uint32_t GetSizeClassIndex(uint32_t size);
    static uint32_t GetSlotPayloadSize(uint32_t classIndex);
    static uint32_t GetSlotsPerPool(uint32_t classIndex);
    uint32_t GetPoolCount(uint32_t classIndex);
    uint32_t GetPoolUsedCount(uint32_t classIndex, uint32_t poolIndex);
    bool IsOwnerThread() const;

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

    char* TakeSlot(uint32_t classIndex);
    bool ReturnSlot(uint32_t classIndex, char* buffer);
    // Puts back the slots that other threads freed since the last call for this class.
    void CollectRemoteFrees(uint32_t classIndex);
    template <typename PoolType>
    char* TakeSlotFrom(PoolArray<PoolType>& pools, uint32_t classIndex);
    template <typename PoolType>
    static bool ReturnSlotTo(PoolArray<PoolType>& pools, char* buffer);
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
