// One shape's use of a mesh: the mesh (one reference), its mesh options, state flags, opacity and masks, the
// skinning data of a skinned mesh, its record inside the object record, and the per-subset index buffers its
// frustum culling fills. A drawable: the renderer stamps it whenever it draws it.
//
// It holds per-subset materials (with the counts of those that cast and receive shadows), vertex colour buffers,
// override records (one reference on each override map) and lightmap coordinate buffers (one reference on each
// material and buffer). Its record writes and reads the materials by name; the vertex colour and lightmap
// coordinate lists are still written empty and read past. The state flags are never stored: the record's option
// word is the mesh options.
// Memory contract: the shape attributes allocate it (kMemoryTagMeshes) and destroy it; it holds one reference on
// its mesh; the per-subset lists (their arrays under kMemoryTagMeshes) are released by ClearMaterials,
// DestroyVertexColorBuffers and the destructor; the culling index buffers (their array under kMemoryTagMeshes)
// are owned and released by DestroyCullingTrees, a mesh change and the destructor; the lightmap texture holds
// one reference until replaced or the destructor; the skinning data is not owned. Main thread only.
#pragma once

#include <cstdint>

#include "EngineCore/LowLevel/Core/Base/Array.h"
#include "EngineCore/LowLevel/Core/Math/MathTypes.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderable.h"

namespace Nalvora {
namespace EngineCore {

class File;
class GFXIndexBuffer;
class GFXMaterial;
class GFXMesh;
class GFXSkinningData;
class GFXTexture;
class GFXVertexBuffer;
class RefCounter;
struct Frustum;
struct Matrix44;

class GFXMeshInstance : public GFXRenderable {
public:
    // State flag bits (never stored).
    static constexpr uint32_t kOptionSubsetOverrides = 0x02;
    static constexpr uint32_t kOptionVertexColors = 0x04;
    static constexpr uint32_t kOptionLightmapUVs = 0x08;
    static constexpr uint32_t kOptionLightmap = 0x10;
    static constexpr uint32_t kOptionSkinned = 0x20;
    static constexpr uint32_t kOptionCulling = 0x80;

    // Mesh option bits (the scripts' options, stored with the record).
    static constexpr uint32_t kMeshOptionDynamicOccluder = 0x01;  // drawn first; hides others from the queries
    static constexpr uint32_t kMeshOptionBillboard = 0x02;        // faces the camera
    static constexpr uint32_t kMeshOptionStaticOccluder = 0x04;   // its triangles occlude in visibility builds
    static constexpr uint32_t kMeshOptionBillboardAxisY = 0x10;   // without 0x02: turns about its own Y axis
    static constexpr uint32_t kMeshOptionIgnoreShadowsWhenOccluded = 0x20;
    static constexpr uint32_t kMeshOptionIgnoreShadowsWhenOutOfFrustum = 0x40;
    // Material flag bits the two shadow counts follow.
    static constexpr uint32_t kMaterialCastsShadows = 0x2000;
    static constexpr uint32_t kMaterialReceivesShadows = 0x4000;

    GFXMeshInstance() = default;
    // Releases the culling index buffers, the override maps, the per-subset lists and the mesh.
    ~GFXMeshInstance();
    GFXMeshInstance(const GFXMeshInstance&) = delete;
    GFXMeshInstance& operator=(const GFXMeshInstance&) = delete;

    // The mesh (null for none), one reference held; the culling index buffers go with the old mesh.
    void SetMesh(GFXMesh* mesh);
    GFXMesh* GetMesh() const { return m_mesh; }
    // Takes the other's mesh options, opacity, masks, mesh, materials and vertex colours (not its overrides, which
    // stay as they were); false for null.
    bool CopyFrom(const GFXMeshInstance* other);
    // Releases the per-subset vertex colour buffers (the list emptied, kOptionVertexColors cleared), the
    // materials.
    void DestroyVertexColorBuffers();
    void ClearMaterials();

    // --- Per-subset materials, vertex colours and overrides ---
    // What one subset's draw changes of its material. Colours hold their factor in the low byte; a map holds one
    // reference on a resource of its kind (GFXMapKind), indexed like GFXMapOverride (effect map 0, effect map 1,
    // normal map, specular map).
    struct SubsetOverride {
        // Flag bits: which values differ from the material's.
        enum : uint16_t {
            kEmissive = 0x0002,
            kAmbient = 0x0004,
            kDiffuse = 0x0008,
            kSpecular = 0x0010,
            kEffectMap0 = 0x0020,
            kEffectMap1 = 0x0040,
            kNormalMap = 0x0080,
            kSpecularMap = 0x0100,
            kOpacity = 0x0200,
            kOpacityThreshold = 0x0400,
            kEffectMap0UVOffset = 0x0800,
            kEffectMap0UVScale = 0x1000,
            kEffectMap0UVRotation = 0x2000,
            kEffectMap1UVOffset = 0x4000,
            kEffectMap1UVScale = 0x8000,
        };
        static constexpr uint32_t kMapCount = 4;

        uint32_t emissiveColor = 0;
        uint32_t ambientColor = 0;
        uint32_t diffuseColor = 0;
        uint32_t specularColor = 0;
        uint32_t fresnelColor = 0;  // intensity in the low byte
        float fresnelFactor = 0.0f;
        uint8_t mapKinds[kMapCount] = {};
        RefCounter* maps[kMapCount] = {};  // one reference each
        float opacity = 0.0f;
        float opacityFactor = 0.0f;
        float opacityThreshold = 0.0f;
        float opacityThresholdFactor = 0.0f;
        Vector2 effectMap0UVOffset = Vector2(0.0f, 0.0f);
        Vector2 effectMap0UVScale = Vector2(1.0f, 1.0f);
        Vector3 effectMap0UVRotation = Vector3(0.0f, 0.0f, 0.0f);  // centre u, centre v, angle
        Vector2 effectMap1UVOffset = Vector2(0.0f, 0.0f);
        Vector2 effectMap1UVScale = Vector2(1.0f, 1.0f);
        Vector3 effectMap1UVRotation = Vector3(0.0f, 0.0f, 0.0f);
        float effectIntensity = 0.0f;
        float effectIntensityFactor = 0.0f;
        float auxiliary = 0.0f;
        float auxiliaryFactor = 0.0f;
        uint8_t shininess = 0;
        uint8_t shininessFactor = 0;
        uint16_t flags = 0;
    };
    // Sets the material of one subset (null for none; one reference held), growing the list with empty
    // entries and keeping the two shadow counts; false when it cannot grow.
    bool SetSubsetMaterial(uint32_t subset, GFXMaterial* material);
    // Null past the list.
    GFXMaterial* GetSubsetMaterial(uint32_t subset) const {
        return subset < m_materials.GetCount() ? m_materials[subset] : nullptr;
    }
    uint32_t GetSubsetMaterialCount() const { return m_materials.GetCount(); }
    // Recomputes the two shadow counts from the materials.
    void RecountMaterials();
    // How many subset materials cast shadows (material flag 0x2000), receive them (0x4000).
    uint16_t GetShadowCastingMaterialCount() const { return m_castingMaterialCount; }
    uint16_t GetShadowReceivingMaterialCount() const { return m_receivingMaterialCount; }
    // Sets the vertex colour buffer of one subset (one reference held) and kOptionVertexColors, growing the list;
    // false when it cannot grow.
    bool SetSubsetVertexColorBuffer(uint32_t subset, GFXVertexBuffer* buffer);
    GFXVertexBuffer* GetSubsetVertexColorBuffer(uint32_t subset) const {
        return subset < m_colorBuffers.GetCount() ? m_colorBuffers[subset] : nullptr;
    }
    uint32_t GetSubsetVertexColorBufferCount() const { return m_colorBuffers.GetCount(); }
    // Grows the override list with neutral records up to the subset and sets kOptionSubsetOverrides; false when
    // it cannot grow. Every override setter calls it first.
    bool GetSubsetOverride(uint32_t subset);
    // The subset's record, or null (past the list, or before any record exists).
    const SubsetOverride* GetSubsetOverrideRecord(uint32_t subset) const {
        return (m_options & kOptionSubsetOverrides) != 0 && subset < m_overrides.GetCount() ? &m_overrides[subset]
                                                                                            : nullptr;
    }
    uint32_t GetSubsetOverrideCount() const { return m_overrides.GetCount(); }
    // The setters the renderer's readers need; each stores the value and keeps the record's flag.
    void OverrideSubsetSpecular(uint32_t subset, uint32_t color);
    void OverrideSubsetOpacity(uint32_t subset, float opacity, float factor);
    void SetSubsetEffectMap0UVOffset(uint32_t subset, const Vector2& offset);
    void SetSubsetEffectMap0UVScale(uint32_t subset, const Vector2& scale);
    void SetSubsetEffectMap0UVRotation(uint32_t subset, const Vector3& rotation);
    // Replaces one map of the record (map: 0 effect map 0, 1 effect map 1, 2 normal map, 3 specular map) by a
    // resource of the kind (null removes it), one reference held.
    void OverrideSubsetMap(uint32_t subset, uint32_t map, RefCounter* resource, uint8_t kind);
    void OverrideSubsetEffectMap0Texture(uint32_t subset, GFXTexture* texture);
    // The texture an override map shows at the time (a clip's frame, a movie's picture, what a render map or
    // pixel map draws into); null without a record or a map.
    GFXTexture* GetSubsetEffectMap0OverrideTexture(uint32_t subset, float time) const;
    GFXTexture* GetSubsetEffectMap1OverrideTexture(uint32_t subset, float time) const;
    GFXTexture* GetSubsetNormalMapOverrideTexture(uint32_t subset, float time) const;
    GFXTexture* GetSubsetSpecularMapOverrideTexture(uint32_t subset, float time) const;
    // Removes the records from the last to the first, releasing their maps.
    void ClearSubsetOverrides();

    // Writes the current layout (mesh options, opacity, light and projector masks, the mesh name, the material
    // names, then the vertex colour and lightmap coordinate lists, empty). The material list is first cut to the
    // mesh's subset count. True.
    bool Save(File& file);
    // Reads the layout of the object record version: the header fields of that version, the mesh and the
    // materials, found by name in the current load folder; the other lists are read past. False when the bytes
    // run short.
    bool Load(File& file, uint8_t version);
    // The materials section: the current materials released, then one entry per stored tag (null for a
    // missing, empty or unknown name, each warned about). Versions below 4 hold none. False when the bytes run
    // short.
    bool LoadMaterials(File& file, uint8_t version);
    // The materials section as Save writes it.
    void SaveMaterials(File& file);

    // The state flags (kOption* bits).
    uint32_t GetOptions() const { return m_options; }
    void SetOptions(uint32_t options) { m_options = options; }
    uint32_t GetMeshOptions() const { return m_meshOptions; }
    void SetMeshOptions(uint32_t options) { m_meshOptions = options; }
    uint8_t GetOpacity() const { return m_opacity; }
    void SetOpacity(uint8_t opacity) { m_opacity = opacity; }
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

    // The vertex buffer the subset is drawn with: the subset's own (null without mesh or past its subsets).
    GFXVertexBuffer* GetSubsetDrawVertexBuffer(uint32_t subset) const;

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
    // Lowers or raises the shadow counts for one material's flags.
    void CountMaterial(const GFXMaterial* material, int delta);
    // The texture of one override map of the subset at the time.
    GFXTexture* GetSubsetOverrideTexture(uint32_t subset, uint32_t map, float time) const;
    // Reads past one per-subset vertex buffer list (count, then a tag and a buffer record per entry).
    bool SkipVertexBufferList(File& file);

    uint32_t m_options = 0;
    uint8_t m_opacity = 255;
    uint16_t m_lightMask = 1;
    uint16_t m_projectorMask = 1;
    uint16_t m_castingMaterialCount = 0;
    uint16_t m_receivingMaterialCount = 0;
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
