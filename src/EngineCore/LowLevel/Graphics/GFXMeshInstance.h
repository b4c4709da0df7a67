// One shape's use of a mesh: the mesh (one reference), its option bits, opacity and masks, the skinning data of
// a skinned mesh, its record inside the object record, and the per-subset index buffers its frustum culling fills.
//
// It holds per-subset materials, vertex colour buffers, override records and lightmap coordinate buffers (one
// reference on each material and buffer); its record still writes those lists empty and reads past them.
// Memory contract: the shape attributes allocate it (kMemoryTagMeshes) and destroy it; it holds one reference on
// its mesh; the per-subset lists (their arrays under kMemoryTagMeshes) are released by ClearMaterials,
// DestroyVertexColorBuffers and the destructor; the culling index buffers (their array under kMemoryTagMeshes)
// are owned and released by DestroyCullingTrees, a mesh change and the destructor; the lightmap texture holds
// one reference until replaced or the destructor; the skinning data is not owned. Main thread only.
#pragma once

#include <cstdint>

#include "EngineCore/LowLevel/Core/Base/Array.h"
#include "EngineCore/LowLevel/Core/Math/MathTypes.h"

namespace Nalvora {
namespace EngineCore {

class File;
class GFXIndexBuffer;
class GFXMaterial;
class GFXMesh;
class GFXSkinningData;
class GFXTexture;
class GFXVertexBuffer;
struct Frustum;
struct Matrix44;

class GFXMeshInstance {
public:
    // Option bits.
    static constexpr uint32_t kOptionSubsetOverrides = 0x02;
    static constexpr uint32_t kOptionVertexColors = 0x04;
    static constexpr uint32_t kOptionLightmapUVs = 0x08;
    static constexpr uint32_t kOptionLightmap = 0x10;
    static constexpr uint32_t kOptionSkinned = 0x20;
    static constexpr uint32_t kOptionCulling = 0x80;

    // Mesh option bits.
    static constexpr uint32_t kMeshOptionStaticOccluder = 0x04;  // its triangles occlude in visibility builds

    GFXMeshInstance() = default;
    // Releases the culling index buffers, the per-subset lists and the mesh.
    ~GFXMeshInstance();
    GFXMeshInstance(const GFXMeshInstance&) = delete;
    GFXMeshInstance& operator=(const GFXMeshInstance&) = delete;

    // The mesh (null for none), one reference held; the culling index buffers go with the old mesh.
    void SetMesh(GFXMesh* mesh);
    GFXMesh* GetMesh() const { return m_mesh; }
    // Takes the other's options, opacity, masks, mesh and per-subset lists; false for null.
    bool CopyFrom(const GFXMeshInstance* other);
    // Releases the per-subset vertex colour buffers (the list emptied, kOptionVertexColors cleared), the
    // materials.
    void DestroyVertexColorBuffers();
    void ClearMaterials();

    // --- Per-subset materials, vertex colours and overrides ---
    // What one subset's draw changes of its material. Neutral: no map and no colour override, every amount at
    // most 1e-6 and shininess 0; the effect-map-0 coordinates are u' = offset + scale u, turned by the rotation.
    struct SubsetOverride {
        uint32_t mapOverrides = 0;    // bit per overridden map
        uint32_t colorOverrides = 0;  // bit per overridden colour
        float opacity = 0.0f;
        float opacityThreshold = 0.0f;
        float effectIntensity = 0.0f;
        float fresnel = 0.0f;
        uint8_t shininess = 0;
        Vector2 effectMap0Offset = Vector2(0.0f, 0.0f);
        Vector2 effectMap0Scale = Vector2(1.0f, 1.0f);
        Vector3 effectMap0Rotation = Vector3(0.0f, 0.0f, 0.0f);
    };
    // Sets the material of one subset (null for none; one reference held), growing the list with empty
    // entries; false when it cannot grow.
    bool SetSubsetMaterial(uint32_t subset, GFXMaterial* material);
    // Null past the list.
    GFXMaterial* GetSubsetMaterial(uint32_t subset) const {
        return subset < m_materials.GetCount() ? m_materials[subset] : nullptr;
    }
    uint32_t GetSubsetMaterialCount() const { return m_materials.GetCount(); }
    // Sets the vertex colour buffer of one subset (one reference held) and kOptionVertexColors, growing the list;
    // false when it cannot grow.
    bool SetSubsetVertexColorBuffer(uint32_t subset, GFXVertexBuffer* buffer);
    GFXVertexBuffer* GetSubsetVertexColorBuffer(uint32_t subset) const {
        return subset < m_colorBuffers.GetCount() ? m_colorBuffers[subset] : nullptr;
    }
    uint32_t GetSubsetVertexColorBufferCount() const { return m_colorBuffers.GetCount(); }
    // Sets the override record of one subset and kOptionSubsetOverrides, growing the list with neutral records;
    // false when it cannot grow.
    bool SetSubsetOverride(uint32_t subset, const SubsetOverride& record);
    // Null past the list.
    const SubsetOverride* GetSubsetOverride(uint32_t subset) const {
        return subset < m_overrides.GetCount() ? &m_overrides[subset] : nullptr;
    }
    uint32_t GetSubsetOverrideCount() const { return m_overrides.GetCount(); }

    // Writes the current layout (options, opacity, light and projector masks, the mesh name, then the material,
    // vertex colour and lightmap coordinate lists, empty). True.
    bool Save(File& file);
    // Reads the layout of the object record version: the header fields of that version and the mesh, found by
    // name in the current load folder; the lists are read past. False when the bytes run short.
    bool Load(File& file, uint8_t version);

    uint32_t GetOptions() const { return m_options; }
    void SetOptions(uint32_t options) { m_options = options; }
    uint32_t GetMeshOptions() const { return m_meshOptions; }
    void SetMeshOptions(uint32_t options) { m_meshOptions = options; }
    uint8_t GetOpacity() const { return m_opacity; }
    uint16_t GetLightMask() const { return m_lightMask; }
    uint16_t GetProjectorMask() const { return m_projectorMask; }
    bool IsSkinned() const { return (m_options & kOptionSkinned) != 0; }
    // The skinning data of a skinned mesh, or null.
    GFXSkinningData* GetSkinningData() const { return m_skinningData; }
    // Sets the skinning data (null for none) and the skinned bit with it.
    void SetSkinningData(GFXSkinningData* data) {
        m_skinningData = data;
        m_options = data != nullptr ? (m_options | kOptionSkinned) : (m_options & ~kOptionSkinned);
    }

    // --- Lightmap coordinates: one vertex buffer per subset (format 7), one reference each ---
    // Gives the subset the buffer (null clears the slot), taking a reference and releasing the old one; a
    // buffer sets kOptionLightmapUVs. False when the list cannot grow.
    bool SetSubsetExtraVertexBuffer(uint32_t subset, GFXVertexBuffer* buffer);
    // The subset's buffer, or null.
    GFXVertexBuffer* GetSubsetExtraVertexBuffer(uint32_t subset) const {
        return subset < m_extraVertexBuffers.GetCount() ? m_extraVertexBuffers[subset] : nullptr;
    }
    uint32_t GetSubsetExtraVertexBufferCount() const { return m_extraVertexBuffers.GetCount(); }

    // --- Lightmap texture (one reference; not saved with the record: the scene's lightmaps set it) ---
    // Gives the instance the texture (null for none), taking a reference and releasing the old one; sets or
    // clears kOptionLightmap.
    void SetLightmap(GFXTexture* texture);
    GFXTexture* GetLightmap() const { return m_lightmap; }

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
    bool LoadMeshName(File& file);
    // Reads past one per-subset vertex buffer list (count, then a tag and a buffer record per entry).
    bool SkipVertexBufferList(File& file);

    uint32_t m_options = 0;
    uint8_t m_opacity = 255;
    uint16_t m_lightMask = 1;
    uint16_t m_projectorMask = 1;
    GFXMesh* m_mesh = nullptr;
    GFXSkinningData* m_skinningData = nullptr;
    Array<GFXIndexBuffer*, kMemoryTagMeshes> m_cullingIndexBuffers;
    Array<GFXMaterial*, kMemoryTagMeshes> m_materials;        // one reference each, null entries allowed
    Array<GFXVertexBuffer*, kMemoryTagMeshes> m_colorBuffers;  // one reference each, null entries allowed
    Array<SubsetOverride, kMemoryTagMeshes> m_overrides;
    Array<GFXVertexBuffer*, kMemoryTagMeshes> m_extraVertexBuffers;  // lightmap coordinates, one reference each
    GFXTexture* m_lightmap = nullptr;
    uint32_t m_meshOptions = 0;
};

}  // namespace EngineCore
}  // namespace Nalvora
