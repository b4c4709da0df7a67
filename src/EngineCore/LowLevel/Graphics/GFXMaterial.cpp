// The material resource: its defaults, flag setters, map slots with their kinds, texture getters, modifier blocks,
// comparison, dependencies and reload.
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"

#include <cmath>
#include <cstring>
#include <new>

#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXTextureClip.h"
#include "EngineCore/LowLevel/Movie/MOVMovie.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// The kind bit of a slot: in the first flag word or the second, 0 where the slot cannot hold the kind.
struct KindBit {
    // A table entry sets at most one of the two words; the masks built by SlotBits may set both.
    uint32_t flags;
    uint32_t flags2;
};

// [slot][kind], kinds 1 (texture) to 6 (frame copy).
const KindBit kKindBits[GFXMaterial::kMapSlotCount][6] = {
    {{kMaterialFlagEffectMap0Texture, 0},
     {kMaterialFlagEffectMap0TextureClip, 0},
     {kMaterialFlagEffectMap0RenderMap, 0},
     {kMaterialFlagEffectMap0Movie, 0},
     {0, kMaterialFlag2EffectMap0PixelMap},
     {0, kMaterialFlag2EffectMap0FrameCopy}},
    {{kMaterialFlagEffectMap1Texture, 0},
     {kMaterialFlagEffectMap1TextureClip, 0},
     {kMaterialFlagEffectMap1RenderMap, 0},
     {0, kMaterialFlag2EffectMap1Movie},
     {0, kMaterialFlag2EffectMap1PixelMap},
     {0, 0}},
    {{kMaterialFlagNormalMapTexture, 0}, {kMaterialFlagNormalMapTextureClip, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}},
    {{kMaterialFlagSpecularMapTexture, 0}, {kMaterialFlagSpecularMapTextureClip, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}},
};

// The kinds in the order a slot is searched (and released) in.
const GFXMapKind kKindOrder[6] = {kGFXMapTextureClip, kGFXMapRenderMap, kGFXMapPixelMap,
                                  kGFXMapMovie,       kGFXMapTexture,   kGFXMapFrameCopy};

// Kinds start at 1 and columns at 0, so kGFXMapTexture reads column 0 and the frame copy column 5.
// kGFXMapNone has no column and must not be passed.
const KindBit& BitOf(GFXMaterial::MapSlot slot, GFXMapKind kind) { return kKindBits[slot][kind - 1]; }

// Every kind bit of a slot.
KindBit SlotBits(uint32_t slot) {
    // Entries of {0, 0} add nothing, so the normal map slot yields its texture and clip bits in
    // flags and 0 in flags2.
    KindBit all = {0, 0};
    for (const KindBit& bit : kKindBits[slot]) {
        all.flags |= bit.flags;
        all.flags2 |= bit.flags2;
    }
    return all;
}
// Built once from kKindBits, which has to be defined above it. A further slot needs its own entry
// here: a missing one would be zero-filled, and GetMapKind would then answer kGFXMapNone for that
// slot whatever it held.
const KindBit kSlotBits[GFXMaterial::kMapSlotCount] = {SlotBits(0), SlotBits(1), SlotBits(2), SlotBits(3)};

}  // namespace

bool GFXMaterial::Create(Resource** out) {
    return CreateResourceOf<GFXMaterial>(out, kMemoryTagNone, "Not enough memory to allocate material");
}

// Map and modifier pointers start null, which ClearSlot, SetMap and CreateModifier read as empty.
GFXMaterial::GFXMaterial()
    : Resource(kResourceTypeMaterial),
      m_flags(kDefaultFlags),
      m_flags2(kDefaultFlags2),
      m_mapAddressing(0),
      m_mapFiltering(1),
      m_effectMapBlendMode(1),
      m_sortPriority(127),
      m_depthOffset(0),
      m_shininess(128),
      m_opacity(255),
      m_opacityThreshold(0),
      m_emissiveColor(0x000000FF),
      m_ambientColor(0x3F3F3FFF),
      m_diffuseColor(0x7F7F7FFF),
      m_specularColor(0x000000FF),
      m_fresnelColor(0),
      m_maps{},
      m_modifiers{},
      m_intensities{1.0f, 1.0f, 1.0f, 1.0f, 1.0f},
      m_surfaceID(0) {
    SetFlag(kResourceFlagSaveable, true);
}

// Gives back the reference held by each slot and frees both modifier blocks; both helpers accept
// an empty slot or block.
GFXMaterial::~GFXMaterial() {
    for (uint32_t slot = 0; slot < kMapSlotCount; ++slot) ClearSlot(static_cast<MapSlot>(slot));
    DestroyModifier(0);
    DestroyModifier(1);
}

// Maps and modifier blocks are dropped first, so Load starts from empty slots and nothing held
// before the reload stays referenced. Colours, flags of other kinds and intensities are not reset
// here. The lock covers the clearing alone and is lifted before Load, and OnLoaded runs only when
// Load succeeds.
bool GFXMaterial::LoadAndNotify() {
    SetLocked(true);
    for (uint32_t slot = 0; slot < kMapSlotCount; ++slot) ClearSlot(static_cast<MapSlot>(slot));
    DestroyModifier(0);
    DestroyModifier(1);
    SetLocked(false);
    return Load() && OnLoaded();
}

// --- Flags ---

void GFXMaterial::SetAlphaMode(uint8_t mode) {
    // The mode sits in bits 28 and 29, so mode 2 becomes 0x20000000. Masking with 3 keeps a larger
    // value out of the neighbouring flags: 5 is stored as 1.
    m_flags = (m_flags & ~static_cast<uint32_t>(kMaterialFlagAlphaModeMask)) | (static_cast<uint32_t>(mode & 3) << 28);
}

void GFXMaterial::SetAdditive(bool on) {
    SetFlag1(kMaterialFlagAdditive, on);
    // Turning additive on also clears this flag; turning it off does not bring it back.
    if (on) SetFlag2(kMaterialFlag2Reserved6, false);
}

void GFXMaterial::SetFresnelInverse(bool on) {
    if (on) {
        // The inverse form switches fresnel opacity on with it. Switching the inverse off leaves
        // fresnel opacity on, so a caller wanting neither has to clear that flag separately.
        SetFlag1(kMaterialFlagFresnelOpacity | kMaterialFlagFresnelInverse, true);
    } else {
        SetFlag1(kMaterialFlagFresnelInverse, false);
    }
}

bool GFXMaterial::SetIntensity(uint8_t index, float value) {
    // The index comes from scripts and files: an index past the five elements is refused.
    if (index >= kIntensityCount) return false;
    m_intensities[index] = value;
    return true;
}

// --- Maps ---

GFXMapKind GFXMaterial::GetMapKind(MapSlot slot) const {
    // Most slots hold one plain texture or nothing: those are told from the slot's bits at once.
    const uint32_t flags = m_flags & kSlotBits[slot].flags;
    // The kind is read from the flag bits alone, not from the pointer, since a frame copy has bits
    // but no resource. Bits and pointer therefore have to change together, as ClearSlot and SetMap
    // do.
    const uint32_t flags2 = m_flags2 & kSlotBits[slot].flags2;
    if (flags == 0 && flags2 == 0) return kGFXMapNone;
    // The texture bit of each slot lives in the first word, so this holds only when it is the
    // slot's sole bit.
    if (flags2 == 0 && flags == BitOf(slot, kGFXMapTexture).flags) return kGFXMapTexture;
    // Should several bits be set, kKindOrder decides: with both a clip and a texture bit the slot
    // counts as a clip. A kind the slot cannot hold has zero masks and so never matches.
    for (GFXMapKind kind : kKindOrder) {
        const KindBit& bit = BitOf(slot, kind);
        if ((m_flags & bit.flags) != 0 || (m_flags2 & bit.flags2) != 0) return kind;
    }
    return kGFXMapNone;
}

// Clears the bits of every kind, not just the one held, so the slot reads as kGFXMapNone
// afterwards even if several were set. The resource may be destroyed by this Release when the
// material held its last reference.
void GFXMaterial::ClearSlot(MapSlot slot) {
    if (m_maps[slot] != nullptr) m_maps[slot]->Release();
    m_maps[slot] = nullptr;
    for (GFXMapKind kind : kKindOrder) {
        const KindBit& bit = BitOf(slot, kind);
        m_flags &= ~bit.flags;
        m_flags2 &= ~bit.flags2;
    }
}

void GFXMaterial::SetMap(MapSlot slot, GFXMapKind kind, Resource* map) {
    // Setting the same map again has to stop here: ClearSlot could otherwise release its last
    // reference before the AddRef below.
    const GFXMapKind held = GetMapKind(slot);
    if (held == kind && map == m_maps[slot]) return;
    // A map of another kind, or another map of this kind, is released first; the frame copy holds nothing.
    ClearSlot(slot);
    // Null empties the slot whatever kind it held, so SetEffectMap0Texture(nullptr) also drops a
    // movie or a frame copy from that slot.
    if (map == nullptr) return;
    map->AddRef();
    m_maps[slot] = map;
    // The bits are set last because ClearSlot has just wiped them all for this slot.
    const KindBit& bit = BitOf(slot, kind);
    m_flags |= bit.flags;
    m_flags2 |= bit.flags2;
}

// Each of these setters pairs a slot with a kind that has a bit in kKindBits. SetMap does not
// check this: a pair whose entry is {0, 0} would keep its reference while GetMapKind reported no
// map.
void GFXMaterial::SetEffectMap0Texture(GFXTexture* texture) { SetMap(kEffectMap0, kGFXMapTexture, texture); }
void GFXMaterial::SetEffectMap0TextureClip(GFXTextureClip* clip) { SetMap(kEffectMap0, kGFXMapTextureClip, clip); }
void GFXMaterial::SetEffectMap0RenderMap(GFXRenderMap* map) { SetMap(kEffectMap0, kGFXMapRenderMap, map); }
void GFXMaterial::SetEffectMap0PixelMap(GFXPixelMap* map) { SetMap(kEffectMap0, kGFXMapPixelMap, map); }
void GFXMaterial::SetEffectMap0Movie(MOVMovie* movie) { SetMap(kEffectMap0, kGFXMapMovie, movie); }
void GFXMaterial::SetEffectMap1Texture(GFXTexture* texture) { SetMap(kEffectMap1, kGFXMapTexture, texture); }
void GFXMaterial::SetEffectMap1TextureClip(GFXTextureClip* clip) { SetMap(kEffectMap1, kGFXMapTextureClip, clip); }
void GFXMaterial::SetEffectMap1RenderMap(GFXRenderMap* map) { SetMap(kEffectMap1, kGFXMapRenderMap, map); }
void GFXMaterial::SetEffectMap1PixelMap(GFXPixelMap* map) { SetMap(kEffectMap1, kGFXMapPixelMap, map); }
void GFXMaterial::SetEffectMap1Movie(MOVMovie* movie) { SetMap(kEffectMap1, kGFXMapMovie, movie); }
void GFXMaterial::SetNormalMapTexture(GFXTexture* texture) { SetMap(kNormalMap, kGFXMapTexture, texture); }
void GFXMaterial::SetNormalMapTextureClip(GFXTextureClip* clip) { SetMap(kNormalMap, kGFXMapTextureClip, clip); }
void GFXMaterial::SetSpecularMapTexture(GFXTexture* texture) { SetMap(kSpecularMap, kGFXMapTexture, texture); }
void GFXMaterial::SetSpecularMapTextureClip(GFXTextureClip* clip) {
    SetMap(kSpecularMap, kGFXMapTextureClip, clip);
}

void GFXMaterial::SetEffectMap0FrameCopy(bool on) {
    if (on) {
        // Any held map is released first, and the bit is set afterwards because ClearSlot clears
        // the frame copy bit too.
        ClearSlot(kEffectMap0);
        m_flags2 |= kMaterialFlag2EffectMap0FrameCopy;
    } else {
        // Only this bit goes, so switching the frame copy off leaves a texture or other map in the
        // slot alone.
        m_flags2 &= ~static_cast<uint32_t>(kMaterialFlag2EffectMap0FrameCopy);
    }
}

// The casts rest entirely on kind matching the real type of map; nothing is checked at run time.
// Only a texture clip uses time. No reference is added here for the caller, and a null map or a
// kind without a resource, such as the frame copy, gives null.
GFXTexture* GFXMaterial::GetTextureOfMap(RefCounter* map, GFXMapKind kind, float time) {
    if (map == nullptr) return nullptr;
    switch (kind) {
        case kGFXMapTexture: return static_cast<GFXTexture*>(map);
        case kGFXMapTextureClip: return static_cast<GFXTextureClip*>(map)->GetFrameAt(time);
        case kGFXMapRenderMap: return static_cast<GFXRenderMap*>(map)->GetColorTexture();
        case kGFXMapMovie: return static_cast<MOVMovie*>(map)->GetTexture();
        case kGFXMapPixelMap: return static_cast<GFXPixelMap*>(map)->GetTexture();
        default: return nullptr;
    }
}

GFXTexture* GFXMaterial::GetSlotTexture(MapSlot slot, float time) const {
    return GetTextureOfMap(m_maps[slot], GetMapKind(slot), time);
}

// --- Modifiers ---

bool GFXMaterial::CreateModifier(uint32_t which) {
    // An existing block is kept with its values, so calling this again does not reset a modifier.
    // The argument which must be 0 or 1.
    if (m_modifiers[which] != nullptr) return true;
    void* block = Memory::Alloc(sizeof(TexCoordModifier), kMemoryTagNone, __FILE__, __LINE__);
    if (block == nullptr) return false;
    TexCoordModifier* modifier = static_cast<TexCoordModifier*>(block);
    // The block is raw memory with no constructor run, so it is zeroed before use. The two scale
    // waves then get a base of 1, since a base left at zero would not be a neutral scale.
    std::memset(modifier, 0, sizeof(TexCoordModifier));
    modifier->waves[TexCoordModifier::kScaleU].base = 1.0f;
    modifier->waves[TexCoordModifier::kScaleV].base = 1.0f;
    m_modifiers[which] = modifier;
    // The flag is raised only once the block exists, so a failed allocation leaves both the
    // pointer and the flag unset.
    SetFlag1(which == 0 ? kMaterialFlagEffectMap0TexCoordModifier : kMaterialFlagEffectMap1TexCoordModifier, true);
    return true;
}

void GFXMaterial::DestroyModifier(uint32_t which) {
    // Size and tag repeat those given to Memory::Alloc in CreateModifier; change them together.
    if (m_modifiers[which] != nullptr) Memory::Free(m_modifiers[which], sizeof(TexCoordModifier), kMemoryTagNone);
    m_modifiers[which] = nullptr;
    SetFlag1(which == 0 ? kMaterialFlagEffectMap0TexCoordModifier : kMaterialFlagEffectMap1TexCoordModifier, false);
}

// --- Comparison and dependencies ---

bool GFXMaterial::IsEqual(const GFXMaterial* other) const {
    if (other == nullptr) return false;
    if (m_flags != other->m_flags || m_flags2 != other->m_flags2 || m_mapAddressing != other->m_mapAddressing ||
        m_mapFiltering != other->m_mapFiltering || m_effectMapBlendMode != other->m_effectMapBlendMode ||
        m_sortPriority != other->m_sortPriority || m_depthOffset != other->m_depthOffset ||
        m_shininess != other->m_shininess || m_opacity != other->m_opacity ||
        m_opacityThreshold != other->m_opacityThreshold || m_emissiveColor != other->m_emissiveColor ||
        m_ambientColor != other->m_ambientColor || m_diffuseColor != other->m_diffuseColor ||
        m_specularColor != other->m_specularColor || m_fresnelColor != other->m_fresnelColor ||
        m_surfaceID != other->m_surfaceID) {
        return false;
    }
    // Maps are compared by address, not content: two materials showing separately loaded copies of
    // one image are not equal.
    for (uint32_t slot = 0; slot < kMapSlotCount; ++slot) {
        if (m_maps[slot] != other->m_maps[slot]) return false;
    }
    if (m_modifiers[0] != other->m_modifiers[0] || m_modifiers[1] != other->m_modifiers[1]) return false;
    for (uint32_t i = 0; i < kIntensityCount; ++i) {
        // Values within 1e-6 count as equal, so 1.0 matches 1.0000005. The test is written as a
        // negated <= so that a NaN, for which every comparison is false, makes the materials
        // differ.
        if (!(std::fabs(m_intensities[i] - other->m_intensities[i]) <= 1e-6f)) return false;
    }
    return true;
}

bool GFXMaterial::CollectDependencies(uint32_t typeFilter, ResourceRefArray& list, bool modifiedOnly, bool passOn) {
    bool added = false;
    for (uint32_t slot = 0; slot < kMapSlotCount; ++slot) {
        Resource* map = m_maps[slot];
        // Empty slots and a frame copy both have a null pointer and add nothing.
        if (map == nullptr) continue;
        const uint32_t type = map->GetType();
        if ((typeFilter == type || typeFilter == kResourceTypeAll) && (!modifiedOnly || map->IsModified())) {
            added |= list.AddUnique(ResourceRef(static_cast<uint8_t>(type), map->GetName()));
        }
        // These kinds can refer to further resources, so they are searched even when the map
        // itself failed the filter: asking for textures still reaches the frames of a clip, and
        // asking for modified resources goes through an unmodified clip as well.
        if (type == kResourceTypeRenderMap || type == kResourceTypeTextureClip || type == kResourceTypeMovie) {
            // The |= makes the call even when added is already true; a short-circuiting || with
            // added first would skip it.
            added |= map->CollectDependencies(typeFilter, list, modifiedOnly, passOn);
        }
    }
    return added;
}

}  // namespace EngineCore
}  // namespace Nalvora
