// Geosphere directions: the base vertices in order, the first subdivision, and reuse of the output array.
#include "EngineCore/LowLevel/Core/Math/GeoSphere.h"

#include <gtest/gtest.h>

#include "MathTestHelpers.h"

using namespace Nalvora::EngineCore;
using MathTest::Near;

TEST(GeoSphere, NoSubdivisionGivesNothing) {
    Array<Vector3> out;
    out.Add(Vector3(1, 2, 3));
    EXPECT_FALSE(BuildGeoSphereDirections(0, out));
    EXPECT_EQ(out.GetCount(), 0u);
}

TEST(GeoSphere, OneSubdivisionListsTheTwelveVerticesInOrder) {
    // U216, N, U144, U288, U0, U72, L180, L252, L324, L36, L108, S.
    const Vector3 expected[12] = {
        {-0.509037f, 0.5f, -0.700629f}, {0, 1, 0},  {0.509037f, 0.5f, -0.700629f}, {-0.823639f, 0.5f, 0.267617f},
        {0, 0.5f, 0.866025f},           {0.823639f, 0.5f, 0.267617f}, {0, -0.5f, -0.866025f},
        {-0.823639f, -0.5f, -0.267617f}, {-0.509037f, -0.5f, 0.700629f}, {0.509037f, -0.5f, 0.700629f},
        {0.823639f, -0.5f, -0.267617f}, {0, -1, 0},
    };
    Array<Vector3> out;
    out.Add(Vector3(7, 7, 7));  // replaced, not kept
    ASSERT_TRUE(BuildGeoSphereDirections(1, out));
    ASSERT_EQ(out.GetCount(), 12u);
    for (uint32_t i = 0; i < 12; ++i) {
        EXPECT_TRUE(Near(out[i], Normalized(expected[i]), 1e-6f)) << i;
        EXPECT_NEAR(out[i].GetLength(), 1.0f, 1e-6f) << i;
    }
}

TEST(GeoSphere, TwoSubdivisionsStartWithTheFirstEdgeMidpoints) {
    const Vector3 north(0, 1, 0);
    const Vector3 u216(-0.509037f, 0.5f, -0.700629f);
    const Vector3 u144(0.509037f, 0.5f, -0.700629f);
    Array<Vector3> out;
    ASSERT_TRUE(BuildGeoSphereDirections(2, out));
    ASSERT_GE(out.GetCount(), 42u);
    EXPECT_TRUE(Near(out[0], Normalized((north + u216) * 0.5f), 1e-6f));
    EXPECT_TRUE(Near(out[1], north, 1e-6f));
    EXPECT_TRUE(Near(out[2], Normalized((north + u144) * 0.5f), 1e-6f));
    EXPECT_TRUE(Near(out[3], Normalized(u216), 1e-6f));
    // Every direction is unit length and listed once.
    for (uint32_t i = 0; i < out.GetCount(); ++i) {
        EXPECT_NEAR(out[i].GetLength(), 1.0f, 1e-6f) << i;
        for (uint32_t j = 0; j < i; ++j) EXPECT_NE(out[i], out[j]) << i << " " << j;
    }
    // No two directions closer than a small fraction of the spacing: duplicates differ only in the last bits.
    uint32_t distinct = 0;
    for (uint32_t i = 0; i < out.GetCount(); ++i) {
        bool nearEarlier = false;
        for (uint32_t j = 0; j < i && !nearEarlier; ++j) nearEarlier = (out[i] - out[j]).GetLength() < 1e-4f;
        if (!nearEarlier) ++distinct;
    }
    EXPECT_EQ(distinct, 42u);
}
