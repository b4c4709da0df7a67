// Growable, order-preserving sequence whose storage block carries its own capacity in a header.
//
// Memory contract: nothing is allocated until the first growth; storage is one Memory::Alloc of
// kContainerHeaderSize + capacity * sizeof(T) bytes under Tag, grows by doubling from 4 up to 1024 and then
// by 1024 at a time (explicit growth takes exactly what is asked), never shrinks except by being freed.
// Elements are relocated bitwise (no copy constructor runs when the storage moves), so every element type
// must survive being moved byte by byte. One thread at a time; owners that share an array lock it.
#pragma once

#include <cstdint>
#include <new>

#include "EngineCore/LowLevel/Core/Base/Memory.h"

namespace Nalvora {
namespace EngineCore {

template <typename T, MemoryTag Tag = kMemoryTagNone>
class Array {
public:
    static constexpr uint32_t kInvalidIndex = 0xFFFFFFFFu;

    Array() : m_items(nullptr), m_count(0), m_capacity(0) {}
    Array(const Array& other) : m_items(nullptr), m_count(0), m_capacity(0) { Copy(other); }
    Array& operator=(const Array& other) {
        if (this != &other) Copy(other);
        return *this;
    }
    ~Array() { Clear(); }

    // --- Access (indices are not tested: the caller keeps them below GetCount) ---
    T& operator[](uint32_t index) { return m_items[index]; }
    const T& operator[](uint32_t index) const { return m_items[index]; }
    T* GetItems() { return m_items; }
    const T* GetItems() const { return m_items; }
    uint32_t GetCount() const { return m_count; }
    uint32_t GetCapacity() const { return m_capacity; }
    bool IsEmpty() const { return m_count == 0; }
    T* begin() { return m_items; }
    T* end() { return m_items + m_count; }
    const T* begin() const { return m_items; }
    const T* end() const { return m_items + m_count; }

    // --- Growth ---
    // Enlarges the storage by `extra` slots, or by the standard step when extra is 0. False on failure,
    // with the array unchanged.
    bool Grow(uint32_t extra = 0) {
        uint32_t capacity;
        if (extra > 0) {
            if (extra > 0xFFFFFFFFu - m_capacity) return false;
            capacity = m_capacity + extra;
        } else {
            capacity = m_capacity == 0 ? 4 : (m_capacity < 1024 ? m_capacity * 2 : m_capacity + 1024);
        }
        return Reallocate(capacity);
    }

    // --- Adding ---
    // Appends a copy of the value; its index, or kInvalidIndex when the storage could not grow.
    uint32_t Add(const T& value) {
        if (m_count == m_capacity) {
            if (IsOwnElement(value)) {
                T copy(value);  // growing releases the old storage the value lives in
                return Add(copy);
            }
            if (!Grow()) return kInvalidIndex;
        }
        new (static_cast<void*>(m_items + m_count)) T(value);
        return m_count++;
    }

    // Appends n elements, default-constructed when `construct` is set (otherwise the slots hold raw bytes
    // that the caller constructs in place). Index of the first new one; n = 0 returns the count. A failure part way returns
    // kInvalidIndex and keeps the elements already appended.
    uint32_t AddEmpty(uint32_t n, bool construct = true) {
        const uint32_t first = m_count;
        for (uint32_t i = 0; i < n; ++i) {
            if (m_count == m_capacity && !Grow()) return kInvalidIndex;
            if (construct) new (static_cast<void*>(m_items + m_count)) T();
            ++m_count;
        }
        return first;
    }

    // Appends a copy of the value unless an equal element is already there (compared with ==, from the front):
    // true when appended; false when present or when the storage could not grow.
    bool AddUnique(const T& value) { return Find(value) == kInvalidIndex && Add(value) != kInvalidIndex; }

    // Inserts a copy of the value before the element at index (index == count appends).
    bool InsertAt(uint32_t index, const T& value) {
        if (index >= m_count) return index == m_count && Add(value) != kInvalidIndex;
        if (m_count == m_capacity) {
            if (IsOwnElement(value)) {
                T copy(value);
                return InsertAt(index, copy);
            }
            if (!Grow()) return false;
        }
        const T* source = &value;
        // The value may be an element that the move shifts up by one slot.
        if (source >= m_items + index && source < m_items + m_count) source += 1;
        MemoryMove(static_cast<void*>(m_items + index + 1), static_cast<const void*>(m_items + index),
                   sizeof(T) * (m_count - index));
        new (static_cast<void*>(m_items + index)) T(*source);
        ++m_count;
        return true;
    }

    // --- Searching ---
    // Index of the first element equal to the value (compared with ==), or kInvalidIndex.
    uint32_t Find(const T& value) const {
        for (uint32_t i = 0; i < m_count; ++i) {
            if (m_items[i] == value) return i;
        }
        return kInvalidIndex;
    }

    // --- Removing (tail moved down; order kept) ---
    void RemoveAt(uint32_t index) {
        if (index >= m_count) return;
        m_items[index].~T();
        MemoryMove(static_cast<void*>(m_items + index), static_cast<const void*>(m_items + index + 1),
                   sizeof(T) * (m_count - index - 1));
        --m_count;
    }

    // Removes n elements from index; a range that does not lie wholly inside does nothing.
    void RemoveRange(uint32_t index, uint32_t n) {
        if (n == 0 || index >= m_count || n > m_count - index) return;
        for (uint32_t i = 0; i < n; ++i) m_items[index + i].~T();
        MemoryMove(static_cast<void*>(m_items + index), static_cast<const void*>(m_items + index + n),
                   sizeof(T) * (m_count - index - n));
        m_count -= n;
    }

    // Count becomes 0; `destroy` runs the elements' destructors, `freeStorage` also releases the block.
    void RemoveAll(bool freeStorage = true, bool destroy = true) {
        if (destroy) {
            for (uint32_t i = 0; i < m_count; ++i) m_items[i].~T();
        }
        m_count = 0;
        if (freeStorage) FreeStorage();
    }

    // Destroys every element and frees the storage.
    void Clear() { RemoveAll(true, true); }

    // Releases the storage block only (true when one was held). Elements still counted are dropped
    // without their destructors: callers empty the array first.
    bool FreeStorage() {
        if (m_items == nullptr) return false;
        Memory::Free(Block(), BlockSize(m_capacity), Tag);
        m_items = nullptr;
        m_capacity = 0;
        m_count = 0;
        return true;
    }

    // Exchanges the contents (storage, count, capacity) of the two arrays; allocates nothing.
    void Swap(Array& other) {
        T* items = m_items;
        const uint32_t count = m_count;
        const uint32_t capacity = m_capacity;
        m_items = other.m_items;
        m_count = other.m_count;
        m_capacity = other.m_capacity;
        other.m_items = items;
        other.m_count = count;
        other.m_capacity = capacity;
    }

    // Makes this array an element-wise copy of the other, reserving exactly its count.
    void Copy(const Array& other) {
        if (this == &other) return;
        RemoveAll(false, true);
        if (m_capacity < other.m_count) Grow(other.m_count - m_capacity);
        for (uint32_t i = 0; i < other.m_count; ++i) Add(other.m_items[i]);
    }

private:
    static uint32_t BlockSize(uint32_t capacity) {
        return kContainerHeaderSize + capacity * static_cast<uint32_t>(sizeof(T));
    }
    void* Block() const { return reinterpret_cast<uint8_t*>(m_items) - kContainerHeaderSize; }
    bool IsOwnElement(const T& value) const { return &value >= m_items && &value < m_items + m_count; }

    bool Reallocate(uint32_t capacity) {
        // The byte size must fit the allocator's 32-bit size.
        if (capacity > (0xFFFFFFFFu - kContainerHeaderSize) / sizeof(T)) return false;
        uint8_t* block = static_cast<uint8_t*>(
            Memory::Alloc(BlockSize(capacity), Tag, "src/EngineCore/LowLevel/Core/Base/Array", __LINE__));
        if (block == nullptr) return false;
        *reinterpret_cast<uint32_t*>(block) = capacity;
        T* items = reinterpret_cast<T*>(block + kContainerHeaderSize);
        if (m_items) {
            MemoryCopy(static_cast<void*>(items), static_cast<const void*>(m_items), sizeof(T) * m_count);
            Memory::Free(Block(), BlockSize(*reinterpret_cast<const uint32_t*>(Block())), Tag);
        }
        m_items = items;
        m_capacity = capacity;
        return true;
    }

    T* m_items;
    uint32_t m_count;
    uint32_t m_capacity;
};

}  // namespace EngineCore
}  // namespace Nalvora
