// A periodic function of time that animates values: base + amplitude x wave(fraction of the period).
#pragma once

#include <cstdint>

namespace Nalvora {
namespace EngineCore {

struct Waveform {
    enum Type : uint8_t {
        kTypeConstant = 0,        // 1
        kTypeSine = 1,            // sin(2 pi t)
        kTypeTriangle = 2,        // -1 up to 1 and back
        kTypeSquare = 3,          // 1, then -1
        kTypeSawtooth = 4,        // t
        kTypeInverseSawtooth = 5, // 1 - t
        kTypeSineProduct = 6,     // sin(20 pi t) sin(2 pi t) sin(4 pi t)
    };

    // base + amplitude x w(t), t the fraction of the period at time x (phase in periods, frequency in periods
    // per unit of time), taken in [0, 1) for negative times too. Types 7 and above give w = 0.
    float Evaluate(float time) const;

    uint8_t type;
    float base;
    float amplitude;
    float phase;
    float frequency;
};

}  // namespace EngineCore
}  // namespace Nalvora
