// Per-object editing records: pair lists, copies and their stream format.
#include "EngineCore/EditionLevel/Object/ObjectEditionData.h"

#include <new>

#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Core/Files/File.h"

namespace Nalvora {
namespace EngineCore {

// --- ObjectEditionPairs ---

ObjectEditionPairs::ObjectEditionPairs() : m_flags(0), m_valueA(0), m_valueB(0) {}

ObjectEditionPairs::~ObjectEditionPairs() { m_pairs.Clear(); }

// Since n is one byte, the growing loop cannot take the list past kMaxPairs. When the list already
// holds n pairs, neither loop runs.
void ObjectEditionPairs::SetCount(uint8_t n) {
    const ObjectEditionPair added{kDefaultPairByte, kDefaultPairByte, 0};
    while (m_pairs.GetCount() < n) {
        // A refused Add leaves the count as it was, so without this return the loop would never
        // end. The list then stays shorter than n, and callers learn the real size from GetCount.
        if (m_pairs.Add(added) == Array<ObjectEditionPair>::kInvalidIndex) return;
    }
    while (m_pairs.GetCount() > n) m_pairs.RemoveAt(m_pairs.GetCount() - 1);
}

void ObjectEditionPairs::SetFirst(uint8_t index, uint8_t value) {
    if (index < m_pairs.GetCount()) m_pairs[index].first = value;
}

void ObjectEditionPairs::SetSecond(uint8_t index, uint8_t value) {
    if (index < m_pairs.GetCount()) m_pairs[index].second = value;
}

bool ObjectEditionPairs::Copy(const ObjectEditionPairs& other) {
    // Copying onto itself must stop here, because the next step empties the list that would then
    // be read.
    if (this == &other) return true;
    m_pairs.RemoveAll(false, true);
    const uint32_t count = other.m_pairs.GetCount();
    // Grow takes the number of slots to add, not the new total: with capacity 4 and 10 pairs to
    // copy it asks for 6.
    if (m_pairs.GetCapacity() < count) m_pairs.Grow(count - m_pairs.GetCapacity());
    for (const ObjectEditionPair& pair : other.m_pairs) m_pairs.Add(pair);
    m_flags = other.m_flags;
    m_valueA = other.m_valueA;
    m_valueB = other.m_valueB;
    return true;
}

bool ObjectEditionPairs::Save(File& file) const {
    file.WriteUInt8(kStreamVersion);
    // This byte must equal the number of pairs the loop below writes, or Load would take pair
    // bytes for flags. Three pairs make a stream of 2 + 6 + 8 = 16 bytes.
    file.WriteUInt8(GetCount());
    for (const ObjectEditionPair& pair : m_pairs) file.WriteUInt8(pair.first).WriteUInt8(pair.second);
    file.WriteUInt32(m_flags).WriteUInt16(m_valueA).WriteUInt16(m_valueB);
    return true;
}

bool ObjectEditionPairs::Load(File& file) {
    uint8_t version = 0;
    file.ReadUInt8(version);
    if (version >= 2) {
        uint8_t count = 0;
        file.ReadUInt8(count);
        // Pairs beyond the limit are still read so that the flags are taken from the right
        // position: with 250 pairs present and 10 in the stream, 5 are kept and 5 dropped.
        for (uint32_t i = 0; i < count && !file.HasReadFailed(); ++i) {
            ObjectEditionPair pair{0, 0, 0};
            file.ReadUInt8(pair.first).ReadUInt8(pair.second);
            // Tested before the Add, so a pair cut short by the end of the content never enters
            // the list.
            if (file.HasReadFailed()) break;
            // The list never grows past what one count byte can describe; the extra pairs are read and dropped.
            if (m_pairs.GetCount() < kMaxPairs) m_pairs.Add(pair);
        }
    }
    if (version >= 3) file.ReadUInt32(m_flags).ReadUInt16(m_valueA).ReadUInt16(m_valueB);
    return !file.HasReadFailed();
}

// --- ObjectEditionData ---

ObjectEditionData::ObjectEditionData()
    : m_transientA(0), m_transientB(0xFFFF), m_flags(0), m_name("Unknown"), m_pairs(nullptr) {
    m_pairs = Memory::New<ObjectEditionPairs>(kMemoryTagNone);
}

ObjectEditionData::~ObjectEditionData() {
    Memory::Delete(kMemoryTagNone, m_pairs);
    m_pairs = nullptr;
    m_name.Empty();
}

bool ObjectEditionData::Copy(const ObjectEditionData& other) {
    m_transientA = other.m_transientA;
    m_flags = other.m_flags;
    m_transientB = other.m_transientB;
    m_name = other.m_name;
    // If either record lacks its pairs, this one keeps what it had and the copy still reports
    // true.
    if (m_pairs != nullptr && other.m_pairs != nullptr) m_pairs->Copy(*other.m_pairs);
    // Flags 0x2D arrive as 0x28: the low three bits are dropped, the rest kept. Save and Load do
    // not mask them, so a stream does carry the instance bits.
    m_flags &= ~kInstanceFlags;
    return true;
}

bool ObjectEditionData::Save(File& file) const {
    file.WriteUInt8(kStreamVersion);
    file.WriteUInt32(m_flags);
    file.WriteString(m_name);
    if (m_pairs != nullptr) {
        m_pairs->Save(file);
    } else {
        // Without a pairs record the stream still carries an empty one, so that it reads back whole.
        ObjectEditionPairs empty;
        empty.Save(file);
    }
    return true;
}

bool ObjectEditionData::Load(File& file) {
    uint8_t version = 0;
    file.ReadUInt8(version);
    file.ReadUInt32(m_flags);
    if (version >= 2) file.ReadString(m_name);
    if (version >= 3) {
        if (m_pairs != nullptr) {
            m_pairs->Load(file);
        } else {
            // The pairs must be consumed even with nowhere to keep them, otherwise whatever the
            // owner reads next would start in the middle of this record.
            ObjectEditionPairs discarded;
            discarded.Load(file);
        }
    }
    // The result of the pairs' Load needs no separate test, since it reports the failure state of
    // this same file.
    return !file.HasReadFailed();
}

}  // namespace EngineCore
}  // namespace Nalvora
