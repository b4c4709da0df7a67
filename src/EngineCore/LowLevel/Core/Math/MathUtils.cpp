// Math start-up, capability flags, the uniform and gaussian generators and the small free functions.
#include "EngineCore/LowLevel/Core/Math/MathUtils.h"

#include <atomic>
#include <cmath>
#include <ctime>

#include "EngineCore/LowLevel/Core/Base/Log.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Draws pseudo-random numbers from two global atomic states and provides stateless numeric and
// geometric helpers. InitMath sets the capability flags, seeds both generators from the clock and
// discards the first uniform draws. RandomInt and GaussianRandom compute the next state locally
// and publish it by compare-exchange, so the step functions NextRandomState and XorShift must stay
// free of side effects: a lost race runs them again. RandomFloat draws through RandomInt and so
// consumes the same sequence. Relaxed ordering is enough because neither state guards other data.
constexpr int32_t kRandomModulus = 2147483647;  // 2^31 - 1
constexpr int32_t kRandomMultiplier = 16807;
// 16807 * 127773 + 2836 = 2147483647. The method relies on the remainder being smaller than the
// quotient, so a new multiplier needs both constants recomputed.
constexpr int32_t kSchrageQuotient = 127773;    // modulus / multiplier
constexpr int32_t kSchrageRemainder = 2836;     // modulus % multiplier

// Written only by InitMath, before other threads exist.
bool g_hasSSE = false;
bool g_hasVFP = false;
bool g_hasVFPU = false;
bool g_hasNEON = false;

// Both states start at 1 because 0 is a fixed point of either step; draws made before seeding
// follow a fixed sequence.
std::atomic<int32_t> g_randomState{1};
std::atomic<uint32_t> g_gaussianState{1};

// One step of the minimal standard generator for a state in 1 .. 2^31 - 2 (Schrage's decomposition keeps
// every product inside 32 bits).
inline int32_t NextRandomState(int32_t state) {
    // The largest product here, 127773 * 16807 = 2147480811, is still below the modulus and needs
    // no reduction.
    if (state <= kSchrageQuotient) return state * kRandomMultiplier;
    const int32_t hi = state / kSchrageQuotient;
    const int32_t lo = state % kSchrageQuotient;
    // State 127774 splits into hi = 1 and lo = 1, giving 16807 - 2836 = 13971, which is 127774 *
    // 16807 modulo 2^31 - 1.
    int32_t next = kRandomMultiplier * lo - kSchrageRemainder * hi;
    // The difference lies above -modulus, so one addition suffices: state 2147483646 gives -16807,
    // which becomes 2147466840.
    if (next <= 0) next += kRandomModulus;
    return next;
}

// Each of the three steps is reversible, so a nonzero state never turns into 0.
inline uint32_t XorShift(uint32_t x) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
}

}  // namespace

// --- Start-up and capabilities ---

bool IsSSESupported() { return false; }
bool IsVFPSupported() { return false; }
bool IsVFPUSupported() { return false; }
bool IsNEONSupported() { return false; }
bool HasFastMath() { return g_hasSSE; }
bool HasVFP() { return g_hasVFP; }
bool HasVFPU() { return g_hasVFPU; }
bool HasNEON() { return g_hasNEON; }

// Clearing bit 31 keeps the cast non-negative. The clock counts whole seconds, so two calls within
// one second return the same seed.
int32_t GetTimeSeed() { return static_cast<int32_t>(static_cast<uint64_t>(time(nullptr)) & 0x7FFFFFFFu); }

bool InitMath() {
    if (IsSSESupported()) {
        g_hasSSE = true;
        Log::Message(kLogCategoryNone, "SSE Processor detected. Using fast math function");
    }
    if (IsVFPSupported()) {
        g_hasVFP = true;
        Log::Message(kLogCategoryNone, "VFP Processor detected. Using fast math function");
    }
    if (IsVFPUSupported()) {
        g_hasVFPU = true;
        Log::Message(kLogCategoryNone, "VFPU Processor detected. Using fast math function");
    }
    if (IsNEONSupported()) {
        g_hasNEON = true;
        Log::Message(kLogCategoryNone, "NEON Processor detected. Using fast math function");
    }
    SetRandomSeed(GetTimeSeed());
    SetGaussianSeed(static_cast<uint32_t>(GetTimeSeed()));
    // Must follow the seeding. Seeds one apart give first states only 16807 apart modulo the
    // modulus; the discarded steps spread them.
    for (int i = 0; i < 8; ++i) RandomInt();
    return true;
}

// --- Uniform generator ---

void SetRandomSeed(int32_t seed) {
    // The lowest int32_t, -2147483648, leaves -1 and becomes 2147483646; 2147483647 leaves 0 and
    // becomes 1.
    int32_t state = seed % kRandomModulus;  // in (-modulus, modulus): no overflow
    if (state < 0) state += kRandomModulus;
    if (state == 0) state = 1;
    g_randomState.store(state, std::memory_order_relaxed);
}

// Returns the current state rather than the value last passed in, so giving it back to
// SetRandomSeed resumes the sequence at this point.
int32_t GetRandomSeed() { return g_randomState.load(std::memory_order_relaxed); }

int32_t RandomInt() {
    int32_t state = g_randomState.load(std::memory_order_relaxed);
    int32_t next;
    // A failed exchange reloads state with the current value, so the retry steps from there.
    // Spurious failures of the weak form just cost another round.
    do {
        next = NextRandomState(state);
    } while (!g_randomState.compare_exchange_weak(state, next, std::memory_order_relaxed));
    return next;
}

float RandomFloat() {
    // The conversion to float rounds; multiplying by a power of two is then exact.
    return static_cast<float>(static_cast<uint32_t>(RandomInt())) * (1.0f / 2147483648.0f);
}

// --- Gaussian generator ---

void SetGaussianSeed(uint32_t seed) { g_gaussianState.store(seed == 0 ? 1u : seed, std::memory_order_relaxed); }

uint32_t GetGaussianSeed() { return g_gaussianState.load(std::memory_order_relaxed); }

float GaussianRandom(float mean, float spread) {
    uint32_t x0 = g_gaussianState.load(std::memory_order_relaxed);
    uint32_t x1, x2, x3;
    do {
        // A failed exchange refreshes x0, so the chain is rebuilt from it. On success x0 keeps the
        // old state, which the sums below need.
        x1 = XorShift(x0);
        x2 = XorShift(x1);
        x3 = XorShift(x2);
    } while (!g_gaussianState.compare_exchange_weak(x0, x3, std::memory_order_relaxed));

    const double kScale = 1.0 / 2147483647.0;
    // The unsigned sum wraps without undefined behaviour, and reading it as signed centres it on
    // 0, scaled to about [-1, 1]. State 1 steps to 270369, so the first term is 270370 /
    // 2147483647, about 0.000126.
    const double term1 = static_cast<int32_t>(x0 + x1) * kScale;
    const double term2 = static_cast<int32_t>(x1 + x2) * kScale;
    const double term3 = static_cast<int32_t>(x2 + x3) * kScale;
    const float sum = static_cast<float>(0.0 + term1 + term2 + term3);
    // The three terms add up to [-3, 3]; dividing by 3 makes spread the furthest distance from the
    // mean.
    return sum * spread / 3.0f + mean;
}

// --- Free functions ---

float Clamp(float x, float min, float max) { return fminf(fmaxf(x, min), max); }

int64_t SaturatingTruncate(float x, int64_t minimum, int64_t maximum) {
    // NaN fails both comparisons below and would reach the undefined cast.
    if (std::isnan(x)) return 0;
    // The bounds as floats round away from the range at most to the next power of two, where the cast of
    // anything below them is still defined.
    if (x <= static_cast<float>(minimum)) return minimum;
    // For a maximum of 2147483647 the float bound is 2147483648; an x of that value returns the
    // exact integer maximum instead of being cast.
    if (x >= static_cast<float>(maximum)) return maximum;
    return static_cast<int64_t>(x);
}

float RoundToNearest(float x) {
    const float f = floorf(x);
    // Comparing the fraction avoids adding 0.5 first, which would round 0.49999997 up to 1.
    return x - f > 0.5f ? f + 1.0f : f;
}

uint32_t RoundToNearestPowerOfTwo(uint32_t n) {
    if (n == 0) return 2;
    // Must come before the search, where doubling 2^31 would wrap upper to 0.
    if (n > 0x80000000u) return 0x80000000u;
    if ((n & (n - 1)) == 0) return n;
    uint32_t lower = 1;
    while (lower <= n / 2) lower <<= 1;
    const uint32_t upper = lower << 1;
    // Here lower < n < upper. For 11 the distances to 8 and 16 are 3 and 5, giving 8; for 13 they
    // are 5 and 3, giving 16.
    return n - lower <= upper - n ? lower : upper;
}

// For finite inputs this form returns exactly b at t = 1, which a + (b - a) * t can miss through
// rounding.
float Lerp(float a, float b, float t) { return (1.0f - t) * a + t * b; }

Vector2 Lerp(const Vector2& a, const Vector2& b, float t) {
    return Vector2(Lerp(a.x, b.x, t), Lerp(a.y, b.y, t));
}

Vector3 Lerp(const Vector3& a, const Vector3& b, float t) {
    return Vector3(Lerp(a.x, b.x, t), Lerp(a.y, b.y, t), Lerp(a.z, b.z, t));
}

float PolygonArea(const Vector3* points, uint32_t count) {
    if (points == nullptr || count == 0) return 0.0f;
    float sx = 0.0f, sy = 0.0f, sz = 0.0f;
    for (uint32_t i = 0; i < count; ++i) {
        const Vector3& p = points[i];
        const Vector3& q = points[i + 1 < count ? i + 1 : 0];
        // Adds the signed trapezoid under the edge in each coordinate plane. A unit square in XY,
        // walked counter-clockwise, gives sz = -1 and zero for the others; the root below drops
        // the sign, so winding does not matter.
        sz += 0.5f * (p.y + q.y) * (q.x - p.x);
        sx += 0.5f * (p.z + q.z) * (q.y - p.y);
        sy += 0.5f * (p.x + q.x) * (q.z - p.z);
    }
    return sqrtf(sx * sx + sy * sy + sz * sz);
}

bool OrientedBoxesIntersect(const Vector3& extentsA, const Vector3& centerA, const Vector3* axesA,
                            const Vector3& extentsB, const Vector3& centerB, const Vector3* axesB) {
    const float eA[3] = {extentsA.x, extentsA.y, extentsA.z};
    const float eB[3] = {extentsB.x, extentsB.y, extentsB.z};
    const Vector3 t = centerB - centerA;
    // T in A's frame, and B's axes in A's frame.
    const float ta[3] = {Dot(t, axesA[0]), Dot(t, axesA[1]), Dot(t, axesA[2])};
    float r[3][3], ar[3][3];
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            r[i][j] = Dot(axesA[i], axesB[j]);
            ar[i][j] = fabsf(r[i][j]);
        }
    }

    // A's axes.
    for (int i = 0; i < 3; ++i) {
        const float rb = eB[0] * ar[i][0] + eB[1] * ar[i][1] + eB[2] * ar[i][2];
        // With A's half-extent 1 and a unit cube B turned 45 degrees about this frame's Z, rb is
        // about 1.414; centres 2.5 apart along X exceed 2.414 and are separated.
        if (fabsf(ta[i]) > eA[i] + rb) return false;
    }
    // B's axes.
    for (int j = 0; j < 3; ++j) {
        const float ra = eA[0] * ar[0][j] + eA[1] * ar[1][j] + eA[2] * ar[2][j];
        const float tb = ta[0] * r[0][j] + ta[1] * r[1][j] + ta[2] * r[2][j];
        if (fabsf(tb) > ra + eB[j]) return false;
    }
    // A_i x B_j, unnormalised, in the order A0xB0, A0xB1, ..., A2xB2.
    for (int i = 0; i < 3; ++i) {
        const int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
        for (int j = 0; j < 3; ++j) {
            const int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
            // The axis is perpendicular to A_i and B_j, so just the other two extents of each box
            // contribute.
            const float ra = eA[i1] * ar[i2][j] + eA[i2] * ar[i1][j];
            const float rb = eB[j1] * ar[i][j2] + eB[j2] * ar[i][j1];
            const float tl = ta[i2] * r[i1][j] - ta[i1] * r[i2][j];
            if (fabsf(tl) > ra + rb) return false;
        }
    }
    return true;
}

}  // namespace EngineCore
}  // namespace Nalvora
