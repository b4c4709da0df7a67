// Colour arithmetic shared by the pixel maps' blending and the scene code.
#pragma once

#include <cstdint>

namespace Nalvora {
namespace EngineCore {

// Multiplies two colours channel by channel, each of the four bytes taken as a value 0..255: (a × k) × (b × k)
// × 255 in single precision with k = 1 / 255, truncated toward zero and held inside 0..255. The byte order of
// the channels does not matter, as long as both colours use the same one. White (0xFFFFFFFF) leaves the other
// colour unchanged.
inline uint32_t MultiplyColors(uint32_t a, uint32_t b) {
    const float k = 1.0f / 255.0f;
    uint32_t result = 0;
    for (uint32_t shift = 0; shift < 32; shift += 8) {
        const float product = (static_cast<float>((a >> shift) & 0xFFu) * k) *
                              (static_cast<float>((b >> shift) & 0xFFu) * k) * 255.0f;
        const int32_t value = static_cast<int32_t>(product);
        const uint32_t channel = value < 0 ? 0u : value > 255 ? 255u : static_cast<uint32_t>(value);
        result |= channel << shift;
    }
    return result;
}

}  // namespace EngineCore
}  // namespace Nalvora
