// Key/value tables kept as two parallel arrays (key i goes with value i); the engine's variants keep their
// keys sorted and find them by bisection. Nothing is hashed.
//
// Memory contract: a new table allocates nothing. The key and value arrays grow together by the Array rule
// (4, doubling below 1024, then +1024 elements) under Tag, never shrink, and are freed by Clear(true) or the
// destructor. A pair is added whole or not at all: when an array cannot grow, Add answers false and the
// table is unchanged. Keys and values are owned as elements (a String key or value is destroyed with its
// pair); pointer values are stored as they are, never followed or freed. Elements are relocated bitwise.
//
// Threads: none inside; owners that share a table guard it with their own Mutex.
//
// Variants and their key order:
//   HashTable<K, V>             any key with equality, insertion order, linear search
//   IntegerHashTable<V>         uint32_t, ascending
//   IntegerHashTable64<V>       uint64_t, ascending
//   IntegerHashTable128<V>      uint128, ascending with w3 most significant
//   StringHashTable<V>          String, by byte count, then bytes as unsigned (no text < "" < "b" < "ab")
//   PointerHashTable<V>         const void*, ascending by the full address; not derived from HashTable
#pragma once

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "EngineCore/LowLevel/Core/Base/Array.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Core/Text/String.h"

namespace Nalvora {
namespace EngineCore {

// A 128-bit key: four 32-bit words, w0 first in memory, w3 most significant.
struct uint128 {
    uint32_t w0;
    uint32_t w1;
    uint32_t w2;
    uint32_t w3;
};

// --- Key order: negative, zero or positive as a is below, equal to or above b ---
inline int32_t CompareHashKeys(uint32_t a, uint32_t b) { return a < b ? -1 : (a > b ? 1 : 0); }
inline int32_t CompareHashKeys(uint64_t a, uint64_t b) { return a < b ? -1 : (a > b ? 1 : 0); }
inline int32_t CompareHashKeys(const uint128& a, const uint128& b) {
    if (a.w3 != b.w3) return a.w3 < b.w3 ? -1 : 1;
    if (a.w2 != b.w2) return a.w2 < b.w2 ? -1 : 1;
    if (a.w1 != b.w1) return a.w1 < b.w1 ? -1 : 1;
    if (a.w0 != b.w0) return a.w0 < b.w0 ? -1 : 1;
    return 0;
}
// By length first, then the bytes compared unsigned. A String of size 1 (its text erased) is the same text
// as the empty String here; the sorted tables tell the two apart (HashTableDetail::CompareSortedKeys).
inline int32_t CompareHashKeys(const String& a, const String& b) {
    const uint32_t length = a.GetLength();
    const uint32_t otherLength = b.GetLength();
    if (length != otherLength) return length < otherLength ? -1 : 1;
    return length == 0 ? 0 : std::memcmp(a.GetBuffer(), b.GetBuffer(), length);
}
inline int32_t CompareHashKeys(const void* a, const void* b) {
    const uintptr_t x = reinterpret_cast<uintptr_t>(a);
    const uintptr_t y = reinterpret_cast<uintptr_t>(b);
    return x < y ? -1 : (x > y ? 1 : 0);
}

// Equality for the linear base table: operator== unless a CompareHashKeys overload exists.
template <typename K>
inline bool HashKeysEqual(const K& a, const K& b) {
    return a == b;
}
inline bool HashKeysEqual(const String& a, const String& b) { return CompareHashKeys(a, b) == 0; }
inline bool HashKeysEqual(const uint128& a, const uint128& b) { return CompareHashKeys(a, b) == 0; }

namespace HashTableDetail {

// The order of the sorted variants: CompareHashKeys, but String keys go by byte count (terminator included)
// before their bytes, so that no text (byte count 0) and the empty text (byte count 1) are two keys.
template <typename K>
inline int32_t CompareSortedKeys(const K& a, const K& b) {
    return CompareHashKeys(a, b);
}
inline int32_t CompareSortedKeys(const String& a, const String& b) {
    const uint32_t size = a.GetSize();
    const uint32_t otherSize = b.GetSize();
    if (size != otherSize) return size < otherSize ? -1 : 1;
    return size <= 1 ? 0 : std::memcmp(a.GetBuffer(), b.GetBuffer(), size - 1);
}

// Bisection over sorted keys: the last index whose key is at or below the key (0 when all are above), and
// the order of the key against it. The keys must not be empty. The range keeps its base and shrinks by
// halves, so that the step compiles to a conditional move rather than a branch that mispredicts.
template <typename K, MemoryTag Tag>
uint32_t Bisect(const Array<K, Tag>& keys, const K& key, int32_t& order) {
    const K* base = keys.GetItems();
    uint32_t count = keys.GetCount();
    while (count > 1) {
        const uint32_t half = count / 2;
        base = CompareSortedKeys(key, base[half]) >= 0 ? base + half : base;
        count -= half;
    }
    order = CompareSortedKeys(key, *base);
    return static_cast<uint32_t>(base - keys.GetItems());
}

template <typename K, MemoryTag Tag>
bool SortedFind(const Array<K, Tag>& keys, const K& key, uint32_t& index) {
    if (keys.GetCount() == 0) return false;
    int32_t order;
    const uint32_t lo = Bisect(keys, key, order);
    if (order != 0) return false;
    index = lo;
    return true;
}

// Keys of a window of 16 that are below the key, unsigned, four at a time.
inline uint32_t CountBelow16(const uint32_t* window, uint32_t key) {
#if defined(__SSE2__)
    // SSE2 compares signed: flipping the top bit of both sides gives the unsigned order.
    const __m128i bias = _mm_set1_epi32(static_cast<int>(0x80000000u));
    const __m128i target = _mm_xor_si128(_mm_set1_epi32(static_cast<int>(key)), bias);
    __m128i below = _mm_setzero_si128();
    for (int i = 0; i < 16; i += 4) {
        const __m128i keys = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(window + i)), bias);
        below = _mm_sub_epi32(below, _mm_cmpgt_epi32(target, keys));  // a true lane is -1
    }
    below = _mm_add_epi32(below, _mm_shuffle_epi32(below, 0x4E));
    below = _mm_add_epi32(below, _mm_shuffle_epi32(below, 0xB1));
    return static_cast<uint32_t>(_mm_cvtsi128_si32(below));
#else
    uint32_t below = 0;
    for (int i = 0; i < 16; ++i) below += window[i] < key ? 1u : 0u;
    return below;
#endif
}

// Start of the window of 16 keys, out of at least 16 ascending keys, that holds the first key not below the key
// when that key is not past the end: the keys before the window are below the key and those after it above.
// The first step picks the first or the last `width` keys (width the largest power of two below count, so the
// two runs overlap and cover every key); then the run halves down to 16. Which part is kept depends on the key,
// and a branch there mispredicts every other step on keys looked up in no learned order, so every step is an
// arithmetic select: a mask for the first, a conditional move on an index for the others (a select of pointers
// is compiled to a branch). The number of steps depends only on the count.
inline uint32_t Window16(const uint32_t* keys, uint32_t count, uint32_t key) {
    if (count == 16) return 0;
    const uint32_t width = 0x80000000u >> __builtin_clz(count - 1);
    uint32_t lo = (count - width) & (0u - static_cast<uint32_t>(keys[width - 1] < key));
    for (uint32_t half = width / 2; half >= 16; half /= 2) lo = keys[lo + half - 1] < key ? lo + half : lo;
    return lo;
}

// Index of the first key not below the key in ascending 32-bit keys (count when all are below): one count
// over the window of 16 that holds it. Fewer than 16 keys are counted whole.
inline uint32_t LowerBound32(const uint32_t* keys, uint32_t count, uint32_t key) {
    if (count < 16) {
        uint32_t below = 0;
        for (uint32_t i = 0; i < count; ++i) below += keys[i] < key ? 1u : 0u;
        return below;
    }
    const uint32_t window = Window16(keys, count, key);
    return window + CountBelow16(keys + window, key);
}

// Bit i set when window[i] is the key, for a window of 8 keys.
inline uint32_t EqualMask8(const uint32_t* window, uint32_t key) {
#if defined(__SSE2__)
    const __m128i target = _mm_set1_epi32(static_cast<int>(key));
    const __m128i a = _mm_cmpeq_epi32(target, _mm_loadu_si128(reinterpret_cast<const __m128i*>(window)));
    const __m128i b = _mm_cmpeq_epi32(target, _mm_loadu_si128(reinterpret_cast<const __m128i*>(window + 4)));
    return static_cast<uint32_t>(_mm_movemask_ps(_mm_castsi128_ps(a))) |
           (static_cast<uint32_t>(_mm_movemask_ps(_mm_castsi128_ps(b))) << 4);
#else
    uint32_t mask = 0;
    for (uint32_t i = 0; i < 8; ++i) mask |= (window[i] == key ? 1u : 0u) << i;
    return mask;
#endif
}

// Integer keys: the same answer as the bisection, found with fewer dependent steps. Window16 leaves the key's
// place, when it is there, inside the window of 16; one compare picks the half of it that can hold the key,
// which is searched for the key itself: no order compare there, and no check of the place found.
template <MemoryTag Tag>
bool SortedFind(const Array<uint32_t, Tag>& keys, const uint32_t& key, uint32_t& index) {
    const uint32_t count = keys.GetCount();
    const uint32_t* items = keys.GetItems();
    if (count < 16) {
        for (uint32_t i = 0; i < count; ++i) {
            if (items[i] == key) {
                index = i;
                return true;
            }
        }
        return false;
    }
    const uint32_t* window = items + Window16(items, count, key);
    // The half of the window that can hold the key: its upper half when the lower half's last key is below it.
    window += window[7] < key ? 8 : 0;
    const uint32_t mask = EqualMask8(window, key);
    if (mask == 0) return false;
    index = static_cast<uint32_t>(window - items) + static_cast<uint32_t>(__builtin_ctz(mask));
    return true;
}

// First byte at or after `from` where two texts of `length` bytes differ, or length when they are equal from
// there on. Eight bytes at a time; never reads outside either text.
inline uint32_t FirstDifference(const char* a, const char* b, uint32_t from, uint32_t length) {
    uint32_t i = from;
    for (; i + 8 <= length; i += 8) {
        uint64_t x, y;
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        if (x != y) return i + static_cast<uint32_t>(__builtin_ctzll(x ^ y)) / 8;
    }
    if (i == length) return length;
    if (length >= 8) {
        // The last eight bytes: those before i are already known to be equal.
        uint64_t x, y;
        std::memcpy(&x, a + length - 8, 8);
        std::memcpy(&y, b + length - 8, 8);
        return x != y ? length - 8 + static_cast<uint32_t>(__builtin_ctzll(x ^ y)) / 8 : length;
    }
    while (i < length && a[i] == b[i]) ++i;
    return i;
}

// Name keys: one bisection in the table's order (byte count first, then bytes). While both ends of the
// remaining range are keys of the key's byte count, every key between them has that count too and shares
// with the key the prefix that both ends share with it, so each step compares only the bytes from there on.
// Same answer as the plain bisection.
template <MemoryTag Tag>
bool SortedFind(const Array<String, Tag>& keys, const String& key, uint32_t& index) {
    const String* items = keys.GetItems();
    const uint32_t size = key.GetSize();
    const uint32_t length = key.GetLength();
    const char* text = key.GetBuffer();
    uint32_t lo = 0;
    uint32_t hi = keys.GetCount();
    uint32_t sharedLo = 0;  // prefix shared with the key just below the range (0: none, or another length)
    uint32_t sharedHi = 0;  // prefix shared with the key just above the range
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        const String& candidate = items[mid];
        const uint32_t candidateSize = candidate.GetSize();
        bool below;
        uint32_t shared = 0;
        if (candidateSize != size) {
            below = size < candidateSize;
        } else {
            const char* bytes = candidate.GetBuffer();
            shared = FirstDifference(text, bytes, sharedLo < sharedHi ? sharedLo : sharedHi, length);
            if (shared == length) {
                index = mid;
                return true;
            }
            below = static_cast<uint8_t>(text[shared]) < static_cast<uint8_t>(bytes[shared]);
        }
        if (below) {
            hi = mid;
            sharedHi = shared;
        } else {
            lo = mid + 1;
            sharedLo = shared;
        }
    }
    return false;
}

// Where the key goes in sorted keys; false when it is present. The first and last keys are tried before
// bisecting once there are more than two, so that keys arriving in order are placed without a search.
template <typename K, MemoryTag Tag>
bool SortedInsertPosition(const Array<K, Tag>& keys, const K& key, uint32_t& position) {
    const uint32_t count = keys.GetCount();
    if (count == 0) {
        position = 0;
        return true;
    }
    if (count > 2) {
        if (CompareSortedKeys(key, keys[0]) < 0) {
            position = 0;
            return true;
        }
        if (CompareSortedKeys(key, keys[count - 1]) > 0) {
            position = count;
            return true;
        }
    }
    int32_t order;
    const uint32_t lo = Bisect(keys, key, order);
    if (order == 0) return false;
    position = order > 0 ? lo + 1 : lo;
    return true;
}

// Inserts the pair at position in both arrays, or neither: room is made in both before either changes.
template <typename K, typename V, MemoryTag Tag>
bool InsertPair(Array<K, Tag>& keys, Array<V, Tag>& values, uint32_t position, const K& key, const V& value) {
    if (keys.GetCount() == keys.GetCapacity() && !keys.Grow()) return false;
    if (values.GetCount() == values.GetCapacity() && !values.Grow()) return false;
    keys.InsertAt(position, key);
    values.InsertAt(position, value);
    return true;
}

// Makes room for `extra` more pairs in both arrays at once; false when memory runs out (the pairs are
// untouched either way).
template <typename K, typename V, MemoryTag Tag>
bool ReservePairs(Array<K, Tag>& keys, Array<V, Tag>& values, uint32_t extra) {
    const uint32_t count = keys.GetCount();
    if (extra > 0xFFFFFFFFu - count) return false;
    const uint32_t wanted = count + extra;
    if (keys.GetCapacity() < wanted && !keys.Grow(wanted - keys.GetCapacity())) return false;
    return values.GetCapacity() >= wanted || values.Grow(wanted - values.GetCapacity());
}

// Makes both arrays copies of the other pair of arrays; on a failed allocation both end empty and the
// answer is false.
template <typename K, typename V, MemoryTag Tag>
bool CopyPairs(Array<K, Tag>& keys, Array<V, Tag>& values, const Array<K, Tag>& otherKeys,
               const Array<V, Tag>& otherValues) {
    if (&keys == &otherKeys) return true;
    keys.RemoveAll(false);
    values.RemoveAll(false);
    const uint32_t count = otherKeys.GetCount();
    if ((keys.GetCapacity() < count && !keys.Grow(count - keys.GetCapacity())) ||
        (values.GetCapacity() < count && !values.Grow(count - values.GetCapacity()))) {
        keys.RemoveAll(true);
        values.RemoveAll(true);
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        keys.Add(otherKeys[i]);
        values.Add(otherValues[i]);
    }
    return true;
}

}  // namespace HashTableDetail

template <typename K, typename V, MemoryTag Tag = kMemoryTagNone>
class HashTable {
public:
    HashTable() {}
    HashTable(const HashTable& other) { HashTableDetail::CopyPairs(m_keys, m_values, other.m_keys, other.m_values); }
    HashTable& operator=(const HashTable& other) {
        HashTableDetail::CopyPairs(m_keys, m_values, other.m_keys, other.m_values);
        return *this;
    }
    // Values are destroyed and freed before keys.
    virtual ~HashTable() {
        m_values.Clear();
        m_keys.Clear();
    }

    // --- Operations (slot order of the virtual table) ---
    // Adds a copy of the pair; false, changing nothing, when the key is present or memory runs out.
    virtual bool Add(const K& key, const V& value) {
        uint32_t index;
        if (Find(key, index)) return false;
        return HashTableDetail::InsertPair(m_keys, m_values, m_keys.GetCount(), key, value);
    }
    // Adds the key with a value-initialised value (an empty String, zero for plain types).
    virtual bool AddEmpty(const K& key) { return Add(key, V()); }
    // False when the key is absent; otherwise the pair is destroyed and the others keep their order.
    virtual bool Remove(const K& key) {
        uint32_t index;
        if (!Find(key, index)) return false;
        RemoveAt(index);
        return true;
    }
    // An index at or past the end does nothing.
    virtual void RemoveAt(uint32_t index) {
        if (index >= m_keys.GetCount()) return;
        m_keys.RemoveAt(index);
        m_values.RemoveAt(index);
    }
    // Destroys every pair; freeMemory also releases both arrays' storage, otherwise kept for reuse.
    virtual void Clear(bool freeMemory = true) {
        m_keys.RemoveAll(freeMemory);
        m_values.RemoveAll(freeMemory);
    }
    // Replaces every pair with copies of the other table's (a table of the same variant), capacity raised to
    // exactly the other's count when smaller. False, with this table empty, when memory runs out.
    virtual bool Copy(const HashTable& other) {
        return HashTableDetail::CopyPairs(m_keys, m_values, other.m_keys, other.m_values);
    }
    // True, with the pair's index, when the key is present; index is written only then.
    virtual bool Find(const K& key, uint32_t& index) const {
        for (uint32_t i = 0; i < m_keys.GetCount(); ++i) {
            if (HashKeysEqual(key, m_keys[i])) {
                index = i;
                return true;
            }
        }
        return false;
    }

    // Makes room for `extra` more pairs in both arrays at once, so that the next adds do not grow them; false
    // when memory runs out (the pairs are untouched either way).
    bool Reserve(uint32_t extra) { return HashTableDetail::ReservePairs(m_keys, m_values, extra); }
    // Exchanges the pairs (storage, count, capacity) of two tables of the same variant; allocates nothing.
    void Swap(HashTable& other) {
        m_keys.Swap(other.m_keys);
        m_values.Swap(other.m_values);
    }

    // --- Direct access (indices below GetCount) ---
    uint32_t GetCount() const { return m_keys.GetCount(); }
    const K& GetKeyAt(uint32_t index) const { return m_keys[index]; }
    V& GetValueAt(uint32_t index) { return m_values[index]; }
    const V& GetValueAt(uint32_t index) const { return m_values[index]; }
    const Array<K, Tag>& GetKeys() const { return m_keys; }
    const Array<V, Tag>& GetValues() const { return m_values; }

protected:
    Array<K, Tag> m_keys;
    Array<V, Tag> m_values;
};

// The sorted variants: bisection for Find, ordered insertion for Add and AddEmpty.
template <typename K, typename V, MemoryTag Tag>
class SortedHashTable : public HashTable<K, V, Tag> {
public:
    bool Add(const K& key, const V& value) override {
        uint32_t position;
        if (!HashTableDetail::SortedInsertPosition(this->m_keys, key, position)) return false;
        return HashTableDetail::InsertPair(this->m_keys, this->m_values, position, key, value);
    }
    bool AddEmpty(const K& key) override { return Add(key, V()); }
    bool Find(const K& key, uint32_t& index) const override {
        return HashTableDetail::SortedFind(this->m_keys, key, index);
    }
    // AddEmpty with one bisection that both detects a present key and places a new one: true with the new
    // pair's index; false, changing nothing, when the key is present or memory runs out.
    bool InsertEmpty(const K& key, uint32_t& index) {
        uint32_t position;
        if (!HashTableDetail::SortedInsertPosition(this->m_keys, key, position)) return false;
        if (!HashTableDetail::InsertPair(this->m_keys, this->m_values, position, key, V())) return false;
        index = position;
        return true;
    }
};

template <typename V, MemoryTag Tag = kMemoryTagNone>
class IntegerHashTable final : public SortedHashTable<uint32_t, V, Tag> {
public:
    // For tables keyed by positions in a list that lost its element at `key`: removes that key's pair when
    // present and lowers every key above it by one. Values stay with their keys and the order holds; allocates
    // nothing.
    void RemoveKeyAndLowerAbove(uint32_t key) {
        uint32_t index;
        if (this->Find(key, index)) this->RemoveAt(index);
        uint32_t* keys = this->m_keys.GetItems();
        for (uint32_t i = this->m_keys.GetCount(); i-- > 0 && keys[i] > key;) --keys[i];
    }
};

template <typename V, MemoryTag Tag = kMemoryTagNone>
class IntegerHashTable64 final : public SortedHashTable<uint64_t, V, Tag> {};

template <typename V, MemoryTag Tag = kMemoryTagNone>
class IntegerHashTable128 final : public SortedHashTable<uint128, V, Tag> {};

template <typename V, MemoryTag Tag = kMemoryTagNone>
class StringHashTable final : public SortedHashTable<String, V, Tag> {};

// Sorted by address, with ordinary (non-virtual) operations following the rules of the sorted variants.
template <typename V, MemoryTag Tag = kMemoryTagNone>
class PointerHashTable {
public:
    PointerHashTable() {}
    PointerHashTable(const PointerHashTable& other) { Copy(other); }
    PointerHashTable& operator=(const PointerHashTable& other) {
        Copy(other);
        return *this;
    }
    virtual ~PointerHashTable() {
        m_values.Clear();
        m_keys.Clear();
    }

    bool Add(const void* key, const V& value) {
        uint32_t position;
        if (!HashTableDetail::SortedInsertPosition(m_keys, key, position)) return false;
        return HashTableDetail::InsertPair(m_keys, m_values, position, key, value);
    }
    bool AddEmpty(const void* key) { return Add(key, V()); }
    // Makes room for `extra` more pairs; false when memory runs out.
    bool Reserve(uint32_t extra) { return HashTableDetail::ReservePairs(m_keys, m_values, extra); }
    bool Find(const void* key, uint32_t& index) const { return HashTableDetail::SortedFind(m_keys, key, index); }
    bool Remove(const void* key) {
        uint32_t index;
        if (!Find(key, index)) return false;
        RemoveAt(index);
        return true;
    }
    void RemoveAt(uint32_t index) {
        if (index >= m_keys.GetCount()) return;
        m_keys.RemoveAt(index);
        m_values.RemoveAt(index);
    }
    void Clear(bool freeMemory = true) {
        m_keys.RemoveAll(freeMemory);
        m_values.RemoveAll(freeMemory);
    }
    bool Copy(const PointerHashTable& other) {
        return HashTableDetail::CopyPairs(m_keys, m_values, other.m_keys, other.m_values);
    }

    uint32_t GetCount() const { return m_keys.GetCount(); }
    const void* GetKeyAt(uint32_t index) const { return m_keys[index]; }
    V& GetValueAt(uint32_t index) { return m_values[index]; }
    const V& GetValueAt(uint32_t index) const { return m_values[index]; }
    const Array<const void*, Tag>& GetKeys() const { return m_keys; }
    const Array<V, Tag>& GetValues() const { return m_values; }

private:
    Array<const void*, Tag> m_keys;
    Array<V, Tag> m_values;
};

}  // namespace EngineCore
}  // namespace Nalvora
