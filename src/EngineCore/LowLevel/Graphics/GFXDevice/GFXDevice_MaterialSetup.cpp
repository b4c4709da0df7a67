// The material of a light pass: the fragment program description condensed from the material, the overrides, the
// pass's lights, fog and the special passes; then the program path (texture stages in a fixed order, the generated
// fragment program bound, its parameters stored) or the fixed-function combiners (GFXDevice_FixedFunction.cpp).
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceState.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Program parameter name indices (the device's table of fragment parameter names).
constexpr uint8_t kNameEffectParams = 0;
constexpr uint8_t kNameFogParams = 1;
constexpr uint8_t kNameAlphaParams = 2;
constexpr uint8_t kNameSpecular = 3;
constexpr uint8_t kNameFresnel = 4;
// The first light's group of four names: light i uses these values plus 4 * i, so light 2 has its
// direction at 23 and its colour at 25. The groups start above the single parameters 0 to 4 and
// must keep a spacing of four.
constexpr uint8_t kNameLightDir = 15;
constexpr uint8_t kNameLightHalf = 16;
constexpr uint8_t kNameLightColor = 17;
constexpr uint8_t kNameLightPos = 18;
// log2(e): the programs' fog is 2^(-density' x distance).
constexpr float kLog2E = 1.442695f;

// Saturates instead of wrapping: 300 lights give 255, where a plain cast would give 44. The
// parameter loops use the result as their bound.
uint8_t CountByte(uint32_t count) { return static_cast<uint8_t>(count > 255 ? 255 : count); }

// Texture formats whose texels carry alpha.
bool FormatHasAlpha(uint32_t format) {
    static const uint32_t kFormats[] = {3, 5, 7, 9, 12, 13, 20, 21, 26, 27, 28, 30, 31, 33, 36, 37};
    for (uint32_t f : kFormats) {
        if (f == format) return true;
    }
    return false;
}

// One byte of a packed 0xRRGGBBAA colour as 0 to 1: shift 24 is red, 0 is alpha, and a byte of 128
// gives about 0.502.
float Channel(uint32_t color, uint32_t shift) { return static_cast<float>((color >> shift) & 0xFF) / 255.0f; }

}  // namespace

// Fills the fragment program description, then sets the material up through the generated fragment program
// (with fragment programs) or the fixed-function combiners; that path's answer.
bool GFXDevice::SetupMaterial() {
    // Must come first: the program path takes its stages, program key and parameters from this
    // description. The vertex program description has to be current as well, since the lightmap
    // decision reads it.
    ComputeFragmentProgramDesc();
    return m_frame.useFragmentPrograms ? SetupMaterialPrograms() : SetupFixedFunctionMaterial();
}

// The description alone; true.
bool GFXDevice::ComputeFragmentProgramDesc() {
    FragmentProgramDesc& desc = m_drawFlags.fragmentProgramDescription;
    // Start from a fresh description, because several fields below are assigned only under a
    // condition. Light counts or intensity flags of the previous pass would otherwise stay in the
    // key.
    desc = FragmentProgramDesc();
    const GFXMaterial* material = m_frame.currentMaterial;
    const Array<const LightRecord*>& directional = m_frame.selectedLights[0];
    const Array<const LightRecord*>& point = m_frame.selectedLights[1];
    const Array<const LightRecord*>& range = m_frame.selectedLights[2];
    const uint32_t nd = directional.GetCount();
    const uint32_t np = point.GetCount();
    const uint32_t nr = range.GetCount();
    // The low byte is alpha, so >= 256 asks whether red, green or blue is non-zero: 0x000000FF is
    // black and fails, 0x00000100 passes. Range lights count for diffuse but not for specular.
    const bool diffuseLights = nd + np + nr > 0 && m_frame.drawDiffuseColor >= 256;
    const bool specularLights = nd + np > 0 && m_frame.drawSpecularColor >= 256;
    const uint32_t units = m_caps.maxTextureUnits;
    const bool additive = m_frame.additivePass != 0;
    // These helpers answer false without a material, so the tests below need no null check of
    // their own.
    auto has1 = [material](uint32_t bits) { return material != nullptr && material->HasFlag1(bits); };
    auto has2 = [material](uint32_t bits) { return material != nullptr && material->HasFlag2(bits); };
    auto hasMap = [material](GFXMaterial::MapSlot slot) { return material != nullptr && material->HasMap(slot); };

    // An override counts as a map even when the material has none; the projector passes supply
    // their texture and mask this way. Map 1 also needs a second texture unit.
    const bool effectMap0 = IsMapOverrideSet(kGFXOverrideEffectMap0) || hasMap(GFXMaterial::kEffectMap0);
    bool effectMap1 = (IsMapOverrideSet(kGFXOverrideEffectMap1) || hasMap(GFXMaterial::kEffectMap1)) && units > 1;
    // Keeps the answer from before the masked case below may clear effectMap1; the projective flag
    // of map 1 is decided from this one.
    const bool effectMap1Found = effectMap1;
    // Gate for stepped lighting, specular, normal and specular mapping and the light counts:
    // without a lit colour, the material flag and enabled lighting, all of them stay off.
    const bool perPixel =
        (diffuseLights || specularLights) && has1(kMaterialFlagPerPixelLighting) && m_drawFlags.lightingEnabled;
    const uint8_t blendMode = material != nullptr ? material->GetEffectMapBlendMode() : 0;

    desc.steppedLighting = perPixel && has1(kMaterialFlagSteppedLighting);
    desc.specular = perPixel && specularLights;
    desc.vertexAlpha = m_drawFlags.hasVertexColors && (has2(kMaterialFlag2VertexAlpha) || blendMode == 3);
    desc.specularMapping = specularLights &&
                           (IsMapOverrideSet(kGFXOverrideSpecularMap) || hasMap(GFXMaterial::kSpecularMap)) &&
                           units > 2 && perPixel;
    desc.specularMapOnBaseUV = desc.specularMapping && has1(kMaterialFlagSpecularMapUsesBaseTexCoords);
    // Normal mapping also needs a tangent buffer bound for the draw; without one the surface is
    // lit without its normal map.
    bool normalMapping = (IsMapOverrideSet(kGFXOverrideNormalMap) || hasMap(GFXMaterial::kNormalMap)) && units > 2 &&
                         perPixel && m_frame.currentTangentBuffer != nullptr;
    const uint8_t alphaMode = material != nullptr ? material->GetAlphaMode() : 0;
    desc.alphaModeMasked = effectMap0 && alphaMode == 2;
    desc.alphaModeOpacity = effectMap0 && alphaMode == 3;
    // Left out of additive passes, which draw over geometry that has already been lit, so the
    // lightmap is not applied a second time.
    desc.lightmap = m_drawFlags.vertexProgramDescription.lightmap && m_frame.lightmapTexture != nullptr &&
                    m_frame.lightmapCoordinates != nullptr && units > 1 && !additive;

    // Effect map 1 intensity: masked by the base alpha it has no fixed-function form.
    float intensity = 1.0f;
    if (desc.alphaModeMasked && !m_frame.useFragmentPrograms) {
        effectMap1 = false;
    } else if (effectMap1) {
        intensity = material != nullptr ? material->GetIntensity(0) : 1.0f;
        // Weighted mix of the material's intensity and the override: 0.8 in the material, override
        // 0.5 and weight 0.5 give 0.4 + 0.25 = 0.65. From 0.99 up the value counts as full and the
        // key asks for no intensity blend.
        const float w = m_frame.effectMap1IntensityOverride[1];
        if (w > 0.0f) intensity = intensity * (1.0f - w) + w * m_frame.effectMap1IntensityOverride[0];
        desc.effectMapIntensityBlend = intensity < 0.99f;
    }
    desc.effectMap1IntensityValue = intensity;

    // Normal map intensity: an override that takes it to 0 or below turns normal mapping off.
    float normalIntensity = 1.0f;
    // Here the mix starts from 1, not from a material value: weight 0.5 and override 0.2 give 0.5
    // + 0.1 = 0.6, while weight 1 and override 0 give 0.
    const float nw = m_frame.normalMapIntensityOverride[1];
    if (normalMapping && nw > 0.0f) {
        normalIntensity = 1.0f - nw + nw * m_frame.normalMapIntensityOverride[0];
        normalMapping = normalIntensity > 0.0f;
        desc.normalMapIntensityBlend = normalIntensity < 0.99f;
    }
    desc.normalMapping = normalMapping;
    desc.normalMapIntensityValue = normalIntensity;
    desc.normalMapOnBaseUV = normalMapping && has1(kMaterialFlagNormalMapUsesBaseTexCoords);

    // Blend mode fallback, the mode read as a signed byte.
    const int8_t mode = static_cast<int8_t>(blendMode);
    // Modes that combine two maps fall back to 1, map 0 alone, when map 1 is not available. Mode 3
    // also needs vertex colours, and mode 7 is not used in additive passes. The stage set-up
    // relies on this: a mode from 2 to 10 in the description means both maps are present.
    int8_t effective = mode;
    if (mode == 3) {
        if (!(effectMap1 && m_drawFlags.hasVertexColors)) effective = 1;
    } else if (mode == 7) {
        if (!effectMap1 || additive) effective = 1;
    } else if (mode == 2 || mode == 4 || mode == 5 || mode == 6 || mode == 8 || mode == 9 || mode == 10) {
        if (!effectMap1) effective = 1;
    }
    // Without map 0 the mode is 0 and no effect map stage is set up, even when map 1 exists.
    desc.blendMode = effectMap0 ? static_cast<uint8_t>(effective) : 0;

    // Otherwise the counts keep their reset values, so lights that are not lit per pixel do not
    // make separate program keys.
    if (perPixel) {
        desc.directionalLightCount = CountByte(nd);
        desc.pointLightCount = CountByte(np);
        desc.rangeLightCount = CountByte(nr);
        desc.pointLightsFrontCount = CountFrontLights(point);
        desc.rangeLightsFrontCount = CountFrontLights(range);
    }

    const GFXTexture* normalTexture = material != nullptr ? material->GetNormalMapTexture() : nullptr;
    // Judged by the format of the material's own normal map. A map that comes only from an
    // override leaves this false.
    desc.twoChannelNormalMap = normalMapping && hasMap(GFXMaterial::kNormalMap) && normalTexture != nullptr &&
                               FormatHasAlpha(normalTexture->GetFormat());

    GFXDeviceContext* context = GFXDeviceContext::GetCurrent();
    desc.vertexColor = 1;
    desc.fog = m_frame.fogEnabled && m_frame.fogDensity > 0.0f;
    // Taken from the context's desired state at this moment, so alpha testing must be set before
    // this call to be part of the key; a later change does not reach it.
    desc.alphaTest = context != nullptr && context->GetDesiredState(kGFXStateAlphaTestEnable) != 0;
    desc.fresnelAlpha = has1(kMaterialFlagFresnelOpacity);
    // The low byte of the fresnel colour is its strength, and 0 turns the term off. Additive
    // passes leave it out so that it is not added again.
    desc.fresnel = (m_frame.drawFresnelColor & 0xFF) != 0 && !additive;
    desc.fresnelInverseAlpha = has1(kMaterialFlagFresnelInverse);
    desc.fresnel2 = 0;
    const GFXMaterial::TexCoordModifier* modifier0 =
        material != nullptr ? material->GetEffectMap0TexCoordModifier() : nullptr;
    const GFXMaterial::TexCoordModifier* modifier1 =
        material != nullptr ? material->GetEffectMap1TexCoordModifier() : nullptr;
    // Only modifier mode 5 gives projective coordinates, and only while the material's modifier
    // flag is set.
    desc.effectMap0Projective =
        effectMap0 && has1(kMaterialFlagEffectMap0TexCoordModifier) && modifier0 != nullptr && modifier0->mode == 5;
    desc.effectMap1Projective = effectMap1Found && has1(kMaterialFlagEffectMap1TexCoordModifier) &&
                                modifier1 != nullptr && modifier1->mode == 5;
    desc.effectMap0Rectangle =
        effectMap0 && has2(kMaterialFlag2EffectMap0FrameCopy) && m_caps.hasRectangleTextures;
    desc.normalOutput = m_drawFlags.normalPass;
    desc.colorAndNormalOutput = m_drawFlags.colorAndNormalPass;
    desc.depthOutput = m_drawFlags.depthPass;
    return true;
}

// Stages in a fixed order (stages left over from earlier draws cleared), the fragment program of the key
// (made when not cached) bound, its parameters stored; false when the program cannot be had.
bool GFXDevice::SetupMaterialPrograms() {
    GFXDeviceContext* context = GFXDeviceContext::GetCurrent();
    if (context == nullptr) return false;
    const FragmentProgramDesc& desc = m_drawFlags.fragmentProgramDescription;
    // Bounded by the context's stage array as well as by the device, since the clearing loop below
    // indexes stages up to this number.
    const uint32_t units = m_caps.maxTextureUnits < GFXDeviceContext::kMaxStages ? m_caps.maxTextureUnits
                                                                                   : GFXDeviceContext::kMaxStages;

    // 1. Stages in a fixed order; stages a program of this key does not read lose what earlier draws left there.
    uint32_t stage = 0;
    // The lightmap takes stage 0 and moves the others up by one: with blend mode 2, normal and
    // specular mapping, the effect maps get 1 and 2, the normal map 3 and the specular map 4. With
    // 8 units, stages 5 to 7 are then cleared.
    if (desc.lightmap) {
        SetupLightmapStage(0);
        stage = 1;
    }
    switch (desc.blendMode) {
        case 1:
            SetupEffectMap0Stage(stage++);
            break;
        case 2: case 3: case 4: case 6: case 7: case 8: case 9:
            SetupEffectMap0Stage(stage++);
            SetupEffectMap1Stage(stage++);
            break;
        // These two modes put map 1 before map 0. A new mode must be added to this switch, or it
        // falls to the default and gets no effect map stage.
        case 5: case 10:
            SetupEffectMap1Stage(stage++);
            SetupEffectMap0Stage(stage++);
            break;
        default: break;
    }
    if (desc.normalMapping) SetupNormalMapStage(stage++);
    if (desc.specularMapping) SetupSpecularMapStage(stage++);
    for (; stage < units; ++stage) {
        // Stages that are already empty are skipped, which avoids needless texture changes.
        if (context->GetStage(stage).texture != 0) context->SetStageTexture(stage, 0, 0);
    }

    // 2. Coordinate scale of a frame read through a rectangle texture (texel coordinates).
    float sx = 1.0f;
    float sy = 1.0f;
    // For a 1280 x 720 frame and a view covering all of it, the scale is 1280 and 720, or 1280 and
    // 360 in mode 10. Other cases keep 1, which leaves the intensity below unscaled.
    if ((desc.blendMode == 5 || desc.blendMode == 10) && desc.effectMap0Rectangle && m_caps.hasRectangleTextures) {
        const float* view = GetViewRect();
        sx = m_frame.frameSize[0] * view[2];
        sy = m_frame.frameSize[1] * view[3];
        if (desc.blendMode == 10) sy *= 0.5f;
    }

    // 3 to 5. The program of the key, made when not cached, bound.
    const FragmentProgramKey key = MakeFragmentProgramKey(desc);
    IntegerHashTable64<FragmentProgram>& cache = m_shared.fragmentPrograms[kGFXProgramsGeneric];
    uint32_t index;
    if (!cache.Find(key, index)) {
        // The 64-bit key is passed as its low and high halves. Creation reports nothing here, so
        // the second lookup both detects a failure and supplies the index of the new entry.
        CreateGenericFragmentProgram(static_cast<uint32_t>(key), static_cast<uint32_t>(key >> 32));
        if (!cache.Find(key, index)) return false;
    }
    const FragmentProgram& program = cache.GetValueAt(index);
    // An entry with an unusable program is still found in the cache, so it is not made again and
    // later calls with its key fail here too. The texture stages have already been changed by
    // then.
    if (!IsUsableProgramName(program.id)) return false;
    context->SetFragmentProgram(program.id, program.driverData);

    // 6. Parameters.
    const GFXMaterial* material = m_frame.currentMaterial;
    const float intensity = desc.effectMap1IntensityValue;
    context->SetFragmentProgramConstant(0, kNameAlphaParams, 0.0f, 0.0f, 0.0f, m_frame.passOpacity);
    // Intensity and frame scale share one parameter, y negated: intensity 0.5 with a 1280 x 720
    // scale gives 640 and -360.
    context->SetFragmentProgramConstant(1, kNameEffectParams, intensity * sx, -intensity * sy, 1.0f,
                                        desc.normalMapIntensityValue);
    // Fog is black in additive passes, so distance fades their contribution out; the scene's fog
    // colour would be added once more with each pass.
    const uint32_t fog = m_frame.additivePass ? 0u : m_frame.fogColor;
    // Multiplying by log2(e) turns e^(-d x) into a power of 2: density 0.01 is stored as
    // 0.01442695, and at distance 100 both forms give about 0.37.
    context->SetFragmentProgramConstant(2, kNameFogParams, Channel(fog, 24), Channel(fog, 16), Channel(fog, 8),
                                        m_frame.fogDensity * kLog2E);
    // Shininess is mixed on a 0 to 1 scale and then stretched to an exponent of up to 128 for
    // inputs within that scale. A material byte of 64 gives about 32; with weight 0.5 and override
    // 1 it becomes about 80. The exponent stored is at least 1.
    const float w = m_frame.shininessOverride[1];
    const float shininess = material != nullptr ? material->GetShininess() / 255.0f : 0.0f;
    const float power = 128.0f * ((1.0f - w) * shininess + w * m_frame.shininessOverride[0]);
    const uint32_t specular = m_frame.drawSpecularColor;
    context->SetFragmentProgramConstant(3, kNameSpecular, Channel(specular, 24), Channel(specular, 16),
                                        Channel(specular, 8), power > 1.0f ? power : 1.0f);
    if (desc.fresnelAlpha || desc.fresnel || desc.fresnelInverseAlpha || desc.fresnel2) {
        const uint32_t fresnel = m_frame.drawFresnelColor;
        context->SetFragmentProgramConstant(4, kNameFresnel, Channel(fresnel, 24), Channel(fresnel, 16),
                                            Channel(fresnel, 8), Channel(fresnel, 0));
    }

    // Lights lit per pixel, numbered directional, point, range as the program declares them.
    const uint32_t diffuse = m_frame.drawDiffuseColor;
    // Material and light colour are multiplied here, once per light, so the program receives the
    // product: two channels of 128 give about 0.25.
    auto lightColor = [diffuse](uint32_t color, uint32_t shift) {
        return Channel(color, shift) * Channel(diffuse, shift);
    };
    const Matrix44& view = m_frame.viewMatrix;
    // Slots 0 to 4 belong to the parameters above. Slot 4 stays reserved even when no fresnel term
    // is written, so lights start at 5 in either case.
    uint32_t slot = 5;
    uint32_t light = 0;
    const Array<const LightRecord*>& directional = m_frame.selectedLights[0];
    for (uint32_t j = 0; j < desc.directionalLightCount && j < directional.GetCount(); ++j, ++light) {
        const LightRecord* record = directional[j];
        // A directional light needs three slots and is written whole or not at all. A skipped
        // light still advances the light number, so the names of those after it keep matching the
        // program, while the slot stays free for the next one.
        if (record == nullptr || slot + 3 > GFXDeviceContext::kConstantSlots) continue;
        const uint8_t name = static_cast<uint8_t>(4 * light);
        // For a directional light the position field holds the direction it shines in. It is
        // turned into eye space and negated to point toward the light: an eye-space (0, 0, -1)
        // becomes (0, 0, 1).
        const Vector3 dir = -Normalized(
            view.TransformVector(Vector3(record->position[0], record->position[1], record->position[2])));
        // The viewer is taken to lie along +z in eye space for the whole surface, so one half
        // vector per light is enough: dir (1, 0, 0) gives about (0.707, 0, 0.707).
        const Vector3 half = Normalized(dir + Vector3(0.0f, 0.0f, 1.0f));
        context->SetFragmentProgramConstant(slot++, kNameLightDir + name, dir.x, dir.y, dir.z, 0.0f);
        context->SetFragmentProgramConstant(slot++, kNameLightHalf + name, half.x, half.y, half.z, 0.0f);
        context->SetFragmentProgramConstant(slot++, kNameLightColor + name, lightColor(record->color, 24),
                                            lightColor(record->color, 16), lightColor(record->color, 8), 0.0f);
    }
    // Point lights before range lights, the order of the numbering. The light number runs on from
    // the directional loop: after two directional lights the first point light is number 2, with
    // its position at name 26 and its colour at 25.
    const struct {
        const Array<const LightRecord*>* lights;
        uint32_t count;
    } positional[2] = {{&m_frame.selectedLights[1], desc.pointLightCount},
                       {&m_frame.selectedLights[2], desc.rangeLightCount}};
    for (const auto& list : positional) {
        for (uint32_t j = 0; j < list.count && j < list.lights->GetCount(); ++j, ++light) {
            const LightRecord* record = (*list.lights)[j];
            if (record == nullptr || slot + 2 > GFXDeviceContext::kConstantSlots) continue;
            const uint8_t name = static_cast<uint8_t>(4 * light);
            // Transformed as a point, so the camera's translation counts, unlike for the
            // directions above.
            const Vector3 p =
                view.TransformPoint(Vector3(record->position[0], record->position[1], record->position[2]));
            const float inverseRange = record->inverseRange;
            // The inverse range travels in the fourth component of both the position and the
            // colour.
            context->SetFragmentProgramConstant(slot++, kNameLightPos + name, p.x, p.y, p.z, inverseRange);
            context->SetFragmentProgramConstant(slot++, kNameLightColor + name, lightColor(record->color, 24),
                                                lightColor(record->color, 16), lightColor(record->color, 8),
                                                inverseRange);
        }
    }
    return true;
}

}  // namespace EngineCore
}  // namespace Nalvora
