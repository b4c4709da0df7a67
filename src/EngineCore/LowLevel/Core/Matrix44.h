// The engine's 4x4 float matrix: products, point and vector transforms (single and over strided arrays),
// inversion, determinant, rotation by a quaternion, the translation-rotation build and decomposition.
//
// Storage is 16 floats column by column: element (row r, column c) is m[r + 4c]. Columns 0..2 are the
// images of the X, Y and Z axes, m[12..14] the translation, m[15] the homogeneous w; vectors are columns,
// so in A x B the matrix B acts first. Only the portable path is built (it gives the reference results).
// Plain value type, no allocation, any thread.
#pragma once

#include <cstdint>

#include "EngineCore/LowLevel/Core/MathTypes.h"
#include "EngineCore/LowLevel/Core/Quaternion.h"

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

    // --- Products (sums taken in the order k = 0..3) ---
    static Matrix44 Multiply(const Matrix44& a, const Matrix44& b);
    // this = a x b; either operand may be this matrix itself. Returns this.
    Matrix44& SetProduct(const Matrix44& a, const Matrix44& b);

    // --- Transforms ---
    // The point with translation, no division by w.
    Vector3 TransformPoint(const Vector3& p) const;
    // The 3x3 part only.
    Vector3 TransformVector(const Vector3& v) const;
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
    // Splits into translation, rotation, scale and shear (the perspective row m3, m7, m11 is ignored). With
    // shear (a, b, c) the columns are R(rotation) x K x diag(scale), K = [[1, a, b], [0, 1, c], [0, 0, 1]].
    // False, writing nothing, when |m15| < 1e-6.
    bool Decompose(Vector3& translation, Quaternion& rotation, Vector3& scale, Vector3& shear) const;
};

static_assert(sizeof(Matrix44) == 64, "16 packed floats");

}  // namespace EngineCore
}  // namespace Nalvora
