// The vertex buffer's record inside mesh files and mesh instances: written quantized where that is exact enough and
// raw otherwise, read in every stored form and post-processed for the engine's joint limit and the device's layouts.
#include <cfloat>
#include <cmath>
#include <cstring>
#include <new>
#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include "EngineCore/Kernel/Kernel.h"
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


}  // namespace

bool GFXVertexBuffer::CreateEmpty(GFXVertexBuffer** out) {
    *out = nullptr;
    void* block = Memory::Alloc(sizeof(GFXVertexBuffer), kMemoryTagMeshes,
                                "src/EngineCore/LowLevel/Graphics/GFXVertexBuffer", __LINE__);
    if (block == nullptr) {
        Log::Error(kLogCategoryRendering, "Not enough memory to allocate vertex buffer");
        return false;
    }
    *out = new (block) GFXVertexBuffer();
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
    const GFXDevice* device = Kernel::GetInstance()->GetGraphicDevice();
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

    constexpr uint32_t kBlock = 64;
    float normals[3][kBlock];
    float scales[kBlock];
    for (uint32_t first = 0; first < m_vertexCount; first += kBlock) {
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
