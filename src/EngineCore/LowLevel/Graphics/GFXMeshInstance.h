// One shape's use of a mesh: its option bits and, for a skinned mesh, its skinning data; with the per-subset index
// buffers its frustum culling fills.
//
// This version holds the option bits, the skinning data, the mesh and the culling index buffers (materials,
// overrides and vertex colours come with the mesh subsystem). Memory contract: the mesh is retained; the culling
// index buffers (their array under kMemoryTagMeshes) are owned and released by DestroyCullingTrees and the
// destructor; the skinning data is not owned. Main thread only.
#pragma once

#include <cstdint>

#include "EngineCore/LowLevel/Core/Base/Array.h"

namespace Nalvora {
namespace EngineCore {

class GFXIndexBuffer;
class GFXMesh;
class GFXSkinningData;
struct Frustum;
struct Matrix44;

class GFXMeshInstance {
public:
    // Option bits.
    static constexpr uint32_t kOptionSubsetOverrides = 0x02;
    static constexpr uint32_t kOptionVertexColors = 0x04;
    static constexpr uint32_t kOptionLightmap = 0x10;
    static constexpr uint32_t kOptionSkinned = 0x20;
    static constexpr uint32_t kOptionCulling = 0x80;

    GFXMeshInstance() = default;
    ~GFXMeshInstance();
    GFXMeshInstance(const GFXMeshInstance&) = delete;
    GFXMeshInstance& operator=(const GFXMeshInstance&) = delete;

    uint32_t GetOptions() const { return m_options; }
    bool IsSkinned() const { return (m_options & kOptionSkinned) != 0; }
    // The skinning data of a skinned mesh, or null.
    GFXSkinningData* GetSkinningData() const { return m_skinningData; }
    // Sets the skinning data (null for none) and the skinned bit with it.
    void SetSkinningData(GFXSkinningData* data) {
        m_skinningData = data;
        m_options = data != nullptr ? (m_options | kOptionSkinned) : (m_options & ~kOptionSkinned);
    }

    // The mesh drawn (retained; null clears). The culling index buffers are dropped with the old mesh.
    void SetMesh(GFXMesh* mesh);
    GFXMesh* GetMesh() const { return m_mesh; }

    // --- Frustum culling (GFXMeshInstance_Culling.cpp) ---
    // Has subset i build its triangle tree (depth budget 16) and makes the 16-bit dynamic index buffer the query
    // fills, sized for every index of the subset; sets kOptionCulling. True at once when the buffer exists; false
    // without mesh or vertex buffer, for a skinned instance, and for a subset of more than 65534 vertices
    // ("Could not create culling tree (too much vertices)").
    bool CreateCullingTree(uint32_t subset);
    // Releases every culling index buffer and clears kOptionCulling.
    void DestroyCullingTrees();
    // Subset i's culling index buffer, or null.
    GFXIndexBuffer* GetCullingIndexBuffer(uint32_t subset) const {
        return subset < m_cullingIndexBuffers.GetCount() ? m_cullingIndexBuffers[subset] : nullptr;
    }
    // Fills subset i's culling index buffer with the triangles the frustum (carried by the matrix when one is
    // given) sees; false without tree or buffer.
    bool CullSubset(uint32_t subset, const Frustum& frustum, const Matrix44* matrix, const Matrix44* inverse);

private:
    uint32_t m_options = 0;
    GFXSkinningData* m_skinningData = nullptr;
    GFXMesh* m_mesh = nullptr;
    Array<GFXIndexBuffer*, kMemoryTagMeshes> m_cullingIndexBuffers;
};

}  // namespace EngineCore
}  // namespace Nalvora
