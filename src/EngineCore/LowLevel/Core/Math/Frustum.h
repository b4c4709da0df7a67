// View volume for culling: six planes with normals pointing inside, built from a clip matrix, tested
// against boxes, spheres and cylinders, and carried between spaces by a matrix.
//
// A plain value type: the six planes and nothing else. Nothing allocates, nothing fails; the tests keep no
// state, so any thread may use a frustum that no other thread is building or moving at the same time.
#pragma once

#include "EngineCore/LowLevel/Core/Math/MathTypes.h"
#include "EngineCore/LowLevel/Core/Math/Matrix44.h"

namespace Nalvora {
namespace EngineCore {

// Plane indices. Plane i is built from the clip matrix's rows as noted (row r gives clip coordinate r).
enum FrustumPlane : int {
    kFrustumPlaneRight = 0,   // row 3 - row 0: x <= w
    kFrustumPlaneLeft = 1,    // row 3 + row 0: x >= -w
    kFrustumPlaneBottom = 2,  // row 3 + row 1: y >= -w
    kFrustumPlaneTop = 3,     // row 3 - row 1: y <= w
    kFrustumPlaneFar = 4,     // row 3 - row 2: z <= w
    kFrustumPlaneNear = 5,    // row 3 + row 2: z >= -w
    kFrustumPlaneCount = 6
};

// Results of the tests.
enum FrustumResult : int {
    kFrustumOutside = 0,       // wholly behind one plane
    kFrustumIntersecting = 1,  // may touch the volume (the plane tests are conservative near edges)
    kFrustumInside = 2         // wholly on the inner side of all six planes
};

struct Frustum {
    Plane planes[kFrustumPlaneCount];

    // --- Building ---
    // The planes of the complete clip matrix (projection x view). Each plane is normalised by Plane::Set's
    // rule; a zero-length normal gives an all-zero plane, which rejects every box.
    void SetFromMatrix(const Matrix44& clip);
    // The planes of b x a (a point is carried by a first, then by b); callers pass (view, projection).
    void SetFromMatrices(const Matrix44& a, const Matrix44& b);
    // Moves the frustum by m in place. `inverse` must be the inverse of m, or null to compute it here (a
    // singular m is then used as its own inverse).
    void Transform(const Matrix44& m, const Matrix44* inverse);

    // --- Tests (a distance of exactly 0 counts as outside) ---
    // kFrustumOutside when all eight corners lie on or behind one plane, else kFrustumIntersecting.
    int IntersectsBox(const Box& box) const;
    // As IntersectsBox, with kFrustumInside when all eight corners lie strictly inside every plane.
    int ClassifyBox(const Box& box) const;
    // Outside when the centre lies radius or more behind a plane; inside when more than radius in front of
    // all six.
    int ClassifySphere(const Sphere& sphere) const;
    // The sphere of the radius swept from start to end: outside when both end points lie more than radius
    // behind one plane, else kFrustumIntersecting.
    int IntersectsCylinder(const Cylinder& cylinder) const;
};

static_assert(sizeof(Frustum) == 6 * sizeof(Plane), "six packed planes");

}  // namespace EngineCore
}  // namespace Nalvora
