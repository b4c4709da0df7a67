// Arbitrary bytes decoded as a VAG image, as the OpenAL backend decodes a sample file that begins with "VAGp":
// into an output of 8 bytes per image byte, and into a small output whose capacity the first byte chooses.
// Nothing may be read past the image or written past either output.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "EngineCore/LowLevel/Sound/SNDDevice.h"
#include "FuzzSupport.h"

using namespace Nalvora::EngineCore;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSupport::QuietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16)) return 0;
    const uint32_t length = static_cast<uint32_t>(size);
    std::vector<uint8_t> output(size * 8);
    uint32_t written = 0;
    if (!SNDDevice::DecompressVAG(data, length, uint32_t(output.size()), output.data(), written) ||
        written > output.size()) {
        std::abort();
    }
    // Exactly the capacity, so that the sanitizer sees a write past it.
    const uint32_t capacity = size != 0 ? data[0] : 0;
    std::vector<uint8_t> small(capacity);
    if (!SNDDevice::DecompressVAG(data, length, capacity, small.data(), written) || written > capacity) std::abort();
    return 0;
}
