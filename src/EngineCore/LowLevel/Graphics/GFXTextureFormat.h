// The codes that name a texture's pixel layout (GFXTextureFormat) and its use (GFXTextureUsage), with the table
// of what each format holds: bytes per pixel, the level-0 memory figure, the bytes per pixel of its uncompressed
// form, whether the texture upload accepts it and whether it carries alpha.
//
// The table is constant data; every function may run on any thread.
#pragma once

#include <cstdint>

namespace Nalvora {
namespace EngineCore {

// How a texture is used: 0 static, 1 dynamic (updated from the processor, through a pixel-unpack buffer where
// the driver offers one), 2 render target (created without pixels), 3 render buffer (a depth target that is
// never sampled: the driver makes a render buffer instead of a texture).
enum GFXTextureUsage : uint8_t {
    kGFXTextureUsageStatic       = 0,
    kGFXTextureUsageDynamic      = 1,
    kGFXTextureUsageRenderTarget = 2,
    kGFXTextureUsageRenderBuffer = 3,
};

// A texture's pixel layout; the names give the byte order of one pixel in memory. Codes without a name below are
// still valid table rows (see GetTextureFormatInfo).
enum GFXTextureFormat : uint32_t {
    kGFXTextureFormatNone      = 0,
    kGFXTextureFormatRGB8      = 1,
    kGFXTextureFormatBGR8      = 2,
    kGFXTextureFormatRGBA8     = 3,
    kGFXTextureFormatRGBX8     = 4,   // the fourth byte is not alpha
    kGFXTextureFormatBGRA8     = 5,
    kGFXTextureFormatBGRX8     = 6,
    kGFXTextureFormatARGB8     = 7,
    kGFXTextureFormatXRGB8     = 8,
    kGFXTextureFormatABGR8     = 9,
    kGFXTextureFormatXBGR8     = 10,
    kGFXTextureFormatDXT1      = 11,
    kGFXTextureFormatDXT3      = 12,
    kGFXTextureFormatDXT5      = 13,
    kGFXTextureFormatDepth32   = 14,
    kGFXTextureFormatDepth24   = 15,
    kGFXTextureFormatDepth16   = 16,
    kGFXTextureFormatDepthLike = 17,  // 4 bytes per pixel, created like the depth formats
    kGFXTextureFormatPVRTC2RGB  = 18,
    kGFXTextureFormatPVRTC4RGB  = 19,
    kGFXTextureFormatPVRTC2RGBA = 20,
    kGFXTextureFormatPVRTC4RGBA = 21,
    kGFXTextureFormatR5G6B5    = 22,
    kGFXTextureFormatETC1      = 23,
    kGFXTextureFormatRGBA4444  = 27,  // one 16-bit value, red in the top four bits
    kGFXTextureFormatATCRGB    = 29,
    kGFXTextureFormatATCRGBA   = 30,
    kGFXTextureFormatL8A8      = 31,
    kGFXTextureFormatL8        = 32,
    kGFXTextureFormatA8        = 33,
    kGFXTextureFormatCount     = 42,  // codes from here on have no row: every column 0, false
};

// One row of the format table.
struct GFXTextureFormatInfo {
    uint8_t bytesPerPixel;              // what the texture's pixel accessors and upload read (0: compressed, none)
    uint8_t uncompressedBytesPerPixel;  // the uncompressed form that mip levels are generated in
    bool canUpload;                     // GFXTexture::Upload accepts the format
    bool hasAlpha;                      // the 2D draws blend such textures
};

// The row of a format code (an all-zero row for codes without one).
const GFXTextureFormatInfo& GetTextureFormatInfo(uint32_t format);

// The level-0 memory figure of a width x height texture: the memory count and processor copy size of the texture
// resource. For compressed formats this is not the byte size of their blocks (a 4 x 4 DXT1 level counts 6 bytes,
// its block has 8): the driver computes those itself. 64-bit, so no size of two 32-bit sides overflows.
uint64_t GetTextureFormatLevelMemorySize(uint32_t format, uint32_t width, uint32_t height);

// The bytes one width x height level of a format really holds: its blocks for the block-compressed formats (DXT,
// ETC1 and ATC 4 x 4 blocks, PVRTC with its least sizes), its pixels otherwise (the memory figure where a format
// has no bytes per pixel). What the driver reads for the level.
uint64_t GetTextureFormatLevelBytes(uint32_t format, uint32_t width, uint32_t height);
// The bytes of the first `levels` levels of a chain, the levels back to back.
uint64_t GetTextureFormatChainBytes(uint32_t format, uint32_t width, uint32_t height, uint32_t levels);

// A level's side in a mip chain: max(1, side >> level), for any level.
inline uint32_t GetMipLevelSide(uint32_t side, uint32_t level) {
    const uint32_t shifted = level >= 32 ? 0 : side >> level;
    return shifted == 0 ? 1 : shifted;
}

}  // namespace EngineCore
}  // namespace Nalvora
