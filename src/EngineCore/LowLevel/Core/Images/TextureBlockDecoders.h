// Software decoders of block-compressed texture data into plain RGBA8 pixels, for images whose blocks the
// graphic device cannot take.
//
// Free functions without state: any thread, on distinct buffers. They allocate nothing and read only inside
// the byte count they are given.
#pragma once

#include <cstdint>

namespace Nalvora {
namespace EngineCore {

// True when exactly one bit of the value is set (false for 0).
bool IsPowerOfTwo(uint32_t value);

// Decodes a whole PVRTC image (4 bpp when twoBitsPerPixel is false) into width × height pixels of 4 bytes R,
// G, B, A, top row first, no gap between rows. The image wraps at its edges, as the format interpolates
// across them. The data is max(2, width / block width) × max(2, height / 4) blocks of 8 bytes, the block
// width being 8 texels at 2 bpp and 4 at 4 bpp. False, with nothing written, for null buffers, a width or
// height that is not a power of two (0 and negative sizes included), or data shorter than its blocks.
bool DecompressPVRTC(const uint8_t* data, uint32_t byteCount, bool twoBitsPerPixel, int32_t width, int32_t height,
                     uint8_t* output);

}  // namespace EngineCore
}  // namespace Nalvora
