// Gradient noise: repeatable tables, lattice zeros, the 256-unit period and the octave sums.
#include "EngineCore/LowLevel/Core/Math/Noise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

using namespace Nalvora::EngineCore;

namespace {

class NoiseTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { InitNoiseTables(); }

    // Noise of all three dimensions over a small set of off-lattice points.
    static std::vector<float> Sample() {
        std::vector<float> values;
        for (int i = 0; i < 40; ++i) {
            const float x = -300.0f + i * 17.37f;
            const float y = 5.5f - i * 3.71f;
            const float z = i * 0.913f;
            values.push_back(Noise1D(x));
            values.push_back(Noise2D(x, y));
            values.push_back(Noise3D(x, y, z));
        }
        return values;
    }
};

}  // namespace

TEST_F(NoiseTest, TablesAreTheSameOnEveryBuild) {
    const std::vector<float> first = Sample();

    // Whatever the generator went through before, the tables start again from srand(0).
    std::srand(12345);
    for (int i = 0; i < 1000; ++i) std::rand();
    ASSERT_TRUE(InitNoiseTables());
    EXPECT_EQ(Sample(), first);

    // Pinned values: they hold in every run, because the tables come from the C library generator's
    // sequence after srand(0) in a fixed order of draws.
    EXPECT_FLOAT_EQ(Noise1D(0.5f), 0.132080078f);
    EXPECT_FLOAT_EQ(Noise2D(0.5f, 0.25f), 0.0117621059f);
    EXPECT_FLOAT_EQ(Noise3D(0.5f, 0.25f, 0.75f), 0.0602250025f);
    EXPECT_FLOAT_EQ(Noise2D(-17.3f, 1000.6f), 0.21026662f);
}

TEST_F(NoiseTest, ZeroOnTheLatticeAndBoundedBetween) {
    for (float v : {-4095.0f, -300.0f, -1.0f, 0.0f, 1.0f, 77.0f, 255.0f, 256.0f, 10000.0f}) {
        EXPECT_EQ(Noise1D(v), 0.0f) << v;
        EXPECT_EQ(Noise2D(v, 3.0f), 0.0f) << v;
        EXPECT_EQ(Noise3D(-2.0f, v, 9.0f), 0.0f) << v;
    }

    float largest = 0.0f;
    for (int i = 0; i < 2000; ++i) {
        const float x = i * 0.173f - 150.0f;
        const float y = i * 0.311f;
        for (float value : {Noise1D(x), Noise2D(x, y), Noise3D(x, y, x - y)}) {
            ASSERT_TRUE(std::isfinite(value));
            EXPECT_LE(std::fabs(value), 1.0f);
            largest = std::fmax(largest, std::fabs(value));
        }
    }
    EXPECT_GT(largest, 0.2f);
}

TEST_F(NoiseTest, RepeatsEvery256UnitsAlongEachAxis) {
    const float x = 3.375f, y = -20.625f, z = 101.25f;
    EXPECT_EQ(Noise1D(x + 256.0f), Noise1D(x));
    EXPECT_EQ(Noise2D(x + 256.0f, y), Noise2D(x, y));
    EXPECT_EQ(Noise2D(x, y + 256.0f), Noise2D(x, y));
    EXPECT_EQ(Noise3D(x + 256.0f, y, z), Noise3D(x, y, z));
    EXPECT_EQ(Noise3D(x, y + 256.0f, z), Noise3D(x, y, z));
    EXPECT_EQ(Noise3D(x, y, z + 256.0f), Noise3D(x, y, z));
    EXPECT_NE(Noise2D(x + 128.0f, y), Noise2D(x, y));
}

TEST_F(NoiseTest, FractalSumsHalveTheFrequencyDownToOne) {
    const float x = 0.3f, y = 0.7f, z = 0.11f;
    // 8 takes the octaves 8, 4, 2 and 1.
    float expected = 0.0f;
    for (float f : {8.0f, 4.0f, 2.0f, 1.0f}) expected += Noise2D(x * f, y * f) / f;
    EXPECT_FLOAT_EQ(FractalNoise2D(x, y, 8.0f), expected);

    // Below 2 only the first octave is taken, also below 1.
    EXPECT_FLOAT_EQ(FractalNoise2D(x, y, 1.5f), Noise2D(x * 1.5f, y * 1.5f) / 1.5f);
    EXPECT_FLOAT_EQ(FractalNoise2D(x, y, 0.25f), 4.0f * Noise2D(x / 4.0f, y / 4.0f));
    EXPECT_FLOAT_EQ(FractalNoise1D(x, 0.25f), 4.0f * Noise1D(x / 4.0f));
    EXPECT_FLOAT_EQ(FractalNoise3D(x, y, z, 2.0f), Noise3D(2 * x, 2 * y, 2 * z) / 2.0f + Noise3D(x, y, z));
}

TEST_F(NoiseTest, DegenerateFrequenciesAndCoordinatesGiveZero) {
    const float infinity = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (float f : {0.0f, -0.0f, infinity, -infinity, nan}) {
        EXPECT_EQ(FractalNoise1D(0.3f, f), 0.0f) << f;
        EXPECT_EQ(FractalNoise2D(0.3f, 0.7f, f), 0.0f) << f;
        EXPECT_EQ(FractalNoise3D(0.3f, 0.7f, 0.2f, f), 0.0f) << f;
    }
    // Coordinates beyond the 32-bit range are lattice points; NaN has no position.
    for (float v : {3e9f, -3e9f, 1e38f, infinity, nan}) {
        EXPECT_EQ(Noise1D(v), 0.0f) << v;
        EXPECT_EQ(Noise2D(v, v), 0.0f) << v;
        EXPECT_EQ(Noise3D(v, 0.0f, v), 0.0f) << v;
    }
}
