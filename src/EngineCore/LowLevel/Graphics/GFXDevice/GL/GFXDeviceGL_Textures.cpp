// The OpenGL driver's textures: 2D and rectangle textures with their mip levels and the pixel-unpack buffers of
// dynamic ones, their updates, volume and cube textures, and the device's lists of live texture names.
//
// The texture operations leave texture unit 0 active and the last texture bound to its target. Pixels arrive packed
// without row padding, so every upload sets an unpack alignment of 1. Level sizes and offsets through a mip chain
// are 64-bit figures. GL errors are not queried.
#include <cstring>

#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceState.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GL/GFXDeviceGL_EntryPoints.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceDetail.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXTextureFormat.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Textures are created in one pattern: sizes and capabilities are checked, a GL name is generated
// and entered in one of the device's shared lists, and the levels are uploaded from unit 0. For
// 2D, rectangle and cube textures a table row chosen by the format pair steers the upload; volume
// textures take a single fixed pair. A failure after the name exists goes through the matching
// destroy function, so the list and the caller's slot never keep a dead name. Updates find a
// texture by its bare name, so the caller passes back the format, state flags and upload buffer
// that belong to it.
constexpr uint32_t kAnySource = 0xFFFFFFFFu;
// As the level of an update this writes level 0 and, where the driver can, has GL rebuild the
// smaller levels from it.
constexpr int32_t kRegenerateLevel = -1;
constexpr uint64_t kMaxGLSize = 0x7FFFFFFF;  // GLsizei

// How a creation row's pixels reach GL.
enum UploadKind : uint8_t {
    kUploadPlain,             // glTexImage2D of plain pixels
    kUploadCompressed,        // glCompressedTexImage2DARB of ready S3TC blocks
    // Shares the glTexImage2D path with plain pixels; the row's size still describes the
    // uncompressed source, not the blocks the driver makes.
    kUploadDriverCompressed,  // glTexImage2D of plain pixels into a compressed internal format
    kUploadDepth,             // glTexImage2D without pixels; needs depth textures
};

// The byte size of one level of w x h: bytes per pixel, or the S3TC block size per 4 x 4 block.
enum LevelSize : uint8_t {
    // The values of the first four entries are the byte counts themselves, because LevelByteSize
    // multiplies by them.
    kLevelBytes1 = 1,
    kLevelBytes2 = 2,
    kLevelBytes3 = 3,
    kLevelBytes4 = 4,
    // From here the values merely count on (5 and 6) and are not sizes, so each block entry needs
    // its own case in LevelByteSize.
    kLevelBlocks8,
    kLevelBlocks16,
};

// One accepted pairing of a texture's format with the format of the pixels supplied for it, and
// how GL is to be told about it.
struct CreationRow {
    uint32_t format;
    uint32_t source;  // kAnySource: whatever the caller names
    GLenum internalFormat;
    // 0 in the rows of ready blocks, as the compressed upload takes neither a pixel format nor a
    // type.
    GLenum pixelFormat;
    GLenum pixelType;
    UploadKind kind;
    // Measures the caller's data, not the texture's storage: it sets how far the upload steps
    // through the pixel block after each level.
    LevelSize size;
    bool cube;  // cube textures accept the pair too
};

// A pair without a row makes creation fail. The DXT formats have two rows each, one for ready
// blocks and one for plain pixels the driver compresses. A format added here can be created but
// not updated until FindUpdateFormat knows it too, as is the case for R5G6B5 and RGBA4444.
const CreationRow kCreationRows[] = {
    {kGFXTextureFormatRGB8, kGFXTextureFormatRGB8, GL_RGB, GL_RGB, GL_UNSIGNED_BYTE, kUploadPlain, kLevelBytes3, true},
    {kGFXTextureFormatRGBA8, kGFXTextureFormatRGBA8, GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE, kUploadPlain, kLevelBytes4,
     true},
    {kGFXTextureFormatBGRA8, kGFXTextureFormatBGRA8, GL_RGBA, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, kUploadPlain,
     kLevelBytes4, false},
    {kGFXTextureFormatDXT1, kGFXTextureFormatDXT1, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 0, 0, kUploadCompressed,
     kLevelBlocks8, true},
    {kGFXTextureFormatDXT1, kGFXTextureFormatRGB8, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, GL_RGB, GL_UNSIGNED_BYTE,
     kUploadDriverCompressed, kLevelBytes3, true},
    {kGFXTextureFormatDXT3, kGFXTextureFormatDXT3, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0, kUploadCompressed,
     kLevelBlocks16, true},
    {kGFXTextureFormatDXT3, kGFXTextureFormatRGBA8, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, GL_RGBA, GL_UNSIGNED_BYTE,
     kUploadDriverCompressed, kLevelBytes4, true},
    {kGFXTextureFormatDXT5, kGFXTextureFormatDXT5, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0, kUploadCompressed,
     kLevelBlocks16, true},
    {kGFXTextureFormatDXT5, kGFXTextureFormatRGBA8, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, GL_RGBA, GL_UNSIGNED_BYTE,
     kUploadDriverCompressed, kLevelBytes4, true},
    {kGFXTextureFormatDepth32, kAnySource, GL_DEPTH_COMPONENT32, GL_DEPTH_COMPONENT, GL_UNSIGNED_BYTE, kUploadDepth,
     kLevelBytes4, true},
    {kGFXTextureFormatDepth24, kAnySource, GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_BYTE, kUploadDepth,
     kLevelBytes3, true},
    {kGFXTextureFormatDepth16, kAnySource, GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, kUploadDepth,
     kLevelBytes2, true},
    {kGFXTextureFormatR5G6B5, kGFXTextureFormatR5G6B5, GL_RGB, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, kUploadPlain,
     kLevelBytes2, false},
    {kGFXTextureFormatRGBA4444, kGFXTextureFormatRGBA4444, GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, kUploadPlain,
     kLevelBytes2, false},
    {kGFXTextureFormatL8A8, kGFXTextureFormatL8A8, GL_LUMINANCE_ALPHA, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE,
     kUploadPlain, kLevelBytes2, false},
    {kGFXTextureFormatL8, kGFXTextureFormatL8, GL_LUMINANCE, GL_LUMINANCE, GL_UNSIGNED_BYTE, kUploadPlain,
     kLevelBytes1, false},
    {kGFXTextureFormatA8, kGFXTextureFormatA8, GL_ALPHA, GL_ALPHA, GL_UNSIGNED_BYTE, kUploadPlain, kLevelBytes1,
     false},
};

// The first matching row wins. With cube set, rows not marked for cube textures are passed over,
// so BGRA8 is found for a 2D texture but gives null for a cube.
const CreationRow* FindCreationRow(uint32_t format, uint32_t source, bool cube) {
    for (const CreationRow& row : kCreationRows) {
        if (row.format == format && (row.source == source || row.source == kAnySource) && (row.cube || !cube)) {
            return &row;
        }
    }
    return nullptr;
}

// Sides are rounded up to whole 4 x 4 blocks: 10 x 6 gives 3 * 2 = 6 blocks, 48 bytes in DXT1,
// while the same level in RGB8 takes 10 * 6 * 3 = 180. A 1 x 1 level still occupies one full
// block.
uint64_t LevelByteSize(LevelSize size, uint32_t width, uint32_t height) {
    // Widened before the addition and the product, so neither can wrap at 32 bits.
    const uint64_t blocks = ((static_cast<uint64_t>(width) + 3) >> 2) * ((static_cast<uint64_t>(height) + 3) >> 2);
    switch (size) {
        case kLevelBlocks8: return blocks * 8;
        case kLevelBlocks16: return blocks * 16;
        default: return static_cast<uint64_t>(width) * height * size;
    }
}

// Pixel format and type of the sub-image updates, and the bytes per pixel their pixel-unpack buffers hold.
struct UpdateFormat {
    GLenum pixelFormat;
    GLenum pixelType;
    // Must agree with the format and type beside it, since it decides how many bytes are copied
    // from the caller into the upload buffer.
    uint32_t bytesPerPixel;
};
// Leaves out untouched when it answers false, so the result must be tested before out is read.
// Compressed, depth and packed 16-bit formats are refused.
bool FindUpdateFormat(uint32_t format, UpdateFormat& out) {
    switch (format) {
        case kGFXTextureFormatRGB8: out = {GL_RGB, GL_UNSIGNED_BYTE, 3}; return true;
        case kGFXTextureFormatRGBA8: out = {GL_RGBA, GL_UNSIGNED_BYTE, 4}; return true;
        case kGFXTextureFormatBGRA8: out = {GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, 4}; return true;
        case kGFXTextureFormatL8A8: out = {GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, 2}; return true;
        case kGFXTextureFormatL8: out = {GL_LUMINANCE, GL_UNSIGNED_BYTE, 1}; return true;
        case kGFXTextureFormatA8: out = {GL_ALPHA, GL_UNSIGNED_BYTE, 1}; return true;
        default: return false;
    }
}

// Subtracting 1 flips the lowest set bit and those below it, so only a single-bit value leaves
// nothing: 64 & 63 is 0, but 96 & 95 is 64. Zero would pass that test and is excluded first.
bool IsPowerOfTwo(uint32_t value) { return value != 0 && (value & (value - 1)) == 0; }

// Levels beyond the 1 x 1 level are not part of a chain: a larger count is cut there.
uint32_t ChainLength(uint32_t width, uint32_t height, uint32_t mipCount) {
    // The longer side decides the length: 256 x 64 halves eight times to reach 1, giving 9 levels,
    // so a mipCount of 12 becomes 9 and one of 3 stays 3.
    uint32_t side = width > height ? width : height;
    uint32_t levels = 1;
    while (side > 1) {
        side >>= 1;
        ++levels;
    }
    return mipCount < levels ? mipCount : levels;
}

// Uploads the levels of one target from the pixel block (levels one after the other); false when a level cannot
// be described to GL.
bool UploadLevels(GLenum target, const CreationRow& row, uint32_t width, uint32_t height, uint32_t mipCount,
                  const uint8_t* pixels) {
    // Runs over the whole chain: RGB8 levels with sides 4, 2 and 1 start at bytes 0, 48 and 60,
    // and the caller's block must hold all 63.
    uint64_t offset = 0;
    for (uint32_t level = 0; level < mipCount; ++level) {
        const uint32_t w = GetMipLevelSide(width, level);
        const uint32_t h = GetMipLevelSide(height, level);
        const uint64_t size = LevelByteSize(row.size, w, h);
        // A null pointer is passed on as null rather than offset, which makes glTexImage2D
        // allocate the level with undefined contents.
        const uint8_t* data = row.kind == kUploadDepth || pixels == nullptr ? nullptr : pixels + offset;
        if (row.kind == kUploadCompressed) {
            // The size is checked before it is narrowed to GLsizei: 65536 x 32768 in DXT5 is 2^31
            // bytes, one too many. Levels already uploaded stay in the texture, so the caller has
            // to destroy it on false.
            if (size > kMaxGLSize || g_gl.glCompressedTexImage2DARB == nullptr) return false;
            g_gl.glCompressedTexImage2DARB(target, static_cast<GLint>(level), row.internalFormat,
                                           static_cast<GLsizei>(w), static_cast<GLsizei>(h), 0,
                                           static_cast<GLsizei>(size), data);
        } else {
            g_gl.glTexImage2D(target, static_cast<GLint>(level), static_cast<GLint>(row.internalFormat),
                              static_cast<GLsizei>(w), static_cast<GLsizei>(h), 0, row.pixelFormat, row.pixelType,
                              data);
        }
        offset += size;
    }
    return true;
}

// Without multitexture there is just one unit, and nothing to select.
void SelectUnit0(const GFXDeviceCaps& caps) {
    if (caps.hasMultitexture && g_gl.glActiveTextureARB != nullptr) g_gl.glActiveTextureARB(GL_TEXTURE0_ARB);
}

// The six cube faces in upload order: +X, -X, +Y, -Y, +Z, -Z.
const GLenum kCubeFaces[6] = {
    GL_TEXTURE_CUBE_MAP_POSITIVE_X_ARB, GL_TEXTURE_CUBE_MAP_NEGATIVE_X_ARB, GL_TEXTURE_CUBE_MAP_POSITIVE_Y_ARB,
    GL_TEXTURE_CUBE_MAP_NEGATIVE_Y_ARB, GL_TEXTURE_CUBE_MAP_POSITIVE_Z_ARB, GL_TEXTURE_CUBE_MAP_NEGATIVE_Z_ARB,
};

}  // namespace

// --- 2D and rectangle textures ---

bool GFXDevice::Detail::CreateTexture_GL(GFXDevice& device, uint32_t* nameSlot, uint32_t format, uint32_t width,
                                         uint32_t height, uint32_t mipCount, uint32_t usage, uint32_t /*creationFlags*/,
                                         const void* pixels, uint32_t sourceFormat, uint32_t* pixelUnpackSlot,
                                         uint32_t* /*thirdSlot*/, uint32_t borderColor) {
    // These checks come before the first GL call, so a refusal here leaves the caller's slots as
    // they were.
    if (nameSlot == nullptr || width == 0 || height == 0 || mipCount == 0) return false;
    if (mipCount > 1 && !device.m_caps.hasMipmaps) return false;
    GLenum target;
    // Both sides must be powers of two for the 2D target: 256 x 64 goes there, 640 x 480 to the
    // rectangle target. UpdateTexture_GL repeats the choice from a state flag, so the two have to
    // agree.
    if (IsPowerOfTwo(width) && IsPowerOfTwo(height)) {
        if (width > device.m_caps.maxTextureSize || height > device.m_caps.maxTextureSize) return false;
        target = GL_TEXTURE_2D;
    } else {
        if (!device.m_caps.hasRectangleTextures) return false;
        if (width > device.m_caps.maxRectangleTextureSize || height > device.m_caps.maxRectangleTextureSize)
            return false;
        target = GL_TEXTURE_RECTANGLE_ARB;
    }

    g_gl.glGenTextures(1, nameSlot);
    if (*nameSlot == 0) return false;
    // Listed as soon as it exists, so that the failure paths below can undo everything through
    // DestroyTexture_GL.
    device.m_shared.gpuTextures.AddUnique(*nameSlot);
    SelectUnit0(device.m_caps);
    // The first bind fixes the name's target for its lifetime; GL refuses to bind it to another
    // one later.
    g_gl.glBindTexture(target, *nameSlot);

    const CreationRow* row = FindCreationRow(format, sourceFormat, false);
    if (row == nullptr || (row->kind == kUploadDepth && !device.m_caps.hasDepthTextures)) {
        // This also deletes a buffer named in pixelUnpackSlot, so a slot that is passed must hold
        // 0 or a buffer this texture owns, not an uninitialised value.
        DestroyTexture_GL(device, nameSlot, pixelUnpackSlot);
        return false;
    }
    // GL's default of 4 would skip bytes between rows: an RGB8 row 5 pixels wide is 15 bytes, and
    // GL would look for the next one at 16.
    g_gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const uint32_t levels = ChainLength(width, height, mipCount);
    if (!UploadLevels(target, *row, width, height, levels, static_cast<const uint8_t*>(pixels))) {
        DestroyTexture_GL(device, nameSlot, pixelUnpackSlot);
        return false;
    }

    // GL's default minifying filter reads mip levels, which would leave a texture with one level
    // incomplete and unusable for sampling.
    g_gl.glTexParameteri(target, GL_TEXTURE_MIN_FILTER, levels > 1 ? GL_NEAREST_MIPMAP_NEAREST : GL_NEAREST);
    g_gl.glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // Rectangle textures do not repeat (GL refuses the mode there); they keep their clamping default.
    if (target == GL_TEXTURE_2D) {
        g_gl.glTexParameteri(target, GL_TEXTURE_WRAP_S, GL_REPEAT);
        g_gl.glTexParameteri(target, GL_TEXTURE_WRAP_T, GL_REPEAT);
    }
    // Packed with red in the top byte and alpha in the lowest: 0xFF000080 becomes 1, 0, 0 and
    // about 0.502. A value of 0 can be skipped, because transparent black is GL's default border.
    if (borderColor != 0) {
        constexpr float kByteToFloat = 1.0f / 255.0f;
        const GLfloat border[4] = {static_cast<GLfloat>(borderColor >> 24) * kByteToFloat,
                                   static_cast<GLfloat>((borderColor >> 16) & 0xFF) * kByteToFloat,
                                   static_cast<GLfloat>((borderColor >> 8) & 0xFF) * kByteToFloat,
                                   static_cast<GLfloat>(borderColor & 0xFF) * kByteToFloat};
        g_gl.glTexParameterfv(target, GL_TEXTURE_BORDER_COLOR, border);
    }

    // A dynamic texture's upload buffer; without one its updates go straight from the caller's pixels.
    if (usage == kGFXTextureUsageDynamic && device.m_caps.hasPixelBufferObjects && pixelUnpackSlot != nullptr &&
        g_gl.glGenBuffersARB != nullptr) {
        // A buffer that cannot be generated does not fail the creation; the slot stays 0 and
        // updates take the direct path.
        g_gl.glGenBuffersARB(1, pixelUnpackSlot);
        if (*pixelUnpackSlot != 0) {
            // Stays 0 for other source formats. That does not limit updates, since each one sizes
            // the buffer again for its own rectangle.
            uint64_t bytes = 0;
            if (sourceFormat == kGFXTextureFormatRGB8 || sourceFormat == kGFXTextureFormatBGR8) {
                bytes = static_cast<uint64_t>(width) * height * 3;
            } else if (sourceFormat == kGFXTextureFormatRGBA8 || sourceFormat == kGFXTextureFormatBGRA8) {
                bytes = static_cast<uint64_t>(width) * height * 4;
            }
            g_gl.glBindBufferARB(GL_PIXEL_UNPACK_BUFFER_ARB, *pixelUnpackSlot);
            g_gl.glBufferDataARB(GL_PIXEL_UNPACK_BUFFER_ARB, static_cast<GLsizeiptrARB>(bytes), nullptr,
                                 GL_STREAM_DRAW_ARB);
            // While a buffer is bound here, GL reads the pixel pointer of any upload as an offset
            // into it, so leaving it bound would break later uploads from memory.
            g_gl.glBindBufferARB(GL_PIXEL_UNPACK_BUFFER_ARB, 0);
        }
    }
    return true;
}

// Replaces a rectangle of one level, through the upload buffer if possible. A name of 0 counts as
// done and answers true; an unsupported format, null pixels or a level below -1 answers false
// before GL state is touched.
bool GFXDevice::Detail::UpdateTexture_GL(GFXDevice& device, uint32_t name, int32_t level, uint32_t x, uint32_t y,
                                         uint32_t width, uint32_t height, uint32_t stateFlags, const void* pixels,
                                         uint32_t format, uint32_t pixelUnpackBuffer) {
    if (name == 0) return true;
    UpdateFormat update;
    if (level < kRegenerateLevel || pixels == nullptr || !FindUpdateFormat(format, update)) return false;
    const bool regenerate = level == kRegenerateLevel;
    const GLint glLevel = regenerate ? 0 : level;
    // The texture lives on the target its creation chose: the rectangle target when a side is not a power of two.
    const GLenum target =
        (stateFlags & kGFXTextureStateNonPowerOfTwo) != 0 ? GL_TEXTURE_RECTANGLE_ARB : GL_TEXTURE_2D;
    SelectUnit0(device.m_caps);
    g_gl.glBindTexture(target, name);
    // Switched off again at the end whatever its state was before, so a caller that needs the
    // target enabled on unit 0 must enable it again.
    g_gl.glEnable(target);

    // Through the pixel-unpack buffer when the texture has one and it can be filled; otherwise (no buffer, a
    // mapping the driver refuses or loses) straight from the caller's pixels, never from stale buffer bytes.
    const void* source = pixels;
    bool throughBuffer = false;
    if (pixelUnpackBuffer != 0 && g_gl.glBindBufferARB != nullptr && g_gl.glMapBufferARB != nullptr &&
        g_gl.glUnmapBufferARB != nullptr) {
        // Covers just the updated rectangle, tightly packed: 64 x 32 in RGBA8 is 8192 bytes, and
        // pixels must supply them all.
        const uint64_t bytes = static_cast<uint64_t>(width) * height * update.bytesPerPixel;
        g_gl.glBindBufferARB(GL_PIXEL_UNPACK_BUFFER_ARB, pixelUnpackBuffer);
        // Giving the buffer new storage detaches the old one, so mapping need not wait for a
        // transfer from the previous update.
        g_gl.glBufferDataARB(GL_PIXEL_UNPACK_BUFFER_ARB, static_cast<GLsizeiptrARB>(bytes), nullptr,
                             GL_STREAM_DRAW_ARB);
        if (void* mapping = g_gl.glMapBufferARB(GL_PIXEL_UNPACK_BUFFER_ARB, GL_WRITE_ONLY_ARB)) {
            std::memcpy(mapping, pixels, static_cast<size_t>(bytes));
            // GL answers false when the buffer's contents were lost while it was mapped; the copy
            // is then not used.
            throughBuffer = g_gl.glUnmapBufferARB(GL_PIXEL_UNPACK_BUFFER_ARB) == GL_TRUE;
        }
        if (throughBuffer) {
            source = nullptr;  // offset 0 of the bound buffer
        } else {
            // Needed before the direct upload, or GL would take the caller's pointer for an offset
            // into this buffer.
            g_gl.glBindBufferARB(GL_PIXEL_UNPACK_BUFFER_ARB, 0);
        }
    }

    // Rectangle textures have no mip levels to rebuild. Where automatic generation is not
    // available, only level 0 changes and the smaller levels keep their old image.
    const bool generate = regenerate && device.m_caps.hasAutoMipmapGeneration && target == GL_TEXTURE_2D;
    // Has to be set before the upload, because it is the change to level 0 that triggers the
    // rebuild.
    if (generate) g_gl.glTexParameteri(target, GL_GENERATE_MIPMAP, GL_TRUE);
    g_gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    g_gl.glTexSubImage2D(target, glLevel, static_cast<GLint>(x), static_cast<GLint>(y), static_cast<GLsizei>(width),
                         static_cast<GLsizei>(height), update.pixelFormat, update.pixelType, source);
    // Turned off again so that a later update naming level 0 does not overwrite the smaller
    // levels.
    if (generate) g_gl.glTexParameteri(target, GL_GENERATE_MIPMAP, GL_FALSE);
    if (throughBuffer) g_gl.glBindBufferARB(GL_PIXEL_UNPACK_BUFFER_ARB, 0);
    g_gl.glDisable(target);
    return true;
}

// Deletes the texture in the slot and its pixel-unpack buffer (slot may be null), drops the name from the list
// and zeroes the slots.
void GFXDevice::Detail::DeleteTextureName(Array<uint32_t>& list, uint32_t* nameSlot, uint32_t* pixelUnpackSlot) {
    // The buffer goes first and independently of the texture, so it is released even when the name
    // slot is null or holds 0.
    if (pixelUnpackSlot != nullptr && *pixelUnpackSlot != 0 && g_gl.glDeleteBuffersARB != nullptr) {
        g_gl.glDeleteBuffersARB(1, pixelUnpackSlot);
        *pixelUnpackSlot = 0;
    }
    // Together with the zeroed slots this makes a second call do nothing.
    if (nameSlot == nullptr || *nameSlot == 0) return;
    g_gl.glDeleteTextures(1, nameSlot);
    // Must come before the slot is cleared, as the name is what finds the list entry.
    RemoveGPUName(list, *nameSlot);
    *nameSlot = 0;
}

// Serves both 2D and rectangle textures, which share one list; GL deletes a texture by name
// without being told its target.
void GFXDevice::Detail::DestroyTexture_GL(GFXDevice& device, uint32_t* nameSlot, uint32_t* pixelUnpackSlot) {
    DeleteTextureName(device.m_shared.gpuTextures, nameSlot, pixelUnpackSlot);
}

// --- Volume textures ---

bool GFXDevice::Detail::CreateVolumeTexture_GL(GFXDevice& device, uint32_t* nameSlot, uint32_t format, uint32_t width,
                                               uint32_t height, uint32_t depth, uint32_t mipCount, uint32_t /*usage*/,
                                               uint32_t /*creationFlags*/, const void* pixels, uint32_t sourceFormat,
                                               uint32_t* pixelUnpackSlot, uint32_t* /*thirdSlot*/) {
    // A volume needs at least two slices; as with 2D textures, a refusal before the name is
    // generated leaves the slot alone.
    if (nameSlot == nullptr || width == 0 || height == 0 || depth < 2 || mipCount == 0) return false;
    if (mipCount > 1 && !device.m_caps.hasMipmaps) return false;
    if (!IsPowerOfTwo(width) || !IsPowerOfTwo(height)) return false;
    if (width > device.m_caps.maxVolumeTextureSize || height > device.m_caps.maxVolumeTextureSize) return false;
    g_gl.glGenTextures(1, nameSlot);
    if (*nameSlot == 0) return false;
    // Volume names have a list of their own, so they must be released by DestroyVolumeTexture_GL
    // and not by the 2D version.
    device.m_shared.gpuVolumeTextures.AddUnique(*nameSlot);
    SelectUnit0(device.m_caps);
    g_gl.glBindTexture(GL_TEXTURE_3D, *nameSlot);
    // RGB8 from RGB8 pixels is the one pair accepted. The test follows the listing of the name, so
    // a refusal has to destroy the texture.
    if (format != kGFXTextureFormatRGB8 || sourceFormat != kGFXTextureFormatRGB8 ||
        g_gl.glTexImage3DEXT == nullptr) {
        DestroyVolumeTexture_GL(device, nameSlot, pixelUnpackSlot);
        return false;
    }
    g_gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Slices lie one after the other without padding: 4 x 4 x 2 reads 96 bytes. Null pixels
    // allocate the volume with undefined contents.
    g_gl.glTexImage3DEXT(GL_TEXTURE_3D, 0, GL_RGB, static_cast<GLsizei>(width), static_cast<GLsizei>(height),
                         static_cast<GLsizei>(depth), 0, GL_RGB, GL_UNSIGNED_BYTE, pixels);
    return true;
}

void GFXDevice::Detail::DestroyVolumeTexture_GL(GFXDevice& device, uint32_t* nameSlot, uint32_t* pixelUnpackSlot) {
    DeleteTextureName(device.m_shared.gpuVolumeTextures, nameSlot, pixelUnpackSlot);
}

// --- Cube textures (every face receives the same pixels) ---

bool GFXDevice::Detail::CreateCubeTexture_GL(GFXDevice& device, uint32_t* nameSlot, uint32_t format, uint32_t size,
                                             uint32_t mipCount, const void* pixels, uint32_t sourceFormat) {
    if (nameSlot == nullptr || size == 0 || mipCount == 0) return false;
    if ((mipCount > 1 && !device.m_caps.hasMipmaps) || !device.m_caps.hasCubeTextures) return false;
    if (!IsPowerOfTwo(size) || size > device.m_caps.maxCubeTextureSize) return false;
    // From here on every exit has to disable the target again, the failures included.
    g_gl.glEnable(GL_TEXTURE_CUBE_MAP_ARB);
    g_gl.glGenTextures(1, nameSlot);
    if (*nameSlot == 0) {
        g_gl.glDisable(GL_TEXTURE_CUBE_MAP_ARB);
        return false;
    }
    device.m_shared.gpuCubeTextures.AddUnique(*nameSlot);
    SelectUnit0(device.m_caps);
    g_gl.glBindTexture(GL_TEXTURE_CUBE_MAP_ARB, *nameSlot);
    const CreationRow* row = FindCreationRow(format, sourceFormat, true);
    // The null test comes first and guards the row's use; depth rows also need the driver's depth
    // textures.
    bool uploaded = row != nullptr && (row->kind != kUploadDepth || device.m_caps.hasDepthTextures);
    if (uploaded) {
        g_gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        const uint32_t levels = ChainLength(size, size, mipCount);
        for (GLenum face : kCubeFaces) {
            // Each face starts again at the beginning of the pixel block, so the block holds one
            // face's chain, not six. After a failed face the remaining ones are skipped.
            uploaded = uploaded && UploadLevels(face, *row, size, size, levels, static_cast<const uint8_t*>(pixels));
        }
    }
    if (!uploaded) {
        g_gl.glDisable(GL_TEXTURE_CUBE_MAP_ARB);
        // Takes the name out of the cube list and zeroes the slot, so the caller sees no texture
        // after a failure.
        DestroyCubeTexture_GL(device, nameSlot);
        return false;
    }
    g_gl.glTexParameteri(GL_TEXTURE_CUBE_MAP_ARB, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    g_gl.glTexParameteri(GL_TEXTURE_CUBE_MAP_ARB, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    g_gl.glTexParameteri(GL_TEXTURE_CUBE_MAP_ARB, GL_TEXTURE_WRAP_S, GL_REPEAT);
    g_gl.glTexParameteri(GL_TEXTURE_CUBE_MAP_ARB, GL_TEXTURE_WRAP_T, GL_REPEAT);
    g_gl.glDisable(GL_TEXTURE_CUBE_MAP_ARB);
    return true;
}

// Writes the same rectangle into all six faces, straight from the caller's pixels with no upload
// buffer. The level goes to GL as given: -1 has no special meaning here, unlike in
// UpdateTexture_GL.
bool GFXDevice::Detail::UpdateCubeTexture_GL(GFXDevice& device, uint32_t name, uint32_t level, uint32_t x, uint32_t y,
                                             uint32_t width, uint32_t height, const void* pixels, uint32_t format) {
    if (name == 0) return true;
    SelectUnit0(device.m_caps);
    g_gl.glBindTexture(GL_TEXTURE_CUBE_MAP_ARB, name);
    g_gl.glEnable(GL_TEXTURE_CUBE_MAP_ARB);
    GLenum pixelFormat;
    if (format == kGFXTextureFormatRGB8) {
        pixelFormat = GL_RGB;
    } else if (format == kGFXTextureFormatRGBA8) {
        pixelFormat = GL_RGBA;
    } else {
        // The format is judged after the bind, so a refused update still leaves this texture bound
        // on unit 0.
        g_gl.glDisable(GL_TEXTURE_CUBE_MAP_ARB);
        return false;
    }
    g_gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (GLenum face : kCubeFaces) {
        g_gl.glTexSubImage2D(face, static_cast<GLint>(level), static_cast<GLint>(x), static_cast<GLint>(y),
                             static_cast<GLsizei>(width), static_cast<GLsizei>(height), pixelFormat, GL_UNSIGNED_BYTE,
                             pixels);
    }
    g_gl.glDisable(GL_TEXTURE_CUBE_MAP_ARB);
    return true;
}

// Cube textures are created without an upload buffer, hence the null slot.
void GFXDevice::Detail::DestroyCubeTexture_GL(GFXDevice& device, uint32_t* nameSlot) {
    DeleteTextureName(device.m_shared.gpuCubeTextures, nameSlot, nullptr);
}

}  // namespace EngineCore
}  // namespace Nalvora
