// Plane normalisation, box face planes, triangle/box overlap and polygon clipping.
#include "EngineCore/LowLevel/Core/Math/MathTypes.h"

#include <gtest/gtest.h>

#include "MathTestHelpers.h"

using namespace Nalvora::EngineCore;
using MathTest::Near;

// Set divides the normal and d by the same length, which keeps the plane where it was: (3, 0, 4)
// has length 5, so d = -10 becomes -2.
TEST(MathTypes, PlaneSetNormalisesUnlessNearUnit) {
    struct Case {
        Vector3 normal;
        float d;
        Vector3 expectedNormal;
        float expectedD;
    };
    const Case cases[] = {
        {{0, 2, 0}, 4, {0, 1, 0}, 2},
        {{0, 1.0000001f, 0}, 4, {0, 1.0000001f, 0}, 4},  // within 1e-6 of unit: stored as given
        {{0, 0, 0}, 4, {0, 0, 0}, 0},                    // too short: all four become 0
        {{3, 0, 4}, -10, {0.6f, 0, 0.8f}, -2},
    };
    for (const Case& c : cases) {
        Plane plane;
        plane.Set(c.normal, c.d);
        EXPECT_EQ(plane.normal, c.expectedNormal);
        EXPECT_FLOAT_EQ(plane.d, c.expectedD);
    }
    const Plane byDefault;
    EXPECT_EQ(byDefault.normal, Vector3(0, 1, 0));
    EXPECT_EQ(byDefault.d, 0.0f);
}

TEST(MathTypes, BoxFacePlanesFaceOutOrIn) {
    const Box box(Vector3(0, 0, 0), Vector3(1, 2, 3));
    // A plane holds the points where normal . p + d is 0, so the outward +Z face at z = 3 has d =
    // -3. The inward plane is the same one with all four numbers negated.
    const Plane out = box.GetFacePlane(2, true);
    EXPECT_EQ(out.normal, Vector3(0, 0, 1));
    EXPECT_EQ(out.d, -3.0f);
    const Plane in = box.GetFacePlane(2, false);
    EXPECT_EQ(in.normal, Vector3(0, 0, -1));
    EXPECT_EQ(in.d, 3.0f);
    // Faces are numbered 0 to 5; an index past them yields the same plane as a default-constructed
    // one.
    const Plane beyond = box.GetFacePlane(6, true);
    EXPECT_EQ(beyond.normal, Vector3(0, 1, 0));
    EXPECT_EQ(beyond.d, 0.0f);

    // Every face: the centre lies on the inner side of the inward plane and of no outward one, and the
    // face's own centre lies on both planes.
    const Vector3 centre(0.5f, 1, 1.5f);
    // Listed in face order: +X, +Y, +Z, then -X, -Y, -Z. The coordinates are whole numbers and
    // halves, which floats hold exactly, so the distances can be compared with 0 without a
    // tolerance.
    const Vector3 faceCentres[6] = {{1, 1, 1.5f}, {0.5f, 2, 1.5f}, {0.5f, 1, 3},
                                    {0, 1, 1.5f}, {0.5f, 0, 1.5f}, {0.5f, 1, 0}};
    for (unsigned char face = 0; face < 6; ++face) {
        EXPECT_LT(box.GetFacePlane(face, true).GetDistance(centre), 0.0f) << int(face);
        EXPECT_GT(box.GetFacePlane(face, false).GetDistance(centre), 0.0f) << int(face);
        EXPECT_EQ(box.GetFacePlane(face, true).GetDistance(faceCentres[face]), 0.0f) << int(face);
        EXPECT_EQ(box.GetFacePlane(face, false).GetDistance(faceCentres[face]), 0.0f) << int(face);
    }
}

TEST(MathTypes, PlaneBoxOverlapCountsTouching) {
    // Half extents of a box centred on the origin. Such a box reaches |x| + |y| + |z| of the
    // normal times these extents, here 3 for (1, 1, 1), so the plane meets it while |d| is at most
    // 3.
    const Vector3 half(1, 1, 1);
    EXPECT_TRUE(PlaneBoxOverlap(Vector3(1, 1, 1), -3.0f, half));   // touches the corner (1, 1, 1)
    EXPECT_FALSE(PlaneBoxOverlap(Vector3(1, 1, 1), -3.001f, half));
    EXPECT_TRUE(PlaneBoxOverlap(Vector3(-1, 1, 1), 3.0f, half));   // touches (1, -1, -1)
    // This normal reaches only 1, less than the 1.5 to the plane.
    EXPECT_FALSE(PlaneBoxOverlap(Vector3(0, 1, 0), -1.5f, half));
    EXPECT_TRUE(PlaneBoxOverlap(Vector3(0, 1, 0), 0.0f, half));
}

TEST(MathTypes, BoxTriangleOverlap) {
    const Box box(Vector3(0, 0, 0), Vector3(1, 2, 3));
    // The same box with its corners exchanged; every case must give the same answer for both.
    const Box swapped(Vector3(1, 2, 3), Vector3(0, 0, 0));
    struct Case {
        const char* name;
        Vector3 p0, p1, p2;
        bool expected;
    };
    // The plane x + y + z = 6 just touches the corner (1, 2, 3), while 6.5 misses it although the
    // bounds overlap. In the edge axis case the nearest edge has x + y = 3.3 and the box reaches
    // only 1 + 2 = 3, which neither the bounds nor the triangle's plane reveals.
    const Case cases[] = {
        {"lying in the +Z face plane", {0.2f, 0.2f, 3}, {0.8f, 0.2f, 3}, {0.5f, 1.5f, 3}, true},
        {"degenerate point inside", {0.5f, 1, 1}, {0.5f, 1, 1}, {0.5f, 1, 1}, true},
        {"plane passes beside, bounds overlap", {6.5f, 0, 0}, {0, 6.5f, 0}, {0, 0, 6.5f}, false},
        {"plane touches the far corner", {6, 0, 0}, {0, 6, 0}, {0, 0, 6}, true},
        {"large triangle through the box", {-10, -10, 1.5f}, {10, -10, 1.5f}, {0, 20, 1.5f}, true},
        {"beyond +X", {1.1f, 0, 0}, {2, 1, 1}, {1.5f, 2, 3}, false},
        {"only an edge axis separates", {2.2f, 1.1f, 1.5f}, {0.8f, 2.5f, 1.5f}, {3, 3, 1.5f}, false},
        {"one vertex inside", {0.5f, 0.5f, 0.5f}, {5, 5, 5}, {-5, 5, 5}, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(box.IntersectsTriangle(c.p0, c.p1, c.p2), c.expected) << c.name;
        EXPECT_EQ(swapped.IntersectsTriangle(c.p0, c.p1, c.p2), c.expected) << c.name << " (min and max swapped)";
    }
}

TEST(MathTypes, ClipPolygonByPlane) {
    const Plane upper(Vector3(0, 1, 0), 0);  // keeps y > 0
    Array<Vector3> input, output;

    // All inside: unchanged, same order.
    const Vector3 square[4] = {{0, 1, 0}, {1, 1, 0}, {1, 2, 0}, {0, 2, 0}};
    for (const Vector3& v : square) input.Add(v);
    ASSERT_TRUE(ClipPolygonByPlane(upper, input, output));
    ASSERT_EQ(output.GetCount(), 4u);
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(output[i], square[i]);
    // Remembered to show that a later clip with as many vertices does not grow the output again.
    const uint32_t capacity = output.GetCapacity();

    // Straddling: the part above y = 0 with the two crossing points.
    input.RemoveAll(false);
    const Vector3 straddling[4] = {{0, -1, 0}, {2, -1, 0}, {2, 1, 0}, {0, 1, 0}};
    for (const Vector3& v : straddling) input.Add(v);
    ASSERT_TRUE(ClipPolygonByPlane(upper, input, output));
    // Clipping starts with the closing edge, from the last vertex to the first, so its crossing
    // point comes out ahead of everything else.
    ASSERT_EQ(output.GetCount(), 4u);
    EXPECT_TRUE(Near(output[0], Vector3(0, 0, 0), 1e-6f));  // leaving: (0, 1) -> (0, -1)
    EXPECT_TRUE(Near(output[1], Vector3(2, 0, 0), 1e-6f));  // entering: (2, -1) -> (2, 1)
    EXPECT_EQ(output[2], Vector3(2, 1, 0));
    EXPECT_EQ(output[3], Vector3(0, 1, 0));
    EXPECT_EQ(output.GetCapacity(), capacity);  // storage reused

    // A vertex exactly on the plane between two inside vertices is output twice.
    input.RemoveAll(false);
    input.Add(Vector3(-1, 1, 0));
    input.Add(Vector3(0, 0, 0));
    input.Add(Vector3(1, 1, 0));
    // A distance of 0 counts as outside, so the edge into the middle vertex leaves and the edge
    // out of it enters. Each adds a crossing at the same point, and three vertices become four.
    ASSERT_TRUE(ClipPolygonByPlane(upper, input, output));
    ASSERT_EQ(output.GetCount(), 4u);
    EXPECT_EQ(output[0], Vector3(-1, 1, 0));
    EXPECT_EQ(output[1], Vector3(0, 0, 0));
    EXPECT_EQ(output[2], Vector3(0, 0, 0));
    EXPECT_EQ(output[3], Vector3(1, 1, 0));

    // All outside, and empty input: false with an empty output.
    input.RemoveAll(false);
    input.Add(Vector3(0, -1, 0));
    input.Add(Vector3(1, -1, 0));
    input.Add(Vector3(1, 0, 0));
    // The output still holds four vertices from the previous clip, so the call must empty it even
    // when nothing is kept. The last input vertex lies on the plane and does not count as inside.
    EXPECT_FALSE(ClipPolygonByPlane(upper, input, output));
    EXPECT_EQ(output.GetCount(), 0u);
    input.RemoveAll(false);
    EXPECT_FALSE(ClipPolygonByPlane(upper, input, output));
}

TEST(MathTypes, ClipPolygonSkipsVerticesItCannotStore) {
    const Plane upper(Vector3(0, 1, 0), 0);
    Array<Vector3> input, output;
    for (int i = 0; i < 6; ++i) input.Add(Vector3(float(i), 1, 0));
    // Armed after the input is filled, so the failure hits the still empty output and not the
    // input's own growth.
    Memory::FailNextAllocations(1);  // the output's first growth fails
    // True means that the output has vertices, not that every one was stored. The single failure
    // is used up by vertex 0, and the next store allocates normally.
    ASSERT_TRUE(ClipPolygonByPlane(upper, input, output));
    ASSERT_EQ(output.GetCount(), 5u);
    EXPECT_EQ(output[0], Vector3(1, 1, 0));  // the first vertex was left out, the rest kept in order
    EXPECT_EQ(output[4], Vector3(5, 1, 0));
}
