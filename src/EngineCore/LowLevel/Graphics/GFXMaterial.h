// A material resource: how a surface is shaded (two flag words, colours, opacity, map modes), the four maps it
// shows (each one of several kinds of resource) and the texture-coordinate modifiers of its two effect maps; read
// by the graphic device's draws.
//
// Map slots: effect map 0, effect map 1, the normal map and the specular map. The kind of what a slot holds is
// given by mutually exclusive bits of the flag words (GFXMapKind); no kind bit means no map. The material holds
// one reference on each map and releases it when the slot changes or the material goes.
//
// Memory contract: made with Memory::New<GFXMaterial> (kMemoryTagNone); the last
// Release destroys it. Each texture-coordinate modifier is a block of its own (Memory::Alloc, kMemoryTagNone),
// present exactly while its flag is set, freed by its Destroy operation, the reload or the destructor. Main
// thread only.
#pragma once

#include <cstdint>

#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/LowLevel/Core/Math/Waveform.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterialTypes.h"

namespace Nalvora {
namespace EngineCore {

class File;
class GFXPixelMap;
class GFXRenderMap;
class GFXTexture;
class GFXTextureClip;
class MOVMovie;

class GFXMaterial : public Resource {
public:
    // Default flag words: depth writes and depth test on.
    static constexpr uint32_t kDefaultFlags = 0x00000020;
    static constexpr uint32_t kDefaultFlags2 = 0x00000101;
    static constexpr uint32_t kIntensityCount = 5;

    // The four map slots.
    enum MapSlot : uint32_t {
        kEffectMap0 = 0,
        kEffectMap1 = 1,
        kNormalMap = 2,
        kSpecularMap = 3,
        kMapSlotCount = 4,
    };

    // How an effect map's texture coordinates are generated and animated (GFXMaterialTypes.h).
    typedef GFXTexCoordModifier TexCoordModifier;

    // The resource factory's creator for kind 3: "Not enough memory to allocate material" when the heap refuses.
    static bool Create(Resource** out);

    // A material with the defaults: opaque, grey diffuse, dark ambient, black emissive and specular, no maps.
    GFXMaterial();
    // Releases every map and frees both modifier blocks.
    ~GFXMaterial() override;

    uint32_t Release() override { return ReleaseObject(this, kMemoryTagNone); }

    // Reads the material file (versions 1 to 22, GFXMaterial_File.cpp): fields, flag words, colours, the maps
    // named relative to the load folder (one that cannot be had leaves its slot empty, with a warning) and the
    // modifier blocks. False when the file cannot be opened or its header is refused (the material unchanged).
    bool Load() override;
    // The reload: clears the four slots and both modifiers, then loads again (OnLoaded when that worked).
    bool LoadAndNotify() override;
    // Writes version 22: the fields, the names of the held maps and the modifier blocks.
    bool Save(const String& targetPath) override;
    // For each held map whose resource kind passes the filter (kResourceTypeAll: all), {kind, name} is added to
    // the list unless present (with modifiedOnly, unmodified maps are skipped); render maps, texture clips and
    // movies then pass the arguments on to their own collection whatever the filter. A frame copy adds nothing.
    bool CollectDependencies(uint32_t typeFilter, ResourceRefArray& list, bool modifiedOnly, bool passOn) override;

    // Equal flag words, bytes, colours, map and modifier pointers (as pointers), intensities (within 1e-6) and
    // reserved byte; false for null.
    bool IsEqual(const GFXMaterial* other) const;

    // --- Flag and byte setters: each changes only its bit or byte ---
    void SetAlphaMode(uint8_t mode);  // 0..3, bits 28-29
    void SetNormalMapUsesBaseTexCoords(bool on) { SetFlag1(kMaterialFlagNormalMapUsesBaseTexCoords, on); }
    void SetSpecularMapUsesBaseTexCoords(bool on) { SetFlag1(kMaterialFlagSpecularMapUsesBaseTexCoords, on); }
    void SetDepthWrite(bool on) { SetFlag1(kMaterialFlagDepthWrite, on); }
    // Setting it also clears the second word's reserved bit 0x40.
    void SetAdditive(bool on);
    void SetTwoSided(bool on) { SetFlag1(kMaterialFlagTwoSided, on); }
    void SetFog(bool on) { SetFlag1(kMaterialFlagFog, on); }
    void SetBakedLighting(bool on) { SetFlag1(kMaterialFlagBakedLighting, on); }
    void SetReceivesDynamicLights(bool on) { SetFlag1(kMaterialFlagReceivesDynamicLights, on); }
    void SetCastsShadows(bool on) { SetFlag1(kMaterialFlagCastsShadows, on); }
    void SetReceivesShadows(bool on) { SetFlag1(kMaterialFlagReceivesShadows, on); }
    void SetReserved15(bool on) { SetFlag1(kMaterialFlagReserved15, on); }
    void SetPerPixelLighting(bool on) { SetFlag1(kMaterialFlagPerPixelLighting, on); }
    void SetSteppedLighting(bool on) { SetFlag1(kMaterialFlagSteppedLighting, on); }
    void SetOutline(bool on) { SetFlag1(kMaterialFlagOutline, on); }
    void SetFresnelOpacity(bool on) { SetFlag1(kMaterialFlagFresnelOpacity, on); }
    // True sets the inverse bit together with the Fresnel opacity bit; false clears the inverse bit only.
    void SetFresnelInverse(bool on);
    // Mode 2 (from a lightmap) sets kMaterialFlagBakedLightingFromLightmap; any other mode clears it.
    void SetBakedLightingMode(int32_t mode) { SetFlag1(kMaterialFlagBakedLightingFromLightmap, mode == 2); }
    void SetReserved0(bool on) { SetFlag2(kMaterialFlag2Reserved0, on); }
    void SetUseOpacityThreshold(bool on) { SetFlag2(kMaterialFlag2UseOpacityThreshold, on); }
    void SetDepthTest(bool on) { SetFlag2(kMaterialFlag2DepthTest, on); }
    void SetVertexAlpha(bool on) { SetFlag2(kMaterialFlag2VertexAlpha, on); }
    void SetMapAddressing(uint8_t value) { m_mapAddressing = value; }
    void SetMapFiltering(uint8_t value) { m_mapFiltering = value; }
    void SetEffectMapBlendMode(uint8_t value) { m_effectMapBlendMode = value; }
    // Element index 0..4 of the intensities; false, nothing changed, for a higher index.
    bool SetIntensity(uint8_t index, float value);

    // --- Values their users set directly ---
    void SetSortPriority(uint8_t value) { m_sortPriority = value; }
    void SetDepthOffset(uint8_t value) { m_depthOffset = value; }
    void SetShininess(uint8_t value) { m_shininess = value; }
    void SetOpacity(uint8_t value) { m_opacity = value; }
    void SetOpacityThreshold(uint8_t value) { m_opacityThreshold = value; }
    void SetEmissiveColor(uint32_t color) { m_emissiveColor = color; }
    void SetAmbientColor(uint32_t color) { m_ambientColor = color; }
    void SetDiffuseColor(uint32_t color) { m_diffuseColor = color; }
    void SetSpecularColor(uint32_t color) { m_specularColor = color; }
    void SetFresnelColor(uint32_t color) { m_fresnelColor = color; }

    // --- Map setters: null clears the slot. A slot holds one kind at a time: setting a kind releases the map
    // of any other kind first; setting the pointer already held changes nothing and takes no reference. ---
    void SetEffectMap0Texture(GFXTexture* texture);
    void SetEffectMap0TextureClip(GFXTextureClip* clip);
    void SetEffectMap0RenderMap(GFXRenderMap* map);
    void SetEffectMap0PixelMap(GFXPixelMap* map);
    void SetEffectMap0Movie(MOVMovie* movie);
    void SetEffectMap1Texture(GFXTexture* texture);
    void SetEffectMap1TextureClip(GFXTextureClip* clip);
    void SetEffectMap1RenderMap(GFXRenderMap* map);
    void SetEffectMap1PixelMap(GFXPixelMap* map);
    void SetEffectMap1Movie(MOVMovie* movie);
    void SetNormalMapTexture(GFXTexture* texture);
    void SetNormalMapTextureClip(GFXTextureClip* clip);
    void SetSpecularMapTexture(GFXTexture* texture);
    void SetSpecularMapTextureClip(GFXTextureClip* clip);
    // True clears effect map 0 and marks it as the copy of the current frame; false only clears that mark.
    void SetEffectMap0FrameCopy(bool on);

    // --- Maps ---
    // The kind a slot holds (kGFXMapNone when empty) and the resource held (null for none and the frame copy).
    GFXMapKind GetMapKind(MapSlot slot) const;
    Resource* GetMap(MapSlot slot) const { return m_maps[slot]; }
    bool HasMap(MapSlot slot) const { return GetMapKind(slot) != kGFXMapNone; }
    // The texture an effect map shows at a time: a clip's frame at that time, a render map's or pixel map's
    // texture, a movie's current picture (which advances the movie), the texture itself; null for no map and for
    // the frame copy (the device binds the frame itself).
    GFXTexture* GetEffectMap0Texture(float time) const { return GetSlotTexture(kEffectMap0, time); }
    GFXTexture* GetEffectMap1Texture(float time) const { return GetSlotTexture(kEffectMap1, time); }
    // The texture a map of a kind shows at a time (a clip's frame, a render map's or pixel map's texture, a movie's
    // picture, the texture itself); null for a null map, no kind and the frame copy. Also used for the maps a
    // mesh instance gives in place of the material's.
    static GFXTexture* GetTextureOfMap(RefCounter* map, GFXMapKind kind, float time);
    // The texture, or a clip's first frame; null without a map.
    GFXTexture* GetNormalMapTexture() const { return GetSlotTexture(kNormalMap, 0.0f); }
    GFXTexture* GetSpecularMapTexture() const { return GetSlotTexture(kSpecularMap, 0.0f); }

    // --- Texture-coordinate modifiers of the effect maps ---
    // True at once when the block exists; otherwise a new block (mode 0, no waves but the scale bases at 1) and
    // its flag; false, the flag left clear, when it cannot be allocated.
    bool CreateEffectMap0TexCoordModifier() { return CreateModifier(0); }
    bool CreateEffectMap1TexCoordModifier() { return CreateModifier(1); }
    void DestroyEffectMap0TexCoordModifier() { DestroyModifier(0); }
    void DestroyEffectMap1TexCoordModifier() { DestroyModifier(1); }
    TexCoordModifier* GetEffectMap0TexCoordModifier() const { return m_modifiers[0]; }
    TexCoordModifier* GetEffectMap1TexCoordModifier() const { return m_modifiers[1]; }

    // --- What the draws read ---
    uint32_t GetFlags() const { return m_flags; }
    uint32_t GetFlags2() const { return m_flags2; }
    bool HasFlag1(uint32_t bits) const { return (m_flags & bits) != 0; }
    bool HasFlag2(uint32_t bits) const { return (m_flags2 & bits) != 0; }
    // How effect map 0's alpha is used: 0 blends, 1 alpha test, 2 opacity masking effect map 1, 3 opacity.
    uint8_t GetAlphaMode() const { return static_cast<uint8_t>((m_flags >> 28) & 3); }
    uint8_t GetMapAddressing() const { return m_mapAddressing; }
    uint8_t GetMapFiltering() const { return m_mapFiltering; }
    uint8_t GetEffectMapBlendMode() const { return m_effectMapBlendMode; }
    uint8_t GetSortPriority() const { return m_sortPriority; }
    uint8_t GetDepthOffset() const { return m_depthOffset; }
    uint8_t GetShininess() const { return m_shininess; }
    uint8_t GetOpacity() const { return m_opacity; }
    uint8_t GetOpacityThreshold() const { return m_opacityThreshold; }
    // Packed colours 0xRRGGBBAA.
    uint32_t GetEmissiveColor() const { return m_emissiveColor; }
    uint32_t GetAmbientColor() const { return m_ambientColor; }
    uint32_t GetDiffuseColor() const { return m_diffuseColor; }
    uint32_t GetSpecularColor() const { return m_specularColor; }
    uint32_t GetFresnelColor() const { return m_fresnelColor; }
    float GetIntensity(uint32_t index) const { return index < kIntensityCount ? m_intensities[index] : 0.0f; }
    // The surface ID that collider ray casts report and filter on (0 by default).
    uint8_t GetSurfaceID() const { return m_surfaceID; }
    void SetSurfaceID(uint8_t id) { m_surfaceID = id; }

private:
    void SetFlag1(uint32_t bits, bool on) { m_flags = on ? (m_flags | bits) : (m_flags & ~bits); }
    void SetFlag2(uint32_t bits, bool on) { m_flags2 = on ? (m_flags2 | bits) : (m_flags2 & ~bits); }
    // The map setter of every slot and kind.
    void SetMap(MapSlot slot, GFXMapKind kind, Resource* map);
    // Releases what the slot holds and clears all its kind bits.
    void ClearSlot(MapSlot slot);
    GFXTexture* GetSlotTexture(MapSlot slot, float time) const;
    bool CreateModifier(uint32_t which);
    void DestroyModifier(uint32_t which);
    // The file's part after the scalar fields: map names resolved into the slots, modifier blocks.
    void ReadMaps(File& file);
    void ReadModifier(File& file, uint32_t which, uint8_t version);

    uint32_t m_flags;
    uint32_t m_flags2;
    uint8_t m_mapAddressing;
    uint8_t m_mapFiltering;
    uint8_t m_effectMapBlendMode;
    uint8_t m_sortPriority;
    uint8_t m_depthOffset;
    uint8_t m_shininess;
    uint8_t m_opacity;
    uint8_t m_opacityThreshold;
    uint32_t m_emissiveColor;
    uint32_t m_ambientColor;
    uint32_t m_diffuseColor;
    uint32_t m_specularColor;
    uint32_t m_fresnelColor;
    Resource* m_maps[kMapSlotCount];
    TexCoordModifier* m_modifiers[2];
    float m_intensities[kIntensityCount];
    uint8_t m_surfaceID;
};

}  // namespace EngineCore
}  // namespace Nalvora
