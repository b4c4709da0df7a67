// Segment tests against planes, spheres, boxes, triangles and cylinders, and the ray's measures.
#include "EngineCore/LowLevel/Core/Math/MathTypes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Nalvora::EngineCore;

namespace {

// The values select a case in Hit, so a new shape needs a case there as well. Without one Hit
// answers false, and a row expecting a miss would pass without testing anything.
enum Target {
    kPlaneY0,             // y = 0, normal +Y
    kPlaneY1Unnormalised, // normal (0, 2, 0), d -2: y = 1
    kSphere,              // centre 0, radius 2
    kBox,                 // -1..1
    kBoxSwapped,          // the same with min and max swapped
    kBoxFlat,             // x = 0.3, y and z -1..1: a box of no thickness
    kTriangle,            // (0,0,0), (4,0,0), (0,4,0): front +Z
    kTriangleDegenerate,  // two equal vertices
    kCylinderY,           // (0,-1,0) to (0,1,0), radius 1
    kCylinderX,           // (-1,0,0) to (1,0,0), radius 1
    kCylinderDegenerate,  // zero-length axis
};

// Two legs of length 4 along X and Y make the slanted edge x + y = 4, so (2, 2) lies on it and
// (2.01, 2.01) is just outside. The order kP, kQ, kR is counter-clockwise seen from +Z, which puts
// the front on that side.
const Vector3 kP(0, 0, 0), kQ(4, 0, 0), kR(0, 4, 0);

// Runs the test of the target; checks that every form of it (with and without distance, with the
// computed or the given normal) gives the same flag.
bool Hit(Target target, const Ray& ray, bool oneSided, float* squaredDistance) {
    // oneSided reaches the plane and triangle tests; the sphere, box and cylinder cases ignore it.
    switch (target) {
        case kPlaneY0:
            // The flag decides, not the written value: for a plane beyond the end, from y = 4 to y
            // = 1, the table expects a miss with 16 written. From y = 4 to y = -6 the plane lies
            // at 4 / 10 of the length, so the same 16 comes with a hit.
            return ray.IntersectPlane(Plane(Vector3(0, 1, 0), 0), squaredDistance, oneSided);
        case kPlaneY1Unnormalised: {
            // The fields are set directly, so the normal keeps its length of 2. A start at y = 4
            // gives 2 * 4 - 2 = 6, which has to be divided by that length to reach the real
            // distance 3 and the expected 9.
            Plane plane;
            plane.normal = Vector3(0, 2, 0);
            plane.d = -2;
            return ray.IntersectPlane(plane, squaredDistance, oneSided);
        }
        case kSphere: {
            const Sphere sphere(Vector3(0, 0, 0), 2);
            // The distance runs to the surface ahead: from x = -5 to -2 is 3, squared 9. A start
            // inside gives 0, and a miss with no surface ahead leaves the largest float. Touching
            // is not enough here: a tangent line and a start on the surface pointing away both
            // miss.
            const bool hit = ray.IntersectSphere(sphere, squaredDistance);
            EXPECT_EQ(ray.IntersectsSphere(sphere), hit);
            return hit;
        }
        case kBox:
            // Unlike for the sphere, touching counts: a segment ending on a face, edge or corner
            // hits, and a start on a face gives 0. A zero-length segment inside misses, though
            // inside the sphere it hits. The diagonal row enters at (-1, -1, -1) from (-3, -3,
            // -3), so 3 * 2 * 2 = 12.
            return ray.IntersectBox(Box(Vector3(-1, -1, -1), Vector3(1, 1, 1)), squaredDistance);
        case kBoxSwapped:
            return ray.IntersectBox(Box(Vector3(1, 1, 1), Vector3(-1, -1, -1)), squaredDistance);
        case kBoxFlat:
            return ray.IntersectBox(Box(Vector3(0.3f, -1, -1), Vector3(0.3f, 1, 1)), squaredDistance);
        case kTriangle:
        case kTriangleDegenerate: {
            // The degenerate target repeats kP as its second vertex, so the first edge has zero
            // length and the triangle no area.
            const Vector3& q = target == kTriangle ? kQ : kP;
            // The normal follows the same vertex order as the test itself, otherwise the one-sided
            // forms would disagree about the front. For kTriangle, (1, 0, 0) x (-0.707, 0.707, 0)
            // points along +Z.
            const Vector3 normal = Normalized(Cross(Normalized(q - kP), Normalized(kR - q)));
            const bool hit = ray.IntersectTriangle(kP, q, kR, squaredDistance, oneSided);
            float other;
            EXPECT_EQ(ray.IntersectsTriangle(kP, q, kR, oneSided), hit);
            EXPECT_EQ(ray.IntersectTriangleWithNormal(kP, q, kR, normal, &other, oneSided), hit);
            EXPECT_EQ(ray.IntersectsTriangleWithNormal(kP, q, kR, normal, oneSided), hit);
            // other starts without a value, so it may be read only after a hit. The comparison is
            // exact: both forms must write the same float, not just a near one.
            if (hit) {
                EXPECT_EQ(other, *squaredDistance);
            }
            return hit;
        }
        case kCylinderY:
        case kCylinderX:
        case kCylinderDegenerate: {
            const Vector3 axis =
                target == kCylinderY ? Vector3(0, 1, 0) : (target == kCylinderX ? Vector3(1, 0, 0) : Vector3());
            const Cylinder cylinder(-axis, axis, 1);
            // The rows expect the squared distance from the start to the middle of the axis, not
            // to the wall: (0.5, -5, 0) against kCylinderX gives 0.25 + 25 = 25.25. The segment's
            // end does not limit the hit either, as (-5, 0, 0) to (-4, 0, 0) stops short of the
            // wall and still counts.
            const bool hit = ray.IntersectCylinder(cylinder, squaredDistance);
            EXPECT_EQ(ray.IntersectsCylinder(cylinder), hit);
            return hit;
        }
    }
    // Reached only by a value that has no case above.
    return false;
}

}  // namespace

TEST(Ray, IntersectionTable) {
    // NaN serves as the marker because real results, 0 and the largest float included, are needed
    // as expected values.
    const float kAny = std::numeric_limits<float>::quiet_NaN();  // distance not checked
    struct Case {
        const char* name;
        Target target;
        Vector3 start, end;
        bool oneSided;
        bool hit;
        float squaredDistance;  // written value, also on a miss where it is defined
    };
    const Case cases[] = {
        {"plane crossed at 40% of a length of 10", kPlaneY0, {0, 4, 0}, {0, -6, 0}, true, true, 16},
        {"plane crossed from behind, two-sided", kPlaneY0, {0, -4, 0}, {0, 6, 0}, false, true, 16},
        {"plane crossed from behind, one-sided", kPlaneY0, {0, -4, 0}, {0, 6, 0}, true, false, kAny},
        {"segment lying in the plane", kPlaneY0, {0, 0, 0}, {5, 0, 0}, false, false, kAny},
        {"segment parallel above the plane", kPlaneY0, {0, 1, 0}, {5, 1, 0}, false, false, kAny},
        {"plane behind the start", kPlaneY0, {0, 4, 0}, {0, 8, 0}, false, false, kAny},
        {"plane beyond the end", kPlaneY0, {0, 4, 0}, {0, 1, 0}, false, false, 16},
        {"zero-length segment on the plane", kPlaneY0, {1, 0, 1}, {1, 0, 1}, false, false, kAny},
        {"plane with a normal of length 2", kPlaneY1Unnormalised, {0, 4, 0}, {0, -6, 0}, false, true, 9},

        {"sphere entered from outside", kSphere, {-5, 0, 0}, {5, 0, 0}, false, true, 9},
        {"start strictly inside the sphere", kSphere, {0.5f, 0, 0}, {10, 0, 0}, false, true, 0},
        {"start on the surface pointing away", kSphere, {2, 0, 0}, {5, 0, 0}, false, false, 3.4028235e38f},
        {"sphere wholly behind the start", kSphere, {5, 0, 0}, {10, 0, 0}, false, false, 3.4028235e38f},
        {"sphere surface beyond the end", kSphere, {-10, 0, 0}, {-9, 0, 0}, false, false, 64},
        {"line tangent to the sphere", kSphere, {-5, 2, 0}, {5, 2, 0}, false, false, 3.4028235e38f},
        {"zero-length segment inside the sphere", kSphere, {1, 0, 0}, {1, 0, 0}, false, true, 0},
        {"zero-length segment outside the sphere", kSphere, {3, 0, 0}, {3, 0, 0}, false, false, kAny},

        {"box crossed", kBox, {-5, 0, 0}, {5, 0, 0}, false, true, 16},
        {"box with min and max swapped", kBoxSwapped, {-5, 0, 0}, {5, 0, 0}, false, true, 16},
        {"box crossed diagonally", kBox, {-3, -3, -3}, {3, 3, 3}, false, true, 12},
        {"start inside the box", kBox, {0.5f, 0, 0}, {5, 3, 0}, false, true, 0},
        {"start on a face pointing away", kBox, {1, 0, 0}, {5, 0, 0}, false, true, 0},
        {"zero-length segment inside the box", kBox, {0, 0, 0}, {0, 0, 0}, false, false, kAny},
        {"box beyond the end", kBox, {-5, 0, 0}, {-3, 0, 0}, false, false, kAny},
        {"box behind the start", kBox, {3, 0, 0}, {5, 0, 0}, false, false, kAny},
        {"segment ending on the box face", kBox, {-5, 0, 0}, {-1, 0, 0}, false, true, 16},
        {"diagonal segment ending on a box edge", kBox, {-2, 0.5f, -2}, {-1, 0.5f, -1}, false, true, 2},
        {"diagonal segment ending on a box corner", kBox, {-2, -2, -2}, {-1, -1, -1}, false, true, 3},
        {"line passing beside the box", kBox, {-5, 1.5f, 0}, {5, 1.5f, 0}, false, false, kAny},
        // Entry and exit of a flat box are the same point: rounding must not make them cross.
        {"flat box crossed", kBoxFlat, {-3, 0, 0}, {1.5f, 0, 0}, false, true, 10.89f},
        {"flat box crossed off its centre", kBoxFlat, {-0.61f, 0.2f, 0.1f}, {0.73f, 0.2f, 0.1f}, false, true, 0.8281f},
        {"flat box crossed backwards", kBoxFlat, {1.5f, 0, 0}, {-3, 0, 0}, false, true, 1.44f},
        {"flat box beside the segment", kBoxFlat, {-1.17f, 1.5f, 0}, {1.66f, 1.5f, 0}, false, false, kAny},

        {"triangle crossed from the front", kTriangle, {1, 1, 5}, {1, 1, -5}, true, true, 25},
        {"triangle crossed from behind, two-sided", kTriangle, {1, 1, -5}, {1, 1, 5}, false, true, 25},
        {"triangle crossed from behind, one-sided", kTriangle, {1, 1, -5}, {1, 1, 5}, true, false, kAny},
        {"through an edge", kTriangle, {2, 0, 5}, {2, 0, -5}, false, true, 25},
        {"through the slanted edge", kTriangle, {2, 2, 5}, {2, 2, -5}, false, true, 25},
        {"through a vertex, boxes only touching", kTriangle, {4, 0, 5}, {4, 0, -5}, false, true, 25},
        {"ending on the plane inside the triangle", kTriangle, {1, 1, 5}, {1, 1, 0}, false, true, 25},
        {"ending just before the plane", kTriangle, {1, 1, 5}, {1, 1, 0.01f}, false, false, kAny},
        {"beside the slanted edge", kTriangle, {2.01f, 2.01f, 5}, {2.01f, 2.01f, -5}, false, false, kAny},
        {"lying in the triangle's plane", kTriangle, {-1, 1, 0}, {5, 1, 0}, false, false, kAny},
        {"triangle behind the start", kTriangle, {1, 1, -1}, {1, 1, -5}, false, false, kAny},
        {"degenerate triangle", kTriangleDegenerate, {0, 1, 5}, {0, 1, -5}, false, false, kAny},

        {"along the cylinder axis", kCylinderY, {0, -5, 0}, {0, 5, 0}, false, true, 25},
        {"parallel to the axis outside", kCylinderY, {2, -5, 0}, {2, 5, 0}, false, false, kAny},
        {"perpendicular through the wall", kCylinderY, {-5, 0, 0}, {5, 0, 0}, false, true, 25},
        {"perpendicular above the end disk", kCylinderY, {-5, 2, 0}, {5, 2, 0}, false, false, kAny},
        {"oblique through the wall", kCylinderY, {-5, -0.5f, 3}, {5, 0.5f, -3}, false, true, 34.25f},
        {"oblique through both end disks", kCylinderY, {0.2f, -5, 0}, {-0.2f, 5, 0}, false, true, 25.04f},
        {"oblique passing beside", kCylinderY, {-5, 3, 0}, {5, 2.5f, 0}, false, false, kAny},
        {"short segment whose line crosses", kCylinderY, {-5, 0, 0}, {-4, 0, 0}, false, true, 25},
        {"zero-length segment beside the axis", kCylinderY, {3, 0, 0}, {3, 0, 0}, false, false, kAny},
        {"zero-length segment in the cylinder", kCylinderY, {0.5f, 0, 0}, {0.5f, 0, 0}, false, true, 0.25f},
        {"cylinder along X", kCylinderX, {0.5f, -5, 0}, {0.5f, 5, 0}, false, true, 25.25f},
        {"cylinder with a zero-length axis", kCylinderDegenerate, {0, -5, 0}, {0, 5, 0}, false, false, kAny},
    };
    for (const Case& c : cases) {
        // A squared distance cannot be negative, so -1 exposes a test that wrote nothing where the
        // row expects a value.
        float squaredDistance = -1;
        const bool hit = Hit(c.target, Ray(c.start, c.end), c.oneSided, &squaredDistance);
        EXPECT_EQ(hit, c.hit) << c.name;
        // NaN differs even from itself, so the marker has to be found with isnan; a comparison
        // with kAny would not match.
        if (!std::isnan(c.squaredDistance)) {
            // This runs for misses too when the row gives a value. Around 3.4e38 neighbouring
            // floats lie far more than 1e-4 apart, so those rows in effect demand the exact
            // number.
            EXPECT_NEAR(squaredDistance, c.squaredDistance, 1e-4f) << c.name;
        }
    }
}

TEST(Ray, CylinderWritesNothingOnAMiss) {
    // The segment runs parallel to the axis at distance 2, outside the radius of 1. The -1 must
    // survive, so a caller can keep an earlier result across a miss.
    float squaredDistance = -1;
    EXPECT_FALSE(Ray(Vector3(2, -5, 0), Vector3(2, 5, 0))
                     .IntersectCylinder(Cylinder(Vector3(0, -1, 0), Vector3(0, 1, 0), 1), &squaredDistance));
    EXPECT_EQ(squaredDistance, -1.0f);
}

TEST(Ray, SquaredDistanceToPointMeasuresToTheHalfLine) {
    // The ray has length 1, so the point at x = 10 lies well past its end. Stopping at the end
    // would give 81 + 4 = 85 instead of 4, while running on behind the start would turn the first
    // 25 into 16.
    const Ray ray(Vector3(0, 0, 0), Vector3(1, 0, 0));
    EXPECT_FLOAT_EQ(ray.SquaredDistanceToPoint(Vector3(-3, 4, 0)), 25);  // behind the start: to the start
    EXPECT_FLOAT_EQ(ray.SquaredDistanceToPoint(Vector3(10, 2, 0)), 4);   // beyond the end: to the line
    EXPECT_FLOAT_EQ(ray.SquaredDistanceToPoint(Vector3(0.5f, 0, 3)), 9);
}

TEST(Ray, TripleProduct) {
    // The lengths 3 and 5 must not enter the result: with raw directions the first value would be
    // -30 rather than -2.
    const Ray ray(Vector3(0, 0, 0), Vector3(3, 0, 0));
    float value = 7;
    // Lines crossing at right angles, 2 apart: (0, 0, 2) . ((0, 1, 0) x (1, 0, 0)) = -2.
    EXPECT_TRUE(ray.ComputeTripleProduct(Ray(Vector3(0, 0, 2), Vector3(0, 5, 2)), &value));
    EXPECT_FLOAT_EQ(value, -2);
    // Parallel lines: the sine is 0.
    EXPECT_TRUE(ray.ComputeTripleProduct(Ray(Vector3(0, 1, 0), Vector3(2, 1, 0)), &value));
    EXPECT_FLOAT_EQ(value, 0);
    // A zero-length ray writes nothing.
    value = 7;
    // The return value reports whether the product could be formed, not whether the lines meet,
    // which is why the parallel pair above still answers true.
    EXPECT_FALSE(Ray(Vector3(1, 1, 1), Vector3(1, 1, 1)).ComputeTripleProduct(ray, &value));
    EXPECT_EQ(value, 7.0f);
}
