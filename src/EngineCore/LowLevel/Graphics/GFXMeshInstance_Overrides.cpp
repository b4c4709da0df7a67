// The mesh instance's subset overrides: one record per subset, made on demand, with the setters that fill it and
// keep its flag bits, and the readers of its maps.
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"

#include <cmath>

#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXTextureClip.h"
#include "EngineCore/LowLevel/Movie/MOVMovie.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Offsets, scales and factors closer than this to their neutral value leave the flag bit clear;
// the value itself is still stored.
constexpr float kOverrideEpsilon = 1e-6f;

// NaN gives 0, like a value below the range.
float Clamp01(float value) { return value > 0.0f ? (value < 1.0f ? value : 1.0f) : 0.0f; }

// value x 255, truncated, clamped to a byte.
uint8_t ToByte(float value) {
    // 0.5 gives 127.5 and so 127; 1.0 gives 255 through the upper branch. NaN fails the first test
    // and gives 0, so the cast only sees values that fit a byte.
    const float scaled = value * 255.0f;
    return scaled > 0.0f ? (scaled < 255.0f ? static_cast<uint8_t>(scaled) : 255) : 0;
}

// The operators promote to int, so the result is cast back to 16 bits. The other bits stay as they
// were.
void SetFlag(uint16_t& flags, uint16_t bit, bool on) {
    flags = static_cast<uint16_t>(on ? (flags | bit) : (flags & ~bit));
}

// Both components must be near zero. NaN fails the comparison, so it counts as not zero and the
// offset setters then set their bit.
bool IsZero2(const Vector2& v) { return std::fabs(v.x) < kOverrideEpsilon && std::fabs(v.y) < kOverrideEpsilon; }
bool IsOne2(const Vector2& v) {
    return std::fabs(v.x - 1.0f) < kOverrideEpsilon && std::fabs(v.y - 1.0f) < kOverrideEpsilon;
}

// These serve both as indices into a record's maps and as shifts from the kEffectMap0 flag, so
// their order must match the order of the flag bits.
enum : uint32_t { kEffectMap0 = 0, kEffectMap1 = 1, kNormalMap = 2, kSpecularMap = 3 };

}  // namespace

// Makes sure the subset has a record: subset 3 on an empty list adds four default records, 0 to 3.
// When Add fails, the records already added stay, and the setters return without writing their
// value.
bool GFXMeshInstance::GetSubsetOverride(uint32_t subset) {
    while (m_overrides.GetCount() <= subset) {
        if (m_overrides.Add(SubsetOverride()) == m_overrides.kInvalidIndex) return false;
    }
    m_options |= kOptionSubsetOverrides;
    return true;
}

// --- Colours and values ---

void GFXMeshInstance::OverrideSubsetEmissive(uint32_t subset, uint32_t color) {
    if (!GetSubsetOverride(subset)) return;
    m_overrides[subset].emissiveColor = color;
    // The low byte alone decides the bit: 0x11223300 is stored but clears it, 0x11223301 sets it.
    // The ambient, diffuse and specular setters follow the same rule.
    SetFlag(m_overrides[subset].flags, SubsetOverride::kEmissive, (color & 0xFFu) != 0);
}

void GFXMeshInstance::OverrideSubsetAmbient(uint32_t subset, uint32_t color) {
    if (!GetSubsetOverride(subset)) return;
    m_overrides[subset].ambientColor = color;
    SetFlag(m_overrides[subset].flags, SubsetOverride::kAmbient, (color & 0xFFu) != 0);
}

void GFXMeshInstance::OverrideSubsetDiffuse(uint32_t subset, uint32_t color) {
    if (!GetSubsetOverride(subset)) return;
    m_overrides[subset].diffuseColor = color;
    SetFlag(m_overrides[subset].flags, SubsetOverride::kDiffuse, (color & 0xFFu) != 0);
}

void GFXMeshInstance::OverrideSubsetSpecular(uint32_t subset, uint32_t color) {
    if (!GetSubsetOverride(subset)) return;
    m_overrides[subset].specularColor = color;
    SetFlag(m_overrides[subset].flags, SubsetOverride::kSpecular, (color & 0xFFu) != 0);
}

void GFXMeshInstance::OverrideSubsetFresnel(uint32_t subset, uint32_t color, float factor) {
    if (!GetSubsetOverride(subset)) return;
    // Both values are stored as given: the factor is not clamped and no flag bit changes.
    m_overrides[subset].fresnelColor = color;
    m_overrides[subset].fresnelFactor = factor;
}

void GFXMeshInstance::OverrideSubsetShininess(uint32_t subset, float shininess, float factor) {
    if (!GetSubsetOverride(subset)) return;
    // Kept as bytes, unlike the opacity values, so steps finer than 1/255 are lost.
    m_overrides[subset].shininess = ToByte(shininess);
    m_overrides[subset].shininessFactor = ToByte(factor);
}

void GFXMeshInstance::OverrideSubsetOpacity(uint32_t subset, float opacity, float factor) {
    if (!GetSubsetOverride(subset)) return;
    SubsetOverride& record = m_overrides[subset];
    record.opacity = Clamp01(opacity);
    record.opacityFactor = Clamp01(factor);
    // The bit follows the factor, not the opacity: opacity 0 with factor 1 is an active override,
    // while a factor of 0, below 0 or NaN turns it off whatever the opacity.
    SetFlag(record.flags, SubsetOverride::kOpacity, factor > kOverrideEpsilon);
}

void GFXMeshInstance::OverrideSubsetOpacityThreshold(uint32_t subset, float threshold, float factor) {
    if (!GetSubsetOverride(subset)) return;
    SubsetOverride& record = m_overrides[subset];
    record.opacityThreshold = Clamp01(threshold);
    record.opacityThresholdFactor = Clamp01(factor);
    // Same rule as for the opacity: threshold 1.5 with factor 0.5 is stored as 1 and 0.5 and sets
    // the bit.
    SetFlag(record.flags, SubsetOverride::kOpacityThreshold, factor > kOverrideEpsilon);
}

void GFXMeshInstance::OverrideSubsetEffectIntensity(uint32_t subset, float intensity, float factor) {
    if (!GetSubsetOverride(subset)) return;
    m_overrides[subset].effectIntensity = Clamp01(intensity);
    m_overrides[subset].effectIntensityFactor = Clamp01(factor);
}

void GFXMeshInstance::OverrideSubsetAuxiliary(uint32_t subset, float value, float factor) {
    if (!GetSubsetOverride(subset)) return;
    m_overrides[subset].auxiliary = Clamp01(value);
    m_overrides[subset].auxiliaryFactor = Clamp01(factor);
}

// --- Texture-coordinate offset, scale and rotation ---

void GFXMeshInstance::SetSubsetEffectMap0UVOffset(uint32_t subset, const Vector2& offset) {
    if (!GetSubsetOverride(subset)) return;
    m_overrides[subset].effectMap0UVOffset = offset;
    // A zero offset moves nothing, so passing (0, 0) is the way to switch this override off again.
    SetFlag(m_overrides[subset].flags, SubsetOverride::kEffectMap0UVOffset, !IsZero2(offset));
}

void GFXMeshInstance::SetSubsetEffectMap0UVScale(uint32_t subset, const Vector2& scale) {
    if (!GetSubsetOverride(subset)) return;
    m_overrides[subset].effectMap0UVScale = scale;
    // The neutral scale is 1, not 0: (1, 1) clears the bit, while (1, 2) and (0, 0) set it.
    SetFlag(m_overrides[subset].flags, SubsetOverride::kEffectMap0UVScale, !IsOne2(scale));
}

void GFXMeshInstance::SetSubsetEffectMap0UVRotation(uint32_t subset, const Vector3& rotation) {
    if (!GetSubsetOverride(subset)) return;
    m_overrides[subset].effectMap0UVRotation = rotation;
    // Only z decides the bit; x and y are just stored. The negated less-than makes NaN set the
    // bit, as it does for offsets and scales.
    SetFlag(m_overrides[subset].flags, SubsetOverride::kEffectMap0UVRotation,
            !(std::fabs(rotation.z) < kOverrideEpsilon));
}

void GFXMeshInstance::SetSubsetEffectMap1UVOffset(uint32_t subset, const Vector2& offset) {
    if (!GetSubsetOverride(subset)) return;
    m_overrides[subset].effectMap1UVOffset = offset;
    SetFlag(m_overrides[subset].flags, SubsetOverride::kEffectMap1UVOffset, !IsZero2(offset));
}

void GFXMeshInstance::SetSubsetEffectMap1UVScale(uint32_t subset, const Vector2& scale) {
    if (!GetSubsetOverride(subset)) return;
    m_overrides[subset].effectMap1UVScale = scale;
    SetFlag(m_overrides[subset].flags, SubsetOverride::kEffectMap1UVScale, !IsOne2(scale));
}

void GFXMeshInstance::SetSubsetEffectMap1UVRotation(uint32_t subset, const Vector3& rotation) {
    if (!GetSubsetOverride(subset)) return;
    m_overrides[subset].effectMap1UVRotation = rotation;
}

// --- Maps ---

void GFXMeshInstance::OverrideSubsetMap(uint32_t subset, uint32_t map, RefCounter* resource, uint8_t kind) {
    // The map index is tested first, so a bad one does not add records to the list.
    if (map >= SubsetOverride::kMapCount || !GetSubsetOverride(subset)) return;
    SubsetOverride& record = m_overrides[subset];
    // The new reference is taken before the old one is dropped. If the same resource is set again
    // and the record holds its last reference, the other order would destroy it before it is
    // stored.
    if (resource != nullptr) resource->AddRef();
    if (record.maps[map] != nullptr) record.maps[map]->Release();
    record.maps[map] = resource;
    record.mapKinds[map] = resource != nullptr ? kind : static_cast<uint8_t>(kGFXMapNone);
    // Needs the four map bits to be adjacent and in index order: map 2, the normal map, uses the
    // bit two places above kEffectMap0.
    SetFlag(record.flags, static_cast<uint16_t>(SubsetOverride::kEffectMap0 << map), resource != nullptr);
}

// Defines five setters for one map, one per resource type. Each pairs its pointer type with the
// matching kind, which must stay right: the record keeps a plain RefCounter pointer, and the kind
// is all that tells GetTextureOfMap what it points to.
#define Q3V_MESH_INSTANCE_MAP_SETTERS(Name, index)                                                        \
    void GFXMeshInstance::OverrideSubset##Name##Texture(uint32_t subset, GFXTexture* texture) {            \
        OverrideSubsetMap(subset, index, texture, kGFXMapTexture);                                         \
    }                                                                                                      \
    void GFXMeshInstance::OverrideSubset##Name##TextureClip(uint32_t subset, GFXTextureClip* clip) {       \
        OverrideSubsetMap(subset, index, clip, kGFXMapTextureClip);                                        \
    }                                                                                                      \
    void GFXMeshInstance::OverrideSubset##Name##RenderMap(uint32_t subset, GFXRenderMap* renderMap) {      \
        OverrideSubsetMap(subset, index, renderMap, kGFXMapRenderMap);                                     \
    }                                                                                                      \
    void GFXMeshInstance::OverrideSubset##Name##Movie(uint32_t subset, MOVMovie* movie) {                  \
        OverrideSubsetMap(subset, index, movie, kGFXMapMovie);                                             \
    }                                                                                                      \
    void GFXMeshInstance::OverrideSubset##Name##PixelMap(uint32_t subset, GFXPixelMap* pixelMap) {         \
        OverrideSubsetMap(subset, index, pixelMap, kGFXMapPixelMap);                                       \
    }

// The first argument is pasted into the method names, so this line defines
// OverrideSubsetEffectMap0Texture and its four siblings.
Q3V_MESH_INSTANCE_MAP_SETTERS(EffectMap0, kEffectMap0)
Q3V_MESH_INSTANCE_MAP_SETTERS(EffectMap1, kEffectMap1)
Q3V_MESH_INSTANCE_MAP_SETTERS(NormalMap, kNormalMap)
Q3V_MESH_INSTANCE_MAP_SETTERS(SpecularMap, kSpecularMap)

#undef Q3V_MESH_INSTANCE_MAP_SETTERS

GFXTexture* GFXMeshInstance::GetSubsetOverrideTexture(uint32_t subset, uint32_t map, float time) const {
    // Being const, this reader cannot add a record as the setters do; a subset without a record
    // and a record without this map both give null.
    const SubsetOverride* record = GetSubsetOverrideRecord(subset);
    if (record == nullptr || record->maps[map] == nullptr) return nullptr;
    // The stored byte is turned back into the kind that OverrideSubsetMap recorded together with
    // the pointer.
    return GFXMaterial::GetTextureOfMap(record->maps[map], static_cast<GFXMapKind>(record->mapKinds[map]), time);
}

GFXTexture* GFXMeshInstance::GetSubsetEffectMap0OverrideTexture(uint32_t subset, float time) const {
    return GetSubsetOverrideTexture(subset, kEffectMap0, time);
}
GFXTexture* GFXMeshInstance::GetSubsetEffectMap1OverrideTexture(uint32_t subset, float time) const {
    return GetSubsetOverrideTexture(subset, kEffectMap1, time);
}
GFXTexture* GFXMeshInstance::GetSubsetNormalMapOverrideTexture(uint32_t subset, float time) const {
    return GetSubsetOverrideTexture(subset, kNormalMap, time);
}
GFXTexture* GFXMeshInstance::GetSubsetSpecularMapOverrideTexture(uint32_t subset, float time) const {
    return GetSubsetOverrideTexture(subset, kSpecularMap, time);
}

void GFXMeshInstance::ClearSubsetOverrides() {
    // The test comes before the decrement, so three records are visited as 2, 1, 0 and an empty
    // list not at all. Going from the end, each removal takes the last record and shifts no
    // others.
    for (uint32_t i = m_overrides.GetCount(); i-- > 0;) {
        for (RefCounter*& map : m_overrides[i].maps) {
            // Gives back the reference that OverrideSubsetMap took; this has to happen before the
            // record, and with it the pointer, is removed.
            if (map != nullptr) map->Release();
            map = nullptr;
        }
        m_overrides.RemoveAt(i);
    }
}

}  // namespace EngineCore
}  // namespace Nalvora
