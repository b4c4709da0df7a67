// The engine's 4x4 float matrix: products, point and vector transforms (single and over strided arrays),
// inversion, determinant, rotation by a quaternion, the translation-rotation build and decomposition, and
// the camera projections and facing world matrices.
//
// Storage is 16 floats column by column: element (row r, column c) is m[r + 4c]. Columns 0..2 are the
// images of the X, Y and Z axes, m[12..14] the translation, m[15] the homogeneous w; vectors are columns,
// so in A x B the matrix B acts first. The product takes four rows at a time where SSE is there, with the
// same sums in the same order as the portable form, so both give the same bits.
// Plain value type, no allocation, any thread.
#pragma once

#include <cstdint>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include "EngineCore/LowLevel/Core/Math/MathTypes.h"
#include "EngineCore/LowLevel/Core/Math/Quaternion.h"

namespace Nalvora {
namespace EngineCore {

struct Matrix44 {
    float m[16];

    // The identity.
    constexpr Matrix44() : m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1} {}

    float& operator[](int index) { return m[index]; }
    float operator[](int index) const { return m[index]; }
    bool operator==(const Matrix44& o) const {
        for (int i = 0; i < 16; ++i) {
            if (m[i] != o.m[i]) return false;
        }
        return true;
    }
    bool operator!=(const Matrix44& o) const { return !(*this == o); }

    // --- Products (sums taken in the order k = 0..3; inline, below) ---
    static Matrix44 Multiply(const Matrix44& a, const Matrix44& b);
    // this = a x b; either operand may be this matrix itself. Returns this.
    Matrix44& SetProduct(const Matrix44& a, const Matrix44& b);

    // --- Transforms ---
    // The point with translation, no division by w.
    Vector3 TransformPoint(const Vector3& p) const;
    // The 3x3 part only.
    Vector3 TransformVector(const Vector3& v) const {
        return Vector3(m[0] * v.x + m[4] * v.y + m[8] * v.z, m[1] * v.x + m[5] * v.y + m[9] * v.z,
                       m[2] * v.x + m[6] * v.y + m[10] * v.z);
    }
    Vector4 TransformVector4(const Vector4& v) const;
    // (p, 1) through all four rows, divided by the resulting w unless it is 0 (a NaN w counts as not 0).
    Vector3 ProjectPoint(const Vector3& p) const;
    // Array forms over interleaved data: `count` elements, each a Vector3 at the start of an element of
    // `inputStride` (resp. `outputStride`) bytes. Only the three floats at each element's start are read or
    // written; the rest of each element is untouched. Input and output must not overlap. Nothing for 0.
    void TransformPointArray(uint32_t count, const Vector3* input, uint32_t inputStride, Vector3* output,
                             uint32_t outputStride) const;
    void TransformVectorArray(uint32_t count, const Vector3* input, uint32_t inputStride, Vector3* output,
                              uint32_t outputStride) const;
    void ProjectPointArray(uint32_t count, const Vector3* input, uint32_t inputStride, Vector3* output,
                           uint32_t outputStride) const;

    // --- Inversion ---
    // Gauss-Jordan with partial pivoting. False, with the matrix unchanged, when it is singular.
    bool Invert();
    // this = inverse of source; when singular, false and this holds a copy of the source.
    bool SetInverse(const Matrix44& source);
    float GetDeterminant() const;

    // --- Rotation ---
    // Upper-left 3x3 = (this 3x3) x R(q); m3, m7, m11 and the fourth column stay. An exact identity q
    // (zero vector part, |w| = 1) leaves the matrix bit for bit unchanged. Returns this.
    Matrix44& Rotate(const Quaternion& q);
    // The affine matrix of the rotation R(q) followed by the translation t. A non-unit q gives the rotation
    // of its normalised form. Returns this.
    Matrix44& SetTranslationRotation(const Vector3& t, const Quaternion& q);
    // The 3x3 rotation R(q) that SetTranslationRotation writes, column by column (rotation[row + 3 col]); the
    // identity for an exact identity q. Its transpose is, bit for bit, R of the conjugate. Inline, below.
    static void GetRotation(const Quaternion& q, float rotation[9]);
    // The affine matrix of a rotation given as GetRotation gives it, followed by the translation t. Inline,
    // below.
    Matrix44& SetTranslationRotation(const Vector3& t, const float rotation[9]);
    // Splits into translation, rotation, scale and shear (the perspective row m3, m7, m11 is ignored). With
    // shear (a, b, c) the columns are R(rotation) x K x diag(scale), K = [[1, a, b], [0, 1, c], [0, 0, 1]].
    // False, writing nothing, when |m15| < 1e-6.
    bool Decompose(Vector3& translation, Quaternion& rotation, Vector3& scale, Vector3& shear) const;

    // --- Projections (Matrix44_Projection.cpp) ---
    // Clip space: view space looks along -z (clip w = -z in the perspective forms), x and y map to -1..1
    // across the view, depth maps near..far to -1..1, or to 0..1 where `zeroToOne` is set. Every builder
    // overwrites all 16 elements and returns this matrix.
    // Perspective of the near-plane rectangle left..right x bottom..top (depth -1..1).
    Matrix44& SetFrustum(float left, float right, float bottom, float top, float zNear, float zFar);
    // Symmetric perspective. `angle` lies between the view axis and the top plane; `scaledAspect` is the
    // horizontal factor times the angle, so m0 = scaledAspect / (angle tan(angle)) = factor / tan(angle).
    Matrix44& SetPerspective(float scaledAspect, float angle, float zNear, float zFar, bool zeroToOne);
    // The symmetric view shifted sideways by eyeOffset at the near plane (scaled by zNear / convergence when
    // the convergence distance lies beyond the near plane).
    Matrix44& SetPerspectiveStereo(float scaledAspect, float angle, float zNear, float zFar, float eyeOffset,
                                   float convergence);
    // The part x0..x1, y0..y1 (fractions from the left and bottom edges) of the symmetric view.
    Matrix44& SetPerspectiveWindow(float scaledAspect, float angle, float zNear, float zFar, float x0, float y0,
                                   float x1, float y1);
    // A zero-width, zero-height or zero-depth box (difference below 1e-6) gives zeros for its terms.
    Matrix44& SetOrthographic(const Vector2& lowerLeft, const Vector2& upperRight, float zNear, float zFar,
                              bool zeroToOne);
    // The matrix that, multiplied in front of `projection`, makes its near plane the given view-space
    // plane: the identity with its third row replaced. A singular projection is used without inversion.
    Matrix44& SetObliqueNearPlane(const Matrix44& projection, const Plane& plane, bool zeroToOne);
    // The matrix that, multiplied in front of a camera's projection, clips away what lies on the negative side
    // of a world-space plane: the oblique near plane of the plane carried by the view-projection.
    Matrix44& BuildClipPlaneMatrix(const Matrix44& viewProjection, const Plane& plane, bool zeroToOne) {
        return SetObliqueNearPlane(viewProjection, plane, zeroToOne);
    }

    // --- Facing world matrices (translation = position) ---
    // Z = unit (position - target), X = up x Z (not normalised), Y = Z x X; columns scaled by scale.
    Matrix44& SetFacingPoint(const Vector3& position, const Vector3& target, const Vector3& up,
                             const Vector3& scale);
    Matrix44& SetFacingPointUniform(const Vector3& position, const Vector3& target, const Vector3& up,
                                    float scale);
    // Y = axis as given, X = unit (axis x (position - target)), Z = X x axis; columns scaled by scale.
    Matrix44& SetFacingPointAroundAxis(const Vector3& position, const Vector3& target, const Vector3& axis,
                                       const Vector3& scale);
    // Orthonormal axes with Z pointing at the target and X = unit (up x Z).
    Matrix44& SetLookAt(const Vector3& position, const Vector3& target, const Vector3& up);
};

static_assert(sizeof(Matrix44) == 64, "16 packed floats");

inline Matrix44 Matrix44::Multiply(const Matrix44& a, const Matrix44& b) {
    Matrix44 result;
#if defined(__SSE__)
    // A column of the result is a's columns weighted by b's column, the four rows at once; the products
    // are added in the order k = 0..3, as the portable form adds them, so the results are the same bits.
    const __m128 a0 = _mm_loadu_ps(a.m);
    const __m128 a1 = _mm_loadu_ps(a.m + 4);
    const __m128 a2 = _mm_loadu_ps(a.m + 8);
    const __m128 a3 = _mm_loadu_ps(a.m + 12);
    for (int c = 0; c < 4; ++c) {
        const float* column = b.m + 4 * c;
        __m128 sum = _mm_mul_ps(a0, _mm_set1_ps(column[0]));
        sum = _mm_add_ps(sum, _mm_mul_ps(a1, _mm_set1_ps(column[1])));
        sum = _mm_add_ps(sum, _mm_mul_ps(a2, _mm_set1_ps(column[2])));
        sum = _mm_add_ps(sum, _mm_mul_ps(a3, _mm_set1_ps(column[3])));
        _mm_storeu_ps(result.m + 4 * c, sum);
    }
#else
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            result.m[r + 4 * c] = a.m[r] * b.m[4 * c] + a.m[r + 4] * b.m[1 + 4 * c] + a.m[r + 8] * b.m[2 + 4 * c] +
                                  a.m[r + 12] * b.m[3 + 4 * c];
        }
    }
#endif
    return result;
}

inline void Matrix44::GetRotation(const Quaternion& q, float r[9]) {
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    if (x == 0.0f && y == 0.0f && z == 0.0f && (w == 1.0f || w == -1.0f)) {
        r[0] = 1.0f, r[1] = 0.0f, r[2] = 0.0f;
        r[3] = 0.0f, r[4] = 1.0f, r[5] = 0.0f;
        r[6] = 0.0f, r[7] = 0.0f, r[8] = 1.0f;
        return;
    }
    // s = 2 / |q|^2, so that a non-unit q acts as its normalised form.
    const float s = 2.0f / (x * x + y * y + z * z + w * w);
    r[0] = 1.0f - s * (y * y + z * z);
    r[1] = s * (x * y - z * w);
    r[2] = s * (x * z + y * w);
    r[3] = s * (x * y + z * w);
    r[4] = 1.0f - s * (x * x + z * z);
    r[5] = s * (y * z - x * w);
    r[6] = s * (x * z - y * w);
    r[7] = s * (y * z + x * w);
    r[8] = 1.0f - s * (x * x + y * y);
}

inline Matrix44& Matrix44::SetTranslationRotation(const Vector3& t, const float rotation[9]) {
    for (int c = 0; c < 3; ++c) {
        for (int row = 0; row < 3; ++row) m[row + 4 * c] = rotation[row + 3 * c];
        m[3 + 4 * c] = 0.0f;
    }
    m[12] = t.x;
    m[13] = t.y;
    m[14] = t.z;
    m[15] = 1.0f;
    return *this;
}

inline Matrix44& Matrix44::SetProduct(const Matrix44& a, const Matrix44& b) {
    // Multiply reads both operands completely before anything is written here.
    *this = Multiply(a, b);
    return *this;
}

}  // namespace EngineCore
}  // namespace Nalvora
