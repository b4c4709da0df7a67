// The mesh instance's lifecycle: its mesh with the skinning state that follows it, the subset materials with their
// shadow counts, the lightmap texture, and the order in which everything is released.
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"

#include <new>

#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXSkinningData.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

namespace Nalvora {
namespace EngineCore {

GFXMeshInstance::~GFXMeshInstance() {
    DestroyCullingTrees();
    ReleaseCombinedVertexBuffers();
    m_combinedBuffers.Clear();
    ClearSubsetOverrides();
    DestroyVertexColorBuffers();
    ClearMaterials();
    DestroyLightmapUVBuffers();
    if (m_mesh != nullptr) m_mesh->Release();
    m_mesh = nullptr;
    DestroySkinningData();
    if (m_lightmap != nullptr) m_lightmap->Release();
    m_lightmap = nullptr;
    m_materials.Clear();
    m_overrides.Clear();
}

// --- Mesh and skinning ---

void GFXMeshInstance::SetMesh(GFXMesh* mesh) {
    if (mesh == m_mesh) return;
    // Both are made from the old mesh's subsets: their sizes and vertices no longer match.
    DestroyCullingTrees();
    ReleaseCombinedVertexBuffers();
    if (mesh != nullptr) mesh->AddRef();
    if (m_mesh != nullptr) m_mesh->Release();
    m_mesh = mesh;
    // A colour buffer sized for the old mesh's subset would be read past its end by the new one's draws.
    for (uint32_t i = 0; mesh != nullptr && i < m_colorBuffers.GetCount() && i < mesh->GetSubsetCount(); ++i) {
        const GFXVertexBuffer* colors = m_colorBuffers[i];
        const GFXVertexBuffer* vertices = mesh->GetSubset(i)->GetVertexBuffer();
        if (colors != nullptr && (vertices == nullptr || vertices->GetVertexCount() != colors->GetVertexCount())) {
            SetSubsetVertexColorBuffer(i, nullptr);  // the list goes with its last buffer
        }
    }
    UpdateSkinning();
}

void GFXMeshInstance::DestroySkinningData() {
    if (m_skinningData != nullptr) {
        // Clone lists of other skinning data may keep it alive: it lets go of its skeleton and of the transforms
        // attached to its joints first, so that no later propagation moves them.
        m_skinningData->SetSkeleton(nullptr);
        m_skinningData->Release();
        m_skinningData = nullptr;
    }
    m_options &= ~kOptionSkinned;
}

void GFXMeshInstance::UpdateSkinning() {
    if (m_mesh == nullptr || !m_mesh->IsSkinned()) {
        DestroySkinningData();
        return;
    }
    if (m_skinningData == nullptr) {
        m_skinningData = GFXSkinningData::Create();
        if (m_skinningData == nullptr) {
            m_options &= ~kOptionSkinned;
            return;
        }
    }
    m_skinningData->SetSkeleton(m_mesh->GetSkeleton());
    m_options |= kOptionSkinned;
}

// --- Materials ---

void GFXMeshInstance::CountMaterial(const GFXMaterial* material, int delta) {
    if (material == nullptr) return;
    if (material->HasFlag1(kMaterialCastsShadows)) {
        m_castingMaterialCount = static_cast<uint16_t>(m_castingMaterialCount + delta);
    }
    if (material->HasFlag1(kMaterialReceivesShadows)) {
        m_receivingMaterialCount = static_cast<uint16_t>(m_receivingMaterialCount + delta);
    }
}

bool GFXMeshInstance::SetSubsetMaterial(uint32_t subset, GFXMaterial* material) {
    while (m_materials.GetCount() <= subset) {
        if (m_materials.Add(nullptr) == m_materials.kInvalidIndex) return false;
    }
    GFXMaterial*& slot = m_materials[subset];
    if (slot == material) return true;
    GFXMaterial* old = slot;
    CountMaterial(old, -1);
    slot = material;
    if (material != nullptr) {
        CountMaterial(material, 1);
        material->AddRef();
    }
    if (old != nullptr) old->Release();
    return true;
}

void GFXMeshInstance::ClearMaterials() {
    for (GFXMaterial* material : m_materials) {
        if (material != nullptr) material->Release();
    }
    m_materials.RemoveAll(false);  // the storage stays for the next list
    m_castingMaterialCount = 0;
    m_receivingMaterialCount = 0;
}

void GFXMeshInstance::RecountMaterials() {
    m_castingMaterialCount = 0;
    m_receivingMaterialCount = 0;
    for (const GFXMaterial* material : m_materials) CountMaterial(material, 1);
}

// --- Lightmap ---

void GFXMeshInstance::SetLightmap(GFXTexture* texture) {
    if (texture == m_lightmap) return;
    if (texture != nullptr) texture->AddRef();
    if (m_lightmap != nullptr) m_lightmap->Release();
    m_lightmap = texture;
    m_options |= kOptionLightmap;
}

}  // namespace EngineCore
}  // namespace Nalvora
