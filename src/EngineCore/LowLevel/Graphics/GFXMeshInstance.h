// One shape's use of a mesh: the mesh it shows, its option bits and, for a skinned mesh, its skinning data.
//
// This version holds the mesh, the option bits and the skinning data (materials, overrides and vertex colours
// come with the mesh subsystem). Memory contract: holds one reference to its mesh, released by SetMesh and the
// destructor; the skinning data is not owned. Main thread only.
#pragma once

#include <cstdint>

#include "EngineCore/LowLevel/Graphics/GFXMesh.h"

namespace Nalvora {
namespace EngineCore {

class GFXSkinningData;

class GFXMeshInstance {
public:
    // Option bits.
    static constexpr uint32_t kOptionSubsetOverrides = 0x02;
    static constexpr uint32_t kOptionVertexColors = 0x04;
    static constexpr uint32_t kOptionLightmap = 0x10;
    static constexpr uint32_t kOptionSkinned = 0x20;

    GFXMeshInstance() = default;
    ~GFXMeshInstance() { SetMesh(nullptr); }
    GFXMeshInstance(const GFXMeshInstance&) = delete;
    GFXMeshInstance& operator=(const GFXMeshInstance&) = delete;

    // The mesh shown (retained; the previous one released), or null.
    void SetMesh(GFXMesh* mesh) {
        if (mesh == m_mesh) return;
        if (mesh != nullptr) mesh->AddRef();
        if (m_mesh != nullptr) m_mesh->Release();
        m_mesh = mesh;
    }
    GFXMesh* GetMesh() const { return m_mesh; }

    uint32_t GetOptions() const { return m_options; }
    bool IsSkinned() const { return (m_options & kOptionSkinned) != 0; }
    // The skinning data of a skinned mesh, or null.
    GFXSkinningData* GetSkinningData() const { return m_skinningData; }
    // Sets the skinning data (null for none) and the skinned bit with it.
    void SetSkinningData(GFXSkinningData* data) {
        m_skinningData = data;
        m_options = data != nullptr ? (m_options | kOptionSkinned) : (m_options & ~kOptionSkinned);
    }

private:
    GFXMesh* m_mesh = nullptr;
    uint32_t m_options = 0;
    GFXSkinningData* m_skinningData = nullptr;
};

}  // namespace EngineCore
}  // namespace Nalvora
