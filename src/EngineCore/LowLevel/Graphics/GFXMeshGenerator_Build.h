// The build procedure the mesh builders share: the vertex buffer created and write-locked, vertices written
// through the component offsets of its format, then attached to the subset with its primitive type and, for
// triangle shapes, the subset's normal, index and weld steps.
#pragma once

#include <cstdint>
#include <cstring>

#include "EngineCore/LowLevel/Core/Math/MathTypes.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshGenerator.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

namespace Nalvora {
namespace EngineCore {
namespace MeshBuild {

// Writes the vertices of a locked buffer; a refused lock (an empty buffer) or a vertex past the count writes
// nothing.
class VertexWriter {
public:
    // Creates the buffer (usage static, no hint) and write-locks it; false when it cannot be created. The lock
    // is tried whatever the count: an empty buffer refuses it with its warning.
    bool Begin(uint8_t format, uint32_t count) {
        if (!GFXVertexBuffer::Create(format, kGFXBufferUsageStatic, 0, count, &m_buffer)) return false;
        if (m_buffer->Lock(kLockModeWrite, 0, 0, 0)) m_data = m_buffer->GetLockPointer();
        m_count = count;
        return true;
    }
    bool IsWriting() const { return m_data != nullptr; }
    uint32_t GetCount() const { return m_count; }
    void Position(uint32_t i, const Vector3& p) { Write(i, kGFXVertexPosition, &p, sizeof(p)); }
    void Normal(uint32_t i, const Vector3& n) { Write(i, kGFXVertexNormal, &n, sizeof(n)); }
    void TexCoord(uint32_t i, float u, float v) {
        const float uv[2] = {u, v};
        Write(i, kGFXVertexTexCoord0, uv, sizeof(uv));
    }
    void Color(uint32_t i, uint32_t color) { Write(i, kGFXVertexColor, &color, sizeof(color)); }
    // Position and texture coordinates.
    void Vertex(uint32_t i, const Vector3& p, float u, float v) {
        Position(i, p);
        TexCoord(i, u, v);
    }
    // Unlocks (uploading), attaches the buffer with the primitive type and drops the builder's reference.
    void Finish(GFXMeshSubset* subset, uint32_t primitive) {
        if (m_data != nullptr) m_buffer->Unlock();
        m_data = nullptr;
        GFXMeshGenerator::NotifyFilled(m_buffer);
        subset->SetVertexBuffer(m_buffer);
        subset->SetPrimitiveType(primitive);
        m_buffer->Release();
        m_buffer = nullptr;
    }
    // The buffer alone, unlocked, for callers that attach it themselves (the builder's reference passes to them).
    GFXVertexBuffer* Detach() {
        if (m_data != nullptr) m_buffer->Unlock();
        m_data = nullptr;
        GFXVertexBuffer* buffer = m_buffer;
        m_buffer = nullptr;
        return buffer;
    }

private:
    void Write(uint32_t i, GFXVertexComponent component, const void* value, size_t size) {
        if (m_data == nullptr || i >= m_count || !m_buffer->HasComponent(component)) return;
        std::memcpy(m_data + static_cast<size_t>(i) * m_buffer->GetStride() + m_buffer->GetComponentOffset(component),
                    value, size);
    }

    GFXVertexBuffer* m_buffer = nullptr;
    uint8_t* m_data = nullptr;
    uint32_t m_count = 0;
};

// The steps after filling a triangle shape; their results do not change the build's.
inline void FinishTriangles(GFXMeshSubset* subset, bool faceNormals) {
    if (faceNormals) subset->ComputeFaceNormals();
    subset->CreateDefaultIndexBuffer();
    subset->WeldVertices();
}

// Angle stepping in single precision: body(a0, a1) per step, the first one always, then while a1 stays below the
// limit. The iteration count so equals the segment count for every count from 1 to 255.
template <typename Body>
void StepAngles(float step, float limit, Body body) {
    float a0 = 0.0f;
    for (;;) {
        const float a1 = a0 + step;
        body(a0, a1);
        if (!(a1 < limit)) break;
        a0 = a1;
    }
}

constexpr float kTwoPi = 6.2831855f;
constexpr float kRadianLimit = 6.2731853f;
constexpr float kDegreesToRadians = 0.017453292f;

}  // namespace MeshBuild
}  // namespace EngineCore
}  // namespace Nalvora
