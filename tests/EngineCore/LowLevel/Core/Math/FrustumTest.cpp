// Frustum planes from matrices, their normalisation and transformation, and the box, sphere and cylinder
// tests at their boundaries.
#include "EngineCore/LowLevel/Core/Math/Frustum.h"

#include <gtest/gtest.h>

#include <cmath>

#include "MathTestHelpers.h"

using namespace Nalvora::EngineCore;
using MathTest::Near;
using MathTest::QY;
using MathTest::QZ;

namespace {

void ExpectPlane(const Plane& plane, const Vector3& normal, float d, float tolerance, int index) {
    EXPECT_TRUE(Near(plane.normal, normal, tolerance)) << "plane " << index;
    EXPECT_NEAR(plane.d, d, tolerance) << "plane " << index;
}

// A camera at (2, 1, 5) turned a little about Y, with a perspective projection.
void Camera(Matrix44& view, Matrix44& projection) {
    Matrix44 world;
    world.SetTranslationRotation(Vector3(2, 1, 5), QY(0.4f));
    view.SetInverse(world);
    projection.SetPerspective(1.2f, 0.6f, 0.5f, 100, false);
}

}  // namespace

TEST(Frustum, IdentityMatrixGivesTheUnitCube) {
    Frustum frustum;
    frustum.SetFromMatrix(Matrix44());
    const float expected[6][4] = {{-1, 0, 0, 1}, {1, 0, 0, 1},  {0, 1, 0, 1},
                                  {0, -1, 0, 1}, {0, 0, -1, 1}, {0, 0, 1, 1}};
    for (int i = 0; i < kFrustumPlaneCount; ++i) {
        EXPECT_EQ(frustum.planes[i].normal, Vector3(expected[i][0], expected[i][1], expected[i][2])) << i;
        EXPECT_EQ(frustum.planes[i].d, expected[i][3]) << i;
    }
}

// Boundary cases of the three tests against the cube from -1 to 1. A distance of exactly 0 is outside.
TEST(Frustum, BoundaryCasesOfBoxSphereAndCylinderTests) {
    Frustum cube;
    cube.SetFromMatrix(Matrix44());
    enum Shape { kBox, kSphere, kCylinder };
    struct Case {
        const char* name;
        Shape shape;
        Vector3 a, b;  // box min and max, sphere centre, cylinder start and end
        float radius;
        int intersects;  // IntersectsBox, ClassifySphere or IntersectsCylinder
        int classified;  // ClassifyBox
    };
    const Case cases[] = {
        {"flat box lying in the right plane", kBox, {1, -0.5f, -0.5f}, {1, 0.5f, 0.5f}, 0, 0, 0},
        {"box inside with one corner on a plane", kBox, {0, 0, 0}, {1, 0.5f, 0.5f}, 0, 1, 1},
        {"box strictly inside", kBox, {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}, 0, 1, 2},
        {"box with min and max swapped", kBox, {0.5f, 0.5f, 0.5f}, {-0.5f, -0.5f, -0.5f}, 0, 1, 2},
        {"box around the cube", kBox, {-2, -2, -2}, {2, 2, 2}, 0, 1, 1},
        {"box straddling the near plane", kBox, {-0.5f, -0.5f, 0.5f}, {0.5f, 0.5f, 1.5f}, 0, 1, 1},
        {"box wholly behind the far plane", kBox, {-0.5f, -0.5f, 1.01f}, {0.5f, 0.5f, 3}, 0, 0, 0},
        {"sphere centre exactly radius behind", kSphere, {1.5f, 0, 0}, {}, 0.5f, 0, -1},
        {"sphere centre just within radius behind", kSphere, {1.49f, 0, 0}, {}, 0.5f, 1, -1},
        {"sphere exactly radius in front of the nearest plane", kSphere, {0.5f, 0, 0}, {}, 0.5f, 1, -1},
        {"sphere strictly inside", kSphere, {0.4f, 0, 0}, {}, 0.5f, 2, -1},
        {"sphere around the cube", kSphere, {0, 0, 0}, {}, 5, 1, -1},
        {"cylinder ends exactly radius behind", kCylinder, {1.5f, 0, 0}, {1.5f, 0.5f, 0}, 0.5f, 1, -1},
        {"cylinder one end farther behind", kCylinder, {2, 0, 0}, {1.5f, 0.5f, 0}, 0.5f, 1, -1},
        {"cylinder both ends strictly beyond", kCylinder, {2, 0, 0}, {1.51f, 0.5f, 0}, 0.5f, 0, -1},
        {"thin cylinder crossing the cube", kCylinder, {-3, 0, 0}, {3, 0, 0}, 0.01f, 1, -1},
        {"cylinder ends behind opposite planes", kCylinder, {-3, 5, 0}, {3, -5, 0}, 0.01f, 1, -1},
    };
    for (const Case& c : cases) {
        switch (c.shape) {
            case kBox:
                EXPECT_EQ(cube.IntersectsBox(Box(c.a, c.b)), c.intersects) << c.name;
                EXPECT_EQ(cube.ClassifyBox(Box(c.a, c.b)), c.classified) << c.name;
                break;
            case kSphere:
                EXPECT_EQ(cube.ClassifySphere(Sphere(c.a, c.radius)), c.intersects) << c.name;
                break;
            case kCylinder:
                EXPECT_EQ(cube.IntersectsCylinder(Cylinder(c.a, c.b, c.radius)), c.intersects) << c.name;
                EXPECT_EQ(cube.IntersectsCylinder(Cylinder(c.b, c.a, c.radius)), c.intersects) << c.name;
                break;
        }
    }

    // The plane test is conservative: beyond a corner of the cube turned 45 degrees about Z (a diamond in
    // x, y with a vertex at (sqrt 2, 0)), a box outside but behind no single plane is not rejected.
    Matrix44 turn;
    turn.SetTranslationRotation(Vector3(), QZ(0.78539816f));
    Frustum diamond;
    diamond.SetFromMatrix(turn);
    const Box beyondCorner(Vector3(1.45f, -0.1f, -0.1f), Vector3(1.6f, 0.1f, 0.1f));
    EXPECT_EQ(diamond.IntersectsBox(beyondCorner), kFrustumIntersecting);
    EXPECT_EQ(diamond.ClassifyBox(beyondCorner), kFrustumIntersecting);
    EXPECT_EQ(diamond.IntersectsBox(Box(Vector3(1.45f, 0.1f, -0.1f), Vector3(1.6f, 0.3f, 0.1f))),
              kFrustumOutside);
}

TEST(Frustum, PlaneNormalisation) {
    // Plane 0 is row 3 - row 0; the other planes stay unit.
    Matrix44 m;
    m[0] = 2;  // squared normal length 4: all four numbers halved
    Frustum frustum;
    frustum.SetFromMatrix(m);
    ExpectPlane(frustum.planes[kFrustumPlaneRight], Vector3(-1, 0, 0), 0.5f, 0, 0);
    ExpectPlane(frustum.planes[kFrustumPlaneLeft], Vector3(1, 0, 0), 0.5f, 0, 1);

    m[0] = 1.0000002f;  // squared length within 1e-6 of 1: stored as built
    ASSERT_LT(std::fabs(m[0] * m[0] - 1.0f), 1e-6f);
    frustum.SetFromMatrix(m);
    EXPECT_EQ(frustum.planes[kFrustumPlaneRight].normal.x, -1.0000002f);
    EXPECT_EQ(frustum.planes[kFrustumPlaneRight].d, 1.0f);

    // A zero-length normal gives an all-zero plane: every box is rejected and no sphere is wholly inside.
    m[0] = 0;
    frustum.SetFromMatrix(m);
    ExpectPlane(frustum.planes[kFrustumPlaneRight], Vector3(0, 0, 0), 0, 0, 0);
    EXPECT_EQ(frustum.IntersectsBox(Box(Vector3(-0.1f, -0.1f, -0.1f), Vector3(0.1f, 0.1f, 0.1f))), kFrustumOutside);
    EXPECT_EQ(frustum.ClassifySphere(Sphere(Vector3(0, 0, 0), 0.1f)), kFrustumIntersecting);
}

TEST(Frustum, CameraMatricesAndTransform) {
    Matrix44 view, projection;
    Camera(view, projection);
    Frustum fromPair, fromProduct;
    fromPair.SetFromMatrices(view, projection);
    fromProduct.SetFromMatrix(Matrix44::Multiply(projection, view));
    for (int i = 0; i < kFrustumPlaneCount; ++i) {
        ExpectPlane(fromPair.planes[i], fromProduct.planes[i].normal, fromProduct.planes[i].d, 0, i);
    }
    // The camera sits at (2, 1, 5) looking along its -Z: a point ahead is inside, one behind is outside.
    // R(qY(t)) maps (0, 0, 1) to (-sin t, 0, cos t).
    const Vector3 ahead = Vector3(2, 1, 5) + Vector3(std::sin(0.4f), 0, -std::cos(0.4f)) * 10;
    EXPECT_EQ(fromPair.ClassifySphere(Sphere(ahead, 0.5f)), kFrustumInside);
    EXPECT_EQ(fromPair.ClassifySphere(Sphere(Vector3(2, 1, 5) - (ahead - Vector3(2, 1, 5)), 0.5f)), kFrustumOutside);

    // A pure translation keeps every normal and moves d by -(n . t); the given inverse changes nothing.
    const Vector3 t(1, -2, 3);
    Matrix44 translation;
    translation.SetTranslationRotation(t, Quaternion());
    Matrix44 inverse;
    inverse.SetTranslationRotation(-t, Quaternion());
    Frustum moved = fromPair, movedWithInverse = fromPair;
    moved.Transform(translation, nullptr);
    movedWithInverse.Transform(translation, &inverse);
    for (int i = 0; i < kFrustumPlaneCount; ++i) {
        const Plane& before = fromPair.planes[i];
        ExpectPlane(moved.planes[i], before.normal, before.d - Dot(before.normal, t), 1e-4f, i);
        ExpectPlane(movedWithInverse.planes[i], moved.planes[i].normal, moved.planes[i].d, 1e-5f, i);
    }

    // A rigid move keeps the signed distance of every point carried with it.
    Matrix44 rigid;
    rigid.SetTranslationRotation(Vector3(-4, 2, 7), QZ(1.1f) * QY(-0.3f));
    Frustum carried = fromPair;
    carried.Transform(rigid, nullptr);
    for (const Vector3& p : {Vector3(0, 0, 0), ahead, Vector3(5, -3, 2)}) {
        const Vector3 q = rigid.TransformPoint(p);
        for (int i = 0; i < kFrustumPlaneCount; ++i) {
            EXPECT_NEAR(carried.planes[i].GetDistance(q), fromPair.planes[i].GetDistance(p), 1e-3f) << i;
        }
    }
}
