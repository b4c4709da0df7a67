// The TGA texture reader: raw and run-length true-colour files of 24 and 32 bits, sized up to powers of two and
// down to the device's limit, with the engine's volume block (slices stacked in the image) found through the
// file's footer.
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

// Header fields (the pixels are decoded by ImageUtils::DecodeTGA).
using ImageUtils::kTGAHeaderSize;
constexpr uint32_t kIDLengthOffset = 0;
constexpr uint32_t kColorMapTypeOffset = 1;
constexpr uint32_t kImageTypeOffset = 2;
constexpr uint32_t kXOriginOffset = 8;
constexpr uint32_t kYOriginOffset = 10;
constexpr uint32_t kWidthOffset = 12;
constexpr uint32_t kHeightOffset = 14;
constexpr uint32_t kDepthOffset = 16;

constexpr uint8_t kImageTypeRaw = 2;
constexpr uint8_t kImageTypeRunLength = 10;

// The TGA 2.0 footer: extension and developer area offsets, then the signature with its zero byte.
constexpr uint32_t kFooterSize = 26;
constexpr uint32_t kFooterDeveloperOffset = 22;  // from the end of the file
constexpr char kFooterSignature[] = "TRUEVISION-XFILE.";  // with its terminator: 18 bytes
// The volume block the developer area offset points to: "Q3VX", a zero byte and the 16-bit slice count.
constexpr char kVolumeTag[] = "Q3VX";  // with its terminator: 5 bytes
constexpr uint32_t kVolumeBlockSize = 7;

// The slice count of the volume block, 1 when the file has none (or a block counting 0 slices).
uint32_t ReadSliceCount(const uint8_t* bytes, uint32_t size, uint32_t dataStart) {
    if (size - dataStart < kFooterSize) return 1;
    const uint8_t* footer = bytes + size - kFooterSize;
    if (std::memcmp(footer + 8, kFooterSignature, sizeof(kFooterSignature)) != 0) return 1;
    const uint32_t blockOffset = ReadU32(bytes + size - kFooterDeveloperOffset);
    if (blockOffset < dataStart || blockOffset > size || size - blockOffset < kVolumeBlockSize) return 1;
    if (std::memcmp(bytes + blockOffset, kVolumeTag, sizeof(kVolumeTag)) != 0) return 1;
    const uint32_t slices = ReadU16(bytes + blockOffset + sizeof(kVolumeTag));
    return slices != 0 ? slices : 1;
}

}  // namespace

bool GFXTexture::LoadTGA(const String& path) {
    File file;
    if (!OpenTextureFile(file, path)) return false;
    const uint8_t* bytes = file.GetConstBuffer().GetData();
    const uint32_t size = file.GetConstBuffer().GetSize();
    if (size < kTGAHeaderSize) {
        Log::WarningF(kLogCategoryLoadSave, "Invalid size image file : '%s'", PrintableText(path).GetBuffer());
        file.Close();
        return false;
    }
    const uint8_t* header = bytes;
    const uint8_t imageType = header[kImageTypeOffset];
    if (imageType != kImageTypeRaw && imageType != kImageTypeRunLength) {
        Log::WarningF(kLogCategoryLoadSave, "Unknown TGA image format (%d) : '%s'", imageType,
                      PrintableText(path).GetBuffer());
        file.Close();
        return false;
    }
    const uint8_t depth = header[kDepthOffset];
    if (header[kColorMapTypeOffset] != 0 || (depth != 24 && depth != 32)) {
        Log::WarningF(kLogCategoryLoadSave, "Unknown TGA image format (%d/%d) : '%s'", header[kColorMapTypeOffset],
                      depth, PrintableText(path).GetBuffer());
        file.Close();
        return false;
    }
    if (ReadU16(header + kXOriginOffset) != 0 || ReadU16(header + kYOriginOffset) != 0) {
        Log::WarningF(kLogCategoryLoadSave, "TGA internal offset not supported, image wil be incorrect : '%s'",
                      PrintableText(path).GetBuffer());
    }
    const uint32_t dataStart = kTGAHeaderSize + header[kIDLengthOffset];
    const uint32_t width = ReadU16(header + kWidthOffset);
    const uint32_t height = ReadU16(header + kHeightOffset);
    const uint32_t bytesPerPixel = depth == 32 ? 4 : 3;
    // The fewest bytes that hold the pixels: all of them raw, or packets of 128 repeated pixels. An image without
    // pixels, an ID field past the end or a file shorter than that is refused before anything is allocated.
    const uint64_t pixelCount = static_cast<uint64_t>(width) * height;
    const uint64_t leastBytes =
        imageType == kImageTypeRaw ? pixelCount * bytesPerPixel : (pixelCount + 127) / 128 * (1 + bytesPerPixel);
    if (pixelCount == 0 || dataStart > size || size - dataStart < leastBytes) {
        WarnDataMismatch(path);
        file.Close();
        return false;
    }

    const GFXDevice* device = KernelServices::GetGraphicDevice();
    const uint32_t limit = device != nullptr ? device->GetCaps().maxTextureSize : 0;
    const uint32_t targetWidth = TextureSideFor(width, limit);
    const uint32_t targetHeight = TextureSideFor(height, limit);

    uint8_t* target = nullptr;
    const uint64_t targetBytes = static_cast<uint64_t>(targetWidth) * targetHeight * bytesPerPixel;
    if (targetBytes > 0xFFFFFFFFu ||
        !AllocateSizedBlock(&target, static_cast<uint32_t>(targetBytes), false, __FILE__, __LINE__,
                            kMemoryTagTextures)) {
        file.Close();
        return false;
    }
    bool decoded = false;
    if (targetWidth == width && targetHeight == height) {
        decoded = ImageUtils::DecodeTGA(bytes, size, width, height, target);
    } else {
        Log::WarningF(kLogCategoryLoadSave, "Resizing texture '%s' from %dx%d to %dx%d",
                      PrintableText(path).GetBuffer(), width, height, targetWidth, targetHeight);
        uint8_t* image = nullptr;
        const uint64_t imageBytes = pixelCount * bytesPerPixel;
        if (imageBytes > 0xFFFFFFFFu || !AllocateSizedBlock(&image, static_cast<uint32_t>(imageBytes), false,
                                                            __FILE__, __LINE__, kMemoryTagTextures)) {
            FreeSizedBlock(&target, false);
            file.Close();
            return false;
        }
        decoded = ImageUtils::DecodeTGA(bytes, size, width, height, image);
        if (decoded) ImageUtils::ScaleImage(width, height, bytesPerPixel, image, targetWidth, targetHeight, target, 0);
        FreeSizedBlock(&image, false);
    }
    if (!decoded) {
        WarnDataMismatch(path);
        FreeSizedBlock(&target, false);
        file.Close();
        return false;
    }
    const uint32_t slices = ReadSliceCount(bytes, size, dataStart);
    file.Close();

    const uint8_t format = bytesPerPixel == 4 ? kGFXTextureFormatRGBA8 : kGFXTextureFormatRGB8;
    const bool created = CreateWithFormat(format, kGFXTextureUsageStatic, kGFXTextureCreationCompress,
                                          static_cast<uint16_t>(targetWidth),
                                          static_cast<uint16_t>(targetHeight / slices),
                                          static_cast<uint16_t>(slices), target, 0, 0);
    FreeSizedBlock(&target, false);
    return created;
}

}  // namespace EngineCore
}  // namespace Nalvora
