// Random generators, math start-up and the small free functions.
#include "EngineCore/LowLevel/Core/Math/MathUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <algorithm>
#include <random>
#include <thread>
#include <vector>

using namespace Nalvora::EngineCore;

namespace {

// The prime 2^31 - 1, which is what lets PowMod(x, kModulus - 2) act as the inverse of x (Fermat).
// It is 64-bit so that a product of two residues, below 2^62, cannot overflow.
constexpr int64_t kModulus = 2147483647;

// Square-and-multiply: base runs through the repeated squares and result takes those whose
// exponent bit is set. For 3^5 (binary 101), result becomes 3, base goes 9, then 81, and result
// ends as 243. An exponent of 0 gives 1.
int64_t PowMod(int64_t base, int64_t exponent) {
    int64_t result = 1;
    base %= kModulus;
    while (exponent > 0) {
        if (exponent & 1) result = result * base % kModulus;
        base = base * base % kModulus;
        exponent >>= 1;
    }
    return result;
}

// Independent reference for one step of the Gaussian generator. The type must stay unsigned so
// that left shifts drop high bits and the right shift brings in zeros. 1 becomes 8193 after the
// first shift, stays so after the second, and ends as 270369. 0 maps to itself.
uint32_t XorShift(uint32_t x) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
}

// Restores both generators after a test that reseeds them.
class RandomTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The getters return the current state, not the last seed set, so putting these values
        // back resumes both sequences where they stood.
        m_uniform = GetRandomSeed();
        m_gaussian = GetGaussianSeed();
    }
    void TearDown() override {
        SetRandomSeed(m_uniform);
        SetGaussianSeed(m_gaussian);
    }

private:
    int32_t m_uniform = 1;
    uint32_t m_gaussian = 1;
};

}  // namespace

TEST_F(RandomTest, UniformMatchesMinimalStandardGenerator) {
    SetRandomSeed(1);
    EXPECT_EQ(RandomInt(), 16807);
    EXPECT_EQ(RandomInt(), 282475249);  // 16807 squared
    SetRandomSeed(1);
    std::minstd_rand0 reference(1);
    int32_t value = 0;
    for (int i = 0; i < 10000; ++i) {
        value = RandomInt();
        ASSERT_EQ(static_cast<uint32_t>(value), reference()) << "draw " << i + 1;
    }
    // The check value the C++ standard gives for the 10000th draw of minstd_rand0, so the loop
    // does not rest on the library's generator alone.
    EXPECT_EQ(value, 1043618065);

    // This state is congruent to -1, so the next one is -16807 modulo the modulus.
    SetRandomSeed(2147483646);
    EXPECT_EQ(RandomInt(), 2147483647 - 16807);
}

TEST_F(RandomTest, SeedsAreReducedIntoTheValidStates) {
    struct Case {
        int32_t seed;
        int32_t state;
    };
    // The state is the non-negative residue modulo 2147483647, with 0 replaced by 1. The int32_t
    // minimum is -(modulus + 1), which leaves -1 and so becomes 2147483646.
    const Case cases[] = {
        {0, 1},
        {1, 1},
        {2147483646, 2147483646},
        {std::numeric_limits<int32_t>::max(), 1},  // the modulus itself would stick the generator
        {-1, 2147483646},
        {-16807, 2147483647 - 16807},
        {std::numeric_limits<int32_t>::min(), 2147483646},
    };
    for (const Case& c : cases) {
        SetRandomSeed(c.seed);
        EXPECT_EQ(GetRandomSeed(), c.state) << c.seed;
        // Drawing stays in range and follows the reference from the reduced state (UBSan guards overflow).
        std::minstd_rand0 reference(static_cast<uint32_t>(c.state));
        for (int i = 0; i < 100; ++i) {
            const int32_t v = RandomInt();
            ASSERT_GE(v, 1);
            ASSERT_LE(v, 2147483646);
            ASSERT_EQ(static_cast<uint32_t>(v), reference()) << c.seed;
        }
    }
    // Zero is a fixed point of the xorshift step: the generator would stay at 0 for good.
    SetGaussianSeed(0);
    EXPECT_EQ(GetGaussianSeed(), 1u);
}

TEST_F(RandomTest, RandomFloatLiesInZeroExclusiveOneInclusive) {
    // The state before 2147483646 is 2147483646 / 16807 modulo the modulus.
    const int64_t inverse = PowMod(16807, kModulus - 2);
    // Seeding with the predecessor makes the next draw 2147483646. Floats just below 2^31 are 128
    // apart, so that draw rounds up to 2^31 and the quotient is exactly 1.
    SetRandomSeed(static_cast<int32_t>(2147483646 * inverse % kModulus));
    EXPECT_EQ(RandomFloat(), 1.0f);

    SetRandomSeed(1);
    EXPECT_EQ(RandomFloat(), 16807.0f / 2147483648.0f);
    // The last state below 2^31 - 64 still gives less than 1.
    SetRandomSeed(static_cast<int32_t>((2147483648 - 65) * inverse % kModulus));
    // 2^31 - 65 is just under the halfway point between 2^31 - 128 and 2^31, so it rounds down.
    EXPECT_LT(RandomFloat(), 1.0f);
}

TEST_F(RandomTest, GaussianStepsThreeTimesAndStaysInItsSpread) {
    SetGaussianSeed(1);
    const uint32_t x1 = XorShift(1), x2 = XorShift(x1), x3 = XorShift(x2);
    const double kScale = 1.0 / 2147483647.0;
    // Each term adds the states before and after a step with 32-bit wraparound, reads the sum as
    // signed and scales it to about -1..1.
    const float expectedSum = static_cast<float>(static_cast<int32_t>(1 + x1) * kScale +
                                                 static_cast<int32_t>(x1 + x2) * kScale +
                                                 static_cast<int32_t>(x2 + x3) * kScale);
    EXPECT_FLOAT_EQ(GaussianRandom(10.0f, 3.0f), expectedSum * 3.0f / 3.0f + 10.0f);
    EXPECT_EQ(GetGaussianSeed(), x3);

    // A zero spread must still consume three steps, or the sequence would depend on the arguments.
    EXPECT_EQ(GaussianRandom(5.0f, 0.0f), 5.0f);
    EXPECT_EQ(GetGaussianSeed(), XorShift(XorShift(XorShift(x3))));

    SetGaussianSeed(12345);
    double sum = 0, squares = 0;
    const int n = 20000;
    for (int i = 0; i < n; ++i) {
        const float v = GaussianRandom(2.0f, 0.5f);
        // Three terms of magnitude about 1, divided by 3, keep the result within one spread of the
        // mean.
        ASSERT_GE(v, 1.5f);
        ASSERT_LE(v, 2.5f);
        sum += v;
        squares += double(v) * v;
    }
    const double mean = sum / n;
    const double deviation = std::sqrt(squares / n - mean * mean);
    EXPECT_NEAR(mean, 2.0, 0.01);
    // A uniform term on -1..1 has variance 1/3, so three independent ones sum to deviation 1, and
    // dividing by 3 leaves a third of the spread.
    EXPECT_NEAR(deviation, 0.5 / 3, 0.05);
}

TEST_F(RandomTest, ConcurrentDrawsNeitherLoseNorRepeatSteps) {
    // Two threads draw at once (the main thread and the particle updater do): together they receive
    // exactly the first 2n values of the sequence, each once.
    const int n = 5000;
    SetRandomSeed(1);
    SetGaussianSeed(7);
    // One vector per thread, so the generators are the only state both threads change.
    std::vector<int32_t> first(n), second(n);
    std::thread worker([&second, n] {
        for (int i = 0; i < n; ++i) {
            second[i] = RandomInt();
            GaussianRandom(0.0f, 1.0f);
        }
    });
    for (int i = 0; i < n; ++i) {
        first[i] = RandomInt();
        GaussianRandom(0.0f, 1.0f);
    }
    worker.join();

    std::vector<int32_t> drawn(first);
    drawn.insert(drawn.end(), second.begin(), second.end());
    // The interleaving of the threads is not fixed, so only the sorted values can be compared. The
    // generator's period far exceeds 2n, hence a repeated step would show as a duplicate.
    std::sort(drawn.begin(), drawn.end());
    std::vector<int32_t> expected(2 * n);
    std::minstd_rand0 reference(1);
    for (int32_t& v : expected) v = static_cast<int32_t>(reference());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(drawn, expected);

    uint32_t gaussian = 7;
    // Three steps per call, n calls in each of two threads. The final state exposes a lost step
    // although the values themselves were discarded.
    for (int i = 0; i < 3 * 2 * n; ++i) gaussian = XorShift(gaussian);
    EXPECT_EQ(GetGaussianSeed(), gaussian);
}

TEST_F(RandomTest, InitMathSeedsFromTheClockAndFindsNoVectorUnit) {
    const int32_t before = GetTimeSeed();
    ASSERT_TRUE(InitMath());
    const int32_t after = GetTimeSeed();
    EXPECT_FALSE(HasFastMath());
    EXPECT_FALSE(HasVFP() || HasVFPU() || HasNEON());
    EXPECT_NE(GetRandomSeed(), 0);
    EXPECT_NE(GetGaussianSeed(), 0u);

    // The uniform state is eight steps past the clock seed (the clock may tick between the reads).
    const int32_t state = GetRandomSeed();
    bool matched = false;
    for (int32_t seed : {before, after}) {
        std::minstd_rand0 reference(static_cast<uint32_t>(seed == 0 ? 1 : seed));
        // Skips seven draws so that the call below yields the eighth.
        reference.discard(7);
        if (reference() == static_cast<uint32_t>(state)) matched = true;
    }
    EXPECT_TRUE(matched);
    const uint32_t gaussian = GetGaussianSeed();
    // The Gaussian state is the clock seed itself, not advanced; 1 covers a clock seed of 0.
    EXPECT_TRUE(gaussian == static_cast<uint32_t>(before) || gaussian == static_cast<uint32_t>(after) ||
                gaussian == 1u);
}

TEST(MathUtils, ClampAndSafeReciprocal) {
    EXPECT_EQ(Clamp(5.0f, 0.0f, 1.0f), 1.0f);
    EXPECT_EQ(Clamp(-5.0f, 0.0f, 1.0f), 0.0f);
    EXPECT_EQ(Clamp(0.25f, 0.0f, 1.0f), 0.25f);
    // With the bounds reversed the upper one wins, wherever x lies.
    for (float x : {-10.0f, 1.5f, 10.0f}) EXPECT_EQ(Clamp(x, 2.0f, 1.0f), 1.0f);
    // NaN comes out as the lower bound instead of spreading.
    EXPECT_EQ(Clamp(std::nanf(""), -1.0f, 1.0f), -1.0f);

    // Tiny magnitudes of either sign give 0 instead of a huge reciprocal; 1e-6 itself is still
    // inverted.
    EXPECT_EQ(SafeReciprocal(1e-7f), 0.0f);
    EXPECT_EQ(SafeReciprocal(-1e-7f), 0.0f);
    EXPECT_EQ(SafeReciprocal(-4.0f), -0.25f);
    EXPECT_EQ(SafeReciprocal(1e-6f), 1.0f / 1e-6f);

    EXPECT_EQ(Lerp(2.0f, 4.0f, 0.5f), 3.0f);
    EXPECT_EQ(Lerp(2.0f, 4.0f, 2.0f), 6.0f);  // not clamped
    EXPECT_EQ(Lerp(Vector3(0, 0, 0), Vector3(2, 4, 8), 0.25f), Vector3(0.5f, 1, 2));
    EXPECT_EQ(Lerp(Vector2(0, 2), Vector2(2, 4), 0.5f), Vector2(1, 3));
}

TEST(MathUtils, RoundToNearestPowerOfTwoTiesDownAndStopsAtTheTopBit) {
    // A value midway between two powers goes to the lower: 6 gives 4, 24 gives 16, and 0x60000000
    // gives 2^30 while one more gives 2^31. From 2^31 up the result stays there, since 2^32 does
    // not fit. 0 gives 2.
    const struct {
        uint32_t n;
        uint32_t expected;
    } cases[] = {
        {0, 2},           {1, 1},           {2, 2},           {3, 2},           {5, 4},
        {6, 4},           {7, 8},           {12, 8},          {13, 16},         {24, 16},
        {300, 256},       {1000, 1024},     {0x60000000u, 0x40000000u},         {0x60000001u, 0x80000000u},
        {0x7FFFFFFFu, 0x80000000u},         {0x80000000u, 0x80000000u},         {0x80000005u, 0x80000000u},
        {0xFFFFFFFFu, 0x80000000u},
    };
    for (const auto& test : cases) EXPECT_EQ(RoundToNearestPowerOfTwo(test.n), test.expected) << test.n;
}

TEST(MathUtils, PolygonArea) {
    const Vector3 xy[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    const Vector3 yz[4] = {{5, 0, 0}, {5, 1, 0}, {5, 1, 1}, {5, 0, 1}};
    const Vector3 xz[4] = {{0, 3, 0}, {0, 3, 1}, {1, 3, 1}, {1, 3, 0}};
    const float c = std::sqrt(0.5f);
    const Vector3 tilted[4] = {{0, 0, 0}, {c, c, 0}, {c, c, 1}, {0, 0, 1}};
    // Unit squares facing each axis, plus one whose normal has two non-zero components, so no
    // component of the normal can be ignored. Reversing the winding must not change the sign.
    for (const Vector3* square : {xy, yz, xz, tilted}) {
        EXPECT_NEAR(PolygonArea(square, 4), 1.0f, 1e-6f);
        const Vector3 reversed[4] = {square[3], square[2], square[1], square[0]};
        EXPECT_NEAR(PolygonArea(reversed, 4), 1.0f, 1e-6f);
    }
    const Vector3 triangle[3] = {{0, 0, 0}, {2, 0, 0}, {0, 0, 3}};
    EXPECT_NEAR(PolygonArea(triangle, 3), 3.0f, 1e-6f);
    EXPECT_EQ(PolygonArea(xy, 0), 0.0f);
    EXPECT_EQ(PolygonArea(xy + 2, 1), 0.0f);
    EXPECT_EQ(PolygonArea(nullptr, 4), 0.0f);
}

TEST(MathUtils, OrientedBoxesIntersect) {
    const Vector3 unit(1, 1, 1);
    const Vector3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    // The arguments per box are half extents, centre and axes: 1 + 1 reaches exactly the distance
    // 2, and contact counts as intersection.
    EXPECT_TRUE(OrientedBoxesIntersect(unit, Vector3(), axes, unit, Vector3(2, 0, 0), axes));  // touching
    EXPECT_FALSE(OrientedBoxesIntersect(unit, Vector3(), axes, unit, Vector3(2.001f, 0, 0), axes));
    EXPECT_FALSE(OrientedBoxesIntersect(unit, Vector3(), axes, unit, Vector3(0, 0, -2.001f), axes));

    // B turned 45 degrees about Z and moved along the diagonal: only B's own X axis separates at 1.8.
    const float c = std::sqrt(0.5f);
    const Vector3 turned[3] = {{c, c, 0}, {-c, c, 0}, {0, 0, 1}};
    // Along (c, c, 0) A reaches 1.414 and B 1, together 2.414. The centres are 2.263 apart at 1.6
    // and 2.546 at 1.8.
    EXPECT_TRUE(OrientedBoxesIntersect(unit, Vector3(), axes, unit, Vector3(1.6f, 1.6f, 0), turned));
    EXPECT_FALSE(OrientedBoxesIntersect(unit, Vector3(), axes, unit, Vector3(1.8f, 1.8f, 0), turned));
    // Symmetric in the two boxes.
    EXPECT_FALSE(OrientedBoxesIntersect(unit, Vector3(1.8f, 1.8f, 0), turned, unit, Vector3(), axes));

    // Edge against edge: a thin stick along (1, -1, 0) crossing A's edge at x = y = 1. Beyond a = 1.1 only
    // the cross axis Z x stick separates (the face axes need a > 1.8).
    const Vector3 stick[3] = {{c, -c, 0}, {0.5f, 0.5f, c}, {-0.5f, -0.5f, c}};
    const Vector3 thin(10, 0.1f, 0.1f);
    // Z x stick is (c, c, 0). A reaches 1.414 along it and the stick 2 * 0.1 * 0.707 = 0.141,
    // together 1.556; the centres are 1.485 apart at 1.05 and 1.838 at 1.3.
    EXPECT_TRUE(OrientedBoxesIntersect(unit, Vector3(), axes, thin, Vector3(1.05f, 1.05f, 0), stick));
    EXPECT_FALSE(OrientedBoxesIntersect(unit, Vector3(), axes, thin, Vector3(1.3f, 1.3f, 0), stick));
}
