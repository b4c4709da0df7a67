// Tolerance comparisons of vectors, quaternions and matrices, axis rotations and transform placement shared
// by the math tests.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "EngineCore/LowLevel/Core/Math/Matrix44.h"
#include "EngineCore/LowLevel/Core/Math/Quaternion.h"
#include "EngineCore/LowLevel/Core/Math/Transform.h"

namespace MathTest {

using Nalvora::EngineCore::Matrix44;
using Nalvora::EngineCore::Quaternion;
using Nalvora::EngineCore::Transform;
using Nalvora::EngineCore::Vector3;

constexpr float kPi = 3.14159265f;

inline ::testing::AssertionResult Near(const Vector3& actual, const Vector3& expected, float tolerance) {
    if (std::fabs(actual.x - expected.x) <= tolerance && std::fabs(actual.y - expected.y) <= tolerance &&
        std::fabs(actual.z - expected.z) <= tolerance) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "(" << actual.x << ", " << actual.y << ", " << actual.z
                                         << ") is not within " << tolerance << " of (" << expected.x << ", "
                                         << expected.y << ", " << expected.z << ")";
}

inline ::testing::AssertionResult Near(const Quaternion& actual, const Quaternion& expected, float tolerance) {
    if (std::fabs(actual.x - expected.x) <= tolerance && std::fabs(actual.y - expected.y) <= tolerance &&
        std::fabs(actual.z - expected.z) <= tolerance && std::fabs(actual.w - expected.w) <= tolerance) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "(" << actual.x << ", " << actual.y << ", " << actual.z << ", "
                                         << actual.w << ") is not within " << tolerance << " of (" << expected.x
                                         << ", " << expected.y << ", " << expected.z << ", " << expected.w << ")";
}

// The same rotation: q or -q.
inline ::testing::AssertionResult SameRotation(const Quaternion& actual, const Quaternion& expected, float tolerance) {
    if (Near(actual, expected, tolerance)) return ::testing::AssertionSuccess();
    return Near(actual, Quaternion(-expected.x, -expected.y, -expected.z, -expected.w), tolerance);
}

inline ::testing::AssertionResult Near(const Matrix44& actual, const Matrix44& expected, float tolerance) {
    for (int i = 0; i < 16; ++i) {
        if (!(std::fabs(actual.m[i] - expected.m[i]) <= tolerance)) {
            return ::testing::AssertionFailure() << "element " << i << " is " << actual.m[i] << ", expected "
                                                 << expected.m[i] << " within " << tolerance;
        }
    }
    return ::testing::AssertionSuccess();
}

// Axis rotations qX(t), qY(t), qZ(t).
inline Quaternion QX(float t) { return Quaternion(std::sin(t / 2), 0, 0, std::cos(t / 2)); }
inline Quaternion QY(float t) { return Quaternion(0, std::sin(t / 2), 0, std::cos(t / 2)); }
inline Quaternion QZ(float t) { return Quaternion(0, 0, std::sin(t / 2), std::cos(t / 2)); }

// R(q) v, the engine's rotation of q.
inline Vector3 Turn(const Quaternion& q, const Vector3& v) { return Quaternion(q.x, q.y, q.z, -q.w).RotateVector(v); }

// The option sets the object script API can reach are one base with one extra: inherited rotation needs
// inherited translation, inherited scale needs both; the two translation options are free.
constexpr uint32_t kOptionBases[] = {0u, 0x10000u, 0x30000u, 0x70000u};
constexpr uint32_t kOptionExtras[] = {0u, 0x80000u, 0x100000u, 0x180000u};

// The sixteen allowed option sets.
inline std::vector<uint32_t> AllowedOptionSets() {
    std::vector<uint32_t> sets;
    for (uint32_t base : kOptionBases) {
        for (uint32_t extra : kOptionExtras) sets.push_back(base | extra);
    }
    return sets;
}

// Stores the fields as the engine's writers do: value, content bit, then Invalidate.
inline void Place(Transform& t, const Vector3& translation, const Quaternion& rotation, const Vector3& scale) {
    t.translation = translation;
    t.rotation = rotation;
    t.scale = scale;
    t.flags |= Nalvora::EngineCore::kTransformFlagTranslation | Nalvora::EngineCore::kTransformFlagRotation |
               Nalvora::EngineCore::kTransformFlagScale;
    t.Invalidate();
}

}  // namespace MathTest
