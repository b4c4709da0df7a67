// Arbitrary bytes compressed to VAG as a WAVE file image: the RIFF, format and data chunk checks, the data
// length cut to the image, then the encoder into an output sized for the samples the image can hold.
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
    // No image holds more samples than half its bytes.
    std::vector<uint8_t> output(SNDDevice::GetVAGSize(length / 2));
    uint32_t written = 0;
    if (SNDDevice::CompressVAG(data, length, uint32_t(output.size()), output.data(), written) &&
        written > output.size()) {
        std::abort();
    }
    // The same image with an output one block short of what its samples need is refused, never overrun.
    if (written >= 96) {
        std::vector<uint8_t> tooSmall(written - 16);
        uint32_t refused = 0;
        if (SNDDevice::CompressVAG(data, length, uint32_t(tooSmall.size()), tooSmall.data(), refused)) std::abort();
    }
    return 0;
}
