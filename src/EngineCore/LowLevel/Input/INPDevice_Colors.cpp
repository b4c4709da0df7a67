// The colour fades that come with the input device: each byte of a packed colour moved toward white or black.
#include "EngineCore/LowLevel/Input/INPDevice.h"

namespace Nalvora {
namespace EngineCore {

namespace {

constexpr float kFadeLow = 1e-6f;
constexpr float kFadeHigh = 0.999999f;

// Each byte c of the colour becomes fade(c / 255) * 255, truncated and clamped to 0..255.
template <typename Fade>
uint32_t FadeBytes(uint32_t color, Fade fade) {
    uint32_t result = 0;
    for (uint32_t shift = 0; shift < 32; shift += 8) {
        const float channel = static_cast<float>((color >> shift) & 0xFFu) / 255.0f;
        const float value = fade(channel) * 255.0f;
        const uint32_t byte = value <= 0.0f ? 0u : (value >= 255.0f ? 255u : static_cast<uint32_t>(value));
        result |= byte << shift;
    }
    return result;
}

}  // namespace

uint32_t FadeColorToWhite(uint32_t color, float t) {
    if (t < kFadeLow) return color;
    if (t > kFadeHigh) return 0xFFFFFFFFu;
    return FadeBytes(color, [t](float c) { return c + (1.0f - c) * t; });
}

uint32_t FadeColorToBlack(uint32_t color, float t) {
    if (t < kFadeLow) return color;
    if (t > kFadeHigh) return 0u;
    return FadeBytes(color, [t](float c) { return c - c * t; });
}

}  // namespace EngineCore
}  // namespace Nalvora
