// Feeds arbitrary camera bytes, row widths and orientation flags to each pixel format converter of the video
// capture's platform layer, with a destination of exactly the whole rows the bytes hold; ASan catches any write
// or read outside them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "EngineCore/LowLevel/Video/VIDDeviceThread.h"

using namespace Nalvora::EngineCore;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3 || size > 0x40000) return 0;
    const uint8_t converter = data[0] % 5;
    const bool mirror = (data[0] >> 3) & 1;
    const bool flip = (data[0] >> 4) & 1;
    const uint32_t rowWidth = static_cast<uint32_t>(data[1] | data[2] << 8);
    // The bytes are copied so that a read past them lands outside the copy.
    const std::vector<uint8_t> source(data + 3, data + size);
    const uint32_t length = static_cast<uint32_t>(source.size());
    static const uint32_t kSourceBytes[5] = {2, 2, 2, 3, 3};
    static const uint32_t kDestinationBytes[5] = {4, 3, 4, 3, 4};
    const uint64_t rows = rowWidth == 0 ? 0 : length / (static_cast<uint64_t>(rowWidth) * kSourceBytes[converter]);
    std::vector<uint8_t> destination(static_cast<size_t>(rows * rowWidth * kDestinationBytes[converter]) + 1);
    uint8_t* out = destination.data();
    const uint8_t* in = source.empty() ? nullptr : source.data();
    switch (converter) {
        case 0: VIDDeviceThread::ConvertYUY2ToRGBX(in, length, out, mirror, flip, rowWidth); break;
        case 1: VIDDeviceThread::ConvertRGB565ToRGB(in, length, out, mirror, flip, rowWidth); break;
        case 2: VIDDeviceThread::ConvertRGB565ToRGBX(in, length, out, mirror, flip, rowWidth); break;
        case 3: VIDDeviceThread::ConvertBGRToRGB(in, length, out, mirror, flip, rowWidth); break;
        default: VIDDeviceThread::ConvertBGRToRGBX(in, length, out, mirror, flip, rowWidth); break;
    }
    // The guard byte past the rows is never written.
    if (destination.back() != 0) abort();
    return 0;
}
