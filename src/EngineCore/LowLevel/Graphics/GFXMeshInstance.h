// One shape's use of a shared mesh: everything that may differ per object, indexed by subset. The mesh (one
// reference), the mesh options, state flags, opacity and masks; per subset a material (with the counts of those that
// cast and receive shadows), an override record, a vertex colour buffer, a lightmap coordinate buffer, the combined
// draw buffer built from the subset's vertices and those two, and the index buffer its frustum culling fills; the
// lightmap texture and the skinning data of a skinned mesh. A drawable: the renderer stamps it whenever it draws it.
//
// Split by concern: GFXMeshInstance.cpp (mesh, skinning, materials, lightmap, destruction),
// GFXMeshInstance_Overrides.cpp, GFXMeshInstance_Buffers.cpp (colours, lightmap coordinates, combined buffers),
// GFXMeshInstance_Culling.cpp and GFXMeshInstance_Records.cpp (record, clean-up, copies).
// Memory contract: the owner (shape attributes, ocean, terrain) allocates and destroys it. Every per-subset list is an
// Array under kMemoryTagMeshes growing by the Array rule with empty entries up to the subset index; each entry holds
// one reference on its material or buffer. The colour and lightmap coordinate lists are freed when their last entry
// goes; the others shrink only through their clear operations and the destructor. The skinning data is owned (made
// under kMemoryTagMeshes while the mesh is skinned). The combined buffers are built once and not refreshed when the
// colours or coordinates they came from change; a mesh change drops them with the culling buffers. Main thread only.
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
class GFXPixelMap;
class GFXRenderMap;
class GFXTexture;
class GFXTextureClip;
class GFXVertexBuffer;
class MOVMovie;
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
    // Releases, in order: the culling index buffers, the combined buffers, the override maps, the vertex colours,
    // the materials, the lightmap coordinates, the mesh with the skinning data, the lightmap.
    ~GFXMeshInstance();
    GFXMeshInstance(const GFXMeshInstance&) = delete;
    GFXMeshInstance& operator=(const GFXMeshInstance&) = delete;

    // --- Mesh and skinning ---
    // The mesh (null for none), one reference held; materials, overrides, colours and coordinates stay, the culling
    // and combined buffers (made from the old mesh's subsets) go, and so does each colour buffer whose vertex count
    // is not that of the new mesh's subset (or whose subset has no vertices). The skinning state follows
    // (UpdateSkinning).
    void SetMesh(GFXMesh* mesh);
    GFXMesh* GetMesh() const { return m_mesh; }
    // A skinned mesh: makes the skinning data when there is none, binds it to the mesh's skeleton and sets
    // kOptionSkinned (cleared, nothing else done, when it cannot be allocated). Otherwise destroys the data, if any,
    // and clears kOptionSkinned.
    void UpdateSkinning();
    bool IsSkinned() const { return (m_options & kOptionSkinned) != 0; }
    // The skinning data of a skinned mesh, or null.
    GFXSkinningData* GetSkinningData() const { return m_skinningData; }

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
    // --- Materials ---
    // Sets the material of one subset (null for none; one reference held), growing the list with empty entries and
    // keeping the two shadow counts; the same material again changes nothing. False when the list cannot grow.
    bool SetSubsetMaterial(uint32_t subset, GFXMaterial* material);
    // Null past the list.
    GFXMaterial* GetSubsetMaterial(uint32_t subset) const {
        return subset < m_materials.GetCount() ? m_materials[subset] : nullptr;
    }
    uint32_t GetSubsetMaterialCount() const { return m_materials.GetCount(); }
    // Releases every material, empties the list (its storage kept) and zeroes both counts.
    void ClearMaterials();
    // Recomputes the two shadow counts from the materials.
    void RecountMaterials();
    // How many subset materials cast shadows (material flag 0x2000), receive them (0x4000).
    uint16_t GetShadowCastingMaterialCount() const { return m_castingMaterialCount; }
    uint16_t GetShadowReceivingMaterialCount() const { return m_receivingMaterialCount; }

    // --- Lightmap texture (one reference; not saved with the record: the scene's lightmaps set it) ---
    // Takes a reference on the texture (null for none) and releases the old one; sets kOptionLightmap, which stays
    // set from then on. The same texture again changes nothing.
    void SetLightmap(GFXTexture* texture);
    GFXTexture* GetLightmap() const { return m_lightmap; }

    // --- Subset overrides (GFXMeshInstance_Overrides.cpp); every setter does nothing when its record cannot be
    // made. Colours carry their factor in the low byte; values and factors are clamped to [0, 1]. ---
    // Grows the override list with neutral records up to the subset and sets kOptionSubsetOverrides; false when it
    // cannot grow.
    bool GetSubsetOverride(uint32_t subset);
    // The subset's record, or null (past the list, or before any record exists).
    const SubsetOverride* GetSubsetOverrideRecord(uint32_t subset) const {
        return (m_options & kOptionSubsetOverrides) != 0 && subset < m_overrides.GetCount() ? &m_overrides[subset]
                                                                                            : nullptr;
    }
    uint32_t GetSubsetOverrideCount() const { return m_overrides.GetCount(); }
    void OverrideSubsetEmissive(uint32_t subset, uint32_t color);
    void OverrideSubsetAmbient(uint32_t subset, uint32_t color);
    void OverrideSubsetDiffuse(uint32_t subset, uint32_t color);
    void OverrideSubsetSpecular(uint32_t subset, uint32_t color);
    // The colour carries the intensity in its low byte; no flag.
    void OverrideSubsetFresnel(uint32_t subset, uint32_t color, float factor);
    // Both stored as bytes: value times 255, truncated, clamped to 0..255.
    void OverrideSubsetShininess(uint32_t subset, float shininess, float factor);
    void OverrideSubsetOpacity(uint32_t subset, float opacity, float factor);
    void OverrideSubsetOpacityThreshold(uint32_t subset, float threshold, float factor);
    void OverrideSubsetEffectIntensity(uint32_t subset, float intensity, float factor);
    void OverrideSubsetAuxiliary(uint32_t subset, float value, float factor);
    // Extra texture-coordinate offset, scale and rotation (centre u, centre v, angle) of the effect maps.
    void SetSubsetEffectMap0UVOffset(uint32_t subset, const Vector2& offset);
    void SetSubsetEffectMap0UVScale(uint32_t subset, const Vector2& scale);
    void SetSubsetEffectMap0UVRotation(uint32_t subset, const Vector3& rotation);
    void SetSubsetEffectMap1UVOffset(uint32_t subset, const Vector2& offset);
    void SetSubsetEffectMap1UVScale(uint32_t subset, const Vector2& scale);
    void SetSubsetEffectMap1UVRotation(uint32_t subset, const Vector3& rotation);
    // Replaces one map of the record (map: 0 effect map 0, 1 effect map 1, 2 normal map, 3 specular map) by a
    // resource of the kind (null removes it, kind 0), one reference held; the old one, of whatever kind, released.
    void OverrideSubsetMap(uint32_t subset, uint32_t map, RefCounter* resource, uint8_t kind);
    void OverrideSubsetEffectMap0Texture(uint32_t subset, GFXTexture* texture);
    void OverrideSubsetEffectMap0TextureClip(uint32_t subset, GFXTextureClip* clip);
    void OverrideSubsetEffectMap0RenderMap(uint32_t subset, GFXRenderMap* renderMap);
    void OverrideSubsetEffectMap0Movie(uint32_t subset, MOVMovie* movie);
    void OverrideSubsetEffectMap0PixelMap(uint32_t subset, GFXPixelMap* pixelMap);
    void OverrideSubsetEffectMap1Texture(uint32_t subset, GFXTexture* texture);
    void OverrideSubsetEffectMap1TextureClip(uint32_t subset, GFXTextureClip* clip);
    void OverrideSubsetEffectMap1RenderMap(uint32_t subset, GFXRenderMap* renderMap);
    void OverrideSubsetEffectMap1Movie(uint32_t subset, MOVMovie* movie);
    void OverrideSubsetEffectMap1PixelMap(uint32_t subset, GFXPixelMap* pixelMap);
    void OverrideSubsetNormalMapTexture(uint32_t subset, GFXTexture* texture);
    void OverrideSubsetNormalMapTextureClip(uint32_t subset, GFXTextureClip* clip);
    void OverrideSubsetNormalMapRenderMap(uint32_t subset, GFXRenderMap* renderMap);
    void OverrideSubsetNormalMapMovie(uint32_t subset, MOVMovie* movie);
    void OverrideSubsetNormalMapPixelMap(uint32_t subset, GFXPixelMap* pixelMap);
    void OverrideSubsetSpecularMapTexture(uint32_t subset, GFXTexture* texture);
    void OverrideSubsetSpecularMapTextureClip(uint32_t subset, GFXTextureClip* clip);
    void OverrideSubsetSpecularMapRenderMap(uint32_t subset, GFXRenderMap* renderMap);
    void OverrideSubsetSpecularMapMovie(uint32_t subset, MOVMovie* movie);
    void OverrideSubsetSpecularMapPixelMap(uint32_t subset, GFXPixelMap* pixelMap);
    // The texture an override map shows at the time (a clip's frame, a movie's picture, what a render map or
    // pixel map draws into); null without a record or a map.
    GFXTexture* GetSubsetEffectMap0OverrideTexture(uint32_t subset, float time) const;
    GFXTexture* GetSubsetEffectMap1OverrideTexture(uint32_t subset, float time) const;
    GFXTexture* GetSubsetNormalMapOverrideTexture(uint32_t subset, float time) const;
    GFXTexture* GetSubsetSpecularMapOverrideTexture(uint32_t subset, float time) const;
    // Removes the records from the last to the first, releasing their maps.
    void ClearSubsetOverrides();

    // --- Vertex colours and lightmap coordinates (GFXMeshInstance_Buffers.cpp) ---
    // Gives the subset a colour buffer (format 3; any other format is refused with false, nothing changed) or null,
    // growing the list; one reference held, the old one released. kOptionVertexColors is set exactly while an entry
    // is non-null; the list is freed when the last one goes. False when the list cannot grow.
    bool SetSubsetVertexColorBuffer(uint32_t subset, GFXVertexBuffer* buffer);
    GFXVertexBuffer* GetSubsetVertexColorBuffer(uint32_t subset) const {
        return subset < m_colorBuffers.GetCount() ? m_colorBuffers[subset] : nullptr;
    }
    uint32_t GetSubsetVertexColorBufferCount() const { return m_colorBuffers.GetCount(); }
    // Releases every colour buffer, frees the list and clears kOptionVertexColors.
    void DestroyVertexColorBuffers();
    // The same for lightmap coordinates: format 7, kOptionLightmapUVs.
    bool SetSubsetLightmapUVBuffer(uint32_t subset, GFXVertexBuffer* buffer);
    GFXVertexBuffer* GetSubsetLightmapUVBuffer(uint32_t subset) const {
        return subset < m_lightmapUVBuffers.GetCount() ? m_lightmapUVBuffers[subset] : nullptr;
    }
    uint32_t GetSubsetLightmapUVBufferCount() const { return m_lightmapUVBuffers.GetCount(); }
    void DestroyLightmapUVBuffers();
    // With kOptionVertexColors and a colour buffer for the subset: every alpha byte set to 255, respectively every
    // red, green and blue byte set to 0.
    void ForceSubsetVertexColorsOpaque(uint32_t subset);
    void ClearSubsetVertexColorsRGB(uint32_t subset);
    // The buffer the subset is drawn with: with colours (kOptionVertexColors and a buffer) or lightmap coordinates
    // (kOptionLightmap, kOptionLightmapUVs and a buffer) the combined buffer, built now when missing; else, or when
    // it cannot be built, the subset's own. Null without mesh or past its subsets.
    GFXVertexBuffer* GetSubsetDrawVertexBuffer(uint32_t subset);
    // Builds the subset's combined buffer: its own position, normal, texture coordinates and skinning bytes with the
    // instance's colours and, where the device can take them, lightmap coordinates, in the layout the device wants.
    // Only the vertices a colour or coordinate buffer holds are copied from it; the rest stay zero. True at once
    // when it exists; false without mesh, past its subsets, without a vertex buffer, or when it cannot be made.
    bool BuildCombinedVertexBuffer(uint32_t subset);
    GFXVertexBuffer* GetCombinedVertexBuffer(uint32_t subset) const {
        return subset < m_combinedBuffers.GetCount() ? m_combinedBuffers[subset] : nullptr;
    }
    // Releases every combined buffer (the list emptied, its storage kept), respectively one of them.
    void ReleaseCombinedVertexBuffers();
    void ReleaseCombinedVertexBuffer(uint32_t subset);

    // --- Frustum culling (GFXMeshInstance_Culling.cpp) ---
    // Has subset i build its triangle tree (depth budget 16) and makes the 16-bit dynamic index buffer the query
    // fills, sized for every index of the subset; sets kOptionCulling. True at once when the buffer exists; false
    // without mesh or vertex buffer, for a skinned instance, and for a subset of more than 65534 vertices
    // ("Could not create culling tree (too much vertices)").
    bool CreateCullingTree(uint32_t subset);
    // Releases every culling index buffer, frees the list and clears kOptionCulling.
    void DestroyCullingTrees();
    void ReleaseCullingIndexBuffer(uint32_t subset);
    // Subset i's culling index buffer, or null.
    GFXIndexBuffer* GetCullingIndexBuffer(uint32_t subset) const {
        return subset < m_cullingIndexBuffers.GetCount() ? m_cullingIndexBuffers[subset] : nullptr;
    }
    // Fills subset i's culling index buffer with the triangles the frustum (carried by the matrix when one is
    // given) sees; false without tree or buffer.
    bool CullSubset(uint32_t subset, const Frustum& frustum, const Matrix44* matrix, const Matrix44* inverse);
    // CullSubset for every subset with a culling index buffer; true when every query succeeded (or none ran).
    bool CullAllSubsets(const Frustum& frustum, const Matrix44* matrix, const Matrix44* inverse);

    // --- Record, clean-up and copies (GFXMeshInstance_Records.cpp) ---
    // Cleans up, then writes the current layout: mesh options, opacity, light and projector masks, the mesh name,
    // then the materials, vertex colours and lightmap coordinates, each list first cut to the mesh's subset count.
    // True; a buffer that cannot be written ends its list with a warning.
    bool Save(File& file);
    // Reads the layout of the object record version: the header fields of that version, the mesh and the materials
    // found by name in the current load folder, the colour and coordinate lists (entries that do not fit the mesh
    // repaired or dropped with a warning; a count beyond the bytes of its section ends that list), then, for
    // versions up to 23, the old baked-lighting fix-up and the clean-up. False when the header bytes run short.
    bool Load(File& file, uint8_t version);
    // The materials section: the current materials released, then one entry per stored tag (null for a
    // missing, empty or unknown name, each warned about). Versions below 4 hold none. False when the bytes run
    // short.
    bool LoadMaterials(File& file, uint8_t version);
    // The vertex colour list (inside a section from version 4); the lightmap coordinates section.
    bool LoadVertexColors(File& file, uint8_t version);
    bool LoadLightmapUVs(File& file, uint8_t version);
    void SaveMaterials(File& file);
    void SaveVertexColors(File& file);
    void SaveLightmapUVs(File& file);
    // Drops what the subsets' materials do not use: colours of another size or unused, alpha or colour bytes the
    // material ignores, and lightmap coordinates of materials not lit from a lightmap (the lightmap texture goes
    // with the last of them). Nothing without mesh.
    void Cleanup();
    // Takes the other's mesh options, opacity, masks, mesh, materials, and copies of its vertex colour and lightmap
    // coordinate buffers; overrides, lightmap texture, combined and culling buffers stay this instance's own. False
    // for null.
    bool CopyFrom(const GFXMeshInstance* other);

    // --- Readers and plain fields ---
    // The state flags (kOption* bits).
    uint32_t GetOptions() const { return m_options; }
    uint32_t GetMeshOptions() const { return m_meshOptions; }
    void SetMeshOptions(uint32_t options) { m_meshOptions = options; }
    uint8_t GetOpacity() const { return m_opacity; }
    void SetOpacity(uint8_t opacity) { m_opacity = opacity; }
    uint16_t GetLightMask() const { return m_lightMask; }
    void SetLightMask(uint16_t mask) { m_lightMask = mask; }
    uint16_t GetProjectorMask() const { return m_projectorMask; }
    void SetProjectorMask(uint16_t mask) { m_projectorMask = mask; }

private:
    bool LoadMeshName(File& file);
    // Lowers or raises the shadow counts for one material's flags.
    void CountMaterial(const GFXMaterial* material, int delta);
    // The texture of one override map of the subset at the time.
    GFXTexture* GetSubsetOverrideTexture(uint32_t subset, uint32_t map, float time) const;
    // Reads one per-subset buffer list of the format (the count already bounded by what the section holds when
    // end is not 0) into the list; false when the bytes of an entry run short.
    bool LoadBufferList(File& file, uint32_t end, bool isColorList);
    // Writes one buffer list inside its section, cut to the subset count first.
    void SaveBufferList(File& file, Array<GFXVertexBuffer*, kMemoryTagMeshes>& list, uint32_t stateFlag,
                        const char* failure);
    // Puts the buffer (of the format, or null) in the slot of one of the two per-subset buffer lists and keeps its
    // state flag; see SetSubsetVertexColorBuffer.
    bool SetSubsetBuffer(Array<GFXVertexBuffer*, kMemoryTagMeshes>& list, uint32_t subset, GFXVertexBuffer* buffer,
                         uint8_t format, uint32_t stateFlag);
    // Write-locks the subset's colour buffer and applies the change to every vertex's four colour bytes.
    template <typename Change>
    void ChangeSubsetVertexColors(uint32_t subset, Change change);
    void DestroySkinningData();

    uint32_t m_options = 0;
    uint8_t m_opacity = 255;
    uint16_t m_lightMask = 1;
    uint16_t m_projectorMask = 1;
    uint16_t m_castingMaterialCount = 0;
    uint16_t m_receivingMaterialCount = 0;
    GFXMesh* m_mesh = nullptr;
    GFXSkinningData* m_skinningData = nullptr;  // owned
    Array<GFXIndexBuffer*, kMemoryTagMeshes> m_cullingIndexBuffers;
    Array<GFXMaterial*, kMemoryTagMeshes> m_materials;        // one reference each, null entries allowed
    Array<GFXVertexBuffer*, kMemoryTagMeshes> m_colorBuffers;  // one reference each, null entries allowed
    Array<SubsetOverride, kMemoryTagMeshes> m_overrides;
    Array<GFXVertexBuffer*, kMemoryTagMeshes> m_lightmapUVBuffers;  // one reference each, null entries allowed
    Array<GFXVertexBuffer*, kMemoryTagMeshes> m_combinedBuffers;    // one reference each, null entries allowed
    GFXTexture* m_lightmap = nullptr;
    uint32_t m_meshOptions = 0;
};

}  // namespace EngineCore
}  // namespace Nalvora
