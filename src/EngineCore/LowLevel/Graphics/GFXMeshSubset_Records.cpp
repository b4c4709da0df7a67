// The mesh subset's record inside mesh files: read in every version from 0 to 10, written in version 10.
#include "EngineCore/LowLevel/Core/Base/CRC32.h"
#include "EngineCore/LowLevel/Core/Files/File.h"
#include "EngineCore/LowLevel/Core/Text/String.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// The least bytes of an index buffer record (the oldest form: count and index size) and of a level of detail.
constexpr uint32_t kLeastIndexRecord = 5;
constexpr uint32_t kLeastLevelRecord = 4 + kLeastIndexRecord;
// A joint name takes at least 4 bytes: its CRC, or the length of a string.
constexpr uint32_t kLeastJointRecord = 4;

// A new buffer read from the record at the file's position; null, nothing kept, when it cannot be made or read.
GFXVertexBuffer* LoadVertexBuffer(File& file) {
    GFXVertexBuffer* buffer = nullptr;
    if (!GFXVertexBuffer::CreateEmpty(&buffer)) return nullptr;
    if (buffer->Load(file)) return buffer;
    buffer->Release();
    return nullptr;
}

GFXIndexBuffer* LoadIndexBuffer(File& file) {
    GFXIndexBuffer* buffer = nullptr;
    if (!GFXIndexBuffer::CreateEmpty(&buffer)) return nullptr;
    if (buffer->Load(file)) return buffer;
    buffer->Release();
    return nullptr;
}

}  // namespace

bool GFXMeshSubset::Load(File& file, uint8_t version) {
    uint32_t flags = 0;
    uint32_t primitiveType = 0;
    file.ReadUInt32(flags).ReadUInt32(primitiveType);
    if (file.HasReadFailed()) return false;
    // The list and buffer bits are set again as their content is read; no culling tree comes from a file.
    m_flags = flags & ~static_cast<uint32_t>(kFlagIndexed | kFlagTangents | kFlagLevelsOfDetail | kFlagSkinned |
                                             kFlagCullingTree);
    m_primitiveType = primitiveType;

    GFXVertexBuffer* vertices = LoadVertexBuffer(file);
    if (vertices == nullptr) return false;
    SetVertexBuffer(vertices);
    vertices->Release();

    if ((flags & kFlagIndexed) != 0) {
        GFXIndexBuffer* indices = LoadIndexBuffer(file);
        if (indices == nullptr) return false;
        SetIndexBuffer(indices);
        indices->Release();
    }

    bool hasJoints = (flags & kFlagSkinned) != 0;
    if (version == 1) {
        String unused;
        file.ReadString(unused);
        hasJoints = false;
    } else if (version <= 5) {
        hasJoints = false;
    }
    if (version >= 8 && (flags & kFlagTangents) != 0) {
        GFXVertexBuffer* tangents = LoadVertexBuffer(file);
        if (tangents == nullptr) return false;
        SetTangentBuffer(tangents);
        tangents->Release();
    }

    if ((flags & kFlagLevelsOfDetail) != 0) {
        uint32_t count = 0;
        file.ReadUInt32(count);
        if (file.HasReadFailed() || count > file.GetRemainingSize() / kLeastLevelRecord) return false;
        for (uint32_t i = 0; i < count; ++i) {
            float threshold = 0.0f;
            file.ReadFloat(threshold);
            GFXIndexBuffer* level = LoadIndexBuffer(file);
            if (level == nullptr) return false;
            // A level without indices is left out; the next one follows in the file.
            if (level->GetIndexCount() > 0 && AddLODIndexBuffer(level, threshold) == 0) {
                level->Release();
                return false;
            }
            level->Release();
        }
    }

    if (hasJoints) {
        uint32_t count = 0;
        file.ReadUInt32(count);
        if (file.HasReadFailed() || count > file.GetRemainingSize() / kLeastJointRecord) return false;
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t key = 0;
            if (version <= 6) {
                String name;
                file.ReadString(name);
                key = CRC32::Compute(name.GetLength(), name.GetBuffer());
            } else {
                file.ReadUInt32(key);
            }
            if (file.HasReadFailed()) return false;
            // Joints past the 255 a vertex byte can name are read and dropped; a list that cannot grow fails.
            const uint32_t before = GetJointCount();
            if (AddJoint(key) == before && before < kMaxJointCount) return false;
        }
    }

    if (version >= 9) {
        file.ReadVector3(m_boundingBox.min).ReadVector3(m_boundingBox.max);
    }
    // A tangent buffer of another length would be read past its end by the draw.
    if (m_tangentBuffer != nullptr && m_tangentBuffer->GetVertexCount() != m_vertexBuffer->GetVertexCount()) {
        SetTangentBuffer(nullptr);
    }
    return !file.HasReadFailed();
}

bool GFXMeshSubset::Save(File& file) {
    if (m_joints.IsEmpty()) m_flags &= ~static_cast<uint32_t>(kFlagSkinned);
    CheckDegenerateTriangles();
    uint32_t levelCount = 0;
    for (const LODEntry& level : m_levels) levelCount += level.indexBuffer != nullptr ? 1u : 0u;
    if (levelCount == 0) m_flags &= ~static_cast<uint32_t>(kFlagLevelsOfDetail);

    uint32_t flags = m_flags & ~static_cast<uint32_t>(kFlagCullingTree);
    if (m_indexBuffer == nullptr) flags &= ~static_cast<uint32_t>(kFlagIndexed);
    if (m_tangentBuffer == nullptr) flags &= ~static_cast<uint32_t>(kFlagTangents);
    file.WriteUInt32(flags).WriteUInt32(m_primitiveType);

    if (m_vertexBuffer != nullptr) {
        if (!m_vertexBuffer->Save(file)) return false;
    } else {
        // The record has no form for a missing buffer: an empty one stands in and reads back as such.
        GFXVertexBuffer* empty = nullptr;
        if (!GFXVertexBuffer::CreateEmpty(&empty)) return false;
        const bool isSaved = empty->Save(file);
        empty->Release();
        if (!isSaved) return false;
    }
    if ((flags & kFlagIndexed) != 0 && !m_indexBuffer->Save(file)) return false;
    if ((flags & kFlagTangents) != 0 && !m_tangentBuffer->Save(file)) return false;
    if ((flags & kFlagLevelsOfDetail) != 0) {
        file.WriteUInt32(levelCount);
        for (const LODEntry& level : m_levels) {
            if (level.indexBuffer == nullptr) continue;
            file.WriteFloat(level.threshold);
            if (!level.indexBuffer->Save(file)) return false;
        }
    }
    if ((flags & kFlagSkinned) != 0) {
        file.WriteUInt32(m_joints.GetCount());
        for (const JointEntry& joint : m_joints) file.WriteUInt32(joint.nameKey);
    }
    file.WriteVector3(m_boundingBox.min).WriteVector3(m_boundingBox.max);
    return true;
}

}  // namespace EngineCore
}  // namespace Nalvora
