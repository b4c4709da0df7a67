// The engine's rotation type and its conversions: axis-angle, Euler angles, yaw/pitch/roll, three axes,
// the 6-byte compressed form of animation keys, and vector rotation.
//
// Rotation convention. The rotation R(q) of a quaternion maps v to the vector part of conj(q) * v * q
// (Hamilton product, v taken as (v, 0)). So in a * b the rotation a acts first, and a positive angle about
// an axis turns clockwise seen from the axis tip: R(qZ(t)) maps (1, 0, 0) to (cos t, -sin t, 0). The
// matrix of Matrix44::SetTranslationRotation applies R(q); RotateVector turns the opposite way (pass
// (x, y, z, -w) to it to apply R(q)). Angles are radians. Plain value type, no allocation, any thread.
#pragma once

#include <cstdint>

#include "EngineCore/LowLevel/Core/Math/MathTypes.h"

namespace Nalvora {
namespace EngineCore {

struct Quaternion {
    float x, y, z, w;  // vector part first, scalar last

    constexpr Quaternion() : x(0.0f), y(0.0f), z(0.0f), w(1.0f) {}
    constexpr Quaternion(float qx, float qy, float qz, float qw) : x(qx), y(qy), z(qz), w(qw) {}

    // --- Inline algebra ---
    // Hamilton product this * b: this acts first in the engine's rotation.
    Quaternion operator*(const Quaternion& b) const {
        return Quaternion(w * b.x + b.w * x + (y * b.z - z * b.y),
                          w * b.y + b.w * y + (z * b.x - x * b.z),
                          w * b.z + b.w * z + (x * b.y - y * b.x),
                          w * b.w - (x * b.x + y * b.y + z * b.z));
    }
    Quaternion GetConjugate() const { return Quaternion(-x, -y, -z, w); }
    // Scales to unit norm when the squared norm exceeds 1e-6; otherwise leaves the components unchanged.
    Quaternion& Normalize() {
        const float s = x * x + y * y + z * z + w * w;
        if (s > 1e-6f) {
            const float k = 1.0f / sqrtf(s);
            x *= k; y *= k; z *= k; w *= k;
        }
        return *this;
    }
    // Exact comparison of the four components.
    bool operator==(const Quaternion& o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }
    bool operator!=(const Quaternion& o) const { return !(*this == o); }

    // --- Rotation of a vector ---
    // Vector part of this * v * conj(this): the inverse of R(this). Not normalised: a non-unit quaternion
    // scales the result by its squared norm. Inline: the per-object space conversions call it on every read.
    Vector3 RotateVector(const Vector3& v) const {
        // t = q * (v, 0)
        const float tw = -(x * v.x + y * v.y + z * v.z);
        const float tx = w * v.x + (y * v.z - z * v.y);
        const float ty = w * v.y + (z * v.x - x * v.z);
        const float tz = w * v.z + (x * v.y - y * v.x);
        // vector part of t * conj(q), conj(q) = (-x, -y, -z, w)
        return Vector3(-tw * x + w * tx + (ty * -z - tz * -y),
                       -tw * y + w * ty + (tz * -x - tx * -z),
                       -tw * z + w * tz + (tx * -y - ty * -x));
    }

    // --- Builders (each sets this quaternion and returns it) ---
    // Axis need not be unit length (a near-unit one is used as is); an axis of squared length <= 1e-6
    // gives the identity.
    Quaternion& SetAxisAngle(const Vector3& axis, float angle);
    // q = qY(ay) * qZ(az) * qX(ax).
    Quaternion& SetEulerAngles(float ax, float ay, float az);
    // q = qZ(roll) * qX(pitch) * qY(yaw); a pitch or roll below 1e-6 in magnitude is skipped.
    Quaternion& SetYawPitchRoll(float yaw, float pitch, float roll);
    // From three orthonormal axes: R(q) maps the unit X, Y, Z axes onto them.
    Quaternion& SetFromAxes(const Vector3& xAxis, const Vector3& yAxis, const Vector3& zAxis);
    // From three components packed as value * 32767; w is rebuilt as the non-negative root.
    Quaternion& SetFromCompressed(int16_t cx, int16_t cy, int16_t cz);

    // --- Readers ---
    // False (angle 0) when w is within 1e-6 of 1; the axis is then left as passed in, or set to
    // (0, 1, 0) when shorter than 1e-6. Otherwise the axis is (x, y, z) / sin(angle / 2).
    bool GetAxisAngle(Vector3& axis, float& angle) const;
    // Inverse of SetEulerAngles away from the poles (angles about X, Y, Z). Always true.
    bool GetEulerAngles(Vector3& angles) const;
    // Inverse of SetYawPitchRoll: yaw in [-pi, pi], pitch and roll in [-pi/2, pi/2]; all 0 when the turned
    // up axis points downward. Always true; never NaN for a unit quaternion.
    bool GetYawPitchRoll(float& yaw, float& pitch, float& roll) const;
    // Packs x, y, z times 32767 truncated toward zero, negated when w < 0. Components beyond [-1, 1]
    // saturate (a NaN packs as 0).
    void ToCompressed(int16_t& cx, int16_t& cy, int16_t& cz) const;

    // --- Diagnostics (write to the log) ---
    void Dump() const;
    // Round-trips Euler angles over a 10-degree grid and logs each difference above 1 degree and the total.
    static bool TestEulerAngles();
};

static_assert(sizeof(Quaternion) == 16, "packed quaternion");

}  // namespace EngineCore
}  // namespace Nalvora
