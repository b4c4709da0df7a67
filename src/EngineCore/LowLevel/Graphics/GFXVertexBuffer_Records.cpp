// The vertex buffer's record inside mesh files and mesh instances: written raw, read in every stored form.
#include <cmath>
#include <cstring>
#include <new>

#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Core/Files/File.h"
#include "EngineCore/LowLevel/Core/Math/MathTypes.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

namespace Nalvora {
namespace EngineCore {

namespace {

constexpr uint32_t kRecordMarker = 0xFFFFFFFFu;
constexpr uint8_t kRecordVersion = 3;
constexpr uint8_t kStorageQuantized = 0x1;

void PutFloats(uint8_t* vertex, uint8_t offset, const float* values, uint32_t count) {
    std::memcpy(vertex + offset, values, count * sizeof(float));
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
    file.WriteUInt8(m_format).WriteUInt8(0);
    file.Write(GetLockPointer(), m_stride, m_vertexCount);
    Unlock();
    return true;
}

bool GFXVertexBuffer::Load(File& file) {
    m_store.Free();
    DestroyGPUBuffer();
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
    if (count == 0) return true;  // no data, not even the storage flag, follows
    // Offsets come from the format: a stored stride of another size would put them outside the vertex.
    if (stride != m_stride || m_stride == 0) return false;
    if (version < 2 && static_cast<uint64_t>(count) * m_stride > file.GetRemainingSize()) return false;
    if (!GFXBufferData::FitsSize(static_cast<uint64_t>(count) * m_stride)) return false;
    m_vertexCount = count;
    m_vertexCapacity = count;
    if (version >= 2) {
        // The storage flag decides the size of what follows, which must be in the file before the copy is
        // allocated: count x stride raw, or the quantized header and count x its per-vertex size. A quantized
        // record that stores nothing per vertex cannot hold a vertex.
        const uint32_t at = file.GetPosition();
        uint8_t storage = 0;
        file.ReadUInt8(storage);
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
    if (!AllocateData()) {
        m_vertexCount = 0;
        m_vertexCapacity = 0;
        return false;
    }
    if (m_usage != kGFXBufferUsageCPUOnly) CreateGPUBuffer(false);
    if (!Lock(kLockModeReadWrite, 0, 0, 0)) {
        Log::Warning(kLogCategoryLoadSave, "Could not lock vertex buffer data while attempting to load it");
        return false;
    }
    bool isLoaded = true;
    if (version >= 2) {
        uint8_t storage = 0;
        file.ReadUInt8(storage);
        if ((storage & kStorageQuantized) != 0) {
            isLoaded = LoadQuantized(file, version);
        } else {
            file.Read(GetLockPointer(), m_stride, m_vertexCount);
        }
    } else {
        file.Read(GetLockPointer(), m_stride, m_vertexCount);
    }
    Unlock();
    if (!isLoaded) {
        m_store.Free();
        DestroyGPUBuffer();
        m_vertexCount = 0;
        m_vertexCapacity = 0;
    }
    return isLoaded;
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
    const float step = 1.0f / 65535.0f;
    uint8_t* data = GetLockPointer();
    for (uint32_t i = 0; i < m_vertexCount; ++i) {
        uint8_t* vertex = data + static_cast<size_t>(i) * m_stride;
        if (hasPosition) {
            float p[3];
            if (isPositionQuantized) {
                uint16_t q[3] = {0, 0, 0};
                file.ReadUInt16(q[0]).ReadUInt16(q[1]).ReadUInt16(q[2]);
                p[0] = q[0] * step * positionRange.x + positionMin.x;
                p[1] = q[1] * step * positionRange.y + positionMin.y;
                p[2] = q[2] * step * positionRange.z + positionMin.z;
            } else {
                file.ReadFloat(p[0]).ReadFloat(p[1]).ReadFloat(p[2]);
            }
            PutFloats(vertex, GetComponentOffset(kGFXVertexPosition), p, 3);
        }
        if (hasNormal) {
            int16_t q[3] = {0, 0, 0};
            file.ReadInt16(q[0]).ReadInt16(q[1]).ReadInt16(q[2]);
            float n[3] = {q[0] / 32767.0f, q[1] / 32767.0f, q[2] / 32767.0f};
            const float squared = n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
            const float scale = squared > 1e-10f ? 1.0f / std::sqrt(squared) : 0.0f;
            for (float& c : n) c *= scale;
            PutFloats(vertex, GetComponentOffset(kGFXVertexNormal), n, 3);
        }
        for (int set = 0; set < 2; ++set) {
            if (!(set == 0 ? hasTexCoord0 : hasTexCoord1)) continue;
            uint16_t q[2] = {0, 0};
            file.ReadUInt16(q[0]).ReadUInt16(q[1]);
            const float uv[2] = {q[0] * step * texCoordRange[set].x + texCoordMin[set].x,
                                 q[1] * step * texCoordRange[set].y + texCoordMin[set].y};
            PutFloats(vertex, GetComponentOffset(set == 0 ? kGFXVertexTexCoord0 : kGFXVertexTexCoord1), uv, 2);
        }
    }
    return !file.HasReadFailed();
}

}  // namespace EngineCore
}  // namespace Nalvora
