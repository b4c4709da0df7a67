// Tolerance comparisons of vectors, quaternions and matrices shared by the math tests.
#pragma once

#include <gtest/gtest.h>

#include <cmath>

#include "EngineCore/LowLevel/Core/Matrix44.h"
#include "EngineCore/LowLevel/Core/Quaternion.h"

namespace MathTest {

using Nalvora::EngineCore::Matrix44;
using Nalvora::EngineCore::Quaternion;
using Nalvora::EngineCore::Vector3;

// Compares vectors, quaternions and matrices element by element within an absolute tolerance, and
// builds and applies axis rotations for expected values. The comparisons return an
// AssertionResult, so a failing EXPECT_TRUE prints the values instead of just "false".
// SameRotation rests on the quaternion comparison, trying both signs.
constexpr float kPi = 3.14159265f;

// The tolerance is inclusive and applies to each component, not to the distance. A NaN fails,
// since it compares false with everything.
inline ::testing::AssertionResult Near(const Vector3& actual, const Vector3& expected, float tolerance) {
    if (std::fabs(actual.x - expected.x) <= tolerance && std::fabs(actual.y - expected.y) <= tolerance &&
        std::fabs(actual.z - expected.z) <= tolerance) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "(" << actual.x << ", " << actual.y << ", " << actual.z
                                         << ") is not within " << tolerance << " of (" << expected.x << ", "
                                         << expected.y << ", " << expected.z << ")";
}

// Tells q from -q; use SameRotation where the sign does not matter.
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
    // Both signs turn vectors alike. If neither matches, the message shows the negated expected
    // value.
    if (Near(actual, expected, tolerance)) return ::testing::AssertionSuccess();
    return Near(actual, Quaternion(-expected.x, -expected.y, -expected.z, -expected.w), tolerance);
}

inline ::testing::AssertionResult Near(const Matrix44& actual, const Matrix44& expected, float tolerance) {
    for (int i = 0; i < 16; ++i) {
        // The negated test makes NaN fail; writing it as a plain > would let NaN pass. The first
        // bad element ends the loop.
        if (!(std::fabs(actual.m[i] - expected.m[i]) <= tolerance)) {
            return ::testing::AssertionFailure() << "element " << i << " is " << actual.m[i] << ", expected "
                                                 << expected.m[i] << " within " << tolerance;
        }
    }
    return ::testing::AssertionSuccess();
}

// Axis rotations qX(t), qY(t), qZ(t).
inline Quaternion QX(float t) { return Quaternion(std::sin(t / 2), 0, 0, std::cos(t / 2)); }
// The angle is in radians and is halved for the quaternion: a half turn gives about (0, 1, 0, 0).
inline Quaternion QY(float t) { return Quaternion(0, std::sin(t / 2), 0, std::cos(t / 2)); }
inline Quaternion QZ(float t) { return Quaternion(0, 0, std::sin(t / 2), std::cos(t / 2)); }

// R(q) v, the engine's rotation of q.
inline Vector3 Turn(const Quaternion& q, const Vector3& v) { return Quaternion(q.x, q.y, q.z, -q.w).RotateVector(v); }

}  // namespace MathTest
