// The ATC texture reader: ATC RGB or RGBA blocks in a KTX container without key/value data, each level a byte
// count and its bytes, refused at once on a device that cannot sample them.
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

constexpr uint32_t kKTXHeaderSize = 64;
constexpr uint8_t kIdentifier[12] = {0xAB, 'K', 'T', 'X', ' ', '1', '1', 0xBB, 0x0D, 0x0A, 0x1A, 0x0A};
constexpr uint32_t kInternalFormatOffset = 28;
constexpr uint32_t kWidthOffset = 36;
constexpr uint32_t kHeightOffset = 40;
constexpr uint32_t kLevelCountOffset = 56;

constexpr uint32_t kInternalFormatRGB = 0x8C92;
constexpr uint32_t kInternalFormatRGBA = 0x8C93;  // explicit alpha

}  // namespace

bool GFXTexture::LoadATC(const String& path) {
    const GFXDevice* device = KernelServices::GetGraphicDevice();
    if (device == nullptr || device->GetCaps().hasATCCompression == 0) return false;

    File file;
    if (!OpenTextureFile(file, path)) return false;
    const uint8_t* bytes = file.GetConstBuffer().GetData();
    const uint32_t size = file.GetConstBuffer().GetSize();
    if (size <= kKTXHeaderSize) {
        file.Close();
        return false;
    }
    if (std::memcmp(bytes, kIdentifier, sizeof(kIdentifier)) != 0) {
        Log::WarningF(kLogCategoryLoadSave, "The file \"%s\" doesn't appear to be a valid .atc file !",
                      PrintableText(path).GetBuffer());
        file.Close();
        return false;
    }
    const uint32_t internalFormat = ReadU32(bytes + kInternalFormatOffset);
    if (internalFormat != kInternalFormatRGB && internalFormat != kInternalFormatRGBA) {
        Log::WarningF(kLogCategoryLoadSave, "The file \"%s\" doesn't appear to be compressed using ATC !",
                      PrintableText(path).GetBuffer());
        file.Close();
        return false;
    }
    const bool rgba = internalFormat == kInternalFormatRGBA;
    const uint8_t format = rgba ? kGFXTextureFormatATCRGBA : kGFXTextureFormatATCRGB;
    const uint32_t width = ReadU32(bytes + kWidthOffset);
    const uint32_t height = ReadU32(bytes + kHeightOffset);
    // A count of 0 stores one level, as in every KTX file.
    uint32_t levelCount = ReadU32(bytes + kLevelCountOffset);
    if (levelCount == 0) levelCount = 1;
    const uint64_t needed = ImpliedBytes(format, width, height, levelCount);
    if (width > kMaxSide || height > kMaxSide || needed > size - kKTXHeaderSize) {
        WarnDataMismatch(path);
        file.Close();
        return false;
    }
    // Room for two bytes per pixel channel, as the format's writer sizes it, but never less than the blocks the
    // creation reads nor more than the level bytes the file can hold.
    uint64_t capacity = static_cast<uint64_t>(width) * height * (rgba ? 4 : 3) * 2;
    if (capacity > size - kKTXHeaderSize) capacity = size - kKTXHeaderSize;
    if (capacity < needed) capacity = needed;

    // Without memory for the data the texture is made without pixels, with one level.
    uint8_t* data = nullptr;
    if (!AllocateSizedBlock(&data, static_cast<uint32_t>(capacity), false, __FILE__, __LINE__, kMemoryTagTextures)) {
        file.Close();
        return CreateWithFormat(format, kGFXTextureUsageStatic, kGFXTextureCreationCompress,
                                static_cast<uint16_t>(width), static_cast<uint16_t>(height), 1, nullptr, 1, 0);
    }
    // The levels back to back: a count past the file's end or past the buffer refuses the file.
    uint32_t position = kKTXHeaderSize;
    uint64_t filled = 0;
    bool isComplete = true;
    for (uint32_t level = 0; level < levelCount && filled < needed; ++level) {
        if (size - position < 4) {
            isComplete = false;
            break;
        }
        const uint32_t count = ReadU32(bytes + position);
        position += 4;
        if (count > size - position || count > capacity - filled) {
            isComplete = false;
            break;
        }
        std::memcpy(data + filled, bytes + position, count);
        position += count;
        filled += count;
    }
    file.Close();
    if (!isComplete || filled < needed) {
        WarnDataMismatch(path);
        FreeSizedBlock(&data, false);
        return false;
    }
    const bool created = CreateWithFormat(format, kGFXTextureUsageStatic, kGFXTextureCreationCompress,
                                          static_cast<uint16_t>(width), static_cast<uint16_t>(height), 1, data,
                                          static_cast<uint8_t>(UsedLevels(width, height, levelCount)), 0);
    FreeSizedBlock(&data, false);
    return created;
}

}  // namespace EngineCore
}  // namespace Nalvora
