// Segment tests of Ray against planes, spheres, boxes, triangles and cylinders, and its point and line
// measures. Ordered cheapest first: comparisons, then dot products, then one division, then square roots.
#include <cassert>

#include "EngineCore/LowLevel/Core/Math/MathTypes.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Normalisation guard, parallel test, lower bound of the hit parameter and slack of the edge tests.
constexpr float kRayEpsilon = 1e-10f;

inline Vector3 UnitDirection(const Vector3& dir) {
    const float s = dir.GetSquaredLength();
    return s > kNormalizeEpsilon ? dir * (1.0f / sqrtf(s)) : Vector3();
}

// Plain comparisons (they compile to single min/max instructions, unlike fminf and fmaxf).
inline float RayMin(float a, float b) { return a < b ? a : b; }
inline float RayMax(float a, float b) { return a > b ? a : b; }
inline float Min3(float a, float b, float c) { return RayMin(RayMin(a, b), c); }
inline float Max3(float a, float b, float c) { return RayMax(RayMax(a, b), c); }

// The triangle's bounding box against the segment's, axis by axis; touching counts as overlapping.
inline bool BoxesOverlap(const Vector3& s, const Vector3& e, const Vector3& p, const Vector3& q,
                         const Vector3& r) {
    if (Min3(p.x, q.x, r.x) > RayMax(s.x, e.x) || Max3(p.x, q.x, r.x) < RayMin(s.x, e.x)) return false;
    if (Min3(p.y, q.y, r.y) > RayMax(s.y, e.y) || Max3(p.y, q.y, r.y) < RayMin(s.y, e.y)) return false;
    if (Min3(p.z, q.z, r.z) > RayMax(s.z, e.z) || Max3(p.z, q.z, r.z) < RayMin(s.z, e.z)) return false;
    return true;
}

// Whether the point lies on the inner side of the edge from x to y (within the slack).
inline bool InsideEdge(const Vector3& n, const Vector3& x, const Vector3& y, const Vector3& hit) {
    return Dot(n, Cross(x - y, x - hit)) >= -kRayEpsilon;
}

// The steps of the four triangle tests after the box rejection; `squaredDistance` is null for the
// flag-only forms.
inline bool PlaneAndEdgeTest(const Ray& ray, const Vector3& p, const Vector3& q, const Vector3& r, const Vector3& n,
                             float* squaredDistance, bool oneSided) {
    const Vector3 dir = ray.GetDirection();
    const float den = Dot(n, dir);
    if (oneSided && den > kRayEpsilon) return false;
    if (fabsf(den) < kRayEpsilon) return false;  // parallel, or a degenerate triangle's zero normal
    const float t = Dot(n, p - ray.start) / den;
    if (t <= -kRayEpsilon) return false;
    const Vector3 hit = ray.start + dir * t;
    const float distance = (hit - ray.start).GetSquaredLength();
    if (squaredDistance) *squaredDistance = distance;
    if (distance > dir.GetSquaredLength()) return false;
    return InsideEdge(n, p, q, hit) && InsideEdge(n, q, r, hit) && InsideEdge(n, r, p, hit);
}

inline Vector3 TriangleNormal(const Vector3& p, const Vector3& q, const Vector3& r) {
    return Normalized(Cross(Normalized(q - p), Normalized(r - q)));
}

// The box rejection comes first, so that a triangle it rejects costs no normal (three square roots).
inline bool TriangleTest(const Ray& ray, const Vector3& p, const Vector3& q, const Vector3& r,
                         float* squaredDistance, bool oneSided) {
    if (!BoxesOverlap(ray.start, ray.end, p, q, r)) return false;
    return PlaneAndEdgeTest(ray, p, q, r, TriangleNormal(p, q, r), squaredDistance, oneSided);
}

inline bool TriangleTestWithNormal(const Ray& ray, const Vector3& p, const Vector3& q, const Vector3& r,
                                   const Vector3& n, float* squaredDistance, bool oneSided) {
    if (!BoxesOverlap(ray.start, ray.end, p, q, r)) return false;
    return PlaneAndEdgeTest(ray, p, q, r, n, squaredDistance, oneSided);
}

// Sphere steps; writes the entry distance (or kLargestFloat) when `squaredDistance` is given.
inline bool SphereTest(const Ray& ray, const Sphere& sphere, float* squaredDistance) {
    const Vector3 dir = ray.GetDirection();
    const Vector3 u = UnitDirection(dir);
    const Vector3 k = sphere.center - ray.start;
    const float q = k.GetSquaredLength();
    const float rr = sphere.radius * sphere.radius;
    if (q < rr) {
        if (squaredDistance) *squaredDistance = 0.0f;
        return true;
    }
    const float m = Dot(k, u);
    const float h = rr - q + m * m;
    if (m < 0.0f || h <= 0.0f) {
        if (squaredDistance) *squaredDistance = kLargestFloat;
        return false;
    }
    const float entry = m - sqrtf(h);
    const float entrySquared = entry * entry;
    if (squaredDistance) *squaredDistance = entrySquared;
    return entrySquared <= dir.GetSquaredLength();
}

// One Liang-Barsky clip of the parameter range [t0, t1] by den * t >= num; false when nothing is left.
// Both sides of a slab compare quotients: the two faces of a flat slab give the same quotient to the bit (a
// negated numerator over a negated denominator), where products with the running bounds could round past each
// other and miss a crossing.
inline bool Clip(float den, float num, float& t0, float& t1) {
    if (den > 0.0f) {
        const float t = num / den;
        if (t > t1) return false;
        if (t > t0) t0 = t;
        return true;
    }
    if (den < 0.0f) {
        const float t = num / den;
        if (t < t0) return false;
        if (t < t1) t1 = t;
        return true;
    }
    return num <= 0.0f;
}

inline bool Between(float x, float a, float b) { return a < b ? (x >= a && x <= b) : (x >= b && x <= a); }

// Cylinder steps; writes the squared distance to the centre on a hit when `squaredDistance` is given.
bool CylinderTest(const Ray& ray, const Cylinder& cylinder, float* squaredDistance) {
    const Vector3 axis = cylinder.end - cylinder.start;
    const float axisSquared = axis.GetSquaredLength();
    // A zero-length axis gives no frame (its construction would divide by zero): the cylinder has no
    // volume and no line hits it.
    if (axisSquared <= kNormalizeEpsilon) return false;
    const float height = sqrtf(axisSquared);
    const Vector3 w = axis * (1.0f / height);
    const Vector3 centre = (cylinder.start + cylinder.end) * 0.5f;

    Vector3 frameU;
    if (fabsf(w.y) <= fabsf(w.x)) {
        frameU = Vector3(-w.z, 0.0f, w.x) * (1.0f / sqrtf(w.x * w.x + w.z * w.z));
    } else {
        frameU = Vector3(0.0f, w.z, -w.y) * (1.0f / sqrtf(w.y * w.y + w.z * w.z));
    }
    const Vector3 frameV = Cross(w, frameU);

    const Vector3 u = UnitDirection(ray.GetDirection());
    const Vector3 offset = ray.start - centre;
    const Vector3 d(Dot(frameU, u), Dot(frameV, u), Dot(w, u));
    const Vector3 p(Dot(frameU, offset), Dot(frameV, offset), Dot(w, offset));
    const float rr = cylinder.radius * cylinder.radius;
    const float h = height * 0.5f;

    bool hit;
    if (fabsf(d.z) >= 1.0f) {
        hit = p.x * p.x + p.y * p.y <= rr;
    } else {
        const float a0 = p.x * p.x + p.y * p.y - rr;
        const float a1 = p.x * d.x + p.y * d.y;
        const float a2 = d.x * d.x + d.y * d.y;
        const float disc = a1 * a1 - a0 * a2;
        if (u.IsZero()) {
            // A zero-length segment defines no line: it hits when its point lies in the solid (the line
            // formula would accept every point within the height, however far from the axis).
            hit = a0 <= 0.0f && fabsf(p.z) <= h;
        } else if (fabsf(d.z) <= kRayEpsilon) {
            hit = fabsf(p.z) <= h && disc >= 0.0f;
        } else {
            const float t0 = (-h - p.z) / d.z;
            const float t1 = (h - p.z) / d.z;
            auto onDisk = [&](float t) {
                const float x = p.x + t * d.x;
                const float y = p.y + t * d.y;
                return x * x + y * y <= rr;
            };
            hit = onDisk(t0) || onDisk(t1);
            if (!hit && disc > 0.0f) {
                const float root = sqrtf(disc);
                hit = Between((-a1 - root) / a2, t0, t1) || Between((-a1 + root) / a2, t0, t1);
            } else if (!hit && disc == 0.0f) {
                hit = Between(-a1 / a2, t0, t1);
            }
        }
    }
    if (hit && squaredDistance) *squaredDistance = (ray.start - centre).GetSquaredLength();
    return hit;
}

}  // namespace

// --- Planes, spheres and boxes ---

bool Ray::IntersectPlane(const Plane& plane, float* squaredDistance, bool oneSided) const {
    assert(squaredDistance);
    const Vector3 dir = GetDirection();
    const float den = Dot(plane.normal, dir);
    if (oneSided && den > kRayEpsilon) return false;
    if (fabsf(den) < kRayEpsilon) return false;
    const float t = -(Dot(plane.normal, start) + plane.d) / den;
    if (t <= -kRayEpsilon) return false;
    *squaredDistance = (dir * t).GetSquaredLength();
    return *squaredDistance <= dir.GetSquaredLength();
}

bool Ray::IntersectsSphere(const Sphere& sphere) const { return SphereTest(*this, sphere, nullptr); }

bool Ray::IntersectSphere(const Sphere& sphere, float* squaredDistance) const {
    assert(squaredDistance);
    return SphereTest(*this, sphere, squaredDistance);
}

bool Ray::IntersectBox(const Box& box, float* squaredDistance) const {
    assert(squaredDistance);
    const Vector3 dir = GetDirection();
    const float squaredLength = dir.GetSquaredLength();
    const float length = sqrtf(squaredLength);
    // The unit direction times the length is the direction itself; taking it as it is keeps a segment
    // that ends exactly on the box from missing by a rounding of the unit vector.
    const Vector3 d = squaredLength > kNormalizeEpsilon ? dir : Vector3();
    const Vector3 p = start - (box.min + box.max) * 0.5f;
    const Vector3 e(fabsf(box.max.x - box.min.x) * 0.5f, fabsf(box.max.y - box.min.y) * 0.5f,
                    fabsf(box.max.z - box.min.z) * 0.5f);
    float t0 = 0.0f;
    float t1 = kLargestFloat;
    if (!Clip(d.x, -p.x - e.x, t0, t1) || !Clip(-d.x, p.x - e.x, t0, t1)) return false;
    if (!Clip(d.y, -p.y - e.y, t0, t1) || !Clip(-d.y, p.y - e.y, t0, t1)) return false;
    if (!Clip(d.z, -p.z - e.z, t0, t1) || !Clip(-d.z, p.z - e.z, t0, t1)) return false;
    if (t0 == 0.0f && t1 == kLargestFloat) return false;  // a zero-length segment
    const float entry = t0 > 0.0f ? t0 * length : 0.0f;
    *squaredDistance = entry * entry;
    return *squaredDistance <= length * length;
}

// --- Triangles ---

bool Ray::IntersectTriangle(const Vector3& p, const Vector3& q, const Vector3& r, float* squaredDistance,
                            bool oneSided) const {
    assert(squaredDistance);
    return TriangleTest(*this, p, q, r, squaredDistance, oneSided);
}

bool Ray::IntersectsTriangle(const Vector3& p, const Vector3& q, const Vector3& r, bool oneSided) const {
    return TriangleTest(*this, p, q, r, nullptr, oneSided);
}

bool Ray::IntersectTriangleWithNormal(const Vector3& p, const Vector3& q, const Vector3& r, const Vector3& normal,
                                      float* squaredDistance, bool oneSided) const {
    assert(squaredDistance);
    return TriangleTestWithNormal(*this, p, q, r, normal, squaredDistance, oneSided);
}

bool Ray::IntersectsTriangleWithNormal(const Vector3& p, const Vector3& q, const Vector3& r,
                                       const Vector3& normal, bool oneSided) const {
    return TriangleTestWithNormal(*this, p, q, r, normal, nullptr, oneSided);
}

// --- Cylinders ---

bool Ray::IntersectsCylinder(const Cylinder& cylinder) const { return CylinderTest(*this, cylinder, nullptr); }

bool Ray::IntersectCylinder(const Cylinder& cylinder, float* squaredDistance) const {
    assert(squaredDistance);
    return CylinderTest(*this, cylinder, squaredDistance);
}

// --- Measures ---

float Ray::SquaredDistanceToPoint(const Vector3& point) const {
    const Vector3 u = UnitDirection(GetDirection());
    const float s = Dot(point - start, u);
    const Vector3 nearest = s > 0.0f ? start + u * s : start;
    return (point - nearest).GetSquaredLength();
}

bool Ray::ComputeTripleProduct(const Ray& other, float* value) const {
    assert(value);
    const Vector3 uT = UnitDirection(GetDirection());
    const Vector3 uO = UnitDirection(other.GetDirection());
    const float g = Dot(uT, uT);
    if (fabsf(g) < 0.000001f) return false;
    *value = Dot(other.start - start, Cross(uO, uT)) / g;
    return true;
}

}  // namespace EngineCore
}  // namespace Nalvora
