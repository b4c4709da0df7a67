// Colour arithmetic shared by the pixel maps' blending, the scene code and the script packages.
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

// Packs four components, nominally 0..1, into 0xRRGGBBAA (red in the most significant byte). Each is
// multiplied by 255 in single precision and truncated toward zero; the low 16 bits of that, read as a signed
// value, are held inside 0..255. So 1 gives 255, 0.5 gives 127, -0.2 gives 0 and 2 gives 255, while a very
// large component whose truncated value has bit 15 set (1000 for one) gives 0; NaN and values beyond the
// 32-bit range give 0 as well.
inline uint32_t PackColorRGBA(float red, float green, float blue, float alpha) {
    const float components[4] = {red, green, blue, alpha};
    uint32_t color = 0;
    for (const float component : components) {
        const float scaled = component * 255.0f;
        const int32_t truncated =
            scaled > -2147483648.0f && scaled < 2147483648.0f ? static_cast<int32_t>(scaled) : 0;
        const int16_t low = static_cast<int16_t>(static_cast<uint16_t>(truncated & 0xFFFF));
        const uint32_t byte = low < 0 ? 0u : low > 255 ? 255u : static_cast<uint32_t>(low);
        color = (color << 8) | byte;
    }
    return color;
}

}  // namespace EngineCore
}  // namespace Nalvora
