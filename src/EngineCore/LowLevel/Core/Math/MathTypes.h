// Plain value types of the math library (vectors, box, sphere, cylinder, segment ray, plane) and the small
// geometric operations on them: box face planes, the triangle/box overlap test, polygon clipping by a plane
// and the segment tests of Ray (Ray.cpp).
//
// Conventions: angles in radians; right-handed coordinates with Y up; a camera looks along its -Z axis.
// Every component is a 32-bit float stored in the declared order with nothing between fields. The types own
// no heap memory; only ClipPolygonByPlane allocates, through its output Array (general tag 0). Everything
// here is a pure function of its arguments and may be called from any thread.
#pragma once

#include <cmath>

#include "EngineCore/LowLevel/Core/Base/Array.h"

namespace Nalvora {
namespace EngineCore {

// Squared length at or below which a vector normalises to zero instead of being divided.
constexpr float kNormalizeEpsilon = 1e-10f;
// Distance of a squared length from 1 under which a vector already counts as unit length.
constexpr float kUnitLengthEpsilon = 1e-6f;
// The largest float; stands for "no hit" where a squared distance must be written.
constexpr float kLargestFloat = 3.4028235e38f;

struct Vector2 {
    float x, y;

    constexpr Vector2() : x(0.0f), y(0.0f) {}
    constexpr Vector2(float vx, float vy) : x(vx), y(vy) {}

    Vector2 operator+(const Vector2& o) const { return Vector2(x + o.x, y + o.y); }
    Vector2 operator-(const Vector2& o) const { return Vector2(x - o.x, y - o.y); }
    Vector2 operator-() const { return Vector2(-x, -y); }
    Vector2 operator*(float s) const { return Vector2(x * s, y * s); }
    Vector2& operator+=(const Vector2& o) { x += o.x; y += o.y; return *this; }
    Vector2& operator-=(const Vector2& o) { x -= o.x; y -= o.y; return *this; }
    Vector2& operator*=(float s) { x *= s; y *= s; return *this; }
    bool operator==(const Vector2& o) const { return x == o.x && y == o.y; }
    bool operator!=(const Vector2& o) const { return !(*this == o); }
};

struct Vector3 {
    float x, y, z;

    constexpr Vector3() : x(0.0f), y(0.0f), z(0.0f) {}
    constexpr Vector3(float vx, float vy, float vz) : x(vx), y(vy), z(vz) {}

    Vector3 operator+(const Vector3& o) const { return Vector3(x + o.x, y + o.y, z + o.z); }
    Vector3 operator-(const Vector3& o) const { return Vector3(x - o.x, y - o.y, z - o.z); }
    Vector3 operator-() const { return Vector3(-x, -y, -z); }
    Vector3 operator*(float s) const { return Vector3(x * s, y * s, z * s); }
    // Component by component (scales and their reciprocals).
    Vector3 operator*(const Vector3& o) const { return Vector3(x * o.x, y * o.y, z * o.z); }
    Vector3 operator/(const Vector3& o) const { return Vector3(x / o.x, y / o.y, z / o.z); }
    Vector3& operator+=(const Vector3& o) { x += o.x; y += o.y; z += o.z; return *this; }
    Vector3& operator-=(const Vector3& o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
    Vector3& operator*=(float s) { x *= s; y *= s; z *= s; return *this; }
    // Exact comparison; -0 equals 0.
    bool operator==(const Vector3& o) const { return x == o.x && y == o.y && z == o.z; }
    bool operator!=(const Vector3& o) const { return !(*this == o); }

    float GetSquaredLength() const { return x * x + y * y + z * z; }
    float GetLength() const { return sqrtf(GetSquaredLength()); }
    bool IsZero() const { return x == 0.0f && y == 0.0f && z == 0.0f; }

    // Scales to unit length; a squared length at or below 1e-10 gives (0, 0, 0) instead.
    Vector3& Normalize() {
        const float s = GetSquaredLength();
        if (s > kNormalizeEpsilon) {
            const float k = 1.0f / sqrtf(s);
            x *= k; y *= k; z *= k;
        } else {
            x = y = z = 0.0f;
        }
        return *this;
    }
};

inline float Dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vector3 Cross(const Vector3& a, const Vector3& b) {
    return Vector3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
// Copy of v normalised by Vector3::Normalize's rule.
inline Vector3 Normalized(const Vector3& v) {
    Vector3 r = v;
    return r.Normalize();
}

struct Vector4 {
    float x, y, z, w;

    constexpr Vector4() : x(0.0f), y(0.0f), z(0.0f), w(0.0f) {}
    constexpr Vector4(float vx, float vy, float vz, float vw) : x(vx), y(vy), z(vz), w(vw) {}

    bool operator==(const Vector4& o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }
    bool operator!=(const Vector4& o) const { return !(*this == o); }
};

// The plane normal . p + d = 0. Signed distance normal . p + d; the positive side is the inner side.
struct Plane {
    Vector3 normal;
    float d;

    constexpr Plane() : normal(0.0f, 1.0f, 0.0f), d(0.0f) {}
    Plane(const Vector3& n, float distance) { Set(n, distance); }

    // Stores both and normalises the plane: all four numbers are scaled by 1 / |normal| unless the normal
    // is already within 1e-6 of unit length; a normal of squared length <= 1e-10 zeroes all four.
    void Set(const Vector3& n, float distance);
    float GetDistance(const Vector3& p) const { return Dot(normal, p) + d; }
    // The plane through p with the unit direction of n as its normal (a zero normal and distance when n's
    // squared length is at most 1e-10).
    void SetFromNormalAndPoint(const Vector3& n, const Vector3& p);
};

// Axis-aligned box. Centre (min + max) / 2, half-size abs(max - min) / 2, so a box whose min exceeds its
// max on an axis behaves in the overlap tests like the box with the two swapped.
struct Box {
    Vector3 min;
    Vector3 max;

    constexpr Box() : min(), max() {}
    constexpr Box(const Vector3& lo, const Vector3& hi) : min(lo), max(hi) {}

    // Plane of face 0..5 (+X, +Y, +Z, -X, -Y, -Z). Outward: points beyond the face have positive distance;
    // inward: points inside do. An index above 5 gives the default plane.
    Plane GetFacePlane(unsigned char face, bool outward) const;
    // Separating-axis triangle/box overlap; touching counts as overlapping.
    bool IntersectsTriangle(const Vector3& p0, const Vector3& p1, const Vector3& p2) const;
};

struct Sphere {
    Vector3 center;
    float radius;

    constexpr Sphere() : center(), radius(0.0f) {}
    constexpr Sphere(const Vector3& c, float r) : center(c), radius(r) {}
};

// Solid cylinder around the axis from start to end, flat end disks included.
struct Cylinder {
    Vector3 start;
    Vector3 end;
    float radius;

    constexpr Cylinder() : start(), end(), radius(0.0f) {}
    constexpr Cylinder(const Vector3& s, const Vector3& e, float r) : start(s), end(e), radius(r) {}
};

// A finite segment from start to end; dir = end - start is not normalised.
//
// The tests report squared distances in world units from start to the hit point (callers take the root).
// Where a distance must be written for a miss, kLargestFloat stands for it. With `oneSided` set, a plane or
// triangle is hit only from its front: a segment travelling along the normal (dir . n > 1e-10) misses. A
// triangle's front is the side of normalise(normalise(q - p) x normalise(r - q)) (counter-clockwise seen
// from the front). Output pointers must not be null. Pure functions: no state, no allocation, any thread.
struct Ray {
    Vector3 start;
    Vector3 end;

    constexpr Ray() : start(), end() {}
    constexpr Ray(const Vector3& s, const Vector3& e) : start(s), end(e) {}

    Vector3 GetDirection() const { return end - start; }

    // --- Planes, spheres and boxes ---
    // Crossing of the plane within the segment (the normal need not be unit). A segment parallel to the
    // plane misses, also when it lies in it.
    bool IntersectPlane(const Plane& plane, float* squaredDistance, bool oneSided) const;
    bool IntersectsSphere(const Sphere& sphere) const;
    // Distance to the entry point, 0 when the start lies strictly inside. On a miss writes kLargestFloat
    // when the line passes beside the sphere or the centre lies behind the start, and the squared entry
    // distance (greater than the squared length) when the entry lies beyond the end.
    bool IntersectSphere(const Sphere& sphere, float* squaredDistance) const;
    // Liang-Barsky clipping against the three slabs; 0 when the start lies inside or on the surface. A
    // zero-length segment misses every box, even one it lies in.
    bool IntersectBox(const Box& box, float* squaredDistance) const;

    // --- Triangles (edges and vertices count as hits) ---
    // The distance is written once the plane crossing lies ahead of the start, also when the segment then
    // misses; read it only after a true result. A degenerate triangle never hits.
    bool IntersectTriangle(const Vector3& p, const Vector3& q, const Vector3& r, float* squaredDistance,
                           bool oneSided) const;
    bool IntersectsTriangle(const Vector3& p, const Vector3& q, const Vector3& r, bool oneSided) const;
    // The same with the triangle's unit normal supplied by the caller (used unchanged).
    bool IntersectTriangleWithNormal(const Vector3& p, const Vector3& q, const Vector3& r, const Vector3& normal,
                                     float* squaredDistance, bool oneSided) const;
    bool IntersectsTriangleWithNormal(const Vector3& p, const Vector3& q, const Vector3& r,
                                      const Vector3& normal, bool oneSided) const;

    // --- Cylinders: the infinite line through start and end ---
    // A zero-length segment hits when its point lies in the cylinder; a cylinder with a zero-length axis
    // is never hit.
    bool IntersectsCylinder(const Cylinder& cylinder) const;
    // On a hit writes the squared distance from the start to the cylinder's centre (not to the hit point).
    bool IntersectCylinder(const Cylinder& cylinder, float* squaredDistance) const;

    // --- Measures ---
    // Squared distance from the point to the half-line from start through end (not bounded by end).
    float SquaredDistanceToPoint(const Vector3& point) const;
    // ((other.start - start) . (uO x uT)) / (uT . uT) with uT, uO the unit directions of this ray and of
    // the other: the distance between the two lines times the sine of their angle. False, writing nothing,
    // when this ray has zero length.
    bool ComputeTripleProduct(const Ray& other, float* value) const;
};

static_assert(sizeof(Vector2) == 8 && sizeof(Vector3) == 12 && sizeof(Vector4) == 16, "packed vectors");
static_assert(sizeof(Box) == 24 && sizeof(Sphere) == 16 && sizeof(Ray) == 24 && sizeof(Plane) == 16 &&
                  sizeof(Cylinder) == 28,
              "packed shapes");

// Whether the plane (normal, d) meets the origin-centred box of the given half-size; touching counts.
bool PlaneBoxOverlap(const Vector3& normal, float d, const Vector3& halfSize);

// Clips the convex polygon `input` (vertices in order) to the plane's positive side into `output`
// (Sutherland-Hodgman; a vertex exactly on the plane counts as outside). The output's count is reset but
// its storage kept, so clipping back and forth between two arrays allocates only to grow them. A vertex
// that cannot be appended for want of memory is left out. True when the output holds a vertex. Input and
// output must be different arrays.
bool ClipPolygonByPlane(const Plane& plane, const Array<Vector3>& input, Array<Vector3>& output);

}  // namespace EngineCore
}  // namespace Nalvora
