// 3D curve over control points (poly-line, uniform cubic B-spline, cubic Bezier groups or Catmull-Rom),
// evaluated at a parameter from 0 to 1 uniformly over the points or uniformly over arc length.
//
// Memory: the points and, for the curved kinds, 31 cumulative sample lengths per span live in Arrays under
// the general tag 0. The arc-length cache is rebuilt lazily (GetLength or an evaluation by length finds it
// invalid after a point changed), so adding many points costs one rebuild. The bounds of the control points
// are kept current by every point operation. Main thread only: evaluation by length may rebuild the cache.
#pragma once

#include <cstdint>

#include "EngineCore/LowLevel/Core/Base/Array.h"
#include "EngineCore/LowLevel/Core/Math/MathTypes.h"

namespace Nalvora {
namespace EngineCore {

typedef uint8_t CurveType;
enum : CurveType {
    kCurveTypePolyLine = 0,    // straight segments between consecutive points
    kCurveTypeBSpline = 1,     // uniform cubic B-spline: passes near, not through, the points
    kCurveTypeBezier = 2,      // cubic Bezier groups sharing end points: 0-3, 3-6, 6-9 ...
    kCurveTypeCatmullRom = 3,  // through every point
};

class Curve3 {
public:
    // Sample lengths kept per span of a curved kind.
    static constexpr uint32_t kSamplesPerSpan = 31;
    // Bit of the flags: the cached lengths are valid.
    static constexpr uint8_t kFlagLengthsValid = 0x01;

    struct Point {
        Vector3 position;
        float length;          // cumulative length from the first point (cache)
        Array<float> samples;  // cumulative lengths at k/31 (k = 1..31) of the span to the next point (cache)
    };

    Curve3();

    // --- Points ---
    // Stores the type only; the cache keeps its validity (callers set the type before adding points). Any
    // value other than the four kinds evaluates as a poly-line.
    void SetType(CurveType type) { m_type = type; }
    CurveType GetType() const { return m_type; }
    // False, with the curve unchanged, when the point storage cannot grow.
    bool AddPoint(const Vector3& position);
    // The index must be below the point count (callers check it).
    void SetPoint(uint32_t index, const Vector3& position);
    // An index at or past the count removes nothing; the bounds are recomputed and the cache invalidated
    // in every case.
    void RemovePoint(uint32_t index);
    // Keeps the point storage allocated.
    void RemoveAllPoints();
    uint32_t GetPointCount() const { return m_points.GetCount(); }
    const Vector3& GetPoint(uint32_t index) const { return m_points[index].position; }
    // The box of the control points; all zero with none.
    const Box& GetBounds() const { return m_bounds; }
    void UpdateBoundingBox();

    // --- Lengths ---
    void Invalidate() { m_flags &= static_cast<uint8_t>(~kFlagLengthsValid); }
    bool IsValid() const { return (m_flags & kFlagLengthsValid) != 0; }
    // Rebuilds the cumulative lengths: exact for the poly-line, 31 chords per span for the curved kinds.
    void Update();
    // 0 with fewer than 2 points.
    float GetLength();

    // --- Evaluation ---
    // The point at t (clamped to [0, 1], NaN to 0): uniformly over the points (t * last point index), or
    // by arc length, rebuilding the cache first when it is invalid. Two points give the straight segment
    // for every kind.
    Vector3 Evaluate(float t, bool byLength);
    // Basis functions of one coordinate, s clamped to [0, 1].
    static float EvaluateBSpline(float p0, float p1, float p2, float p3, float s);
    static float EvaluateBezier(float p0, float p1, float p2, float p3, float s);
    static float EvaluateCatmullRom(float p0, float p1, float p2, float p3, float s);

private:
    bool IsCurved() const;
    // Evaluation over the points at t (already clamped); needs no cache.
    Vector3 EvaluateUniform(float t) const;
    // Evaluation at a point parameter f from 0 to the last index (three points or more).
    Vector3 EvaluateAt(float f) const;
    // The point parameter at the fraction t of the cached length.
    float FindPointParameter(float t);

    CurveType m_type;
    uint8_t m_flags;
    Box m_bounds;
    Array<Point> m_points;
};

}  // namespace EngineCore
}  // namespace Nalvora
