// The seed of the hashed tables' text hashes.
#include "EngineCore/LowLevel/Core/Text/HashedTable.h"

#include <sys/random.h>

#include <ctime>

namespace Nalvora {
namespace EngineCore {
namespace HashedTableDetail {

uint64_t GetTextSeed() {
    // Drawn from the kernel's random source, or from the clock where that fails; the offset basis of FNV-1a keeps
    // it away from 0.
    static const uint64_t seed = [] {
        uint64_t value = 0;
        if (getrandom(&value, sizeof(value), GRND_NONBLOCK) != static_cast<ssize_t>(sizeof(value))) {
            struct timespec now;
            clock_gettime(CLOCK_MONOTONIC, &now);
            value = static_cast<uint64_t>(now.tv_nsec) * 0x9E3779B97F4A7C15ull ^ static_cast<uint64_t>(now.tv_sec);
        }
        return value ^ 0xCBF29CE484222325ull;
    }();
    return seed;
}

}  // namespace HashedTableDetail
}  // namespace EngineCore
}  // namespace Nalvora
