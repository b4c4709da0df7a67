// The HUD's easing curves.
#include "EngineCore/HighLevel/HUD/HUDInterpolate.h"

#include <cmath>

namespace Nalvora {
namespace EngineCore {

// Maps normalised time to progress: powers start slowly, roots start fast, and springs swing
// around 1 while their term decays. An unknown type yields 0, which makes HUDInterpolateByInverse
// return 0.
float HUDEasingCurve(uint8_t curveType, float x) {
    switch (curveType) {
        case kInterpolatorTypeLinear: return x;
        case kInterpolatorTypePower2: return std::pow(x, 2.0f);
        case kInterpolatorTypePower3: return std::pow(x, 3.0f);
        case kInterpolatorTypePower4: return std::pow(x, 4.0f);
        case kInterpolatorTypeRoot2: return std::pow(x, 0.5f);
        case kInterpolatorTypeRoot3: return std::pow(x, 0.33333334f);
        case kInterpolatorTypeRoot4: return std::pow(x, 0.25f);
        case kInterpolatorTypeSpring1:
        case kInterpolatorTypeSpring2:
        case kInterpolatorTypeSpring3:
        case kInterpolatorTypeSpring4:
        case kInterpolatorTypeSpring5:
        case kInterpolatorTypeSpring6: {
            // The spring types must stay consecutive for this: type 10 gives 10 * (10 - 8 + 1) =
            // 30.
            const float k = 10.0f * static_cast<float>(curveType - kInterpolatorTypeSpring1 + 1);
            float term = std::pow(10.0f, -5.0f * x) * (std::sin(k * x) + std::cos(k * x));
            // The sum of sine and cosine can reach about 1.41, so the clamp keeps the result
            // within 0 and 2.
            term = term < -1.0f ? -1.0f : (term > 1.0f ? 1.0f : term);
            return 1.0f - term;
        }
        default: return 0.0f;
    }
}

}  // namespace EngineCore
}  // namespace Nalvora
