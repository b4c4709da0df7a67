// Per-object editing records: ObjectEditionData (a name, a flags word, two in-memory numbers and an owned
// ObjectEditionPairs) and ObjectEditionPairs (a list of byte pairs, a flags word and two 16-bit values).
// Both write themselves at the current position of a File their owner has opened and read themselves back;
// they have no file, header or section of their own.
//
// Stream (version 3 written; versions 0 to 3 read, a higher one read as 3), little-endian in a binary File:
//   ObjectEditionData:  version byte, flags (u32), name (File string, from version 2), the pairs stream
//                       (from version 3)
//   ObjectEditionPairs: version byte, pair count (u8) and the pairs as first, second bytes (from version 2),
//                       flags (u32), valueA (u16), valueB (u16) (from version 3)
// Fields an older version lacks keep their values; loaded pairs are appended to the pairs present.
//
// Memory contract: the record allocates its ObjectEditionPairs with Memory::Alloc (general tag) when it is
// constructed and frees it when destroyed; when that allocation fails the record has no pairs and the
// operations that would reach them do nothing. The pair list is an Array (general tag) of at most
// kMaxPairs pairs: growth past that is refused, so the stream's one-byte count always matches the pairs
// written.
//
// Threads: none inside; one record on one thread at a time.
#pragma once

#include <cstdint>

#include "EngineCore/LowLevel/Core/Base/Array.h"
#include "EngineCore/LowLevel/Core/Text/String.h"

namespace Nalvora {
namespace EngineCore {

class File;

struct ObjectEditionPair {
    uint8_t first;
    uint8_t second;
    uint16_t scratch;  // in memory only
};

class ObjectEditionPairs {
public:
    static constexpr uint8_t kStreamVersion = 3;
    // The stream stores the count in one byte.
    static constexpr uint32_t kMaxPairs = 255;
    // Bytes of a pair appended by SetCount.
    static constexpr uint8_t kDefaultPairByte = 127;

    // Flags 0, no pairs, both values 0.
    ObjectEditionPairs();
    ~ObjectEditionPairs();
    ObjectEditionPairs(const ObjectEditionPairs&) = delete;
    ObjectEditionPairs& operator=(const ObjectEditionPairs&) = delete;

    // --- Pairs ---
    uint8_t GetCount() const { return static_cast<uint8_t>(m_pairs.GetCount()); }
    const ObjectEditionPair& GetPair(uint8_t index) const { return m_pairs[index]; }
    // Appends {127, 127} pairs or drops the last ones until the list holds n; the others stay.
    void SetCount(uint8_t n);
    // Nothing when the index is not below the count.
    void SetFirst(uint8_t index, uint8_t value);
    void SetSecond(uint8_t index, uint8_t value);

    // --- Flags and values ---
    uint32_t GetFlags() const { return m_flags; }
    void SetFlags(uint32_t flags) { m_flags = flags; }
    // Bit 0 of the flags word.
    bool GetFlag() const { return (m_flags & 1u) != 0; }
    void SetFlag(bool on) { m_flags = on ? (m_flags | 1u) : (m_flags & ~1u); }
    uint16_t GetValueA() const { return m_valueA; }
    uint16_t GetValueB() const { return m_valueB; }
    void SetValueA(uint16_t value) { m_valueA = value; }
    void SetValueB(uint16_t value) { m_valueB = value; }

    // The list becomes a copy of the other's (scratch halves included, own storage reused), then flags and
    // both values; true.
    bool Copy(const ObjectEditionPairs& other);

    // --- Stream ---
    // True.
    bool Save(File& file) const;
    // True when every field read lay inside the file's content.
    bool Load(File& file);

private:
    uint32_t m_flags;
    Array<ObjectEditionPair> m_pairs;
    uint16_t m_valueA;
    uint16_t m_valueB;
};

class ObjectEditionData {
public:
    static constexpr uint8_t kStreamVersion = 3;
    // Flag bits that describe one instance: a copy never carries them.
    static constexpr uint32_t kInstanceFlags = 0x7;

    // transientA 0, transientB 0xFFFF, flags 0, name "Unknown", empty pairs.
    ObjectEditionData();
    ~ObjectEditionData();
    ObjectEditionData(const ObjectEditionData&) = delete;
    ObjectEditionData& operator=(const ObjectEditionData&) = delete;

    // --- Fields (the two transient numbers live in memory only) ---
    uint16_t GetTransientA() const { return m_transientA; }
    void SetTransientA(uint16_t value) { m_transientA = value; }
    uint16_t GetTransientB() const { return m_transientB; }
    void SetTransientB(uint16_t value) { m_transientB = value; }
    uint32_t GetFlags() const { return m_flags; }
    void SetFlags(uint32_t flags) { m_flags = flags; }
    const String& GetName() const { return m_name; }
    void SetName(const String& name) { m_name = name; }
    // Null only when the pairs could not be allocated.
    ObjectEditionPairs* GetPairs() { return m_pairs; }
    const ObjectEditionPairs* GetPairs() const { return m_pairs; }

    // Copies transientA, flags, transientB, the name and the pairs, then clears the instance flags; true.
    bool Copy(const ObjectEditionData& other);

    // --- Stream ---
    // True.
    bool Save(File& file) const;
    // True when every field read lay inside the file's content.
    bool Load(File& file);

private:
    uint16_t m_transientA;
    uint16_t m_transientB;
    uint32_t m_flags;
    String m_name;
    ObjectEditionPairs* m_pairs;  // owned
};

}  // namespace EngineCore
}  // namespace Nalvora
