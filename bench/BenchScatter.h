// Points scattered over the cube -100 .. 100 on each axis by a linear congruential sequence, so that every run
// and both sides of a pair see the same scene.
#pragma once

#include <cstdint>

#include "EngineCore/LowLevel/Core/Math/MathTypes.h"

inline Nalvora::EngineCore::Vector3 Scatter(uint32_t& seed) {
    auto next = [&seed]() {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / static_cast<float>(1u << 24) * 200.0f - 100.0f;
    };
    const float x = next(), y = next(), z = next();
    return Nalvora::EngineCore::Vector3(x, y, z);
}
