// Inverse 2D FFT: sizes, the transform against a direct sum, the checkerboard and normalisation.
#include "EngineCore/LowLevel/Core/Math/IFFTransform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace Nalvora::EngineCore;

namespace {

// Double precision keeps the reference sums and spectra built from this constant far more exact
// than the float results they are compared with.
constexpr double kTau = 6.283185307179586;

// Grid of n x n zeros with `value` at cell (0, 0).
std::vector<IFFTransform::Complex> Impulse(int n, float value) {
    std::vector<IFFTransform::Complex> grid(n * n, IFFTransform::Complex{0.0f, 0.0f});
    // The only non-zero term has k = l = 0, so its angle is 0 for every output cell and the
    // inverse sum equals value everywhere. Whatever differs between cells after Compute is then
    // the checkerboard sign alone.
    grid[0].real = value;
    return grid;
}

}  // namespace

TEST(IFFTransform, TakesOnlyPowerOfTwoSizes) {
    IFFTransform transform;
    EXPECT_EQ(transform.GetSize(), -1);
    // Refused sizes on a fresh object must leave it without grids, which the null GetReal below
    // confirms.
    for (int n : {3, 0, -4, 6}) EXPECT_FALSE(transform.Init(n)) << n;
    EXPECT_EQ(transform.GetReal(), nullptr);

    // 1 counts as a power of two (2 to the 0), the smallest size accepted.
    ASSERT_TRUE(transform.Init(1));
    EXPECT_EQ(transform.GetSize(), 1);
    ASSERT_TRUE(transform.Init(16));
    EXPECT_FALSE(transform.Init(12));  // refused without touching the grids
    EXPECT_EQ(transform.GetSize(), 16);
    EXPECT_NE(transform.GetReal(), nullptr);
}

TEST(IFFTransform, MatchesADirectInverseSumWithTheCheckerboard) {
    // Odd and even numbers of stages, rows shorter and longer than one vector of butterflies.
    for (int n : {2, 8, 16, 32}) {
        std::vector<IFFTransform::Complex> input(n * n);
        // A fixed seed gives the same input on every run. The arithmetic is unsigned, so overflow
        // wraps modulo 2^32 by definition.
        uint32_t seed = 99;
        for (IFFTransform::Complex& c : input) {
            seed = seed * 1103515245u + 12345u;
            // The remainder is 0 to 2000, so the value runs from -1 to 1 in steps of 0.001; 1500
            // gives 0.5. The shift drops the lowest bits, which repeat with short periods in a
            // generator of this kind.
            c.real = static_cast<float>((seed >> 9) % 2001) / 1000.0f - 1.0f;
            seed = seed * 1103515245u + 12345u;
            c.imaginary = static_cast<float>((seed >> 9) % 2001) / 1000.0f - 1.0f;
        }
        IFFTransform transform;
        ASSERT_TRUE(transform.Init(n));
        ASSERT_TRUE(transform.SetInput(input.data()));
        ASSERT_TRUE(transform.Compute());

        // The typical size of a sum of n * n mixed-sign terms grows like n, so the allowed error
        // does too: 0.0002 for n = 2, 0.0032 for n = 32.
        const double tolerance = 1e-4 * n;
        for (int r = 0; r < n; ++r) {
            for (int c = 0; c < n; ++c) {
                double re = 0.0, im = 0.0;
                for (int k = 0; k < n; ++k) {
                    for (int l = 0; l < n; ++l) {
                        // The positive angle makes this the inverse direction, and nothing divides
                        // the sum by n * n, so Compute is expected to leave its result unscaled as
                        // well.
                        const double angle = kTau * (k * r + l * c) / n;
                        const IFFTransform::Complex& x = input[k * n + l];
                        re += x.real * std::cos(angle) - x.imaginary * std::sin(angle);
                        im += x.real * std::sin(angle) + x.imaginary * std::cos(angle);
                    }
                }
                // Cells with an even row + column are negated: (0, 0) gets -1, (0, 1) gets 1. Only
                // the real grid carries this sign; the imaginary one is compared with im as it is.
                const double sign = (r + c) % 2 == 0 ? -1.0 : 1.0;
                ASSERT_NEAR(transform.GetValue(r, c), sign * re, tolerance) << n << ": " << r << "," << c;
                ASSERT_NEAR(transform.GetImaginary()[r * n + c], im, tolerance) << n << ": " << r << "," << c;
            }
        }
    }
}

TEST(IFFTransform, ImpulseGivesTheCheckerboardAndNormalizesToZeroAndOne) {
    const int n = 4;
    const std::vector<IFFTransform::Complex> input = Impulse(n, 1.0f);
    IFFTransform transform;
    ASSERT_TRUE(transform.Init(n));
    ASSERT_TRUE(transform.SetInput(input.data()));
    ASSERT_TRUE(transform.Compute());
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < n; ++c) EXPECT_FLOAT_EQ(transform.GetValue(r, c), (r + c) % 2 == 0 ? -1.0f : 1.0f);
    }

    // An argument of 0 asks for the automatic range. The peak found is 1, so -1 maps to 0 and 1
    // maps to 1.
    ASSERT_TRUE(transform.Normalize(0.0f));
    EXPECT_FLOAT_EQ(transform.GetPeak(), 1.0f);
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < n; ++c) EXPECT_NEAR(transform.GetValue(r, c), (r + c) % 2 == 0 ? 0.0f : 1.0f, 1e-5f);
    }

    // A size of 1 has no stage: only the sign flip.
    IFFTransform single;
    const std::vector<IFFTransform::Complex> one = Impulse(1, 0.75f);
    ASSERT_TRUE(single.Init(1));
    ASSERT_TRUE(single.SetInput(one.data()));
    ASSERT_TRUE(single.Compute());
    EXPECT_FLOAT_EQ(single.GetValue(0, 0), -0.75f);
}

TEST(IFFTransform, NormalizeWithAGivenRangeOrTheWideningPeak) {
    const int n = 2;
    IFFTransform transform;
    ASSERT_TRUE(transform.Init(n));

    // Given range 2: -2, 0 and 2 map to 0, 0.5 and 1, and the peak is left alone.
    struct Case {
        float impulse;
        float even;  // value at cells whose row + column is even
        float odd;
    };
    // The given-range cases have to run before the automatic ones on this shared object, because
    // they expect the peak to still hold its initial -1.
    for (const Case& c : {Case{2.0f, 0.0f, 1.0f}, Case{0.0f, 0.5f, 0.5f}}) {
        const std::vector<IFFTransform::Complex> input = Impulse(n, c.impulse);
        ASSERT_TRUE(transform.SetInput(input.data()));
        ASSERT_TRUE(transform.Compute());
        ASSERT_TRUE(transform.Normalize(2.0f));
        EXPECT_FLOAT_EQ(transform.GetValue(0, 0), c.even);
        EXPECT_FLOAT_EQ(transform.GetValue(0, 1), c.odd);
        EXPECT_FLOAT_EQ(transform.GetPeak(), -1.0f);
    }

    // Automatic: after a grid of magnitude 1, one of magnitude 0.5 is still scaled by 1.
    const std::vector<IFFTransform::Complex> strong = Impulse(n, 1.0f);
    // The strong grid goes first since the peak is kept between calls and only widens; in the
    // opposite order the weak grid would be scaled by its own 0.5.
    ASSERT_TRUE(transform.SetInput(strong.data()));
    ASSERT_TRUE(transform.Compute());
    ASSERT_TRUE(transform.Normalize(0.0f));
    const std::vector<IFFTransform::Complex> weak = Impulse(n, 0.5f);
    ASSERT_TRUE(transform.SetInput(weak.data()));
    ASSERT_TRUE(transform.Compute());
    ASSERT_TRUE(transform.Normalize(0.0f));
    EXPECT_FLOAT_EQ(transform.GetPeak(), 1.0f);
    // With the peak still 1, -0.5 maps to (-0.5 + 1) / 2 = 0.25 and 0.5 maps to 0.75. A peak taken
    // afresh from this grid would give 0 and 1.
    EXPECT_NEAR(transform.GetValue(0, 0), 0.25f, 1e-5f);
    EXPECT_NEAR(transform.GetValue(1, 0), 0.75f, 1e-5f);
}

TEST(IFFTransform, AutomaticNormalizeFindsTheLargestMagnitudeWhereverItIs) {
    // A spectrum whose transform is n * n * amplitude at one cell and about 0 elsewhere; the checkerboard turns
    // the sign where row + column is even, so both the smallest and the largest value are tried.
    const int n = 8;
    struct Case {
        int row;
        int column;
        float amplitude;
    };
    // The cells include the very first and the very last, so a search that skips either end of the
    // grid fails.
    for (const Case& c : {Case{0, 0, 1.0f}, Case{0, 5, 0.5f}, Case{3, 3, -2.0f}, Case{3, 4, 1.5f},
                          Case{7, 6, -0.25f}, Case{7, 7, 3.0f}}) {
        std::vector<IFFTransform::Complex> input(n * n);
        for (int k = 0; k < n; ++k) {
            for (int l = 0; l < n; ++l) {
                // The negative angle cancels the positive one of the inverse sum at the chosen
                // cell, where all 64 terms add up. At any other cell the terms go round whole
                // turns and sum to 0.
                const double angle = -kTau * (k * c.row + l * c.column) / n;
                input[k * n + l] = IFFTransform::Complex{static_cast<float>(c.amplitude * std::cos(angle)),
                                                         static_cast<float>(c.amplitude * std::sin(angle))};
            }
        }
        // Each case needs a new object: a kept peak of 64 from the first case would hide the 32 of
        // the second.
        IFFTransform transform;
        ASSERT_TRUE(transform.Init(n));
        ASSERT_TRUE(transform.SetInput(input.data()));
        ASSERT_TRUE(transform.Compute());
        ASSERT_TRUE(transform.Normalize(0.0f));
        const float peak = n * n * std::fabs(c.amplitude);
        EXPECT_NEAR(transform.GetPeak(), peak, peak * 1e-4f) << c.row << ", " << c.column;
        // The amplitude's sign and the checkerboard flip combine as an exclusive or. For -2 at (3,
        // 3) the flip makes the value positive, giving 1; for -0.25 at (7, 6) there is no flip,
        // giving 0.
        const bool negative = (c.amplitude < 0.0f) != ((c.row + c.column) % 2 == 0);
        EXPECT_NEAR(transform.GetValue(c.row, c.column), negative ? 0.0f : 1.0f, 1e-4f);
        // The row wraps from 7 to 0 to stay in the grid. This neighbour is about 0, the middle of
        // the range, hence 0.5.
        EXPECT_NEAR(transform.GetValue((c.row + 1) % n, c.column), 0.5f, 1e-4f);
    }
}

TEST(IFFTransform, RefusesWithoutGridsOrInput) {
    IFFTransform transform;
    EXPECT_FALSE(transform.Compute());
    EXPECT_FALSE(transform.Normalize(0.0f));
    EXPECT_FALSE(transform.SetInput(nullptr));
    EXPECT_EQ(transform.GetValue(0, 0), 0.0f);

    ASSERT_TRUE(transform.Init(4));
    EXPECT_FALSE(transform.Compute());  // no input yet
    // Row 4 is one past the end; indices outside the grid read as 0.
    EXPECT_EQ(transform.GetValue(4, 0), 0.0f);
    EXPECT_EQ(transform.GetValue(0, -1), 0.0f);

    // A grid that cannot be allocated leaves neither grid and no size.
    const uint32_t bytesBefore = Memory::GetAllocatedBytes();
    // Armed just before Init, after the byte count was taken with both 4 x 4 grids allocated, so
    // that Init's own allocation is the one that fails.
    Memory::FailNextAllocations(1);
    EXPECT_FALSE(transform.Init(8));
    EXPECT_EQ(transform.GetSize(), -1);
    EXPECT_EQ(transform.GetReal(), nullptr);
    EXPECT_EQ(transform.GetImaginary(), nullptr);
    // The total drops by exactly the two old grids, 16 floats and a header each, so they were
    // released and nothing of the new size remains.
    EXPECT_EQ(Memory::GetAllocatedBytes(), bytesBefore - 2 * (kContainerHeaderSize + 16 * sizeof(float)));
    const std::vector<IFFTransform::Complex> input = Impulse(8, 1.0f);
    // Input is accepted even without grids, so the refusal by Compute below comes from the missing
    // grids and not from missing input.
    ASSERT_TRUE(transform.SetInput(input.data()));
    EXPECT_FALSE(transform.Compute());
}
