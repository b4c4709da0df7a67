// CRC32::Compute beside zlib's crc32 on 32 bytes (a name), 1 KiB, 64 KiB and 1 MiB of random bytes.
#include <zlib.h>

#include <random>
#include <vector>

#include "EngineCore/LowLevel/Core/Base/CRC32.h"
#include "PairedBench.h"

using Nalvora::EngineCore::CRC32;

namespace {

// Built on the first call and kept until exit, so the raw pointers taken in AddSize stay valid.
// The fixed seed repeats the same bytes in each run, and 1 MiB is the largest size that may be
// asked for.
const std::vector<uint8_t>& Data() {
    static const std::vector<uint8_t> data = [] {
        std::vector<uint8_t> bytes(1u << 20);
        std::mt19937 random(1);
        for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(random());
        return bytes;
    }();
    return data;
}

void AddSize(uint32_t size, const char* label, double limit) {
    PairedBench::Add(PairedBench::AtMost("CRC-32", label, "zlib crc32", limit), [size] {
        // Both sides read the same first size bytes from a start value of 0; the engine takes it
        // last, zlib first.
        const uint8_t* bytes = Data().data();
        return PairedBench::MakeSides([bytes, size] { benchmark::DoNotOptimize(CRC32::Compute(size, bytes, 0)); },
                                      [bytes, size] { benchmark::DoNotOptimize(crc32(0, bytes, size)); });
    });
}

}  // namespace

int main(int argc, char** argv) {
    AddSize(32, "32 B", 0);
    AddSize(1u << 10, "1 KiB", 1.2);
    AddSize(64u << 10, "64 KiB", 1.1);
    AddSize(1u << 20, "1 MiB", 0);
    return PairedBench::PairedMain(argc, argv);
}
