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

// The four numbers from the position, each clamped to 0..1, packed with the last in the low byte (red 2, green
// -1, blue 0.5 and factor 0 give 0xFF007F00).
template <class Call>
uint32_t ClampedColorOf(const Call& call, int first) {
    // Reads four consecutive positions, so a caller passes only where red stands: 3 when a handle
    // and a subset come first, 2 when the handle stands alone.
    return PackColorRGBA(ClampScriptUnit(call.Number(first)), ClampScriptUnit(call.Number(first + 1)),
                         ClampScriptUnit(call.Number(first + 2)), ClampScriptUnit(call.Number(first + 3)));
}

// The instance when the handle names a shape whose mesh has at least one subset.
template <class Call>
GFXMeshInstance* WholeMeshTargetOf(const Call& call) {
    GFXMeshInstance* instance = MeshInstanceOf(call);
    // The null test has to come first, because the count is taken through the dereferenced
    // instance. A mesh with no subsets is treated like a handle that names no shape, so callers
    // have a single null case to handle.
    return instance != nullptr && GetSubsetCount(*instance) > 0 ? instance : nullptr;
}

using ColorSetter = void (GFXMeshInstance::*)(uint32_t, uint32_t);

// Colour override of one subset: red, green, blue and factor clamped and packed, the factor in the low byte.
template <ColorSetter Set, class Call>
int OverrideSubsetColor(Call& call) {
    // The numbers stand at 3 to 6, after the handle (1) and the subset index (2).
    const uint32_t color = ClampedColorOf(call, 3);
    uint32_t subset = 0;
    // SubsetTargetOf both finds the instance and fills in subset. The index may be used only when
    // the result is not null; otherwise the call ends without writing anything.
    GFXMeshInstance* instance = SubsetTargetOf(call, subset);
    if (instance != nullptr) (instance->*Set)(subset, color);
    return call.ReturnNothing();
}

// The same packed word for every subset 0..n-1 of the mesh, in order.
template <ColorSetter Set, class Call>
int OverrideMeshColor(Call& call) {
    // There is no subset argument in the whole-mesh form, so red stands at 2 and the factor at 5.
    const uint32_t color = ClampedColorOf(call, 2);
    GFXMeshInstance* instance = WholeMeshTargetOf(call);
    // The null test sits in the loop condition ahead of the count, so a handle without a usable
    // mesh runs no pass and the instance is never dereferenced.
    for (uint32_t i = 0; instance != nullptr && i < GetSubsetCount(*instance); ++i) (instance->*Set)(i, color);
    return call.ReturnNothing();
}

// A packed colour as its four components, 0 to 1.
template <class Call>
int ReturnColor(Call& call, uint32_t color) {
    // The shifts follow the packing order, red in the top byte and the factor in the low one:
    // 0xFF007F00 comes back as 1, 0, about 0.5 and 0.
    return call.ReturnNumbers(UnpackColorComponent(color, 24), UnpackColorComponent(color, 16),
                              UnpackColorComponent(color, 8), UnpackColorComponent(color, 0));
}

// Field picks which packed colour of the record is read, so one body serves the four colour
// getters. Without a record the word is 0 and the caller gets four zeros, the same answer as for a
// record whose colour is black with factor 0; a script can't tell the two apart from this result.
template <uint32_t Override::*Field, class Call>
int GetSubsetColor(Call& call) {
    const Override* record = OverrideRecordOf(call);
    return ReturnColor(call, record != nullptr ? record->*Field : 0);
}

using ValueSetter = void (GFXMeshInstance::*)(uint32_t, float, float);

// A value and its factor; the instance keeps them in range.
template <ValueSetter Set, class Call>
int OverrideSubsetValue(Call& call) {
    // Both numbers go to the setter as the script gave them. Unlike the colours, they are not
    // passed through ClampScriptUnit here, so a new setter used with this template has to limit
    // its own range.
    const float value = call.Number(3);
    const float factor = call.Number(4);
    uint32_t subset = 0;
    GFXMeshInstance* instance = SubsetTargetOf(call, subset);
    if (instance != nullptr) (instance->*Set)(subset, value, factor);
    return call.ReturnNothing();
}

// Returns the record's value and factor unchanged, or DefaultValue with factor 0 when there is no
// record. The default is an int template argument converted to float on return, so only
// whole-number defaults can be given.
template <float Override::*Value, float Override::*Factor, int DefaultValue, class Call>
int GetSubsetValue(Call& call) {
    const Override* record = OverrideRecordOf(call);
    return call.ReturnNumbers(record != nullptr ? record->*Value : static_cast<float>(DefaultValue),
                              record != nullptr ? record->*Factor : 0.0f);
}

// The Fresnel colour (intensity in the low byte) and factor, every number clamped to 0..1.
template <class Call>
int OverrideFresnel(Call& call, int first, GFXMeshInstance* instance, uint32_t from, uint32_t to) {
    // Five numbers are read from first on: red, green, blue and intensity form the packed word,
    // and the fifth is the separate factor. That is positions 3 to 7 for one subset and 2 to 6 for
    // the whole mesh.
    const uint32_t color = ClampedColorOf(call, first);
    const float factor = ClampScriptUnit(call.Number(first + 4));
    // The range is half open, from included and to excluded, which lets the single-subset and
    // whole-mesh forms share this loop. A null instance stops it before the first pass, whatever
    // the range says.
    for (uint32_t i = from; instance != nullptr && i < to; ++i) instance->OverrideSubsetFresnel(i, color, factor);
    return call.ReturnNothing();
}

// Adds to the one byte of base at shift and returns the result in that same position with all
// other bits zero, so the results for different channels can be joined with OR.
uint32_t SaturatedSum(uint32_t base, uint32_t shift, uint32_t add) {
    const uint32_t sum = ((base >> shift) & 0xFFu) + add;
    // The cap must come before the shift. With 200 in the byte and 100 added, the sum 300 becomes
    // 255; shifted uncapped by 16, it would set a bit in the red byte above.
    return (sum < 255u ? sum : 255u) << shift;
}

// The material colour of the subset brightened by the additional red, green and blue bytes, at full factor; the
// base is black (0x000000FF) past the materials or without a material.
template <uint32_t (GFXMaterial::*Base)() const>
uint32_t AdditionalColor(const GFXMeshInstance& instance, uint32_t subset, const uint32_t (&bytes)[3]) {
    // The base is read from the material and not from the instance's current override, so setting
    // an additional colour again replaces the earlier result instead of adding to it.
    const GFXMaterial* material = instance.GetSubsetMaterial(subset);
    const uint32_t base = material != nullptr ? (material->*Base)() : 0xFFu;
    // The base's own low byte is dropped and replaced by 0xFF. For example, base 0x40404080 with
    // bytes 16, 0 and 255 gives red 0x50, green 0x40 and blue capped at 0xFF, so the word stored
    // is 0x5040FFFF.
    return SaturatedSum(base, 24, bytes[0]) | SaturatedSum(base, 16, bytes[1]) | SaturatedSum(base, 8, bytes[2]) |
           0xFFu;
}

// Writes through the same setters as the plain colour overrides, so for a given colour of a subset
// the later of the two calls decides what is stored. Base and Set must name the same colour: the
// signatures are alike for every colour, so the compiler accepts a mismatched pair.
template <uint32_t (GFXMaterial::*Base)() const, ColorSetter Set, class Call>
int SetSubsetAdditionalColor(Call& call) {
    // Only red, green and blue are read, at 3 to 5. There is no factor argument, since
    // AdditionalColor fixes the factor at full.
    const uint32_t bytes[3] = {PackColorComponent(call.Number(3)), PackColorComponent(call.Number(4)),
                               PackColorComponent(call.Number(5))};
    uint32_t subset = 0;
    GFXMeshInstance* instance = SubsetTargetOf(call, subset);
    // The sum is worked out only once the target is known, because it needs the instance and a
    // valid subset to find the material.
    if (instance != nullptr) (instance->*Set)(subset, AdditionalColor<Base>(*instance, subset, bytes));
    return call.ReturnNothing();
}

// The whole-mesh form converts the three numbers once but adds them to each subset's own material
// colour. Subsets with different materials therefore end up with different words, unlike
// OverrideMeshColor, which stores one word everywhere.
template <uint32_t (GFXMaterial::*Base)() const, ColorSetter Set, class Call>
int SetMeshAdditionalColor(Call& call) {
    const uint32_t bytes[3] = {PackColorComponent(call.Number(2)), PackColorComponent(call.Number(3)),
                               PackColorComponent(call.Number(4))};
    GFXMeshInstance* instance = WholeMeshTargetOf(call);
    for (uint32_t i = 0; instance != nullptr && i < GetSubsetCount(*instance); ++i) {
        (instance->*Set)(i, AdditionalColor<Base>(*instance, i, bytes));
    }
    return call.ReturnNothing();
}

}  // namespace

// --- Colours ---

template <class Call>
int OverrideMeshSubsetMaterialEmissive(Call& call) {
    // The member pointer given here chooses the colour that is written; argument reading, clamping
    // and the target check are all in the shared helper. The other colour functions below differ
    // only in this argument.
    return OverrideSubsetColor<&GFXMeshInstance::OverrideSubsetEmissive>(call);
}
template <class Call>
int OverrideMeshSubsetMaterialAmbient(Call& call) {
    return OverrideSubsetColor<&GFXMeshInstance::OverrideSubsetAmbient>(call);
}
template <class Call>
int OverrideMeshSubsetMaterialDiffuse(Call& call) {
    return OverrideSubsetColor<&GFXMeshInstance::OverrideSubsetDiffuse>(call);
}
template <class Call>
int OverrideMeshSubsetMaterialSpecular(Call& call) {
    return OverrideSubsetColor<&GFXMeshInstance::OverrideSubsetSpecular>(call);
}
template <class Call>
int OverrideMeshMaterialEmissive(Call& call) {
    return OverrideMeshColor<&GFXMeshInstance::OverrideSubsetEmissive>(call);
}
template <class Call>
int OverrideMeshMaterialAmbient(Call& call) {
    return OverrideMeshColor<&GFXMeshInstance::OverrideSubsetAmbient>(call);
}
template <class Call>
int OverrideMeshMaterialDiffuse(Call& call) {
    return OverrideMeshColor<&GFXMeshInstance::OverrideSubsetDiffuse>(call);
}
template <class Call>
int OverrideMeshMaterialSpecular(Call& call) {
    return OverrideMeshColor<&GFXMeshInstance::OverrideSubsetSpecular>(call);
}
template <class Call>
int GetMeshSubsetMaterialEmissiveOverride(Call& call) {
    // The field read here has to be the one that the matching override function's setter fills, as
    // the template accepts any of the record's packed colours.
    return GetSubsetColor<&Override::emissiveColor>(call);
}
template <class Call>
int GetMeshSubsetMaterialAmbientOverride(Call& call) {
    return GetSubsetColor<&Override::ambientColor>(call);
}
template <class Call>
int GetMeshSubsetMaterialDiffuseOverride(Call& call) {
    return GetSubsetColor<&Override::diffuseColor>(call);
}
template <class Call>
int GetMeshSubsetMaterialSpecularOverride(Call& call) {
    return GetSubsetColor<&Override::specularColor>(call);
}

// --- Fresnel and shininess ---

// shape.overrideMeshSubsetMaterialFresnel ( hObject, nSubsetIndex, nRed, nGreen, nBlue, nIntensity, nFactor ).
template <class Call>
int OverrideMeshSubsetMaterialFresnel(Call& call) {
    uint32_t subset = 0;
    GFXMeshInstance* instance = SubsetTargetOf(call, subset);
    // The range holds just the one subset. When no target was found, the null instance keeps the
    // loop from running, so the value left in subset doesn't matter.
    return OverrideFresnel(call, 3, instance, subset, subset + 1);
}

// Arguments are the handle, red, green, blue, intensity and factor, with every subset given the
// same colour and factor.
template <class Call>
int OverrideMeshMaterialFresnel(Call& call) {
    GFXMeshInstance* instance = WholeMeshTargetOf(call);
    // The count needs a dereferenced instance, so a null one gets an empty range instead.
    return OverrideFresnel(call, 2, instance, 0, instance != nullptr ? GetSubsetCount(*instance) : 0);
}

// Gives five numbers: red, green, blue, the intensity from the low byte, and the factor, which the
// record keeps as a separate float. Without a record all five are 0.
template <class Call>
int GetMeshSubsetMaterialFresnelOverride(Call& call) {
    const Override* record = OverrideRecordOf(call);
    const uint32_t color = record != nullptr ? record->fresnelColor : 0;
    return call.ReturnColorAndNumber(UnpackColorComponent(color, 24), UnpackColorComponent(color, 16),
                                     UnpackColorComponent(color, 8), UnpackColorComponent(color, 0),
                                     record != nullptr ? record->fresnelFactor : 0.0f);
}

// Takes the value at 3 and its factor at 4, like the opacity and effect intensity overrides.
template <class Call>
int OverrideMeshSubsetMaterialShininess(Call& call) {
    return OverrideSubsetValue<&GFXMeshInstance::OverrideSubsetShininess>(call);
}

// shape.getMeshSubsetMaterialShininessOverride ( hObject, nSubsetIndex ): 1, 0 without a shape's instance, 0, 0
// without a record.
template <class Call>
int GetMeshSubsetMaterialShininessOverride(Call& call) {
    // The shape is tested apart from the record because a null record alone would not show which
    // of the two is absent, and the two cases return different values.
    const bool isShape = MeshInstanceOf(call) != nullptr;
    const Override* record = isShape ? OverrideRecordOf(call) : nullptr;
    // Shininess and its factor are scaled by kScriptColorByteToUnit on the way out, while the
    // values read by GetSubsetValue are returned as stored. This, and the two different results
    // without a record, is why that helper is not used here.
    return call.ReturnNumbers(
        record != nullptr ? record->shininess * kScriptColorByteToUnit : (isShape ? 0.0f : 1.0f),
        record != nullptr ? record->shininessFactor * kScriptColorByteToUnit : 0.0f);
}

// --- Opacity, opacity threshold, effect intensity ---

template <class Call>
int OverrideMeshSubsetMaterialOpacity(Call& call) {
    return OverrideSubsetValue<&GFXMeshInstance::OverrideSubsetOpacity>(call);
}
template <class Call>
int OverrideMeshSubsetMaterialOpacityThreshold(Call& call) {
    return OverrideSubsetValue<&GFXMeshInstance::OverrideSubsetOpacityThreshold>(call);
}
template <class Call>
int OverrideMeshSubsetMaterialEffectIntensity(Call& call) {
    return OverrideSubsetValue<&GFXMeshInstance::OverrideSubsetEffectIntensity>(call);
}
template <class Call>
int GetMeshSubsetMaterialOpacityOverride(Call& call) {
    // Without a record the result is opacity 1 with factor 0.
    return GetSubsetValue<&Override::opacity, &Override::opacityFactor, 1>(call);
}
template <class Call>
int GetMeshSubsetMaterialOpacityThresholdOverride(Call& call) {
    // The default here is 0, unlike opacity and effect intensity, so a subset without a record
    // reports 0, 0.
    return GetSubsetValue<&Override::opacityThreshold, &Override::opacityThresholdFactor, 0>(call);
}
template <class Call>
int GetMeshSubsetMaterialEffectIntensityOverride(Call& call) {
    // Without a record the result is intensity 1 with factor 0.
    return GetSubsetValue<&Override::effectIntensity, &Override::effectIntensityFactor, 1>(call);
}

// --- Additional colours ---

template <class Call>
int SetMeshSubsetAdditionalEmissive(Call& call) {
    // The getter supplies the colour to add to and the setter stores the sum, so both arguments
    // must be changed together when a colour is added.
    return SetSubsetAdditionalColor<&GFXMaterial::GetEmissiveColor, &GFXMeshInstance::OverrideSubsetEmissive>(call);
}
template <class Call>
int SetMeshSubsetAdditionalAmbient(Call& call) {
    return SetSubsetAdditionalColor<&GFXMaterial::GetAmbientColor, &GFXMeshInstance::OverrideSubsetAmbient>(call);
}
template <class Call>
int SetMeshSubsetAdditionalDiffuse(Call& call) {
    return SetSubsetAdditionalColor<&GFXMaterial::GetDiffuseColor, &GFXMeshInstance::OverrideSubsetDiffuse>(call);
}
template <class Call>
int SetMeshAdditionalEmissive(Call& call) {
    // Takes red, green and blue at 2 to 4, with no subset index.
    return SetMeshAdditionalColor<&GFXMaterial::GetEmissiveColor, &GFXMeshInstance::OverrideSubsetEmissive>(call);
}
template <class Call>
int SetMeshAdditionalAmbient(Call& call) {
    return SetMeshAdditionalColor<&GFXMaterial::GetAmbientColor, &GFXMeshInstance::OverrideSubsetAmbient>(call);
}
template <class Call>
int SetMeshAdditionalDiffuse(Call& call) {
    return SetMeshAdditionalColor<&GFXMaterial::GetDiffuseColor, &GFXMeshInstance::OverrideSubsetDiffuse>(call);
}

// The template bodies are defined in this source file, so other files can link only to the forms
// instantiated here. Each function needs one line for ScriptCall and one for NativeCall; leaving
// one out shows up as an unresolved symbol at link time, not as a compile error here.
template int OverrideMeshSubsetMaterialEffectIntensity(ScriptCall&);
template int OverrideMeshSubsetMaterialEffectIntensity(NativeCall&);
template int GetMeshSubsetMaterialEmissiveOverride(ScriptCall&);
template int GetMeshSubsetMaterialEmissiveOverride(NativeCall&);
template int GetMeshSubsetMaterialAmbientOverride(ScriptCall&);
template int GetMeshSubsetMaterialAmbientOverride(NativeCall&);
template int GetMeshSubsetMaterialDiffuseOverride(ScriptCall&);
template int GetMeshSubsetMaterialDiffuseOverride(NativeCall&);
template int GetMeshSubsetMaterialSpecularOverride(ScriptCall&);
template int GetMeshSubsetMaterialSpecularOverride(NativeCall&);
template int GetMeshSubsetMaterialFresnelOverride(ScriptCall&);
template int GetMeshSubsetMaterialFresnelOverride(NativeCall&);
template int GetMeshSubsetMaterialShininessOverride(ScriptCall&);
template int GetMeshSubsetMaterialShininessOverride(NativeCall&);
template int GetMeshSubsetMaterialOpacityOverride(ScriptCall&);
template int GetMeshSubsetMaterialOpacityOverride(NativeCall&);
template int GetMeshSubsetMaterialOpacityThresholdOverride(ScriptCall&);
template int GetMeshSubsetMaterialOpacityThresholdOverride(NativeCall&);
template int GetMeshSubsetMaterialEffectIntensityOverride(ScriptCall&);
template int GetMeshSubsetMaterialEffectIntensityOverride(NativeCall&);
// Instantiating one of these functions also instantiates the helper it forwards to for the same
// call type, so the templates in the unnamed namespace need no lines of their own.
template int OverrideMeshSubsetMaterialEmissive(ScriptCall&);
template int OverrideMeshSubsetMaterialEmissive(NativeCall&);
template int OverrideMeshSubsetMaterialAmbient(ScriptCall&);
template int OverrideMeshSubsetMaterialAmbient(NativeCall&);
template int OverrideMeshSubsetMaterialDiffuse(ScriptCall&);
template int OverrideMeshSubsetMaterialDiffuse(NativeCall&);
template int OverrideMeshSubsetMaterialSpecular(ScriptCall&);
template int OverrideMeshSubsetMaterialSpecular(NativeCall&);
template int OverrideMeshSubsetMaterialFresnel(ScriptCall&);
template int OverrideMeshSubsetMaterialFresnel(NativeCall&);
template int OverrideMeshSubsetMaterialShininess(ScriptCall&);
template int OverrideMeshSubsetMaterialShininess(NativeCall&);
template int OverrideMeshSubsetMaterialOpacity(ScriptCall&);
template int OverrideMeshSubsetMaterialOpacity(NativeCall&);
template int OverrideMeshSubsetMaterialOpacityThreshold(ScriptCall&);
template int OverrideMeshSubsetMaterialOpacityThreshold(NativeCall&);
template int OverrideMeshMaterialEmissive(ScriptCall&);
template int OverrideMeshMaterialEmissive(NativeCall&);
template int OverrideMeshMaterialAmbient(ScriptCall&);
template int OverrideMeshMaterialAmbient(NativeCall&);
template int OverrideMeshMaterialDiffuse(ScriptCall&);
template int OverrideMeshMaterialDiffuse(NativeCall&);
template int OverrideMeshMaterialSpecular(ScriptCall&);
template int OverrideMeshMaterialSpecular(NativeCall&);
template int OverrideMeshMaterialFresnel(ScriptCall&);
template int OverrideMeshMaterialFresnel(NativeCall&);
template int SetMeshSubsetAdditionalEmissive(ScriptCall&);
template int SetMeshSubsetAdditionalEmissive(NativeCall&);
template int SetMeshAdditionalEmissive(ScriptCall&);
template int SetMeshAdditionalEmissive(NativeCall&);
template int SetMeshSubsetAdditionalAmbient(ScriptCall&);
template int SetMeshSubsetAdditionalAmbient(NativeCall&);
template int SetMeshAdditionalAmbient(ScriptCall&);
template int SetMeshAdditionalAmbient(NativeCall&);
template int SetMeshSubsetAdditionalDiffuse(ScriptCall&);
template int SetMeshSubsetAdditionalDiffuse(NativeCall&);
template int SetMeshAdditionalDiffuse(ScriptCall&);
template int SetMeshAdditionalDiffuse(NativeCall&);

}  // namespace ShapePackage
}  // namespace EngineCore
}  // namespace Nalvora
