// Decodes arbitrary bytes with zlib, LZMA and UCL through Compression into an output whose size the first
// two bytes choose (up to 1 MiB), and compresses the input again with zlib.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "EngineCore/LowLevel/Core/Crypto/Compression.h"
#include "FuzzSupport.h"

using namespace Nalvora::EngineCore;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSupport::QuietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > (1u << 20)) return 0;
    // A little-endian count of 16-byte units: bytes 1 and 2 give 513 * 16 = 8208, and the most is
    // 65535 * 16 = 1048560. Zero leaves no output room and a null block.
    const uint32_t capacity = (static_cast<uint32_t>(data[0]) | (static_cast<uint32_t>(data[1]) << 8)) * 16u;
    const uint8_t* stream = data + 2;
    const uint32_t streamSize = static_cast<uint32_t>(size - 2);
    std::vector<uint8_t> output(capacity);
    uint8_t* block = output.empty() ? nullptr : output.data();

    // Passed to each decoder as the room in the block and open to change there, so it is set back
    // to the full capacity before the next one.
    uint32_t produced = capacity;
    Compression::DecompressZLIB(stream, streamSize, block, produced);
    produced = capacity;
    Compression::DecompressLZMA(stream, streamSize, block, produced);
    produced = capacity;
    bool isOutputShort = false;
    Compression::DecompressUCL(stream, streamSize, block, produced, &isOutputShort);

    // Leaves room for data that does not shrink: 1000 bytes get 1000 + 1 + 64 = 1065.
    std::vector<uint8_t> packed(streamSize + streamSize / 1000 + 64);
    uint32_t packedSize = static_cast<uint32_t>(packed.size());
    if (streamSize > 0 && Compression::CompressZLIB(stream, streamSize, packed.data(), packedSize)) {
        std::vector<uint8_t> unpacked(streamSize);
        uint32_t unpackedSize = streamSize;
        // Whatever was packed must unpack into a buffer of exactly the input's size, byte for
        // byte; a compression that fails is passed over without an abort.
        if (!Compression::DecompressZLIB(packed.data(), packedSize, unpacked.data(), unpackedSize) ||
            unpackedSize != streamSize || unpacked != std::vector<uint8_t>(stream, stream + streamSize)) {
            std::abort();
        }
    }
    return 0;
}
