// Matrix44 products, transforms, inversion, determinant, rotation builds and decomposition.
#include "EngineCore/LowLevel/Core/Math/Matrix44.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "MathTestHelpers.h"

using namespace Nalvora::EngineCore;
using MathTest::kPi;
using MathTest::Near;
using MathTest::QZ;
using MathTest::SameRotation;

namespace {

Matrix44 FromRows(const float rows[4][4]) {
    Matrix44 m;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) m[r + 4 * c] = rows[r][c];
    }
    return m;
}

// A general (non-affine) matrix whose inversion needs row swaps.
Matrix44 General() {
    const float rows[4][4] = {{0, 2, -1, 3}, {1, 0, 4, -2}, {3, 1, 0, 1}, {0.5f, -1, 2, 0}};
    return FromRows(rows);
}

// Columns R(q) K diag(s) with shear (a, b, c), translation t, everything times w (so m15 = w).
Matrix44 Compose(const Vector3& t, const Quaternion& q, const Vector3& s, const Vector3& shear, float w) {
    Matrix44 r;
    r.SetTranslationRotation(t, q);
    Matrix44 m = r;
    for (int i = 0; i < 3; ++i) {
        m[4 + i] = r[4 + i] + shear.x * r[i];
        m[8 + i] = r[8 + i] + shear.y * r[i] + shear.z * r[4 + i];
        m[i] *= s.x;
        m[4 + i] *= s.y;
        m[8 + i] *= s.z;
    }
    for (float& e : m.m) e *= w;
    return m;
}

}  // namespace

TEST(Matrix44, ProductAppliesTheRightOperandFirst) {
    Matrix44 translation;
    translation[12] = 10;
    translation[13] = 20;
    translation[14] = 30;
    Matrix44 rotation;
    rotation.SetTranslationRotation(Vector3(), QZ(kPi / 2));
    const Matrix44 product = Matrix44::Multiply(translation, rotation);
    // Rotation first (R(qZ(pi/2)) maps X to -Y), then the translation.
    EXPECT_TRUE(Near(product.TransformPoint(Vector3(1, 0, 0)), Vector3(10, 19, 30), 1e-5f));

    // Element (r, c) is the row-by-column sum.
    const Matrix44 a = General();
    Matrix44 b = Compose(Vector3(1, 2, 3), Quaternion(0.1f, 0.2f, 0.3f, 0.9f), Vector3(1, 2, 3), Vector3(), 1);
    b[3] = 0.5f;
    const Matrix44 ab = Matrix44::Multiply(a, b);
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            float sum = 0;
            for (int k = 0; k < 4; ++k) sum += a[r + 4 * k] * b[k + 4 * c];
            EXPECT_FLOAT_EQ(ab[r + 4 * c], sum);
        }
    }

    // SetProduct with this matrix as either operand matches a separate copy.
    Matrix44 left = a;
    left.SetProduct(left, b);
    EXPECT_EQ(left, ab);
    Matrix44 right = b;
    right.SetProduct(a, right);
    EXPECT_EQ(right, ab);
    Matrix44 both = a;
    both.SetProduct(both, both);
    EXPECT_EQ(both, Matrix44::Multiply(a, a));
}

TEST(Matrix44, PointVectorAndProjection) {
    const Matrix44 m = Compose(Vector3(1, 2, 3), QZ(0.3f), Vector3(2, 2, 2), Vector3(), 1);
    const Vector3 p(0.5f, -1, 2);
    const Vector4 full = m.TransformVector4(Vector4(p.x, p.y, p.z, 1));
    const Vector3 point = m.TransformPoint(p);
    EXPECT_EQ(Vector3(full.x, full.y, full.z), point);
    EXPECT_EQ(full.w, 1.0f);
    const Vector4 direction = m.TransformVector4(Vector4(p.x, p.y, p.z, 0));
    EXPECT_EQ(Vector3(direction.x, direction.y, direction.z), m.TransformVector(p));
    EXPECT_TRUE(Near(point - m.TransformVector(p), Vector3(1, 2, 3), 1e-6f));

    Matrix44 perspective;
    perspective[11] = -1;  // w row (0, 0, -1, 0)
    perspective[15] = 0;
    EXPECT_TRUE(Near(perspective.ProjectPoint(Vector3(2, 4, -2)), Vector3(1, 2, -1), 1e-6f));
    EXPECT_EQ(perspective.ProjectPoint(Vector3(2, 4, 0)), Vector3(2, 4, 0));
}

TEST(Matrix44, StridedArrays) {
    // Interleaved records of 16 bytes: a Vector3 and a marker float that must survive untouched.
    struct Record {
        Vector3 v;
        float marker;
    };
    Record input[3] = {{{1, 0, 0}, -1}, {{0, 1, 0}, -2}, {{0, 0, 1}, -3}};
    Record output[3];
    for (Record& r : output) r = {{7, 7, 7}, 42};
    const Matrix44 m = Compose(Vector3(10, 20, 30), QZ(kPi / 2), Vector3(1, 1, 1), Vector3(), 1);

    m.TransformPointArray(1, &input[0].v, sizeof(Record), &output[0].v, sizeof(Record));
    EXPECT_EQ(output[0].v, m.TransformPoint(input[0].v));
    EXPECT_EQ(output[1].v, Vector3(7, 7, 7));  // count 1: one element only
    for (const Record& r : output) EXPECT_EQ(r.marker, 42.0f);

    m.TransformPointArray(3, &input[0].v, sizeof(Record), &output[0].v, sizeof(Record));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(output[i].v, m.TransformPoint(input[i].v));
    m.TransformVectorArray(3, &input[0].v, sizeof(Record), &output[0].v, sizeof(Record));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(output[i].v, m.TransformVector(input[i].v));
    Matrix44 perspective = m;
    perspective[3] = 1;
    perspective.ProjectPointArray(3, &input[0].v, sizeof(Record), &output[0].v, sizeof(Record));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(output[i].v, perspective.ProjectPoint(input[i].v));
    for (const Record& r : output) EXPECT_EQ(r.marker, 42.0f);

    // Packed output from strided input, and an unaligned stride.
    Vector3 packed[3];
    m.TransformVectorArray(3, &input[0].v, sizeof(Record), packed, sizeof(Vector3));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(packed[i], m.TransformVector(input[i].v));
    unsigned char bytes[3 * 13 + 1] = {};
    for (int i = 0; i < 3; ++i) memcpy(bytes + 1 + 13 * i, &input[i].v, sizeof(Vector3));
    m.TransformPointArray(3, reinterpret_cast<const Vector3*>(bytes + 1), 13, packed, sizeof(Vector3));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(packed[i], m.TransformPoint(input[i].v));

    m.TransformPointArray(0, nullptr, 16, nullptr, 16);  // nothing touched
}

TEST(Matrix44, InverseAndDeterminant) {
    const Matrix44 identity;
    const Matrix44 cases[] = {
        General(),
        Compose(Vector3(5, -6, 7), Quaternion(0.3f, -0.1f, 0.4f, 0.86f).Normalize(), Vector3(2, 0.5f, 3),
                Vector3(0.2f, 0.3f, 0.5f), 1),
        Compose(Vector3(), QZ(kPi), Vector3(1, 1, 1), Vector3(), 1),  // exact zeros on the diagonal
    };
    for (const Matrix44& m : cases) {
        Matrix44 inverse = m;
        ASSERT_TRUE(inverse.Invert());
        EXPECT_TRUE(Near(Matrix44::Multiply(m, inverse), identity, 1e-5f));
        EXPECT_TRUE(Near(Matrix44::Multiply(inverse, m), identity, 1e-5f));
        Matrix44 set;
        ASSERT_TRUE(set.SetInverse(m));
        EXPECT_EQ(set, inverse);
        EXPECT_NEAR(m.GetDeterminant() * inverse.GetDeterminant(), 1.0f, 1e-5f);
    }

    // A permutation: every pivot needs a swap, and the inverse is the transpose.
    const float rows[4][4] = {{0, 0, 1, 0}, {1, 0, 0, 0}, {0, 0, 0, 1}, {0, 1, 0, 0}};
    Matrix44 permutation = FromRows(rows);
    const Matrix44 original = permutation;
    ASSERT_TRUE(permutation.Invert());
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) EXPECT_EQ(permutation[r + 4 * c], original[c + 4 * r]);
    }
    EXPECT_EQ(original.GetDeterminant(), -1.0f);  // a 4-cycle is odd

    // Singular: a zero row leaves the matrix as it was; SetInverse leaves a copy of the source.
    Matrix44 singular = General();
    singular[1] = singular[5] = singular[9] = singular[13] = 0;
    Matrix44 kept = singular;
    EXPECT_FALSE(kept.Invert());
    EXPECT_EQ(kept, singular);
    Matrix44 target = General();
    EXPECT_FALSE(target.SetInverse(singular));
    EXPECT_EQ(target, singular);
    EXPECT_EQ(singular.GetDeterminant(), 0.0f);

    // Determinant: triangular matrices give the product of the diagonal; det(AB) = det(A) det(B).
    const float upper[4][4] = {{2, 5, -1, 3}, {0, 3, 4, 1}, {0, 0, -0.5f, 7}, {0, 0, 0, 4}};
    EXPECT_FLOAT_EQ(FromRows(upper).GetDeterminant(), -12.0f);
    const Matrix44 a = General(), b = cases[1];
    EXPECT_NEAR(Matrix44::Multiply(a, b).GetDeterminant(), a.GetDeterminant() * b.GetDeterminant(), 1e-2f);
}

TEST(Matrix44, TranslationRotationAndRotate) {
    Matrix44 m;
    m.SetTranslationRotation(Vector3(10, 20, 30), QZ(kPi / 2));
    EXPECT_NEAR(m[1], -1.0f, 1e-6f);
    EXPECT_NEAR(m[4], 1.0f, 1e-6f);
    EXPECT_NEAR(m[0], 0.0f, 1e-6f);
    EXPECT_NEAR(m[5], 0.0f, 1e-6f);
    EXPECT_TRUE(Near(m.TransformPoint(Vector3(1, 0, 0)), Vector3(10, 19, 30), 1e-5f));
    EXPECT_EQ(m[3], 0.0f);
    EXPECT_EQ(m[15], 1.0f);

    // A non-unit quaternion gives the rotation of its normalised form.
    const Quaternion q = Quaternion(0.2f, -0.4f, 0.1f, 0.89f).Normalize();
    Matrix44 unit, doubled;
    unit.SetTranslationRotation(Vector3(1, 2, 3), q);
    doubled.SetTranslationRotation(Vector3(1, 2, 3), Quaternion(2 * q.x, 2 * q.y, 2 * q.z, 2 * q.w));
    EXPECT_TRUE(Near(doubled, unit, 1e-6f));
    // The matrix applies R(q).
    const Vector3 v(0.3f, 1, -2);
    EXPECT_TRUE(Near(unit.TransformVector(v), MathTest::Turn(q, v), 1e-5f));

    // Rotate multiplies the 3x3 part on the right and leaves the rest.
    Matrix44 base = General();
    const Matrix44 before = base;
    base.Rotate(q);
    for (int c = 0; c < 3; ++c) {
        for (int r = 0; r < 3; ++r) {
            float sum = 0;
            for (int k = 0; k < 3; ++k) sum += before[r + 4 * k] * unit[k + 4 * c];
            EXPECT_NEAR(base[r + 4 * c], sum, 1e-5f);
        }
        EXPECT_EQ(base[3 + 4 * c], before[3 + 4 * c]);
    }
    for (int i = 12; i < 16; ++i) EXPECT_EQ(base[i], before[i]);

    Matrix44 untouched = General();
    untouched[0] = std::nanf("");  // bit-for-bit: even a NaN stays
    Matrix44 copy;
    memcpy(copy.m, untouched.m, sizeof(copy.m));
    untouched.Rotate(Quaternion(0, 0, 0, -1));
    EXPECT_EQ(memcmp(copy.m, untouched.m, sizeof(copy.m)), 0);
}

TEST(Matrix44, DecomposeScaledShearedMatrices) {
    const Quaternion q = Quaternion(0.3f, -0.1f, 0.4f, 0.86f).Normalize();
    Vector3 t, s, k;
    Quaternion r;

    // Scaled by (2, 3, 4) and all multiplied by 2 (m15 = 2).
    ASSERT_TRUE(Compose(Vector3(5, 6, 7), q, Vector3(2, 3, 4), Vector3(), 2).Decompose(t, r, s, k));
    EXPECT_TRUE(Near(t, Vector3(5, 6, 7), 1e-5f));
    EXPECT_TRUE(Near(s, Vector3(2, 3, 4), 1e-5f));
    EXPECT_TRUE(Near(k, Vector3(0, 0, 0), 1e-5f));
    EXPECT_TRUE(SameRotation(r, q, 1e-5f));

    // A negative scale flips all three scales and the columns.
    ASSERT_TRUE(Compose(Vector3(5, 6, 7), q, Vector3(-2, 3, 4), Vector3(), 1).Decompose(t, r, s, k));
    EXPECT_TRUE(Near(s, Vector3(-2, -3, -4), 1e-5f));
    Matrix44 rotation;
    rotation.SetTranslationRotation(Vector3(), q);
    Matrix44 flipped;
    flipped.SetTranslationRotation(Vector3(), r);
    EXPECT_TRUE(Near(flipped.TransformVector(Vector3(1, 0, 0)), rotation.TransformVector(Vector3(1, 0, 0)), 1e-5f));
    EXPECT_TRUE(Near(flipped.TransformVector(Vector3(0, 1, 0)), -rotation.TransformVector(Vector3(0, 1, 0)), 1e-5f));
    EXPECT_TRUE(Near(flipped.TransformVector(Vector3(0, 0, 1)), -rotation.TransformVector(Vector3(0, 0, 1)), 1e-5f));

    // Scaled and sheared: every part comes back, and recomposing gives the matrix.
    const Vector3 shear(0.2f, 0.3f, 0.5f);
    const Matrix44 sheared = Compose(Vector3(-1, 2, 0.5f), q, Vector3(2, 3, 4), shear, 1);
    ASSERT_TRUE(sheared.Decompose(t, r, s, k));
    EXPECT_TRUE(Near(t, Vector3(-1, 2, 0.5f), 1e-5f));
    EXPECT_TRUE(Near(s, Vector3(2, 3, 4), 1e-5f));
    EXPECT_TRUE(Near(k, shear, 1e-5f));
    EXPECT_TRUE(SameRotation(r, q, 1e-5f));
    EXPECT_TRUE(Near(Compose(t, r, s, k, 1), sheared, 1e-5f));

    // Identity with column 1 sheared along X.
    Matrix44 m;
    m[4] = 0.5f;
    ASSERT_TRUE(m.Decompose(t, r, s, k));
    EXPECT_TRUE(Near(s, Vector3(1, 1, 1), 1e-6f));
    EXPECT_TRUE(Near(k, Vector3(0.5f, 0, 0), 1e-6f));
    EXPECT_TRUE(SameRotation(r, Quaternion(), 1e-6f));

    // m15 almost 0: false, outputs untouched.
    Matrix44 flat = Compose(Vector3(5, 6, 7), q, Vector3(2, 3, 4), Vector3(), 1);
    flat[15] = 0.0000005f;
    t = Vector3(9, 9, 9);
    s = k = t;
    r = Quaternion(1, 2, 3, 4);
    EXPECT_FALSE(flat.Decompose(t, r, s, k));
    EXPECT_EQ(t, Vector3(9, 9, 9));
    EXPECT_EQ(s, Vector3(9, 9, 9));
    EXPECT_EQ(k, Vector3(9, 9, 9));
    EXPECT_EQ(r, Quaternion(1, 2, 3, 4));
}
