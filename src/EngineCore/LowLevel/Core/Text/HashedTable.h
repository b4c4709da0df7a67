// Key/value table found by hashing (open addressing, linear probing, deletion by backward shift), for tables that
// grow large and change often: adding, finding and removing a pair take constant expected time, where the sorted
// tables of HashTable.h move every later pair. Keys are pointers (compared by address) or Strings (by bytes, hashed
// with a seed drawn once per process, so that texts from outside cannot be chosen to collide).
//
// Memory contract: a new table allocates nothing. Its slots are one Memory::Alloc block under Tag, a power of two
// of them (16 at first, or as many as Reserve asks for), doubled with every pair rehashed once more than half would
// be taken, never shrunk except by Clear(true) or the destructor. Keys and values are owned as elements (a String
// key is destroyed with its pair) and relocated bitwise. The order of the slots, which iteration follows, changes
// whenever a pair comes or goes. One thread at a time.
#pragma once

#include <cstdint>
#include <cstring>
#include <new>

#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Core/Text/String.h"

namespace Nalvora {
namespace EngineCore {

namespace HashedTableDetail {

// The process's seed of text hashes (drawn at its first use).
uint64_t GetTextSeed();

inline uint64_t Mix(uint64_t x) {
    x ^= x >> 33;
    x *= 0xFF51AFD7ED558CCDull;
    x ^= x >> 33;
    x *= 0xC4CEB9FE1A85EC53ull;
    return x ^ (x >> 33);
}
inline uint64_t HashKey(const void* pointer) { return Mix(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(pointer))); }
inline uint64_t HashKey(const String& text) {
    uint64_t hash = GetTextSeed();
    const char* bytes = text.GetBuffer();
    for (uint32_t i = 0; i < text.GetLength(); ++i) hash = (hash ^ static_cast<uint8_t>(bytes[i])) * 0x100000001B3ull;
    return Mix(hash);
}
inline bool KeysEqual(const void* a, const void* b) { return a == b; }
inline bool KeysEqual(const String& a, const String& b) {
    const uint32_t length = a.GetLength();
    return length == b.GetLength() && (length == 0 || std::memcmp(a.GetBuffer(), b.GetBuffer(), length) == 0);
}

}  // namespace HashedTableDetail

template <typename K, typename V, MemoryTag Tag>
class HashedTable {
public:
    HashedTable() = default;
    ~HashedTable() { Clear(true); }
    HashedTable(const HashedTable&) = delete;
    HashedTable& operator=(const HashedTable&) = delete;

    uint32_t GetCount() const { return m_count; }

    // --- Pairs ---
    // Adds the pair; false, the table unchanged, when the key is present or the slots cannot grow.
    bool Add(const K& key, const V& value) {
        if ((m_count + 1) * 2 > m_slotCount && !Rehash(m_slotCount == 0 ? kFirstSlotCount : m_slotCount * 2)) {
            return false;
        }
        uint32_t index = FirstSlot(key);
        for (; m_slots[index].isUsed; index = (index + 1) & (m_slotCount - 1)) {
            if (HashedTableDetail::KeysEqual(m_slots[index].key, key)) return false;
        }
        new (&m_slots[index].key) K(key);
        new (&m_slots[index].value) V(value);
        m_slots[index].isUsed = true;
        ++m_count;
        return true;
    }
    // The value of the key, or null.
    V* Find(const K& key) {
        const uint32_t index = FindSlot(key);
        return index != kNoSlot ? &m_slots[index].value : nullptr;
    }
    const V* Find(const K& key) const {
        const uint32_t index = FindSlot(key);
        return index != kNoSlot ? &m_slots[index].value : nullptr;
    }
    // Removes the key's pair; false when there is none.
    bool Remove(const K& key) {
        uint32_t hole = FindSlot(key);
        if (hole == kNoSlot) return false;
        DestroySlot(hole);
        // Backward shift: each pair after the hole in its run moves into it unless the hole lies before its home.
        const uint32_t mask = m_slotCount - 1;
        for (uint32_t index = (hole + 1) & mask; m_slots[index].isUsed; index = (index + 1) & mask) {
            const uint32_t home = FirstSlot(m_slots[index].key);
            if (((index - home) & mask) < ((index - hole) & mask)) continue;
            std::memcpy(static_cast<void*>(&m_slots[hole]), &m_slots[index], sizeof(Slot));
            m_slots[index].isUsed = false;
            hole = index;
        }
        --m_count;
        return true;
    }
    // Makes room for `count` pairs in all, so that adding them rehashes nothing; false, nothing changed, when the
    // slots cannot grow.
    bool Reserve(uint32_t count) {
        uint64_t slotCount = m_slotCount == 0 ? kFirstSlotCount : m_slotCount;
        while (uint64_t(count) * 2 > slotCount) slotCount *= 2;
        if (slotCount == m_slotCount) return true;
        return slotCount <= 0x80000000u && Rehash(static_cast<uint32_t>(slotCount));
    }
    // Removes every pair; with freeStorage the slots go too.
    void Clear(bool freeStorage) {
        for (uint32_t i = 0; i < m_slotCount && m_count > 0; ++i) {
            if (m_slots[i].isUsed) {
                DestroySlot(i);
                --m_count;
            }
        }
        m_count = 0;
        if (freeStorage && m_slots != nullptr) {
            Memory::Free(m_slots, m_slotCount * static_cast<uint32_t>(sizeof(Slot)), Tag);
            m_slots = nullptr;
            m_slotCount = 0;
        }
    }

    // --- Iteration by slot (an unused slot holds nothing) ---
    uint32_t GetSlotCount() const { return m_slotCount; }
    bool IsSlotUsed(uint32_t slot) const { return m_slots[slot].isUsed; }
    const K& GetKeyAtSlot(uint32_t slot) const { return m_slots[slot].key; }
    const V& GetValueAtSlot(uint32_t slot) const { return m_slots[slot].value; }

private:
    static constexpr uint32_t kFirstSlotCount = 16;
    static constexpr uint32_t kNoSlot = 0xFFFFFFFFu;
    struct Slot {
        K key;
        V value;
        bool isUsed;
    };

    uint32_t FirstSlot(const K& key) const {
        return static_cast<uint32_t>(HashedTableDetail::HashKey(key)) & (m_slotCount - 1);
    }
    uint32_t FindSlot(const K& key) const {
        if (m_count == 0) return kNoSlot;
        for (uint32_t index = FirstSlot(key); m_slots[index].isUsed; index = (index + 1) & (m_slotCount - 1)) {
            if (HashedTableDetail::KeysEqual(m_slots[index].key, key)) return index;
        }
        return kNoSlot;
    }
    void DestroySlot(uint32_t index) {
        m_slots[index].key.~K();
        m_slots[index].value.~V();
        m_slots[index].isUsed = false;
    }
    // Moves every pair into a new block of that many slots; false, nothing changed, when it cannot be had.
    bool Rehash(uint32_t slotCount) {
        if (slotCount == 0 || slotCount > 0xFFFFFFFFu / sizeof(Slot)) return false;
        Slot* slots = static_cast<Slot*>(Memory::Alloc(slotCount * static_cast<uint32_t>(sizeof(Slot)), Tag, __FILE__,
                                                       __LINE__));
        if (slots == nullptr) return false;
        for (uint32_t i = 0; i < slotCount; ++i) slots[i].isUsed = false;
        Slot* const old = m_slots;
        const uint32_t oldCount = m_slotCount;
        m_slots = slots;
        m_slotCount = slotCount;
        for (uint32_t i = 0; i < oldCount; ++i) {
            if (!old[i].isUsed) continue;
            uint32_t index = FirstSlot(old[i].key);
            while (m_slots[index].isUsed) index = (index + 1) & (m_slotCount - 1);
            std::memcpy(static_cast<void*>(&m_slots[index]), &old[i], sizeof(Slot));
        }
        if (old != nullptr) Memory::Free(old, oldCount * static_cast<uint32_t>(sizeof(Slot)), Tag);
        return true;
    }

    Slot* m_slots = nullptr;
    uint32_t m_slotCount = 0;
    uint32_t m_count = 0;
};

}  // namespace EngineCore
}  // namespace Nalvora
