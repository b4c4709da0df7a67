// Byte area in which the XML code assembles a text before it becomes one String: appends are amortised
// (a String rebuilds its buffer at every change of length).
//
// Memory contract: texts up to kInlineSize bytes stay in the object, or up to the size of the caller's storage
// when it gives larger storage (which stays the caller's); longer ones take one Memory::Alloc under
// kMemoryTagXML that doubles when full and is freed by the destructor. A failed growth sets the failed flag
// and drops that append and every later one. One thread; the sink lives on the caller's stack.
#pragma once

#include <cstdint>
#include <cstring>

#include "EngineCore/LowLevel/Core/Text/String.h"

namespace Nalvora {
namespace EngineCore {

class XMLTextSink {
public:
    static constexpr uint32_t kInlineSize = 256;

    XMLTextSink() : m_data(m_inline), m_size(0), m_capacity(kInlineSize), m_failed(false) {}
    // Writes into the caller's storage first when it is larger than the inline bytes (null: none).
    XMLTextSink(char* storage, uint32_t capacity) : XMLTextSink() {
        if (storage != nullptr && capacity > kInlineSize) {
            m_data = storage;
            m_capacity = capacity;
            m_storage = storage;
        }
    }
    ~XMLTextSink();
    XMLTextSink(const XMLTextSink&) = delete;
    XMLTextSink& operator=(const XMLTextSink&) = delete;

    // Inline while the bytes fit, as the writers append a few bytes at a time.
    void Append(const char* bytes, uint32_t count) {
        if (count <= m_capacity - m_size && bytes != nullptr && !m_failed) {
            std::memcpy(m_data + m_size, bytes, count);
            m_size += count;
            return;
        }
        AppendGrowing(bytes, count);
    }
    void Append(const char* text);
    void Append(const String& text) { Append(text.GetBuffer(), text.GetLength()); }
    void Append(char byte) {
        if (m_size < m_capacity && !m_failed) {
            m_data[m_size++] = byte;
            return;
        }
        AppendGrowing(&byte, 1);
    }
    // count copies of the byte.
    void AppendRepeated(char byte, uint32_t count);

    const char* GetData() const { return m_data; }
    uint32_t GetSize() const { return m_size; }
    // True once an append could not get memory; the text is then incomplete.
    bool HasFailed() const { return m_failed; }
    void MarkFailed() { m_failed = true; }
    // Drops the bytes after the first count.
    void Truncate(uint32_t count) {
        if (count < m_size) m_size = count;
    }

    // The bytes [begin, end) of the text as a String (the empty String for an empty range).
    String ToString(uint32_t begin = 0, uint32_t end = 0xFFFFFFFFu) const;
    // The range of the text without carriage returns, line feeds and blanks at either end (tabs stay).
    void GetTrimmedRange(uint32_t& begin, uint32_t& end) const;

private:
    bool Reserve(uint32_t extra);
    // Append when the bytes do not fit (or nothing is to be appended).
    void AppendGrowing(const char* bytes, uint32_t count);
    bool OwnsData() const { return m_data != m_inline && m_data != m_storage; }

    char* m_data;
    uint32_t m_size;
    uint32_t m_capacity;
    bool m_failed;
    char* m_storage = nullptr;  // the caller's
    char m_inline[kInlineSize];
};

}  // namespace EngineCore
}  // namespace Nalvora
