// Little-endian byte strings for file fixtures written by hand: 32-bit values and length-prefixed texts.
#pragma once

#include <cstdint>
#include <string>

namespace TestFixtures {

inline std::string U32(uint32_t v) {
    const char bytes[4] = {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                           static_cast<char>(v >> 24)};
    return std::string(bytes, 4);
}

// The text after its 32-bit length.
inline std::string Str(const std::string& s) { return U32(static_cast<uint32_t>(s.size())) + s; }

}  // namespace TestFixtures
