// Plane normalisation, box face planes, the triangle/box overlap test and polygon clipping by a plane.
#include "EngineCore/LowLevel/Core/Math/MathTypes.h"

#include <cassert>

namespace Nalvora {
namespace EngineCore {

// Scales planes to unit normals, tests a triangle against a box, and cuts polygons along a plane.
// GetFacePlane builds its planes through Set. IntersectsTriangle moves the triangle into
// coordinates centred on the box, tries the separating axes one after another and leaves at the
// first gap; PlaneBoxOverlap gives the last verdict and therefore expects an origin-centred box.
// ClipPolygonByPlane walks the edges once and keeps what has positive distance. The functions
// share no state.
void Plane::Set(const Vector3& n, float distance) {
    normal = n;
    d = distance;
    const float s = Dot(normal, normal);
    // A normal that is already unit keeps its exact bits, so storing the same plane repeatedly
    // does not drift.
    if (fabsf(s - 1.0f) < kUnitLengthEpsilon) return;
    const float k = s > kNormalizeEpsilon ? 1.0f / sqrtf(s) : 0.0f;
    normal *= k;
    // d must shrink with the normal or the plane would move: normal (0, 2, 0) with d = -6 has s =
    // 4 and k = 0.5, giving (0, 1, 0) and -3, still the plane y = 3.
    d *= k;
}

void Plane::SetFromNormalAndPoint(const Vector3& n, const Vector3& p) {
    const float s = Dot(n, n);
    normal = s > kNormalizeEpsilon ? n * (1.0f / sqrtf(s)) : Vector3(0.0f, 0.0f, 0.0f);
    // Uses the scaled normal, not n, so that p gets distance 0: n = (0, 0, 2) and p = (1, 1, 5)
    // give d = -5.
    d = -Dot(normal, p);
}

Plane Box::GetFacePlane(unsigned char face, bool outward) const {
    // The sign flips normal and d together, so both orientations describe the same plane. With
    // max.x = 3, the point x = 5 lies at 1 * 5 - 3 = 2 outward and at -5 + 3 = -2 inward.
    const float sign = outward ? 1.0f : -1.0f;
    Plane plane;
    switch (face) {
        case 0: plane.Set(Vector3(sign, 0.0f, 0.0f), -sign * max.x); break;
        case 1: plane.Set(Vector3(0.0f, sign, 0.0f), -sign * max.y); break;
        case 2: plane.Set(Vector3(0.0f, 0.0f, sign), -sign * max.z); break;
        case 3: plane.Set(Vector3(-sign, 0.0f, 0.0f), sign * min.x); break;
        case 4: plane.Set(Vector3(0.0f, -sign, 0.0f), sign * min.y); break;
        case 5: plane.Set(Vector3(0.0f, 0.0f, -sign), sign * min.z); break;
        default: break;
    }
    return plane;
}

bool PlaneBoxOverlap(const Vector3& normal, float d, const Vector3& halfSize) {
    const float n[3] = {normal.x, normal.y, normal.z};
    const float h[3] = {halfSize.x, halfSize.y, halfSize.z};
    float vmin[3], vmax[3];
    for (int i = 0; i < 3; ++i) {
        // Picks the two opposite corners that lie furthest against and along the normal. A zero
        // component may take either branch, since it adds nothing to the sums.
        if (n[i] > 0.0f) {
            vmin[i] = -h[i];
            vmax[i] = h[i];
        } else {
            vmin[i] = h[i];
            vmax[i] = -h[i];
        }
    }
    // Only signs matter here, so the normal need not be unit as long as d carries the same scale.
    if (d + (n[0] * vmin[0] + n[1] * vmin[1] + n[2] * vmin[2]) > 0.0f) return false;
    return d + (n[0] * vmax[0] + n[1] * vmax[1] + n[2] * vmax[2]) >= 0.0f;
}

namespace {

// One of the nine edge-cross-axis tests: the triangle projects onto the axis at pa and pb (the third vertex
// projects onto one of them), the box onto [-radius, radius].
inline bool Separates(float pa, float pb, float radius) {
    const float lo = pa < pb ? pa : pb;
    const float hi = pa < pb ? pb : pa;
    // Strict comparisons make touching count as overlap. An edge parallel to the box axis gives pa
    // = pb = radius = 0 and separates nothing.
    return lo > radius || hi < -radius;
}

inline void MinMax(float a, float b, float c, float& lo, float& hi) {
    lo = hi = a;
    if (b < lo) lo = b;
    if (b > hi) hi = b;
    if (c < lo) lo = c;
    if (c > hi) hi = c;
}

}  // namespace

bool Box::IntersectsTriangle(const Vector3& p0, const Vector3& p1, const Vector3& p2) const {
    const Vector3 c = (min + max) * 0.5f;
    const Vector3 h(fabsf(max.x - min.x) * 0.5f, fabsf(max.y - min.y) * 0.5f, fabsf(max.z - min.z) * 0.5f);
    // With the box centre at the origin, the box projects symmetrically onto each axis and one
    // radius describes it.
    const Vector3 v0 = p0 - c;
    const Vector3 v1 = p1 - c;
    const Vector3 v2 = p2 - c;
    const Vector3 e0 = v1 - v0;
    const Vector3 e1 = v2 - v1;
    const Vector3 e2 = v0 - v2;

    // Edge e0 (v0 and v1 project alike): axes e0 x X, e0 x Y, e0 x Z.
    float fx = fabsf(e0.x), fy = fabsf(e0.y), fz = fabsf(e0.z);
    if (Separates(e0.z * v0.y - e0.y * v0.z, e0.z * v2.y - e0.y * v2.z, fz * h.y + fy * h.z)) return false;
    if (Separates(-e0.z * v0.x + e0.x * v0.z, -e0.z * v2.x + e0.x * v2.z, fz * h.x + fx * h.z)) return false;
    // Uses v1 where the two lines above use v0; both ends of e0 project alike, so either one pairs
    // with the opposite vertex v2.
    if (Separates(e0.y * v1.x - e0.x * v1.y, e0.y * v2.x - e0.x * v2.y, fy * h.x + fx * h.y)) return false;

    // Edge e1 (v1 and v2 project alike).
    fx = fabsf(e1.x); fy = fabsf(e1.y); fz = fabsf(e1.z);
    if (Separates(e1.z * v0.y - e1.y * v0.z, e1.z * v2.y - e1.y * v2.z, fz * h.y + fy * h.z)) return false;
    if (Separates(-e1.z * v0.x + e1.x * v0.z, -e1.z * v2.x + e1.x * v2.z, fz * h.x + fx * h.z)) return false;
    if (Separates(e1.y * v0.x - e1.x * v0.y, e1.y * v1.x - e1.x * v1.y, fy * h.x + fx * h.y)) return false;

    // Edge e2 (v2 and v0 project alike).
    fx = fabsf(e2.x); fy = fabsf(e2.y); fz = fabsf(e2.z);
    if (Separates(e2.z * v0.y - e2.y * v0.z, e2.z * v1.y - e2.y * v1.z, fz * h.y + fy * h.z)) return false;
    if (Separates(-e2.z * v0.x + e2.x * v0.z, -e2.z * v1.x + e2.x * v1.z, fz * h.x + fx * h.z)) return false;
    if (Separates(e2.y * v1.x - e2.x * v1.y, e2.y * v2.x - e2.x * v2.y, fy * h.x + fx * h.y)) return false;

    // The box's own axes.
    float lo, hi;
    MinMax(v0.x, v1.x, v2.x, lo, hi);
    if (lo > h.x || hi < -h.x) return false;
    MinMax(v0.y, v1.y, v2.y, lo, hi);
    if (lo > h.y || hi < -h.y) return false;
    MinMax(v0.z, v1.z, v2.z, lo, hi);
    if (lo > h.z || hi < -h.z) return false;

    // The triangle's plane.
    const Vector3 n = Cross(e0, e1);
    // A degenerate triangle gives a zero normal and distance, which passes, so its result rests on
    // the tests above.
    return PlaneBoxOverlap(n, -Dot(n, v0), h);
}

bool ClipPolygonByPlane(const Plane& plane, const Array<Vector3>& input, Array<Vector3>& output) {
    // Emptying the output would otherwise destroy the input before it is read.
    assert(&input != &output);
    output.RemoveAll(false);
    const uint32_t count = input.GetCount();
    if (count == 0) return false;

    // Crossing of the edge from the inside vertex I to the outside vertex O.
    auto crossing = [&plane](const Vector3& in, float inDistance, const Vector3& out) {
        const Vector3 delta = in - out;
        // The divisor is the inside distance minus the outside one: distances 3 and -1 give t = 3
        // / 4. Starting from the inside vertex yields the same point whichever way the edge is
        // walked.
        const float t = inDistance / Dot(plane.normal, delta);
        return in - delta * t;
    };

    // Starting with the last vertex covers the closing edge. For a triangle with distances 1, 1,
    // -1 the output is crossing, first vertex, second vertex, crossing.
    Vector3 prev = input[count - 1];
    float dp = plane.GetDistance(prev);
    for (uint32_t i = 0; i < count; ++i) {
        const Vector3 cur = input[i];
        const float dc = plane.GetDistance(cur);
        // A vertex on the plane is not added itself but returns as a crossing with t = 1, twice if
        // both its neighbours are inside.
        const bool curInside = dc > 0.0f;
        const bool prevInside = dp > 0.0f;
        if (curInside) {
            // The entry point goes in before the vertex to keep the outline in order.
            if (!prevInside) output.Add(crossing(cur, dc, prev));
            output.Add(cur);
        } else if (prevInside) {
            output.Add(crossing(prev, dp, cur));
        }
        prev = cur;
        dp = dc;
    }
    return output.GetCount() > 0;
}

}  // namespace EngineCore
}  // namespace Nalvora
