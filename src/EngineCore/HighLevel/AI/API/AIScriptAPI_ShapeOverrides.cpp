// The shape package's colour and value overrides: per subset, values of the subset's material that one object
// shows differently (colours with their factor in the low byte, Fresnel, shininess, opacity, opacity threshold,
// effect intensity), the additional colours added to the material's, and the whole-mesh forms. The records live
// in the mesh instance; the material, which other objects share, is never changed or copied.
#include <lua.hpp>

#include "EngineCore/HighLevel/AI/API/AIScriptAPI_ShapeFunctions.h"
#include "EngineCore/LowLevel/Graphics/GFXColor.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"

namespace Nalvora {
namespace EngineCore {
namespace ShapePackage {

namespace {

using Override = GFXMeshInstance::SubsetOverride;

// The four numbers from the position, each clamped to 0..1, packed with the last in the low byte.
uint32_t ReadClampedColor(lua_State* state, int first) {
    return PackColorRGBA(ClampScriptUnit(ReadScriptNumber(state, first)),
                         ClampScriptUnit(ReadScriptNumber(state, first + 1)),
                         ClampScriptUnit(ReadScriptNumber(state, first + 2)),
                         ClampScriptUnit(ReadScriptNumber(state, first + 3)));
}

// The instance when the handle names a shape whose mesh has at least one subset.
GFXMeshInstance* WholeMeshTarget(lua_State* state) {
    GFXMeshInstance* instance = MeshInstanceArgument(state, 1);
    return instance != nullptr && GetSubsetCount(*instance) > 0 ? instance : nullptr;
}

using ColorSetter = void (GFXMeshInstance::*)(uint32_t, uint32_t);

// Colour override of one subset: red, green, blue and factor clamped and packed, the factor in the low byte.
template <ColorSetter Set>
int OverrideSubsetColor(lua_State* state) {
    const uint32_t color = ReadClampedColor(state, 3);
    uint32_t subset = 0;
    GFXMeshInstance* instance = SubsetTarget(state, subset);
    if (instance != nullptr) (instance->*Set)(subset, color);
    return 0;
}

template <ColorSetter Set>
int OverrideMeshColor(lua_State* state) {
    const uint32_t color = ReadClampedColor(state, 2);
    GFXMeshInstance* instance = WholeMeshTarget(state);
    for (uint32_t i = 0; instance != nullptr && i < GetSubsetCount(*instance); ++i) (instance->*Set)(i, color);
    return 0;
}

template <uint32_t Override::*Field>
int GetSubsetColor(lua_State* state) {
    const Override* record = OverrideRecordArgument(state);
    const uint32_t color = record != nullptr ? record->*Field : 0;
    return PushScriptNumbers(state, UnpackColorComponent(color, 24), UnpackColorComponent(color, 16),
                             UnpackColorComponent(color, 8), UnpackColorComponent(color, 0));
}

using ValueSetter = void (GFXMeshInstance::*)(uint32_t, float, float);

// A value and its factor; the instance keeps them in range.
template <ValueSetter Set>
int OverrideSubsetValue(lua_State* state) {
    const float value = ReadScriptNumber(state, 3);
    const float factor = ReadScriptNumber(state, 4);
    uint32_t subset = 0;
    GFXMeshInstance* instance = SubsetTarget(state, subset);
    if (instance != nullptr) (instance->*Set)(subset, value, factor);
    return 0;
}

template <float Override::*Value, float Override::*Factor, int DefaultValue>
int GetSubsetValue(lua_State* state) {
    const Override* record = OverrideRecordArgument(state);
    lua_pushnumber(state, record != nullptr ? record->*Value : static_cast<float>(DefaultValue));
    lua_pushnumber(state, record != nullptr ? record->*Factor : 0.0f);
    return 2;
}

// The Fresnel colour (intensity in the low byte) and factor, every number clamped to 0..1.
void OverrideFresnel(lua_State* state, int first, GFXMeshInstance* instance, uint32_t from, uint32_t to) {
    const uint32_t color = ReadClampedColor(state, first);
    const float factor = ClampScriptUnit(ReadScriptNumber(state, first + 4));
    for (uint32_t i = from; instance != nullptr && i < to; ++i) instance->OverrideSubsetFresnel(i, color, factor);
}

uint32_t SaturatedSum(uint32_t base, uint32_t shift, uint32_t add) {
    const uint32_t sum = ((base >> shift) & 0xFFu) + add;
    return (sum < 255u ? sum : 255u) << shift;
}

// The material colour of the subset brightened by the additional red, green and blue bytes, at full factor; the
// base is black (0x000000FF) past the materials or without a material.
template <uint32_t (GFXMaterial::*Base)() const>
uint32_t AdditionalColor(const GFXMeshInstance& instance, uint32_t subset, const uint32_t (&bytes)[3]) {
    const GFXMaterial* material = instance.GetSubsetMaterial(subset);
    const uint32_t base = material != nullptr ? (material->*Base)() : 0xFFu;
    return SaturatedSum(base, 24, bytes[0]) | SaturatedSum(base, 16, bytes[1]) | SaturatedSum(base, 8, bytes[2]) |
           0xFFu;
}

template <uint32_t (GFXMaterial::*Base)() const, ColorSetter Set>
int SetSubsetAdditionalColor(lua_State* state) {
    const uint32_t bytes[3] = {PackColorComponent(ReadScriptNumber(state, 3)),
                               PackColorComponent(ReadScriptNumber(state, 4)),
                               PackColorComponent(ReadScriptNumber(state, 5))};
    uint32_t subset = 0;
    GFXMeshInstance* instance = SubsetTarget(state, subset);
    if (instance != nullptr) (instance->*Set)(subset, AdditionalColor<Base>(*instance, subset, bytes));
    return 0;
}

template <uint32_t (GFXMaterial::*Base)() const, ColorSetter Set>
int SetMeshAdditionalColor(lua_State* state) {
    const uint32_t bytes[3] = {PackColorComponent(ReadScriptNumber(state, 2)),
                               PackColorComponent(ReadScriptNumber(state, 3)),
                               PackColorComponent(ReadScriptNumber(state, 4))};
    GFXMeshInstance* instance = WholeMeshTarget(state);
    for (uint32_t i = 0; instance != nullptr && i < GetSubsetCount(*instance); ++i) {
        (instance->*Set)(i, AdditionalColor<Base>(*instance, i, bytes));
    }
    return 0;
}

}  // namespace

// --- Colours ---

int OverrideMeshSubsetMaterialEmissive(lua_State* state) {
    return OverrideSubsetColor<&GFXMeshInstance::OverrideSubsetEmissive>(state);
}
int OverrideMeshSubsetMaterialAmbient(lua_State* state) {
    return OverrideSubsetColor<&GFXMeshInstance::OverrideSubsetAmbient>(state);
}
int OverrideMeshSubsetMaterialDiffuse(lua_State* state) {
    return OverrideSubsetColor<&GFXMeshInstance::OverrideSubsetDiffuse>(state);
}
int OverrideMeshSubsetMaterialSpecular(lua_State* state) {
    return OverrideSubsetColor<&GFXMeshInstance::OverrideSubsetSpecular>(state);
}
int OverrideMeshMaterialEmissive(lua_State* state) {
    return OverrideMeshColor<&GFXMeshInstance::OverrideSubsetEmissive>(state);
}
int OverrideMeshMaterialAmbient(lua_State* state) {
    return OverrideMeshColor<&GFXMeshInstance::OverrideSubsetAmbient>(state);
}
int OverrideMeshMaterialDiffuse(lua_State* state) {
    return OverrideMeshColor<&GFXMeshInstance::OverrideSubsetDiffuse>(state);
}
int OverrideMeshMaterialSpecular(lua_State* state) {
    return OverrideMeshColor<&GFXMeshInstance::OverrideSubsetSpecular>(state);
}
int GetMeshSubsetMaterialEmissiveOverride(lua_State* state) { return GetSubsetColor<&Override::emissiveColor>(state); }
int GetMeshSubsetMaterialAmbientOverride(lua_State* state) { return GetSubsetColor<&Override::ambientColor>(state); }
int GetMeshSubsetMaterialDiffuseOverride(lua_State* state) { return GetSubsetColor<&Override::diffuseColor>(state); }
int GetMeshSubsetMaterialSpecularOverride(lua_State* state) { return GetSubsetColor<&Override::specularColor>(state); }

// --- Fresnel and shininess ---

// shape.overrideMeshSubsetMaterialFresnel ( hObject, nSubsetIndex, nRed, nGreen, nBlue, nIntensity, nFactor ).
int OverrideMeshSubsetMaterialFresnel(lua_State* state) {
    uint32_t subset = 0;
    GFXMeshInstance* instance = SubsetTarget(state, subset);
    OverrideFresnel(state, 3, instance, subset, subset + 1);
    return 0;
}

int OverrideMeshMaterialFresnel(lua_State* state) {
    GFXMeshInstance* instance = WholeMeshTarget(state);
    OverrideFresnel(state, 2, instance, 0, instance != nullptr ? GetSubsetCount(*instance) : 0);
    return 0;
}

int GetMeshSubsetMaterialFresnelOverride(lua_State* state) {
    const Override* record = OverrideRecordArgument(state);
    const uint32_t color = record != nullptr ? record->fresnelColor : 0;
    PushScriptNumbers(state, UnpackColorComponent(color, 24), UnpackColorComponent(color, 16),
                      UnpackColorComponent(color, 8), UnpackColorComponent(color, 0));
    lua_pushnumber(state, record != nullptr ? record->fresnelFactor : 0.0f);
    return 5;
}

int OverrideMeshSubsetMaterialShininess(lua_State* state) {
    return OverrideSubsetValue<&GFXMeshInstance::OverrideSubsetShininess>(state);
}

// shape.getMeshSubsetMaterialShininessOverride ( hObject, nSubsetIndex ): 1, 0 without a shape's instance, 0, 0
// without a record.
int GetMeshSubsetMaterialShininessOverride(lua_State* state) {
    const bool isShape = MeshInstanceArgument(state, 1) != nullptr;
    const Override* record = isShape ? OverrideRecordArgument(state) : nullptr;
    lua_pushnumber(state, record != nullptr ? record->shininess * kScriptColorByteToUnit : (isShape ? 0.0f : 1.0f));
    lua_pushnumber(state, record != nullptr ? record->shininessFactor * kScriptColorByteToUnit : 0.0f);
    return 2;
}

// --- Opacity, opacity threshold, effect intensity ---

int OverrideMeshSubsetMaterialOpacity(lua_State* state) {
    return OverrideSubsetValue<&GFXMeshInstance::OverrideSubsetOpacity>(state);
}
int OverrideMeshSubsetMaterialOpacityThreshold(lua_State* state) {
    return OverrideSubsetValue<&GFXMeshInstance::OverrideSubsetOpacityThreshold>(state);
}
int OverrideMeshSubsetMaterialEffectIntensity(lua_State* state) {
    return OverrideSubsetValue<&GFXMeshInstance::OverrideSubsetEffectIntensity>(state);
}
int GetMeshSubsetMaterialOpacityOverride(lua_State* state) {
    return GetSubsetValue<&Override::opacity, &Override::opacityFactor, 1>(state);
}
int GetMeshSubsetMaterialOpacityThresholdOverride(lua_State* state) {
    return GetSubsetValue<&Override::opacityThreshold, &Override::opacityThresholdFactor, 0>(state);
}
int GetMeshSubsetMaterialEffectIntensityOverride(lua_State* state) {
    return GetSubsetValue<&Override::effectIntensity, &Override::effectIntensityFactor, 1>(state);
}

// --- Additional colours ---

int SetMeshSubsetAdditionalEmissive(lua_State* state) {
    return SetSubsetAdditionalColor<&GFXMaterial::GetEmissiveColor, &GFXMeshInstance::OverrideSubsetEmissive>(state);
}
int SetMeshSubsetAdditionalAmbient(lua_State* state) {
    return SetSubsetAdditionalColor<&GFXMaterial::GetAmbientColor, &GFXMeshInstance::OverrideSubsetAmbient>(state);
}
int SetMeshSubsetAdditionalDiffuse(lua_State* state) {
    return SetSubsetAdditionalColor<&GFXMaterial::GetDiffuseColor, &GFXMeshInstance::OverrideSubsetDiffuse>(state);
}
int SetMeshAdditionalEmissive(lua_State* state) {
    return SetMeshAdditionalColor<&GFXMaterial::GetEmissiveColor, &GFXMeshInstance::OverrideSubsetEmissive>(state);
}
int SetMeshAdditionalAmbient(lua_State* state) {
    return SetMeshAdditionalColor<&GFXMaterial::GetAmbientColor, &GFXMeshInstance::OverrideSubsetAmbient>(state);
}
int SetMeshAdditionalDiffuse(lua_State* state) {
    return SetMeshAdditionalColor<&GFXMaterial::GetDiffuseColor, &GFXMeshInstance::OverrideSubsetDiffuse>(state);
}

}  // namespace ShapePackage
}  // namespace EngineCore
}  // namespace Nalvora
