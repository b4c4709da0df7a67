// Evaluation of a Waveform.
#include "EngineCore/LowLevel/Core/Math/Waveform.h"

#include <cmath>

namespace Nalvora {
namespace EngineCore {

float Waveform::Evaluate(float time) const {
    float t = fmodf(time * frequency + phase, 1.0f);
    // fmodf keeps the sign of a negative argument; the wave is defined on [0, 1).
    if (t < 0.0f) {
        t += 1.0f;
        if (t >= 1.0f) t = 0.0f;
    }
    const float kTwoPi = 6.2831855f;
    float w;
    switch (type) {
        case kTypeConstant: w = 1.0f; break;
        case kTypeSine: w = sinf(kTwoPi * t); break;
        case kTypeTriangle: w = t < 0.5f ? 4.0f * t - 1.0f : 3.0f - 4.0f * t; break;
        case kTypeSquare: w = t < 0.5f ? 1.0f : -1.0f; break;
        case kTypeSawtooth: w = t; break;
        case kTypeInverseSawtooth: w = 1.0f - t; break;
        case kTypeSineProduct: w = sinf(10.0f * kTwoPi * t) * sinf(kTwoPi * t) * sinf(2.0f * kTwoPi * t); break;
        default: w = 0.0f; break;
    }
    return base + amplitude * w;
}

}  // namespace EngineCore
}  // namespace Nalvora
