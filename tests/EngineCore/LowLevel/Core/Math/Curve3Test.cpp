// Curve3: evaluation of the four kinds, the arc-length cache and evaluation by length, bounds and cache
// validity across point edits.
#include "EngineCore/LowLevel/Core/Math/Curve3.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "MathTestHelpers.h"

using namespace Nalvora::EngineCore;
using MathTest::Near;

namespace {

const CurveType kAllTypes[] = {kCurveTypePolyLine, kCurveTypeBSpline, kCurveTypeBezier, kCurveTypeCatmullRom};

void Fill(Curve3& curve, CurveType type, std::initializer_list<Vector3> points) {
    curve.SetType(type);
    for (const Vector3& p : points) ASSERT_TRUE(curve.AddPoint(p));
}

}  // namespace

TEST(Curve3, FewPoints) {
    for (CurveType type : kAllTypes) {
        Curve3 curve;
        curve.SetType(type);
        EXPECT_EQ(curve.Evaluate(0.5f, true), Vector3()) << int(type);
        EXPECT_EQ(curve.GetLength(), 0.0f) << int(type);

        curve.AddPoint(Vector3(1, 2, 3));
        EXPECT_EQ(curve.Evaluate(0.7f, false), Vector3(1, 2, 3)) << int(type);
        EXPECT_EQ(curve.Evaluate(0.7f, true), Vector3(1, 2, 3)) << int(type);
        EXPECT_EQ(curve.GetLength(), 0.0f) << int(type);

        // Two points: the straight segment in both modes; 31 equal chords for the curved kinds.
        curve.AddPoint(Vector3(4, 6, 3));
        EXPECT_TRUE(Near(curve.Evaluate(0.25f, false), Vector3(1.75f, 3, 3), 1e-6f)) << int(type);
        EXPECT_TRUE(Near(curve.Evaluate(0.25f, true), Vector3(1.75f, 3, 3), 1e-6f)) << int(type);
        EXPECT_NEAR(curve.GetLength(), 5.0f, 1e-5f) << int(type);
    }
}

TEST(Curve3, PolyLineLengthAndEvaluationByLength) {
    Curve3 curve;
    Fill(curve, kCurveTypePolyLine, {{0, 0, 0}, {3, 4, 0}, {3, 4, 12}});
    EXPECT_EQ(curve.GetLength(), 17.0f);
    EXPECT_TRUE(Near(curve.Evaluate(0.5f, true), Vector3(3, 4, 3.5f), 1e-5f));
    EXPECT_TRUE(Near(curve.Evaluate(0.5f, false), Vector3(3, 4, 0), 0));
    EXPECT_TRUE(Near(curve.Evaluate(5.0f / 17, true), Vector3(3, 4, 0), 1e-5f));
    EXPECT_TRUE(Near(curve.Evaluate(2.5f / 17, true), Vector3(1.5f, 2, 0), 1e-5f));
    // Out of range and NaN are clamped.
    EXPECT_EQ(curve.Evaluate(-3, true), Vector3(0, 0, 0));
    EXPECT_EQ(curve.Evaluate(std::numeric_limits<float>::quiet_NaN(), true), Vector3(0, 0, 0));
    EXPECT_EQ(curve.Evaluate(4, true), Vector3(3, 4, 12));
    EXPECT_EQ(curve.Evaluate(1, false), Vector3(3, 4, 12));
}

TEST(Curve3, InterpolatingKindsPassThroughTheirPoints) {
    const Vector3 points[] = {{0, 0, 0}, {2, 1, 0}, {3, 3, 1}, {1, 4, 2}, {-1, 2, 2}, {0, -1, 3}};
    for (CurveType type : {kCurveTypePolyLine, kCurveTypeCatmullRom}) {
        Curve3 curve;
        curve.SetType(type);
        for (const Vector3& p : points) curve.AddPoint(p);
        for (uint32_t i = 0; i < 6; ++i) {
            EXPECT_TRUE(Near(curve.Evaluate(static_cast<float>(i) / 5, false), points[i], 1e-5f)) << int(type) << i;
        }
        EXPECT_EQ(curve.Evaluate(1, true), points[5]) << int(type);
    }

    // Catmull-Rom between points 1 and 2 at the middle: (-p0 + 9 p1 + 9 p2 - p3) / 16.
    Curve3 curve;
    curve.SetType(kCurveTypeCatmullRom);
    for (const Vector3& p : points) curve.AddPoint(p);
    const Vector3 expected = (points[1] * 9 + points[2] * 9 - points[0] - points[3]) * (1.0f / 16);
    EXPECT_TRUE(Near(curve.Evaluate(1.5f / 5, false), expected, 1e-5f));
}

TEST(Curve3, BezierGroupsAndBSplineEnd) {
    Curve3 bezier;
    Fill(bezier, kCurveTypeBezier, {{0, 0, 0}, {1, 2, 0}, {3, 2, 0}, {4, 0, 0}});
    EXPECT_EQ(bezier.Evaluate(0, false), Vector3(0, 0, 0));
    EXPECT_EQ(bezier.Evaluate(1, false), Vector3(4, 0, 0));
    EXPECT_EQ(bezier.Evaluate(1, true), Vector3(4, 0, 0));
    EXPECT_TRUE(Near(bezier.Evaluate(0.5f, false), Vector3(2, 1.5f, 0), 1e-6f));  // (p0 + 3 p1 + 3 p2 + p3) / 8

    // A fifth point makes a second group of points 3 and 4, the missing controls repeating point 4.
    bezier.AddPoint(Vector3(4, 8, 0));
    // f = 3.5 within the group 3..4 (one span): s = 0.5, controls (4,0,0), (4,8,0) x 3 -> y = 8 (1 - 1/8).
    EXPECT_TRUE(Near(bezier.Evaluate(3.5f / 4, false), Vector3(4, 7, 0), 1e-5f));
    EXPECT_TRUE(Near(bezier.Evaluate(1, false), Vector3(4, 8, 0), 1e-5f));
    EXPECT_TRUE(Near(bezier.Evaluate(0.75f, false), Vector3(4, 0, 0), 1e-5f));  // f = 3: the group boundary

    // The B-spline passes near its points; at t = 1 it gives (point last-1 + 5 point last) / 6.
    Curve3 spline;
    Fill(spline, kCurveTypeBSpline, {{0, 0, 0}, {6, 0, 0}, {6, 6, 0}, {12, 6, 6}});
    EXPECT_TRUE(Near(spline.Evaluate(1, false), (Vector3(6, 6, 0) + Vector3(12, 6, 6) * 5) * (1.0f / 6), 1e-5f));
    EXPECT_TRUE(Near(spline.Evaluate(1, true), (Vector3(6, 6, 0) + Vector3(12, 6, 6) * 5) * (1.0f / 6), 1e-5f));
    // At point 1: (p0 + 4 p1 + p2) / 6.
    EXPECT_TRUE(Near(spline.Evaluate(1.0f / 3, false), Vector3(5, 1, 0), 1e-5f));
}

TEST(Curve3, EvaluationByLengthOfACurvedKind) {
    // Collinear points spaced 1, 2 and 4 apart: the Catmull-Rom curve runs monotonically along x, so its
    // length is 7 and the point at the fraction t of the length lies at x = 7 t, while evaluation over the
    // points follows their uneven spacing.
    Curve3 curve;
    Fill(curve, kCurveTypeCatmullRom, {{0, 0, 0}, {1, 0, 0}, {3, 0, 0}, {7, 0, 0}});
    EXPECT_NEAR(curve.GetLength(), 7.0f, 1e-5f);
    for (int k = 0; k <= 20; ++k) {
        const float t = static_cast<float>(k) / 20;
        EXPECT_NEAR(curve.Evaluate(t, true).x, 7 * t, 2e-3f) << t;
    }
    EXPECT_NEAR(curve.Evaluate(1.0f / 3, false).x, 1.0f, 1e-5f);

    EXPECT_TRUE(curve.IsValid());

    Curve3 polyLine;
    Fill(polyLine, kCurveTypePolyLine, {{0, 0, 0}, {1, 0, 0}, {3, 0, 0}, {7, 0, 0}});
    EXPECT_EQ(polyLine.GetLength(), 7.0f);
    EXPECT_NEAR(polyLine.Evaluate(0.5f, true).x, 3.5f, 1e-6f);
}

TEST(Curve3, BoundsAndCacheValidityAcrossEdits) {
    Curve3 curve;
    Fill(curve, kCurveTypeCatmullRom, {{1, 2, 3}, {-1, 5, 0}, {4, 0, 2}});
    EXPECT_EQ(curve.GetBounds().min, Vector3(-1, 0, 0));
    EXPECT_EQ(curve.GetBounds().max, Vector3(4, 5, 3));
    EXPECT_FALSE(curve.IsValid());
    const float length = curve.GetLength();
    EXPECT_TRUE(curve.IsValid());

    // The type alone does not invalidate the cache.
    curve.SetType(kCurveTypePolyLine);
    EXPECT_TRUE(curve.IsValid());
    EXPECT_EQ(curve.GetLength(), length);
    curve.SetType(kCurveTypeCatmullRom);

    curve.SetPoint(2, Vector3(0, 0, 0));
    EXPECT_FALSE(curve.IsValid());
    EXPECT_EQ(curve.GetBounds().max, Vector3(1, 5, 3));
    EXPECT_NE(curve.GetLength(), length);

    curve.RemovePoint(3);  // nothing removed, the cache still invalidated
    EXPECT_EQ(curve.GetPointCount(), 3u);
    EXPECT_FALSE(curve.IsValid());
    curve.RemovePoint(0);
    curve.RemovePoint(0);
    EXPECT_EQ(curve.GetBounds().min, Vector3(0, 0, 0));
    EXPECT_EQ(curve.GetBounds().max, Vector3(0, 0, 0));
    curve.AddPoint(Vector3(7, 7, 7));
    curve.RemovePoint(0);
    ASSERT_EQ(curve.GetPointCount(), 1u);
    EXPECT_EQ(curve.GetBounds().min, Vector3(7, 7, 7));
    curve.RemovePoint(0);  // the only point: zero bounds
    EXPECT_EQ(curve.GetBounds().min, Vector3());
    EXPECT_EQ(curve.GetBounds().max, Vector3());

    Fill(curve, kCurveTypeBSpline, {{1, 1, 1}, {2, 2, 2}, {3, 1, 0}});
    EXPECT_GT(curve.GetLength(), 0.0f);
    curve.RemoveAllPoints();
    EXPECT_EQ(curve.GetPointCount(), 0u);
    EXPECT_FALSE(curve.IsValid());
    EXPECT_EQ(curve.GetBounds().max, Vector3());

    // A copy owns its own points and caches.
    Fill(curve, kCurveTypeBezier, {{0, 0, 0}, {1, 1, 0}, {2, 1, 0}, {3, 0, 0}});
    curve.GetLength();
    Curve3 copy = curve;
    curve.RemoveAllPoints();
    EXPECT_EQ(copy.GetPointCount(), 4u);
    EXPECT_EQ(copy.Evaluate(1, true), Vector3(3, 0, 0));
}
