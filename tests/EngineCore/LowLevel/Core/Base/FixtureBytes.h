// Little-endian byte strings for file fixtures written by hand: 32-bit values and length-prefixed texts, and
// a writer of whole files field by field with sections.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace TestFixtures {

inline std::string U32(uint32_t v) {
    const char bytes[4] = {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                           static_cast<char>(v >> 24)};
    return std::string(bytes, 4);
}

// The text after its 32-bit length.
inline std::string Str(const std::string& s) { return U32(static_cast<uint32_t>(s.size())) + s; }

// Little-endian bytes of a file, written field by field; sections are opened and closed by hand.
class FileBytes {
public:
    FileBytes& U8(uint8_t value) {
        m_bytes.push_back(static_cast<char>(value));
        return *this;
    }
    FileBytes& U32(uint32_t value) {
        m_bytes += TestFixtures::U32(value);
        return *this;
    }
    FileBytes& F32(float value) {
        uint32_t bits;
        std::memcpy(&bits, &value, 4);
        return U32(bits);
    }
    FileBytes& Str(const std::string& text) {
        m_bytes += TestFixtures::Str(text);
        return *this;
    }
    FileBytes& Raw(const std::string& bytes) {
        m_bytes += bytes;
        return *this;
    }
    // A section: its 32-bit length is patched by End.
    FileBytes& Begin() {
        m_open.push_back(m_bytes.size());
        return U32(0);
    }
    FileBytes& End() {
        const size_t start = m_open.back();
        m_open.pop_back();
        const std::string length = TestFixtures::U32(static_cast<uint32_t>(m_bytes.size() - start - 4));
        m_bytes.replace(start, 4, length);
        return *this;
    }
    const std::string& Get() const { return m_bytes; }

private:
    std::string m_bytes;
    std::vector<size_t> m_open;
};

}  // namespace TestFixtures
