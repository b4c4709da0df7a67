// The texture resource: its lifetime, the creators and their shared creation routine (size rules, conversion, DXT
// decoding, mip chain, driver objects, processor copy, graphic memory), pixel updates, the lost-context rebuild,
// and the load from the first candidate file a reader accepts.
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

#include <strings.h>
#include <unistd.h>

#include <cstring>
#include <new>

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Core/Images/ImageUtils.h"
#include "EngineCore/LowLevel/Core/Images/TextureFileFormats.h"
#include "EngineCore/LowLevel/Core/System/DateTime.h"
#include "EngineCore/LowLevel/Core/System/FileUtils.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceCaps.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// AllocateScratch and the creators compute sizes in 64 bits and compare them with this before
// narrowing, since the block allocator takes a 32-bit byte count.
constexpr uint64_t kMax32 = 0xFFFFFFFFu;
// Either bit is enough to make CreateWithFormat skip PreparePixels, so the pixels reach the driver
// as the caller laid them out.
constexpr uint32_t kRawPixelFlags = kGFXTextureCreationRawPixels | kGFXTextureCreationRawPixels2;
// One millisecond between the polls in Reset, so that waiting for a decode does not spin.
constexpr useconds_t kBackgroundLoadPollMicroseconds = 1000;

GFXDevice* Device() { return Kernel::GetInstance()->GetGraphicDevice(); }

// Without a device the creators still get caps to read a default format from; BeginCreation then
// refuses the null device. The fallback is static because a reference to it is returned.
const GFXDeviceCaps& CapsOf(const GFXDevice* device) {
    static const GFXDeviceCaps kNoCaps = GFXDeviceCaps();
    return device != nullptr ? device->GetCaps() : kNoCaps;
}

// A power of two shares no bit with its predecessor: 64 & 63 is 0, while 96 & 95 leaves 64. Zero
// would pass the bit test alone and is excluded first.
bool IsPowerOfTwo(uint32_t value) { return value != 0 && (value & (value - 1)) == 0; }

// Levels of a full chain along one side: log2 + 1 for a power of two, 1 for 0, 0 for any other side.
uint32_t LevelsOf(uint32_t side) {
    if (side == 0) return 1;
    if (!IsPowerOfTwo(side)) return 0;
    // The side is halved down to 1 and each halving adds a level: 256 takes 8 shifts and gives 9
    // levels, a side of 1 gives 1.
    uint32_t levels = 1;
    while (side > 1) {
        side >>= 1;
        ++levels;
    }
    return levels;
}

// Hands out a block that the caller releases with FreeSizedBlock. The pointer is nulled before the
// size check, so a refused size (zero, or beyond 32 bits) leaves nothing stale to free.
bool AllocateScratch(uint8_t** block, uint64_t bytes) {
    *block = nullptr;
    if (bytes == 0 || bytes > kMax32) return false;
    return AllocateSizedBlock(block, static_cast<uint32_t>(bytes), false, __FILE__, __LINE__, kMemoryTagTextures);
}

// What step the pixels need before the driver takes them.
enum PixelWork : uint8_t { kWorkNone, kWorkConvert, kWorkDXT1, kWorkDXT3, kWorkDXT5 };

// The format a texture of `format` gets on this device, and the work that brings the pixels there.
PixelWork ChooseDeviceFormat(const GFXDeviceCaps& caps, uint32_t format, uint32_t flags, bool powerOfTwo,
                             uint32_t& newFormat) {
    newFormat = format;
    const bool rgb = format == kGFXTextureFormatRGB8;
    if (caps.hasDXTCompression) {
        // With DXT support only plain RGB8 and RGBA8 are up for a change; DXT pixels and the other
        // formats go to the driver untouched.
        if (!rgb && format != kGFXTextureFormatRGBA8) return kWorkNone;
        // The flags are those of DriverCreationFlags, so a volume texture never gets here with the
        // compress bit. newFormat then names a DXT format while the pixels stay plain, which is
        // why source format and texture format are tracked apart from here on.
        if ((flags & kGFXTextureCreationCompress) != 0 && powerOfTwo && caps.compressTexturesOnUpload) {
            newFormat = rgb ? kGFXTextureFormatDXT1 : kGFXTextureFormatDXT5;
            return kWorkNone;  // the driver compresses the plain pixels
        }
        newFormat = rgb ? caps.defaultRGBFormat : caps.defaultRGBAFormat;
        return newFormat != format ? kWorkConvert : kWorkNone;
    }
    // Without DXT support the three DXT formats are decoded on the processor: DXT1 into the
    // device's RGB default, DXT3 and DXT5 into its RGBA default. Other formats pass through
    // unchanged.
    switch (format) {
        case kGFXTextureFormatRGB8:
            newFormat = caps.defaultRGBFormat;
            return newFormat != format ? kWorkConvert : kWorkNone;
        case kGFXTextureFormatRGBA8:
            newFormat = caps.defaultRGBAFormat;
            return newFormat != format ? kWorkConvert : kWorkNone;
        case kGFXTextureFormatDXT1: newFormat = caps.defaultRGBFormat; return kWorkDXT1;
        case kGFXTextureFormatDXT3: newFormat = caps.defaultRGBAFormat; return kWorkDXT3;
        case kGFXTextureFormatDXT5: newFormat = caps.defaultRGBAFormat; return kWorkDXT5;
        default: return kWorkNone;
    }
}

// Converts or decodes width x rows pixels (rows = height x depth) into the scratch.
bool RunPixelWork(PixelWork work, uint32_t width, uint32_t rows, const uint8_t* source, uint32_t sourceFormat,
                  uint8_t* scratch, uint32_t newFormat) {
    // Conversion runs pixel by pixel over full 32-bit sides, so the 16-bit limit below concerns
    // the DXT decoders alone.
    if (work == kWorkConvert) return ImageUtils::ConvertPixels(width, rows, source, sourceFormat, scratch, newFormat);
    // The decoders take 16-bit sides; the blocks are those of the whole image (the caller's contract).
    if (rows > 0xFFFF) return false;
    // The slices of a volume are treated as one tall image. 512 rows by 64 slices make 32768 rows
    // and pass, whereas 256 by 256 make 65536 and have been refused above, before the casts below
    // could cut them to 0.
    const uint64_t blockBytes = GetTextureFormatLevelBytes(sourceFormat, width, rows);
    if (blockBytes > kMax32) return false;
    const uint16_t w = static_cast<uint16_t>(width);
    const uint16_t h = static_cast<uint16_t>(rows);
    const uint32_t bytes = static_cast<uint32_t>(blockBytes);
    switch (work) {
        case kWorkDXT1: return ImageUtils::DecodeDXT1(w, h, source, bytes, scratch, newFormat);
        case kWorkDXT3: return ImageUtils::DecodeDXT3(w, h, source, bytes, scratch, newFormat);
        case kWorkDXT5: return ImageUtils::DecodeDXT5(w, h, source, bytes, scratch, newFormat);
        default: return false;
    }
}

// The file name part of a path: after its last "/".
const char* FileNamePart(const String& path) {
    const char* text = path.GetBuffer();
    // A string without a buffer counts as an empty name, so the callers can search the result
    // without a null test.
    if (text == nullptr) return "";
    const char* slash = std::strrchr(text, '/');
    return slash != nullptr ? slash + 1 : text;
}

}  // namespace

// --- Lifetime ---

bool GFXTexture::Create(Resource** out) {
    return CreateResourceOf<GFXTexture>(out, kMemoryTagTextures, "Not enough memory to allocate texture.");
}

// A new texture is empty: m_format 0 is the mark that BeginCreation and CreateGPUTexture test for.
// The kernel must exist already, as the texture registers itself there for its whole life.
GFXTexture::GFXTexture()
    : Resource(kResourceTypeTexture),
      m_format(0),
      m_mipCount(0),
      m_stateFlags(0),
      m_usage(kGFXTextureUsageStatic),
      m_width(0),
      m_height(0),
      m_depth(1),
      m_creationFlags(0),
      m_borderColor(0),
      m_gpuName(0),
      m_pixelUnpackBuffer(0),
      m_driverHandle(0),
      m_cpuCopy(nullptr),
      m_cpuCopyBytes(0),
      m_cpuCopyFormat(0),
      m_memoryCounted(false),
      m_jpgDecompressor(nullptr) {
    Kernel::GetInstance()->RegisterTexture(this);
}

// Reset comes first: it ends any decode still under way and gives back the driver objects and the
// processor copy while the texture is still registered.
GFXTexture::~GFXTexture() {
    Reset();
    Kernel::GetInstance()->UnregisterTexture(this);
}

void GFXTexture::Reset() {
    // A decode no worker has started is taken back rather than waited for.
    WithdrawJPGDecode();
    while (!FinishBackgroundLoad()) usleep(kBackgroundLoadPollMicroseconds);
    // Must run before the fields below are cleared. The graphic memory taken off the count is
    // computed again from format, size and mip count, so cleared fields would subtract a different
    // amount than was added.
    DestroyGPUTexture();
    m_format = 0;
    m_width = 0;
    m_height = 0;
    m_mipCount = 0;
    m_stateFlags = 0;
    FreeCPUCopy();
}

// Records the description only: no driver object is made, no memory is counted, and depth and mip
// count keep their values.
void GFXTexture::SetDescription(uint32_t format, GFXTextureUsage usage, uint16_t width, uint16_t height) {
    m_format = static_cast<uint8_t>(format);
    m_usage = usage;
    m_width = width;
    m_height = height;
}

// Each further level is taken as a quarter of the one before: a level 0 of 1024 bytes with 3
// levels gives 1024 + 256 + 64 = 1344. The sum runs in 64 bits and is capped before it is
// narrowed. CountGraphicMemory and UncountGraphicMemory both rely on this result.
uint32_t GFXTexture::GetDataMemorySize() const {
    uint64_t term = GetTextureFormatLevelMemorySize(m_format, m_width, m_height);
    uint64_t total = term;
    for (uint32_t level = 1; level < m_mipCount; ++level) {
        term >>= 2;
        total += term;
    }
    return static_cast<uint32_t>(total < kMax32 ? total : kMax32) + Resource::GetDataMemorySize();
}

// --- Creators ---

bool GFXTexture::Create(uint16_t width, uint16_t height, uint16_t depth, uint8_t usage, uint32_t creationFlags,
                        uint32_t borderColor, const void* pixels, uint8_t format, uint8_t mipCount) {
    // Both the dynamic or target storage and the white fill use the device's RGBA default. The
    // caller's format matters only when CreateForUsage passes the caller's pixels on for a static
    // texture.
    const uint8_t rgba = static_cast<uint8_t>(CapsOf(Device()).defaultRGBAFormat);
    const UsageRule rule = {rgba, false, true, rgba, 4};
    return CreateForUsage(rule, width, height, depth, usage, creationFlags, borderColor, pixels, format, mipCount);
}

bool GFXTexture::Create24(uint16_t width, uint16_t height, uint16_t depth, uint8_t usage, uint32_t creationFlags,
                          uint32_t borderColor, const void* pixels, uint8_t format, uint8_t mipCount) {
    // The white fill is plain RGB8 at 3 bytes per pixel; if the device's RGB default is another
    // format, PreparePixels converts it like any other RGB8 source.
    const UsageRule rule = {static_cast<uint8_t>(CapsOf(Device()).defaultRGBFormat), false, false,
                            kGFXTextureFormatRGB8, 3};
    return CreateForUsage(rule, width, height, depth, usage, creationFlags, borderColor, pixels, format, mipCount);
}

bool GFXTexture::Create16(uint16_t width, uint16_t height, uint16_t depth, uint8_t usage, uint32_t creationFlags,
                          uint32_t borderColor, const void* pixels, uint8_t format, uint8_t mipCount) {
    const UsageRule rule = {static_cast<uint8_t>(CapsOf(Device()).default16BitFormat), true, false,
                            kGFXTextureFormatR5G6B5, 2};
    return CreateForUsage(rule, width, height, depth, usage, creationFlags, borderColor, pixels, format, mipCount);
}

bool GFXTexture::CreateA8(uint16_t width, uint16_t height, uint16_t depth, uint8_t usage, uint32_t creationFlags,
                          uint32_t borderColor, const void* pixels, uint8_t /*format*/, uint8_t mipCount) {
    // The caller's format is ignored here and in the L8 and LA8 creators: the pixels are always
    // read as the format in the creator's name.
    const UsageRule rule = {kGFXTextureFormatA8, false, false, kGFXTextureFormatA8, 1};
    return CreateForUsage(rule, width, height, depth, usage, creationFlags, borderColor, pixels, kGFXTextureFormatA8,
                          mipCount);
}

bool GFXTexture::CreateL8(uint16_t width, uint16_t height, uint16_t depth, uint8_t usage, uint32_t creationFlags,
                          uint32_t borderColor, const void* pixels, uint8_t /*format*/, uint8_t mipCount) {
    const UsageRule rule = {kGFXTextureFormatL8, false, false, kGFXTextureFormatL8, 1};
    return CreateForUsage(rule, width, height, depth, usage, creationFlags, borderColor, pixels, kGFXTextureFormatL8,
                          mipCount);
}

bool GFXTexture::CreateLA8(uint16_t width, uint16_t height, uint16_t depth, uint8_t usage, uint32_t creationFlags,
                           uint32_t borderColor, const void* pixels, uint8_t /*format*/, uint8_t mipCount) {
    const UsageRule rule = {kGFXTextureFormatL8A8, false, false, kGFXTextureFormatL8A8, 2};
    return CreateForUsage(rule, width, height, depth, usage, creationFlags, borderColor, pixels,
                          kGFXTextureFormatL8A8, mipCount);
}

bool GFXTexture::CreateForUsage(const UsageRule& rule, uint16_t width, uint16_t height, uint16_t depth,
                                uint8_t usage, uint32_t creationFlags, uint32_t borderColor, const void* pixels,
                                uint8_t format, uint8_t mipCount) {
    switch (usage) {
        // Render buffers are refused by the colour creators; CreateDepthFormat is the path that
        // accepts them.
        case kGFXTextureUsageRenderBuffer: return false;
        case kGFXTextureUsageDynamic:
        case kGFXTextureUsageRenderTarget: {
            // The depth-style path takes neither pixels nor a mip count, so both are dropped for
            // such a rule.
            if (rule.targetDepthStyle) {
                return CreateDepthStyle(rule.targetFormat, usage, creationFlags, width, height, depth, borderColor);
            }
            // A render target never receives the caller's pixels, and a dynamic texture does only
            // when the rule allows it. With null pixels CreateWithFormat makes storage of a single
            // level.
            const bool keepPixels = usage == kGFXTextureUsageDynamic && rule.dynamicKeepsPixels;
            return CreateWithFormat(rule.targetFormat, usage, creationFlags, width, height, depth,
                                    keepPixels ? pixels : nullptr, mipCount, borderColor);
        }
        default:
            // Static textures need content: without pixels from the caller they are filled with
            // white in the rule's own format, and the requested mip count gives way to one level.
            if (pixels != nullptr) {
                return CreateWithFormat(format, usage, creationFlags, width, height, depth, pixels, mipCount,
                                        borderColor);
            }
            return CreateWhite(rule.whiteFormat, usage, creationFlags, width, height, depth, borderColor,
                               rule.whiteBytesPerPixel);
    }
}

bool GFXTexture::CreateDynamic(uint16_t width, uint16_t height, uint16_t depth, uint8_t usage,
                               uint32_t creationFlags, uint32_t borderColor, const void* pixels, uint8_t format,
                               uint8_t mipCount) {
    // Unlike the creators that go through CreateForUsage, this one keeps the caller's format for a
    // dynamic texture, and so turns down every other usage.
    if (usage != kGFXTextureUsageDynamic) return false;
    return CreateWithFormat(format, usage, creationFlags, width, height, depth, pixels, mipCount, borderColor);
}

bool GFXTexture::CreateDepthFormat(uint8_t format, uint16_t width, uint16_t height, uint16_t depth, uint8_t usage,
                                   uint32_t creationFlags, uint32_t borderColor) {
    // The range test depends on the numeric order of the usage values. Usages inside it get
    // storage without pixels, render buffers included; the others get white content through
    // CreateWhite.
    if (usage >= kGFXTextureUsageDynamic && usage <= kGFXTextureUsageRenderBuffer) {
        return CreateDepthStyle(format, usage, creationFlags, width, height, depth, borderColor);
    }
    return CreateWhite(format, usage, creationFlags, width, height, depth, borderColor,
                       GetTextureFormatInfo(format).bytesPerPixel);
}

bool GFXTexture::CreateDepth32(uint16_t width, uint16_t height, uint16_t depth, uint8_t usage,
                               uint32_t creationFlags, uint32_t borderColor) {
    return CreateDepthFormat(kGFXTextureFormatDepth32, width, height, depth, usage, creationFlags, borderColor);
}

bool GFXTexture::CreateDepth24(uint16_t width, uint16_t height, uint16_t depth, uint8_t usage,
                               uint32_t creationFlags, uint32_t borderColor) {
    return CreateDepthFormat(kGFXTextureFormatDepth24, width, height, depth, usage, creationFlags, borderColor);
}

bool GFXTexture::CreateDepth16(uint16_t width, uint16_t height, uint16_t depth, uint8_t usage,
                               uint32_t creationFlags, uint32_t borderColor) {
    return CreateDepthFormat(kGFXTextureFormatDepth16, width, height, depth, usage, creationFlags, borderColor);
}

bool GFXTexture::CreateFormat17(uint16_t width, uint16_t height, uint16_t depth, uint8_t usage,
                                uint32_t creationFlags, uint32_t borderColor) {
    return CreateDepthFormat(kGFXTextureFormatDepthLike, width, height, depth, usage, creationFlags, borderColor);
}

bool GFXTexture::CreateWhite(uint8_t format, uint8_t usage, uint32_t creationFlags, uint16_t width,
                             uint16_t height, uint16_t depth, uint32_t borderColor, uint32_t bytesPerPixel) {
    // Every slice is white: a volume texture reads width x height x depth pixels.
    const uint64_t slices = depth > 1 ? depth : 1;
    // The cast on the first factor keeps the whole product in 64 bits: 2048 x 2048 x 1024 slices
    // at 4 bytes is 17179869184, which 32 bits cannot hold. AllocateScratch then refuses it
    // instead of getting a wrapped size.
    const uint64_t bytes = static_cast<uint64_t>(width) * height * slices * bytesPerPixel;
    uint8_t* white = nullptr;
    // A size of zero is not an allocation failure: the block stays null and the creation goes on
    // without pixels.
    if (bytes != 0 && !AllocateScratch(&white, bytes)) {
        Log::WarningF(kLogCategoryNone, "Could not allocate memory for texture (%dx%d)", width, height);
        return false;
    }
    if (white != nullptr) std::memset(white, 0xFF, static_cast<size_t>(bytes));
    const bool created = CreateWithFormat(format, usage, creationFlags, width, height, depth, white, 1, borderColor);
    FreeSizedBlock(&white, false);
    return created;
}

// --- The creation routine ---

bool GFXTexture::BeginCreation(GFXDevice* device, uint8_t format, uint8_t usage, uint32_t creationFlags,
                               uint16_t width, uint16_t height, uint16_t depth, uint32_t borderColor,
                               bool& powerOfTwo) {
    // Checked before the reset below, so a call made without a working device leaves the present
    // texture as it is. The size checks come after the reset: if one of them fails, the old
    // content is already gone.
    if (device == nullptr || !device->IsInitialized()) {
        Log::Warning(kLogCategoryNone, "Graphic device not initialized");
        return false;
    }
    // A JPEG decode still running is waited for first, as a reset does: it must not complete over this creation.
    if (m_format != 0 || m_gpuName != 0 || m_memoryCounted || m_jpgDecompressor != nullptr) Reset();

    const GFXDeviceCaps& caps = device->GetCaps();
    // Reported back to the caller, because the mip chain and compression by the driver are both
    // limited to power-of-two sizes.
    powerOfTwo = IsPowerOfTwo(width) && IsPowerOfTwo(height);
    uint32_t limit = caps.maxTextureSize;
    uint8_t stateFlags = 0;
    // General support for such sizes is preferred and keeps the normal size limit. Rectangle
    // textures are the fallback and bring their own limit. In both cases the state flag is set,
    // and Upload later hands it to the driver with the other state flags.
    if (!powerOfTwo) {
        if (caps.hasNonPowerOfTwoTextures) {
            stateFlags = kGFXTextureStateNonPowerOfTwo;
        } else if (caps.hasRectangleTextures) {
            limit = caps.maxRectangleTextureSize;
            stateFlags = kGFXTextureStateNonPowerOfTwo;
        } else {
            Log::Warning(kLogCategoryNone, "Graphic device does not support non power of two textures");
            return false;
        }
    }
    if (width > limit || height > limit) return false;

    // The description is written only once every check has passed. CreateDriverObjects,
    // PreparePixels and the memory count read these members rather than parameters, so it has to
    // be in place before any of them runs.
    m_format = format;
    m_usage = usage;
    m_creationFlags = creationFlags;
    m_width = width;
    m_height = height;
    m_depth = depth;
    m_borderColor = borderColor;
    if (depth > 1) stateFlags |= kGFXTextureStateVolume;
    m_stateFlags = stateFlags;
    return true;
}

// The path for textures with optional content: BeginCreation checks and records the description,
// PreparePixels brings the pixels to the device's format, CreateDriverObjects uploads them, and
// KeepCPUCopy stores what a lost context would need. On failure the scratch is freed and the
// description cleared, so the texture reads as empty.
bool GFXTexture::CreateWithFormat(uint8_t format, uint8_t usage, uint32_t creationFlags, uint16_t width,
                                  uint16_t height, uint16_t depth, const void* pixels, uint8_t mipCount,
                                  uint32_t borderColor) {
    GFXDevice* device = Device();
    bool powerOfTwo = false;
    if (!BeginCreation(device, format, usage, creationFlags, width, height, depth, borderColor, powerOfTwo)) {
        return false;
    }
    const GFXDeviceCaps& caps = device->GetCaps();
    const uint32_t driverFlags = DriverCreationFlags();

    // A count above the full chain is cut at its 1 x 1 level, as the driver cuts it: the chain block has room
    // for the full chain only.
    const uint32_t fullChain = LevelsOf(width) > LevelsOf(height) ? LevelsOf(width) : LevelsOf(height);
    uint32_t levels = mipCount;
    // Count 0 asks for the full chain. For 256 x 64 the chain is 9 levels, so a count of 12
    // becomes 9 and a count of 3 stays. If neither side is a power of two the chain length is 0,
    // and the level count falls back to 1 below.
    if (levels == 0 || (fullChain != 0 && levels > fullChain)) levels = fullChain;

    const uint8_t* data = static_cast<const uint8_t*>(pixels);
    uint32_t sourceFormat = format;
    uint8_t* scratch = nullptr;
    bool prepared = true;
    if (data == nullptr) {
        m_mipCount = 1;
    } else {
        // More than one level needs a power-of-two size, a device with mipmaps and a flat texture;
        // otherwise the requested count is ignored.
        m_mipCount = static_cast<uint8_t>(powerOfTwo && caps.hasMipmaps && depth <= 1 && levels != 0 ? levels : 1);
        bool chainBuilt = false;
        if ((creationFlags & kRawPixelFlags) == 0) {
            // data and sourceFormat are updated by the call, and from here on they describe what
            // the driver will read. The scratch stays owned by this routine even when the call
            // fails.
            prepared = PreparePixels(caps, driverFlags, powerOfTwo, data, sourceFormat, scratch, chainBuilt);
            if (scratch != nullptr) data = scratch;
        }
        // Count 0 asks for the chain this routine builds; where none is built the pixels hold level 0 alone, and
        // a longer count would have the driver read past them.
        if (mipCount == 0 && !chainBuilt) m_mipCount = 1;
    }

    // The copy is sized before the driver is called, so that a size that cannot be held fails the creation.
    const bool keepCopy = data != nullptr && caps.canLoseContext && !HasFlag(kResourceFlagNamed);
    const uint64_t slices = depth > 1 ? depth : 1;
    // Sized with the final mip count and the format of the prepared pixels, so the copy covers the
    // levels the driver is given. Named textures keep no copy because CreateGPUTexture loads them
    // again from their file.
    const uint64_t copyBytes =
        keepCopy ? GetTextureFormatChainBytes(sourceFormat, width, height, m_mipCount) * slices : 0;
    // The order of the tests matters: pixels that could not be prepared, or a copy too large to
    // hold, stop the creation before any driver object exists.
    bool created = prepared && copyBytes <= kMax32 && CreateDriverObjects(device, driverFlags, data, sourceFormat);
    if (created && keepCopy) KeepCPUCopy(data, sourceFormat, static_cast<uint32_t>(copyBytes));
    // data may point into the scratch, so it can be freed only after both the upload and the copy
    // have read it.
    FreeSizedBlock(&scratch, false);

    if (!created) {
        // The memory is not counted yet at this point, so the fields can be cleared without first
        // taking anything off the count.
        ClearDescription();
        return false;
    }
    CountGraphicMemory();
    return true;
}

// Works on the description BeginCreation stored and may change m_format to the device's format. On
// return data points at the caller's pixels or into the scratch, which the caller must free
// whatever the result. chainBuilt is set only when levels 1 and up were really generated.
bool GFXTexture::PreparePixels(const GFXDeviceCaps& caps, uint32_t driverFlags, bool powerOfTwo,
                               const uint8_t*& data, uint32_t& sourceFormat, uint8_t*& scratch,
                               bool& chainBuilt) {
    const uint32_t width = m_width;
    const uint32_t rows = static_cast<uint32_t>(m_height) * (m_depth > 1 ? m_depth : 1);

    // Conversion or decoding into the device's format.
    uint32_t newFormat = m_format;
    const PixelWork work = ChooseDeviceFormat(caps, m_format, driverFlags, powerOfTwo, newFormat);
    // Stored before the work runs, because the driver call and the memory size must use the
    // device's format. sourceFormat keeps naming the layout of the pixels until they are
    // converted.
    m_format = static_cast<uint8_t>(newFormat);
    if (work != kWorkNone) {
        uint64_t bytes = static_cast<uint64_t>(width) * rows * GetTextureFormatInfo(newFormat).bytesPerPixel;
        // Room for the chain that follows level 0 in the same block. A 64 x 64 image at 4 bytes
        // takes 16384 bytes, and its 7 levels 21844, within the doubled 32768.
        if (m_mipCount >= 2) bytes *= 2;
        if (!AllocateScratch(&scratch, bytes)) return false;
        if (!RunPixelWork(work, width, rows, data, sourceFormat, scratch, newFormat)) return false;
        data = scratch;
        sourceFormat = newFormat;
    }

    // The mip chain, generated level by level into one block after level 0.
    const uint32_t bytesPerPixel = GetTextureFormatInfo(m_format).uncompressedBytesPerPixel;
    // No chain is generated for a source format from DXT1 upwards: its levels must come with the
    // pixels. A DXT source decoded above passes this test, as sourceFormat is by then the new
    // plain format.
    if (sourceFormat >= kGFXTextureFormatDXT1 || m_mipCount < 2 || m_format < 1 || m_format > 37 ||
        bytesPerPixel == 0) {
        return true;
    }
    const uint64_t levelBytes = static_cast<uint64_t>(width) * m_height * bytesPerPixel;
    // Twice level 0 is enough even for the worst shape, a strip one pixel high: 4 x 1 has 4 + 2 +
    // 1 = 7 pixels against room for 8.
    const uint64_t capacity = levelBytes * 2;
    if (scratch == nullptr) {
        if (capacity > kMax32) return false;
        if (!AllocateScratch(&scratch, capacity)) {
            Log::WarningF(kLogCategoryNone, "Could not allocate memory for texture (%dx%d)", m_width, m_height);
            return false;
        }
        // Only level 0 is taken from the caller. Further levels the pixels may hold are not read,
        // since the loop below generates them.
        std::memcpy(scratch, data, static_cast<size_t>(levelBytes));
        data = scratch;
    }
    uint64_t offset = 0;
    uint32_t w = m_width;
    uint32_t h = m_height;
    for (uint32_t level = 1; level < m_mipCount; ++level) {
        // Each side halves on its own and stops at 1. An 8 x 2 image at 4 bytes goes through 4 x
        // 1, 2 x 1 and 1 x 1, placed at offsets 64, 80 and 88 of a 128-byte block.
        const uint32_t nextW = w > 1 ? w / 2 : 1;
        const uint32_t nextH = h > 1 ? h / 2 : 1;
        const uint64_t nextOffset = offset + static_cast<uint64_t>(w) * h * bytesPerPixel;
        // Guards the write that follows: a level that would end beyond the block fails the
        // creation instead of being scaled past its end.
        if (nextOffset + static_cast<uint64_t>(nextW) * nextH * bytesPerPixel > capacity) return false;
        // Each level is scaled from the one just before it, so the levels must be made in order.
        ImageUtils::ScaleImage(w, h, bytesPerPixel, scratch + offset, nextW, nextH, scratch + nextOffset, 0);
        offset = nextOffset;
        w = nextW;
        h = nextH;
    }
    chainBuilt = true;
    return true;
}

// Creation and rebuild both take their flags from here, so a rebuilt texture gets the same ones.
// m_creationFlags itself keeps the request as it was made.
uint32_t GFXTexture::DriverCreationFlags() const {
    // A volume texture is never compressed by the driver.
    return m_depth > 1 ? m_creationFlags & ~static_cast<uint32_t>(kGFXTextureCreationCompress) : m_creationFlags;
}

// Shared by the creators and the rebuild after a lost context. Everything but flags and pixels
// comes from the members, and usage and depth choose the kind of object. DestroyGPUTexture makes
// the same choice from the same members, so they must not change while the object exists.
bool GFXTexture::CreateDriverObjects(GFXDevice* device, uint32_t creationFlags, const void* data,
                                     uint32_t sourceFormat) {
    if (m_usage == kGFXTextureUsageRenderBuffer) {
        return device->CreateRenderBuffer(&m_gpuName, m_format, m_width, m_height);
    }
    // A depth of 0 or 1 means a flat texture; only this call passes the border colour on.
    if (m_depth < 2) {
        return device->CreateTexture(&m_gpuName, m_format, m_width, m_height, m_mipCount, m_usage, creationFlags,
                                     data, sourceFormat, &m_pixelUnpackBuffer, &m_driverHandle, m_borderColor);
    }
    return device->CreateVolumeTexture(&m_gpuName, m_format, m_width, m_height, m_depth, m_mipCount, m_usage,
                                       creationFlags, data, sourceFormat, &m_pixelUnpackBuffer, &m_driverHandle);
}

// Storage without content: no pixel work and no processor copy, so a rebuild restores the object
// but not what was drawn into it.
bool GFXTexture::CreateDepthStyle(uint8_t format, uint8_t usage, uint32_t creationFlags, uint16_t width,
                                  uint16_t height, uint16_t depth, uint32_t borderColor) {
    GFXDevice* device = Device();
    bool powerOfTwo = false;
    if (!BeginCreation(device, format, usage, creationFlags, width, height, depth, borderColor, powerOfTwo)) {
        return false;
    }
    // Set before the driver call, since both that call and the memory count read it.
    m_mipCount = 1;
    if (!CreateDriverObjects(device, DriverCreationFlags(), nullptr, m_format)) {
        ClearDescription();
        return false;
    }
    CountGraphicMemory();
    return true;
}

// Takes a private copy of the prepared pixels, which must hold at least the given number of bytes.
// The format is stored with it because it can differ from m_format, for instance when the driver
// compresses plain pixels.
void GFXTexture::KeepCPUCopy(const uint8_t* data, uint32_t sourceFormat, uint32_t bytes) {
    if (bytes == 0 || !AllocateSizedBlock(&m_cpuCopy, bytes, false, __FILE__, __LINE__, kMemoryTagTextures)) {
        m_cpuCopy = nullptr;
        return;  // no copy: the content is lost with the context, the creation stands
    }
    std::memcpy(m_cpuCopy, data, bytes);
    m_cpuCopyBytes = bytes;
    m_cpuCopyFormat = static_cast<uint8_t>(sourceFormat);
}

void GFXTexture::FreeCPUCopy() {
    FreeSizedBlock(&m_cpuCopy, false);
    m_cpuCopyBytes = 0;
    m_cpuCopyFormat = 0;
}

// Puts a failed creation back to the empty state by way of m_format 0. Driver names, the memory
// count and the processor copy are not touched here.
void GFXTexture::ClearDescription() {
    m_format = 0;
    m_usage = 0;
    m_creationFlags = 0;
    m_width = 0;
    m_height = 0;
    m_depth = 0;
    m_mipCount = 0;
    m_stateFlags = 0;
}

// The flag does double duty: it pairs each addition with one removal, and it tells
// CreateGPUTexture that the driver objects are in place.
void GFXTexture::CountGraphicMemory() {
    Memory::AddGraphicMemory(kMemoryTagTextures, GetDataMemorySize());
    m_memoryCounted = true;
}

void GFXTexture::UncountGraphicMemory() {
    // Makes a repeated destroy harmless to the count. The amount is computed anew, so the
    // description must be the same as when it was added.
    if (!m_memoryCounted) return;
    Memory::RemoveGraphicMemory(kMemoryTagTextures, GetDataMemorySize());
    m_memoryCounted = false;
}

// --- Pixels ---

bool GFXTexture::Upload(const void* pixels, uint32_t x, uint32_t y, uint32_t /*z*/, uint32_t width,
                        uint32_t height, uint32_t /*depth*/, uint32_t levelCount) {
    GFXDevice* device = Device();
    if (m_gpuName == 0 || m_depth > 1 || !GetTextureFormatInfo(m_format).canUpload || pixels == nullptr ||
        device == nullptr) {
        return false;
    }
    // All zeros stand for the whole texture. Only such an update may carry several levels or
    // refresh the processor copy.
    const bool whole = x == 0 && y == 0 && width == 0 && height == 0;
    uint32_t levels = 1;
    if (levelCount != 1) {
        if (!whole) return false;
        // Count 0 means every level, and a larger count is cut to the levels the texture has.
        levels = levelCount == 0 || levelCount > m_mipCount ? m_mipCount : levelCount;
    }
    // The copy takes the levels this update sends (the caller's pixels hold no more than those).
    if (whole && m_cpuCopy != nullptr && m_cpuCopyFormat == m_format) {
        const uint64_t bytes = GetTextureFormatChainBytes(m_format, m_width, m_height, levels);
        // Bounded by the smaller of the two sizes, so an update never writes past the copy and one
        // with fewer levels leaves the rest of it unchanged.
        std::memcpy(m_cpuCopy, pixels, static_cast<size_t>(bytes < m_cpuCopyBytes ? bytes : m_cpuCopyBytes));
    }

    if (levelCount == 1) {
        // A zero width or height stands for the texture's full side, which also covers the
        // whole-texture call.
        return device->UpdateTexture(m_gpuName, 0, x, y, width != 0 ? width : m_width,
                                     height != 0 ? height : m_height, m_stateFlags, pixels, m_format,
                                     m_pixelUnpackBuffer);
    }
    const uint8_t* source = static_cast<const uint8_t*>(pixels);
    const uint32_t bytesPerPixel = GetBytesPerPixel();
    uint32_t w = m_width;
    uint32_t h = m_height;
    for (uint32_t level = 0; level < levels; ++level) {
        if (!device->UpdateTexture(m_gpuName, static_cast<int32_t>(level), 0, 0, w, h, m_stateFlags, source, m_format,
                                   m_pixelUnpackBuffer)) {
            return false;
        }
        // The levels are expected tightly packed, largest first: with 4 bytes per pixel a 4 x 4
        // level moves the source by 64 bytes and the 2 x 2 level after it by 16.
        source += static_cast<size_t>(w) * h * bytesPerPixel;
        w = w > 1 ? w / 2 : 1;
        h = h > 1 ? h / 2 : 1;
    }
    return true;
}

// --- Lost context ---

void GFXTexture::DestroyGPUTexture() {
    GFXDevice* device = Device();
    if (m_gpuName != 0 && device != nullptr) {
        if (m_usage == kGFXTextureUsageRenderBuffer) {
            device->DestroyRenderBuffer(&m_gpuName);
        } else if (m_depth < 2) {
            device->DestroyTexture(&m_gpuName, &m_pixelUnpackBuffer);
        } else {
            device->DestroyVolumeTexture(&m_gpuName, &m_pixelUnpackBuffer);
        }
    }
    // Cleared even when there is no device to ask, so no stale name is left for Upload or a later
    // destroy.
    m_gpuName = 0;
    m_pixelUnpackBuffer = 0;
    m_driverHandle = 0;
    UncountGraphicMemory();
}

// Rebuilds after DestroyGPUTexture. Named textures go back to their file; the others use the
// processor copy, or get storage without content when none was kept.
bool GFXTexture::CreateGPUTexture(uint32_t /*flag*/) {
    if (HasFlag(kResourceFlagNamed)) return LoadAndNotify();
    // Nothing to rebuild: an empty texture, or one whose objects were never dropped.
    if (m_format == 0 || m_memoryCounted) return true;
    GFXDevice* device = Device();
    if (device == nullptr) return false;
    // The copy holds pixels that are already prepared, so they go to the driver in their own
    // format without passing through PreparePixels again.
    const uint32_t sourceFormat = m_cpuCopy != nullptr ? m_cpuCopyFormat : m_format;
    if (!CreateDriverObjects(device, DriverCreationFlags(), m_cpuCopy, sourceFormat)) return false;
    CountGraphicMemory();
    return true;
}

// --- Loading ---

bool GFXTexture::Load() {
    // Done before the name is checked, so a refused name also leaves the texture empty.
    Reset();
    // The name becomes part of every candidate path: one that could leave the data folders opens nothing.
    if (!FileUtils::IsSafeRelativePath(GetName(), "Texture")) return false;

    const ResourceFactory* factory = GetResourceFactory();
    const Kernel* kernel = Kernel::GetInstance();
    // A candidate is put together as search root, the name's directory, the factory's root folder,
    // the type folder, base name, dot and extension. Without a factory the default root folder is
    // used and there is no type folder.
    String tail = factory != nullptr ? factory->GetRootFolder() : String(kResourceRootFolder);
    if (factory != nullptr) tail += factory->GetTypeFolder(GetType());
    String baseName = GetName().GetFileName(false);
    if (baseName.IsEmpty()) baseName = GetName();
    tail += baseName;
    tail += '.';
    const String folderPart = GetName().GetDirectory(false, true);

    // Every format's extension under one root, in load rank order, up to the first file a reader accepts.
    const auto loadUnder = [&](const String& root) {
        // The table's load rank sets the priority: when several formats of the same picture exist,
        // the one with the lower rank wins, and a file its reader rejects just moves the search
        // on.
        for (uint32_t position = 0; position < kTextureFileFormatCount; ++position) {
            String candidate = root;
            candidate += folderPart;
            candidate += tail;
            candidate += GetTextureFileFormatAt(&TextureFileFormatRow::loadRank, position)->extension;
            if (LoadFromFile(candidate)) return true;
        }
        return false;
    };
    const String& alternativeRoot = kernel->GetAlternativeRoot();
    // The alternative root takes precedence over the home path, which is searched only if the
    // first is not set or gave no readable file.
    if (alternativeRoot.IsEmpty() || !loadUnder(alternativeRoot)) loadUnder(kernel->GetHomePath());
    // Listeners are told once the search has ended, whatever it found. The return value is false
    // only for a refused name, so it does not say whether a file was read.
    NotifyResourceLoaded(this);
    return true;
}

bool GFXTexture::LoadFromFile(const String& path) {
    const uint32_t length = path.GetLength();
    // The format is chosen by the last three characters: "a.jpg" has length 5, so the ending
    // starts at offset 2. A path shorter than three characters gets an empty ending.
    const char* ending = path.GetBuffer() + (length >= 3 ? length - 3 : length);
    const TextureFileFormatRow* row = FindTextureFileFormat(ending);
    if (row == nullptr) {
        // Pictures of other platforms: their reader always fails here.
        if (strcasecmp(ending, "bmp") == 0) return false;
        Log::Warning(kLogCategoryLoadSave, "Unknown texture file format");
        return false;
    }
    switch (row->format) {
        case kTextureFileDDZ: return LoadDDZ(path);
        case kTextureFileDDS: return LoadDDS(path);
        case kTextureFileETC: return LoadETC(path);
        case kTextureFileATC: return LoadATC(path);
        case kTextureFilePVR: return LoadPVR(path);
        case kTextureFileTGA: return LoadTGA(path);
        case kTextureFileJPG: return LoadJPG(path);
        // Formats of other platforms: their readers always fail here.
        case kTextureFileTPL:
        case kTextureFileGXT:
        case kTextureFileFormatCount: return false;
    }
    return false;
}

// --- File candidates ---

int GFXTexture::CompareFileCandidates(const String& a, const String& b) {
    // Only the file name is searched, so an "@" in a folder name has no influence.
    const bool aHasAt = std::strchr(FileNamePart(a), '@') != nullptr;
    const bool bHasAt = std::strchr(FileNamePart(b), '@') != nullptr;
    // The "@" outranks the file times: if only the second name has one the result is 1, and the
    // times are not read at all. They decide only when both names have it or neither does.
    if (aHasAt != bHasAt) return bHasAt ? 1 : 0;
    DateTime timeA = DateTime();
    DateTime timeB = DateTime();
    FileUtils::GetFileModificationTime(a, timeA);
    FileUtils::GetFileModificationTime(b, timeB);
    return timeA.Compare(timeB);
}

}  // namespace EngineCore
}  // namespace Nalvora
