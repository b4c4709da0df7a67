// Fixed-size slot pool: one block of nodes, each on a doubly linked free or in-use list, handed out and taken
// back in constant time.
//
// Memory contract: one Memory::Alloc of kContainerHeaderSize + capacity * sizeof(Node) bytes under Tag, made
// by the constructor; the capacity never changes (an owner that needs more creates another pool). Each element
// is constructed once, the first time it is handed out, so that a large pool costs no more than its block
// until it is used (its untouched pages stay unmapped); the elements are handed out in the same order as if
// all had been made up front. Freed elements are not destroyed: owners re-initialise what they reuse.
// No lock: a pool is used by one thread.
#pragma once

#include <cstdint>
#include <new>

#include "EngineCore/LowLevel/Core/Base/Memory.h"

namespace Nalvora {
namespace EngineCore {

template <typename T, MemoryTag Tag = kMemoryTagNone>
class Pool {
public:
    // A node: the two list links, then the element that users hold.
    struct Node {
        Node* next;
        Node* previous;
        T element;
    };

    // Allocates the block of n nodes, none of them made yet: the free list is empty and the nodes past the
    // made ones follow it, in address order. On failure the pool stays empty and Allocate always returns null.
    explicit Pool(uint32_t capacity)
        : m_nodes(nullptr), m_usedHead(nullptr), m_freeHead(nullptr), m_capacity(0), m_madeCount(0), m_usedCount(0) {
        if (capacity == 0 || capacity > (0xFFFFFFFFu - kContainerHeaderSize) / sizeof(Node)) return;
        uint8_t* block = static_cast<uint8_t*>(
            Memory::Alloc(BlockSize(capacity), Tag, "src/EngineCore/LowLevel/Core/Base/Pool", __LINE__));
        if (block == nullptr) return;
        *reinterpret_cast<uint32_t*>(block) = capacity;
        m_nodes = reinterpret_cast<Node*>(block + kContainerHeaderSize);
        m_capacity = capacity;
    }
    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;

    // Destroys every element made and frees the block.
    ~Pool() {
        if (m_nodes == nullptr) return;
        for (uint32_t i = 0; i < m_madeCount; ++i) m_nodes[i].element.~T();
        Memory::Free(reinterpret_cast<uint8_t*>(m_nodes) - kContainerHeaderSize, BlockSize(m_capacity), Tag);
    }

    // The first free element (one given back, else the next node never handed out, made now), moved to the
    // head of the in-use list; null when none is free.
    T* Allocate() {
        Node* node = m_freeHead;
        if (node != nullptr) {
            m_freeHead = node->next;
            if (m_freeHead) {
                m_freeHead->previous = nullptr;
                // The node after it is the next one handed out: bring its element in while this one is used.
                if (m_freeHead->next != nullptr) __builtin_prefetch(&m_freeHead->next->element, 1);
            }
        } else if (m_madeCount < m_capacity) {
            node = m_nodes + m_madeCount++;
            new (static_cast<void*>(&node->element)) T();
            if (m_madeCount < m_capacity) __builtin_prefetch(&m_nodes[m_madeCount].element, 1);
        } else {
            return nullptr;
        }
        node->previous = nullptr;
        node->next = m_usedHead;
        if (m_usedHead) m_usedHead->previous = node;
        m_usedHead = node;
        ++m_usedCount;
        return &node->element;
    }

    // Puts an element of this pool back at the head of the free list. False, touching nothing, when the
    // pointer is not an element of this block or nothing is in use: the caller disposes of it another way.
    bool Free(T* element) {
        if (m_usedCount == 0 || !Contains(element)) return false;
        Node* node = NodeOf(element);
        if (node->previous) {
            node->previous->next = node->next;
        } else {
            m_usedHead = node->next;
        }
        if (node->next) node->next->previous = node->previous;
        node->previous = nullptr;
        node->next = m_freeHead;
        if (m_freeHead) m_freeHead->previous = node;
        m_freeHead = node;
        --m_usedCount;
        return true;
    }

    // True when the pointer is the element of one of this pool's nodes that has been handed out at least once
    // (a node never handed out holds no element yet).
    bool Contains(const T* element) const {
        if (m_nodes == nullptr) return false;
        const uintptr_t address = reinterpret_cast<uintptr_t>(element);
        const uintptr_t first = reinterpret_cast<uintptr_t>(&m_nodes[0].element);
        if (address < first || address >= first + uintptr_t(m_madeCount) * sizeof(Node)) return false;
        return (address - first) % sizeof(Node) == 0;
    }

    // The index of an element of this pool in the block (Contains must hold).
    uint32_t IndexOf(const T* element) const { return static_cast<uint32_t>(NodeOf(element) - m_nodes); }
    // The elements in use, the most recently allocated first: GetFirstUsed, then GetNextUsed until null.
    const T* GetFirstUsed() const { return m_usedHead != nullptr ? &m_usedHead->element : nullptr; }
    const T* GetNextUsed(const T* element) const {
        const Node* next = NodeOf(element)->next;
        return next != nullptr ? &next->element : nullptr;
    }

    uint32_t GetCapacity() const { return m_capacity; }
    uint32_t GetUsedCount() const { return m_usedCount; }
    bool IsFull() const { return m_freeHead == nullptr && m_madeCount == m_capacity; }

private:
    static uint32_t BlockSize(uint32_t capacity) {
        return kContainerHeaderSize + capacity * static_cast<uint32_t>(sizeof(Node));
    }
    // The element sits right behind the two links.
    static constexpr uintptr_t kElementOffset = 2 * sizeof(Node*);
    static_assert(alignof(T) <= alignof(Node*), "pool elements must not need more than pointer alignment");
    static Node* NodeOf(T* element) {
        return reinterpret_cast<Node*>(reinterpret_cast<uint8_t*>(element) - kElementOffset);
    }
    static const Node* NodeOf(const T* element) {
        return reinterpret_cast<const Node*>(reinterpret_cast<const uint8_t*>(element) - kElementOffset);
    }

    Node* m_nodes;
    Node* m_usedHead;
    Node* m_freeHead;
    uint32_t m_capacity;
    uint32_t m_madeCount;  // nodes 0 .. m_madeCount - 1 hold a constructed element
    uint32_t m_usedCount;
};

}  // namespace EngineCore
}  // namespace Nalvora
