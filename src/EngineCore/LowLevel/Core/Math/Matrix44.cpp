// Matrix44 products, transforms, Gauss-Jordan inversion, determinant, rotation builds and decomposition.
#include "EngineCore/LowLevel/Core/Math/Matrix44.h"

#include <cstring>

namespace Nalvora {
namespace EngineCore {

namespace {

// Element (row, column) of a column-major matrix.
inline float At(const float* m, int row, int column) { return m[row + 4 * column]; }

// w = -1 also qualifies, because q and -q describe the same rotation. The test is exact, so a
// nearly identical rotation is still applied.
inline bool IsExactIdentity(const Quaternion& q) {
    return q.x == 0.0f && q.y == 0.0f && q.z == 0.0f && fabsf(q.w) == 1.0f;
}

// Strided element access; memcpy keeps unaligned strides well defined.
inline Vector3 LoadAt(const Vector3* base, uint32_t stride, uint32_t index) {
    Vector3 v;
    // Widening the stride before multiplying keeps large byte offsets from wrapping at 32 bits.
    memcpy(&v, reinterpret_cast<const uint8_t*>(base) + static_cast<size_t>(stride) * index, sizeof(v));
    return v;
}

inline void StoreAt(Vector3* base, uint32_t stride, uint32_t index, const Vector3& v) {
    // Writes just the vector's 12 bytes, leaving other data within the stride untouched.
    memcpy(reinterpret_cast<uint8_t*>(base) + static_cast<size_t>(stride) * index, &v, sizeof(v));
}

}  // namespace

// --- Products ---

// --- Transforms ---

Vector3 Matrix44::TransformPoint(const Vector3& p) const {
    // Takes the point's w as 1 and ignores the bottom row; ProjectPoint accounts for that row.
    return Vector3(m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12],
                   m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
                   m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]);
}

Vector4 Matrix44::TransformVector4(const Vector4& v) const {
    return Vector4(m[0] * v.x + m[4] * v.y + m[8] * v.z + m[12] * v.w,
                   m[1] * v.x + m[5] * v.y + m[9] * v.z + m[13] * v.w,
                   m[2] * v.x + m[6] * v.y + m[10] * v.z + m[14] * v.w,
                   m[3] * v.x + m[7] * v.y + m[11] * v.z + m[15] * v.w);
}

Vector3 Matrix44::ProjectPoint(const Vector3& p) const {
    const Vector3 q = TransformPoint(p);
    const float w = m[3] * p.x + m[7] * p.y + m[11] * p.z + m[15];
    // A point with w = 0 has no finite projection and comes back undivided. Otherwise (4, 6, 8)
    // with w = 2 gives (2, 3, 4).
    if (w == 0.0f) return q;
    return q * (1.0f / w);
}

void Matrix44::TransformPointArray(uint32_t count, const Vector3* input, uint32_t inputStride, Vector3* output,
                                   uint32_t outputStride) const {
    for (uint32_t i = 0; i < count; ++i) {
        // The element is loaded whole before its result is stored, so transforming an array in
        // place with equal strides works. Strides are in bytes.
        StoreAt(output, outputStride, i, TransformPoint(LoadAt(input, inputStride, i)));
    }
}

void Matrix44::TransformVectorArray(uint32_t count, const Vector3* input, uint32_t inputStride, Vector3* output,
                                    uint32_t outputStride) const {
    for (uint32_t i = 0; i < count; ++i) {
        StoreAt(output, outputStride, i, TransformVector(LoadAt(input, inputStride, i)));
    }
}

void Matrix44::ProjectPointArray(uint32_t count, const Vector3* input, uint32_t inputStride, Vector3* output,
                                 uint32_t outputStride) const {
    for (uint32_t i = 0; i < count; ++i) {
        StoreAt(output, outputStride, i, ProjectPoint(LoadAt(input, inputStride, i)));
    }
}

// --- Inversion ---

bool Matrix44::Invert() {
    // Row r: row r of the matrix, then row r of the identity. Rows are swapped through pointers.
    float rows[4][8];
    float* r[4];
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            rows[i][j] = At(m, i, j);
            rows[i][4 + j] = i == j ? 1.0f : 0.0f;
        }
        r[i] = rows[i];
    }

    for (int c = 0; c < 4; ++c) {
        // Bubble the largest magnitude up from the bottom; the upper row wins ties.
        for (int i = 3; i > c; --i) {
            // One pass lifts the pivot without sorting the rest: a first column of 1, 4, 2, 3
            // becomes 4, 1, 3, 2. A large pivot keeps the factors at most 1 in magnitude, which
            // limits rounding error.
            if (fabsf(r[i][c]) > fabsf(r[i - 1][c])) {
                float* t = r[i];
                r[i] = r[i - 1];
                r[i - 1] = t;
            }
        }
        // No usable pivot means the matrix is singular. m has not been written yet, so a failed
        // call leaves it unchanged. The test is exact, so nearly singular matrices continue.
        if (r[c][c] == 0.0f) return false;
        for (int i = c + 1; i < 4; ++i) {
            const float factor = r[i][c] / r[c][c];
            // Starts past column c: the entries below the pivot count as zero and are not read
            // again.
            for (int j = c + 1; j < 4; ++j) r[i][j] -= factor * r[c][j];
            for (int j = 4; j < 8; ++j) {
                if (r[c][j] != 0.0f) r[i][j] -= factor * r[c][j];
            }
        }
    }

    // Back substitution: scale each row by its reciprocal diagonal, then remove it from the rows above.
    for (int k = 3; k >= 0; --k) {
        // Cannot divide by zero, because the elimination rejected zero pivots in all four columns.
        const float s = 1.0f / r[k][k];
        // Only the right half is scaled; the left diagonal is treated as 1 from here on. Going
        // from the last row up means row k is finished before it is subtracted from the rows
        // above.
        for (int j = 4; j < 8; ++j) r[k][j] *= s;
        for (int i = 0; i < k; ++i) {
            const float factor = r[i][k];
            for (int j = 4; j < 8; ++j) r[i][j] -= r[k][j] * factor;
        }
    }

    for (int i = 0; i < 4; ++i) {
        // Reading through the row pointers puts the swapped rows in their final order.
        for (int j = 0; j < 4; ++j) m[i + 4 * j] = r[i][4 + j];
    }
    return true;
}

bool Matrix44::SetInverse(const Matrix44& source) {
    *this = source;
    // When the source is singular this returns false and leaves this matrix holding a copy of the
    // source.
    return Invert();
}

float Matrix44::GetDeterminant() const {
    // dIJ: 2x2 minor of rows I and J in the last two columns.
    const float d01 = m[8] * m[13] - m[12] * m[9];
    const float d02 = m[8] * m[14] - m[12] * m[10];
    const float d03 = m[8] * m[15] - m[12] * m[11];
    const float d12 = m[9] * m[14] - m[13] * m[10];
    const float d13 = m[9] * m[15] - m[13] * m[11];
    const float d23 = m[10] * m[15] - m[14] * m[11];
    // Cofactor expansion down the first column; each 3x3 minor expands down column 1.
    const float c0 = m[5] * d23 - m[6] * d13 + m[7] * d12;  // rows 1, 2, 3
    const float c1 = m[4] * d23 - m[6] * d03 + m[7] * d02;  // rows 0, 2, 3
    const float c2 = m[4] * d13 - m[5] * d03 + m[7] * d01;  // rows 0, 1, 3
    const float c3 = m[4] * d12 - m[5] * d02 + m[6] * d01;  // rows 0, 1, 2
    // Signs alternate down the column. For a diagonal of 2, 3, 4, 1, d23 = 4 and c0 = 12, so the
    // determinant is 24.
    return m[0] * c0 - m[1] * c1 + m[2] * c2 - m[3] * c3;
}

// --- Rotation ---

Matrix44& Matrix44::Rotate(const Quaternion& q) {
    // Returning early leaves the elements bit for bit as they were.
    if (IsExactIdentity(q)) return *this;
    float rot[9];
    GetRotation(q, rot);
    float a[9];
    for (int c = 0; c < 3; ++c) {
        // The product overwrites these nine elements while still needing their old values, hence
        // the copy.
        for (int row = 0; row < 3; ++row) a[row + 3 * c] = m[row + 4 * c];
    }
    for (int c = 0; c < 3; ++c) {
        for (int row = 0; row < 3; ++row) {
            // Multiplies the rotation on the right, so it acts before the existing transform. The
            // translation column and the bottom row stay as they are.
            m[row + 4 * c] = a[row] * rot[3 * c] + a[row + 3] * rot[3 * c + 1] + a[row + 6] * rot[3 * c + 2];
        }
    }
    return *this;
}

Matrix44& Matrix44::SetTranslationRotation(const Vector3& t, const Quaternion& q) {
    float rot[9];
    GetRotation(q, rot);
    return SetTranslationRotation(t, rot);
}

bool Matrix44::Decompose(Vector3& translation, Quaternion& rotation, Vector3& scale, Vector3& shear) const {
    // Returns before any output is written, so the caller's variables keep their values on
    // failure.
    if (fabsf(m[15]) < 1e-6f) return false;
    const float k = 1.0f / m[15];
    translation = Vector3(m[12], m[13], m[14]) * k;
    Vector3 c0 = Vector3(m[0], m[1], m[2]) * k;
    Vector3 c1 = Vector3(m[4], m[5], m[6]) * k;
    Vector3 c2 = Vector3(m[8], m[9], m[10]) * k;

    // The length has to be read before normalising destroys it; the same holds for the other two
    // axes.
    scale.x = c0.GetLength();
    c0.Normalize();

    shear.x = Dot(c0, c1);
    // Removes the part of c1 along c0, so that scale.y measures just the perpendicular rest.
    // Columns (2, 0, 0) and (3, 4, 0) give a projection of 3, scale.y = 4 and a final shear.x of
    // 0.75.
    c1 -= c0 * shear.x;
    scale.y = c1.GetLength();
    c1.Normalize();
    shear.x /= scale.y;

    shear.y = Dot(c0, c2);
    c2 -= c0 * shear.y;
    // c2 is cleared of c0 first and then of c1, leaving three mutually perpendicular axes.
    shear.z = Dot(c1, c2);
    c2 -= c1 * shear.z;
    scale.z = c2.GetLength();
    c2.Normalize();
    shear.y /= scale.z;
    shear.z /= scale.z;

    // A negative triple product means the axes are mirrored, which no quaternion can express.
    // Flipping all three restores right-handedness and moves the mirroring into the scale: a
    // diagonal of -1, 1, 1 yields scale (-1, -1, -1) and a half turn about X. The shear ratios are
    // unaffected.
    if (Dot(c0, Cross(c1, c2)) < 0.0f) {
        scale = -scale;
        c0 = -c0;
        c1 = -c1;
        c2 = -c2;
    }
    rotation.SetFromAxes(c0, c1, c2);
    return true;
}

}  // namespace EngineCore
}  // namespace Nalvora
