// Probes PVR files from arbitrary bytes and decodes their top level at the size the header gives.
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
    if (!ImageUtils::GetPVRInfo(data, byteCount, width, height, bytesPerPixel, format, mipCount)) return 0;
    // An output of exactly the size the header promises, when it is small enough.
    const uint64_t outputSize = static_cast<uint64_t>(width) * height * bytesPerPixel;
    if (outputSize > (1u << 22)) return 0;
    std::vector<uint8_t> output(outputSize);
    ImageUtils::DecodePVR(data, byteCount, width, height, output.data());
    return 0;
}
