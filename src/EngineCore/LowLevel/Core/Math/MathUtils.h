// Math start-up, vector-unit capability flags, the two process-wide random generators and the small free
// functions used across the engine (clamp, safe reciprocal, interpolation, polygon area, box overlap).
//
// Threads: InitMath runs once on the main thread before any worker exists; the flags are read-only after.
// The generators are drawn by the main thread and the particle updater thread: each draw is one atomic
// read-modify-write of its state, so concurrent draws never lose or repeat a step (the order in which the
// threads receive values is not fixed). Nothing here allocates.
#pragma once

#include <cstdint>

#include "EngineCore/LowLevel/Core/Math/MathTypes.h"

namespace Nalvora {
namespace EngineCore {

// --- Start-up and capabilities ---
// Probes the vector units (logging each one found), seeds both generators from the clock and advances the
// uniform one 8 steps. Returns true.
bool InitMath();
// time(NULL) AND 0x7FFFFFFF; may be 0.
int32_t GetTimeSeed();
// Whether the engine should use its path for each vector unit. No such path is built: the portable math
// gives the reference results, so every probe answers false and HasFastMath stays false.
bool IsSSESupported();
bool IsVFPSupported();
bool IsVFPUSupported();
bool IsNEONSupported();
bool HasFastMath();
bool HasVFP();
bool HasVFPU();
bool HasNEON();

// --- Uniform generator: Park-Miller minimal standard, multiplier 16807, modulus 2^31 - 1 ---
// Valid states are 1 .. 2^31 - 2. The seed is reduced modulo 2^31 - 1 into that range (a negative seed
// too, so the generator never steps from a state outside it); a seed that reduces to 0 stores 1.
void SetRandomSeed(int32_t seed);
int32_t GetRandomSeed();
// Advances one step and returns the new state (1 .. 2^31 - 2).
int32_t RandomInt();
// Advances one step and returns the new state times 2^-31 as a float: in (0, 1], 1.0 for states from
// 2^31 - 64 up.
float RandomFloat();

// --- Bell-shaped generator on a 32-bit xorshift ---
// A seed of 0 stores 1 (xorshift would stay at 0).
void SetGaussianSeed(uint32_t seed);
uint32_t GetGaussianSeed();
// A value in [mean - spread, mean + spread], bell-shaped around mean with a standard deviation of about
// spread / 3; advances the state three steps.
float GaussianRandom(float mean, float spread);

// --- Free functions ---
// fminf(fmaxf(x, min), max): min > max gives max; a NaN x gives min.
float Clamp(float x, float min, float max);
// x truncated toward zero and saturated to [minimum, maximum], NaN giving 0: the conversion of a float from
// outside (a script, a pack, a file), which a plain cast leaves undefined out of the target's range.
int64_t SaturatingTruncate(float x, int64_t minimum, int64_t maximum);
// The nearest whole number, exact halves rounded down (2.5 gives 2, -2.5 gives -3).
float RoundToNearest(float x);
// The power of two nearest to n, the lower one on a tie (3 gives 2, 6 gives 4, 7 gives 8); 0 gives 2, a power
// of two gives itself, and anything above 2^31 gives 2^31 (the next power does not fit in 32 bits).
uint32_t RoundToNearestPowerOfTwo(uint32_t n);
// 0 when |x| < 1e-6, else 1 / x.
inline float SafeReciprocal(float x) { return fabsf(x) < 1e-6f ? 0.0f : 1.0f / x; }
// Parabolic sine with one refinement step, for x in [-pi, pi] (within 0.0011 of the sine there): a few
// multiplications instead of a library call. FastCos(x) is FastSin(x + pi / 2), brought back into that range.
inline float FastSin(float x) {
    const float y = x * 1.2732395f + x * -0.4052847f * fabsf(x);
    return y + (fabsf(y) * y - y) * 0.225f;
}
inline float FastCos(float x) {
    float s = x + 1.5707964f;
    if (s > 3.1415927f) s -= 6.2831855f;
    return FastSin(s);
}
// (1 - t) * a + t * b, t not clamped.
float Lerp(float a, float b, float t);
Vector2 Lerp(const Vector2& a, const Vector2& b, float t);
Vector3 Lerp(const Vector3& a, const Vector3& b, float t);
// Area of the planar polygon through the points in order (Newell's method); 0 for fewer than 2 points.
float PolygonArea(const Vector3* points, uint32_t count);
// Separating-axis test of two oriented boxes (15 axes); touching counts as overlapping. Each box is its
// half-extents along its own axes, its centre, and a pointer to its three unit axes in world space.
bool OrientedBoxesIntersect(const Vector3& extentsA, const Vector3& centerA, const Vector3* axesA,
                            const Vector3& extentsB, const Vector3& centerB, const Vector3* axesB);

}  // namespace EngineCore
}  // namespace Nalvora
