// The scene's ocean: the wave spectrum and its grids, the grid mesh that follows the camera, the reflector, the
// normal map, the height and normal queries and the per-frame update that hands the wave job to the ocean
// updater thread.
//
// Threads: the main thread owns everything here except while m_oceanUpdatePending is set; then the updater
// thread alone uses the spectrum, the transforms, the slope grids and the pixel block (ComputeOceanWaves), and
// clears the flag with release order as its last act. The main thread reads the grids only after an acquire
// load finds the flag clear. The job reads its wave time and grid size from the grids record, written before
// the job is queued.
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define Q3V_OCEAN_WIDE_VECTORS 1
#endif

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectReflectorAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneOceanUpdater.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Core/Images/ImageUtils.h"
#include "EngineCore/LowLevel/Core/Math/IFFTransform.h"
#include "EngineCore/LowLevel/Core/Math/MathUtils.h"
#include "EngineCore/LowLevel/Core/Math/Quaternion.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceCaps.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXTextureFormat.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

namespace Nalvora {
namespace EngineCore {

namespace {

typedef IFFTransform::Complex Complex;

constexpr float kTwoPi = 6.2831855f;
constexpr float kPi = 3.1415927f;
constexpr float kHalfPi = 1.5707964f;
constexpr float kGravity = 9.81f;
// The largest block the ocean asks the allocator for (its sizes are 32-bit).
constexpr uint64_t kMaxBlockBytes = 0x7FFFFFFFu;
// The ocean's budget. Grids beyond 256 vertices a side are refused: the wave job and the per-frame vertex
// update grow with the square of the side, and 256 already gives a 64 K-vertex mesh redone every frame.
// The whole ocean (every grid, the transforms, the normal map, the mesh) must fit the memory budget, and one
// frame's work (cells of the spectrum, the transforms and the vertex update) the work budget.
constexpr uint32_t kMaxOceanGridSize = 256;
constexpr uint64_t kOceanMemoryBudget = 16u << 20;
constexpr uint64_t kOceanCellsPerFrameBudget = 32u * kMaxOceanGridSize * kMaxOceanGridSize;

// Below this magnitude a phase's remainder of a turn is exact in double (see RemainderOfTurn).
constexpr double kFastTurnLimit = 536870912.0;

// fmodf(x, kTwoPi) without the library call: below 2^29 turns' worth the quotient's product with the turn is
// exact in double, and so is the difference, which is the remainder itself; a quotient one off is put right.
// Larger values, NaN and infinities go to fmodf.
inline float RemainderOfTurn(float x) {
    const double xd = x;
    if (!(std::fabs(xd) < kFastTurnLimit)) return fmodf(x, kTwoPi);
    if (std::fabs(x) < kTwoPi) return x;
    const double turn = kTwoPi;
    const double quotient = static_cast<double>(static_cast<int64_t>(xd / turn));
    double r = xd - quotient * turn;
    if (xd > 0.0) {
        if (r < 0.0) r += turn;
        else if (r >= turn) r -= turn;
    } else {
        if (r > 0.0) r -= turn;
        else if (r <= -turn) r += turn;
    }
    // fmodf keeps the sign of x on an exact multiple.
    return r == 0.0 ? std::copysign(0.0f, x) : static_cast<float>(r);
}

// One cell of the spectrum at a wave time, from its phase (a remainder of a turn) and the initial spectrum at
// the cell (h) and at the mirrored cell (m).
inline void WaveSpectrumCell(float theta, const IFFTransform::Complex& h, const IFFTransform::Complex& m,
                             IFFTransform::Complex& out) {
    theta = theta < -kPi ? theta + kTwoPi : (theta > kPi ? theta - kTwoPi : theta);
    float phi = theta + kHalfPi;
    phi = phi > kPi ? phi - kTwoPi : phi;
    const float s = FastSin(theta);
    const float co = FastSin(phi);
    out.real = co * (h.real + m.real) - s * (h.imaginary + m.imaginary);
    out.imaginary = s * (h.real - m.real) + co * (h.imaginary - m.imaginary);
}

#if defined(__SSE2__)
// Two phases' remainders of a turn, in double, as in the scalar sweep of ComputeOceanWaves. That sweep's
// steps for a negative phase mirror those for its magnitude, so the remainder is worked out on the magnitude
// and given the phase's sign (a remainder of 0 too, as fmodf gives it). The quotient from a product with the
// turn's reciprocal may be one off where the division's would not, and the corrections that follow put
// either right with exact steps. Lanes at or beyond kFastTurnLimit (or NaN) count 0 and clear their bits in
// `inRange`.
inline __m128d RemainderOfTurn2(__m128d xd, int& inRange) {
    const __m128d signMask = _mm_set1_pd(-0.0);
    const __m128d limit = _mm_set1_pd(kFastTurnLimit);
    const __m128d turn = _mm_set1_pd(static_cast<double>(kTwoPi));
    const __m128d perTurn = _mm_set1_pd(1.0 / static_cast<double>(kTwoPi));
    const __m128d magnitude = _mm_andnot_pd(signMask, xd);
    const __m128d in = _mm_cmplt_pd(magnitude, limit);
    inRange &= _mm_movemask_pd(in);
    const __m128d a = _mm_and_pd(in, magnitude);
    const __m128d quotient = _mm_cvtepi32_pd(_mm_cvttpd_epi32(_mm_mul_pd(a, perTurn)));
    __m128d r = _mm_sub_pd(a, _mm_mul_pd(quotient, turn));
    r = _mm_add_pd(r, _mm_and_pd(_mm_cmplt_pd(r, _mm_setzero_pd()), turn));
    r = _mm_sub_pd(r, _mm_and_pd(_mm_cmpge_pd(r, turn), turn));
    return _mm_xor_pd(r, _mm_and_pd(signMask, xd));
}

// FastSin on four lanes, each step in the same order.
inline __m128 FastSin4(__m128 x) {
    const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    const __m128 y = _mm_add_ps(_mm_mul_ps(x, _mm_set1_ps(1.2732395f)),
                                _mm_mul_ps(_mm_mul_ps(x, _mm_set1_ps(-0.4052847f)), _mm_and_ps(x, absMask)));
    return _mm_add_ps(y, _mm_mul_ps(_mm_sub_ps(_mm_mul_ps(_mm_and_ps(y, absMask), y), y), _mm_set1_ps(0.225f)));
}

// Where the mask is set, a; elsewhere b.
inline __m128 Select4(__m128 mask, __m128 a, __m128 b) {
    return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
}

// The spectrum at the wave time over the first cells, four at a time, the same floats as the scalar sweep in
// ComputeOceanWaves (RemainderOfTurn2, then WaveSpectrumCell), from cell `first` on. Clears `inRange` when a
// phase needs fmodf. Returns the number of cells done, those before `first` included.
uint32_t WaveSpectrum4(float t, const float* frequencies, const Complex* h0, uint32_t first, uint32_t cells,
                       Complex* spectrum, bool& inRange) {
    const __m128 time = _mm_set1_ps(t);
    const __m128 pi = _mm_set1_ps(kPi);
    const __m128 minusPi = _mm_set1_ps(-kPi);
    const __m128 twoPi = _mm_set1_ps(kTwoPi);
    const __m128 halfPi = _mm_set1_ps(kHalfPi);
    const float* initial = &h0->real;
    float* out = &spectrum->real;
    const uint32_t last = cells - 1;
    int lanes = 3;
    uint32_t i = first;
    for (; i + 4 <= cells; i += 4) {
        const __m128 x = _mm_mul_ps(time, _mm_loadu_ps(frequencies + i));
        const __m128d low = RemainderOfTurn2(_mm_cvtps_pd(x), lanes);
        const __m128d high = RemainderOfTurn2(_mm_cvtps_pd(_mm_movehl_ps(x, x)), lanes);
        __m128 theta = _mm_movelh_ps(_mm_cvtpd_ps(low), _mm_cvtpd_ps(high));

        theta = Select4(_mm_cmplt_ps(theta, minusPi), _mm_add_ps(theta, twoPi),
                        Select4(_mm_cmpgt_ps(theta, pi), _mm_sub_ps(theta, twoPi), theta));
        __m128 phi = _mm_add_ps(theta, halfPi);
        phi = Select4(_mm_cmpgt_ps(phi, pi), _mm_sub_ps(phi, twoPi), phi);
        const __m128 s = FastSin4(theta);
        const __m128 co = FastSin4(phi);

        const __m128 a = _mm_loadu_ps(initial + 2 * static_cast<size_t>(i));
        const __m128 b = _mm_loadu_ps(initial + 2 * static_cast<size_t>(i) + 4);
        const __m128 hr = _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
        const __m128 hi = _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
        // The mirrored cells last - i .. last - i - 3, read from the lowest up and turned round.
        const size_t mirror = 2 * static_cast<size_t>(last - i - 3);
        const __m128 c = _mm_loadu_ps(initial + mirror);
        const __m128 d = _mm_loadu_ps(initial + mirror + 4);
        const __m128 mr = _mm_shuffle_ps(d, c, _MM_SHUFFLE(0, 2, 0, 2));
        const __m128 mi = _mm_shuffle_ps(d, c, _MM_SHUFFLE(1, 3, 1, 3));

        const __m128 outReal = _mm_sub_ps(_mm_mul_ps(co, _mm_add_ps(hr, mr)), _mm_mul_ps(s, _mm_add_ps(hi, mi)));
        const __m128 outImaginary =
            _mm_add_ps(_mm_mul_ps(s, _mm_sub_ps(hr, mr)), _mm_mul_ps(co, _mm_sub_ps(hi, mi)));
        _mm_storeu_ps(out + 2 * static_cast<size_t>(i), _mm_unpacklo_ps(outReal, outImaginary));
        _mm_storeu_ps(out + 2 * static_cast<size_t>(i) + 4, _mm_unpackhi_ps(outReal, outImaginary));
    }
    if (lanes != 3) inRange = false;
    return i;
}

// The slope spectra along x and z from the spectrum, four cells at a time, the same floats as the scalar loop
// in ComputeOceanWaves: k times the conjugate of the cell, k along x from the row and along z from the
// column. False, with nothing written, unless the side is a multiple of 4.
bool SlopeSpectra4(const Complex* spectrum, uint32_t n, float step, float half, Complex* slopeX, Complex* slopeZ) {
    if (n % 4 != 0) return false;
    const __m128 conjugate = _mm_castsi128_ps(_mm_set_epi32(static_cast<int32_t>(0x80000000u), 0,
                                                            static_cast<int32_t>(0x80000000u), 0));
    const __m128 steps = _mm_set1_ps(step);
    const __m128 halves = _mm_set1_ps(half);
    const float* in = &spectrum->real;
    float* outX = &slopeX->real;
    float* outZ = &slopeZ->real;
    for (uint32_t r = 0; r < n; ++r) {
        const __m128 kx = _mm_set1_ps((static_cast<float>(r) - half) * step);
        for (uint32_t c = 0; c < n; c += 4) {
            const __m128 columns = _mm_cvtepi32_ps(_mm_add_epi32(_mm_set1_epi32(static_cast<int32_t>(c)),
                                                                 _mm_set_epi32(3, 2, 1, 0)));
            const __m128 kz = _mm_mul_ps(_mm_sub_ps(columns, halves), steps);
            const size_t at = 2 * (static_cast<size_t>(r) * n + c);
            const __m128 low = _mm_xor_ps(_mm_loadu_ps(in + at), conjugate);
            const __m128 high = _mm_xor_ps(_mm_loadu_ps(in + at + 4), conjugate);
            _mm_storeu_ps(outX + at, _mm_mul_ps(kx, low));
            _mm_storeu_ps(outX + at + 4, _mm_mul_ps(kx, high));
            _mm_storeu_ps(outZ + at, _mm_mul_ps(_mm_unpacklo_ps(kz, kz), low));
            _mm_storeu_ps(outZ + at + 4, _mm_mul_ps(_mm_unpackhi_ps(kz, kz), high));
        }
    }
    return true;
}

// The normal-map texels of the first cells, four at a time, the same bytes as the scalar loop in
// ComputeOceanWaves: z and x slopes over the length of (sx, 1, sz), then 1 over it, each * 127 + 128 and cut
// to a byte; a length that is not finite (or nearly 0) gives 128 for the third byte and 0 for the inverse.
// The square root is the correctly rounded instruction, as sqrtf gives. Returns the number of cells done.
uint32_t NormalMapTexels4(const float* slopeX, const float* slopeZ, uint32_t cells, uint8_t* texels) {
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 tiny = _mm_set1_ps(1e-10f);
    const __m128 infinity = _mm_set1_ps(INFINITY);
    const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    const __m128 scale = _mm_set1_ps(127.0f);
    const __m128 offset = _mm_set1_ps(128.0f);
    const __m128i middle = _mm_set1_epi32(128);
    const __m128i byteMask = _mm_set1_epi32(0xFF);
    const __m128i alpha = _mm_set1_epi32(static_cast<int32_t>(0xFF000000u));
    uint32_t i = 0;
    for (; i + 4 <= cells; i += 4) {
        const __m128 sx = _mm_loadu_ps(slopeX + i);
        const __m128 sz = _mm_loadu_ps(slopeZ + i);
        const __m128 q = _mm_add_ps(_mm_add_ps(_mm_mul_ps(sx, sx), _mm_mul_ps(sz, sz)), one);
        // q > 1e-10 and finite; both false for NaN.
        const __m128 valid = _mm_and_ps(_mm_cmpgt_ps(q, tiny), _mm_cmplt_ps(_mm_and_ps(q, absMask), infinity));
        const __m128 inv = _mm_and_ps(valid, _mm_div_ps(one, _mm_sqrt_ps(q)));
        const __m128i blue = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(inv, scale), offset));
        const __m128i third = _mm_or_si128(_mm_and_si128(_mm_castps_si128(valid), blue),
                                           _mm_andnot_si128(_mm_castps_si128(valid), middle));
        const __m128i first = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(_mm_mul_ps(sz, inv), scale), offset));
        const __m128i second = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(_mm_mul_ps(sx, inv), scale), offset));
        __m128i texel = _mm_and_si128(first, byteMask);
        texel = _mm_or_si128(texel, _mm_slli_epi32(_mm_and_si128(second, byteMask), 8));
        texel = _mm_or_si128(texel, _mm_slli_epi32(_mm_and_si128(third, byteMask), 16));
        texel = _mm_or_si128(texel, alpha);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(texels + static_cast<size_t>(i) * 4), texel);
    }
    return i;
}
#endif

#if defined(Q3V_OCEAN_WIDE_VECTORS)
// Processors with 256-bit vectors (no fused multiply-add, so the floats stay the same).
bool HasWideVectors() {
    static const bool s_avx = __builtin_cpu_supports("avx");
    return s_avx;
}

// RemainderOfTurn2 on four lanes.
__attribute__((target("avx"))) inline __m256d RemainderOfTurn4(__m256d xd, int& inRange) {
    const __m256d signMask = _mm256_set1_pd(-0.0);
    const __m256d limit = _mm256_set1_pd(kFastTurnLimit);
    const __m256d turn = _mm256_set1_pd(static_cast<double>(kTwoPi));
    const __m256d perTurn = _mm256_set1_pd(1.0 / static_cast<double>(kTwoPi));
    const __m256d magnitude = _mm256_andnot_pd(signMask, xd);
    const __m256d in = _mm256_cmp_pd(magnitude, limit, _CMP_LT_OS);
    inRange &= _mm256_movemask_pd(in);
    const __m256d a = _mm256_and_pd(in, magnitude);
    const __m256d quotient = _mm256_cvtepi32_pd(_mm256_cvttpd_epi32(_mm256_mul_pd(a, perTurn)));
    __m256d r = _mm256_sub_pd(a, _mm256_mul_pd(quotient, turn));
    r = _mm256_add_pd(r, _mm256_and_pd(_mm256_cmp_pd(r, _mm256_setzero_pd(), _CMP_LT_OS), turn));
    r = _mm256_sub_pd(r, _mm256_and_pd(_mm256_cmp_pd(r, turn, _CMP_GE_OS), turn));
    return _mm256_xor_pd(r, _mm256_and_pd(signMask, xd));
}

// FastSin4 on eight lanes.
__attribute__((target("avx"))) inline __m256 FastSin8(__m256 x) {
    const __m256 absMask = _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF));
    const __m256 y =
        _mm256_add_ps(_mm256_mul_ps(x, _mm256_set1_ps(1.2732395f)),
                      _mm256_mul_ps(_mm256_mul_ps(x, _mm256_set1_ps(-0.4052847f)), _mm256_and_ps(x, absMask)));
    return _mm256_add_ps(
        y, _mm256_mul_ps(_mm256_sub_ps(_mm256_mul_ps(_mm256_and_ps(y, absMask), y), y), _mm256_set1_ps(0.225f)));
}

// Where the mask is set, a; elsewhere b. (Bit operations: a blend is not kept as one instruction here.)
__attribute__((target("avx"))) inline __m256 Select8(__m256 mask, __m256 a, __m256 b) {
    return _mm256_or_ps(_mm256_and_ps(mask, a), _mm256_andnot_ps(mask, b));
}

// Two 128-bit halves in one register: `low` in the lower lanes.
__attribute__((target("avx"))) inline __m256 Halves(const float* low, const float* high) {
    return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(low)), _mm_loadu_ps(high), 1);
}

// WaveSpectrum4 eight cells at a time, the same floats. The complex cells are loaded two to a 128-bit half so
// that the real and imaginary parts come apart in order within each half.
__attribute__((target("avx"))) uint32_t WaveSpectrum8(float t, const float* frequencies, const Complex* h0,
                                                     uint32_t cells, Complex* spectrum, bool& inRange) {
    const __m256 time = _mm256_set1_ps(t);
    const __m256 pi = _mm256_set1_ps(kPi);
    const __m256 minusPi = _mm256_set1_ps(-kPi);
    const __m256 twoPi = _mm256_set1_ps(kTwoPi);
    const __m256 halfPi = _mm256_set1_ps(kHalfPi);
    const float* initial = &h0->real;
    float* out = &spectrum->real;
    const uint32_t last = cells - 1;
    int lanes = 15;
    uint32_t i = 0;
    for (; i + 8 <= cells; i += 8) {
        const __m256 x = _mm256_mul_ps(time, _mm256_loadu_ps(frequencies + i));
        const __m256d low = RemainderOfTurn4(_mm256_cvtps_pd(_mm256_castps256_ps128(x)), lanes);
        const __m256d high = RemainderOfTurn4(_mm256_cvtps_pd(_mm256_extractf128_ps(x, 1)), lanes);
        __m256 theta =
            _mm256_insertf128_ps(_mm256_castps128_ps256(_mm256_cvtpd_ps(low)), _mm256_cvtpd_ps(high), 1);

        theta = Select8(_mm256_cmp_ps(theta, minusPi, _CMP_LT_OS), _mm256_add_ps(theta, twoPi),
                        Select8(_mm256_cmp_ps(theta, pi, _CMP_GT_OS), _mm256_sub_ps(theta, twoPi), theta));
        __m256 phi = _mm256_add_ps(theta, halfPi);
        phi = Select8(_mm256_cmp_ps(phi, pi, _CMP_GT_OS), _mm256_sub_ps(phi, twoPi), phi);
        const __m256 s = FastSin8(theta);
        const __m256 co = FastSin8(phi);

        // Cells i .. i + 3 in the lower half, i + 4 .. i + 7 in the upper.
        const float* h = initial + 2 * static_cast<size_t>(i);
        const __m256 a = Halves(h, h + 8);
        const __m256 b = Halves(h + 4, h + 12);
        const __m256 hr = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
        const __m256 hi = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
        // The mirrored cells last - i .. last - i - 7 (m + 7 down to m), turned round in the same halves.
        const float* m = initial + 2 * static_cast<size_t>(last - i - 7);
        const __m256 c = Halves(m + 8, m);
        const __m256 d = Halves(m + 12, m + 4);
        const __m256 mr = _mm256_shuffle_ps(d, c, _MM_SHUFFLE(0, 2, 0, 2));
        const __m256 mi = _mm256_shuffle_ps(d, c, _MM_SHUFFLE(1, 3, 1, 3));

        const __m256 outReal =
            _mm256_sub_ps(_mm256_mul_ps(co, _mm256_add_ps(hr, mr)), _mm256_mul_ps(s, _mm256_add_ps(hi, mi)));
        const __m256 outImaginary =
            _mm256_add_ps(_mm256_mul_ps(s, _mm256_sub_ps(hr, mr)), _mm256_mul_ps(co, _mm256_sub_ps(hi, mi)));
        const __m256 first = _mm256_unpacklo_ps(outReal, outImaginary);
        const __m256 second = _mm256_unpackhi_ps(outReal, outImaginary);
        float* o = out + 2 * static_cast<size_t>(i);
        _mm256_storeu_ps(o, _mm256_permute2f128_ps(first, second, 0x20));
        _mm256_storeu_ps(o + 8, _mm256_permute2f128_ps(first, second, 0x31));
    }
    if (lanes != 15) inRange = false;
    return i;
}

// NormalMapTexels4 eight cells at a time, the same bytes (the integer steps on 128-bit halves).
__attribute__((target("avx"))) uint32_t NormalMapTexels8(const float* slopeX, const float* slopeZ, uint32_t cells,
                                                         uint8_t* texels) {
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256 tiny = _mm256_set1_ps(1e-10f);
    const __m256 infinity = _mm256_set1_ps(INFINITY);
    const __m256 absMask = _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF));
    const __m256 scale = _mm256_set1_ps(127.0f);
    const __m256 offset = _mm256_set1_ps(128.0f);
    const __m256 middle = _mm256_castsi256_ps(_mm256_set1_epi32(128));
    const __m128i byteMask = _mm_set1_epi32(0xFF);
    const __m128i alpha = _mm_set1_epi32(static_cast<int32_t>(0xFF000000u));
    uint32_t i = 0;
    for (; i + 8 <= cells; i += 8) {
        const __m256 sx = _mm256_loadu_ps(slopeX + i);
        const __m256 sz = _mm256_loadu_ps(slopeZ + i);
        const __m256 q = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(sx, sx), _mm256_mul_ps(sz, sz)), one);
        const __m256 valid = _mm256_and_ps(_mm256_cmp_ps(q, tiny, _CMP_GT_OS),
                                           _mm256_cmp_ps(_mm256_and_ps(q, absMask), infinity, _CMP_LT_OS));
        const __m256 inv = _mm256_and_ps(valid, _mm256_div_ps(one, _mm256_sqrt_ps(q)));
        const __m256 blue = _mm256_castsi256_ps(_mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(inv, scale), offset)));
        const __m256i third = _mm256_castps_si256(Select8(valid, blue, middle));
        const __m256i first =
            _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(_mm256_mul_ps(sz, inv), scale), offset));
        const __m256i second =
            _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(_mm256_mul_ps(sx, inv), scale), offset));
        for (int half = 0; half < 2; ++half) {
            const __m128i f = half == 0 ? _mm256_castsi256_si128(first) : _mm256_extractf128_si256(first, 1);
            const __m128i s = half == 0 ? _mm256_castsi256_si128(second) : _mm256_extractf128_si256(second, 1);
            const __m128i h = half == 0 ? _mm256_castsi256_si128(third) : _mm256_extractf128_si256(third, 1);
            __m128i texel = _mm_and_si128(f, byteMask);
            texel = _mm_or_si128(texel, _mm_slli_epi32(_mm_and_si128(s, byteMask), 8));
            texel = _mm_or_si128(texel, _mm_slli_epi32(_mm_and_si128(h, byteMask), 16));
            texel = _mm_or_si128(texel, alpha);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(texels + (static_cast<size_t>(i) + 4 * half) * 4), texel);
        }
    }
    return i;
}
#else
bool HasWideVectors() { return false; }
uint32_t WaveSpectrum8(float, const float*, const Complex*, uint32_t, Complex*, bool&) { return 0; }
uint32_t NormalMapTexels8(const float*, const float*, uint32_t, uint8_t*) { return 0; }
#endif

#if !defined(__SSE2__)
uint32_t WaveSpectrum4(float, const float*, const Complex*, uint32_t first, uint32_t, Complex*, bool&) {
    return first;
}
bool SlopeSpectra4(const Complex*, uint32_t, float, float, Complex*, Complex*) { return false; }
uint32_t NormalMapTexels4(const float*, const float*, uint32_t, uint8_t*) { return 0; }
#endif

// Bytes of N x N elements of the given size, or 0 when the block is too large for the allocator.
uint32_t GridBytes(uint32_t n, uint64_t elementBytes) {
    const uint64_t bytes = static_cast<uint64_t>(n) * n * elementBytes;
    return bytes == 0 || bytes > kMaxBlockBytes ? 0u : static_cast<uint32_t>(bytes);
}

// What an ocean of N x N vertices costs: its memory and the cells one frame's wave job and vertex update visit.
struct OceanCost {
    uint64_t bytes;
    uint64_t cellsPerFrame;
};

OceanCost CostOfOcean(uint32_t n, bool programs, uint8_t vertexStride) {
    const uint64_t cells = static_cast<uint64_t>(n) * n;
    const uint64_t complexGrids = programs ? 4 : 2;  // spectra (initial, current), slopes along x and z
    const uint64_t transforms = programs ? 3 : 1;      // each keeps a real and an imaginary grid of floats
    const uint64_t indexBytes = cells > 65535 ? 4 : 2;
    OceanCost cost;
    cost.bytes = cells * (complexGrids * sizeof(IFFTransform::Complex) + sizeof(float) + transforms * 8 +
                          (programs ? 8 : 0) + vertexStride) +
                 static_cast<uint64_t>(n - 1) * (n - 1) * 6 * indexBytes;
    // The spectrum update, each transform's passes over the grid (a log2 N factor), the normal map and the mesh.
    uint64_t passes = 0;
    for (uint32_t s = n; s > 1; s >>= 1) ++passes;
    cost.cellsPerFrame = cells * (1 + transforms * (1 + passes) + (programs ? 1 : 0) + 1);
    return cost;
}

template <typename T>
T* AllocateBlock(uint32_t bytes) {
    if (bytes == 0) return nullptr;
    return static_cast<T*>(Memory::Alloc(bytes, kMemoryTagOcean, __FILE__, __LINE__));
}

template <typename T>
void FreeBlock(T*& block, uint32_t bytes) {
    if (block != nullptr) Memory::Free(block, bytes, kMemoryTagOcean);
    block = nullptr;
}

IFFTransform* CreateTransform(int32_t n) {
    IFFTransform* transform = Memory::New<IFFTransform>(kMemoryTagOcean);
    if (transform == nullptr) return nullptr;
    if (!transform->Init(n)) {
        Memory::Delete(kMemoryTagOcean, transform);
        return nullptr;
    }
    return transform;
}

void DestroyTransform(IFFTransform*& transform) {
    Memory::Delete(kMemoryTagOcean, transform);
    transform = nullptr;
}

// One standard normal value by the polar method over the process's rand().
float OceanGaussianRandom() {
    float u1, u2, s;
    do {
        u1 = 2.0f * static_cast<float>(rand()) * 4.656612873e-10f - 1.0f;
        u2 = 2.0f * static_cast<float>(rand()) * 4.656612873e-10f - 1.0f;
        s = u1 * u1 + u2 * u2;
    } while (s >= 1.0f || s == 0.0f);
    return u1 * sqrtf(-2.0f * logf(s) / s);
}

// Phillips spectrum of the wave vector k under the wind: 0 for |k| < 0.1 or no wind.
float OceanPhillipsSpectrum(float kx, float kz, const Vector2& wind, float exponent, float factor) {
    const float k = sqrtf(kx * kx + kz * kz);
    const float v = sqrtf(wind.x * wind.x + wind.y * wind.y);
    if (k < 0.1f || !(v > 1e-6f) || !std::isfinite(v)) return 0.0f;
    const float l = v * v / kGravity;
    const float kl = k * l;
    const float alignment = -(kx * wind.x + kz * wind.y) / (k * v);
    return factor * expf(-1.0f / (kl * kl)) / (k * k * k * k) * powf(alignment, exponent);
}

bool UsesPrograms(const GFXDevice* device) {
    return device != nullptr && device->UsesVertexPrograms() && device->UsesFragmentPrograms();
}

// The mesh's vertices: normals for the programs, colours without them.
uint8_t OceanVertexFormat(bool programs) {
    return programs ? kGFXVertexFormatPositionNormalTexCoord : kGFXVertexFormatPositionColorTexCoord;
}

GFXVertexBuffer* OceanVertexBuffer(const GFXMeshInstance* instance) {
    GFXMesh* mesh = instance != nullptr ? instance->GetMesh() : nullptr;
    GFXMeshSubset* subset = mesh != nullptr ? mesh->GetSubset(0) : nullptr;
    return subset != nullptr ? subset->GetVertexBuffer() : nullptr;
}

Vector3 ReadVector(const uint8_t* vertex, uint8_t offset) {
    float v[3];
    memcpy(v, vertex + offset, sizeof(v));
    return Vector3(v[0], v[1], v[2]);
}

void WriteVector(uint8_t* vertex, uint8_t offset, const Vector3& value) {
    const float v[3] = {value.x, value.y, value.z};
    memcpy(vertex + offset, v, sizeof(v));
}

void WriteColor(uint8_t* vertex, uint8_t offset, uint32_t color) { memcpy(vertex + offset, &color, 4); }

// The unit vector of v, or zero when its squared length is at most 1e-10.
Vector3 NormalizedOrZero(const Vector3& v) {
    const float q = v.x * v.x + v.y * v.y + v.z * v.z;
    if (q <= 1e-10f) return Vector3(0.0f, 0.0f, 0.0f);
    const float inv = 1.0f / sqrtf(q);
    return Vector3(v.x * inv, v.y * inv, v.z * inv);
}

// The fold of the grid: the inner half spaced one unit, the outer rings two.
float Fold(float s, float e, float q) {
    if (fabsf(s) <= q) return e;
    if (e > 0.0f) return 2.0f * e - q;
    if (e < 0.0f) return 2.0f * e + q;
    return 0.0f;
}

// Continuous vertex index (0..N-1) of an offset w (in units) from the grid centre: the fold inverted.
float UnfoldIndex(float w, float m, float q) {
    float s;
    if (fabsf(w) <= q) s = w;
    else if (w > 0.0f) s = (w + q) * 0.5f;
    else s = (w - q) * 0.5f;
    return s + m * 0.5f;
}

GFXRenderMap* CreateRenderMap512() {
    Resource* resource =
        Kernel::GetInstance()->GetResourceFactory()->CreateTemporaryResource(kResourceTypeRenderMap);
    GFXRenderMap* map = static_cast<GFXRenderMap*>(resource);
    if (map != nullptr) {
        map->SetDesiredWidth(512);
        map->SetDesiredHeight(512);
    }
    return map;
}

}  // namespace

struct Scene::OceanGrids {
    // The grid as created: the settings may be rewritten (a file section, scripts) while the ocean stands.
    uint32_t size = 0;  // N
    float unitSize = 1.0f;
    float wavesTiling = 4.0f;
    float time = 0.0f;  // the wave time the next job computes
    IFFTransform* heightTransform = nullptr;
    IFFTransform* slopeXTransform = nullptr;
    IFFTransform* slopeZTransform = nullptr;
    Complex* initialSpectrum = nullptr;
    Complex* spectrum = nullptr;
    float* angularFrequencies = nullptr;
    Complex* slopeXSpectrum = nullptr;
    Complex* slopeZSpectrum = nullptr;
    uint8_t* normalMapPixels = nullptr;
    GFXTexture* normalMapTexture = nullptr;

    uint32_t ComplexBytes() const { return GridBytes(size, sizeof(Complex)); }
    uint32_t PixelBytes() const { return GridBytes(size, 8); }

    void FreeNormalMap() {
        DestroyTransform(slopeXTransform);
        DestroyTransform(slopeZTransform);
        FreeBlock(slopeXSpectrum, ComplexBytes());
        FreeBlock(slopeZSpectrum, ComplexBytes());
        FreeBlock(normalMapPixels, PixelBytes());
        if (normalMapTexture != nullptr) normalMapTexture->Release();
        normalMapTexture = nullptr;
    }
    void FreeAll() {
        DestroyTransform(heightTransform);
        FreeBlock(initialSpectrum, ComplexBytes());
        FreeBlock(spectrum, ComplexBytes());
        FreeBlock(angularFrequencies, GridBytes(size, sizeof(float)));
        FreeNormalMap();
    }
};

// --- Creation and destruction ---

void Scene::FreeOcean(bool keepFoamMap) {
    Memory::Delete(kMemoryTagOcean, m_oceanMesh);
    m_oceanMesh = nullptr;
    if (m_oceanGrids != nullptr) {
        m_oceanGrids->FreeAll();
        Memory::Delete(kMemoryTagOcean, m_oceanGrids);
        m_oceanGrids = nullptr;
    }
    if (m_oceanReflector != nullptr) m_oceanReflector->Release();
    m_oceanReflector = nullptr;
    if (!keepFoamMap) SetOceanFoamMap(nullptr);
}

void Scene::DestroyOcean(bool keepFoamMap) {
    while (IsOceanUpdatePending()) usleep(1000);
    FreeOcean(keepFoamMap);
}

bool Scene::CreateOcean(uint16_t gridSize, float unitSize, float wavesTiling) {
    while (IsOceanUpdatePending()) usleep(1000);

    // The ocean there was goes first (its foam map stays): a refused one leaves the scene without ocean. A grid
    // of one vertex is refused though a power of two: it has no cell to draw or to hold a queried point, its
    // index buffer would be empty (its lock fails, which would leave the vertex unwritten) and its texture
    // coordinates would divide by its zero cells a side. Sizes and tilings that are not finite and positive give
    // no surface.
    FreeOcean(true);
    const uint32_t n = gridSize;
    if (n < 2 || (n & (n - 1)) != 0) return false;
    if (!(unitSize > 0.0f) || !std::isfinite(unitSize) || !(wavesTiling > 0.0f) || !std::isfinite(wavesTiling)) {
        Log::Warning(kLogCategoryNone, "Invalid ocean unit size or waves tiling");
        return false;
    }
    GFXDevice* device = Kernel::GetInstance()->GetGraphicDevice();
    const bool programs = UsesPrograms(device);
    // The whole ocean is weighed before anything is made.
    if (n > kMaxOceanGridSize) {
        Log::WarningF(kLogCategoryNone, "Ocean grid size %u refused: the largest is %u", n, kMaxOceanGridSize);
        return false;
    }
    const OceanCost cost = CostOfOcean(n, programs, GFXVertexBuffer::GetFormatStride(OceanVertexFormat(programs)));
    if (cost.bytes > kOceanMemoryBudget || cost.cellsPerFrame > kOceanCellsPerFrameBudget) {
        Log::WarningF(kLogCategoryNone,
                      "Ocean grid size %u refused: %llu bytes and %llu cells a frame exceed the budget", n,
                      static_cast<unsigned long long>(cost.bytes),
                      static_cast<unsigned long long>(cost.cellsPerFrame));
        return false;
    }
    m_oceanUpdatePending.store(0, std::memory_order_release);
    m_ocean.gridSize = gridSize;
    m_ocean.unitSize = unitSize;
    m_ocean.wavesTiling = wavesTiling;

    const bool useRefractionMap =
        programs && ((m_ocean.flags & 0x2) == 0 || device->GetCaps().hasDepthTextures == 0);

    m_oceanGrids = Memory::New<OceanGrids>(kMemoryTagOcean);
    if (m_oceanGrids == nullptr) return false;
    OceanGrids& grids = *m_oceanGrids;
    grids.size = n;
    grids.unitSize = unitSize;
    grids.wavesTiling = wavesTiling;
    const uint32_t complexBytes = grids.ComplexBytes();
    grids.heightTransform = CreateTransform(static_cast<int32_t>(n));
    grids.initialSpectrum = AllocateBlock<Complex>(complexBytes);
    grids.spectrum = AllocateBlock<Complex>(complexBytes);
    grids.angularFrequencies = AllocateBlock<float>(GridBytes(n, sizeof(float)));
    if (grids.heightTransform == nullptr || grids.initialSpectrum == nullptr || grids.spectrum == nullptr ||
        grids.angularFrequencies == nullptr) {
        Log::Warning(kLogCategoryNone, "Not enough memory to create the ocean");
        FreeOcean(true);
        return false;
    }

    const float step = kTwoPi / wavesTiling;
    const float half = static_cast<float>(n) * 0.5f;
    const Vector2 wind = m_ocean.wind;
    for (uint32_t r = 0; r < n; ++r) {
        for (uint32_t c = 0; c < n; ++c) {
            const float kx = (static_cast<float>(r) - half) * step;
            const float kz = (static_cast<float>(c) - half) * step;
            const float k = sqrtf(kx * kx + kz * kz);
            const float a = sqrtf(OceanPhillipsSpectrum(kx, kz, wind, 2.0f, 1.0f) * 0.5f);
            const float g1 = OceanGaussianRandom();
            const float g2 = OceanGaussianRandom();
            const uint32_t i = r * n + c;
            grids.initialSpectrum[i].real = g2 * a;
            grids.initialSpectrum[i].imaginary = g1 * a;
            grids.angularFrequencies[i] = sqrtf(kGravity * k);
        }
    }

    CreateOceanMesh(programs);
    if (m_oceanGrids == nullptr) return false;  // the mesh could not take its subset
    CreateOceanReflector(useRefractionMap);

    // The normal map of the small waves, with programs only.
    if (programs) {
        grids.normalMapTexture = static_cast<GFXTexture*>(
            Kernel::GetInstance()->GetResourceFactory()->CreateTemporaryResource(kResourceTypeTexture));
        grids.slopeXTransform = CreateTransform(static_cast<int32_t>(n));
        grids.slopeZTransform = CreateTransform(static_cast<int32_t>(n));
        grids.slopeXSpectrum = AllocateBlock<Complex>(complexBytes);
        grids.slopeZSpectrum = AllocateBlock<Complex>(complexBytes);
        grids.normalMapPixels = AllocateBlock<uint8_t>(grids.PixelBytes());
        if (grids.normalMapTexture == nullptr || grids.slopeXTransform == nullptr ||
            grids.slopeZTransform == nullptr || grids.slopeXSpectrum == nullptr || grids.slopeZSpectrum == nullptr ||
            grids.normalMapPixels == nullptr) {
            grids.FreeNormalMap();
        } else {
            memset(grids.normalMapPixels, 255, grids.PixelBytes());
        }
    }

    grids.time = m_ocean.time;
    ComputeOceanWaves();
    m_oceanUpdatePending.store(0, std::memory_order_release);

    if (grids.normalMapPixels != nullptr) {
        uint8_t levels = 1;
        for (uint32_t s = n; s >= 2; s >>= 1) ++levels;
        grids.normalMapTexture->Create(static_cast<uint16_t>(n), static_cast<uint16_t>(n), 1, 1, 0, 0,
                                       grids.normalMapPixels, kGFXTextureFormatRGBA8, levels);
    }
    return m_oceanMesh != nullptr;
}

void Scene::CreateOceanMesh(bool programs) {
    Kernel* kernel = Kernel::GetInstance();
    GFXMesh* mesh = static_cast<GFXMesh*>(kernel->GetResourceFactory()->CreateTemporaryResource(kResourceTypeMesh));
    if (mesh == nullptr) return;
    m_oceanMesh = Memory::New<GFXMeshInstance>(kMemoryTagOcean);
    if (m_oceanMesh == nullptr) {
        mesh->Release();
        return;
    }
    GFXMeshSubset* subset = mesh->AddSubset();
    if (subset == nullptr) {
        mesh->Release();
        FreeOcean(true);
        return;
    }

    const uint32_t n = m_ocean.gridSize;
    const uint32_t vertexCount = n * n;
    const uint32_t indexCount = (n - 1) * (n - 1) * 6;
    const uint8_t indexSize = vertexCount <= 65535 ? 2 : 4;
    GFXVertexBuffer* vertices = nullptr;
    GFXIndexBuffer* indices = nullptr;
    if (!GFXVertexBuffer::Create(OceanVertexFormat(programs), kGFXBufferUsageDynamic, 0, vertexCount, &vertices) ||
        !GFXIndexBuffer::Create(indexSize, kGFXBufferUsageStatic, 0, indexCount, &indices)) {
        if (vertices != nullptr) vertices->Release();
        mesh->Release();
        return;
    }

    const float m = static_cast<float>(n - 1);
    const float q = m * 0.25f;
    const float u = m_ocean.unitSize;
    if (vertices->Lock(kLockModeWrite, 0, 0, 0) && indices->Lock(kLockModeWrite, 0, 0, 0)) {
        uint8_t* out = vertices->GetLockPointer();
        const uint8_t stride = vertices->GetStride();
        const uint8_t position = vertices->GetComponentOffset(kGFXVertexPosition);
        const uint8_t normal = vertices->GetComponentOffset(kGFXVertexNormal);
        const uint8_t color = vertices->GetComponentOffset(kGFXVertexColor);
        const uint8_t texCoord = vertices->GetComponentOffset(kGFXVertexTexCoord0);
        for (uint32_t r = 0; r < n; ++r) {
            const float sr = static_cast<float>(r) - m * 0.5f;
            const float er = r == 0 ? -10000.0f : (r == n - 1 ? 10000.0f : sr);
            for (uint32_t c = 0; c < n; ++c) {
                const float sc = static_cast<float>(c) - m * 0.5f;
                const float ec = c == 0 ? -10000.0f : (c == n - 1 ? 10000.0f : sc);
                uint8_t* vertex = out + static_cast<size_t>(r * n + c) * stride;
                WriteVector(vertex, position, Vector3(Fold(sr, er, q) * u, 0.0f, Fold(sc, ec, q) * u));
                const float uv[2] = {ec / m, er / m};
                memcpy(vertex + texCoord, uv, sizeof(uv));
                if (programs) WriteVector(vertex, normal, Vector3(0.0f, 1.0f, 0.0f));
                else WriteColor(vertex, color, 0xFFFFFFFFu);
            }
        }
        uint8_t* index = indices->GetLockPointer();
        for (uint32_t c = 0; c + 1 < n; ++c) {
            for (uint32_t r = 0; r + 1 < n; ++r) {
                const uint32_t a = r * n + c;
                const uint32_t triangles[6] = {a, a + 1, a + n + 1, a + n + 1, a + n, a};
                for (uint32_t value : triangles) {
                    if (indexSize == 2) {
                        const uint16_t v16 = static_cast<uint16_t>(value);
                        memcpy(index, &v16, 2);
                    } else {
                        memcpy(index, &value, 4);
                    }
                    index += indexSize;
                }
            }
        }
    }
    if (indices->GetLockMode() != kLockModeNone) indices->Unlock();
    if (vertices->GetLockMode() != kLockModeNone) vertices->Unlock();
    subset->SetVertexBuffer(vertices);
    subset->SetIndexBuffer(indices);
    m_oceanMesh->SetMesh(mesh);
    mesh->UpdateBoundingVolumes();
    indices->Release();
    vertices->Release();
    mesh->Release();
}

void Scene::CreateOceanReflector(bool useRefractionMap) {
    ObjectFactory* factory = Kernel::GetInstance()->GetObjectFactory();
    m_oceanReflector = factory != nullptr ? factory->CreateObject(kTypeReflector, 0) : nullptr;
    if (m_oceanReflector == nullptr) return;
    Transform& transform = m_oceanReflector->GetTransform();
    transform.SetTranslation(Vector3(0.0f, 0.0f, 0.0f), kParentSpace);
    Quaternion rotation;
    rotation.SetEulerAngles(-kHalfPi, 0.0f, 0.0f);
    transform.SetRotation(rotation, kParentSpace);
    transform.scale = Vector3(100000.0f, 100000.0f, 100000.0f);
    transform.flags |= kTransformFlagScale;
    transform.Invalidate();
    ObjectReflectorAttributes* reflector = m_oceanReflector->GetReflectorAttributes();
    if (reflector == nullptr) return;
    reflector->GetReflectionView().backgroundColor = m_ocean.surfaceColor;
    reflector->GetReflectionView().fogColor = m_ocean.underwaterFogColor;
    reflector->GetRefractionView().fogColor = m_ocean.underwaterFogColor;
    reflector->GetReflectionView().fogDensity = m_ocean.underwaterFogDensity;
    if (GFXRenderMap* map = CreateRenderMap512()) {
        reflector->SetReflectionRenderMap(map);
        map->Release();
    }
    if (useRefractionMap) {
        if (GFXRenderMap* map = CreateRenderMap512()) {
            reflector->SetRenderMap(map);
            map->Release();
        }
    }
}

// --- The wave job ---

void Scene::ComputeOceanWaves() {
    OceanGrids* grids = m_oceanGrids;
    if (grids == nullptr || grids->spectrum == nullptr) {
        m_oceanUpdatePending.store(0, std::memory_order_release);
        return;
    }
    const uint32_t n = grids->size;
    const float t = std::isfinite(grids->time) ? grids->time : 0.0f;
    const Complex* h0 = grids->initialSpectrum;
    Complex* spectrum = grids->spectrum;
    const float* frequencies = grids->angularFrequencies;
    const uint32_t last = n * n - 1;
    // Eight or four cells at a time, then the rest one by one; a phase too large for the fast remainder spoils
    // the sweep, which is then done again with RemainderOfTurn.
    bool allInRange = true;
    const uint32_t wideCells = HasWideVectors() ? WaveSpectrum8(t, frequencies, h0, n * n, spectrum, allInRange) : 0;
    const uint32_t vectorCells = WaveSpectrum4(t, frequencies, h0, wideCells, n * n, spectrum, allInRange);
    uint32_t outOfRange = allInRange ? 0u : 1u;
    for (uint32_t i = vectorCells; i <= last; ++i) {
        const float x = t * frequencies[i];
        const double xd = x;
        const bool inRange = std::fabs(xd) < kFastTurnLimit;
        outOfRange |= inRange ? 0u : 1u;
        const double xs = inRange ? xd : 0.0;
        const double turn = kTwoPi;
        const double quotient = static_cast<double>(static_cast<int32_t>(xs / turn));
        double r = xs - quotient * turn;
        const bool negative = xs < 0.0;
        r = !negative && r < 0.0 ? r + turn : r;
        r = !negative && r >= turn ? r - turn : r;
        r = negative && r > 0.0 ? r - turn : r;
        r = negative && r <= -turn ? r + turn : r;
        const float theta = r == 0.0 ? std::copysign(0.0f, x) : static_cast<float>(r);
        WaveSpectrumCell(theta, h0[i], h0[last - i], spectrum[i]);
    }
    if (outOfRange != 0) {
        for (uint32_t i = 0; i <= last; ++i) {
            WaveSpectrumCell(RemainderOfTurn(t * frequencies[i]), h0[i], h0[last - i], spectrum[i]);
        }
    }

    if (grids->heightTransform != nullptr && grids->heightTransform->SetInput(spectrum) &&
        grids->heightTransform->Compute()) {
        grids->heightTransform->Normalize(0.0f);
    }

    if (grids->normalMapPixels != nullptr && grids->slopeXSpectrum != nullptr && grids->slopeZSpectrum != nullptr &&
        grids->slopeXTransform != nullptr && grids->slopeZTransform != nullptr) {
        const float step = kTwoPi / static_cast<float>(n);
        const float half = static_cast<float>(n) * 0.5f;
        const bool vectorSlopes =
            SlopeSpectra4(spectrum, n, step, half, grids->slopeXSpectrum, grids->slopeZSpectrum);
        for (uint32_t r = 0; r < n && !vectorSlopes; ++r) {
            const float kx = (static_cast<float>(r) - half) * step;
            for (uint32_t c = 0; c < n; ++c) {
                const float kz = (static_cast<float>(c) - half) * step;
                const uint32_t i = r * n + c;
                const Complex& h = spectrum[i];
                grids->slopeXSpectrum[i] = Complex{kx * h.real, kx * -h.imaginary};
                grids->slopeZSpectrum[i] = Complex{kz * h.real, kz * -h.imaginary};
            }
        }
        if (grids->slopeXTransform->SetInput(grids->slopeXSpectrum) &&
            grids->slopeZTransform->SetInput(grids->slopeZSpectrum) && grids->slopeXTransform->Compute() &&
            grids->slopeZTransform->Compute()) {
            const float* slopeX = grids->slopeXTransform->GetReal();
            const float* slopeZ = grids->slopeZTransform->GetReal();
            uint8_t* texel = grids->normalMapPixels;
            const uint32_t wideCells = HasWideVectors() ? NormalMapTexels8(slopeX, slopeZ, n * n, texel) : 0;
            const uint32_t vectorCells =
                wideCells + NormalMapTexels4(slopeX + wideCells, slopeZ + wideCells, n * n - wideCells,
                                             texel + static_cast<size_t>(wideCells) * 4);
            texel += static_cast<size_t>(vectorCells) * 4;
            for (uint32_t i = vectorCells; i <= last; ++i, texel += 4) {
                const float sx = slopeX[i];
                const float sz = slopeZ[i];
                const float q = sx * sx + sz * sz + 1.0f;
                float inv = 0.0f;
                texel[2] = 128;
                if (q > 1e-10f && std::isfinite(q)) {
                    inv = 1.0f / sqrtf(q);
                    texel[2] = static_cast<uint8_t>(inv * 127.0f + 128.0f);
                }
                texel[0] = static_cast<uint8_t>(sz * inv * 127.0f + 128.0f);
                texel[1] = static_cast<uint8_t>(sx * inv * 127.0f + 128.0f);
                texel[3] = 255;
            }
            uint8_t* level = grids->normalMapPixels;
            for (uint32_t s = n; s >= 2; s >>= 1) {
                uint8_t* next = level + static_cast<size_t>(s) * s * 4;
                ImageUtils::ScaleImage(s, s, 4, level, s / 2, s / 2, next, s);
                level = next;
            }
        }
    }
    m_oceanUpdatePending.store(0, std::memory_order_release);
}

// --- The frame ---

void Scene::UpdateOcean(float frameTime) {
    GFXVertexBuffer* vertices = OceanVertexBuffer(m_oceanMesh);
    if (vertices == nullptr) return;
    Kernel* kernel = Kernel::GetInstance();
    GFXDevice* device = kernel->GetGraphicDevice();
    const bool programs = UsesPrograms(device);
    const bool bgra = device != nullptr && device->GetCaps().vertexColorsBGRA != 0;

    // The device's program use changed since creation: the ocean is built again for the other vertex format.
    if (programs != (vertices->GetComponentOffset(kGFXVertexNormal) != GFXVertexBuffer::kAbsentComponent)) {
        GFXTexture* foam = m_oceanFoamMap;
        if (foam != nullptr) foam->AddRef();
        const uint16_t size = static_cast<uint16_t>(m_oceanGrids->size);
        // Refused in the other format: no ocean rather than one the device cannot draw.
        if (CreateOcean(size, m_oceanGrids->unitSize, m_oceanGrids->wavesTiling)) {
            SetOceanFoamMap(foam);
            UpdateOcean(frameTime);
        }
        if (foam != nullptr) foam->Release();
        return;
    }

    if (m_activeCamera == nullptr) return;
    const Vector3 p = m_activeCamera->GetTransform().GetGlobalTranslation();

    if (m_oceanReflector != nullptr) {
        Transform& transform = m_oceanReflector->GetTransform();
        transform.SetTranslation(
            Vector3(m_ocean.position.x, m_ocean.position.y + m_ocean.reflectorBias, m_ocean.position.z), kParentSpace);
        Quaternion rotation;
        rotation.SetEulerAngles(p.y >= m_ocean.position.y ? -kHalfPi : kHalfPi, 0.0f, 0.0f);
        transform.SetRotation(rotation, kParentSpace);
        if (ObjectReflectorAttributes* reflector = m_oceanReflector->GetReflectorAttributes()) {
            const ObjectCameraAttributes* camera = m_activeCamera->GetCameraAttributes();
            if (camera != nullptr) reflector->GetReflectionView().farDistance = camera->GetFarDistance();
            reflector->SetReflectionPlaneBias(m_ocean.reflectedObjectsMaxSurfaceDistance);
        }
    }

    const float time = m_ocean.time + frameTime * m_ocean.wavesFrequency;
    if (std::isfinite(time)) m_ocean.time = time;
    if (IsOceanUpdatePending()) return;

    OceanGrids* grids = m_oceanGrids;
    const uint32_t n = grids->size;
    const float u = grids->unitSize;
    m_ocean.position.x = p.x - fmodf(p.x, 2.0f * u);
    m_ocean.position.z = p.z - fmodf(p.z, 2.0f * u);
    if (fabsf(m_ocean.wavesFrequency) < 1e-6f) return;

    if (grids->normalMapPixels != nullptr && grids->normalMapTexture != nullptr) {
        grids->normalMapTexture->Upload(grids->normalMapPixels, 0, 0, 0, 0, 0, 0, 0);
    }

    const float* heights = grids->heightTransform != nullptr ? grids->heightTransform->GetReal() : nullptr;
    if (heights != nullptr && fabsf(m_ocean.wavesAmplitude) >= 1e-6f &&
        vertices->Lock(kLockModeReadWrite, 0, 0, 0)) {
        uint8_t* data = vertices->GetLockPointer();
        const uint8_t stride = vertices->GetStride();
        const uint8_t position = vertices->GetComponentOffset(kGFXVertexPosition);
        const float fade = SafeReciprocal(static_cast<float>(n) * u * 1.5f * 0.5f);
        int64_t ix = static_cast<int64_t>(m_ocean.position.x / u);
        int64_t iz = static_cast<int64_t>(m_ocean.position.z / u);
        ix = ((ix % n) + n) % n;
        iz = ((iz % n) + n) % n;
        const float dx = p.x - m_ocean.position.x;
        const float dz = p.z - m_ocean.position.z;
        const float dy = p.y - m_ocean.position.y;
        for (uint32_t r = 0; r < n; ++r) {
            const uint32_t row = static_cast<uint32_t>((r + ix) % n) * n;
            for (uint32_t c = 0; c < n; ++c) {
                uint8_t* vertex = data + static_cast<size_t>(r * n + c) * stride;
                Vector3 v = ReadVector(vertex, position);
                const float ex = dx - v.x;
                const float ez = dz - v.z;
                const float d = sqrtf(ex * ex + dy * dy + ez * ez);
                const float w = std::max(0.0f, 1.0f - d * fade);
                const float h = heights[row + static_cast<uint32_t>((c + iz) % n)];
                v.y = (h - 0.5f) * w * m_ocean.wavesAmplitude;
                WriteVector(vertex, position, v);
            }
        }

        const uint8_t normal = vertices->GetComponentOffset(kGFXVertexNormal);
        const uint8_t color = vertices->GetComponentOffset(kGFXVertexColor);
        const Vector3 axisZ = m_activeCamera->GetTransform().GetZAxis(kParentSpace);
        const float colorDistance = SafeReciprocal(m_ocean.surfaceColorMaxDistance);
        const uint32_t fog = m_ocean.underwaterFogColor;
        const uint32_t rgb = bgra ? (fog >> 8) & 0xFFFFFFu
                                  : ((fog >> 24) & 0xFFu) | ((fog >> 8) & 0xFF00u) | ((fog << 8) & 0xFF0000u);
        auto at = [&](uint32_t r, uint32_t c) { return data + static_cast<size_t>(r * n + c) * stride; };
        for (uint32_t r = 1; r + 1 < n; ++r) {
            for (uint32_t c = 1; c + 1 < n; ++c) {
                const Vector3 d1 =
                    NormalizedOrZero(ReadVector(at(r + 1, c), position) - ReadVector(at(r - 1, c), position));
                const Vector3 d2 =
                    NormalizedOrZero(ReadVector(at(r, c + 1), position) - ReadVector(at(r, c - 1), position));
                const Vector3 nrm = Cross(d2, d1);
                if (programs) {
                    WriteVector(at(r, c), normal, nrm);
                    continue;
                }
                const float facing = 1.0f - (nrm.x * axisZ.x + nrm.y * axisZ.y + nrm.z * axisZ.z);
                float fresnel = m_ocean.fresnelBias + powf(facing, m_ocean.fresnelPower);
                fresnel = fresnel < 0.0f ? 0.0f : (fresnel > 1.0f ? 1.0f : fresnel);
                const Vector3 v = ReadVector(at(r, c), position);
                const float e = sqrtf((dx - v.x) * (dx - v.x) + dy * dy + (dz - v.z) * (dz - v.z));
                const float dist = std::min(1.0f, e * colorDistance);
                const float sum = dist + fresnel;
                uint32_t alpha = 255;
                if (!(sum > 1.0f)) alpha = sum > 0.0f ? static_cast<uint32_t>(sum * 255.0f) : 0u;
                WriteColor(at(r, c), color, alpha << 24 | rgb);
            }
        }
        vertices->Unlock();
    }

    grids->time = m_ocean.time;
    SceneOceanUpdater* updater = kernel->GetOceanUpdater();
    if (updater != nullptr) updater->Enqueue(this);
}

// --- Queries ---

bool Scene::LocateOceanPoint(float x, float z, uint32_t cell[4], float weight[2]) {
    if (m_oceanGrids == nullptr) return false;
    const uint32_t n = m_oceanGrids->size;
    const float u = m_oceanGrids->unitSize;
    const float half = static_cast<float>(n >> 1) * u;
    if (!(x > m_ocean.position.x - half && x < m_ocean.position.x + half && z > m_ocean.position.z - half &&
          z < m_ocean.position.z + half)) {
        return false;
    }
    GFXVertexBuffer* vertices = OceanVertexBuffer(m_oceanMesh);
    if (vertices == nullptr || !vertices->Lock(kLockModeRead, 0, 0, 0)) return false;
    const uint8_t* data = vertices->GetLockPointer();
    const uint8_t stride = vertices->GetStride();
    const uint8_t position = vertices->GetComponentOffset(kGFXVertexPosition);
    const float m = static_cast<float>(n - 1);
    const float q = m * 0.25f;
    const float inv = SafeReciprocal(u);
    // Rows run along x, columns along z; the cell's corners are read from the mesh itself so that the blend
    // follows the displayed surface across the fold.
    const float offsets[2] = {x - m_ocean.position.x, z - m_ocean.position.z};
    for (int axis = 0; axis < 2; ++axis) {
        const float f = UnfoldIndex(offsets[axis] * inv, m, q);
        int64_t i0 = static_cast<int64_t>(floorf(f));
        i0 = i0 < 0 ? 0 : (i0 > static_cast<int64_t>(n) - 2 ? static_cast<int64_t>(n) - 2 : i0);
        const uint32_t a = static_cast<uint32_t>(i0);
        const uint32_t v0 = axis == 0 ? a * n : a;
        const uint32_t v1 = axis == 0 ? (a + 1) * n : a + 1;
        const Vector3 p0 = ReadVector(data + static_cast<size_t>(v0) * stride, position);
        const Vector3 p1 = ReadVector(data + static_cast<size_t>(v1) * stride, position);
        const float c0 = axis == 0 ? p0.x : p0.z;
        const float c1 = axis == 0 ? p1.x : p1.z;
        float t = c1 != c0 ? (offsets[axis] - c0) / (c1 - c0) : 0.0f;
        t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
        cell[axis * 2] = a;
        cell[axis * 2 + 1] = a + 1;
        weight[axis] = t;
    }
    return true;
}

float Scene::GetOceanHeight(float x, float z) {
    uint32_t cell[4];
    float weight[2];
    if (!LocateOceanPoint(x, z, cell, weight)) return m_ocean.position.y;
    GFXVertexBuffer* vertices = OceanVertexBuffer(m_oceanMesh);
    const uint8_t* data = vertices->GetLockPointer();
    const uint8_t stride = vertices->GetStride();
    const uint8_t position = vertices->GetComponentOffset(kGFXVertexPosition);
    const uint32_t n = m_oceanGrids->size;
    auto y = [&](uint32_t r, uint32_t c) {
        return ReadVector(data + static_cast<size_t>(r * n + c) * stride, position).y;
    };
    const float tx = weight[0];
    const float tz = weight[1];
    const float value = (1.0f - tx) * ((1.0f - tz) * y(cell[0], cell[2]) + tz * y(cell[0], cell[3])) +
                        tx * ((1.0f - tz) * y(cell[1], cell[2]) + tz * y(cell[1], cell[3]));
    vertices->Unlock();
    return m_ocean.position.y + value;
}

Vector3 Scene::GetOceanNormal(float x, float z) {
    const Vector3 up(0.0f, 1.0f, 0.0f);
    GFXVertexBuffer* vertices = OceanVertexBuffer(m_oceanMesh);
    if (vertices == nullptr) return up;
    const uint8_t normal = vertices->GetComponentOffset(kGFXVertexNormal);
    if (normal == GFXVertexBuffer::kAbsentComponent) return up;
    uint32_t cell[4];
    float weight[2];
    if (!LocateOceanPoint(x, z, cell, weight)) return up;
    const uint8_t* data = vertices->GetLockPointer();
    const uint8_t stride = vertices->GetStride();
    const uint32_t n = m_oceanGrids->size;
    auto at = [&](uint32_t r, uint32_t c) {
        return ReadVector(data + static_cast<size_t>(r * n + c) * stride, normal);
    };
    const float tx = weight[0];
    const float tz = weight[1];
    const Vector3 value = (at(cell[0], cell[2]) * (1.0f - tz) + at(cell[0], cell[3]) * tz) * (1.0f - tx) +
                          (at(cell[1], cell[2]) * (1.0f - tz) + at(cell[1], cell[3]) * tz) * tx;
    vertices->Unlock();
    return value;
}

// --- Settings ---

bool Scene::FlattenOcean() {
    GFXVertexBuffer* vertices = OceanVertexBuffer(m_oceanMesh);
    if (vertices == nullptr || !vertices->Lock(kLockModeReadWrite, 0, 0, 0)) return false;
    uint8_t* data = vertices->GetLockPointer();
    const uint8_t stride = vertices->GetStride();
    const uint8_t position = vertices->GetComponentOffset(kGFXVertexPosition);
    const uint8_t normal = vertices->GetComponentOffset(kGFXVertexNormal);
    const uint8_t color = vertices->GetComponentOffset(kGFXVertexColor);
    const uint32_t count = vertices->GetVertexCount();
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t* vertex = data + static_cast<size_t>(i) * stride;
        Vector3 v = ReadVector(vertex, position);
        v.y = 0.0f;
        WriteVector(vertex, position, v);
        if (normal != GFXVertexBuffer::kAbsentComponent) WriteVector(vertex, normal, Vector3(0.0f, 1.0f, 0.0f));
        if (color != GFXVertexBuffer::kAbsentComponent) WriteColor(vertex, color, 0xFFFFFFFFu);
    }
    vertices->Unlock();
    return true;
}

void Scene::SetOceanWavesAmplitude(float amplitude) {
    if (amplitude == m_ocean.wavesAmplitude) return;
    m_ocean.wavesAmplitude = amplitude;
    if (fabsf(amplitude) < 1e-6f) FlattenOcean();
}

void Scene::SetOceanUseFramebufferAsRefractionMap(bool use) {
    if (use == ((m_ocean.flags & 0x2) != 0)) return;
    if (m_oceanReflector != nullptr) {
        ObjectReflectorAttributes* reflector = m_oceanReflector->GetReflectorAttributes();
        if (use) {
            if (reflector != nullptr) reflector->SetRenderMap(nullptr);
        } else if (reflector != nullptr && UsesPrograms(Kernel::GetInstance()->GetGraphicDevice())) {
            if (GFXRenderMap* map = CreateRenderMap512()) {
                reflector->SetRenderMap(map);
                map->Release();
            }
        }
    }
    m_ocean.flags = use ? static_cast<uint16_t>(m_ocean.flags | 0x2) : static_cast<uint16_t>(m_ocean.flags & ~0x2);
}

void Scene::SetOceanSurfaceColor(uint32_t color) {
    m_ocean.surfaceColor = color;
    if (m_oceanReflector == nullptr) return;
    if (ObjectReflectorAttributes* reflector = m_oceanReflector->GetReflectorAttributes()) {
        reflector->GetReflectionView().backgroundColor = color;
    }
}

void Scene::SetOceanUnderwaterFogColor(uint32_t color) {
    m_ocean.underwaterFogColor = color;
    if (m_oceanReflector == nullptr) return;
    if (ObjectReflectorAttributes* reflector = m_oceanReflector->GetReflectorAttributes()) {
        reflector->GetReflectionView().fogColor = color;
        reflector->GetRefractionView().fogColor = color;
    }
}

void Scene::SetOceanUnderwaterFogDensity(float density) {
    m_ocean.underwaterFogDensity = density;
    if (m_oceanReflector == nullptr) return;
    if (ObjectReflectorAttributes* reflector = m_oceanReflector->GetReflectorAttributes()) {
        reflector->GetReflectionView().fogDensity = density;
    }
}

// --- Grids for inspection ---

GFXTexture* Scene::GetOceanNormalMapTexture() const {
    return m_oceanGrids != nullptr ? m_oceanGrids->normalMapTexture : nullptr;
}

const float* Scene::GetOceanInitialSpectrum() const {
    return m_oceanGrids != nullptr ? &m_oceanGrids->initialSpectrum->real : nullptr;
}

const float* Scene::GetOceanSpectrum() const {
    return m_oceanGrids != nullptr ? &m_oceanGrids->spectrum->real : nullptr;
}

const float* Scene::GetOceanHeights() const {
    return m_oceanGrids != nullptr && m_oceanGrids->heightTransform != nullptr
               ? m_oceanGrids->heightTransform->GetReal()
               : nullptr;
}

const uint8_t* Scene::GetOceanNormalMapPixels() const {
    return m_oceanGrids != nullptr ? m_oceanGrids->normalMapPixels : nullptr;
}

}  // namespace EngineCore
}  // namespace Nalvora
