// Allocation and bit setting of a sector's visibility row.
#include "EngineCore/HighLevel/Scene/SceneSectorPVS.h"

#include <cstring>

#include "EngineCore/LowLevel/Core/Base/Memory.h"

namespace Nalvora {
namespace EngineCore {

// Keeps m_bits and m_byteCount in step, so that a row is either absent with a count of 0 or fully
// allocated; a failed Allocate leaves it absent, the former row included.
bool SceneSectorPVS::Allocate(uint32_t sectorCount) {
    Free();
    if (sectorCount < kMinSectorCount) return false;
    const uint32_t byteCount = GetRowByteCount(sectorCount);
    uint8_t* bits = static_cast<uint8_t*>(Memory::Alloc(byteCount, kMemoryTagNone, __FILE__, __LINE__));
    if (bits == nullptr) return false;
    std::memset(bits, 0, byteCount);
    m_bits = bits;
    m_byteCount = byteCount;
    return true;
}

void SceneSectorPVS::Free() {
    if (m_bits == nullptr) return;
    // Memory::Free takes the size of the allocation, so m_byteCount may be cleared only
    // afterwards.
    Memory::Free(m_bits, m_byteCount, kMemoryTagNone);
    m_bits = nullptr;
    m_byteCount = 0;
}

void SceneSectorPVS::SetBit(uint32_t sector, bool visible) {
    // The limit is in whole bytes: 10 sectors give 2 bytes, so index 15 is still accepted and 16
    // is ignored.
    if (m_bits == nullptr || sector / 8 >= m_byteCount) return;
    const uint8_t mask = static_cast<uint8_t>(1u << (sector % 8));
    if (visible) {
        m_bits[sector / 8] |= mask;
    } else {
        m_bits[sector / 8] &= static_cast<uint8_t>(~mask);
    }
}

}  // namespace EngineCore
}  // namespace Nalvora
