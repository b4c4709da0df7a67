// Probes and decodes DDS files from arbitrary bytes, and decodes the bytes as raw DXT1, DXT3 and DXT5 blocks
// of a size and pixel format the input's first bytes choose.
#include "EngineCore/LowLevel/Core/Images/ImageUtils.h"

#include <cstddef>
#include <cstdint>
#include <vector>

using namespace Nalvora::EngineCore;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 24)) return 0;
    const uint32_t byteCount = static_cast<uint32_t>(size);
    uint32_t width, height, bytesPerPixel, format, mipCount;
    if (ImageUtils::GetDDSInfo(data, byteCount, width, height, bytesPerPixel, format, mipCount)) {
        // An output of exactly the size the header promises, when it is small enough.
        const uint64_t outputSize = static_cast<uint64_t>(width) * height * bytesPerPixel;
        if (outputSize <= (1u << 22)) {
            std::vector<uint8_t> output(outputSize);
            ImageUtils::DecodeDDS(data, byteCount, output.data());
        }
    }

    if (size < 3) return 0;
    const uint16_t blockWidth = static_cast<uint16_t>(data[0] % 64);
    const uint16_t blockHeight = static_cast<uint16_t>(data[1] % 64);
    const uint32_t pixelFormat = data[2] % 12;
    const uint32_t pixelSize = ImageUtils::GetPixelFormatSize(pixelFormat);
    std::vector<uint8_t> output(static_cast<size_t>(blockWidth) * blockHeight * (pixelSize ? pixelSize : 4));
    ImageUtils::DecodeDXT1(blockWidth, blockHeight, data + 3, byteCount - 3, output.data(), pixelFormat);
    ImageUtils::DecodeDXT3(blockWidth, blockHeight, data + 3, byteCount - 3, output.data(), pixelFormat);
    ImageUtils::DecodeDXT5(blockWidth, blockHeight, data + 3, byteCount - 3, output.data(), pixelFormat);
    return 0;
}
