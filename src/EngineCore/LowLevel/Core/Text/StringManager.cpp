// Pooled string buffers on the owner thread, heap buffers elsewhere, and the interpreter's memory hooks.
#include "EngineCore/LowLevel/Core/Text/StringManager.h"

#include <atomic>
#include <cstring>
#include <new>

namespace Nalvora {
namespace EngineCore {

namespace StringManagerDetail {

PoolRegistry g_registry[kSizeClassCount];
std::atomic<char*> g_remoteFrees[kSizeClassCount];
std::atomic<bool> g_poolsAlive{false};
__thread uint8_t t_ownership = 0;

}  // namespace StringManagerDetail

using namespace StringManagerDetail;

namespace {

void PushRemoteFree(uint32_t classIndex, char* buffer) {
    std::atomic<char*>& head = g_remoteFrees[classIndex];
    char* next = head.load(std::memory_order_relaxed);
    do {
        std::memcpy(buffer, &next, sizeof(next));
    } while (!head.compare_exchange_weak(next, buffer, std::memory_order_release, std::memory_order_relaxed));
}

char* AllocLarge(uint32_t size) {
    if (size > 0xFFFFFFFFu - StringManager::kLargeBufferHeaderSize) return nullptr;
    uint8_t* block = static_cast<uint8_t*>(Memory::Alloc(size + StringManager::kLargeBufferHeaderSize,
                                                         kMemoryTagStrings,
                                                         "src/EngineCore/LowLevel/Core/Text/StringManager", __LINE__));
    if (block == nullptr) return nullptr;
    std::memcpy(block, &size, sizeof(size));
    return reinterpret_cast<char*>(block + StringManager::kLargeBufferHeaderSize);
}

void FreeLarge(char* buffer) {
    uint8_t* block = reinterpret_cast<uint8_t*>(buffer) - StringManager::kLargeBufferHeaderSize;
    uint32_t size;
    std::memcpy(&size, block, sizeof(size));
    Memory::Free(block, size + StringManager::kLargeBufferHeaderSize, kMemoryTagStrings);
}

// Builds the instance before main runs, so that the main thread owns the pools.
const bool g_builtBeforeMain = (StringManager::GetInstance(), true);

}  // namespace

StringManager::StringManager() : m_owner(Thread::GetCurrentThreadID()), m_firstOpenPool{}, m_lastReturnPool{}, m_poolsByAddress{}, m_poolFirstPayload{} {
    static_assert(sizeof(Pool16::Node) == kSlotLinkSize + 16 && sizeof(Pool256::Node) == kSlotLinkSize + 256,
                  "a slot is its two links followed by its payload");
    (void)g_builtBeforeMain;
    g_poolsAlive.store(true, std::memory_order_release);
}

// Releases every slot block, whether or not buffers are still in use. Buffers of those blocks that are
// freed later are dropped (the registry still recognises them); heap buffers are still freed.
StringManager::~StringManager() {
    g_poolsAlive.store(false, std::memory_order_release);
    DestroyPools(m_pools16);
    DestroyPools(m_pools32);
    DestroyPools(m_pools64);
    DestroyPools(m_pools128);
    DestroyPools(m_pools256);
}

bool StringManager::IsOwnerThread() const {
    if (t_ownership == 0) t_ownership = pthread_equal(Thread::GetCurrentThreadID(), m_owner) != 0 ? 1 : 2;
    return t_ownership == 1;
}

uint32_t StringManager::GetSlotPayloadSize(uint32_t classIndex) {
    return classIndex < kSizeClassCount ? kPayloadSizes[classIndex] : 0;
}

uint32_t StringManager::GetSlotsPerPool(uint32_t classIndex) {
    return classIndex < kSizeClassCount ? kSlotsPerPool[classIndex] : 0;
}

char* StringManager::AllocBufferSlow(uint32_t size) {
    if (!IsOwnerThread() || !g_poolsAlive.load(std::memory_order_acquire)) {
        return size == 0 ? nullptr : AllocLarge(size);
    }
    const uint32_t classIndex = GetSizeClassIndex(size);
    if (classIndex == kSizeClassCount) return AllocLarge(size);
    CollectRemoteFrees(classIndex);
    if (char* slot = TakeSlot(classIndex)) return slot;
    return size == 0 ? nullptr : AllocLarge(size);
}

void StringManager::FreeBufferSlow(uint32_t size, char*& buffer) {
    const uint32_t classIndex = GetSizeClassIndex(size);
    if (classIndex == kSizeClassCount) {
        FreeLarge(buffer);
    } else if (!g_poolsAlive.load(std::memory_order_acquire)) {
        // The slot blocks are gone with the instance; only heap buffers remain to be freed.
        if (!IsRegisteredSlot(classIndex, buffer)) FreeLarge(buffer);
    } else if (!IsOwnerThread()) {
        // Routed by origin: a pooled buffer waits for the owner, a heap buffer is freed here.
        if (IsRegisteredSlot(classIndex, buffer)) {
            PushRemoteFree(classIndex, buffer);
        } else {
            FreeLarge(buffer);
        }
    } else {
        CollectRemoteFrees(classIndex);
        if (!ReturnSlot(classIndex, buffer)) FreeLarge(buffer);
    }
    buffer = nullptr;
}

void StringManager::CollectRemoteFrees(uint32_t classIndex) {
    std::atomic<char*>& head = g_remoteFrees[classIndex];
    if (head.load(std::memory_order_relaxed) == nullptr) return;
    char* buffer = head.exchange(nullptr, std::memory_order_acquire);
    while (buffer != nullptr) {
        char* next;
        std::memcpy(&next, buffer, sizeof(next));
        ReturnSlot(classIndex, buffer);
        buffer = next;
    }
}

char* StringManager::TakeSlot(uint32_t classIndex) {
    switch (classIndex) {
        case 0: return TakeSlotFrom(m_pools16, classIndex);
        case 1: return TakeSlotFrom(m_pools32, classIndex);
        case 2: return TakeSlotFrom(m_pools64, classIndex);
        case 3: return TakeSlotFrom(m_pools128, classIndex);
        default: return TakeSlotFrom(m_pools256, classIndex);
    }
}

// The first free slot of the class's pools in array order (the pools before the first open one are full);
// a new pool when all are full. Null when no pool can be made (the caller then uses the heap).
template <typename PoolType>
char* StringManager::TakeSlotFrom(PoolArray<PoolType>& pools, uint32_t classIndex) {
    uint32_t& firstOpen = m_firstOpenPool[classIndex];
    for (; firstOpen < pools.GetCount(); ++firstOpen) {
        if (auto* slot = pools[firstOpen].Get().Allocate()) return slot->bytes;
    }
    PoolRegistry& registry = g_registry[classIndex];
    const uint32_t registered = registry.count.load(std::memory_order_relaxed);
    if (registered >= kMaxPoolsPerClass) return nullptr;
    const uint32_t index = pools.AddEmpty(1, false);
    if (index == PoolArray<PoolType>::kInvalidIndex) return nullptr;
    PoolType* pool = new (static_cast<void*>(pools[index].storage)) PoolType(kSlotsPerPool[classIndex]);
    // A new pool hands out its slots in address order, so its first slot is the start of its block.
    auto* slot = pool->Allocate();
    if (slot == nullptr) {
        pool->~PoolType();
        pools.RemoveAt(index);
        return nullptr;
    }
    registry.firstPayload[registered].store(reinterpret_cast<uintptr_t>(slot->bytes), std::memory_order_relaxed);
    registry.count.store(registered + 1, std::memory_order_release);
    AddPoolByAddress(classIndex, index, reinterpret_cast<uintptr_t>(slot->bytes));
    return slot->bytes;
}

uint32_t StringManager::FindPoolByAddress(uint32_t classIndex, uint32_t count, const char* buffer) const {
    const uint16_t* order = m_poolsByAddress[classIndex];
    const uintptr_t* first = m_poolFirstPayload[classIndex];
    const uintptr_t address = reinterpret_cast<uintptr_t>(buffer);
    uint32_t lo = 0;  // the pools at order[0, lo) start at or below the address
    uint32_t hi = count;
    while (lo < hi) {
        const uint32_t mid = (lo + hi) / 2;
        if (first[order[mid]] <= address) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    return lo == 0 ? count : order[lo - 1];
}

void StringManager::AddPoolByAddress(uint32_t classIndex, uint32_t poolIndex, uintptr_t firstPayload) {
    uint16_t* order = m_poolsByAddress[classIndex];
    m_poolFirstPayload[classIndex][poolIndex] = firstPayload;
    uint32_t at = poolIndex;  // the pools before it are filed already
    while (at > 0 && m_poolFirstPayload[classIndex][order[at - 1]] > firstPayload) {
        order[at] = order[at - 1];
        --at;
    }
    order[at] = static_cast<uint16_t>(poolIndex);
}

template <typename PoolType>
uint32_t StringManager::UsedCountOf(const PoolArray<PoolType>& pools, uint32_t poolIndex) {
    return poolIndex < pools.GetCount() ? pools[poolIndex].Get().GetUsedCount() : 0;
}

template <typename PoolType>
void StringManager::DestroyPools(PoolArray<PoolType>& pools) {
    for (StringPoolRecord<PoolType>& record : pools) record.Get().~PoolType();
    pools.Clear();
}

uint32_t StringManager::GetPoolCount(uint32_t classIndex) {
    if (classIndex >= kSizeClassCount) return 0;
    CollectRemoteFrees(classIndex);
    switch (classIndex) {
        case 0: return m_pools16.GetCount();
        case 1: return m_pools32.GetCount();
        case 2: return m_pools64.GetCount();
        case 3: return m_pools128.GetCount();
        default: return m_pools256.GetCount();
    }
}

uint32_t StringManager::GetPoolUsedCount(uint32_t classIndex, uint32_t poolIndex) {
    if (classIndex >= kSizeClassCount) return 0;
    CollectRemoteFrees(classIndex);
    switch (classIndex) {
        case 0: return UsedCountOf(m_pools16, poolIndex);
        case 1: return UsedCountOf(m_pools32, poolIndex);
        case 2: return UsedCountOf(m_pools64, poolIndex);
        case 3: return UsedCountOf(m_pools128, poolIndex);
        default: return UsedCountOf(m_pools256, poolIndex);
    }
}

void ScriptAllocFree(void* block, uint32_t size) {
    char* buffer = static_cast<char*>(block);
    StringManager::GetInstance().FreeBuffer(size, buffer);
}

void* ScriptAllocRealloc(void* block, uint32_t oldSize, uint32_t newSize) {
    StringManager& manager = StringManager::GetInstance();
    char* newBlock = manager.AllocBuffer(newSize);
    if (newBlock == nullptr) return nullptr;
    if (block != nullptr) {
        MemoryCopy(newBlock, block, oldSize < newSize ? oldSize : newSize);
        char* oldBlock = static_cast<char*>(block);
        manager.FreeBuffer(oldSize, oldBlock);
    }
    return newBlock;
}

void ScriptAllocInit() {}
void ScriptAllocShutdown() {}
float GetMemoryPressure() { return 0.0f; }

}  // namespace EngineCore
}  // namespace Nalvora
