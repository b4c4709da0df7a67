// Frustum planes from clip matrices, their transformation, and the box, sphere and cylinder tests.
#include "EngineCore/LowLevel/Core/Math/Frustum.h"

namespace Nalvora {
namespace EngineCore {

namespace {

inline float Max(float a, float b) { return a > b ? a : b; }
inline float Min(float a, float b) { return a < b ? a : b; }

// The largest and the smallest signed distance over the eight corners of the box. Choosing per axis the
// corner coordinate with the larger (smaller) product gives exactly the largest (smallest) of the eight
// computed distances, since float rounding is monotonic; a box with min above max works alike.
inline float FarthestCornerDistance(const Plane& plane, const Box& box) {
    const Vector3& n = plane.normal;
    return Max(n.x * box.min.x, n.x * box.max.x) + Max(n.y * box.min.y, n.y * box.max.y) +
           Max(n.z * box.min.z, n.z * box.max.z) + plane.d;
}

inline float NearestCornerDistance(const Plane& plane, const Box& box) {
    const Vector3& n = plane.normal;
    return Min(n.x * box.min.x, n.x * box.max.x) + Min(n.y * box.min.y, n.y * box.max.y) +
           Min(n.z * box.min.z, n.z * box.max.z) + plane.d;
}

}  // namespace

// --- Building ---

void Frustum::SetFromMatrix(const Matrix44& clip) {
    const float* m = clip.m;
    // Row r of the matrix is (m[r], m[4 + r], m[8 + r], m[12 + r]).
    auto set = [&](int index, int row, float sign) {
        planes[index].Set(Vector3(m[3] + sign * m[row], m[7] + sign * m[4 + row], m[11] + sign * m[8 + row]),
                          m[15] + sign * m[12 + row]);
    };
    set(kFrustumPlaneRight, 0, -1.0f);
    set(kFrustumPlaneLeft, 0, 1.0f);
    set(kFrustumPlaneBottom, 1, 1.0f);
    set(kFrustumPlaneTop, 1, -1.0f);
    set(kFrustumPlaneFar, 2, -1.0f);
    set(kFrustumPlaneNear, 2, 1.0f);
}

void Frustum::SetFromMatrices(const Matrix44& a, const Matrix44& b) { SetFromMatrix(Matrix44::Multiply(b, a)); }

void Frustum::Transform(const Matrix44& m, const Matrix44* inverse) {
    Matrix44 inv = m;
    if (inverse) {
        inv = *inverse;
    } else {
        inv.Invert();  // left as m when m is singular
    }
    // Normals are carried by the transpose of the inverse; each plane's point nearest the origin by m.
    for (Plane& plane : planes) {
        const Vector3& n = plane.normal;
        const Vector3 point = m.ProjectPoint(n * -plane.d);
        const Vector3 normal = Normalized(Vector3(inv.m[0] * n.x + inv.m[1] * n.y + inv.m[2] * n.z,
                                                  inv.m[4] * n.x + inv.m[5] * n.y + inv.m[6] * n.z,
                                                  inv.m[8] * n.x + inv.m[9] * n.y + inv.m[10] * n.z));
        plane.normal = normal;
        plane.d = -Dot(normal, point);
    }
}

// --- Tests ---

int Frustum::IntersectsBox(const Box& box) const {
    for (const Plane& plane : planes) {
        if (FarthestCornerDistance(plane, box) <= 0.0f) return kFrustumOutside;
    }
    return kFrustumIntersecting;
}

int Frustum::ClassifyBox(const Box& box) const {
    int insideCount = 0;
    for (const Plane& plane : planes) {
        if (FarthestCornerDistance(plane, box) <= 0.0f) return kFrustumOutside;
        if (NearestCornerDistance(plane, box) > 0.0f) ++insideCount;
    }
    return insideCount == kFrustumPlaneCount ? kFrustumInside : kFrustumIntersecting;
}

int Frustum::ClassifySphere(const Sphere& sphere) const {
    int insideCount = 0;
    for (const Plane& plane : planes) {
        const float distance = plane.GetDistance(sphere.center);
        if (distance <= -sphere.radius) return kFrustumOutside;
        if (distance > sphere.radius) ++insideCount;
    }
    return insideCount == kFrustumPlaneCount ? kFrustumInside : kFrustumIntersecting;
}

int Frustum::IntersectsCylinder(const Cylinder& cylinder) const {
    for (const Plane& plane : planes) {
        if (plane.GetDistance(cylinder.start) < -cylinder.radius &&
            plane.GetDistance(cylinder.end) < -cylinder.radius) {
            return kFrustumOutside;
        }
    }
    return kFrustumIntersecting;
}

}  // namespace EngineCore
}  // namespace Nalvora
