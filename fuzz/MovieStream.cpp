// Checks arbitrary bytes as the start of a movie's Ogg stream, whole and cut at every length up to the first
// page's header, so that a check reading past the bytes it is given is caught at any cut.
#include "EngineCore/LowLevel/Movie/MOVMovie.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

using namespace Nalvora::EngineCore;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20)) return 0;
    const uint32_t wholeSize = static_cast<uint32_t>(size);
    const MOVMovie::StreamStart whole = MOVMovie::CheckStreamStart(data, wholeSize);
    // A stream start holds its 27-byte page header and the segment table it announces.
    if (whole == MOVMovie::kStreamStart && (size < 27 || size - 27 < data[26])) std::abort();
    const size_t cuts = size < 300 ? size : 300;
    for (size_t cut = 0; cut < cuts; ++cut) {
        // A copy of exactly `cut` bytes, so that a read beyond them is out of bounds.
        std::vector<uint8_t> prefix(data, data + cut);
        const MOVMovie::StreamStart start = MOVMovie::CheckStreamStart(prefix.data(), static_cast<uint32_t>(cut));
        // More bytes never turn a refused start into an accepted one.
        if (start == MOVMovie::kStreamRefused && whole != MOVMovie::kStreamRefused) std::abort();
    }
    return 0;
}
