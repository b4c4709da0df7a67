// Arbitrary bytes read as an Ogg Vorbis sound file: its header facts, then its decoding into a block sized
// from them (as a loading sound sizes it) and into one byte less, which must be refused as too small.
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
    uint32_t channels = 0, rate = 0, decodedBytes = 0;
    float duration = 0.0f;
    if (!SNDDevice::GetOggInfo(data, length, channels, rate, duration, decodedBytes) || decodedBytes == 0) return 0;
    if (decodedBytes > SNDDevice::GetOggDecodedSizeLimit(length, channels)) std::abort();
    std::vector<uint8_t> output(decodedBytes);
    uint32_t written = 0;
    bool tooSmall = false;
    if (SNDDevice::DecodeOgg(data, length, output.data(), decodedBytes, written, tooSmall) && written > decodedBytes) {
        std::abort();
    }
    SNDDevice::DecodeOgg(data, length, output.data(), decodedBytes - 1, written, tooSmall);
    if (written != 0) std::abort();
    return 0;
}
