// Quaternion conversions: axis-angle, Euler angles, yaw/pitch/roll, axes, compressed keys and diagnostics.
#include "EngineCore/LowLevel/Core/Math/Quaternion.h"

#include <cstdio>

#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Math/MathUtils.h"

namespace Nalvora {
namespace EngineCore {

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kHalfPi = 1.5707964f;

// R(q) v, the engine's rotation: RotateVector turns by the inverse, so it is given (x, y, z, -w).
inline Vector3 Turn(const Quaternion& q, const Vector3& v) { return Quaternion(q.x, q.y, q.z, -q.w).RotateVector(v); }

// Truncation toward zero into 16 bits, saturating instead of overflowing the conversion.
inline int16_t PackComponent(float value) {
    const float scaled = value * 32767.0f;
    // NaN would fail both range tests below, and converting it to an integer is undefined, so it
    // packs as 0.
    if (!(scaled == scaled)) return 0;
    if (scaled >= 32767.0f) return 32767;
    if (scaled <= -32768.0f) return -32768;
    return static_cast<int16_t>(static_cast<int32_t>(scaled));
}

}  // namespace

Quaternion& Quaternion::SetAxisAngle(const Vector3& axis, float angle) {
    const float s2 = Dot(axis, axis);
    if (s2 <= 1e-6f) {
        *this = Quaternion();
        return *this;
    }
    const float h = angle * 0.5f;
    float k = sinf(h);
    // Normalising the axis is folded into k: axis (0, 2, 0) with angle pi has s2 = 4, so k falls
    // from 1 to 0.5 and y comes out as 1.
    if (!(fabsf(s2 - 1.0f) < kUnitLengthEpsilon)) k /= sqrtf(s2);
    x = k * axis.x;
    y = k * axis.y;
    z = k * axis.z;
    w = cosf(h);
    return *this;
}

bool Quaternion::GetAxisAngle(Vector3& axis, float& angle) const {
    if (fabsf(w - 1.0f) < 1e-6f) {
        angle = 0.0f;
        // axis is read here as well as written: a direction the caller already holds survives a
        // zero rotation, so it must be initialised before the call.
        if (axis.GetLength() < 1e-6f) axis = Vector3(0.0f, 1.0f, 0.0f);
        return false;
    }
    const float h = acosf(Clamp(w, -1.0f, 1.0f));
    angle = 2.0f * h;
    axis = Vector3(x, y, z) * (1.0f / sinf(h));
    return true;
}

Quaternion& Quaternion::SetEulerAngles(float ax, float ay, float az) {
    const float cX = cosf(ax * 0.5f), sX = sinf(ax * 0.5f);
    const float cY = cosf(ay * 0.5f), sY = sinf(ay * 0.5f);
    const float cZ = cosf(az * 0.5f), sZ = sinf(az * 0.5f);
    // These are the terms of the Hamilton product Y x Z x X of the three half-angle quaternions,
    // multiplied out.
    w = cX * cY * cZ - sX * sY * sZ;
    x = sX * cY * cZ + cX * sY * sZ;
    y = cX * sY * cZ + sX * cY * sZ;
    z = cX * cY * sZ - sX * sY * cZ;
    return *this;
}

bool Quaternion::GetEulerAngles(Vector3& angles) const {
    // test / unit is half the sine of the Z angle. Within about 0.4 degrees of +-90 the X and Y
    // turns share one axis, so X is reported as 0 and Y takes both: ax + ay at the upper pole, ay
    // - ax at the lower. Scaling by unit admits any non-zero length.
    const float test = x * y + z * w;
    const float unit = x * x + y * y + z * z + w * w;
    if (test > 0.49999f * unit) {
        angles = Vector3(0.0f, 2.0f * atan2f(x, w), kHalfPi);
    } else if (test < -0.49999f * unit) {
        angles = Vector3(0.0f, -2.0f * atan2f(x, w), -kHalfPi);
    } else {
        angles.x = atan2f(2.0f * (w * x - y * z), w * w - x * x + y * y - z * z);
        angles.y = atan2f(2.0f * (w * y - x * z), w * w + x * x - y * y - z * z);
        angles.z = asinf(2.0f * test / unit);
    }
    return true;
}

Quaternion& Quaternion::SetYawPitchRoll(float yaw, float pitch, float roll) {
    *this = Quaternion(0.0f, sinf(yaw * 0.5f), 0.0f, cosf(yaw * 0.5f));
    if (fabsf(pitch) >= 1e-6f) *this = Quaternion(sinf(pitch * 0.5f), 0.0f, 0.0f, cosf(pitch * 0.5f)) * *this;
    if (fabsf(roll) >= 1e-6f) *this = Quaternion(0.0f, 0.0f, sinf(roll * 0.5f), cosf(roll * 0.5f)) * *this;
    return *this;
}

// Every inverse cosine takes a clamped argument: rounding can carry a unit component just past 1 near the
// vertical, which would otherwise give NaN.
bool Quaternion::GetYawPitchRoll(float& yaw, float& pitch, float& roll) const {
    const Vector3 up = Turn(*this, Vector3(0.0f, 1.0f, 0.0f));
    // An upside-down orientation yields zeros and still returns true, so the result does not tell
    // it from a level one.
    if (up.y < 0.0f) {
        yaw = pitch = roll = 0.0f;
        return true;
    }
    const Vector3 forward = Turn(*this, Vector3(0.0f, 0.0f, 1.0f));
    const Vector3 horizontal = Normalized(Vector3(forward.x, 0.0f, forward.z));
    const float a = acosf(Clamp(horizontal.x, -1.0f, 1.0f)) - kHalfPi;
    if (horizontal.z > 0.0f) {
        yaw = a;
    } else {
        // a spans only -pi/2..pi/2, so headings pointing backwards are mirrored: horizontal (-0.5,
        // 0, -0.87) has a = 30 degrees and yaw 150. Straight back gives -pi.
        yaw = a > 0.0f ? kPi - a : -kPi - a;
    }
    pitch = kHalfPi - acosf(Clamp(forward.y, -1.0f, 1.0f));

    // Roll is what remains after yaw and pitch. In an unrolled orientation side is perpendicular
    // to levelUp, and the deviation from that is the roll. The early exit for up.y < 0 keeps it
    // within +-90 degrees, where this angle is unambiguous.
    Quaternion level;
    level.SetYawPitchRoll(yaw, pitch, 0.0f);
    const Vector3 side = Turn(*this, Vector3(1.0f, 0.0f, 0.0f));
    const Vector3 levelUp = Turn(level, Vector3(0.0f, 1.0f, 0.0f));
    roll = acosf(Clamp(Dot(side, levelUp), -1.0f, 1.0f)) - kHalfPi;
    return true;
}

Quaternion& Quaternion::SetFromAxes(const Vector3& X, const Vector3& Y, const Vector3& Z) {
    const float trace = X.x + Y.y + Z.z;
    if (trace > 0.0f) {
        // For orthonormal axes the trace is 4w^2 - 1, so here w exceeds 0.5 and can be divided by.
        // The identity has trace 3, t = 2 and w = 1.
        const float t = sqrtf(trace + 1.0f);
        w = t * 0.5f;
        const float twice = 2.0f * t;
        x = (Z.y - Y.z) / twice;
        y = (X.z - Z.x) / twice;
        z = (Y.x - X.y) / twice;
        return *this;
    }
    // The largest diagonal entry marks the largest of x, y and z, which is at least 0.5 here, so
    // the divisor stays at 2 or more. A half turn about Y has the diagonal (-1, 1, -1): s = 2, y =
    // 1, w = 0.
    int axis = X.x >= Y.y ? 0 : 1;
    if (Z.z > (axis == 0 ? X.x : Y.y)) axis = 2;
    if (axis == 0) {
        const float s = sqrtf(X.x - Y.y - Z.z + 1.0f);
        const float twice = 2.0f * s;
        x = s * 0.5f;
        w = (Z.y - Y.z) / twice;
        y = (Y.x + X.y) / twice;
        z = (Z.x + X.z) / twice;
    } else if (axis == 1) {
        const float s = sqrtf(Y.y - X.x - Z.z + 1.0f);
        const float twice = 2.0f * s;
        y = s * 0.5f;
        w = (X.z - Z.x) / twice;
        x = (Y.x + X.y) / twice;
        z = (Z.y + Y.z) / twice;
    } else {
        const float s = sqrtf(Z.z - X.x - Y.y + 1.0f);
        const float twice = 2.0f * s;
        z = s * 0.5f;
        w = (Y.x - X.y) / twice;
        x = (Z.x + X.z) / twice;
        y = (Z.y + Y.z) / twice;
    }
    return *this;
}

void Quaternion::ToCompressed(int16_t& cx, int16_t& cy, int16_t& cz) const {
    cx = PackComponent(x);
    cy = PackComponent(y);
    cz = PackComponent(z);
    // w is not stored, and SetFromCompressed takes the positive root. As q and -q are the same
    // rotation, the sign moves into the stored parts: (0, 0.6, 0, -0.8) stores cy = -19660 and
    // returns as about (0, -0.6, 0, 0.8).
    if (w < 0.0f) {
        // -(-32768) does not fit: the saturated value turns into the largest positive one.
        cx = cx == -32768 ? 32767 : static_cast<int16_t>(-cx);
        cy = cy == -32768 ? 32767 : static_cast<int16_t>(-cy);
        cz = cz == -32768 ? 32767 : static_cast<int16_t>(-cz);
    }
}

Quaternion& Quaternion::SetFromCompressed(int16_t cx, int16_t cy, int16_t cz) {
    const float kUnpack = 3.0518509e-05f;  // 1 / 32767
    x = cx * kUnpack;
    y = cy * kUnpack;
    z = cz * kUnpack;
    const float r = 1.0f - x * x - y * y - z * z;
    // A negative r would give NaN under the root, so at or below 1e-6 w takes r itself, which is
    // near 0 for a unit source.
    w = r > 1e-6f ? sqrtf(r) : r;
    return *this;
}

void Quaternion::Dump() const {
    char text[64];
    snprintf(text, sizeof(text), "%f %f %f %f", x, y, z, w);
    Log::Message(kLogCategoryNone, text);
}

bool Quaternion::TestEulerAngles() {
    const float kDegToRad = 0.017453292f;
    const float kRadToDeg = 57.29578f;
    int errors = 0;
    for (int ax = -170; ax <= 180; ax += 10) {
        for (int ay = -170; ay <= 180; ay += 10) {
            for (int az = -170; az <= 180; az += 10) {
                const Vector3 in(ax * kDegToRad, ay * kDegToRad, az * kDegToRad);
                Quaternion q;
                q.SetEulerAngles(in.x, in.y, in.z).Normalize();
                Vector3 back;
                q.GetEulerAngles(back);
                const float dx = fabsf(back.x - in.x) * kRadToDeg;
                const float dy = fabsf(back.y - in.y) * kRadToDeg;
                const float dz = fabsf(back.z - in.z) * kRadToDeg;
                // Angles are compared one by one without wrapping, so a different triple for the
                // same rotation counts as an error: az = 100 comes back within -90..90.
                if (dx > 1.0f) { Log::MessageF(kLogCategoryDebug, "X Error : %f", dx); ++errors; }
                if (dy > 1.0f) { Log::MessageF(kLogCategoryDebug, "Y Error : %f", dy); ++errors; }
                if (dz > 1.0f) { Log::MessageF(kLogCategoryDebug, "Z Error : %f", dz); ++errors; }
            }
        }
    }
    // 36 steps per axis give 46656 triples with three checks each, 139968 in all. The count goes
    // only to the log; the return value does not depend on it.
    Log::MessageF(kLogCategoryDebug, "Errors : %d/%d ", errors, 139968);
    return true;
}

}  // namespace EngineCore
}  // namespace Nalvora
