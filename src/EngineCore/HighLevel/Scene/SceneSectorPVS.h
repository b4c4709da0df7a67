// One sector's row of the potentially visible set: bit j (bit j mod 8 of byte j / 8) tells whether sector j
// may be seen from the sector that owns the row.
//
// Memory contract: the row is one Memory::Alloc of ceil(n / 8) bytes (general tag) made by Allocate for a
// tree of n sectors, kept with its byte length, and freed by Free, by the next Allocate and by the
// destructor. A row is owned by exactly one sector, so it is neither copied nor assigned; the bytes survive
// being moved bitwise (the sector array relocates them so). Main thread only.
#pragma once

#include <cstdint>

namespace Nalvora {
namespace EngineCore {

class SceneSectorPVS {
public:
    // Trees of fewer sectors than this get no row.
    static constexpr uint32_t kMinSectorCount = 8;

    SceneSectorPVS() : m_bits(nullptr), m_byteCount(0) {}
    ~SceneSectorPVS() { Free(); }
    SceneSectorPVS(const SceneSectorPVS&) = delete;
    SceneSectorPVS& operator=(const SceneSectorPVS&) = delete;

    // Frees any row, then makes a zeroed row of ceil(n / 8) bytes for n sectors. False, with no row, for
    // fewer than kMinSectorCount sectors or when memory runs out.
    bool Allocate(uint32_t sectorCount);
    // Frees the row; nothing without one.
    void Free();

    // Sets or clears the bit of the sector; nothing without a row or for an index past the row.
    void SetBit(uint32_t sector, bool visible);
    // The bit of the sector; false without a row or for an index past the row.
    bool GetBit(uint32_t sector) const {
        return m_bits != nullptr && sector / 8 < m_byteCount && (m_bits[sector / 8] >> (sector % 8)) & 1u;
    }

    bool HasRow() const { return m_bits != nullptr; }
    // The row's bytes (null without a row) and their count (0 without a row).
    uint8_t* GetBytes() { return m_bits; }
    const uint8_t* GetBytes() const { return m_bits; }
    uint32_t GetByteCount() const { return m_byteCount; }

    // Bytes of the row of a tree of n sectors: ceil(n / 8).
    static uint32_t GetRowByteCount(uint32_t sectorCount) { return sectorCount / 8 + (sectorCount % 8 != 0); }

private:
    uint8_t* m_bits;
    uint32_t m_byteCount;
};

}  // namespace EngineCore
}  // namespace Nalvora
