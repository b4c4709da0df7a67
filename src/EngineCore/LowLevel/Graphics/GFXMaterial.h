// A material resource: how a surface is shaded (flags, colours, opacity, map modes), read by the graphic device's
// draws.
//
// This version holds the fields the device reads, with their defaults, and the resource factory's creator for
// kind 3; the maps, the texture-coordinate modifiers, the setters and the material file come with the material's
// own loader.
//
// Memory contract: made with Memory::Alloc(sizeof(GFXMaterial)) and placement new (kMemoryTagNone); the last
// Release destroys it. Main thread only.
#pragma once

#include <cstdint>

#include "EngineCore/Kernel/Resource.h"

namespace Nalvora {
namespace EngineCore {

class GFXMaterial : public Resource {
public:
    // Default flag words: depth writes on; the second word's defaults.
    static constexpr uint32_t kDefaultFlags = 0x00000020;
    static constexpr uint32_t kDefaultFlags2 = 0x00000101;

    // The resource factory's creator for kind 3: "Not enough memory to allocate material" when the heap refuses.
    static bool Create(Resource** out);

    // A material with the defaults: opaque, grey diffuse, dark ambient, black emissive and specular.
    GFXMaterial();
    ~GFXMaterial() override {}

    uint32_t Release() override { return ReleaseObject(this); }

    // Files are read by the material loader; this version has none and answers false.
    bool Load() override { return false; }
    bool LoadAndNotify() override { return false; }
    bool Save(const String& /*targetPath*/) override { return false; }

    // --- What the draws read ---
    uint32_t GetFlags() const { return m_flags; }
    uint32_t GetFlags2() const { return m_flags2; }
    // The three mode bytes: map addressing, map filtering and the effect maps' blend mode.
    uint8_t GetMapAddressing() const { return m_mapAddressing; }
    uint8_t GetMapFiltering() const { return m_mapFiltering; }
    uint8_t GetEffectMapBlendMode() const { return m_effectMapBlendMode; }
    uint8_t GetOpacity() const { return m_opacity; }
    // Packed colours 0xRRGGBBAA.
    uint32_t GetEmissiveColor() const { return m_emissiveColor; }
    uint32_t GetAmbientColor() const { return m_ambientColor; }
    uint32_t GetDiffuseColor() const { return m_diffuseColor; }
    uint32_t GetSpecularColor() const { return m_specularColor; }

private:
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
};

}  // namespace EngineCore
}  // namespace Nalvora
