// Matrix44 builders of camera projections (perspective, stereo, sub-window, orthographic, oblique near
// plane) and of world matrices that face a point.
#include "EngineCore/LowLevel/Core/Math/Matrix44.h"

#include "EngineCore/LowLevel/Core/Math/MathUtils.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// The projection builders clear everything first and then write just their non-zero terms. In the
// perspective forms m[15] stays 0, which with m[11] = -1 makes clip w exactly -z.
void SetZero(float* m) {
    for (int i = 0; i < 16; ++i) m[i] = 0.0f;
}

// Columns X, Y, Z and the translation of an affine world matrix.
void SetAffine(float* m, const Vector3& x, const Vector3& y, const Vector3& z, const Vector3& translation) {
    const Vector3* columns[4] = {&x, &y, &z, &translation};
    for (int c = 0; c < 4; ++c) {
        m[4 * c] = columns[c]->x;
        m[4 * c + 1] = columns[c]->y;
        m[4 * c + 2] = columns[c]->z;
        m[4 * c + 3] = c == 3 ? 1.0f : 0.0f;
    }
}

}  // namespace

// --- Projections ---

Matrix44& Matrix44::SetFrustum(float left, float right, float bottom, float top, float zNear, float zFar) {
    SetZero(m);
    m[0] = 2.0f * zNear / (right - left);
    m[5] = 2.0f * zNear / (top - bottom);
    m[8] = (right + left) / (right - left);
    m[9] = (top + bottom) / (top - bottom);
    // With zNear 1 and zFar 3 this is -2 and m[14] is -3, so z = -1 gives (2 - 3) / 1 = -1 and z =
    // -3 gives (6 - 3) / 3 = 1. Opposite planes must differ, since their differences are divisors.
    m[10] = -(zFar + zNear) / (zFar - zNear);
    m[11] = -1.0f;
    m[14] = -2.0f * zFar * zNear / (zFar - zNear);
    return *this;
}

Matrix44& Matrix44::SetPerspective(float scaledAspect, float angle, float zNear, float zFar, bool zeroToOne) {
    const float tn = tanf(angle);
    SetZero(m);
    m[0] = scaledAspect / (angle * tn);
    m[5] = 1.0f / tn;
    m[11] = -1.0f;
    if (zeroToOne) {
        m[10] = -zFar / (zFar - zNear);
        m[14] = -zFar * zNear / (zFar - zNear);
    } else {
        m[10] = -(zFar + zNear) / (zFar - zNear);
        m[14] = -2.0f * zFar * zNear / (zFar - zNear);
    }
    return *this;
}

Matrix44& Matrix44::SetPerspectiveStereo(float scaledAspect, float angle, float zNear, float zFar, float eyeOffset,
                                         float convergence) {
    const float halfHeight = zNear * tanf(angle);
    const float halfWidth = halfHeight * angle / scaledAspect;
    // Both side edges move by the same amount, so m[0] matches SetPerspective and only m[8]
    // differs, becoming -shift / halfWidth. With zNear 0.1 and convergence 10 the shift is a
    // hundredth of eyeOffset.
    const float shift = eyeOffset * (zNear > convergence ? 1.0f : zNear / convergence);
    return SetFrustum(-halfWidth - shift, halfWidth - shift, -halfHeight, halfHeight, zNear, zFar);
}

Matrix44& Matrix44::SetPerspectiveWindow(float scaledAspect, float angle, float zNear, float zFar, float x0,
                                         float y0, float x1, float y1) {
    const float halfHeight = zNear * tanf(angle);
    const float halfWidth = halfHeight * angle / scaledAspect;
    // Fractions 0 and 1 give back the full view. With x0 = 0.5 and x1 = 1 the edges are 0 and
    // halfWidth, so m[0] doubles and m[8] becomes 1.
    return SetFrustum(-halfWidth + 2.0f * halfWidth * x0, -halfWidth + 2.0f * halfWidth * x1,
                      -halfHeight + 2.0f * halfHeight * y0, -halfHeight + 2.0f * halfHeight * y1, zNear, zFar);
}

Matrix44& Matrix44::SetOrthographic(const Vector2& lowerLeft, const Vector2& upperRight, float zNear, float zFar,
                                    bool zeroToOne) {
    const float l = lowerLeft.x, b = lowerLeft.y, r = upperRight.x, t = upperRight.y;
    const float iw = SafeReciprocal(r - l);
    const float ih = SafeReciprocal(t - b);
    const float id = SafeReciprocal(zFar - zNear);
    SetZero(m);
    m[0] = 2.0f * iw;
    m[12] = -(r + l) * iw;
    m[5] = 2.0f * ih;
    m[13] = -(t + b) * ih;
    m[15] = 1.0f;
    if (zeroToOne) {
        m[10] = -id;
        m[14] = -zNear * id;
    } else {
        m[10] = -2.0f * id;
        m[14] = -(zFar + zNear) * id;
    }
    return *this;
}

Matrix44& Matrix44::SetObliqueNearPlane(const Matrix44& projection, const Plane& plane, bool zeroToOne) {
    Matrix44 inverse = projection;
    inverse.Invert();  // a singular projection stays as it is
    const float p[4] = {plane.normal.x, plane.normal.y, plane.normal.z, plane.d};
    float c[4];
    for (int j = 0; j < 4; ++j) {
        // A plane is carried by the inverse transpose: c[j] is the plane dotted with column j of
        // the inverse, which gives the plane in clip space.
        c[j] = p[0] * inverse.m[4 * j] + p[1] * inverse.m[4 * j + 1] + p[2] * inverse.m[4 * j + 2] +
               p[3] * inverse.m[4 * j + 3];
    }
    if (fabsf(c[2]) > 1e-6f) {
        const float k = fabsf(c[2]);
        for (float& v : c) v /= k;
    }
    // For a positive c[2], taking w off the plane equation puts the plane at depth -1. With an
    // identity projection and the plane z = 0.5, c is (0, 0, 1, -0.5), c[3] becomes -1.5, and z =
    // 0.5 yields -1.
    c[3] -= 1.0f;
    if (c[2] < 0.0f) {
        for (float& v : c) v = -v;
    }
    if (zeroToOne && c[3] < 0.0f) c[3] += 1.0f;
    *this = Matrix44();
    m[2] = c[0];
    m[6] = c[1];
    m[10] = c[2];
    m[14] = c[3];
    return *this;
}

// --- Facing world matrices ---

Matrix44& Matrix44::SetFacingPoint(const Vector3& position, const Vector3& target, const Vector3& up,
                                   const Vector3& scale) {
    const Vector3 z = Normalized(position - target);
    // For a unit up, the length of x is the sine of the angle between up and z, and y gets the
    // same length. An up 30 degrees off z halves both columns; one parallel to z makes them zero.
    const Vector3 x = Cross(up, z);
    const Vector3 y = Cross(z, x);
    SetAffine(m, x * scale.x, y * scale.y, z * scale.z, position);
    return *this;
}

Matrix44& Matrix44::SetFacingPointUniform(const Vector3& position, const Vector3& target, const Vector3& up,
                                          float scale) {
    return SetFacingPoint(position, target, up, Vector3(scale, scale, scale));
}

Matrix44& Matrix44::SetFacingPointAroundAxis(const Vector3& position, const Vector3& target, const Vector3& axis,
                                             const Vector3& scale) {
    const Vector3 x = Normalized(Cross(axis, position - target));
    // For axis (0, 1, 0) and an offset of (3, 4, 0) from the target, x is (0, 0, -1) and z is (1,
    // 0, 0): the height drops out, so the matrix turns only about the axis.
    const Vector3 z = Cross(x, axis);
    SetAffine(m, x * scale.x, axis * scale.y, z * scale.z, position);
    return *this;
}

Matrix44& Matrix44::SetLookAt(const Vector3& position, const Vector3& target, const Vector3& up) {
    // z runs opposite to the one in SetFacingPoint. Normalising x and y at the end removes the
    // shortening a tilted up causes.
    const Vector3 z = Normalized(target - position);
    const Vector3 x = Cross(up, z);
    const Vector3 y = Cross(z, x);
    SetAffine(m, Normalized(x), Normalized(y), z, position);
    return *this;
}

}  // namespace EngineCore
}  // namespace Nalvora
