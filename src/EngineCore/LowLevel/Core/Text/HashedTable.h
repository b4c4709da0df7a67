// Key/value table found by hashing (a chain of pairs from each of a power of two of buckets), for tables that grow
// large and change often: adding, finding and removing a pair take constant expected time, where the sorted tables of
// HashTable.h move every later pair. Keys are pointers (compared by address) or Strings (by bytes, hashed with a seed
// drawn once per process, so that texts from outside cannot be chosen to collide).
//
// Pointer keys keep their order: within each span of as many bytes as the table has buckets, an address's bucket is
// its offset in the span, past a first bucket drawn from the span's own address. Objects made one after another so
// sit in neighbouring buckets, and finding them in the order they were made reads the buckets and the pairs in
// sequence, which the caches prefetch at a million pairs as at a thousand (hashed all over the table, each look-up of
// a large table missed them). Two keys of one span never share a bucket, so a chain holds on average no more pairs
// than the table holds per bucket, whatever the addresses. Open addressing could not keep that order: the runs of
// taken slots of two spans whose buckets meet merge into one that every probe through them walks.
//
// Memory contract: a new table allocates nothing. Its storage is one Memory::Alloc block under Tag: room for a power
// of two of pairs (16 at first, or as many as Reserve asks for) and as many buckets, doubled, every pair chained
// again, when a pair more would not fit; never shrunk except by Clear(true) or the destructor. Keys and values are
// owned as elements (a String key is destroyed with its pair) and relocated bitwise. The pairs lie in the order they
// came, except that the last one takes the place of a pair removed; iteration (GetKeyAt, GetValueAt) follows it. One
// thread at a time.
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
// The bucket of a key among 2^bits (bits at most 31).
inline uint32_t BucketOf(const void* pointer, uint32_t bits) {
    const uint64_t address = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(pointer));
    return static_cast<uint32_t>((address + Mix(address >> bits)) & ((uint64_t(1) << bits) - 1));
}
inline uint32_t BucketOf(const String& text, uint32_t bits) {
    uint64_t hash = GetTextSeed();
    const char* bytes = text.GetBuffer();
    for (uint32_t i = 0; i < text.GetLength(); ++i) hash = (hash ^ static_cast<uint8_t>(bytes[i])) * 0x100000001B3ull;
    return static_cast<uint32_t>(Mix(hash) & ((uint64_t(1) << bits) - 1));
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
    // The pairs the storage holds before it grows.
    uint32_t GetCapacity() const { return m_capacity; }

    // --- Pairs ---
    // Adds the pair; false, the table unchanged, when the key is present or the storage cannot grow.
    bool Add(const K& key, const V& value) {
        if (FindPair(key) != kNoPair) return false;
        if (m_count == m_capacity && !Rebuild(m_capacity == 0 ? kFirstCapacity : m_capacity * 2)) return false;
        uint32_t& head = m_buckets[BucketOf(key)];
        Pair& pair = m_pairs[m_count];
        new (&pair.key) K(key);
        new (&pair.value) V(value);
        pair.next = head;
        head = ++m_count;
        return true;
    }
    // The value of the key, or null.
    V* Find(const K& key) {
        const uint32_t index = FindPair(key);
        return index != kNoPair ? &m_pairs[index].value : nullptr;
    }
    const V* Find(const K& key) const {
        const uint32_t index = FindPair(key);
        return index != kNoPair ? &m_pairs[index].value : nullptr;
    }
    // Removes the key's pair, the last pair taking its place; false when there is none.
    bool Remove(const K& key) {
        if (m_count == 0) return false;
        uint32_t* link = &m_buckets[BucketOf(key)];
        while (*link != 0 && !HashedTableDetail::KeysEqual(m_pairs[*link - 1].key, key)) {
            link = &m_pairs[*link - 1].next;
        }
        if (*link == 0) return false;
        const uint32_t hole = *link - 1;
        *link = m_pairs[hole].next;
        DestroyPair(hole);
        const uint32_t last = --m_count;
        if (hole == last) return true;
        // The link that named the last pair names the hole it moves into.
        link = &m_buckets[BucketOf(m_pairs[last].key)];
        while (*link != last + 1) link = &m_pairs[*link - 1].next;
        *link = hole + 1;
        std::memcpy(static_cast<void*>(&m_pairs[hole]), &m_pairs[last], sizeof(Pair));
        return true;
    }
    // Makes room for `count` pairs in all, so that adding them grows nothing; false, nothing changed, when the
    // storage cannot grow.
    bool Reserve(uint32_t count) {
        uint64_t capacity = m_capacity == 0 ? kFirstCapacity : m_capacity;
        while (count > capacity) capacity *= 2;
        if (capacity == m_capacity) return true;
        return capacity <= 0x80000000u && Rebuild(static_cast<uint32_t>(capacity));
    }
    // Removes every pair; with freeStorage the storage goes too.
    void Clear(bool freeStorage) {
        if (!freeStorage && m_count > 0) {
            // Each pair's bucket emptied costs the pairs; every bucket at once, one sweep of them, costs less where
            // the pairs are more than a few.
            if (uint64_t(m_count) * 16 >= m_capacity) {
                std::memset(m_buckets, 0, m_capacity * sizeof(uint32_t));
            } else {
                for (uint32_t i = 0; i < m_count; ++i) m_buckets[BucketOf(m_pairs[i].key)] = 0;
            }
        }
        for (uint32_t i = 0; i < m_count; ++i) DestroyPair(i);
        m_count = 0;
        if (freeStorage && m_pairs != nullptr) {
            Memory::Free(m_pairs, static_cast<uint32_t>(BlockBytes(m_capacity)), Tag);
            m_pairs = nullptr;
            m_buckets = nullptr;
            m_capacity = 0;
            m_bucketBits = 0;
        }
    }

    // --- Iteration (index below GetCount) ---
    const K& GetKeyAt(uint32_t index) const { return m_pairs[index].key; }
    V& GetValueAt(uint32_t index) { return m_pairs[index].value; }
    const V& GetValueAt(uint32_t index) const { return m_pairs[index].value; }

private:
    static constexpr uint32_t kFirstCapacity = 16;
    static constexpr uint32_t kNoPair = 0xFFFFFFFFu;
    // next: the 1-based index of the next pair of the bucket's chain, 0 at its end (as a bucket's own head).
    struct Pair {
        K key;
        V value;
        uint32_t next;
    };

    static uint64_t BlockBytes(uint32_t capacity) { return uint64_t(capacity) * (sizeof(Pair) + sizeof(uint32_t)); }
    uint32_t BucketOf(const K& key) const { return HashedTableDetail::BucketOf(key, m_bucketBits); }
    uint32_t FindPair(const K& key) const {
        if (m_count == 0) return kNoPair;
        for (uint32_t index = m_buckets[BucketOf(key)]; index != 0; index = m_pairs[index - 1].next) {
            if (HashedTableDetail::KeysEqual(m_pairs[index - 1].key, key)) return index - 1;
        }
        return kNoPair;
    }
    void DestroyPair(uint32_t index) {
        m_pairs[index].key.~K();
        m_pairs[index].value.~V();
    }
    // Moves the pairs into a new block with room for that many and as many buckets, and chains them again; false,
    // nothing changed, when it cannot be had.
    bool Rebuild(uint32_t capacity) {
        if (capacity == 0 || BlockBytes(capacity) > 0xFFFFFFFFu) return false;
        Pair* const pairs =
            static_cast<Pair*>(Memory::Alloc(static_cast<uint32_t>(BlockBytes(capacity)), Tag, __FILE__, __LINE__));
        if (pairs == nullptr) return false;
        if (m_count > 0) std::memcpy(static_cast<void*>(pairs), m_pairs, m_count * sizeof(Pair));
        if (m_pairs != nullptr) Memory::Free(m_pairs, static_cast<uint32_t>(BlockBytes(m_capacity)), Tag);
        m_pairs = pairs;
        m_buckets = reinterpret_cast<uint32_t*>(pairs + capacity);
        m_capacity = capacity;
        m_bucketBits = static_cast<uint32_t>(__builtin_ctz(capacity));
        std::memset(m_buckets, 0, capacity * sizeof(uint32_t));
        for (uint32_t i = 0; i < m_count; ++i) {
            uint32_t& head = m_buckets[BucketOf(m_pairs[i].key)];
            m_pairs[i].next = head;
            head = i + 1;
        }
        return true;
    }

    // m_capacity pairs, then m_capacity buckets (the 1-based index of their chain's first pair, 0 for none).
    Pair* m_pairs = nullptr;
    uint32_t* m_buckets = nullptr;
    uint32_t m_capacity = 0;
    uint32_t m_bucketBits = 0;
    uint32_t m_count = 0;
};

}  // namespace EngineCore
}  // namespace Nalvora
