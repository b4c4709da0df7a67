// Software decoders of block-compressed texture data (PVRTC, ETC1) into plain 8-bit pixels, for images whose
// blocks the graphic device cannot take.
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

// ETC1: 8-byte blocks of 4 × 4 texels in row order, ceil(width / 4) blocks per block row, each decoded by
// ImageUtils::DecodeETC1Block.
//
// Decodes width × height texels into one 32-bit word per pixel, 0xAARRGGBB with alpha 255, top row first.
// Width and height must be positive multiples of 4. Answers the bytes the image takes (width × height / 2);
// 0, with nothing written, for null buffers, other sizes or data shorter than that.
uint32_t DecodeETC1Blocks(const uint8_t* data, uint32_t byteCount, int32_t width, int32_t height, uint32_t* output);
// Decodes width × height texels into 4 bytes R, G, B, 255 per pixel, top row first. A side below 4 takes the
// top or left part of one block row or column; a side of 4 or more must be a multiple of 4. Answers the bytes
// the image takes (max(width, 4) × max(height, 4) / 2); 0, with nothing written, for null buffers, other sizes
// or data shorter than that.
uint32_t DecompressETC1(const uint8_t* data, uint32_t byteCount, int32_t width, int32_t height, uint8_t* output);

}  // namespace EngineCore
}  // namespace Nalvora
