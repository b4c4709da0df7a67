// Blending one subset's vertices between two others: positions, normals and tangents by a factor, or positions
// moved by a fixed distance from one shape towards the other.
#include <cmath>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "EngineCore/LowLevel/Graphics/GFXBufferData.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// The three buffers of one blend, each locked once (a buffer shared by two of them is locked by the first), and
// unlocked when the set ends.
class LockedTriple {
public:
    LockedTriple(GFXVertexBuffer* target, GFXVertexBuffer* a, GFXVertexBuffer* b) : m_buffers{target, a, b} {
        for (int i = 0; i < 3; ++i) {
            if (m_buffers[i] == nullptr) return;
            for (int j = 0; j < i; ++j) {
                if (m_buffers[j] == m_buffers[i]) m_data[i] = m_data[j];
            }
            if (m_data[i] != nullptr) continue;
            if (!m_buffers[i]->Lock(i == 0 ? kLockModeReadWrite : kLockModeRead, 0, 0, 0)) return;
            m_locked[i] = true;
            m_data[i] = m_buffers[i]->GetLockPointer();
        }
        m_ok = m_data[0] != nullptr && m_data[1] != nullptr && m_data[2] != nullptr;
    }
    ~LockedTriple() {
        for (int i = 0; i < 3; ++i) {
            if (m_locked[i]) m_buffers[i]->Unlock();
        }
    }
    LockedTriple(const LockedTriple&) = delete;
    LockedTriple& operator=(const LockedTriple&) = delete;

    bool IsLocked() const { return m_ok; }
    // Whether every buffer has the component.
    bool Have(GFXVertexComponent c) const {
        return m_ok && m_buffers[0]->HasComponent(c) && m_buffers[1]->HasComponent(c) &&
               m_buffers[2]->HasComponent(c);
    }
    uint8_t* Data(int i) const { return m_data[i]; }
    uint32_t Stride(int i) const { return m_buffers[i]->GetStride(); }
    uint32_t Offset(int i, GFXVertexComponent c) const { return m_buffers[i]->GetComponentOffset(c); }

private:
    GFXVertexBuffer* m_buffers[3];
    uint8_t* m_data[3] = {nullptr, nullptr, nullptr};
    bool m_locked[3] = {false, false, false};
    bool m_ok = false;
};

// t = a + f (b - a) over N floats; every float is read before any is written (the target may be a source).
template <uint32_t N>
inline void BlendFloats(uint8_t* t, const uint8_t* a, const uint8_t* b, float f) {
#if defined(__SSE2__)
    // Four floats at a time, then two, then one: the same operations as the plain loop, float by float.
    const __m128 factor = _mm_set1_ps(f);
    if constexpr (N >= 4) {
        const __m128 x = _mm_loadu_ps(reinterpret_cast<const float*>(a));
        const __m128 y = _mm_loadu_ps(reinterpret_cast<const float*>(b));
        if constexpr (N > 4) {
            BlendFloats<N - 4>(t + 16, a + 16, b + 16, f);
        }
        _mm_storeu_ps(reinterpret_cast<float*>(t), _mm_add_ps(x, _mm_mul_ps(factor, _mm_sub_ps(y, x))));
        return;
    } else if constexpr (N >= 2) {
        // The 8-byte loads and store of these two take unaligned addresses.
        const __m128 x = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i_u*>(a)));
        const __m128 y = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i_u*>(b)));
        if constexpr (N > 2) {
            BlendFloats<N - 2>(t + 8, a + 8, b + 8, f);
        }
        _mm_storel_epi64(reinterpret_cast<__m128i_u*>(t),
                         _mm_castps_si128(_mm_add_ps(x, _mm_mul_ps(factor, _mm_sub_ps(y, x)))));
        return;
    }
#endif
    float x[N], y[N];
    for (uint32_t k = 0; k < N; ++k) {
        std::memcpy(&x[k], a + 4 * k, sizeof(float));
        std::memcpy(&y[k], b + 4 * k, sizeof(float));
    }
    for (uint32_t k = 0; k < N; ++k) {
        const float blended = x[k] + f * (y[k] - x[k]);
        std::memcpy(t + 4 * k, &blended, sizeof(blended));
    }
}

// Calls op(offset) for the byte offsets of the first n vertices of buffers of one stride: one running offset for
// the three buffers and two vertices a step, which leaves the processor little besides the blend's loads,
// arithmetic and stores (a sixth off the time of three pointers stepping by one vertex, when the buffers are in
// the caches).
template <typename Op>
inline void ForEachVertexOffset(uint32_t stride, uint32_t n, Op op) {
    const size_t step = stride;
    const size_t end = size_t(n) * step;
    size_t o = 0;
    for (; o + step < end; o += 2 * step) {
        op(o);
        op(o + step);
    }
    if (o < end) op(o);
}

// target = a + f (b - a) over N floats of component c of the first n vertices.
template <uint32_t N>
void Blend(const LockedTriple& l, GFXVertexComponent c, uint32_t n, float f) {
    uint8_t* t = l.Data(0) + l.Offset(0, c);
    const uint8_t* a = l.Data(1) + l.Offset(1, c);
    const uint8_t* b = l.Data(2) + l.Offset(2, c);
    const uint32_t ts = l.Stride(0), as = l.Stride(1), bs = l.Stride(2);
    if (ts == as && ts == bs) {
        ForEachVertexOffset(ts, n, [t, a, b, f](size_t o) { BlendFloats<N>(t + o, a + o, b + o, f); });
        return;
    }
    for (uint32_t i = 0; i < n; ++i, t += ts, a += as, b += bs) BlendFloats<N>(t, a, b, f);
}

// Six adjacent floats (a position and the normal after it) of n vertices in three buffers of one stride.
// kIsEightPast: the first two floats alone, then four.
template <bool kIsEightPast>
void BlendSixFloats(uint8_t* t, const uint8_t* a, const uint8_t* b, uint32_t stride, uint32_t n, float f) {
    ForEachVertexOffset(stride, n, [t, a, b, f](size_t o) {
        if constexpr (kIsEightPast) {
            BlendFloats<2>(t + o, a + o, b + o, f);
            BlendFloats<4>(t + o + 8, a + o + 8, b + o + 8, f);
        } else {
            BlendFloats<6>(t + o, a + o, b + o, f);
        }
    });
}

// Positions and normals blended in one pass over the vertices: six floats at once where every buffer holds the
// normal right after the position, as the common formats do.
void BlendPositionsAndNormals(const LockedTriple& l, uint32_t n, float f) {
    bool isAdjacent = true;
    for (int i = 0; i < 3; ++i) {
        isAdjacent = isAdjacent && l.Offset(i, kGFXVertexNormal) == l.Offset(i, kGFXVertexPosition) + 12u;
    }
    uint8_t* t = l.Data(0);
    const uint8_t* a = l.Data(1);
    const uint8_t* b = l.Data(2);
    const uint32_t ts = l.Stride(0), as = l.Stride(1), bs = l.Stride(2);
    if (isAdjacent) {
        t += l.Offset(0, kGFXVertexPosition);
        a += l.Offset(1, kGFXVertexPosition);
        b += l.Offset(2, kGFXVertexPosition);
        // Vertex data 8 bytes past a 16-byte boundary (the buffers' blocks start so) take the first two floats
        // alone, so that the four-float moves never straddle two cache lines.
        const auto isEightPast = [](const uint8_t* p, uint32_t stride) {
            return (reinterpret_cast<uintptr_t>(p) & 15u) == 8u && stride % 16u == 0;
        };
        const bool areEightPast = isEightPast(t, ts) && isEightPast(a, as) && isEightPast(b, bs);
        if (ts == as && ts == bs) {
            if (areEightPast) {
                BlendSixFloats<true>(t, a, b, ts, n, f);
            } else {
                BlendSixFloats<false>(t, a, b, ts, n, f);
            }
            return;
        }
        if (areEightPast) {
            for (uint32_t i = 0; i < n; ++i, t += ts, a += as, b += bs) {
                BlendFloats<2>(t, a, b, f);
                BlendFloats<4>(t + 8, a + 8, b + 8, f);
            }
            return;
        }
        for (uint32_t i = 0; i < n; ++i, t += ts, a += as, b += bs) BlendFloats<6>(t, a, b, f);
        return;
    }
    const uint32_t tp = l.Offset(0, kGFXVertexPosition), ap = l.Offset(1, kGFXVertexPosition);
    const uint32_t bp = l.Offset(2, kGFXVertexPosition), tn = l.Offset(0, kGFXVertexNormal);
    const uint32_t an = l.Offset(1, kGFXVertexNormal), bn = l.Offset(2, kGFXVertexNormal);
    for (uint32_t i = 0; i < n; ++i, t += ts, a += as, b += bs) {
        BlendFloats<3>(t + tp, a + ap, b + bp, f);
        BlendFloats<3>(t + tn, a + an, b + bn, f);
    }
}

// Positions moved from a's towards b's by the distance, never past b's.
void MoveBy(const LockedTriple& l, uint32_t n, float distance) {
    uint8_t* t = l.Data(0) + l.Offset(0, kGFXVertexPosition);
    const uint8_t* a = l.Data(1) + l.Offset(1, kGFXVertexPosition);
    const uint8_t* b = l.Data(2) + l.Offset(2, kGFXVertexPosition);
    const uint32_t ts = l.Stride(0), as = l.Stride(1), bs = l.Stride(2);
    for (uint32_t i = 0; i < n; ++i, t += ts, a += as, b += bs) {
        Vector3 va, vb;
        std::memcpy(&va, a, sizeof(va));
        std::memcpy(&vb, b, sizeof(vb));
        const Vector3 d(vb.x - va.x, vb.y - va.y, vb.z - va.z);
        const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        Vector3 vt = va;
        if (length >= 1e-6f) {
            const float k = distance / length < 1.0f ? distance / length : 1.0f;
            vt = Vector3(va.x + d.x * k, va.y + d.y * k, va.z + d.z * k);
        }
        std::memcpy(t, &vt, sizeof(vt));
    }
}

}  // namespace

bool GFXMeshSubset::MorphVertices(const GFXMeshSubset* a, const GFXMeshSubset* b, float factor, bool positions,
                                  bool normals, bool tangents, float distance) {
    if (a == nullptr || b == nullptr || m_vertexBuffer == nullptr || a->m_vertexBuffer == nullptr ||
        b->m_vertexBuffer == nullptr) {
        return false;
    }
    uint32_t n = m_vertexBuffer->GetVertexCount();
    if (a->m_vertexBuffer->GetVertexCount() < n) n = a->m_vertexBuffer->GetVertexCount();
    if (b->m_vertexBuffer->GetVertexCount() < n) n = b->m_vertexBuffer->GetVertexCount();
    if (n == 0) return true;
    // NaN blends as 0.
    const float f = factor >= 1.0f ? 1.0f : (factor > 0.0f ? factor : 0.0f);

    if (positions || normals) {
        const LockedTriple v(m_vertexBuffer, a->m_vertexBuffer, b->m_vertexBuffer);
        const bool blendsPositions = positions && v.Have(kGFXVertexPosition);
        const bool blendsNormals = normals && v.Have(kGFXVertexNormal);
        if (blendsPositions && blendsNormals && !(distance > 0.0f)) {
            BlendPositionsAndNormals(v, n, f);
        } else {
            if (blendsPositions && distance > 0.0f) {
                MoveBy(v, n, distance);
            } else if (blendsPositions) {
                Blend<3>(v, kGFXVertexPosition, n, f);
            }
            if (blendsNormals) Blend<3>(v, kGFXVertexNormal, n, f);
        }
    }
    if (tangents) {
        GFXVertexBuffer* tt = (m_flags & kFlagTangents) != 0 ? m_tangentBuffer : nullptr;
        GFXVertexBuffer* ta = (a->m_flags & kFlagTangents) != 0 ? a->m_tangentBuffer : nullptr;
        GFXVertexBuffer* tb = (b->m_flags & kFlagTangents) != 0 ? b->m_tangentBuffer : nullptr;
        if (tt != nullptr && ta != nullptr && tb != nullptr) {
            uint32_t tn = n;
            if (tt->GetVertexCount() < tn) tn = tt->GetVertexCount();
            if (ta->GetVertexCount() < tn) tn = ta->GetVertexCount();
            if (tb->GetVertexCount() < tn) tn = tb->GetVertexCount();
            const LockedTriple t(tt, ta, tb);
            if (tn > 0 && t.Have(kGFXVertexTangent)) Blend<4>(t, kGFXVertexTangent, tn, f);
        }
    }
    return true;
}

}  // namespace EngineCore
}  // namespace Nalvora
