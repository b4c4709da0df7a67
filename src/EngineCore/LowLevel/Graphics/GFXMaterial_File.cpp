// The material file: read in every version from 1 to 22, written in version 22.
#include <cstring>

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Files/File.h"
#include "EngineCore/LowLevel/Core/Text/PrintableText.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceCaps.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"

namespace Nalvora {
namespace EngineCore {

namespace {

constexpr uint8_t kFileVersion = 22;

// What the file names for a map kind: the resource kind asked for and the word of the warnings.
struct MapKindInfo {
    uint32_t resourceType;
    const char* word;
};

MapKindInfo InfoOf(GFXMapKind kind) {
    switch (kind) {
        case kGFXMapTexture: return {kResourceTypeTexture, "texture"};
        case kGFXMapTextureClip: return {kResourceTypeTextureClip, "texture clip"};
        case kGFXMapRenderMap: return {kResourceTypeRenderMap, "render map"};
        case kGFXMapPixelMap: return {kResourceTypePixelMap, "pixel map"};
        case kGFXMapMovie: return {kResourceTypeMovie, "movie"};
        default: return {kResourceTypeNone, nullptr};
    }
}

// Colours are stored red, green, blue, alpha; in memory they are 0xRRGGBBAA.
uint32_t ReadColor(File& file) {
    uint8_t bytes[4] = {0, 0, 0, 0};
    file.ReadUInt8(bytes[0]).ReadUInt8(bytes[1]).ReadUInt8(bytes[2]).ReadUInt8(bytes[3]);
    return (static_cast<uint32_t>(bytes[0]) << 24) | (static_cast<uint32_t>(bytes[1]) << 16) |
           (static_cast<uint32_t>(bytes[2]) << 8) | bytes[3];
}

void WriteColor(File& file, uint32_t color) {
    file.WriteUInt8(static_cast<uint8_t>(color >> 24)).WriteUInt8(static_cast<uint8_t>(color >> 16));
    file.WriteUInt8(static_cast<uint8_t>(color >> 8)).WriteUInt8(static_cast<uint8_t>(color));
}

// A fraction stored as a float in old files: clamped to 0..1, scaled to a byte (not a number gives 0).
uint8_t ReadFraction(File& file) {
    float value = 0.0f;
    file.ReadFloat(value);
    if (!(value > 0.0f)) return 0;
    if (value > 1.0f) value = 1.0f;
    return static_cast<uint8_t>(value * 255.0f);
}

// The waves of a modifier block in file order (offsets before scales) as indices of the block's array.
const uint32_t kWaveFileOrder[GFXMaterial::TexCoordModifier::kWaveCount] = {
    GFXMaterial::TexCoordModifier::kOffsetU, GFXMaterial::TexCoordModifier::kOffsetV,
    GFXMaterial::TexCoordModifier::kScaleU, GFXMaterial::TexCoordModifier::kScaleV,
    GFXMaterial::TexCoordModifier::kRotation};

const uint32_t kModifierFlags[2] = {kMaterialFlagEffectMap0TexCoordModifier, kMaterialFlagEffectMap1TexCoordModifier};

}  // namespace

bool GFXMaterial::Load() {
    File file;
    uint8_t version = 0;
    if (!LockAndOpenForLoad(file, version, kFileVersion)) return false;
    // What the material held is replaced by what the file names.
    for (uint32_t slot = 0; slot < kMapSlotCount; ++slot) {
        if (m_maps[slot] != nullptr) m_maps[slot]->Release();
        m_maps[slot] = nullptr;
    }
    DestroyModifier(0);
    DestroyModifier(1);

    if (version > 5) {
        file.ReadUInt8(m_effectMapBlendMode);
        if (version <= 7) ++m_effectMapBlendMode;
        if (version >= 14) {
            for (uint32_t i = 0; i < 4; ++i) file.ReadFloat(m_intensities[i]);
        }
    } else {
        uint32_t unused = 0;
        file.ReadUInt32(unused);
        m_effectMapBlendMode = 1;
    }
    if (version <= 18 && m_effectMapBlendMode != 5) m_intensities[0] = 1.0f;
    file.ReadUInt32(m_flags);
    if (version >= 20) file.ReadUInt32(m_flags2);
    m_emissiveColor = ReadColor(file);
    m_ambientColor = ReadColor(file);
    m_diffuseColor = ReadColor(file);
    m_specularColor = ReadColor(file);
    if (version >= 12) {
        file.ReadUInt8(m_shininess).ReadUInt8(m_opacity);
    } else {
        m_shininess = ReadFraction(file);
        m_opacity = ReadFraction(file);
    }
    if (version >= 11) file.ReadUInt8(m_sortPriority);
    if (version >= 12) file.ReadUInt8(m_depthOffset);
    if (version >= 15) file.ReadUInt8(m_opacityThreshold);
    if (version >= 16) {
        if (version != 16) file.ReadUInt8(m_surfaceID);
        file.ReadFloat(m_intensities[4]);
    }
    if (version >= 4) file.ReadUInt8(m_mapAddressing).ReadUInt8(m_mapFiltering);

    ReadMaps(file);

    const bool hadModifiers[2] = {HasFlag1(kModifierFlags[0]), HasFlag1(kModifierFlags[1])};
    // A modifier bit names a block only from version 7 on; without its block the bit would promise one.
    m_flags &= ~(kModifierFlags[0] | kModifierFlags[1]);
    if (version >= 7) {
        for (uint32_t which = 0; which < 2; ++which) {
            if (hadModifiers[which]) ReadModifier(file, which, version);
        }
        if (version >= 18) m_fresnelColor = ReadColor(file);
    }
    if (version <= 11) SetFlag1(kMaterialFlagDepthWrite, true);
    if (version <= 20) SetFlag2(kMaterialFlag2UseOpacityThreshold, true);
    if (version <= 21) SetFlag2(kMaterialFlag2DepthTest, true);
    if (file.HasReadFailed()) {
        Log::WarningF(kLogCategoryLoadSave, "Material '%s' ends before its last field",
                      PrintableText(GetName()).GetBuffer());
    }
    file.Close();
    SetLocked(false);
    SetModified(false);
    return true;
}

void GFXMaterial::ReadMaps(File& file) {
    const GFXDevice* device = Kernel::GetInstance()->GetGraphicDevice();
    // Without a device nothing is known of its abilities: maps that need them are left out.
    const bool hasMultitexture = device != nullptr && device->GetCaps().hasMultitexture != 0;
    const bool hasFragmentPrograms = device != nullptr && device->GetCaps().hasFragmentPrograms != 0;
    ResourceFactory* factory = GetResourceFactory();
    const String& loadFolder = Kernel::GetInstance()->GetCurrentLoadFolder();
    for (uint32_t index = 0; index < kMapSlotCount; ++index) {
        const MapSlot slot = static_cast<MapSlot>(index);
        const GFXMapKind kind = GetMapKind(slot);
        const MapKindInfo info = InfoOf(kind);
        if (info.word == nullptr) continue;  // no map, or the frame copy, which has no name
        String name;
        file.ReadString(name);
        if (file.HasReadFailed()) {
            ClearSlot(slot);
            continue;
        }
        if (slot == kEffectMap1 && !hasMultitexture) {
            ClearSlot(slot);
            Log::WarningF(kLogCategoryLoadSave, "Did not load %s '%s' (multitexture not supported)", info.word,
                          PrintableText(name).GetBuffer());
            continue;
        }
        if ((slot == kNormalMap || slot == kSpecularMap) && !hasFragmentPrograms) {
            ClearSlot(slot);
            continue;
        }
        String fullName = loadFolder;
        fullName += name;
        // The factory refuses names that would leave the data folders.
        Resource* map = factory != nullptr ? factory->GetResource(info.resourceType, fullName) : nullptr;
        if (map == nullptr) {
            ClearSlot(slot);
            Log::WarningF(kLogCategoryLoadSave, "Could not load %s : '%s'", info.word, PrintableText(name).GetBuffer());
            continue;
        }
        SetMap(slot, kind, map);
        map->Release();
    }
}

void GFXMaterial::ReadModifier(File& file, uint32_t which, uint8_t version) {
    // A block that cannot be allocated is read into scratch all the same, so the fields after it stay right.
    TexCoordModifier scratch;
    std::memset(&scratch, 0, sizeof(scratch));
    TexCoordModifier* modifier = CreateModifier(which) ? m_modifiers[which] : &scratch;
    if (version > 8) file.ReadUInt8(modifier->mode);
    if (version > 9) file.ReadUInt8(modifier->waveFlags);
    for (uint32_t wave : kWaveFileOrder) file.ReadWaveform(modifier->waves[wave]);
}

bool GFXMaterial::Save(const String& targetPath) {
    File file;
    if (!BeginSave(file, kFileVersion, targetPath)) return false;
    // A kind bit without its map would make a reader look for a name that is not there.
    uint32_t flags = m_flags;
    uint32_t flags2 = m_flags2;
    for (uint32_t index = 0; index < kMapSlotCount; ++index) {
        const MapSlot slot = static_cast<MapSlot>(index);
        const GFXMapKind kind = GetMapKind(slot);
        if (kind == kGFXMapNone || kind == kGFXMapFrameCopy || m_maps[slot] != nullptr) continue;
        const uint32_t heldFlags = m_flags;
        const uint32_t heldFlags2 = m_flags2;
        ClearSlot(slot);
        flags &= ~(heldFlags & ~m_flags);
        flags2 &= ~(heldFlags2 & ~m_flags2);
        m_flags = heldFlags;
        m_flags2 = heldFlags2;
    }
    for (uint32_t which = 0; which < 2; ++which) {
        if (m_modifiers[which] == nullptr) flags &= ~kModifierFlags[which];
    }
    file.WriteUInt8(m_effectMapBlendMode);
    for (uint32_t i = 0; i < 4; ++i) file.WriteFloat(m_intensities[i]);
    file.WriteUInt32(flags).WriteUInt32(flags2);
    WriteColor(file, m_emissiveColor);
    WriteColor(file, m_ambientColor);
    WriteColor(file, m_diffuseColor);
    WriteColor(file, m_specularColor);
    file.WriteUInt8(m_shininess).WriteUInt8(m_opacity).WriteUInt8(m_sortPriority).WriteUInt8(m_depthOffset);
    file.WriteUInt8(m_opacityThreshold).WriteUInt8(m_surfaceID).WriteFloat(m_intensities[4]);
    file.WriteUInt8(m_mapAddressing).WriteUInt8(m_mapFiltering);
    for (uint32_t index = 0; index < kMapSlotCount; ++index) {
        const MapSlot slot = static_cast<MapSlot>(index);
        if (m_maps[slot] != nullptr && InfoOf(GetMapKind(slot)).word != nullptr) {
            file.WriteString(m_maps[slot]->GetName());
        }
    }
    for (uint32_t which = 0; which < 2; ++which) {
        const TexCoordModifier* modifier = m_modifiers[which];
        if ((flags & kModifierFlags[which]) == 0) continue;
        file.WriteUInt8(modifier->mode).WriteUInt8(modifier->waveFlags);
        for (uint32_t wave : kWaveFileOrder) file.WriteWaveform(modifier->waves[wave]);
    }
    WriteColor(file, m_fresnelColor);
    return EndSave(file);
}

}  // namespace EngineCore
}  // namespace Nalvora
