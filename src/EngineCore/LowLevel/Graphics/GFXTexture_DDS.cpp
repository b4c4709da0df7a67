// The DDS and DDZ texture readers: the 124-byte header after the magic, its pixel kind and data size, the level
// data read as stored (DDS) or inflated from the zlib body (DDZ), fixed up to the engine's byte order and created
// with the file's levels; a volume file with its slices and one level.
#include <cstring>

#include "EngineCore/Kernel/KernelServices.h"
#include "EngineCore/LowLevel/Core/Crypto/Compression.h"
#include "EngineCore/LowLevel/Core/Images/ImageUtils.h"
#include "EngineCore/LowLevel/Core/Text/PrintableText.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXTextureReaders.h"

namespace Nalvora {
namespace EngineCore {

using namespace GFXTextureReaders;

namespace {

// The magic and the header: the pixel data start right after them.
constexpr uint32_t kMagicSize = 4;
constexpr uint32_t kHeaderEnd = kMagicSize + 124;

// Header fields, as offsets from the file's start.
constexpr uint32_t kFlagsOffset = kMagicSize + 4;
constexpr uint32_t kDDSHeightOffset = kMagicSize + 8;
constexpr uint32_t kDDSWidthOffset = kMagicSize + 12;
constexpr uint32_t kPitchOffset = kMagicSize + 16;
constexpr uint32_t kDepthOffset = kMagicSize + 20;
constexpr uint32_t kMipCountOffset = kMagicSize + 24;
constexpr uint32_t kPixelFlagsOffset = kMagicSize + 76;
constexpr uint32_t kFourCCOffset = kMagicSize + 80;
constexpr uint32_t kBitCountOffset = kMagicSize + 84;
constexpr uint32_t kAlphaMaskOffset = kMagicSize + 100;
constexpr uint32_t kCaps2Offset = kMagicSize + 108;

constexpr uint32_t kFlagLinearSize = 0x80000;
constexpr uint32_t kFlagDepth = 0x800000;
constexpr uint32_t kCaps2Volume = 0x200000;
constexpr uint32_t kPixelRGB = 0x40;
constexpr uint32_t kPixelFourCC = 0x4;
constexpr uint32_t kPixelAlpha = 0x1;
constexpr uint32_t kOneBitAlphaMask = 0x8000;

// The driver kind on which A4R4G4B4 pixels keep the file's nibble order.
constexpr uint8_t kDriverKeepingNibbles = 4;

GFXTexture::DDSPixelKind ClassifyPixels(const uint8_t* bytes) {
    const uint32_t flags = ReadU32(bytes + kPixelFlagsOffset);
    const uint32_t bitCount = ReadU32(bytes + kBitCountOffset);
    const bool rgb = (flags & kPixelRGB) != 0;
    const bool alpha = (flags & kPixelAlpha) != 0;
    if (!rgb && (flags & kPixelFourCC) != 0) {
        const uint8_t* fourCC = bytes + kFourCCOffset;
        if (std::memcmp(fourCC, "DXT1", 4) == 0) return GFXTexture::kDDSKindDXT1;
        if (std::memcmp(fourCC, "DXT3", 4) == 0) return GFXTexture::kDDSKindDXT3;
        if (std::memcmp(fourCC, "DXT5", 4) == 0) return GFXTexture::kDDSKindDXT5;
        return GFXTexture::kDDSKindRefused;
    }
    if (!rgb) return GFXTexture::kDDSKindRefused;
    if (!alpha) {
        if (bitCount == 24) return GFXTexture::kDDSKindR8G8B8;
        if (bitCount == 16) return GFXTexture::kDDSKindR5G6B5;
        return GFXTexture::kDDSKindRefused;
    }
    if (bitCount == 32) return GFXTexture::kDDSKindA8R8G8B8;
    if (bitCount == 16 && ReadU32(bytes + kAlphaMaskOffset) != kOneBitAlphaMask) return GFXTexture::kDDSKindA4R4G4B4;
    return GFXTexture::kDDSKindRefused;
}

uint8_t FormatOf(GFXTexture::DDSPixelKind kind) {
    switch (kind) {
        case GFXTexture::kDDSKindDXT1: return kGFXTextureFormatDXT1;
        case GFXTexture::kDDSKindDXT3: return kGFXTextureFormatDXT3;
        case GFXTexture::kDDSKindDXT5: return kGFXTextureFormatDXT5;
        case GFXTexture::kDDSKindR8G8B8: return kGFXTextureFormatRGB8;
        case GFXTexture::kDDSKindR5G6B5: return kGFXTextureFormatR5G6B5;
        case GFXTexture::kDDSKindA8R8G8B8: return kGFXTextureFormatRGBA8;
        case GFXTexture::kDDSKindA4R4G4B4: return kGFXTextureFormatRGBA4444;
        default: return kGFXTextureFormatNone;
    }
}

// Exchanges bytes 0 and 2 of every whole group of `stride` bytes.
void SwapRedBlue(uint8_t* data, uint32_t length, uint32_t stride) {
    for (uint32_t i = 0; i + stride <= length; i += stride) {
        const uint8_t first = data[i];
        data[i] = data[i + 2];
        data[i + 2] = first;
    }
}

}  // namespace

bool GFXTexture::LoadDDS(const String& path) { return LoadDDSFile(path, false); }

bool GFXTexture::LoadDDZ(const String& path) { return LoadDDSFile(path, true); }

bool GFXTexture::LoadDDSFile(const String& path, bool compressed) {
    File file;
    if (!OpenTextureFile(file, path)) return false;
    const uint8_t* bytes = file.GetConstBuffer().GetData();
    const uint32_t size = file.GetConstBuffer().GetSize();
    // A file that ends inside its header has no data to read.
    if (size < kHeaderEnd) {
        file.Close();
        return false;
    }
    if (std::memcmp(bytes, compressed ? "DDZ " : "DDS ", kMagicSize) != 0) {
        Log::WarningF(kLogCategoryLoadSave,
                      compressed ? "The file \"%s\" doesn't appear to be a valid .ddz file !"
                                 : "The file \"%s\" doesn't appear to be a valid .dds file !",
                      PrintableText(path).GetBuffer());
        file.Close();
        return false;
    }
    DDSPixels pixels = {ReadU32(bytes + kDDSWidthOffset), ReadU32(bytes + kDDSHeightOffset), ClassifyPixels(bytes),
                        ReadU32(bytes + kMipCountOffset), nullptr};
    if (pixels.kind == kDDSKindRefused) {
        Log::WarningF(kLogCategoryLoadSave,
                      compressed
                          ? "The file \"%s\" doesn't appear to be R8G8B8, A8R8G8B8, DXT1, DXT3, or DXT5 !"
                          : "The file \"%s\" doesn't appear to be R5G6B5, R8G8B8, A8R8G8B8, A4R4G4B4, DXT1, DXT3, "
                            "or DXT5 !",
                      PrintableText(path).GetBuffer());
        file.Close();
        return false;
    }
    if (pixels.mipCount == 0) pixels.mipCount = 1;
    // A volume (depth flag, volume caps and a depth of 2 or more) is read as its first level only: its slices,
    // one after the other.
    const uint32_t flags = ReadU32(bytes + kFlagsOffset);
    const uint32_t depth = ReadU32(bytes + kDepthOffset);
    if ((flags & kFlagDepth) != 0 && (ReadU32(bytes + kCaps2Offset) & kCaps2Volume) != 0 && depth >= 2) {
        pixels.depth = depth;
        pixels.mipCount = 1;
    }

    // The data size of the header, the whole chain with room to spare when there are levels below the first.
    const uint64_t pitch = ReadU32(bytes + kPitchOffset);
    uint64_t dataSize = compressed || (flags & kFlagLinearSize) != 0 ? pitch : pitch * pixels.height;
    if (pixels.mipCount >= 2) dataSize *= 2;
    dataSize *= pixels.depth;
    if (!compressed && (pixels.width < 8 || pixels.height < 8)) {
        Log::WarningF(kLogCategoryLoadSave,
                      "The file \"%s\" has a width and/or height smaller than 8, this may crash on some systems",
                      PrintableText(path).GetBuffer());
    }

    // What the creation reads: the levels it uses, each of its full size.
    const uint64_t needed =
        ImpliedBytes(FormatOf(pixels.kind), pixels.width, pixels.height, pixels.mipCount) * pixels.depth;
    const uint8_t* body = bytes + kHeaderEnd;
    const uint32_t bodySize = size - kHeaderEnd;
    uint64_t capacity = dataSize;
    // Nothing inflates beyond the zlib bound, and a stored file holds no more than its body.
    const uint64_t bodyLimit = compressed ? Compression::GetZLIBOutputBound(bodySize) : bodySize;
    if (capacity > bodyLimit) capacity = bodyLimit;
    if (pixels.width > kMaxSide || pixels.height > kMaxSide || pixels.depth > kMaxSide || capacity < needed ||
        capacity > 0xFFFFFFFFu) {
        WarnDataMismatch(path);
        file.Close();
        return false;
    }
    uint32_t dataLength = static_cast<uint32_t>(capacity);
    if (!AllocateSizedBlock(&pixels.data, dataLength, false, __FILE__, __LINE__, kMemoryTagTextures)) {
        file.Close();
        return false;
    }
    if (compressed) {
        if (!Compression::DecompressZLIB(body, bodySize, pixels.data, dataLength)) {
            FreeSizedBlock(&pixels.data, false);
            file.Close();
            return false;
        }
        if (dataLength < needed) {
            WarnDataMismatch(path);
            FreeSizedBlock(&pixels.data, false);
            file.Close();
            return false;
        }
    } else if (dataLength != 0) {
        std::memcpy(pixels.data, body, dataLength);
    }
    file.Close();
    const bool created = CreateFromDDSPixels(pixels, dataLength);
    FreeSizedBlock(&pixels.data, false);
    return created;
}

bool GFXTexture::CreateFromDDSPixels(const DDSPixels& pixels, uint32_t dataLength) {
    uint8_t* data = pixels.data;
    switch (pixels.kind) {
        case kDDSKindR8G8B8: SwapRedBlue(data, dataLength, 3); break;
        case kDDSKindA8R8G8B8: SwapRedBlue(data, dataLength, 4); break;
        case kDDSKindA4R4G4B4: {
            const GFXDevice* device = KernelServices::GetGraphicDevice();
            if (device != nullptr && device->GetDriverKind() == kDriverKeepingNibbles) break;
            for (uint32_t i = 0; i + 2 <= dataLength; i += 2) {
                const uint16_t value = ReadU16(data + i);
                const uint16_t rotated = static_cast<uint16_t>((value << 4) | (value >> 12));
                data[i] = static_cast<uint8_t>(rotated & 0xFF);
                data[i + 1] = static_cast<uint8_t>(rotated >> 8);
            }
            break;
        }
        default: break;
    }
    if (pixels.width > kMaxSide || pixels.height > kMaxSide || pixels.depth > kMaxSide) return false;
    const uint32_t levels = UsedLevels(pixels.width, pixels.height, pixels.mipCount);
    return CreateWithFormat(FormatOf(pixels.kind), kGFXTextureUsageStatic, 0, static_cast<uint16_t>(pixels.width),
                            static_cast<uint16_t>(pixels.height), static_cast<uint16_t>(pixels.depth), data,
                            static_cast<uint8_t>(levels), 0);
}

}  // namespace EngineCore
}  // namespace Nalvora
