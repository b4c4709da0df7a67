// Camera projections and facing world matrices of Matrix44.
#include "EngineCore/LowLevel/Core/Math/Matrix44.h"

#include <gtest/gtest.h>

#include <cmath>

#include "MathTestHelpers.h"

using namespace Nalvora::EngineCore;
using MathTest::Near;

namespace {

// Every element not listed as (index, value) must be exactly 0.
void ExpectElements(const Matrix44& m, std::initializer_list<std::pair<int, float>> listed, float tolerance) {
    bool seen[16] = {};
    for (const auto& element : listed) {
        EXPECT_NEAR(m[element.first], element.second, tolerance) << "element " << element.first;
        seen[element.first] = true;
    }
    for (int i = 0; i < 16; ++i) {
        if (!seen[i]) {
            EXPECT_EQ(m[i], 0.0f) << "element " << i;
        }
    }
}

Vector3 Column(const Matrix44& m, int c) { return Vector3(m[4 * c], m[4 * c + 1], m[4 * c + 2]); }

}  // namespace

TEST(Projection, PerspectiveTakesTheScaledAspect) {
    // m0 = A / (angle tan(angle)), not A / tan(angle).
    Matrix44 m;
    m.SetPerspective(2, 0.5f, 1, 100, false);
    ExpectElements(m, {{0, 7.321951f}, {5, 1.830488f}, {10, -1.020202f}, {11, -1}, {14, -2.020202f}}, 1e-5f);
    m.SetPerspective(2, 0.5f, 1, 100, true);
    ExpectElements(m, {{0, 7.321951f}, {5, 1.830488f}, {10, -1.010101f}, {11, -1}, {14, -1.010101f}}, 1e-5f);

    // A point on the near plane maps to depth -1 (or 0), one on the far plane to 1.
    m.SetPerspective(2, 0.5f, 1, 100, false);
    EXPECT_NEAR(m.ProjectPoint(Vector3(0, 0, -1)).z, -1.0f, 1e-5f);
    EXPECT_NEAR(m.ProjectPoint(Vector3(0, 0, -100)).z, 1.0f, 1e-5f);
    m.SetPerspective(2, 0.5f, 1, 100, true);
    EXPECT_NEAR(m.ProjectPoint(Vector3(0, 0, -1)).z, 0.0f, 1e-5f);
    EXPECT_NEAR(m.ProjectPoint(Vector3(0, 0, -100)).z, 1.0f, 1e-5f);
}

TEST(Projection, FrustumStereoAndWindow) {
    Matrix44 m;
    m.SetFrustum(-1, 2, -0.5f, 1.5f, 1, 10);
    ExpectElements(m, {{0, 2.0f / 3}, {5, 1}, {8, 1.0f / 3}, {9, 0.5f}, {10, -11.0f / 9}, {11, -1}, {14, -20.0f / 9}},
                   1e-6f);

    // Half-width at the near plane W = near tan(angle) angle / A.
    const float angle = 0.6f, aspect = 0.9f;
    auto halfWidth = [&](float zNear) { return zNear * std::tan(angle) * angle / aspect; };
    m.SetPerspectiveStereo(aspect, angle, 1.5f, 50, 0.3f, 1.0f);  // convergence inside near: full offset
    EXPECT_NEAR(m[8], -0.3f / halfWidth(1.5f), 1e-5f);
    m.SetPerspectiveStereo(aspect, angle, 1.5f, 50, 0.3f, 10.0f);  // scaled by near / convergence
    EXPECT_NEAR(m[8], -0.045f / halfWidth(1.5f), 1e-5f);
    EXPECT_EQ(m[9], 0.0f);

    Matrix44 full, window;
    full.SetPerspective(aspect, angle, 1.5f, 50, false);
    window.SetPerspectiveWindow(aspect, angle, 1.5f, 50, 0, 0, 1, 1);
    EXPECT_TRUE(Near(window, full, 1e-5f));
    window.SetPerspectiveWindow(aspect, angle, 1.5f, 50, 0.25f, 0.1f, 0.75f, 0.6f);
    EXPECT_NEAR(window[0], 2 * full[0], 1e-4f);
    EXPECT_NEAR(window[5], 2 * full[5], 1e-4f);
    EXPECT_NEAR(window[8], 0.0f, 1e-6f);
    EXPECT_NEAR(window[9], -0.6f, 1e-6f);
}

TEST(Projection, Orthographic) {
    struct Case {
        Vector2 lowerLeft, upperRight;
        bool zeroToOne;
        float m0, m5, m10, m12, m13, m14;
    };
    const Case cases[] = {
        {{-2, -1}, {4, 3}, false, 1.0f / 3, 0.5f, -0.2f, -1.0f / 3, -0.5f, -1.2f},
        {{-2, -1}, {4, 3}, true, 1.0f / 3, 0.5f, -0.1f, -1.0f / 3, -0.5f, -0.1f},
        {{3, -1}, {3, 3}, false, 0, 0.5f, -0.2f, 0, -0.5f, -1.2f},  // zero width: its terms are 0
    };
    for (const Case& c : cases) {
        Matrix44 m;
        m.SetOrthographic(c.lowerLeft, c.upperRight, 1, 11, c.zeroToOne);
        ExpectElements(m, {{0, c.m0}, {5, c.m5}, {10, c.m10}, {12, c.m12}, {13, c.m13}, {14, c.m14}, {15, 1}}, 1e-6f);
    }
}

TEST(Projection, ObliqueNearPlaneRow) {
    // The plane is taken as its four numbers, not normalised.
    Plane plane;
    plane.normal = Vector3(0.3f, 0.2f, 0.9f);
    plane.d = 2;
    for (bool zeroToOne : {false, true}) {
        Matrix44 m;
        m.SetObliqueNearPlane(Matrix44(), plane, zeroToOne);
        Matrix44 expected;
        expected[2] = 1.0f / 3;
        expected[6] = 2.0f / 9;
        expected[10] = 1;
        expected[14] = 11.0f / 9;
        EXPECT_TRUE(Near(m, expected, 1e-6f)) << zeroToOne;
    }

    // A projection that flips z gives a clip-space plane with a negative z term: (0, 0, -1, 0.5) becomes
    // (0, 0, -1, -0.5) after 1 is subtracted, then is negated.
    Matrix44 flip;
    flip[10] = -1;
    const Plane facing(Vector3(0, 0, 1), 0.5f);
    Matrix44 m;
    m.SetObliqueNearPlane(flip, facing, false);
    EXPECT_EQ(m[2], 0.0f);
    EXPECT_EQ(m[6], 0.0f);
    EXPECT_EQ(m[10], 1.0f);
    EXPECT_EQ(m[14], 0.5f);
    // With zeroToOne a negative last term gets 1 added: (0, 0, 1, -1) -> (0, 0, 1, 0).
    m.SetObliqueNearPlane(Matrix44(), Plane(Vector3(0, 0, 1), 0), true);
    EXPECT_EQ(m[14], 0.0f);
    m.SetObliqueNearPlane(Matrix44(), Plane(Vector3(0, 0, 1), 0), false);
    EXPECT_EQ(m[14], -1.0f);

    // A perspective camera: points of the clip plane land on the near depth -1.
    Matrix44 projection;
    projection.SetPerspective(1.2f, 0.6f, 0.5f, 100, false);
    const Plane clip(Normalized(Vector3(0, 0.4f, -1)), -3);
    Matrix44 oblique;
    oblique.SetObliqueNearPlane(projection, clip, false);
    const Matrix44 combined = Matrix44::Multiply(oblique, projection);
    for (const Vector3& p : {Vector3(0, 0, 0), Vector3(1, 2, 0), Vector3(-2, 1, 0)}) {
        // Move the point onto the plane along z.
        Vector3 q = p;
        q.z = -(clip.d + clip.normal.x * q.x + clip.normal.y * q.y) / clip.normal.z;
        EXPECT_NEAR(combined.ProjectPoint(q).z, -1.0f, 1e-4f);
    }
}

TEST(Projection, FacingMatrices) {
    // Up at 30 degrees to the direction towards the target's opposite: X and Y scale by sin(30).
    const Vector3 position(1, 2, 3);
    const Vector3 up(0, 1, 0);
    const Vector3 target = position - Vector3(0, std::cos(0.5236f), std::sin(0.5236f)) * 5;
    const Vector3 scale(2, 3, 4);
    Matrix44 m;
    m.SetFacingPoint(position, target, up, scale);
    EXPECT_NEAR(Column(m, 0).GetLength(), 0.5f * 2, 1e-4f);
    EXPECT_NEAR(Column(m, 1).GetLength(), 0.5f * 3, 1e-4f);
    EXPECT_NEAR(Column(m, 2).GetLength(), 4.0f, 1e-5f);
    EXPECT_TRUE(Near(Column(m, 2) * 0.25f, Normalized(position - target), 1e-6f));  // Z away from target
    EXPECT_TRUE(Near(Column(m, 3), position, 0));
    EXPECT_EQ(m[3], 0.0f);
    EXPECT_EQ(m[15], 1.0f);

    Matrix44 uniform;
    uniform.SetFacingPointUniform(position, target, up, 2);
    m.SetFacingPoint(position, target, up, Vector3(2, 2, 2));
    EXPECT_EQ(uniform, m);

    Matrix44 look;
    look.SetLookAt(position, target, up);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(Column(look, c).GetLength(), 1.0f, 1e-6f) << c;
    EXPECT_TRUE(Near(Column(look, 2), Normalized(target - position), 1e-6f));  // Z towards the target
    EXPECT_NEAR(Dot(Column(look, 0), Column(look, 1)), 0.0f, 1e-6f);

    // A target at the position: zero axes, no NaN.
    m.SetFacingPoint(position, position, up, scale);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(m[i], 0.0f) << i;

    // Turned about its own (unnormalised) axis towards the target, keeping that axis as Y.
    const Vector3 axis(0, 2, 0);
    Matrix44 around;
    around.SetFacingPointAroundAxis(Vector3(0, 0, 0), Vector3(3, 7, 4), axis, Vector3(1, 1, 1));
    EXPECT_TRUE(Near(Column(around, 1), axis, 0));
    EXPECT_TRUE(Near(Column(around, 0), Vector3(-0.8f, 0, 0.6f), 1e-6f));  // unit (axis x (position - target))
    EXPECT_TRUE(Near(Column(around, 2), Vector3(-1.2f, 0, -1.6f), 1e-6f));  // X x axis: faces away, length 2
}
