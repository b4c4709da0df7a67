// Byte area in which the XML code assembles a text before it becomes one String.
#include "EngineCore/HighLevel/XML/XMLTextSink.h"

#include <cstring>

#include "EngineCore/LowLevel/Core/Base/Memory.h"

namespace Nalvora {
namespace EngineCore {

XMLTextSink::~XMLTextSink() {
    // Inline bytes and the caller's storage are never freed here, only a block that Reserve
    // allocated.
    if (OwnsData()) Memory::Free(m_data, m_capacity, kMemoryTagXML);
}

// Makes room for extra more bytes, or sets the failed flag and leaves the bytes already held
// untouched.
bool XMLTextSink::Reserve(uint32_t extra) {
    if (m_failed) return false;
    // m_size never exceeds m_capacity, so the subtraction cannot wrap, whereas a 32-bit m_size +
    // extra could.
    if (extra <= m_capacity - m_size) return true;
    const uint64_t needed = uint64_t(m_size) + extra;
    // One byte stays free below 4 GiB so that a String can add its terminating zero.
    if (needed >= 0xFFFFFFFFu) {
        m_failed = true;
        return false;
    }
    // With 250 of 256 bytes used, 10 more give a capacity of 512, while 1000 more give exactly
    // 1250.
    uint64_t capacity = uint64_t(m_capacity) * 2;
    if (capacity < needed) capacity = needed;
    if (capacity > 0xFFFFFFFEu) capacity = 0xFFFFFFFEu;
    char* data = static_cast<char*>(Q3V_ALLOC(static_cast<uint32_t>(capacity), kMemoryTagXML));
    if (data == nullptr) {
        m_failed = true;
        return false;
    }
    MemoryCopy(data, m_data, m_size);
    // The old block is freed only after its bytes are copied, and with the capacity it was
    // allocated with.
    if (OwnsData()) Memory::Free(m_data, m_capacity, kMemoryTagXML);
    m_data = data;
    m_capacity = static_cast<uint32_t>(capacity);
    return true;
}

void XMLTextSink::AppendGrowing(const char* bytes, uint32_t count) {
    if (count == 0 || bytes == nullptr || !Reserve(count)) return;
    // Reserve may have moved the area, so the target address is computed only after it.
    MemoryCopy(m_data + m_size, bytes, count);
    m_size += count;
}

void XMLTextSink::Append(const char* text) {
    if (text != nullptr) Append(text, static_cast<uint32_t>(std::strlen(text)));
}

void XMLTextSink::AppendRepeated(char byte, uint32_t count) {
    if (count == 0 || !Reserve(count)) return;
    std::memset(m_data + m_size, static_cast<unsigned char>(byte), count);
    m_size += count;
}

// "\r\n<a/> " gives begin 2 and end 6; a text of nothing but trimmed characters gives begin == end
// == m_size.
void XMLTextSink::GetTrimmedRange(uint32_t& begin, uint32_t& end) const {
    const auto isTrimmed = [](char c) { return c == '\r' || c == '\n' || c == ' '; };
    begin = 0;
    end = m_size;
    while (begin < end && isTrimmed(m_data[begin])) ++begin;
    while (end > begin && isTrimmed(m_data[end - 1])) --end;
}

String XMLTextSink::ToString(uint32_t begin, uint32_t end) const {
    // The default end of 0xFFFFFFFF is cut here to the whole text.
    if (end > m_size) end = m_size;
    String text;
    if (begin < end) text.AppendBytes(end - begin, m_data + begin);
    return text;
}

}  // namespace EngineCore
}  // namespace Nalvora
