// The texture stages of a draw: which texture each map of the current material (or the mesh instance's override)
// shows, its addressing and filtering within the device's texture settings, and the stage's texture-coordinate
// generation and animated texture matrix, written into the current context.
#include <cassert>
#include <cmath>
#include <cstring>

#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Math/MathUtils.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceState.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceDetail.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// A stage index the context can hold; callers pass indices below the texture unit count, so a larger one is a
// programming error (asserted) that release builds refuse too.
bool IsValidStage(uint32_t stage) {
    assert(stage < GFXDeviceContext::kMaxStages);
    return stage < GFXDeviceContext::kMaxStages;
}

// The public map stage set-ups: a stage that already holds what its set-up would write is only made current;
// any other is set up in full.
inline bool UseStageOrSetUp(bool held, GFXDevice& device, uint32_t stage,
                            bool (*setUpFully)(GFXDevice& device, uint32_t stage)) {
    if (!held) return setUpFully(device, stage);
    GFXDeviceContext::GetCurrent()->UseStage(stage);
    return true;
}

// The texture a map of a kind shows; noMipLevels is set for the kinds that are drawn into each frame.
GFXTexture* TextureOfKind(RefCounter* map, GFXMapKind kind, float clipTime, bool& noMipLevels) {
    if (kind == kGFXMapRenderMap || kind == kGFXMapMovie || kind == kGFXMapPixelMap) noMipLevels = true;
    return GFXMaterial::GetTextureOfMap(map, kind, clipTime);
}

// Repeats the stage's texture with nearest filters.
void RepeatNearest(GFXDeviceContext* context, uint32_t stage) {
    context->SetStageState(stage, kGFXStageAddressU, kGFXAddressWrap);
    context->SetStageState(stage, kGFXStageAddressV, kGFXAddressWrap);
    context->SetStageState(stage, kGFXStageMinFilter, kGFXFilterMinPoint);
    context->SetStageState(stage, kGFXStageMagFilter, kGFXFilterMagPoint);
}

// Whether SetupTextureCoordinates would write nothing: no modifier, no offset, unit scales and no turn.
bool IsPlainTexCoords(const GFXMaterial::TexCoordModifier* modifier, const float offset[2], const float scale[2],
                      const float rotation[3]) {
    return modifier == nullptr && offset[0] == 0.0f && offset[1] == 0.0f && scale[0] == 1.0f && scale[1] == 1.0f &&
           std::fabs(rotation[2]) < 1e-6f;
}

// IsPlainTexCoords read from the bits, for the quick check of a held stage: offsets of +0 and scales of exactly 1
// are two word compares instead of four float ones. Stricter (a -0 offset fails it), so what it refuses goes through
// the full set-up's check, which answers the same.
bool HasPlainTexCoordBits(const GFXMaterial::TexCoordModifier* modifier, const float offset[2], const float scale[2],
                          const float rotation[3]) {
    constexpr uint64_t kUnitScaleBits = 0x3F8000003F800000ull;  // 1.0f, 1.0f
    uint64_t offsetBits;
    uint64_t scaleBits;
    std::memcpy(&offsetBits, offset, sizeof(offsetBits));
    std::memcpy(&scaleBits, scale, sizeof(scaleBits));
    return modifier == nullptr && (offsetBits | (scaleBits ^ kUnitScaleBits)) == 0 && std::fabs(rotation[2]) < 1e-6f;
}

// The inputs that decide a map stage's whole set-up while no override stands in for the map, the material's slot
// holds a plain texture or nothing and the texture coordinates need no set-up: the slot, the material's flag
// words (which tell the slot's kind), map, addressing and filtering, the bound texture's name and target, the
// sampled texture's mip count, and the device's texture settings. Read into registers and compared word by word.
constexpr uint32_t kMapStageInputWords = 5;

// The first two words: the flag words and the map.
uint64_t MapSlotFlags(const GFXMaterial* material) {
    return material->GetFlags() | uint64_t{material->GetFlags2()} << 32;
}

// The device's texture settings in one word: the LOD bias's bits and the anisotropy level. Built once as 64 bits,
// so that a spill and its reload have the same width (a narrower store read back wider stalls).
uint64_t TextureSettingsWord(float lodBias, uint32_t anisotropy) {
    uint32_t lodBits;
    std::memcpy(&lodBits, &lodBias, sizeof(lodBits));
    return uint64_t{lodBits} | uint64_t{anisotropy} << 32;
}

// The other words, for a slot of the plain kind (which holds the texture itself) or of none (nothing).
void ReadMapStageTextureInputs(const GFXMaterial* material, GFXMaterial::MapSlot slot,
                               const GFXTexture* defaultTexture, uint64_t settings, bool linear,
                               uint64_t words[kMapStageInputWords]) {
    const GFXTexture* texture = static_cast<const GFXTexture*>(material->GetMap(slot));
    const GFXTexture* sampled = texture != nullptr ? texture : defaultTexture;
    const GFXTexture* bound = texture == nullptr || texture->GetGPUName() == 0 ? defaultTexture : texture;
    words[2] = (bound != nullptr ? uint64_t{bound->GetGPUName()} | uint64_t{bound->GetStateFlags()} << 32 : 0) |
               uint64_t{sampled != nullptr ? sampled->GetMipCount() : 0u} << 40 |
               uint64_t{material->GetMapAddressing()} << 48 | uint64_t{material->GetMapFiltering()} << 56;
    words[3] = settings;
    words[4] = uint64_t{slot} | (linear ? 0x100u : 0u) | (bound == nullptr ? 0x200u : 0u) |
               (sampled == nullptr ? 0x400u : 0u);
}

// Runs a map stage's set-up (setUp) unless the stage already holds what it would write: the inputs (read while
// `eligible`, the map needing no look-up) are those of the stage's last set-up, and the stage has not changed
// since. Then only the stage count is raised, as the writes would. Remembers the inputs when the slot holds a
// plain texture or nothing.
template <typename SetUp>
void SetUpMapStageOnce(GFXDevicePassMemo::MapStage& memo, GFXDeviceContext* context, uint32_t stage, bool eligible,
                       const GFXMaterial* material, GFXMaterial::MapSlot slot, const GFXTexture* defaultTexture,
                       uint64_t settings, bool linear, const SetUp& setUp) {
    static_assert(sizeof(memo.inputs) / sizeof(memo.inputs[0]) == kMapStageInputWords, "one word per input");
    if (context == nullptr || material == nullptr || !eligible) {
        setUp();
        memo.context = nullptr;
        return;
    }
    uint64_t words[kMapStageInputWords];
    words[0] = MapSlotFlags(material);
    words[1] = reinterpret_cast<uintptr_t>(material->GetMap(slot));
    // The same flag words tell the same kind: one that was remembered, so the map is a texture or nothing.
    if (memo.context == context && memo.stamp == context->GetStageStamp(stage) && words[0] == memo.inputs[0] &&
        words[1] == memo.inputs[1]) {
        ReadMapStageTextureInputs(material, slot, defaultTexture, settings, linear, words);
        if (((words[2] ^ memo.inputs[2]) | (words[3] ^ memo.inputs[3]) | (words[4] ^ memo.inputs[4])) == 0) {
            context->UseStage(stage);
            return;
        }
    }
    setUp();
    const GFXMapKind kind = material->GetMapKind(slot);
    if (kind != kGFXMapNone && kind != kGFXMapTexture) {
        memo.context = nullptr;
        return;
    }
    ReadMapStageTextureInputs(material, slot, defaultTexture, settings, linear, words);
    memo.context = context;
    memo.stamp = context->GetStageStamp(stage);
    for (uint32_t i = 0; i < kMapStageInputWords; ++i) memo.inputs[i] = words[i];
}

// Row r of a column-by-column matrix as a plane.
void RowOf(const Matrix44& m, uint32_t r, float plane[4]) {
    plane[0] = m[r];
    plane[1] = m[r + 4];
    plane[2] = m[r + 8];
    plane[3] = m[r + 12];
}

}  // namespace

// --- Choosing and binding a map's texture ---

GFXDevice::MapTexture GFXDevice::Detail::ResolveMapTexture(const GFXDevice& device, uint32_t slotIndex,
                                                           GFXMapOverride which, float clipTime) {
    const GFXMaterial::MapSlot slot = static_cast<GFXMaterial::MapSlot>(slotIndex);
    MapTexture result = {nullptr, false};
    // An override that gives a texture wins over the material.
    const GFXMapKind overrideKind = static_cast<GFXMapKind>(device.m_frame.mapOverrideKinds[which]);
    if (overrideKind != kGFXMapNone) {
        bool noMips = false;
        GFXTexture* texture = TextureOfKind(device.m_frame.mapOverrides[which], overrideKind, clipTime, noMips);
        if (texture != nullptr) return MapTexture{texture, noMips};
    }
    const GFXMaterial* material = device.m_frame.currentMaterial;
    if (material == nullptr) return result;
    // Normal and specular clips show their first frame.
    const bool firstFrame = slot == GFXMaterial::kNormalMap || slot == GFXMaterial::kSpecularMap;
    result.texture = TextureOfKind(material->GetMap(slot), material->GetMapKind(slot), firstFrame ? 0.0f : clipTime,
                                   result.noMipLevels);
    return result;
}

// Binds the texture (the default texture when it is null or has no GPU name) with texture generation and the
// texture matrix off.
void GFXDevice::Detail::BindStageTexture(GFXDevice& device, GFXDeviceContext* context, uint32_t stage,
                                         const GFXTexture* texture) {
    if (texture == nullptr || texture->GetGPUName() == 0) texture = device.m_shared.defaultTexture;
    const uint32_t name = texture != nullptr ? texture->GetGPUName() : 0;
    const uint8_t target = texture != nullptr ? static_cast<uint8_t>(texture->GetStateFlags() &
                                                                     (kGFXTextureStateNonPowerOfTwo |
                                                                      kGFXTextureStateVolume))
                                              : 0;
    if (context->GetStage(stage).texture != name) context->SetStageTexture(stage, name, target);
    context->SetStageState(stage, kGFXStageTexGenMode, kGFXTexGenNone);
    context->SetStageState(stage, kGFXStageTextureMatrixEnable, 0);
}

// Addressing and filtering of a material's stage: the stage's texture is without mip levels when noMipLevels
// is set; forceClamp clamps what would repeat.
void GFXDevice::ApplyMaterialSamplerStates(const GFXMaterial* material, uint32_t stage, bool noMipLevels,
                                           bool forceClamp) {
    GFXDeviceContext* context = GFXDeviceContext::GetCurrent();
    if (context == nullptr || material == nullptr || !IsValidStage(stage)) return;

    uint32_t address = 0;
    switch (material->GetMapAddressing()) {
        case 0: address = forceClamp ? kGFXAddressClamp : kGFXAddressWrap; break;
        case 1: address = kGFXAddressClamp; break;
        case 2: address = forceClamp ? kGFXAddressClamp : kGFXAddressMirror; break;
        default: break;  // the stage keeps its addressing
    }
    if (address != 0) {
        context->SetStageState(stage, kGFXStageAddressU, address);
        context->SetStageState(stage, kGFXStageAddressV, address);
    }

    const bool mipped = !noMipLevels;
    const bool linear = m_caps.supportsLinearFiltering != 0;
    const uint32_t nearestMin = mipped ? kGFXFilterMinPointMipPoint : kGFXFilterMinPoint;
    const uint32_t linearMag = linear ? kGFXFilterMagLinear : kGFXFilterMagPoint;
    uint32_t minFilter = 0;
    uint32_t magFilter = 0;
    uint32_t anisotropy = m_frame.anisotropyLevel;
    bool lodBiasUsed = true;
    switch (material->GetMapFiltering()) {
        case 0:
            minFilter = nearestMin;
            magFilter = kGFXFilterMagPoint;
            anisotropy = 1;
            break;
        case 1:
            minFilter = linear ? (mipped ? kGFXFilterMinLinearMipPoint : kGFXFilterMinLinear) : nearestMin;
            magFilter = linearMag;
            break;
        case 2:
            minFilter = linear ? (mipped ? kGFXFilterMinLinearMipLinear : kGFXFilterMinLinear) : nearestMin;
            magFilter = linearMag;
            break;
        case 3:
            minFilter = kGFXFilterMinPoint;
            magFilter = kGFXFilterMagPoint;
            anisotropy = 1;
            lodBiasUsed = false;
            break;
        case 4:
            minFilter = linear ? kGFXFilterMinLinear : kGFXFilterMinPoint;
            magFilter = linearMag;
            lodBiasUsed = false;
            break;
        default: break;  // the stage keeps its filters
    }
    if (minFilter != 0) {
        context->SetStageState(stage, kGFXStageMinFilter, minFilter);
        context->SetStageState(stage, kGFXStageMagFilter, magFilter);
    }
    context->SetStageState(stage, kGFXStageMaxAnisotropy, anisotropy);
    context->SetStageStateFloat(stage, kGFXStageLodBias, lodBiasUsed && mipped ? m_textureLodBias : 0.0f);
}

// One map stage: the texture bound with the material's sampler states; the normal map's mipped filters.
void GFXDevice::Detail::SetupMapStage(GFXDevice& device, uint32_t stage, const MapTexture& map, bool forceClamp,
                                      bool normalMap) {
    GFXDeviceContext* context = GFXDeviceContext::GetCurrent();
    if (context == nullptr) return;
    // The filters follow the map's own texture, also where the default texture stands in for it.
    const GFXTexture* sampled = map.texture != nullptr ? map.texture : device.m_shared.defaultTexture;
    const bool noMipLevels = map.noMipLevels || sampled == nullptr || sampled->GetMipCount() < 2;

    // Everything the writes below depend on. When it is what the stage was last set up with and the stage has
    // not changed since, every write would store the value the stage holds: only the stage count is raised.
    static_assert(sizeof(device.m_mapStageMemos) / sizeof(device.m_mapStageMemos[0]) == GFXDeviceContext::kMaxStages,
                  "one memo per stage");
    const GFXTexture* bound =
        map.texture == nullptr || map.texture->GetGPUName() == 0 ? device.m_shared.defaultTexture : map.texture;
    const GFXMaterial* material = device.m_frame.currentMaterial;
    uint32_t lodBias;
    std::memcpy(&lodBias, &device.m_textureLodBias, sizeof(lodBias));
    // Held in registers: a key stored in parts and read back whole would stall on its own stores. The flags are
    // 64 bits wide from the start, so that a spill and its reload have the same width.
    const uint64_t flags =
        (bound != nullptr ? bound->GetStateFlags() & (kGFXTextureStateNonPowerOfTwo | kGFXTextureStateVolume) : 0u) |
        (noMipLevels ? 0x100u : 0u) | (forceClamp ? 0x200u : 0u) | (normalMap ? 0x400u : 0u) |
        (device.m_caps.supportsLinearFiltering != 0 ? 0x800u : 0u) |
        (material != nullptr
             ? 0x1000u | (uint32_t{material->GetMapAddressing()} << 16) | (uint32_t{material->GetMapFiltering()} << 24)
             : 0u);
    const uint64_t key0 = (bound != nullptr ? bound->GetGPUName() : 0u) | (flags << 32);
    const uint64_t key1 = device.m_frame.anisotropyLevel | (uint64_t{lodBias} << 32);
    MapStageMemo* memo = stage < GFXDeviceContext::kMaxStages ? &device.m_mapStageMemos[stage] : nullptr;
    if (memo != nullptr && memo->context == context && memo->stamp == context->GetStageStamp(stage) &&
        memo->key[0] == key0 && memo->key[1] == key1) {
        context->UseStage(stage);
        return;
    }

    BindStageTexture(device, context, stage, map.texture);
    device.ApplyMaterialSamplerStates(material, stage, noMipLevels, forceClamp);
    if (normalMap && !noMipLevels) {
        context->SetStageState(stage, kGFXStageMinFilter, kGFXFilterMinLinearMipLinear);
        context->SetStageState(stage, kGFXStageMagFilter, kGFXFilterMagLinear);
    }
    if (memo != nullptr) {
        memo->context = context;
        memo->stamp = context->GetStageStamp(stage);
        memo->key[0] = key0;
        memo->key[1] = key1;
    }
}

// --- Map stages ---

// The stage already holds what the set-up of the slot's map would write when no override stands in for the map,
// the texture coordinates need no set-up and the inputs are those the stage's memo holds (SetUpMapStageOnce's
// check). On a match the public set-ups only raise the stage count.
inline bool GFXDevice::Detail::IsMapStageHeld(const GFXDevice& device, uint32_t stage, uint32_t slotIndex) {
    const GFXMaterial::MapSlot slot = static_cast<GFXMaterial::MapSlot>(slotIndex);
    const GFXMaterial* material = device.m_frame.currentMaterial;
    const GFXDeviceContext* context = GFXDeviceContext::GetCurrent();
    const GFXDevicePassMemo::MapStage& memo = device.m_passMemo.mapStages[stage];
    // Held is the usual answer from the second pass of a draw on: its path runs straight through.
    if (__builtin_expect(material == nullptr || context == nullptr || memo.context != context ||
                             memo.stamp != context->GetStageStamp(stage) || MapSlotFlags(material) != memo.inputs[0] ||
                             reinterpret_cast<uintptr_t>(material->GetMap(slot)) != memo.inputs[1],
                         0))
        return false;
    switch (slot) {
        case GFXMaterial::kEffectMap0:
        case GFXMaterial::kEffectMap1: {
            const bool first = slot == GFXMaterial::kEffectMap0;
            const TexCoordTransform& transform = device.m_frame.effectMapTexTransforms[first ? 0 : 1];
            if (device.m_frame.mapOverrideKinds[first ? kGFXOverrideEffectMap0 : kGFXOverrideEffectMap1] !=
                    kGFXMapNone ||
                !HasPlainTexCoordBits(
                    first ? material->GetEffectMap0TexCoordModifier() : material->GetEffectMap1TexCoordModifier(),
                    transform.offset, transform.scale, transform.rotation))
                return false;
            break;
        }
        case GFXMaterial::kNormalMap:
            if (device.m_frame.mapOverrideKinds[kGFXOverrideNormalMap] != kGFXMapNone) return false;
            break;
        default:
            if (device.m_frame.mapOverrideKinds[kGFXOverrideSpecularMap] != kGFXMapNone) return false;
            break;
    }
    uint64_t words[kMapStageInputWords];
    ReadMapStageTextureInputs(material, slot, device.m_shared.defaultTexture,
                              TextureSettingsWord(device.m_textureLodBias, device.m_frame.anisotropyLevel),
                              device.m_caps.supportsLinearFiltering != 0, words);
    return ((words[2] ^ memo.inputs[2]) | (words[3] ^ memo.inputs[3]) | (words[4] ^ memo.inputs[4])) == 0;
}

// Each fills one stage of the current context (nothing without one) and answers true; a stage index of 8 or
// more is a programming error, refused. The map stages show the mesh instance's override of the map when it
// resolves to a texture, else the current material's map, else the default texture (also for a texture
// without a GPU name), with the material's addressing and filtering within the device's texture settings.
// Effect map 0 of the frame-copy kind shows the current render target's copy of the frame (the default
// texture while a frame buffer object is bound), always clamped.
bool GFXDevice::SetupEffectMap0Stage(uint32_t stage) {
    return IsValidStage(stage) && UseStageOrSetUp(Detail::IsMapStageHeld(*this, stage, GFXMaterial::kEffectMap0),
                                                  *this, stage, Detail::SetupEffectMap0StageFully);
}

bool GFXDevice::SetupEffectMap1Stage(uint32_t stage) {
    return IsValidStage(stage) && UseStageOrSetUp(Detail::IsMapStageHeld(*this, stage, GFXMaterial::kEffectMap1),
                                                  *this, stage, Detail::SetupEffectMap1StageFully);
}

// A normal map with mip levels is always filtered trilinearly.
bool GFXDevice::SetupNormalMapStage(uint32_t stage) {
    return IsValidStage(stage) && UseStageOrSetUp(Detail::IsMapStageHeld(*this, stage, GFXMaterial::kNormalMap),
                                                  *this, stage, Detail::SetupNormalMapStageFully);
}

bool GFXDevice::SetupSpecularMapStage(uint32_t stage) {
    return IsValidStage(stage) && UseStageOrSetUp(Detail::IsMapStageHeld(*this, stage, GFXMaterial::kSpecularMap),
                                                  *this, stage, Detail::SetupSpecularMapStageFully);
}

// Out of line: its calls would otherwise make the check before it save and restore registers.
__attribute__((noinline)) bool GFXDevice::Detail::SetupEffectMap0StageFully(GFXDevice& device, uint32_t stage) {
    if (!IsValidStage(stage)) return false;
    const GFXMaterial* material = device.m_frame.currentMaterial;
    const auto setUp = [&device, stage, material] {
        const float clipTime = device.m_animationTime;
        MapTexture map = ResolveMapTexture(device, GFXMaterial::kEffectMap0, kGFXOverrideEffectMap0, clipTime);
        TexCoordTransform transform = device.m_frame.effectMapTexTransforms[0];
        bool frameCopy = false;
        if (map.texture == nullptr && material != nullptr &&
            material->GetMapKind(GFXMaterial::kEffectMap0) == kGFXMapFrameCopy) {
            frameCopy = true;
            // While drawing into a frame buffer object the frame cannot be read: the default texture stands in.
            if (device.m_shared.currentFBO == 0) {
                GFXRenderTarget* target = device.m_frame.currentRenderTarget;
                map.texture = target != nullptr ? target->GetFrameCopyTexture(false) : nullptr;
                // Map the draw's coordinates onto the part of the copy that holds the view.
                const float* view = device.GetViewRect();
                float x = view[0];
                float y = view[1];
                float w = view[2];
                float h = view[3];
                if (device.m_caps.hasRectangleTextures) {
                    x *= device.m_frame.frameSize[0];
                    w *= device.m_frame.frameSize[0];
                    y *= device.m_frame.frameSize[1];
                    h *= device.m_frame.frameSize[1];
                }
                transform.scale[0] *= w;
                transform.scale[1] *= h;
                transform.offset[0] += x;
                transform.offset[1] += y;
            }
        }
        SetupMapStage(device, stage, map, frameCopy, false);
        const GFXMaterial::TexCoordModifier* modifier =
            material != nullptr ? material->GetEffectMap0TexCoordModifier() : nullptr;
        if (!IsPlainTexCoords(modifier, transform.offset, transform.scale, transform.rotation)) {
            device.SetupTextureCoordinates(modifier, transform.offset, transform.scale, transform.rotation, stage);
        }
    };
    // A frame copy is never remembered (its slot is of neither kind), so the draw's transform is the stage's.
    const TexCoordTransform& transform = device.m_frame.effectMapTexTransforms[0];
    const bool eligible = device.m_frame.mapOverrideKinds[kGFXOverrideEffectMap0] == kGFXMapNone &&
                          material != nullptr &&
                          IsPlainTexCoords(material->GetEffectMap0TexCoordModifier(), transform.offset, transform.scale,
                                           transform.rotation);
    SetUpMapStageOnce(device.m_passMemo.mapStages[stage], GFXDeviceContext::GetCurrent(), stage, eligible, material,
                      GFXMaterial::kEffectMap0, device.m_shared.defaultTexture,
                      TextureSettingsWord(device.m_textureLodBias, device.m_frame.anisotropyLevel),
                      device.m_caps.supportsLinearFiltering != 0, setUp);
    return true;
}

// Out of line: its calls would otherwise make the check before it save and restore registers.
__attribute__((noinline)) bool GFXDevice::Detail::SetupEffectMap1StageFully(GFXDevice& device, uint32_t stage) {
    if (!IsValidStage(stage)) return false;
    const GFXMaterial* material = device.m_frame.currentMaterial;
    const GFXMaterial::TexCoordModifier* modifier =
        material != nullptr ? material->GetEffectMap1TexCoordModifier() : nullptr;
    const TexCoordTransform& transform = device.m_frame.effectMapTexTransforms[1];
    const bool plainTexCoords = IsPlainTexCoords(modifier, transform.offset, transform.scale, transform.rotation);
    const auto setUp = [&device, stage, modifier, &transform, plainTexCoords] {
        SetupMapStage(
            device, stage,
            ResolveMapTexture(device, GFXMaterial::kEffectMap1, kGFXOverrideEffectMap1, device.m_animationTime), false,
            false);
        if (!plainTexCoords) {
            device.SetupTextureCoordinates(modifier, transform.offset, transform.scale, transform.rotation, stage);
        }
    };
    const bool eligible = device.m_frame.mapOverrideKinds[kGFXOverrideEffectMap1] == kGFXMapNone && plainTexCoords;
    SetUpMapStageOnce(device.m_passMemo.mapStages[stage], GFXDeviceContext::GetCurrent(), stage, eligible, material,
                      GFXMaterial::kEffectMap1, device.m_shared.defaultTexture,
                      TextureSettingsWord(device.m_textureLodBias, device.m_frame.anisotropyLevel),
                      device.m_caps.supportsLinearFiltering != 0, setUp);
    return true;
}

// Out of line: its calls would otherwise make the check before it save and restore registers.
__attribute__((noinline)) bool GFXDevice::Detail::SetupNormalMapStageFully(GFXDevice& device, uint32_t stage) {
    if (!IsValidStage(stage)) return false;
    const auto setUp = [&device, stage] {
        SetupMapStage(device, stage,
                      ResolveMapTexture(device, GFXMaterial::kNormalMap, kGFXOverrideNormalMap, device.m_animationTime),
                      false, true);
    };
    SetUpMapStageOnce(device.m_passMemo.mapStages[stage], GFXDeviceContext::GetCurrent(), stage,
                      device.m_frame.mapOverrideKinds[kGFXOverrideNormalMap] == kGFXMapNone,
                      device.m_frame.currentMaterial, GFXMaterial::kNormalMap, device.m_shared.defaultTexture,
                      TextureSettingsWord(device.m_textureLodBias, device.m_frame.anisotropyLevel),
                      device.m_caps.supportsLinearFiltering != 0, setUp);
    return true;
}

// Out of line: its calls would otherwise make the check before it save and restore registers.
__attribute__((noinline)) bool GFXDevice::Detail::SetupSpecularMapStageFully(GFXDevice& device, uint32_t stage) {
    if (!IsValidStage(stage)) return false;
    const auto setUp = [&device, stage] {
        SetupMapStage(
            device, stage,
            ResolveMapTexture(device, GFXMaterial::kSpecularMap, kGFXOverrideSpecularMap, device.m_animationTime),
            false, false);
    };
    SetUpMapStageOnce(device.m_passMemo.mapStages[stage], GFXDeviceContext::GetCurrent(), stage,
                      device.m_frame.mapOverrideKinds[kGFXOverrideSpecularMap] == kGFXMapNone,
                      device.m_frame.currentMaterial, GFXMaterial::kSpecularMap, device.m_shared.defaultTexture,
                      TextureSettingsWord(device.m_textureLodBias, device.m_frame.anisotropyLevel),
                      device.m_caps.supportsLinearFiltering != 0, setUp);
    return true;
}

// --- Device textures ---

// The draw's lightmap texture, clamped and linear.
bool GFXDevice::SetupLightmapStage(uint32_t stage) {
    if (!IsValidStage(stage)) return false;
    GFXDeviceContext* context = GFXDeviceContext::GetCurrent();
    if (context == nullptr) return true;
    Detail::BindStageTexture(*this, context, stage, m_frame.lightmapTexture);
    context->SetStageState(stage, kGFXStageAddressU, kGFXAddressClamp);
    context->SetStageState(stage, kGFXStageAddressV, kGFXAddressClamp);
    context->SetStageState(stage, kGFXStageMinFilter, kGFXFilterMinLinear);
    context->SetStageState(stage, kGFXStageMagFilter, kGFXFilterMagLinear);
    // The lightmap's modifier block never generates nor animates anything.
    static const GFXMaterial::TexCoordModifier kLightmapModifier = {};
    static const float kOffset[2] = {0.0f, 0.0f};
    static const float kScale[2] = {1.0f, 1.0f};
    static const float kRotation[3] = {0.0f, 0.0f, 0.0f};
    SetupTextureCoordinates(&kLightmapModifier, kOffset, kScale, kRotation, stage);
    return true;
}

// The default texture, repeated, nearest filters.
bool GFXDevice::SetupFallbackTextureStage(uint32_t stage) {
    if (!IsValidStage(stage)) return false;
    GFXDeviceContext* context = GFXDeviceContext::GetCurrent();
    if (context == nullptr) return true;
    Detail::BindStageTexture(*this, context, stage, m_shared.defaultTexture);
    RepeatNearest(context, stage);
    return true;
}

// The random rotation texture, made on first use (false when it cannot be).
bool GFXDevice::SetupNoiseTextureStage(uint32_t stage) {
    GFXDeviceContext* context = GFXDeviceContext::GetCurrent();
    if (!IsValidStage(stage) || !EnsureRandomRotationTexture()) return false;
    if (context == nullptr) return true;
    Detail::BindStageTexture(*this, context, stage, m_shared.randomRotationTexture);
    RepeatNearest(context, stage);
    static const float kOffset[2] = {0.0f, 0.0f};
    static const float kScale[2] = {1.0f, 1.0f};
    static const float kRotation[3] = {0.0f, 0.0f, 0.0f};
    SetupTextureCoordinates(nullptr, kOffset, kScale, kRotation, stage);
    return true;
}

// --- Texture coordinates ---

// The view's rectangle inside the current render target (x, y, width, height as fractions; 0, 0, 1, 1
// without a target).
const float* GFXDevice::GetViewRect() const {
    static const float kWholeTarget[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    return m_frame.currentRenderTarget != nullptr ? m_frame.currentRenderTarget->GetViewport() : kWholeTarget;
}

// The stage's texture-coordinate generation from the modifier's mode (none without a modifier) and its texture
// matrix from the draw's offset, scale and rotation with the modifier's animated waves at the frame timer's
// seconds; the vertex program description's bytes of stages 0 to 7 follow.
bool GFXDevice::SetupTextureCoordinates(const GFXMaterial::TexCoordModifier* modifier, const float offset[2],
                                        const float scale[2], const float rotation[3], uint32_t stage) {
    GFXDeviceContext* context = GFXDeviceContext::GetCurrent();
    if (!IsValidStage(stage)) return false;
    if (context == nullptr) return true;
    VertexProgramDesc& desc = m_drawFlags.vertexProgramDescription;

    // Generation: the planes pick world or object coordinates, or project into the current view.
    const uint8_t mode = modifier != nullptr ? modifier->mode : 0;
    if (mode >= 1 && mode <= 8) {
        float planes[4][4] = {};
        uint32_t texGen = kGFXTexGenObjectLinear;
        uint8_t descByte = 2;
        // Rows picked for S and T by modes 2 to 4 (world) and 6 to 8 (object): XY, YZ, XZ.
        static const uint32_t kRowS[3] = {0, 1, 0};
        static const uint32_t kRowT[3] = {1, 2, 2};
        if (mode == 1) {
            texGen = kGFXTexGenSphereMap;
            descByte = 1;
        } else if (mode == 5) {
            texGen = kGFXTexGenEyeLinear;
            descByte = 3;
            const float* view = GetViewRect();
            Matrix44 viewRect;
            viewRect[0] = view[2];
            viewRect[5] = view[3];
            viewRect[12] = view[0];
            viewRect[13] = view[1];
            Matrix44 bias;
            bias[0] = 0.5f;
            bias[5] = 0.5f;
            bias[12] = 0.5f;
            bias[13] = 0.5f;
            const Matrix44 m = Matrix44::Multiply(
                Matrix44::Multiply(Matrix44::Multiply(Matrix44::Multiply(viewRect, bias), m_frame.projectionMatrix),
                                   m_frame.viewMatrix),
                m_frame.worldMatrix);
            for (uint32_t r = 0; r < 4; ++r) RowOf(m, r, planes[r]);
        } else {
            const bool world = mode <= 4;
            const uint32_t pair = world ? mode - 2 : mode - 6;
            const uint32_t rows[4] = {kRowS[pair], kRowT[pair], 2, 3};
            for (uint32_t i = 0; i < 4; ++i) {
                if (world) {
                    RowOf(m_frame.worldMatrix, rows[i], planes[i]);
                } else {
                    planes[i][rows[i]] = 1.0f;
                }
            }
        }
        context->SetStageState(stage, kGFXStageTexGenMode, texGen);
        context->SetStageTexGenPlanes(stage, planes);
        desc.texGen[stage] = descByte;
    }

    // The texture matrix from the draw's values and the modifier's animated waves.
    const uint8_t flags = modifier != nullptr ? modifier->waveFlags : 0;
    const float seconds = m_frameTimer.GetElapsed();
    using Modifier = GFXMaterial::TexCoordModifier;
    const float scaleU =
        scale[0] * ((flags & Modifier::kAnimateScaleU) ? modifier->waves[Modifier::kScaleU].Evaluate(seconds) : 1.0f);
    const float scaleV =
        scale[1] * ((flags & Modifier::kAnimateScaleV) ? modifier->waves[Modifier::kScaleV].Evaluate(seconds) : 1.0f);
    const float offsetU =
        offset[0] + ((flags & Modifier::kAnimateOffsetU) ? modifier->waves[Modifier::kOffsetU].Evaluate(seconds) : 0.0f);
    const float offsetV =
        offset[1] + ((flags & Modifier::kAnimateOffsetV) ? modifier->waves[Modifier::kOffsetV].Evaluate(seconds) : 0.0f);
    const float angle = rotation[2];
    const bool noAngle = std::fabs(angle) < 1e-6f;
    if (flags == 0 && offsetU == 0.0f && offsetV == 0.0f && scaleU == 1.0f && scaleV == 1.0f && noAngle) return true;

    Matrix44 matrix;
    if (noAngle) {
        matrix[0] = scaleU;
        matrix[5] = scaleV;
        matrix[12] = offsetU;
        matrix[13] = offsetV;
    } else {
        // Turn about the centre; the offsets are scaled and turned with the coordinates on this path.
        Matrix44 scaled;
        scaled[0] = scaleU;
        scaled[5] = scaleV;
        Quaternion turn;
        turn.SetEulerAngles(0.0f, 0.0f, angle);
        scaled.Rotate(turn);
        Matrix44 toCentre;
        toCentre[12] = rotation[0];
        toCentre[13] = rotation[1];
        Matrix44 fromCentre;
        fromCentre[12] = -rotation[0];
        fromCentre[13] = -rotation[1];
        matrix = Matrix44::Multiply(Matrix44::Multiply(toCentre, scaled), fromCentre);
        const Vector3 moved = matrix.TransformVector(Vector3(offsetU, offsetV, 0.0f));
        matrix[12] += moved.x;
        matrix[13] += moved.y;
        matrix[14] += moved.z;
    }
    context->SetStageTextureMatrix(stage, matrix.m);
    context->SetStageState(stage, kGFXStageTextureMatrixEnable, 1);
    desc.texMatrix[stage] = 1;
    return true;
}

}  // namespace EngineCore
}  // namespace Nalvora
