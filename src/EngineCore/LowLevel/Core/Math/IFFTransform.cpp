// Inverse 2D FFT: bit-reversed copy of the input, radix-2 butterflies along every row and then every
// column, a checkerboard sign flip, and normalisation into [0, 1]. Twiddles and bit reversals come from
// tables shared by every transform; pairs of stages run in one sweep, rows while each is in the cache (the
// first four stages during the copy) and columns a cache-sized block of them at a time. The butterflies are
// built twice, for the baseline processor and for one with 256-bit vectors, chosen at run time; both give
// the same floats.
#include "EngineCore/LowLevel/Core/Math/IFFTransform.h"

#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace Nalvora {
namespace EngineCore {

namespace {

inline uint32_t BitReverse(uint32_t value, uint32_t bits) {
    uint32_t result = 0;
    for (uint32_t b = 0; b < bits; ++b) {
        result = (result << 1) | (value & 1u);
        value >>= 1;
    }
    return result;
}

inline uint32_t Log2OfPowerOfTwo(uint32_t n) {
    uint32_t stages = 0;
    while ((1u << stages) < n) ++stages;
    return stages;
}

bool AllocateFloats(Array<float, kMemoryTagNone>& array, uint32_t count) {
    if (!array.Grow(count)) return false;
    array.AddEmpty(count);
    return true;
}

// Inverse radix-2 butterflies over n points already in bit-reversed order, run on `lanes` independent
// sequences at once: point p of lane k is at p * stride + k. The twiddle recurrence is kept in double;
// each butterfly works in float. Grids wider than the shared twiddle table take this path.
void InverseButterflies(float* real, float* imaginary, uint32_t n, uint32_t stages, uint32_t stride,
                        uint32_t lanes) {
    double c1 = -1.0;
    double c2 = 0.0;
    uint32_t l2 = 1;
    for (uint32_t stage = 0; stage < stages; ++stage) {
        const uint32_t l1 = l2;
        l2 <<= 1;
        double u1 = 1.0;
        double u2 = 0.0;
        for (uint32_t j = 0; j < l1; ++j) {
            const float w1 = static_cast<float>(u1);
            const float w2 = static_cast<float>(u2);
            for (uint32_t i = j; i < n; i += l2) {
                float* xr = real + static_cast<size_t>(i) * stride;
                float* xi = imaginary + static_cast<size_t>(i) * stride;
                float* yr = real + static_cast<size_t>(i + l1) * stride;
                float* yi = imaginary + static_cast<size_t>(i + l1) * stride;
                for (uint32_t k = 0; k < lanes; ++k) {
                    const float t1 = w1 * yr[k] - w2 * yi[k];
                    const float t2 = w1 * yi[k] + w2 * yr[k];
                    yr[k] = xr[k] - t1;
                    yi[k] = xi[k] - t2;
                    xr[k] += t1;
                    xi[k] += t2;
                }
            }
            const double z = u1 * c1 - u2 * c2;
            u2 = u1 * c2 + u2 * c1;
            u1 = z;
        }
        c2 = std::sqrt((1.0 - c1) / 2.0);  // positive: the inverse direction
        c1 = std::sqrt((1.0 + c1) / 2.0);
    }
}

// The twiddles of every stage up to a grid side of kTableSide, shared by all transforms: entry l1 + j holds
// e^(+i pi j / l1), the j-th twiddle of the stage whose butterflies span l1 points, made by the same double
// recurrence as InverseButterflies so that both paths give the same floats. And the bit reversal of every
// index below kTableSide over kTableBits bits.
constexpr uint32_t kTableBits = 13;
constexpr uint32_t kTableSide = 1u << kTableBits;

struct SharedTables {
    float twiddleReal[kTableSide];
    float twiddleImaginary[kTableSide];
    uint16_t reversed[kTableSide];
};

const SharedTables& Tables() {
    static const SharedTables* const s_tables = [] {
        static SharedTables tables;
        double c1 = -1.0;
        double c2 = 0.0;
        for (uint32_t l1 = 1; l1 < kTableSide; l1 <<= 1) {
            double u1 = 1.0;
            double u2 = 0.0;
            for (uint32_t j = 0; j < l1; ++j) {
                tables.twiddleReal[l1 + j] = static_cast<float>(u1);
                tables.twiddleImaginary[l1 + j] = static_cast<float>(u2);
                const double z = u1 * c1 - u2 * c2;
                u2 = u1 * c2 + u2 * c1;
                u1 = z;
            }
            c2 = std::sqrt((1.0 - c1) / 2.0);
            c1 = std::sqrt((1.0 + c1) / 2.0);
        }
        tables.twiddleReal[0] = 1.0f;
        tables.twiddleImaginary[0] = 0.0f;
        for (uint32_t i = 0; i < kTableSide; ++i) tables.reversed[i] = static_cast<uint16_t>(BitReverse(i, kTableBits));
        return &tables;
    }();
    return *s_tables;
}

// Four floats in one vector register; loads and stores take any alignment. Eight floats are one register
// where the processor has 256-bit vectors and two otherwise; each lane does the same steps either way.
typedef float Float4 __attribute__((vector_size(16)));
typedef float Float8 __attribute__((vector_size(32)));

inline Float4 Load4(const float* p) {
    Float4 v;
    std::memcpy(&v, p, sizeof(v));
    return v;
}

inline void Store4(float* p, Float4 v) { std::memcpy(p, &v, sizeof(v)); }

// Butterflies of four lanes at once: (x, y) becomes (x + w y, x - w y), each step in the same order as the
// scalar ones.
inline void Butterfly4(float* xr, float* xi, float* yr, float* yi, Float4 wr, Float4 wi) {
    const Float4 ur = Load4(yr);
    const Float4 ui = Load4(yi);
    const Float4 t1 = wr * ur - wi * ui;
    const Float4 t2 = wr * ui + wi * ur;
    const Float4 vr = Load4(xr);
    const Float4 vi = Load4(xi);
    Store4(yr, vr - t1);
    Store4(yi, vi - t2);
    Store4(xr, vr + t1);
    Store4(xi, vi + t2);
}

// Butterfly4 on eight lanes, the twiddles read from twr and twi. (Eight-float vectors stay inside the
// function: passing them by value would depend on the processor's calling convention.)
inline void Butterfly8(float* xr, float* xi, float* yr, float* yi, const float* twr, const float* twi) {
    Float8 wr, wi, ur, ui, vr, vi;
    std::memcpy(&wr, twr, sizeof(wr));
    std::memcpy(&wi, twi, sizeof(wi));
    std::memcpy(&ur, yr, sizeof(ur));
    std::memcpy(&ui, yi, sizeof(ui));
    std::memcpy(&vr, xr, sizeof(vr));
    std::memcpy(&vi, xi, sizeof(vi));
    const Float8 t1 = wr * ur - wi * ui;
    const Float8 t2 = wr * ui + wi * ur;
    const Float8 yr2 = vr - t1;
    const Float8 yi2 = vi - t2;
    const Float8 xr2 = vr + t1;
    const Float8 xi2 = vi + t2;
    std::memcpy(yr, &yr2, sizeof(yr2));
    std::memcpy(yi, &yi2, sizeof(yi2));
    std::memcpy(xr, &xr2, sizeof(xr2));
    std::memcpy(xi, &xi2, sizeof(xi2));
}

// The butterfly of Butterfly4 and Butterfly8 on values held in registers.
template <typename Vector>
inline void ButterflyInPlace(Vector& xr, Vector& xi, Vector& yr, Vector& yi, const Vector& wr, const Vector& wi) {
    const Vector t1 = wr * yr - wi * yi;
    const Vector t2 = wr * yi + wi * yr;
    yr = xr - t1;
    yi = xi - t2;
    xr = xr + t1;
    xi = xi + t2;
}

// One butterfly of the inverse transform on `lanes` values: (x, y) becomes (x + w y, x - w y), each step in
// the same order as InverseButterflies.
inline void Butterfly(float* __restrict xr, float* __restrict xi, float* __restrict yr, float* __restrict yi,
                      float wr, float wi, uint32_t lanes) {
    uint32_t k = 0;
    const float wr8[8] = {wr, wr, wr, wr, wr, wr, wr, wr};
    const float wi8[8] = {wi, wi, wi, wi, wi, wi, wi, wi};
    for (; k + 8 <= lanes; k += 8) Butterfly8(xr + k, xi + k, yr + k, yi + k, wr8, wi8);
    const Float4 wr4 = {wr, wr, wr, wr};
    const Float4 wi4 = {wi, wi, wi, wi};
    for (; k + 4 <= lanes; k += 4) Butterfly4(xr + k, xi + k, yr + k, yi + k, wr4, wi4);
    for (; k < lanes; ++k) {
        const float t1 = wr * yr[k] - wi * yi[k];
        const float t2 = wr * yi[k] + wi * yr[k];
        yr[k] = xr[k] - t1;
        yi[k] = xi[k] - t2;
        xr[k] += t1;
        xi[k] += t2;
    }
}

// The stage of half-length l1 over n points of `lanes` values each (lane k of point p at p * stride + k),
// alone.
void LaneStage(float* real, float* imaginary, uint32_t n, uint32_t l1, uint32_t stride, uint32_t lanes,
               const SharedTables& t) {
    for (uint32_t group = 0; group < n; group += 2 * l1) {
        for (uint32_t j = 0; j < l1; ++j) {
            const size_t x = static_cast<size_t>(group + j) * stride;
            const size_t y = x + static_cast<size_t>(l1) * stride;
            Butterfly(real + x, imaginary + x, real + y, imaginary + y, t.twiddleReal[l1 + j],
                      t.twiddleImaginary[l1 + j], lanes);
        }
    }
}

// The stages of half-lengths l1 and 2 l1 in one sweep over n points of `lanes` values each: the four points
// j, j + l1, j + 2 l1 and j + 3 l1 of a group take both stages' butterflies while they are at hand.
void LaneStagePair(float* real, float* imaginary, uint32_t n, uint32_t l1, uint32_t stride, uint32_t lanes,
                   const SharedTables& t) {
    const size_t quarter = static_cast<size_t>(l1) * stride;
    for (uint32_t group = 0; group < n; group += 4 * l1) {
        for (uint32_t j = 0; j < l1; ++j) {
            const size_t p0 = static_cast<size_t>(group + j) * stride;
            const size_t p1 = p0 + quarter;
            const size_t p2 = p1 + quarter;
            const size_t p3 = p2 + quarter;
            const float ar = t.twiddleReal[l1 + j];
            const float ai = t.twiddleImaginary[l1 + j];
            Butterfly(real + p0, imaginary + p0, real + p1, imaginary + p1, ar, ai, lanes);
            Butterfly(real + p2, imaginary + p2, real + p3, imaginary + p3, ar, ai, lanes);
            Butterfly(real + p0, imaginary + p0, real + p2, imaginary + p2, t.twiddleReal[2 * l1 + j],
                      t.twiddleImaginary[2 * l1 + j], lanes);
            Butterfly(real + p1, imaginary + p1, real + p3, imaginary + p3, t.twiddleReal[3 * l1 + j],
                      t.twiddleImaginary[3 * l1 + j], lanes);
        }
    }
}

// Every stage of the inverse transform along n points of `lanes` values each (lane k of point p at
// p * stride + k), two stages per sweep and a
// last single stage when their number is odd.
void LaneTransform(float* real, float* imaginary, uint32_t n, uint32_t stages, uint32_t stride, uint32_t lanes,
                   const SharedTables& t) {
    uint32_t stage = 0;
    for (; stage + 1 < stages; stage += 2) LaneStagePair(real, imaginary, n, 1u << stage, stride, lanes, t);
    if (stage < stages) LaneStage(real, imaginary, n, 1u << stage, stride, lanes, t);
}

// The stage of half-length l1 along one contiguous row: the butterflies of a group, j = 0 .. l1 - 1, read
// consecutive twiddles and points, so the loop over j is the vector loop.
void RowStage(float* real, float* imaginary, uint32_t n, uint32_t l1, const SharedTables& t) {
    const float* __restrict wr = t.twiddleReal + l1;
    const float* __restrict wi = t.twiddleImaginary + l1;
    for (uint32_t group = 0; group < n; group += 2 * l1) {
        float* __restrict xr = real + group;
        float* __restrict xi = imaginary + group;
        float* __restrict yr = real + group + l1;
        float* __restrict yi = imaginary + group + l1;
        uint32_t j = 0;
        for (; j + 8 <= l1; j += 8) Butterfly8(xr + j, xi + j, yr + j, yi + j, wr + j, wi + j);
        for (; j + 4 <= l1; j += 4) Butterfly4(xr + j, xi + j, yr + j, yi + j, Load4(wr + j), Load4(wi + j));
        for (; j < l1; ++j) {
            const float t1 = wr[j] * yr[j] - wi[j] * yi[j];
            const float t2 = wr[j] * yi[j] + wi[j] * yr[j];
            yr[j] = xr[j] - t1;
            yi[j] = xi[j] - t2;
            xr[j] += t1;
            xi[j] += t2;
        }
    }
}

// A Vector's worth of floats from p, and back. (Vectors wider than the baseline's registers stay inside the
// functions, as for Butterfly8.)
template <typename Vector>
inline void LoadVector(const float* p, Vector& v) {
    std::memcpy(&v, p, sizeof(v));
}

template <typename Vector>
inline void StoreVector(float* p, const Vector& v) {
    std::memcpy(p, &v, sizeof(v));
}

// The stages of half-lengths l1 and 2 l1 along one contiguous row in one sweep (l1 a multiple of 4): the four
// points of a butterfly group, one Vector of neighbouring groups' points each, loaded straight into registers,
// both stages' butterflies done on them, and stored once.
template <typename Vector>
void RowStagePair(float* real, float* imaginary, uint32_t n, uint32_t l1, const SharedTables& t) {
    constexpr uint32_t kWidth = sizeof(Vector) / sizeof(float);
    const float* __restrict ar = t.twiddleReal + l1;
    const float* __restrict ai = t.twiddleImaginary + l1;
    const float* __restrict br = t.twiddleReal + 2 * l1;
    const float* __restrict bi = t.twiddleImaginary + 2 * l1;
    const float* __restrict cr = t.twiddleReal + 3 * l1;
    const float* __restrict ci = t.twiddleImaginary + 3 * l1;
    for (uint32_t group = 0; group < n; group += 4 * l1) {
        float* __restrict p0r = real + group;
        float* __restrict p0i = imaginary + group;
        float* __restrict p1r = p0r + l1;
        float* __restrict p1i = p0i + l1;
        float* __restrict p2r = p1r + l1;
        float* __restrict p2i = p1i + l1;
        float* __restrict p3r = p2r + l1;
        float* __restrict p3i = p2i + l1;
        uint32_t j = 0;
        for (; j + kWidth <= l1; j += kWidth) {
            Vector r0, i0, r1, i1, r2, i2, r3, i3, war, wai, wbr, wbi, wcr, wci;
            LoadVector(p0r + j, r0);
            LoadVector(p0i + j, i0);
            LoadVector(p1r + j, r1);
            LoadVector(p1i + j, i1);
            LoadVector(p2r + j, r2);
            LoadVector(p2i + j, i2);
            LoadVector(p3r + j, r3);
            LoadVector(p3i + j, i3);
            LoadVector(ar + j, war);
            LoadVector(ai + j, wai);
            LoadVector(br + j, wbr);
            LoadVector(bi + j, wbi);
            LoadVector(cr + j, wcr);
            LoadVector(ci + j, wci);
            ButterflyInPlace(r0, i0, r1, i1, war, wai);
            ButterflyInPlace(r2, i2, r3, i3, war, wai);
            ButterflyInPlace(r0, i0, r2, i2, wbr, wbi);
            ButterflyInPlace(r1, i1, r3, i3, wcr, wci);
            StoreVector(p0r + j, r0);
            StoreVector(p0i + j, i0);
            StoreVector(p1r + j, r1);
            StoreVector(p1i + j, i1);
            StoreVector(p2r + j, r2);
            StoreVector(p2i + j, i2);
            StoreVector(p3r + j, r3);
            StoreVector(p3i + j, i3);
        }
        for (; j + 4 <= l1; j += 4) {
            const Float4 wr = Load4(ar + j);
            const Float4 wi = Load4(ai + j);
            Butterfly4(p0r + j, p0i + j, p1r + j, p1i + j, wr, wi);
            Butterfly4(p2r + j, p2i + j, p3r + j, p3i + j, wr, wi);
            Butterfly4(p0r + j, p0i + j, p2r + j, p2i + j, Load4(br + j), Load4(bi + j));
            Butterfly4(p1r + j, p1i + j, p3r + j, p3i + j, Load4(cr + j), Load4(ci + j));
        }
    }
}
// The first two stages along one contiguous row, whose twiddles are 1 and i: groups of four points with
// additions only.
void RowFirstStagePair(float* real, float* imaginary, uint32_t n) {
    for (uint32_t group = 0; group < n; group += 4) {
        float* r = real + group;
        float* i = imaginary + group;
        const float x0r = r[0] + r[1];
        const float x0i = i[0] + i[1];
        const float x1r = r[0] - r[1];
        const float x1i = i[0] - i[1];
        const float x2r = r[2] + r[3];
        const float x2i = i[2] + i[3];
        const float x3r = r[2] - r[3];
        const float x3i = i[2] - i[3];
        r[0] = x0r + x2r;
        i[0] = x0i + x2i;
        r[2] = x0r - x2r;
        i[2] = x0i - x2i;
        // i * x3 = (-x3i, x3r)
        r[1] = x1r - x3i;
        i[1] = x1i + x3r;
        r[3] = x1r + x3i;
        i[3] = x1i - x3r;
    }
}

#if defined(__SSE2__)
// Butterfly4 on values held in registers.
inline void Butterfly4InPlace(__m128& xr, __m128& xi, __m128& yr, __m128& yi, __m128 wr, __m128 wi) {
    const __m128 t1 = _mm_sub_ps(_mm_mul_ps(wr, yr), _mm_mul_ps(wi, yi));
    const __m128 t2 = _mm_add_ps(_mm_mul_ps(wr, yi), _mm_mul_ps(wi, yr));
    yr = _mm_sub_ps(xr, t1);
    yi = _mm_sub_ps(xi, t2);
    xr = _mm_add_ps(xr, t1);
    xi = _mm_add_ps(xi, t2);
}

// The stage pair of half-lengths 4 and 8 on a group of sixteen points held as four vectors of four.
inline void StagePairBlock4(__m128& r0, __m128& i0, __m128& r1, __m128& i1, __m128& r2, __m128& i2, __m128& r3,
                            __m128& i3, const SharedTables& t) {
    const __m128 ar = _mm_loadu_ps(t.twiddleReal + 4);
    const __m128 ai = _mm_loadu_ps(t.twiddleImaginary + 4);
    Butterfly4InPlace(r0, i0, r1, i1, ar, ai);
    Butterfly4InPlace(r2, i2, r3, i3, ar, ai);
    Butterfly4InPlace(r0, i0, r2, i2, _mm_loadu_ps(t.twiddleReal + 8), _mm_loadu_ps(t.twiddleImaginary + 8));
    Butterfly4InPlace(r1, i1, r3, i3, _mm_loadu_ps(t.twiddleReal + 12), _mm_loadu_ps(t.twiddleImaginary + 12));
}

// The row of n points (n a multiple of 16) copied from `source` in bit-reversed order, with the first four
// stages done on the way: the first two as RowFirstStagePair does them, the next two as RowStagePair. Point
// 4 g + j of the row is source point reversed(4 g) + reversed(j), reversed(j) being 0, n / 2, n / 4 and
// 3 n / 4; the groups g go four at a time, one per lane, and are turned back into row order, sixteen
// points, for stages 3 and 4.
void CopyRowWithFirstStages(const IFFTransform::Complex* source, const SharedTables& t, uint32_t shift,
                            uint32_t n, float* real, float* imaginary) {
    const uint16_t* reversed = t.reversed;
    const size_t offsets[4] = {0, n / 2, n / 4, 3 * (n / 4)};
    for (uint32_t column = 0; column < n; column += 16) {
        const IFFTransform::Complex* base[4];
        for (uint32_t g = 0; g < 4; ++g) base[g] = source + (reversed[column + 4 * g] >> shift);
        __m128 pr[4];
        __m128 pi[4];
        for (uint32_t j = 0; j < 4; ++j) {
            const size_t o = offsets[j];
            __m128 a = _mm_setzero_ps();
            __m128 b = _mm_setzero_ps();
            a = _mm_loadl_pi(a, reinterpret_cast<const __m64*>(base[0] + o));
            a = _mm_loadh_pi(a, reinterpret_cast<const __m64*>(base[1] + o));
            b = _mm_loadl_pi(b, reinterpret_cast<const __m64*>(base[2] + o));
            b = _mm_loadh_pi(b, reinterpret_cast<const __m64*>(base[3] + o));
            pr[j] = _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
            pi[j] = _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
        }
        const __m128 x0r = _mm_add_ps(pr[0], pr[1]);
        const __m128 x0i = _mm_add_ps(pi[0], pi[1]);
        const __m128 x1r = _mm_sub_ps(pr[0], pr[1]);
        const __m128 x1i = _mm_sub_ps(pi[0], pi[1]);
        const __m128 x2r = _mm_add_ps(pr[2], pr[3]);
        const __m128 x2i = _mm_add_ps(pi[2], pi[3]);
        const __m128 x3r = _mm_sub_ps(pr[2], pr[3]);
        const __m128 x3i = _mm_sub_ps(pi[2], pi[3]);
        __m128 r0 = _mm_add_ps(x0r, x2r);
        __m128 r1 = _mm_sub_ps(x1r, x3i);
        __m128 r2 = _mm_sub_ps(x0r, x2r);
        __m128 r3 = _mm_add_ps(x1r, x3i);
        __m128 i0 = _mm_add_ps(x0i, x2i);
        __m128 i1 = _mm_add_ps(x1i, x3r);
        __m128 i2 = _mm_sub_ps(x0i, x2i);
        __m128 i3 = _mm_sub_ps(x1i, x3r);
        _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
        _MM_TRANSPOSE4_PS(i0, i1, i2, i3);
        // Stages 3 and 4 of the group of sixteen points while it is in registers, as RowStagePair does them.
        StagePairBlock4(r0, i0, r1, i1, r2, i2, r3, i3, t);
        _mm_storeu_ps(real + column, r0);
        _mm_storeu_ps(real + column + 4, r1);
        _mm_storeu_ps(real + column + 8, r2);
        _mm_storeu_ps(real + column + 12, r3);
        _mm_storeu_ps(imaginary + column, i0);
        _mm_storeu_ps(imaginary + column + 4, i1);
        _mm_storeu_ps(imaginary + column + 8, i2);
        _mm_storeu_ps(imaginary + column + 12, i3);
    }
}
#endif

#if defined(__x86_64__) && defined(__GNUC__)
// CopyRowWithFirstStages on two blocks of sixteen points at once (n a multiple of 32), the first block in the
// lower half of each 256-bit register and the second in the upper: every step works within the halves, so
// each point takes the same operations as there.
__attribute__((target("avx"))) inline void CopyRowWithFirstStagesWide(const IFFTransform::Complex* source,
                                                                      const SharedTables& t, uint32_t shift,
                                                                      uint32_t n, float* real, float* imaginary) {
    const uint16_t* reversed = t.reversed;
    const size_t offsets[4] = {0, n / 2, n / 4, 3 * (n / 4)};
    const __m256 ar = _mm256_broadcast_ps(reinterpret_cast<const __m128*>(t.twiddleReal + 4));
    const __m256 ai = _mm256_broadcast_ps(reinterpret_cast<const __m128*>(t.twiddleImaginary + 4));
    const __m256 br = _mm256_broadcast_ps(reinterpret_cast<const __m128*>(t.twiddleReal + 8));
    const __m256 bi = _mm256_broadcast_ps(reinterpret_cast<const __m128*>(t.twiddleImaginary + 8));
    const __m256 cr = _mm256_broadcast_ps(reinterpret_cast<const __m128*>(t.twiddleReal + 12));
    const __m256 ci = _mm256_broadcast_ps(reinterpret_cast<const __m128*>(t.twiddleImaginary + 12));
    for (uint32_t column = 0; column < n; column += 32) {
        const IFFTransform::Complex* base[8];
        for (uint32_t g = 0; g < 8; ++g) base[g] = source + (reversed[column + 4 * g] >> shift);
        __m256 pr[4];
        __m256 pi[4];
        for (uint32_t j = 0; j < 4; ++j) {
            const size_t o = offsets[j];
            __m128 a[2];
            __m128 b[2];
            for (uint32_t h = 0; h < 2; ++h) {
                a[h] = _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(base[4 * h] + o));
                a[h] = _mm_loadh_pi(a[h], reinterpret_cast<const __m64*>(base[4 * h + 1] + o));
                b[h] = _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(base[4 * h + 2] + o));
                b[h] = _mm_loadh_pi(b[h], reinterpret_cast<const __m64*>(base[4 * h + 3] + o));
            }
            const __m256 wa = _mm256_insertf128_ps(_mm256_castps128_ps256(a[0]), a[1], 1);
            const __m256 wb = _mm256_insertf128_ps(_mm256_castps128_ps256(b[0]), b[1], 1);
            pr[j] = _mm256_shuffle_ps(wa, wb, _MM_SHUFFLE(2, 0, 2, 0));
            pi[j] = _mm256_shuffle_ps(wa, wb, _MM_SHUFFLE(3, 1, 3, 1));
        }
        const __m256 x0r = _mm256_add_ps(pr[0], pr[1]);
        const __m256 x0i = _mm256_add_ps(pi[0], pi[1]);
        const __m256 x1r = _mm256_sub_ps(pr[0], pr[1]);
        const __m256 x1i = _mm256_sub_ps(pi[0], pi[1]);
        const __m256 x2r = _mm256_add_ps(pr[2], pr[3]);
        const __m256 x2i = _mm256_add_ps(pi[2], pi[3]);
        const __m256 x3r = _mm256_sub_ps(pr[2], pr[3]);
        const __m256 x3i = _mm256_sub_ps(pi[2], pi[3]);
        __m256 r[4] = {_mm256_add_ps(x0r, x2r), _mm256_sub_ps(x1r, x3i), _mm256_sub_ps(x0r, x2r),
                       _mm256_add_ps(x1r, x3i)};
        __m256 i[4] = {_mm256_add_ps(x0i, x2i), _mm256_add_ps(x1i, x3r), _mm256_sub_ps(x0i, x2i),
                       _mm256_sub_ps(x1i, x3r)};
        // The 4 x 4 transpose of _MM_TRANSPOSE4_PS within each half.
        __m256* const parts[2] = {r, i};
        for (__m256* v : parts) {
            const __m256 t0 = _mm256_unpacklo_ps(v[0], v[1]);
            const __m256 t1 = _mm256_unpacklo_ps(v[2], v[3]);
            const __m256 t2 = _mm256_unpackhi_ps(v[0], v[1]);
            const __m256 t3 = _mm256_unpackhi_ps(v[2], v[3]);
            v[0] = _mm256_shuffle_ps(t0, t1, _MM_SHUFFLE(1, 0, 1, 0));
            v[1] = _mm256_shuffle_ps(t0, t1, _MM_SHUFFLE(3, 2, 3, 2));
            v[2] = _mm256_shuffle_ps(t2, t3, _MM_SHUFFLE(1, 0, 1, 0));
            v[3] = _mm256_shuffle_ps(t2, t3, _MM_SHUFFLE(3, 2, 3, 2));
        }
        // Stages 3 and 4, as StagePairBlock4.
        ButterflyInPlace(r[0], i[0], r[1], i[1], ar, ai);
        ButterflyInPlace(r[2], i[2], r[3], i[3], ar, ai);
        ButterflyInPlace(r[0], i[0], r[2], i[2], br, bi);
        ButterflyInPlace(r[1], i[1], r[3], i[3], cr, ci);
        for (uint32_t k = 0; k < 4; ++k) {
            _mm_storeu_ps(real + column + 4 * k, _mm256_castps256_ps128(r[k]));
            _mm_storeu_ps(real + column + 16 + 4 * k, _mm256_extractf128_ps(r[k], 1));
            _mm_storeu_ps(imaginary + column + 4 * k, _mm256_castps256_ps128(i[k]));
            _mm_storeu_ps(imaginary + column + 16 + 4 * k, _mm256_extractf128_ps(i[k], 1));
        }
    }
}
#endif

// Every stage from `first` on along one contiguous row of n points.
template <typename Vector>
void RowStagesFrom(float* real, float* imaginary, uint32_t n, uint32_t stages, uint32_t first,
                   const SharedTables& t) {
    uint32_t stage = first;
    for (; stage + 1 < stages; stage += 2) RowStagePair<Vector>(real, imaginary, n, 1u << stage, t);
    if (stage < stages) RowStage(real, imaginary, n, 1u << stage, t);
}

// Every stage along one contiguous row of n points.
template <typename Vector>
void RowTransform(float* real, float* imaginary, uint32_t n, uint32_t stages, const SharedTables& t) {
    uint32_t stage = 0;
    if (stages >= 2) {
        RowFirstStagePair(real, imaginary, n);
        stage = 2;
    }
    RowStagesFrom<Vector>(real, imaginary, n, stages, stage, t);
}

// Columns not done in blocks (below) are transformed in place in strips of at most this many lanes.
constexpr uint32_t kStripLanes = 256;

// Columns of grids from 16 to 256 points a side are transformed a block of sixteen neighbouring columns
// at a time in a small contiguous buffer that stays in the first-level cache for all their stages (the
// grid's own rows, a power of two apart, would fall on few cache sets): the first stage pair reads the grid,
// the last stage writes it back with the sign flip of the real values. The buffer (two components of
// kBlockFloats) is on the stack.
constexpr uint32_t kBlockFloats = 4096;
constexpr uint32_t kBlockLanes = 16;

// Every lane of a vector set to one value.
template <typename Vector>
inline void Broadcast(Vector& vector, float value) {
    for (size_t k = 0; k < sizeof(Vector) / sizeof(float); ++k) vector[k] = value;
}

// The sign flip where row + column is even: -1 then 1 along even rows, 1 then -1 along odd ones.
const float kEvenRowSigns[8] = {-1.0f, 1.0f, -1.0f, 1.0f, -1.0f, 1.0f, -1.0f, 1.0f};
const float kOddRowSigns[8] = {1.0f, -1.0f, 1.0f, -1.0f, 1.0f, -1.0f, 1.0f, -1.0f};

// Where a block stage reads its points and writes them: point p's kBlockLanes lanes at real + p * stride and
// imaginary + p * stride. Written to the grid, the real values take the sign flip of their row p (the block's
// first column being even).
struct BlockPoints {
    float* real;
    float* imaginary;
    size_t stride;
};

template <typename Vector>
inline void LoadPoint(const BlockPoints& points, size_t p, uint32_t lane, Vector& r, Vector& i) {
    std::memcpy(&r, points.real + p * points.stride + lane, sizeof(Vector));
    std::memcpy(&i, points.imaginary + p * points.stride + lane, sizeof(Vector));
}

template <typename Vector>
inline void StorePoint(const BlockPoints& points, size_t p, uint32_t lane, bool flip, const Vector& value,
                       const Vector& i) {
    Vector r = value;
    if (flip) {
        Vector signs;
        std::memcpy(&signs, (p & 1u) != 0 ? kOddRowSigns : kEvenRowSigns, sizeof(Vector));
        r = r * signs;
    }
    std::memcpy(points.real + p * points.stride + lane, &r, sizeof(Vector));
    std::memcpy(points.imaginary + p * points.stride + lane, &i, sizeof(Vector));
}

// Both stages of the pair of half-lengths l1 and 2 l1 over n points of kBlockLanes lanes, read from `from`
// and written to `to` (which may be the same): the four points of a butterfly group held in registers one
// Vector (Float4 or Float8, as many as the processor's registers hold) at a time, the twiddles the same for
// every lane.
template <typename Vector>
inline void BlockStagePair(const BlockPoints& from, const BlockPoints& to, bool flip, uint32_t n, uint32_t l1,
                           const SharedTables& t) {
    constexpr uint32_t kWidth = sizeof(Vector) / sizeof(float);
    for (uint32_t group = 0; group < n; group += 4 * l1) {
        for (uint32_t j = 0; j < l1; ++j) {
            Vector war = Vector(), wai = Vector(), wbr = Vector(), wbi = Vector(), wcr = Vector(), wci = Vector();
            Broadcast(war, t.twiddleReal[l1 + j]);
            Broadcast(wai, t.twiddleImaginary[l1 + j]);
            Broadcast(wbr, t.twiddleReal[2 * l1 + j]);
            Broadcast(wbi, t.twiddleImaginary[2 * l1 + j]);
            Broadcast(wcr, t.twiddleReal[3 * l1 + j]);
            Broadcast(wci, t.twiddleImaginary[3 * l1 + j]);
            const size_t p0 = group + j;
            const size_t p1 = p0 + l1;
            const size_t p2 = p1 + l1;
            const size_t p3 = p2 + l1;
            for (uint32_t lane = 0; lane < kBlockLanes; lane += kWidth) {
                Vector r0, r1, r2, r3, i0, i1, i2, i3;
                LoadPoint(from, p0, lane, r0, i0);
                LoadPoint(from, p1, lane, r1, i1);
                LoadPoint(from, p2, lane, r2, i2);
                LoadPoint(from, p3, lane, r3, i3);
                ButterflyInPlace(r0, i0, r1, i1, war, wai);
                ButterflyInPlace(r2, i2, r3, i3, war, wai);
                ButterflyInPlace(r0, i0, r2, i2, wbr, wbi);
                ButterflyInPlace(r1, i1, r3, i3, wcr, wci);
                StorePoint(to, p0, lane, flip, r0, i0);
                StorePoint(to, p1, lane, flip, r1, i1);
                StorePoint(to, p2, lane, flip, r2, i2);
                StorePoint(to, p3, lane, flip, r3, i3);
            }
        }
    }
}

// The stage of half-length l1 alone over n points of kBlockLanes lanes, from `from` to `to`.
template <typename Vector>
inline void BlockStage(const BlockPoints& from, const BlockPoints& to, bool flip, uint32_t n, uint32_t l1,
                       const SharedTables& t) {
    constexpr uint32_t kWidth = sizeof(Vector) / sizeof(float);
    for (uint32_t group = 0; group < n; group += 2 * l1) {
        for (uint32_t j = 0; j < l1; ++j) {
            Vector wr = Vector(), wi = Vector();
            Broadcast(wr, t.twiddleReal[l1 + j]);
            Broadcast(wi, t.twiddleImaginary[l1 + j]);
            const size_t x = group + j;
            const size_t y = x + l1;
            for (uint32_t lane = 0; lane < kBlockLanes; lane += kWidth) {
                Vector xr, xi, yr, yi;
                LoadPoint(from, x, lane, xr, xi);
                LoadPoint(from, y, lane, yr, yi);
                ButterflyInPlace(xr, xi, yr, yi, wr, wi);
                StorePoint(to, x, lane, flip, xr, xi);
                StorePoint(to, y, lane, flip, yr, yi);
            }
        }
    }
}

inline bool ColumnsInBlocks(uint32_t n) { return n >= kBlockLanes && n <= kBlockFloats / kBlockLanes; }

template <typename Vector>
inline void TransformColumnsInBlocks(float* real, float* imaginary, uint32_t n, uint32_t stages,
                                     const SharedTables& tables) {
    alignas(32) float blockReal[kBlockFloats];
    alignas(32) float blockImaginary[kBlockFloats];
    const BlockPoints block = {blockReal, blockImaginary, kBlockLanes};
    const uint32_t last = stages % 2 == 0 ? stages - 2 : stages - 1;  // at least 2: n is 16 or more
    for (uint32_t strip = 0; strip < n; strip += kBlockLanes) {
        const BlockPoints grid = {real + strip, imaginary + strip, n};
        BlockStagePair<Vector>(grid, block, false, n, 1, tables);
        uint32_t stage = 2;
        for (; stage < last; stage += 2) BlockStagePair<Vector>(block, block, false, n, 1u << stage, tables);
        if (stages % 2 == 0) {
            BlockStagePair<Vector>(block, grid, true, n, 1u << stage, tables);
        } else {
            BlockStage<Vector>(block, grid, true, n, 1u << stage, tables);
        }
    }
}

// The transform of an n x n grid (n at most kTableSide) with the shared tables: each row is copied from its
// bit-reversed row with its columns in bit-reversed order and transformed while it is in the cache, then the
// columns, a butterfly between two rows being the same for every column of a strip. Vector is the widest
// float vector that the build's registers hold.
template <typename Vector>
inline void TransformWithTables(const IFFTransform::Complex* input, float* real, float* imaginary, uint32_t n,
                                uint32_t stages, const SharedTables& tables) {
    const uint32_t shift = kTableBits - stages;
    for (uint32_t row = 0; row < n; ++row) {
        const IFFTransform::Complex* source = input + static_cast<size_t>(tables.reversed[row] >> shift) * n;
        float* realRow = real + static_cast<size_t>(row) * n;
        float* imaginaryRow = imaginary + static_cast<size_t>(row) * n;
#if defined(__SSE2__)
        if (n % 16 == 0) {
#if defined(__x86_64__) && defined(__GNUC__)
            if constexpr (sizeof(Vector) == 32) {
                if (n % 32 == 0) {
                    CopyRowWithFirstStagesWide(source, tables, shift, n, realRow, imaginaryRow);
                } else {
                    CopyRowWithFirstStages(source, tables, shift, n, realRow, imaginaryRow);
                }
            } else {
                CopyRowWithFirstStages(source, tables, shift, n, realRow, imaginaryRow);
            }
#else
            CopyRowWithFirstStages(source, tables, shift, n, realRow, imaginaryRow);
#endif
            RowStagesFrom<Vector>(realRow, imaginaryRow, n, stages, 4, tables);
            continue;
        }
#endif
        for (uint32_t column = 0; column < n; ++column) {
            const IFFTransform::Complex& value = source[tables.reversed[column] >> shift];
            realRow[column] = value.real;
            imaginaryRow[column] = value.imaginary;
        }
        RowTransform<Vector>(realRow, imaginaryRow, n, stages, tables);
    }
    if (ColumnsInBlocks(n)) {
        TransformColumnsInBlocks<Vector>(real, imaginary, n, stages, tables);
        return;
    }
    const uint32_t lanes = n < kStripLanes ? n : kStripLanes;
    for (uint32_t strip = 0; strip < n; strip += lanes) {
        LaneTransform(real + strip, imaginary + strip, n, stages, n, lanes, tables);
    }
}

// TransformWithTables built for the baseline processor, and again with 256-bit vectors for processors that
// have them. Neither may fuse a multiply and an add, so both give the same floats.
__attribute__((flatten)) void TransformBaseline(const IFFTransform::Complex* input, float* real, float* imaginary,
                                                uint32_t n, uint32_t stages, const SharedTables& tables) {
    TransformWithTables<Float4>(input, real, imaginary, n, stages, tables);
}

#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((flatten, target("avx"))) void TransformWide(const IFFTransform::Complex* input, float* real,
                                                            float* imaginary, uint32_t n, uint32_t stages,
                                                            const SharedTables& tables) {
    TransformWithTables<Float8>(input, real, imaginary, n, stages, tables);
}

bool HasWideVectors() {
    static const bool s_avx = __builtin_cpu_supports("avx");
    return s_avx;
}
#endif

}  // namespace

IFFTransform::IFFTransform() : m_input(nullptr), m_size(-1), m_peak(-1.0f) {}

IFFTransform::~IFFTransform() { FreeGrids(); }

void IFFTransform::FreeGrids() {
    m_real.Clear();
    m_imaginary.Clear();
}

bool IFFTransform::Init(int32_t n) {
    if (n <= 0 || (n & (n - 1)) != 0) return false;
    FreeGrids();
    const uint64_t cells = static_cast<uint64_t>(n) * static_cast<uint64_t>(n);
    if (cells > 0xFFFFFFFFu || !AllocateFloats(m_real, static_cast<uint32_t>(cells)) ||
        !AllocateFloats(m_imaginary, static_cast<uint32_t>(cells))) {
        // Both grids or neither: Compute writes to both.
        FreeGrids();
        m_size = -1;
        return false;
    }
    m_size = n;
    return true;
}

bool IFFTransform::SetInput(const Complex* grid) {
    if (grid == nullptr) return false;
    m_input = grid;
    return true;
}

bool IFFTransform::Compute() {
    float* real = m_real.GetItems();
    float* imaginary = m_imaginary.GetItems();
    if (real == nullptr || imaginary == nullptr || m_input == nullptr) return false;

    const uint32_t n = static_cast<uint32_t>(m_size);
    const uint32_t stages = Log2OfPowerOfTwo(n);

    if (n > kTableSide) {
        // Beyond the shared tables: rows and columns go into bit-reversed order as the input is copied,
        // then the butterflies run with twiddles by recurrence, along every row and then every column.
        for (uint32_t row = 0; row < n; ++row) {
            const Complex* source = m_input + static_cast<size_t>(BitReverse(row, stages)) * n;
            float* realRow = real + static_cast<size_t>(row) * n;
            float* imaginaryRow = imaginary + static_cast<size_t>(row) * n;
            for (uint32_t column = 0; column < n; ++column) {
                const Complex& value = source[BitReverse(column, stages)];
                realRow[column] = value.real;
                imaginaryRow[column] = value.imaginary;
            }
        }
        for (uint32_t row = 0; row < n; ++row) {
            InverseButterflies(real + static_cast<size_t>(row) * n, imaginary + static_cast<size_t>(row) * n, n,
                               stages, 1, 1);
        }
        InverseButterflies(real, imaginary, n, stages, n, n);
    } else {
        const SharedTables& tables = Tables();
#if defined(__x86_64__) && defined(__GNUC__)
        if (HasWideVectors()) {
            TransformWide(m_input, real, imaginary, n, stages, tables);
        } else {
            TransformBaseline(m_input, real, imaginary, n, stages, tables);
        }
#else
        TransformBaseline(m_input, real, imaginary, n, stages, tables);
#endif
    }

    if (n <= kTableSide && ColumnsInBlocks(n)) return true;  // flipped as the columns were written back

    // The sign flip where row + column is even: -1 then 1 along even rows, 1 then -1 along odd ones.
    const Float4 evenRowSigns = {-1.0f, 1.0f, -1.0f, 1.0f};
    const Float4 oddRowSigns = {1.0f, -1.0f, 1.0f, -1.0f};
    for (uint32_t row = 0; row < n; ++row) {
        float* realRow = real + static_cast<size_t>(row) * n;
        const uint32_t flipped = row & 1u;
        const Float4 signs = flipped != 0 ? oddRowSigns : evenRowSigns;
        uint32_t column = 0;
        for (; column + 4 <= n; column += 4) Store4(realRow + column, Load4(realRow + column) * signs);
        for (; column < n; ++column) {
            if ((column & 1u) == flipped) realRow[column] = -realRow[column];
        }
    }
    return true;
}

bool IFFTransform::Normalize(float range) {
    float* real = m_real.GetItems();
    if (real == nullptr) return false;
    const uint32_t cells = m_real.GetCount();

    float a = range;
    if (range == 0.0f) {
        float minimum = 1e7f;
        float maximum = -1e7f;
        if (cells > 0) {
            minimum = std::fmin(real[0], 1e7f);
            maximum = std::fmax(real[0], -1e7f);
        }
        // Comparisons that pass over a NaN as fmin and fmax do. Equal values of either sign of zero may be
        // kept in another order than one by one; only the magnitudes below are used.
        uint32_t i = 1;
#if defined(__SSE2__)
        if (cells >= 8) {
            // (v < m ? v : m) and (v > m ? v : m) are what minps and maxps give, eight values a sweep.
            __m128 low0 = _mm_set1_ps(minimum);
            __m128 low1 = low0;
            __m128 high0 = _mm_set1_ps(maximum);
            __m128 high1 = high0;
            for (i = 0; i + 8 <= cells; i += 8) {
                const __m128 v0 = _mm_loadu_ps(real + i);
                const __m128 v1 = _mm_loadu_ps(real + i + 4);
                low0 = _mm_min_ps(v0, low0);
                low1 = _mm_min_ps(v1, low1);
                high0 = _mm_max_ps(v0, high0);
                high1 = _mm_max_ps(v1, high1);
            }
            alignas(16) float lows[8];
            alignas(16) float highs[8];
            _mm_store_ps(lows, low0);
            _mm_store_ps(lows + 4, low1);
            _mm_store_ps(highs, high0);
            _mm_store_ps(highs + 4, high1);
            for (uint32_t k = 0; k < 8; ++k) {
                minimum = lows[k] < minimum ? lows[k] : minimum;
                maximum = highs[k] > maximum ? highs[k] : maximum;
            }
        }
#endif
        for (; i < cells; ++i) {
            const float v = real[i];
            minimum = v < minimum ? v : minimum;
            maximum = v > maximum ? v : maximum;
        }
        a = std::fmax(std::fabs(minimum), std::fabs(maximum));
        if (a > m_peak) {
            m_peak = a;
        } else {
            a = m_peak;
        }
        a += 1e-6f;
    }

    const float scale = 1.0f / (2.0f * a);
    for (uint32_t i = 0; i < cells; ++i) {
        // A NaN lands on 0, as through fmax.
        const float v = (real[i] + a) * scale;
        const float low = v > 0.0f ? v : 0.0f;
        real[i] = low < 1.0f ? low : 1.0f;
    }
    return true;
}

float IFFTransform::GetValue(int32_t row, int32_t column) const {
    const float* real = m_real.GetItems();
    if (real == nullptr || row < 0 || column < 0 || row >= m_size || column >= m_size) return 0.0f;
    return real[static_cast<size_t>(row) * static_cast<size_t>(m_size) + static_cast<size_t>(column)];
}

}  // namespace EngineCore
}  // namespace Nalvora
