// The standard CRC-32 (reflected polynomial 0x04C11DB7, preset and result inverted): the engine's checksum
// of data and its 32-bit key of names. Results equal zlib's crc32 for the same bytes and initial value (zlib
// computes the longer ranges). Stateless and callable from any thread; the tables are constant.
#pragma once

#include <cstdint>

namespace Nalvora {
namespace EngineCore {

class CRC32 {
public:
    // Start-up entry kept for the kernel's global set-ups: the tables are constant, so it does no work and
    // may be called any number of times, from any thread.
    static void BuildTable();

    // CRC of `length` bytes continued from `crc` (0 starts a new checksum; feeding a result back in chains
    // ranges). Length 0 or null bytes return crc unchanged.
    static uint32_t Compute(uint32_t length, const void* bytes, uint32_t crc = 0);
    // CRC of the text up to its first zero byte, continued from crc; null is the empty text. The engine's
    // name key is ComputeText(name, 0).
    static uint32_t ComputeText(const char* text, uint32_t crc = 0);
};

}  // namespace EngineCore
}  // namespace Nalvora
