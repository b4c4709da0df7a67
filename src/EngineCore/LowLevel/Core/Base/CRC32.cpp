// CRC-32: zlib's crc32_z for longer ranges (its braided tables take several words per step), and for the
// short ones that most names are, the standard byte table extended to eight tables so that the body takes
// eight bytes per loop turn in one step (slicing by eight), where zlib would go byte by byte. Both compute
// the same function.
#include "EngineCore/LowLevel/Core/Base/CRC32.h"

#include <zlib.h>

#include <cstring>

namespace Nalvora {
namespace EngineCore {

namespace {

constexpr uint32_t kPolynomial = 0x04C11DB7u;

constexpr uint32_t Reflect(uint32_t value, int bits) {
    uint32_t result = 0;
    for (int i = 0; i < bits; ++i) {
        if (value & (1u << i)) result |= 1u << (bits - 1 - i);
    }
    return result;
}

// Entry i: the reflected byte in the top of the register, eight shifts to the left with the polynomial
// XOR-ed in whenever a 1 leaves, and the register reflected back.
constexpr uint32_t TableEntry(uint32_t byte) {
    uint32_t reg = Reflect(byte, 8) << 24;
    for (int bit = 0; bit < 8; ++bit) reg = (reg & 0x80000000u) ? (reg << 1) ^ kPolynomial : reg << 1;
    return Reflect(reg, 32);
}

// slices[0] is the byte table; slices[k][i] is the CRC of byte i followed by k zero bytes.
struct Tables {
    uint32_t slices[8][256];
};

constexpr Tables MakeTables() {
    Tables tables{};
    for (uint32_t i = 0; i < 256; ++i) tables.slices[0][i] = TableEntry(i);
    for (int k = 1; k < 8; ++k) {
        for (uint32_t i = 0; i < 256; ++i) {
            const uint32_t previous = tables.slices[k - 1][i];
            tables.slices[k][i] = tables.slices[0][previous & 0xFF] ^ (previous >> 8);
        }
    }
    return tables;
}

constexpr Tables kTables = MakeTables();
static_assert(kTables.slices[0][1] == 0x77073096u && kTables.slices[0][255] == 0x2D02EF8Du, "CRC-32 table");

inline uint32_t Step(uint32_t reg, uint8_t byte) { return kTables.slices[0][(reg ^ byte) & 0xFF] ^ (reg >> 8); }

// Eight bytes at once: the register folds into the first four.
inline uint32_t Step8(uint32_t reg, const uint8_t* p) {
    const uint32_t low = reg ^ (uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
    const uint32_t high = uint32_t(p[4]) | uint32_t(p[5]) << 8 | uint32_t(p[6]) << 16 | uint32_t(p[7]) << 24;
    return kTables.slices[7][low & 0xFF] ^ kTables.slices[6][(low >> 8) & 0xFF] ^
           kTables.slices[5][(low >> 16) & 0xFF] ^ kTables.slices[4][low >> 24] ^
           kTables.slices[3][high & 0xFF] ^ kTables.slices[2][(high >> 8) & 0xFF] ^
           kTables.slices[1][(high >> 16) & 0xFF] ^ kTables.slices[0][high >> 24];
}

}  // namespace

void CRC32::BuildTable() {}

uint32_t CRC32::Compute(uint32_t length, const void* bytes, uint32_t crc) {
    if (length == 0 || bytes == nullptr) return crc;
    // From here on zlib's setup pays for itself.
    constexpr uint32_t kShortLength = 256;
    if (length >= kShortLength) return static_cast<uint32_t>(crc32_z(crc, static_cast<const Bytef*>(bytes), length));
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    uint32_t reg = ~crc;
    // The odd bytes first, then the body eight at a time.
    for (uint32_t head = length % 8; head > 0; --head) reg = Step(reg, *p++);
    for (uint32_t turns = length / 8; turns > 0; --turns) {
        reg = Step8(reg, p);
        p += 8;
    }
    return ~reg;
}

uint32_t CRC32::ComputeText(const char* text, uint32_t crc) {
    if (text == nullptr) return crc;
    return Compute(static_cast<uint32_t>(std::strlen(text)), text, crc);
}

}  // namespace EngineCore
}  // namespace Nalvora
