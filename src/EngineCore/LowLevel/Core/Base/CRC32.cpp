// CRC-32 through zlib's crc32_z, which computes this very function (same polynomial, preset and final
// inversion, same chaining) with its braided multi-byte tables.
#include "EngineCore/LowLevel/Core/Base/CRC32.h"

#include <zlib.h>

#include <cstring>

namespace Nalvora {
namespace EngineCore {

void CRC32::BuildTable() {}

uint32_t CRC32::Compute(uint32_t length, const void* bytes, uint32_t crc) {
    if (length == 0 || bytes == nullptr) return crc;
    return static_cast<uint32_t>(crc32_z(crc, static_cast<const Bytef*>(bytes), length));
}

uint32_t CRC32::ComputeText(const char* text, uint32_t crc) {
    if (text == nullptr) return crc;
    return Compute(static_cast<uint32_t>(std::strlen(text)), text, crc);
}

}  // namespace EngineCore
}  // namespace Nalvora
