// Fixed-capacity ring queue: push at the back, pop at the front, in constant time and without allocating.
//
// Memory contract: one Memory::Alloc of kContainerHeaderSize + capacity * sizeof(T) bytes under Tag, made by
// the constructor or SetCapacity; the capacity changes only through SetCapacity, which empties the queue.
// Element i (0 = oldest) lives in slot (head + i) mod capacity. No lock: owners guard shared queues.
#pragma once

#include <cstdint>
#include <new>

#include "EngineCore/LowLevel/Core/Base/Memory.h"

namespace Nalvora {
namespace EngineCore {

template <typename T, MemoryTag Tag = kMemoryTagNone>
class Queue {
public:
    Queue() : m_items(nullptr), m_count(0), m_capacity(0), m_head(0) {}
    explicit Queue(uint32_t capacity) : Queue() { SetCapacity(capacity); }
    Queue(const Queue&) = delete;
    Queue& operator=(const Queue&) = delete;
    ~Queue() {
        Clear();
        FreeRing();
    }

    // Empties the queue and gives it room for n elements; the ring is kept when n is the capacity. On an
    // allocation failure the capacity is 0 and every Push fails.
    void SetCapacity(uint32_t capacity) {
        Clear();
        if (capacity == m_capacity) return;
        FreeRing();
        if (capacity == 0 || capacity > (0xFFFFFFFFu - kContainerHeaderSize) / sizeof(T)) return;
        uint8_t* block = static_cast<uint8_t*>(
            Memory::Alloc(BlockSize(capacity), Tag, "src/EngineCore/LowLevel/Core/Base/Queue", __LINE__));
        if (block == nullptr) return;
        *reinterpret_cast<uint32_t*>(block) = capacity;
        m_items = reinterpret_cast<T*>(block + kContainerHeaderSize);
        m_capacity = capacity;
    }

    // Stores the element as the newest; false when full.
    bool Push(const T& element) {
        if (m_count == m_capacity) return false;
        new (static_cast<void*>(m_items + Slot(m_count))) T(element);
        ++m_count;
        return true;
    }

    // Drops the oldest element (nothing when empty).
    void Pop() {
        if (m_count == 0) return;
        m_items[m_head].~T();
        m_head = m_head + 1 == m_capacity ? 0 : m_head + 1;
        --m_count;
    }

    // The oldest element; the caller checks GetCount() > 0 first.
    T& Peek() { return m_items[m_head]; }
    const T& Peek() const { return m_items[m_head]; }

    // Element i (0 = oldest), or null when i >= count.
    T* GetAt(uint32_t i) { return i < m_count ? m_items + Slot(i) : nullptr; }
    const T* GetAt(uint32_t i) const { return i < m_count ? m_items + Slot(i) : nullptr; }

    // Destroys the queued elements; count and head 0. The ring is kept.
    void Clear() {
        for (uint32_t i = 0; i < m_count; ++i) m_items[Slot(i)].~T();
        m_count = 0;
        m_head = 0;
    }

    uint32_t GetCount() const { return m_count; }
    uint32_t GetCapacity() const { return m_capacity; }
    bool IsEmpty() const { return m_count == 0; }
    bool IsFull() const { return m_count == m_capacity; }

private:
    static uint32_t BlockSize(uint32_t capacity) {
        return kContainerHeaderSize + capacity * static_cast<uint32_t>(sizeof(T));
    }
    uint32_t Slot(uint32_t i) const {
        const uint32_t slot = m_head + i;
        return slot >= m_capacity ? slot - m_capacity : slot;
    }
    void FreeRing() {
        if (m_items) {
            Memory::Free(reinterpret_cast<uint8_t*>(m_items) - kContainerHeaderSize, BlockSize(m_capacity), Tag);
        }
        m_items = nullptr;
        m_capacity = 0;
    }

    T* m_items;
    uint32_t m_count;
    uint32_t m_capacity;
    uint32_t m_head;
};

}  // namespace EngineCore
}  // namespace Nalvora
