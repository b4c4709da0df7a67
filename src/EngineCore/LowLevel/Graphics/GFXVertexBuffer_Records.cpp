// The vertex buffer's record inside mesh files and mesh instances: written quantized where that is exact enough and
// raw otherwise, read in every stored form and post-processed for the engine's joint limit and the device's layouts.
#include <cfloat>
#include <cmath>
#include <cstring>
#include <new>
#if defined(__SSE2__)
#include <emmintrin.h>
#elif defined(__SSE__)
#include <xmmintrin.h>
#endif
#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#endif

#include "EngineCore/Kernel/KernelServices.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Core/Files/File.h"
#include "EngineCore/LowLevel/Core/Math/MathTypes.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceCaps.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

namespace Nalvora {
namespace EngineCore {

namespace {

constexpr uint32_t kRecordMarker = 0xFFFFFFFFu;
constexpr uint8_t kRecordVersion = 3;
constexpr uint8_t kStorageQuantized = 0x1;

// The largest share of its range by which a quantized coordinate may move.
constexpr float kQuantizeTolerance = 1e-5f;

void PutFloats(uint8_t* vertex, uint8_t offset, const float* values, uint32_t count) {
    std::memcpy(vertex + offset, values, count * sizeof(float));
}

// x rounded to its floor, up when the fraction is above one half.
double RoundHalfDown(double x) {
    const double down = std::floor(x);
    return x - down > 0.5 ? down + 1.0 : down;
}

// One texture coordinate axis's 16-bit step of its range.
uint16_t QuantizeCoordinate(float value, float minimum, float scale) {
    const double q = RoundHalfDown((static_cast<double>(value) - minimum) * scale * 65535.0);
    if (!(q > 0.0)) return 0;  // NaN too
    return static_cast<uint16_t>(q >= 65535.0 ? 65535.0 : q);
}

// A normal component as a signed 16-bit fraction of 32767 (NaN gives 0).
int16_t QuantizeNormal(float value) {
    const double q = RoundHalfDown(static_cast<double>(value) * 32767.0);
    if (!(q == q)) return 0;
    return static_cast<int16_t>(q <= -32767.0 ? -32767.0 : (q >= 32767.0 ? 32767.0 : q));
}

#if defined(__SSE2__)
// Whole-vertex decoding of the two quantized layouts that are saved: a float position, a normal of three signed
// 16-bit fractions and one or two texture coordinate sets of 16-bit steps, into vertices that hold just those
// components in that order (32 or 40 bytes). Every value is the same float the per-component passes make (same
// conversions, products and sums, in the same order; no fused multiply-add). Each vertex's words are read 16 bytes
// at a time, a few bytes into the next vertex, so the last vertex of the record is never in a group: the caller
// decodes it. Each returns the number of vertices written. (Streaming the copy past the caches measured slower
// than plain stores.)
template <bool kSecondSet>
struct QuantizedLayout {
    static constexpr size_t kIn = kSecondSet ? 26 : 22;
    static constexpr size_t kOut = kSecondSet ? 40 : 32;
};

// Groups of four vertices, one per 128-bit register.
template <bool kSecondSet>
inline __attribute__((always_inline)) uint32_t DecodeQuantizedGroups(const uint8_t* source, uint8_t* target,
                                                                     uint32_t count, const float* texScale,
                                                                     const float* texBase) {
    constexpr size_t kIn = QuantizedLayout<kSecondSet>::kIn;
    constexpr size_t kOut = QuantizedLayout<kSecondSet>::kOut;
    const uint32_t groups = count > 1 ? (count - 1) / 4 : 0;
    const __m128 normalStep = _mm_set1_ps(1.0f / 32767.0f);
    const __m128 tiny = _mm_set1_ps(1e-10f);
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 uvScale = _mm_loadu_ps(texScale);
    const __m128 uvBase = _mm_loadu_ps(texBase);
    const __m128i zero = _mm_setzero_si128();
    for (uint32_t g = 0; g < groups; ++g) {
        const uint8_t* s = source + g * 4 * kIn;
        float* t = reinterpret_cast<float*>(target + g * 4 * kOut);
        __m128 p[4], n[4], uv[4], squares[4];
        for (int k = 0; k < 4; ++k) {
            p[k] = _mm_loadu_ps(reinterpret_cast<const float*>(s + k * kIn));
            const __m128i words = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + k * kIn + 12));
            n[k] = _mm_mul_ps(_mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(words, words), 16)), normalStep);
            const __m128i steps = _mm_unpacklo_epi16(_mm_srli_si128(words, 6), zero);
            uv[k] = _mm_add_ps(_mm_mul_ps(_mm_cvtepi32_ps(steps), uvScale), uvBase);
            squares[k] = _mm_mul_ps(n[k], n[k]);
        }
        _MM_TRANSPOSE4_PS(squares[0], squares[1], squares[2], squares[3]);
        const __m128 squared = _mm_add_ps(_mm_add_ps(squares[0], squares[1]), squares[2]);
        const __m128 scale = _mm_and_ps(_mm_cmpgt_ps(squared, tiny), _mm_div_ps(one, _mm_sqrt_ps(squared)));
        n[0] = _mm_mul_ps(n[0], _mm_shuffle_ps(scale, scale, _MM_SHUFFLE(0, 0, 0, 0)));
        n[1] = _mm_mul_ps(n[1], _mm_shuffle_ps(scale, scale, _MM_SHUFFLE(1, 1, 1, 1)));
        n[2] = _mm_mul_ps(n[2], _mm_shuffle_ps(scale, scale, _MM_SHUFFLE(2, 2, 2, 2)));
        n[3] = _mm_mul_ps(n[3], _mm_shuffle_ps(scale, scale, _MM_SHUFFLE(3, 3, 3, 3)));
        // Per vertex: (p0 p1 p2 n0) (n1 n2 u0 v0) [(u1 v1)].
        __m128 head[4], middle[4];
        for (int k = 0; k < 4; ++k) {
            const __m128 p2n0 = _mm_shuffle_ps(p[k], n[k], _MM_SHUFFLE(0, 0, 2, 2));
            head[k] = _mm_shuffle_ps(p[k], p2n0, _MM_SHUFFLE(2, 0, 1, 0));
            middle[k] = _mm_shuffle_ps(n[k], uv[k], _MM_SHUFFLE(1, 0, 2, 1));
        }
        if (kSecondSet) {
            // Two vertices are five vectors: the second's head and middle start two floats later.
            for (int pair = 0; pair < 2; ++pair) {
                const int a = 2 * pair;
                const int b = a + 1;
                const __m128 p2n0 = _mm_shuffle_ps(p[b], n[b], _MM_SHUFFLE(0, 0, 2, 2));
                float* o = t + 20 * pair;
                _mm_storeu_ps(o, head[a]);
                _mm_storeu_ps(o + 4, middle[a]);
                _mm_storeu_ps(o + 8, _mm_shuffle_ps(uv[a], p[b], _MM_SHUFFLE(1, 0, 3, 2)));
                _mm_storeu_ps(o + 12, _mm_shuffle_ps(p2n0, n[b], _MM_SHUFFLE(2, 1, 2, 0)));
                _mm_storeu_ps(o + 16, uv[b]);
            }
        } else {
            for (int k = 0; k < 4; ++k) {
                _mm_storeu_ps(t + 8 * k, head[k]);
                _mm_storeu_ps(t + 8 * k + 4, middle[k]);
            }
        }
    }
    return groups * 4;
}

uint32_t DecodeQuantizedVertices(bool secondSet, const uint8_t* source, uint8_t* target, uint32_t count,
                                 const float* texScale, const float* texBase) {
    return secondSet ? DecodeQuantizedGroups<true>(source, target, count, texScale, texBase)
                     : DecodeQuantizedGroups<false>(source, target, count, texScale, texBase);
}

#if defined(__GNUC__) && defined(__x86_64__)
#define Q3V_QUANTIZED_AVX2 1
// Groups of eight vertices: the same steps on 256-bit registers whose halves hold vertex k and vertex k + 4
// (every step works within a half), then the rest by fours.
template <bool kSecondSet>
__attribute__((target("avx2"))) uint32_t DecodeQuantizedGroupsAVX2(const uint8_t* source, uint8_t* target,
                                                                    uint32_t count, const float* texScale,
                                                                    const float* texBase) {
    constexpr size_t kIn = QuantizedLayout<kSecondSet>::kIn;
    constexpr size_t kOut = QuantizedLayout<kSecondSet>::kOut;
    constexpr size_t kHalf = kOut;  // floats from a group of four to the next: 4 x kOut bytes
    const uint32_t groups = count > 1 ? (count - 1) / 8 : 0;
    const __m256 normalStep = _mm256_set1_ps(1.0f / 32767.0f);
    const __m256 tiny = _mm256_set1_ps(1e-10f);
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m128 scale4 = _mm_loadu_ps(texScale);
    const __m128 base4 = _mm_loadu_ps(texBase);
    const __m256 uvScale = _mm256_insertf128_ps(_mm256_castps128_ps256(scale4), scale4, 1);
    const __m256 uvBase = _mm256_insertf128_ps(_mm256_castps128_ps256(base4), base4, 1);
    const __m256i zero = _mm256_setzero_si256();
    for (uint32_t g = 0; g < groups; ++g) {
        const uint8_t* s = source + g * 8 * kIn;
        float* t = reinterpret_cast<float*>(target + g * 8 * kOut);
        __m256 p[4], n[4], uv[4], squares[4];
        for (int k = 0; k < 4; ++k) {
            const uint8_t* low = s + k * kIn;
            const uint8_t* high = s + (k + 4) * kIn;
            p[k] = _mm256_loadu2_m128(reinterpret_cast<const float*>(high), reinterpret_cast<const float*>(low));
            const __m256i words = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(high + 12),
                                                      reinterpret_cast<const __m128i*>(low + 12));
            n[k] = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_srai_epi32(_mm256_unpacklo_epi16(words, words), 16)),
                                 normalStep);
            const __m256i steps = _mm256_unpacklo_epi16(_mm256_srli_si256(words, 6), zero);
            uv[k] = _mm256_add_ps(_mm256_mul_ps(_mm256_cvtepi32_ps(steps), uvScale), uvBase);
            squares[k] = _mm256_mul_ps(n[k], n[k]);
        }
        // x², y² and z² of the four vertices of each half, then their sums in the per-component order.
        const __m256 xy01 = _mm256_unpacklo_ps(squares[0], squares[1]);
        const __m256 xy23 = _mm256_unpacklo_ps(squares[2], squares[3]);
        const __m256 zw01 = _mm256_unpackhi_ps(squares[0], squares[1]);
        const __m256 zw23 = _mm256_unpackhi_ps(squares[2], squares[3]);
        const __m256 x2 = _mm256_shuffle_ps(xy01, xy23, _MM_SHUFFLE(1, 0, 1, 0));
        const __m256 y2 = _mm256_shuffle_ps(xy01, xy23, _MM_SHUFFLE(3, 2, 3, 2));
        const __m256 z2 = _mm256_shuffle_ps(zw01, zw23, _MM_SHUFFLE(1, 0, 1, 0));
        const __m256 squared = _mm256_add_ps(_mm256_add_ps(x2, y2), z2);
        const __m256 scale = _mm256_and_ps(_mm256_cmp_ps(squared, tiny, _CMP_GT_OQ),
                                           _mm256_div_ps(one, _mm256_sqrt_ps(squared)));
        n[0] = _mm256_mul_ps(n[0], _mm256_permute_ps(scale, _MM_SHUFFLE(0, 0, 0, 0)));
        n[1] = _mm256_mul_ps(n[1], _mm256_permute_ps(scale, _MM_SHUFFLE(1, 1, 1, 1)));
        n[2] = _mm256_mul_ps(n[2], _mm256_permute_ps(scale, _MM_SHUFFLE(2, 2, 2, 2)));
        n[3] = _mm256_mul_ps(n[3], _mm256_permute_ps(scale, _MM_SHUFFLE(3, 3, 3, 3)));
        __m256 out[10];
        int outCount = 0;
        __m256 head[4], middle[4];
        for (int k = 0; k < 4; ++k) {
            const __m256 p2n0 = _mm256_shuffle_ps(p[k], n[k], _MM_SHUFFLE(0, 0, 2, 2));
            head[k] = _mm256_shuffle_ps(p[k], p2n0, _MM_SHUFFLE(2, 0, 1, 0));
            middle[k] = _mm256_shuffle_ps(n[k], uv[k], _MM_SHUFFLE(1, 0, 2, 1));
        }
        if (kSecondSet) {
            for (int pair = 0; pair < 2; ++pair) {
                const int a = 2 * pair;
                const int b = a + 1;
                const __m256 p2n0 = _mm256_shuffle_ps(p[b], n[b], _MM_SHUFFLE(0, 0, 2, 2));
                out[outCount++] = head[a];
                out[outCount++] = middle[a];
                out[outCount++] = _mm256_shuffle_ps(uv[a], p[b], _MM_SHUFFLE(1, 0, 3, 2));
                out[outCount++] = _mm256_shuffle_ps(p2n0, n[b], _MM_SHUFFLE(2, 1, 2, 0));
                out[outCount++] = uv[b];
            }
        } else {
            for (int k = 0; k < 4; ++k) {
                out[outCount++] = head[k];
                out[outCount++] = middle[k];
            }
        }
        for (int v = 0; v < outCount; ++v) {
            _mm_storeu_ps(t + 4 * v, _mm256_castps256_ps128(out[v]));
            _mm_storeu_ps(t + kHalf + 4 * v, _mm256_extractf128_ps(out[v], 1));
        }
    }
    const uint32_t done = groups * 8;
    return done + DecodeQuantizedGroups<kSecondSet>(source + done * kIn, target + done * kOut, count - done,
                                                    texScale, texBase);
}
#endif

uint32_t DecodeQuantized(bool secondSet, const uint8_t* source, uint8_t* target, uint32_t count,
                         const float* texScale, const float* texBase) {
#if defined(Q3V_QUANTIZED_AVX2)
#if defined(__AVX2__)
    const bool hasAVX2 = true;
#else
    static const bool hasAVX2 = __builtin_cpu_supports("avx2");
#endif
    if (hasAVX2) {
        return secondSet ? DecodeQuantizedGroupsAVX2<true>(source, target, count, texScale, texBase)
                         : DecodeQuantizedGroupsAVX2<false>(source, target, count, texScale, texBase);
    }
#endif
    return DecodeQuantizedVertices(secondSet, source, target, count, texScale, texBase);
}
#endif

}  // namespace

bool GFXVertexBuffer::CreateEmpty(GFXVertexBuffer** out) {
    *out = nullptr;
    *out = Memory::New<GFXVertexBuffer>(kMemoryTagMeshes);
    if (*out == nullptr) {
        Log::Error(kLogCategoryRendering, "Not enough memory to allocate vertex buffer");
        return false;
    }
    return true;
}

bool GFXVertexBuffer::Save(File& file) {
    if (m_vertexCount == 0) {
        // A buffer of no vertices has a record too, so the subset holding it saves whole: the header alone, as
        // the reader stops after a count of 0.
        file.WriteUInt32(kRecordMarker).WriteUInt8(kRecordVersion).WriteUInt32(0).WriteUInt8(m_stride);
        file.WriteUInt8(m_format);
        return true;
    }
    if (!Lock(kLockModeRead, 0, 0, 0)) {
        Log::Warning(kLogCategoryRendering, "Could not lock vertex buffer data while attempting to save it");
        return false;
    }
    file.WriteUInt32(kRecordMarker).WriteUInt8(kRecordVersion).WriteUInt32(m_vertexCount).WriteUInt8(m_stride);
    file.WriteUInt8(m_format);
    if (!SaveQuantized(file)) {
        file.WriteUInt8(0);
        file.Write(GetLockPointer(), m_stride, m_vertexCount);
    }
    Unlock();
    return true;
}

bool GFXVertexBuffer::SaveQuantized(File& file) {
    if (m_format != kGFXVertexFormatPositionNormalTexCoord && m_format != kGFXVertexFormatPositionNormalTexCoord2) {
        return false;
    }
    // Values held as 16.16 integers are no floats to quantize.
    if (IsFixedPoint()) return false;
    const uint8_t* data = GetLockPointer();
    const uint32_t setCount = HasComponent(kGFXVertexTexCoord1) ? 2 : 1;
    const uint8_t setOffsets[2] = {GetComponentOffset(kGFXVertexTexCoord0), GetComponentOffset(kGFXVertexTexCoord1)};
    // Per set and axis: the minimum, and the maximum from the smallest positive float (an axis of negative values
    // only tops out at 0, as stored files expect).
    float minimum[2][2] = {{FLT_MAX, FLT_MAX}, {FLT_MAX, FLT_MAX}};
    float maximum[2][2] = {{FLT_MIN, FLT_MIN}, {FLT_MIN, FLT_MIN}};
    for (uint32_t i = 0; i < m_vertexCount; ++i) {
        for (uint32_t set = 0; set < setCount; ++set) {
            float uv[2];
            std::memcpy(uv, data + static_cast<size_t>(i) * m_stride + setOffsets[set], sizeof(uv));
            for (uint32_t axis = 0; axis < 2; ++axis) {
                if (uv[axis] < minimum[set][axis]) minimum[set][axis] = uv[axis];
                if (uv[axis] > maximum[set][axis]) maximum[set][axis] = uv[axis];
            }
        }
    }
    float range[2][2];
    float scale[2][2];
    for (uint32_t set = 0; set < setCount; ++set) {
        for (uint32_t axis = 0; axis < 2; ++axis) {
            range[set][axis] = maximum[set][axis] - minimum[set][axis];
            scale[set][axis] = std::fabs(range[set][axis]) < 1e-6f ? 0.0f : 1.0f / range[set][axis];
        }
    }
    // Every coordinate must come back within the tolerance of its axis's range; a non-finite one never does.
    for (uint32_t set = 0; set < setCount; ++set) {
        for (uint32_t axis = 0; axis < 2; ++axis) {
            const float m = minimum[set][axis];
            const float r = range[set][axis];
            const float s = scale[set][axis];
            for (uint32_t i = 0; i < m_vertexCount; ++i) {
                float value;
                std::memcpy(&value, data + static_cast<size_t>(i) * m_stride + setOffsets[set] + 4 * axis,
                            sizeof(value));
                const uint16_t q = QuantizeCoordinate(value, m, s);
                const float error = std::fabs(value - (q * (r * (1.0f / 65535.0f)) + m));
                if (!(error * s <= kQuantizeTolerance)) return false;
            }
        }
    }

    uint64_t header = 0;
    uint64_t perVertex = 0;
    GetQuantizedSizes(kRecordVersion, header, perVertex);
    Buffer& content = file.GetBuffer();
    const uint64_t needed = content.GetSize() + 1 + header + perVertex * m_vertexCount;
    if (needed <= 0xFFFFFFFFu) content.Reserve(static_cast<uint32_t>(needed));
    file.WriteUInt8(kStorageQuantized);
    for (uint32_t set = 0; set < setCount; ++set) {
        file.WriteVector2(Vector2(minimum[set][0], minimum[set][1]));
        file.WriteVector2(Vector2(range[set][0], range[set][1]));
    }
    const uint8_t positionOffset = GetComponentOffset(kGFXVertexPosition);
    const uint8_t normalOffset = GetComponentOffset(kGFXVertexNormal);
    for (uint32_t i = 0; i < m_vertexCount; ++i) {
        const uint8_t* vertex = data + static_cast<size_t>(i) * m_stride;
        file.Write(vertex + positionOffset, sizeof(float), 3);
        float normal[3];
        std::memcpy(normal, vertex + normalOffset, sizeof(normal));
        for (float component : normal) file.WriteInt16(QuantizeNormal(component));
        for (uint32_t set = 0; set < setCount; ++set) {
            float uv[2];
            std::memcpy(uv, vertex + setOffsets[set], sizeof(uv));
            file.WriteUInt16(QuantizeCoordinate(uv[0], minimum[set][0], scale[set][0]));
            file.WriteUInt16(QuantizeCoordinate(uv[1], minimum[set][1], scale[set][1]));
        }
    }
    return true;
}

bool GFXVertexBuffer::Load(File& file) {
    DestroyData();
    m_vertexCount = 0;
    m_vertexCapacity = 0;
    uint32_t count = 0;
    uint8_t version = 0;
    uint8_t stride = 0;
    uint8_t format = 0;
    file.ReadUInt32(count);
    if (count == kRecordMarker) {
        file.ReadUInt8(version).ReadUInt32(count);
        file.ReadUInt8(stride).ReadUInt8(format);
    } else {
        file.ReadUInt8(stride).ReadUInt8(format);
        if (stride == 4) format = kGFXVertexFormatColor;
    }
    if (file.HasReadFailed()) return false;
    m_format = format;
    ApplyFormat();
    // Offsets come from the format: a smaller stride would put components past the vertex. A larger one (a
    // converted buffer keeps its stride) is kept as stored.
    const uint8_t formatStride = GetFormatStride(format);
    const bool isStrideTooSmall = stride < formatStride || stride == 0;
    m_stride = isStrideTooSmall ? formatStride : stride;
    if (count == 0) return true;  // no data, not even the storage flag, follows
    if (isStrideTooSmall) {
        Log::WarningF(kLogCategoryLoadSave, "Vertex buffer stride %u is too small for vertex format %u",
                      static_cast<unsigned>(stride), static_cast<unsigned>(format));
        return false;
    }
    if (version < 2 && static_cast<uint64_t>(count) * m_stride > file.GetRemainingSize()) return false;
    if (!GFXBufferData::FitsSize(static_cast<uint64_t>(count) * m_stride)) return false;
    m_vertexCount = count;
    m_vertexCapacity = count;
    // Raw data fills every byte of the copy; so does a quantized record whose components take the whole stride.
    bool isEveryByteRead = true;
    if (version >= 2) {
        // The storage flag decides the size of what follows, which must be in the file before the copy is
        // allocated: count x stride raw, or the quantized header and count x its per-vertex size. A quantized
        // record that stores nothing per vertex cannot hold a vertex.
        const uint32_t at = file.GetPosition();
        uint8_t storage = 0;
        file.ReadUInt8(storage);
        if ((storage & kStorageQuantized) != 0) {
            const uint32_t decoded = (HasComponent(kGFXVertexPosition) ? 12u : 0u) +
                                     (HasComponent(kGFXVertexNormal) ? 12u : 0u) +
                                     (HasComponent(kGFXVertexTexCoord0) ? 8u : 0u) +
                                     (HasComponent(kGFXVertexTexCoord1) ? 8u : 0u);
            isEveryByteRead = decoded == m_stride;
        }
        uint64_t header = 0;
        uint64_t perVertex = m_stride;
        if ((storage & kStorageQuantized) != 0) GetQuantizedSizes(version, header, perVertex);
        if (file.HasReadFailed() || perVertex == 0 ||
            header + perVertex * count > file.GetRemainingSize()) {
            m_vertexCount = 0;
            m_vertexCapacity = 0;
            return false;
        }
        file.SetPosition(at);
    }
    if (!AllocateCopy(!isEveryByteRead)) {
        m_vertexCount = 0;
        m_vertexCapacity = 0;
        return false;
    }
    if (!Lock(kLockModeReadWrite, 0, 0, 0)) {
        Log::Warning(kLogCategoryLoadSave, "Could not lock vertex buffer data while attempting to load it");
        return false;
    }
    bool isLoaded = true;
    uint8_t storage = 0;
    if (version >= 2) file.ReadUInt8(storage);
    if ((storage & kStorageQuantized) != 0) {
        isLoaded = LoadQuantized(file, version);
    } else {
        file.Read(GetLockPointer(), m_stride, m_vertexCount);
    }
    Unlock();
    if (!isLoaded) {
        DestroyData();
        m_vertexCount = 0;
        m_vertexCapacity = 0;
        return false;
    }
    PostProcessLoad();
    return true;
}

void GFXVertexBuffer::PostProcessLoad() {
    if (HasComponent(kGFXVertexJointWeights)) {
        ComputeMaxJointsPerVertex();
        const uint8_t limit = GetDefaultMaxJointsPerVertex();
        if (limit < m_maxJointsPerVertex) LimitJointsPerVertex(limit);
    }
    const GFXDevice* device = KernelServices::GetGraphicDevice();
    if (device == nullptr || device->GetCaps().positionLastVertexLayouts == 0) return;
    switch (m_format) {
        case kGFXVertexFormatPositionNormalTexCoord:
            ConvertFormat(kGFXVertexFormatTexCoordNormalPosition);
            break;
        case kGFXVertexFormatPositionColorTexCoord:
            ConvertFormat(kGFXVertexFormatTexCoordColorPosition);
            break;
        case kGFXVertexFormatColor:
            break;
        default:
            Log::WarningF(kLogCategoryLoadSave, "Could not find suitable reversed vertex format");
            break;
    }
}

// Positions (floats from version 3, 16-bit steps of a stored box in version 2), normals as signed 16-bit values
// and the first two texture coordinate sets as 16-bit steps of their stored ranges; other components stay zero.
void GFXVertexBuffer::GetQuantizedSizes(uint8_t version, uint64_t& header, uint64_t& perVertex) const {
    const bool hasPosition = HasComponent(kGFXVertexPosition);
    const bool hasNormal = HasComponent(kGFXVertexNormal);
    const bool hasTexCoord0 = HasComponent(kGFXVertexTexCoord0);
    const bool hasTexCoord1 = HasComponent(kGFXVertexTexCoord1);
    const bool isPositionQuantized = version == 2 && hasPosition;
    header = (isPositionQuantized ? 24u : 0u) + (hasTexCoord0 ? 16u : 0u) + (hasTexCoord1 ? 16u : 0u);
    perVertex = (hasPosition ? (isPositionQuantized ? 6u : 12u) : 0u) + (hasNormal ? 6u : 0u) +
                (hasTexCoord0 ? 4u : 0u) + (hasTexCoord1 ? 4u : 0u);
}

bool GFXVertexBuffer::LoadQuantized(File& file, uint8_t version) {
    const bool hasPosition = HasComponent(kGFXVertexPosition);
    const bool hasNormal = HasComponent(kGFXVertexNormal);
    const bool hasTexCoord0 = HasComponent(kGFXVertexTexCoord0);
    const bool hasTexCoord1 = HasComponent(kGFXVertexTexCoord1);
    const bool isPositionQuantized = version == 2 && hasPosition;
    uint64_t header = 0;
    uint64_t perVertex = 0;
    GetQuantizedSizes(version, header, perVertex);
    if (perVertex == 0 || header + perVertex * m_vertexCount > file.GetRemainingSize()) return false;

    Vector3 positionMin, positionRange;
    Vector2 texCoordMin[2], texCoordRange[2];
    if (isPositionQuantized) file.ReadVector3(positionMin).ReadVector3(positionRange);
    if (hasTexCoord0) file.ReadVector2(texCoordMin[0]).ReadVector2(texCoordRange[0]);
    if (hasTexCoord1) file.ReadVector2(texCoordMin[1]).ReadVector2(texCoordRange[1]);
    if (file.HasReadFailed()) return false;

    // The per-vertex values are decoded straight from the file's bytes, which were counted above, one component
    // at a time over blocks of vertices so that each pass is a plain loop.
    const uint32_t start = file.GetPosition();
    const uint8_t* const values = file.GetConstBuffer().GetData() + start;
    const size_t in = static_cast<size_t>(perVertex);
    const size_t out = m_stride;
    const float step = 1.0f / 65535.0f;
    const float positionScale[3] = {positionRange.x * step, positionRange.y * step, positionRange.z * step};
    const float positionBase[3] = {positionMin.x, positionMin.y, positionMin.z};
    const size_t positionSize = hasPosition ? (isPositionQuantized ? 6 : 12) : 0;
    const size_t normalAt = positionSize;
    const size_t texCoord0At = normalAt + (hasNormal ? 6 : 0);
    const size_t texCoordAt[2] = {texCoord0At, texCoord0At + (hasTexCoord0 ? 4 : 0)};
    const bool hasTexCoord[2] = {hasTexCoord0, hasTexCoord1};
    const uint8_t texCoordOffsets[2] = {GetComponentOffset(kGFXVertexTexCoord0),
                                        GetComponentOffset(kGFXVertexTexCoord1)};
    const uint8_t positionOffset = GetComponentOffset(kGFXVertexPosition);
    const uint8_t normalOffset = GetComponentOffset(kGFXVertexNormal);
    uint8_t* const vertices = GetLockPointer();

    uint32_t decoded = 0;
#if defined(__SSE2__)
    // The saved layouts (float positions, normal, one or two coordinate sets, nothing else) decode a whole vertex
    // at a time; the last vertices go through the passes below.
    const bool isFastLayout = !isPositionQuantized && hasPosition && hasNormal && hasTexCoord0 &&
                              positionOffset == 0 && normalOffset == 12 && texCoordOffsets[0] == 24 &&
                              (hasTexCoord1 ? texCoordOffsets[1] == 32 && out == 40 : out == 32);
    if (isFastLayout) {
        const float texScale[4] = {texCoordRange[0].x * step, texCoordRange[0].y * step,
                                   texCoordRange[1].x * step, texCoordRange[1].y * step};
        const float texBase[4] = {texCoordMin[0].x, texCoordMin[0].y, texCoordMin[1].x, texCoordMin[1].y};
        decoded = DecodeQuantized(hasTexCoord1, values, vertices, m_vertexCount, texScale, texBase);
    }
#endif
    constexpr uint32_t kBlock = 64;
    float normals[3][kBlock];
    float scales[kBlock];
    for (uint32_t first = decoded; first < m_vertexCount; first += kBlock) {
        const uint32_t n = m_vertexCount - first < kBlock ? m_vertexCount - first : kBlock;
        const uint8_t* source = values + first * in;
        uint8_t* target = vertices + first * out;
        // The copy is written far from where the file is read: ask for the next block's lines ahead of the
        // writes.
        if (first + 2 * kBlock <= m_vertexCount) {
            const uint8_t* next = target + kBlock * out;
            for (size_t line = 0; line < kBlock * out; line += 64) __builtin_prefetch(next + line, 1);
        }
        if (isPositionQuantized) {
            for (uint32_t i = 0; i < n; ++i) {
                uint16_t q[3];
                std::memcpy(q, source + i * in, sizeof(q));
                float p[3];
                for (int a = 0; a < 3; ++a) p[a] = q[a] * positionScale[a] + positionBase[a];
                PutFloats(target + i * out, positionOffset, p, 3);
            }
        } else if (hasPosition) {
            for (uint32_t i = 0; i < n; ++i) std::memcpy(target + i * out + positionOffset, source + i * in, 12);
        }
        if (hasNormal) {
            for (uint32_t i = 0; i < n; ++i) {
                int16_t q[3];
                std::memcpy(q, source + i * in + normalAt, sizeof(q));
                for (int a = 0; a < 3; ++a) normals[a][i] = q[a] * (1.0f / 32767.0f);
            }
            // Unit length, or the zero vector for a normal of (almost) no length. Four at a time where the
            // processor has it (the same square roots and divisions, so the same floats).
            uint32_t i = 0;
#if defined(__SSE__)
            const __m128 tiny = _mm_set1_ps(1e-10f);
            const __m128 one = _mm_set1_ps(1.0f);
            for (; i + 4 <= n; i += 4) {
                const __m128 x = _mm_loadu_ps(&normals[0][i]);
                const __m128 y = _mm_loadu_ps(&normals[1][i]);
                const __m128 z = _mm_loadu_ps(&normals[2][i]);
                const __m128 squared = _mm_add_ps(_mm_add_ps(_mm_mul_ps(x, x), _mm_mul_ps(y, y)), _mm_mul_ps(z, z));
                const __m128 scale = _mm_div_ps(one, _mm_sqrt_ps(squared));
                _mm_storeu_ps(&scales[i], _mm_and_ps(_mm_cmpgt_ps(squared, tiny), scale));
            }
#endif
            for (; i < n; ++i) {
                const float squared = normals[0][i] * normals[0][i] + normals[1][i] * normals[1][i] +
                                      normals[2][i] * normals[2][i];
                scales[i] = squared > 1e-10f ? 1.0f / std::sqrt(squared) : 0.0f;
            }
            for (uint32_t i = 0; i < n; ++i) {
                const float normal[3] = {normals[0][i] * scales[i], normals[1][i] * scales[i],
                                         normals[2][i] * scales[i]};
                PutFloats(target + i * out, normalOffset, normal, 3);
            }
        }
        for (int set = 0; set < 2; ++set) {
            if (!hasTexCoord[set]) continue;
            const float scaleU = texCoordRange[set].x * step;
            const float scaleV = texCoordRange[set].y * step;
            const float baseU = texCoordMin[set].x;
            const float baseV = texCoordMin[set].y;
            for (uint32_t i = 0; i < n; ++i) {
                uint16_t q[2];
                std::memcpy(q, source + i * in + texCoordAt[set], sizeof(q));
                const float uv[2] = {q[0] * scaleU + baseU, q[1] * scaleV + baseV};
                PutFloats(target + i * out, texCoordOffsets[set], uv, 2);
            }
        }
    }
    file.SetPosition(start + static_cast<uint32_t>(perVertex * m_vertexCount));
    return true;
}

}  // namespace EngineCore
}  // namespace Nalvora
