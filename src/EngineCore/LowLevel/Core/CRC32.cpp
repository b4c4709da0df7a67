// CRC-32 by one 256-entry table, the body eight bytes per loop turn.
#include "EngineCore/LowLevel/Core/CRC32.h"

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

struct Table {
    uint32_t entries[256];
};

constexpr Table MakeTable() {
    Table table{};
    for (uint32_t i = 0; i < 256; ++i) table.entries[i] = TableEntry(i);
    return table;
}

constexpr Table kTable = MakeTable();
static_assert(kTable.entries[1] == 0x77073096u && kTable.entries[255] == 0x2D02EF8Du, "CRC-32 table");

inline uint32_t Step(uint32_t reg, uint8_t byte) { return kTable.entries[(reg ^ byte) & 0xFF] ^ (reg >> 8); }

}  // namespace

void CRC32::BuildTable() {}

uint32_t CRC32::Compute(uint32_t length, const void* bytes, uint32_t crc) {
    if (length == 0 || bytes == nullptr) return crc;
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    uint32_t reg = ~crc;
    // The odd bytes first, then the body eight at a time.
    for (uint32_t head = length % 8; head > 0; --head) reg = Step(reg, *p++);
    for (uint32_t turns = length / 8; turns > 0; --turns) {
        reg = Step(reg, p[0]);
        reg = Step(reg, p[1]);
        reg = Step(reg, p[2]);
        reg = Step(reg, p[3]);
        reg = Step(reg, p[4]);
        reg = Step(reg, p[5]);
        reg = Step(reg, p[6]);
        reg = Step(reg, p[7]);
        p += 8;
    }
    return ~reg;
}

uint32_t CRC32::ComputeText(const char* text, uint32_t crc) {
    if (text == nullptr) return crc;
    uint32_t reg = ~crc;
    for (const uint8_t* p = reinterpret_cast<const uint8_t*>(text); *p != 0; ++p) reg = Step(reg, *p);
    return ~reg;
}

}  // namespace EngineCore
}  // namespace Nalvora
