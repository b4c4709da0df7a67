// PVR files of PVRTC data: both header layouts, the probes, and decoding of the top level into RGB8 or RGBA8.
#include "EngineCore/LowLevel/Core/Images/ImageUtils.h"

#include <cstring>

#include "EngineCore/LowLevel/Core/Base/Buffer.h"
#include "EngineCore/LowLevel/Core/Files/File.h"
#include "EngineCore/LowLevel/Core/Images/TextureBlockDecoders.h"

namespace Nalvora {
namespace EngineCore {
namespace ImageUtils {

namespace {

inline uint32_t ReadPVRLE32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// What both layouts give: size, mip count, where the top level starts, and how it is encoded.
struct PVRHeader {
    uint32_t width, height, mipCount, format;
    uint64_t dataOffset;
    bool twoBitsPerPixel, alpha;
};

// Reads a header of kPVRHeaderSize bytes: version 3 when the first four bytes are "PVR" 3 (in either order),
// else the legacy layout, which has nothing to check.
PVRHeader ReadPVRHeader(const uint8_t* data) {
    PVRHeader header;
    const uint32_t magic = ReadPVRLE32(data);
    if (magic == 0x03525650u || magic == 0x50565203u) {
        const uint32_t format = ReadPVRLE32(data + 8);
        header.height = ReadPVRLE32(data + 24);
        header.width = ReadPVRLE32(data + 28);
        header.mipCount = ReadPVRLE32(data + 44);
        header.dataOffset = uint64_t(kPVRHeaderSize) + ReadPVRLE32(data + 48);
        header.twoBitsPerPixel = format == 0 || format == 1;
        // Formats past 3 are not PVRTC; they are reported as format 0 and decoded as 4 bpp with alpha.
        header.alpha = format != 0 && format != 2;
        static const uint32_t kFormats[4] = {kPixelFormatPVRTC2RGB, kPixelFormatPVRTC2RGBA, kPixelFormatPVRTC4RGB,
                                             kPixelFormatPVRTC4RGBA};
        header.format = format > 3 ? 0 : kFormats[format];
    } else {
        const uint32_t type = data[16];
        header.height = ReadPVRLE32(data + 4);
        header.width = ReadPVRLE32(data + 8);
        header.mipCount = ReadPVRLE32(data + 12);
        header.dataOffset = kPVRHeaderSize;
        header.twoBitsPerPixel = type == 0x0C || type == 0x18;
        header.alpha = ReadPVRLE32(data + 40) != 0;
        header.format = header.twoBitsPerPixel ? (header.alpha ? kPixelFormatPVRTC2RGBA : kPixelFormatPVRTC2RGB)
                                               : (header.alpha ? kPixelFormatPVRTC4RGBA : kPixelFormatPVRTC4RGB);
    }
    if (header.mipCount == 0) header.mipCount = 1;
    return header;
}

}  // namespace

bool GetPVRInfo(const uint8_t* data, uint32_t size, uint32_t& width, uint32_t& height, uint32_t& bytesPerPixel,
                uint32_t& format, uint32_t& mipCount) {
    if (data == nullptr || size < kPVRHeaderSize) return false;
    const PVRHeader header = ReadPVRHeader(data);
    width = header.width;
    height = header.height;
    bytesPerPixel = header.alpha ? 4 : 3;
    format = header.format;
    mipCount = header.mipCount;
    return true;
}

bool GetPVRBytesPerPixel(const uint8_t* data, uint32_t size, uint32_t& width, uint32_t& height,
                         uint32_t& bytesPerPixel) {
    uint32_t format, mipCount;
    return GetPVRInfo(data, size, width, height, bytesPerPixel, format, mipCount);
}

bool GetPVRFileInfo(const char* path, uint32_t& width, uint32_t& height, uint32_t& bytesPerPixel) {
    File file;
    if (!OpenImageFile(file, path)) return false;
    const Buffer& content = file.GetConstBuffer();
    return GetPVRBytesPerPixel(content.GetData(), content.GetSize(), width, height, bytesPerPixel);
}

bool DecodePVR(const uint8_t* data, uint32_t size, uint32_t width, uint32_t height, uint8_t* destination) {
    if (data == nullptr || size < kPVRHeaderSize) return false;
    const PVRHeader header = ReadPVRHeader(data);
    if (width != header.width || height != header.height) return false;
    if (width == 0 || height == 0) return true;
    if (destination == nullptr || header.dataOffset > size) return false;
    const uint8_t* level = data + header.dataOffset;
    const uint32_t levelBytes = size - static_cast<uint32_t>(header.dataOffset);
    // The decoder takes signed sizes and powers of two; larger values are refused by it.
    const int32_t w = width > INT32_MAX ? 0 : static_cast<int32_t>(width);
    const int32_t h = height > INT32_MAX ? 0 : static_cast<int32_t>(height);
    if (header.alpha) return DecompressPVRTC(level, levelBytes, header.twoBitsPerPixel, w, h, destination);

    const uint64_t scratchSize = static_cast<uint64_t>(width) * height * 4;
    if (scratchSize > UINT32_MAX) return false;
    uint8_t* scratch = AllocateBlock(static_cast<uint32_t>(scratchSize));
    if (scratch == nullptr) return false;
    const bool decoded = DecompressPVRTC(level, levelBytes, header.twoBitsPerPixel, w, h, scratch) &&
                         ConvertPixels(width, height, scratch, kPixelFormatRGBA8, destination, kPixelFormatRGB8);
    FreeBlock(scratch);
    return decoded;
}

}  // namespace ImageUtils
}  // namespace EngineCore
}  // namespace Nalvora
