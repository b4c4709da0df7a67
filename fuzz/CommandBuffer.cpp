// Reads every field kind from arbitrary bytes through a CommandBuffer, in an order the input chooses.
#include "EngineCore/LowLevel/Core/Base/Buffer.h"

#include <cstddef>
#include <cstdint>

using namespace Nalvora::EngineCore;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > 0xFFFFFF) return 0;
    CommandBuffer buffer;
    if (!buffer.AddData(static_cast<uint32_t>(size), data)) return 0;
    uint8_t op = 0;
    // Each turn uses up at least the op byte, so the loop ends when the buffer runs out.
    while (buffer.ReadUInt8(op)) {
        uint8_t b; uint16_t s; uint32_t u; float f;
        uint8_t scratch[64];
        switch (op % 6) {
        case 0: buffer.ReadUInt8(b); break;
        case 1: buffer.ReadUInt16(s); break;
        case 2: buffer.ReadUInt32(u); break;
        case 3: buffer.ReadFloat(f); break;
        // The length comes from op itself and stays below 64: op 10 asks for 10 bytes, op 64 for
        // none.
        case 4: buffer.ReadData(op % sizeof(scratch), scratch); break;
        // Asks to skip up to 127 bytes, perhaps past the end; u is used only if its read
        // succeeded.
        default: if (buffer.ReadUInt32(u)) buffer.Skip(u % 128); break;
        }
    }
    return 0;
}
