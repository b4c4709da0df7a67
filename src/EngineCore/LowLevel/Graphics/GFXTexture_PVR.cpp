// The PVR texture reader: PVRTC blocks in a version-3 or legacy PVR container, refused at once on a device that
// cannot sample them. The container's reading is shared with the ETC reader, whose files are PVR containers of
// ETC1 blocks.
#include <cstring>

#include "EngineCore/Kernel/KernelServices.h"
#include "EngineCore/LowLevel/Core/Images/ImageUtils.h"
#include "EngineCore/LowLevel/Core/Text/PrintableText.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceCaps.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXTextureReaders.h"

namespace Nalvora {
namespace EngineCore {

using namespace GFXTextureReaders;

namespace {

// Turns a PVR container into a texture, for the PVRTC reader and, when etc is set, for the ETC
// reader. LoadPVRContainer asks the device for support, opens the file and takes the version-3 or
// the legacy branch. Both branches fill the same locals (format, sides, level count, data range),
// so the size checks and the creation after them are shared. The blocks are copied from the file
// as stored, without decoding, and each return after a successful open closes the file first.
constexpr uint32_t kPVRHeaderSize = 52;

// Version-3 header fields.
constexpr uint32_t kV3PixelFormatOffset = 8;  // 64 bits; the low 32 are read
constexpr uint32_t kV3HeightOffset = 24;
constexpr uint32_t kV3WidthOffset = 28;
constexpr uint32_t kV3MipCountOffset = 44;
// The last field of the fixed header, bytes 48 to 51. The metadata lie between byte 52 and the
// pixel data.
constexpr uint32_t kV3MetadataSizeOffset = 48;

// Legacy header fields.
constexpr uint32_t kLegacyHeightOffset = 4;
constexpr uint32_t kLegacyWidthOffset = 8;
constexpr uint32_t kLegacyMipCountOffset = 12;  // levels below the first
// Only the low byte, the pixel type, is used; the reader masks off the bits above it.
constexpr uint32_t kLegacyPixelFlagsOffset = 16;
constexpr uint32_t kLegacyDataSizeOffset = 20;
constexpr uint32_t kLegacyAlphaMaskOffset = 40;
constexpr uint32_t kLegacyTagOffset = 44;

// Accepts the four leading bytes in either order. A file matching neither is tried as legacy,
// whose tag sits at offset 44 instead of at the start.
bool IsVersion3(const uint8_t* bytes) {
    static const uint8_t kVersion3[4] = {'P', 'V', 'R', 3};
    static const uint8_t kVersion3Swapped[4] = {3, 'R', 'V', 'P'};
    return std::memcmp(bytes, kVersion3, 4) == 0 || std::memcmp(bytes, kVersion3Swapped, 4) == 0;
}

// The texture format of a version-3 pixel format; 0 when the reader does not take it.
uint8_t MapVersion3Format(uint32_t pixelFormat, bool etc) {
    // The two readers refuse each other's formats: with etc set the PVRTC values 0 to 3 map to
    // none, and without it 6 does.
    if (etc) return pixelFormat == 6 ? kGFXTextureFormatETC1 : kGFXTextureFormatNone;
    switch (pixelFormat) {
        case 0: return kGFXTextureFormatPVRTC2RGB;
        case 1: return kGFXTextureFormatPVRTC2RGBA;
        case 2: return kGFXTextureFormatPVRTC4RGB;
        case 3: return kGFXTextureFormatPVRTC4RGBA;
        default: return kGFXTextureFormatNone;
    }
}

// The texture format of a legacy pixel type; 0 when the reader does not take it.
uint8_t MapLegacyFormat(uint32_t pixelType, bool hasAlpha, bool etc) {
    if (etc) return pixelType == 0x36 ? kGFXTextureFormatETC1 : kGFXTextureFormatNone;
    // Two type numbers lead to each PVRTC kind, and the alpha mask alone picks RGB or RGBA: type
    // 24 with a zero mask gives PVRTC2RGB.
    if (pixelType == 12 || pixelType == 24) return hasAlpha ? kGFXTextureFormatPVRTC2RGBA : kGFXTextureFormatPVRTC2RGB;
    if (pixelType == 13 || pixelType == 25) return hasAlpha ? kGFXTextureFormatPVRTC4RGBA : kGFXTextureFormatPVRTC4RGB;
    return kGFXTextureFormatNone;
}

}  // namespace

bool GFXTexture::LoadPVR(const String& path) { return LoadPVRContainer(path, false); }

bool GFXTexture::LoadPVRContainer(const String& path, bool etc) {
    const GFXDevice* device = KernelServices::GetGraphicDevice();
    if (device == nullptr) return false;
    const GFXDeviceCaps& caps = device->GetCaps();
    // Tested before the file is opened, so an unsupported device costs no read and leaves no
    // message.
    if ((etc ? caps.hasETCCompression : caps.hasPVRTCCompression) == 0) return false;

    File file;
    if (!OpenTextureFile(file, path)) return false;
    const uint8_t* bytes = file.GetConstBuffer().GetData();
    const uint32_t size = file.GetConstBuffer().GetSize();
    // Every header field read below ends within these 52 bytes, so this one test covers them all.
    // A file of exactly 52 bytes has no pixel data and is refused too.
    if (size <= kPVRHeaderSize) {
        file.Close();
        return false;
    }
    const char* const kNotCompressed = etc ? "The file \"%s\" doesn't appear to be compressed using ETC1 !"
                                           : "The file \"%s\" doesn't appear to be compressed using PVRTC2 or PVRTC4 !";
    uint8_t format;
    uint32_t width;
    uint32_t height;
    // Held in 64 bits because the legacy branch adds 1 to a 32-bit count: 0xFFFFFFFF would
    // otherwise wrap to 0 levels.
    uint64_t mipCount;
    uint32_t dataStart;
    uint32_t dataLength;
    if (IsVersion3(bytes)) {
        format = MapVersion3Format(ReadU32(bytes + kV3PixelFormatOffset), etc);
        if (format == kGFXTextureFormatNone) {
            Log::WarningF(kLogCategoryLoadSave, kNotCompressed, path.GetBuffer());
            file.Close();
            return false;
        }
        width = ReadU32(bytes + kV3WidthOffset);
        height = ReadU32(bytes + kV3HeightOffset);
        mipCount = ReadU32(bytes + kV3MipCountOffset);
        // The metadata are skipped, never past the end; the data are all the bytes after them.
        const uint64_t afterMetadata = static_cast<uint64_t>(kPVRHeaderSize) + ReadU32(bytes + kV3MetadataSizeOffset);
        // With 15 metadata bytes in a file of 100, the data start at 67 and are 33 bytes long. A
        // metadata size past the end gives dataStart equal to size and a dataLength of 0.
        dataStart = afterMetadata < size ? static_cast<uint32_t>(afterMetadata) : size;
        dataLength = size - dataStart;
    } else {
        if (std::memcmp(bytes + kLegacyTagOffset, "PVR!", 4) != 0) {
            Log::WarningF(kLogCategoryLoadSave,
                          etc ? "The file \"%s\" doesn't appear to be a valid .etc file !"
                              : "The file \"%s\" doesn't appear to be a valid .pvr file !",
                          PrintableText(path).GetBuffer());
            file.Close();
            return false;
        }
        // A flags word of 0x8019 is reduced to 0x19, which is type 25, a PVRTC4 format.
        format = MapLegacyFormat(ReadU32(bytes + kLegacyPixelFlagsOffset) & 0xFF,
                                 ReadU32(bytes + kLegacyAlphaMaskOffset) != 0, etc);
        if (format == kGFXTextureFormatNone) {
            Log::WarningF(kLogCategoryLoadSave, kNotCompressed, path.GetBuffer());
            file.Close();
            return false;
        }
        width = ReadU32(bytes + kLegacyWidthOffset);
        height = ReadU32(bytes + kLegacyHeightOffset);
        mipCount = static_cast<uint64_t>(ReadU32(bytes + kLegacyMipCountOffset)) + 1;
        dataStart = kPVRHeaderSize;
        const uint32_t declared = ReadU32(bytes + kLegacyDataSizeOffset);
        // The declared size counts only as far as the file reaches: 4096 declared in a file of
        // 2100 bytes gives 2048.
        dataLength = declared < size - dataStart ? declared : size - dataStart;
    }

    const uint32_t levels = UsedLevels(width, height, mipCount > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(mipCount));
    // The sides are checked before the casts to 16 bits below, which would cut larger values
    // silently. Data longer than the levels need are accepted; shorter data are refused, since the
    // creation would read past the block.
    if (width > kMaxSide || height > kMaxSide || dataLength < ImpliedBytes(format, width, height, levels)) {
        WarnDataMismatch(path);
        file.Close();
        return false;
    }
    // Without memory for the data the texture is made without pixels, with one level.
    uint8_t* data = nullptr;
    const bool hasData =
        AllocateSizedBlock(&data, dataLength, false, __FILE__, __LINE__, kMemoryTagTextures) && data != nullptr;
    if (hasData) std::memcpy(data, bytes + dataStart, dataLength);
    // The file's buffer is no longer needed: data holds a separate copy, and bytes must not be
    // used after this.
    file.Close();
    const bool created = CreateWithFormat(format, kGFXTextureUsageStatic, kGFXTextureCreationCompress,
                                          static_cast<uint16_t>(width), static_cast<uint16_t>(height), 1, data,
                                          static_cast<uint8_t>(hasData ? levels : 1), 0);
    // The block belongs to this method and is released whether or not the creation succeeded.
    FreeSizedBlock(&data, false);
    return created;
}

}  // namespace EngineCore
}  // namespace Nalvora
