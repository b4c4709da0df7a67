// Decodes arbitrary bytes as ETC1 blocks: the first two bytes give the width and height (0 to 255 texels, so that
// refused sizes are reached too), the rest is the data, handed over with its exact length.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "EngineCore/LowLevel/Core/Images/TextureBlockDecoders.h"

using namespace Nalvora::EngineCore;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > (1u << 16)) return 0;
    const int32_t width = data[0];
    const int32_t height = data[1];
    const std::vector<uint8_t> blocks(data + 2, data + size);
    const uint8_t* bytes = blocks.empty() ? data : blocks.data();
    std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4 + 1);
    std::vector<uint32_t> words(static_cast<size_t>(width) * height + 1);
    DecompressETC1(bytes, static_cast<uint32_t>(blocks.size()), width, height, rgba.data());
    DecodeETC1Blocks(bytes, static_cast<uint32_t>(blocks.size()), width, height, words.data());
    return 0;
}
