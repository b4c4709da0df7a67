// The easing curves of the HUD's interpolating action commands: the share of the remaining way to a target that
// a curve covers over one frame.
#pragma once

#include <cmath>
#include <cstdint>

namespace Nalvora {
namespace EngineCore {

// Easing curves c(x) over the normalised time x (c(0) = 0); 0 and 14 and above are no curve (c = 0).
enum HUDInterpolatorType : uint8_t {
    kInterpolatorTypeLinear = 1,
    kInterpolatorTypePower2 = 2,
    kInterpolatorTypePower3 = 3,
    kInterpolatorTypePower4 = 4,
    kInterpolatorTypeRoot2 = 5,
    kInterpolatorTypeRoot3 = 6,
    kInterpolatorTypeRoot4 = 7,
    // Springs: 1 - clamp(10^(-5x) (sin kx + cos kx), -1, 1) with k = 10, 20 ... 60; they overshoot and settle.
    kInterpolatorTypeSpring1 = 8,
    kInterpolatorTypeSpring2 = 9,
    kInterpolatorTypeSpring3 = 10,
    kInterpolatorTypeSpring4 = 11,
    kInterpolatorTypeSpring5 = 12,
    kInterpolatorTypeSpring6 = 13,
};

// The curve at x, in single precision.
float HUDEasingCurve(uint8_t curveType, float x);

// The fraction of the way left to the target that the curve covers from elapsed time t0 to t1 of a duration:
// (c(t1/D) - c(t0/D)) / (1 - c(t0/D)); 0 for a duration or a remaining share below 1e-6. Moving a value by that
// fraction of (target - value) every frame follows the curve from the value it started at.
// The inverse of a duration that the times are scaled by: 0 for a duration below 1e-6 (or not a number, or
// infinite), for which both scaled times are 0.
inline float HUDInverseDuration(float duration) { return std::fabs(duration) >= 1e-6f ? 1.0f / duration : 0.0f; }

// HUDInterpolate with the duration's inverse worked out beforehand (HUDInverseDuration). Inline, as every
// running interpolation steps through it each frame.
inline float HUDInterpolateByInverse(uint8_t curveType, float t0, float t1, float inverseDuration) {
    const float a = inverseDuration != 0.0f ? t0 * inverseDuration : 0.0f;
    const float b = inverseDuration != 0.0f ? t1 * inverseDuration : 0.0f;
    const bool linear = curveType == kInterpolatorTypeLinear;
    const float from = linear ? a : HUDEasingCurve(curveType, a);
    const float to = linear ? b : HUDEasingCurve(curveType, b);
    const float remaining = 1.0f - from;
    if (std::fabs(remaining) < 1e-6f) return 0.0f;
    return (to - from) * (1.0f / remaining);
}

inline float HUDInterpolate(uint8_t curveType, float t0, float t1, float duration) {
    return HUDInterpolateByInverse(curveType, t0, t1, HUDInverseDuration(duration));
}

}  // namespace EngineCore
}  // namespace Nalvora
