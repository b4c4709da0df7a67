// Gradient noise over a shuffled permutation table and random unit gradients, smoothed with 3r^2 - 2r^3.
#include "EngineCore/LowLevel/Core/Math/Noise.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace Nalvora {
namespace EngineCore {

namespace {

constexpr int kNoiseCount = 4096;
// Each table repeats its first kNoiseCount + 2 entries after the first kNoiseCount, so that a permutation
// value plus a lattice index (at most 4095 + 255) never needs wrapping.
constexpr int kNoiseTableSize = kNoiseCount + kNoiseCount + 2;
// Added to every coordinate so that ordinary negative coordinates still truncate toward the cell below.
constexpr float kNoiseOffset = 4096.0f;

int32_t s_permutation[kNoiseTableSize];
float s_gradient1[kNoiseTableSize];
float s_gradient2[kNoiseTableSize][2];
float s_gradient3[kNoiseTableSize][3];

// One draw of the C library generator mapped to [-1, 1).
float RandomGradientComponent() {
    return static_cast<float>((std::rand() % 8192) - 4096) / 4096.0f;
}

// Lattice cell and fractions of one coordinate.
struct NoiseAxis {
    int b0;
    int b1;
    float r0;
    float r1;
};

inline NoiseAxis SetUpAxis(float v) {
    const float t = v + kNoiseOffset;
    NoiseAxis axis;
    // A float outside the 32-bit range is a whole multiple of 256 (and NaN has no cell): both take cell 0
    // with no fraction, which keeps the conversion defined and gives the value at a lattice point.
    if (t > -2147483648.0f && t < 2147483648.0f) {
        const int32_t cell = static_cast<int32_t>(t);
        axis.b0 = cell & 255;
        axis.r0 = t - static_cast<float>(cell);
    } else {
        axis.b0 = 0;
        axis.r0 = 0.0f;
    }
    axis.b1 = (axis.b0 + 1) & 255;
    axis.r1 = axis.r0 - 1.0f;
    return axis;
}

inline float SCurve(float r) { return r * r * (3.0f - 2.0f * r); }
inline float NoiseLerp(float s, float p, float q) { return (1.0f - s) * p + s * q; }

inline float Dot2(const float* g, float x, float y) { return g[0] * x + g[1] * y; }
inline float Dot3(const float* g, float x, float y, float z) { return g[0] * x + g[1] * y + g[2] * z; }

// The permuted indices of the four lattice corners around a point in the x-y plane: b00, b10, b01, b11
// (first digit x, second y; 0 the lower corner, 1 the upper).
struct Corners {
    int b00, b10, b01, b11;
};
inline Corners HashCorners(const NoiseAxis& ax, const NoiseAxis& ay) {
    const int i = s_permutation[ax.b0];
    const int j = s_permutation[ax.b1];
    return {s_permutation[i + ay.b0], s_permutation[j + ay.b0], s_permutation[i + ay.b1], s_permutation[j + ay.b1]};
}

inline bool IsUsableFrequency(float frequency) { return frequency != 0.0f && std::isfinite(frequency); }

}  // namespace

bool InitNoiseTables() {
    std::srand(0);
    for (int i = 0; i < kNoiseCount; ++i) {
        s_permutation[i] = i;
        s_gradient1[i] = RandomGradientComponent();

        // The later draws become the first components.
        const float a = RandomGradientComponent();
        const float b = RandomGradientComponent();
        const float s2 = a * a + b * b + 1e-10f;
        if (s2 > 1e-10f) {
            const float inverse = 1.0f / std::sqrt(s2);
            s_gradient2[i][0] = b * inverse;
            s_gradient2[i][1] = a * inverse;
        } else {
            s_gradient2[i][0] = 0.0f;
            s_gradient2[i][1] = 0.0f;
        }

        const float c1 = RandomGradientComponent();
        const float c2 = RandomGradientComponent();
        const float c3 = RandomGradientComponent();
        const float s3 = c1 * c1 + c2 * c2 + c3 * c3;
        if (s3 > 1e-10f) {
            const float inverse = 1.0f / std::sqrt(s3);
            s_gradient3[i][0] = c3 * inverse;
            s_gradient3[i][1] = c2 * inverse;
            s_gradient3[i][2] = c1 * inverse;
        } else {
            s_gradient3[i][0] = 0.0f;
            s_gradient3[i][1] = 0.0f;
            s_gradient3[i][2] = 0.0f;
        }
    }

    for (int i = 0; i < kNoiseCount; ++i) {
        const int j = std::rand() % kNoiseCount;
        const int32_t swap = s_permutation[i];
        s_permutation[i] = s_permutation[j];
        s_permutation[j] = swap;
    }

    for (int i = 0; i < kNoiseCount + 2; ++i) {
        const int k = kNoiseCount + i;
        s_permutation[k] = s_permutation[i];
        s_gradient1[k] = s_gradient1[i];
        s_gradient2[k][0] = s_gradient2[i][0];
        s_gradient2[k][1] = s_gradient2[i][1];
        s_gradient3[k][0] = s_gradient3[i][0];
        s_gradient3[k][1] = s_gradient3[i][1];
        s_gradient3[k][2] = s_gradient3[i][2];
    }
    return true;
}

float Noise1D(float x) {
    const NoiseAxis ax = SetUpAxis(x);
    const float u = ax.r0 * s_gradient1[s_permutation[ax.b0]];
    const float v = ax.r1 * s_gradient1[s_permutation[ax.b1]];
    return NoiseLerp(SCurve(ax.r0), u, v);
}

float Noise2D(float x, float y) {
    const NoiseAxis ax = SetUpAxis(x);
    const NoiseAxis ay = SetUpAxis(y);
    const auto [b00, b10, b01, b11] = HashCorners(ax, ay);
    const float sx = SCurve(ax.r0);
    const float sy = SCurve(ay.r0);
    const float a = NoiseLerp(sx, Dot2(s_gradient2[b00], ax.r0, ay.r0), Dot2(s_gradient2[b10], ax.r1, ay.r0));
    const float b = NoiseLerp(sx, Dot2(s_gradient2[b01], ax.r0, ay.r1), Dot2(s_gradient2[b11], ax.r1, ay.r1));
    return NoiseLerp(sy, a, b);
}

float Noise3D(float x, float y, float z) {
    const NoiseAxis ax = SetUpAxis(x);
    const NoiseAxis ay = SetUpAxis(y);
    const NoiseAxis az = SetUpAxis(z);
    const auto [b00, b10, b01, b11] = HashCorners(ax, ay);
    const float sx = SCurve(ax.r0);
    const float sy = SCurve(ay.r0);
    const float sz = SCurve(az.r0);

    const float c = NoiseLerp(sy,
                         NoiseLerp(sx, Dot3(s_gradient3[b00 + az.b0], ax.r0, ay.r0, az.r0),
                              Dot3(s_gradient3[b10 + az.b0], ax.r1, ay.r0, az.r0)),
                         NoiseLerp(sx, Dot3(s_gradient3[b01 + az.b0], ax.r0, ay.r1, az.r0),
                              Dot3(s_gradient3[b11 + az.b0], ax.r1, ay.r1, az.r0)));
    const float d = NoiseLerp(sy,
                         NoiseLerp(sx, Dot3(s_gradient3[b00 + az.b1], ax.r0, ay.r0, az.r1),
                              Dot3(s_gradient3[b10 + az.b1], ax.r1, ay.r0, az.r1)),
                         NoiseLerp(sx, Dot3(s_gradient3[b01 + az.b1], ax.r0, ay.r1, az.r1),
                              Dot3(s_gradient3[b11 + az.b1], ax.r1, ay.r1, az.r1)));
    return NoiseLerp(sz, c, d);
}

// Dividing each octave by its frequency would turn a zero frequency into 0 / 0 and an infinite one into an
// endless halving loop; both give 0 instead.
float FractalNoise1D(float x, float frequency) {
    if (!IsUsableFrequency(frequency)) return 0.0f;
    float sum = 0.0f;
    float f = frequency;
    do {
        sum += Noise1D(x * f) / f;
        f *= 0.5f;
    } while (f >= 1.0f);
    return sum;
}

float FractalNoise2D(float x, float y, float frequency) {
    if (!IsUsableFrequency(frequency)) return 0.0f;
    float sum = 0.0f;
    float f = frequency;
    do {
        sum += Noise2D(x * f, y * f) / f;
        f *= 0.5f;
    } while (f >= 1.0f);
    return sum;
}

float FractalNoise3D(float x, float y, float z, float frequency) {
    if (!IsUsableFrequency(frequency)) return 0.0f;
    float sum = 0.0f;
    float f = frequency;
    do {
        sum += Noise3D(x * f, y * f, z * f) / f;
        f *= 0.5f;
    } while (f >= 1.0f);
    return sum;
}

}  // namespace EngineCore
}  // namespace Nalvora
