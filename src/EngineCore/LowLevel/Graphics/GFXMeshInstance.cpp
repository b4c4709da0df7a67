// The mesh instance: its mesh link, materials with their shadow counts, subset overrides, and its record inside
// the object record, every version read.
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"

#include <cmath>

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Files/File.h"
#include "EngineCore/LowLevel/Core/Text/String.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Tag of a stored list entry that is followed by its content.
constexpr uint8_t kEntryPresent = 255;
// Options read from records up to this version keep only these bits.
constexpr uint8_t kLastVersionWithMaskedOptions = 32;
constexpr uint32_t kOldOptionBits = GFXMeshInstance::kMeshOptionBillboard | GFXMeshInstance::kMeshOptionBillboardAxisY;
// The first record version whose instance holds a materials section.
constexpr uint8_t kFirstVersionWithMaterials = 4;
constexpr float kOverrideEpsilon = 1e-6f;

float Clamp01(float value) { return value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value); }

// Writes an empty list section.
void WriteEmptyList(File& file) {
    if (!file.BeginWriteSection()) return;
    file.WriteUInt32(0);
    file.EndWriteSection();
}


// Puts the item (or null) in the slot of a reference-counted list, growing it with empty slots up to the index;
// false when it cannot grow.
template <typename T>
bool SetSlot(Array<T*, kMemoryTagMeshes>& list, uint32_t index, T* item) {
    while (list.GetCount() <= index) {
        if (list.Add(nullptr) >= list.GetCount()) return false;
    }
    T*& slot = list[index];
    if (slot == item) return true;
    if (item != nullptr) item->AddRef();
    if (slot != nullptr) slot->Release();
    slot = item;
    return true;
}

template <typename T>
void ReleaseSlots(Array<T*, kMemoryTagMeshes>& list) {
    for (T* item : list) {
        if (item != nullptr) item->Release();
    }
    list.RemoveAll();
}

}  // namespace

GFXMeshInstance::~GFXMeshInstance() {
    ClearSubsetOverrides();
    ReleaseSlots(m_extraVertexBuffers);
    ClearMaterials();
    DestroyVertexColorBuffers();
    SetLightmap(nullptr);
    SetMesh(nullptr);
}

void GFXMeshInstance::CountMaterial(const GFXMaterial* material, int delta) {
    if (material == nullptr) return;
    if (material->HasFlag1(kMaterialCastsShadows)) m_castingMaterialCount = static_cast<uint16_t>(m_castingMaterialCount + delta);
    if (material->HasFlag1(kMaterialReceivesShadows)) {
        m_receivingMaterialCount = static_cast<uint16_t>(m_receivingMaterialCount + delta);
    }
}

bool GFXMeshInstance::SetSubsetMaterial(uint32_t subset, GFXMaterial* material) {
    GFXMaterial* old = GetSubsetMaterial(subset);
    if (subset < m_materials.GetCount() && old == material) return true;
    if (!SetSlot(m_materials, subset, material)) return false;
    CountMaterial(old, -1);
    CountMaterial(material, 1);
    return true;
}

void GFXMeshInstance::RecountMaterials() {
    m_castingMaterialCount = 0;
    m_receivingMaterialCount = 0;
    for (const GFXMaterial* material : m_materials) CountMaterial(material, 1);
}

bool GFXMeshInstance::SetSubsetVertexColorBuffer(uint32_t subset, GFXVertexBuffer* buffer) {
    if (!SetSlot(m_colorBuffers, subset, buffer)) return false;
    if (buffer != nullptr) m_options |= kOptionVertexColors;
    return true;
}

void GFXMeshInstance::DestroyVertexColorBuffers() {
    ReleaseSlots(m_colorBuffers);
    m_options &= ~kOptionVertexColors;
}

void GFXMeshInstance::ClearMaterials() {
    ReleaseSlots(m_materials);
    m_castingMaterialCount = 0;
    m_receivingMaterialCount = 0;
}

void GFXMeshInstance::SetLightmap(GFXTexture* texture) {
    if (texture != nullptr) texture->AddRef();
    if (m_lightmap != nullptr) m_lightmap->Release();
    m_lightmap = texture;
    m_options = texture != nullptr ? (m_options | kOptionLightmap) : (m_options & ~kOptionLightmap);
}

bool GFXMeshInstance::SetSubsetExtraVertexBuffer(uint32_t subset, GFXVertexBuffer* buffer) {
    if (subset >= m_extraVertexBuffers.GetCount()) {
        if (buffer == nullptr) return true;
        while (m_extraVertexBuffers.GetCount() <= subset) {
            if (m_extraVertexBuffers.Add(nullptr) >= m_extraVertexBuffers.GetCount()) return false;
        }
    }
    GFXVertexBuffer*& slot = m_extraVertexBuffers[subset];
    if (slot == buffer) return true;
    if (buffer != nullptr) {
        buffer->AddRef();
        m_options |= kOptionLightmapUVs;
    }
    if (slot != nullptr) slot->Release();
    slot = buffer;
    return true;
}

bool GFXMeshInstance::GetSubsetOverride(uint32_t subset) {
    while (m_overrides.GetCount() <= subset) {
        if (m_overrides.Add(SubsetOverride()) == m_overrides.kInvalidIndex) return false;
    }
    m_options |= kOptionSubsetOverrides;
    return true;
}

void GFXMeshInstance::OverrideSubsetSpecular(uint32_t subset, uint32_t color) {
    if (!GetSubsetOverride(subset)) return;
    SubsetOverride& record = m_overrides[subset];
    record.specularColor = color;
    record.flags = (color & 0xFFu) != 0 ? (record.flags | SubsetOverride::kSpecular)
                                        : (record.flags & ~SubsetOverride::kSpecular);
}

void GFXMeshInstance::OverrideSubsetOpacity(uint32_t subset, float opacity, float factor) {
    if (!GetSubsetOverride(subset)) return;
    SubsetOverride& record = m_overrides[subset];
    record.opacity = Clamp01(opacity);
    record.opacityFactor = Clamp01(factor);
    record.flags = factor > kOverrideEpsilon ? (record.flags | SubsetOverride::kOpacity)
                                             : (record.flags & ~SubsetOverride::kOpacity);
}

void GFXMeshInstance::SetSubsetEffectMap0UVOffset(uint32_t subset, const Vector2& offset) {
    if (!GetSubsetOverride(subset)) return;
    SubsetOverride& record = m_overrides[subset];
    record.effectMap0UVOffset = offset;
    const bool neutral = std::fabs(offset.x) < kOverrideEpsilon && std::fabs(offset.y) < kOverrideEpsilon;
    record.flags = neutral ? (record.flags & ~SubsetOverride::kEffectMap0UVOffset)
                           : (record.flags | SubsetOverride::kEffectMap0UVOffset);
}

void GFXMeshInstance::SetSubsetEffectMap0UVScale(uint32_t subset, const Vector2& scale) {
    if (!GetSubsetOverride(subset)) return;
    SubsetOverride& record = m_overrides[subset];
    record.effectMap0UVScale = scale;
    const bool neutral =
        std::fabs(scale.x - 1.0f) < kOverrideEpsilon && std::fabs(scale.y - 1.0f) < kOverrideEpsilon;
    record.flags = neutral ? (record.flags & ~SubsetOverride::kEffectMap0UVScale)
                           : (record.flags | SubsetOverride::kEffectMap0UVScale);
}

void GFXMeshInstance::SetSubsetEffectMap0UVRotation(uint32_t subset, const Vector3& rotation) {
    if (!GetSubsetOverride(subset)) return;
    SubsetOverride& record = m_overrides[subset];
    record.effectMap0UVRotation = rotation;
    record.flags = std::fabs(rotation.z) < kOverrideEpsilon ? (record.flags & ~SubsetOverride::kEffectMap0UVRotation)
                                                           : (record.flags | SubsetOverride::kEffectMap0UVRotation);
}

void GFXMeshInstance::OverrideSubsetMap(uint32_t subset, uint32_t map, RefCounter* resource, uint8_t kind) {
    if (map >= SubsetOverride::kMapCount || !GetSubsetOverride(subset)) return;
    SubsetOverride& record = m_overrides[subset];
    const uint16_t bit = static_cast<uint16_t>(SubsetOverride::kEffectMap0 << map);
    if (resource != nullptr) resource->AddRef();
    if (record.maps[map] != nullptr) record.maps[map]->Release();
    record.maps[map] = resource;
    record.mapKinds[map] = resource != nullptr ? kind : static_cast<uint8_t>(kGFXMapNone);
    record.flags = resource != nullptr ? (record.flags | bit) : (record.flags & ~bit);
}

void GFXMeshInstance::OverrideSubsetEffectMap0Texture(uint32_t subset, GFXTexture* texture) {
    OverrideSubsetMap(subset, 0, texture, kGFXMapTexture);
}

GFXTexture* GFXMeshInstance::GetSubsetOverrideTexture(uint32_t subset, uint32_t map, float time) const {
    const SubsetOverride* record = GetSubsetOverrideRecord(subset);
    if (record == nullptr || record->maps[map] == nullptr) return nullptr;
    return GFXMaterial::GetTextureOfMap(record->maps[map], static_cast<GFXMapKind>(record->mapKinds[map]), time);
}

GFXTexture* GFXMeshInstance::GetSubsetEffectMap0OverrideTexture(uint32_t subset, float time) const {
    return GetSubsetOverrideTexture(subset, 0, time);
}
GFXTexture* GFXMeshInstance::GetSubsetEffectMap1OverrideTexture(uint32_t subset, float time) const {
    return GetSubsetOverrideTexture(subset, 1, time);
}
GFXTexture* GFXMeshInstance::GetSubsetNormalMapOverrideTexture(uint32_t subset, float time) const {
    return GetSubsetOverrideTexture(subset, 2, time);
}
GFXTexture* GFXMeshInstance::GetSubsetSpecularMapOverrideTexture(uint32_t subset, float time) const {
    return GetSubsetOverrideTexture(subset, 3, time);
}

void GFXMeshInstance::ClearSubsetOverrides() {
    for (uint32_t i = m_overrides.GetCount(); i-- > 0;) {
        for (RefCounter*& map : m_overrides[i].maps) {
            if (map != nullptr) map->Release();
            map = nullptr;
        }
    }
    m_overrides.RemoveAll();
}

GFXVertexBuffer* GFXMeshInstance::GetSubsetDrawVertexBuffer(uint32_t subset) const {
    const GFXMeshSubset* meshSubset = m_mesh != nullptr ? m_mesh->GetSubset(subset) : nullptr;
    return meshSubset != nullptr ? meshSubset->GetVertexBuffer() : nullptr;
}

void GFXMeshInstance::SetMesh(GFXMesh* mesh) {
    if (mesh == m_mesh) return;
    DestroyCullingTrees();
    if (mesh != nullptr) mesh->AddRef();
    if (m_mesh != nullptr) m_mesh->Release();
    m_mesh = mesh;
}

bool GFXMeshInstance::CopyFrom(const GFXMeshInstance* other) {
    if (other == nullptr) return false;
    if (other == this) return true;
    // The culling buffers are this instance's own: the copy starts without them and without their bit.
    SetMesh(other->m_mesh);
    DestroyCullingTrees();
    m_meshOptions = other->m_meshOptions;
    m_opacity = other->m_opacity;
    m_lightMask = other->m_lightMask;
    m_projectorMask = other->m_projectorMask;
    ClearMaterials();
    for (uint32_t i = 0; i < other->m_materials.GetCount(); ++i) SetSubsetMaterial(i, other->m_materials[i]);
    DestroyVertexColorBuffers();
    for (uint32_t i = 0; i < other->m_colorBuffers.GetCount(); ++i) {
        SetSubsetVertexColorBuffer(i, other->m_colorBuffers[i]);
    }
    // The state bits of what was copied; the overrides, the lightmap, the skinning data and the culling buffers
    // stay this instance's own.
    const uint32_t copied = kOptionVertexColors | kOptionLightmapUVs;
    m_options = (m_options & ~copied) | (other->m_options & copied);
    return true;
}

bool GFXMeshInstance::Save(File& file) {
    file.WriteUInt32(m_meshOptions).WriteUInt8(m_opacity).WriteUInt16(m_lightMask).WriteUInt16(m_projectorMask);
    if (file.BeginWriteSection()) {
        const bool isNamed = m_mesh != nullptr && m_mesh->HasFlag(kResourceFlagNamed);
        file.WriteString(isNamed ? m_mesh->GetName() : String());
        file.EndWriteSection();
    }
    SaveMaterials(file);
    WriteEmptyList(file);  // vertex colours
    WriteEmptyList(file);  // lightmap coordinates
    return true;
}

void GFXMeshInstance::SaveMaterials(File& file) {
    // Entries past the mesh's subsets are dropped first, as a subset setter would drop them.
    const uint32_t subsets = m_mesh != nullptr ? m_mesh->GetSubsetCount() : 0;
    while (m_materials.GetCount() > subsets) {
        const uint32_t last = m_materials.GetCount() - 1;
        SetSubsetMaterial(last, nullptr);
        m_materials.RemoveAt(last);
    }
    if (!file.BeginWriteSection()) return;
    file.WriteUInt32(m_materials.GetCount());
    for (const GFXMaterial* material : m_materials) {
        const bool isNamed = material != nullptr && material->HasFlag(kResourceFlagNamed) && !material->GetName().IsEmpty();
        file.WriteUInt8(isNamed ? kEntryPresent : 0);
        if (isNamed) file.WriteString(material->GetName());
    }
    file.EndWriteSection();
}

bool GFXMeshInstance::LoadMaterials(File& file, uint8_t version) {
    ClearMaterials();
    if (version < kFirstVersionWithMaterials) return true;
    const uint32_t start = file.GetPosition();
    if (!file.BeginReadSection()) return false;
    const uint32_t end = start + 4 + file.GetCurrentSectionSize();
    uint32_t count = 0;
    file.ReadUInt32(count);
    // Each entry takes at least its tag byte: a count beyond the section's bytes is cut to them.
    const uint32_t room = end > file.GetPosition() ? end - file.GetPosition() : 0;
    if (count > room) count = room;
    Kernel* kernel = Kernel::GetInstance();
    ResourceFactory* factory = kernel->GetResourceFactory();
    for (uint32_t i = 0; i < count && !file.HasReadFailed(); ++i) {
        uint8_t tag = 0;
        file.ReadUInt8(tag);
        GFXMaterial* material = nullptr;
        if (tag == kEntryPresent) {
            String name;
            file.ReadStringWithin(name, end);
            if (name.IsEmpty()) {
                Log::Warning(kLogCategoryLoadSave, "Null material name, discarding it.");
            } else {
                // The factory refuses names that leave the load folder.
                String path = kernel->GetCurrentLoadFolder();
                path += name;
                Resource* found =
                    factory != nullptr ? factory->GetResource(kResourceTypeMaterial, path, String(), false) : nullptr;
                if (found == nullptr) {
                    Log::WarningF(kLogCategoryLoadSave, "Invalid material '%s', discarding it.", name.GetBuffer());
                } else {
                    material = static_cast<GFXMaterial*>(found);
                }
            }
        }
        if (m_materials.Add(material) == m_materials.kInvalidIndex) {
            if (material != nullptr) material->Release();
            continue;
        }
        CountMaterial(material, 1);  // the factory's reference is the one the list holds
    }
    return file.EndReadSection();
}

bool GFXMeshInstance::LoadMeshName(File& file) {
    const uint32_t start = file.GetPosition();
    if (!file.BeginReadSection()) return false;
    String name;
    file.ReadStringWithin(name, start + 4 + file.GetCurrentSectionSize());
    if (name.IsEmpty()) {
        Log::Warning(kLogCategoryLoadSave, "Trying to load a mesh instance with empty mesh name");
    } else {
        Kernel* kernel = Kernel::GetInstance();
        ResourceFactory* factory = kernel->GetResourceFactory();
        String path = kernel->GetCurrentLoadFolder();
        path += name;
        Resource* mesh = factory != nullptr ? factory->GetResource(kResourceTypeMesh, path, String(), false) : nullptr;
        if (mesh == nullptr) {
            Log::Warning(kLogCategoryLoadSave, "Trying to load a mesh instance with unknown mesh name");
        } else {
            SetMesh(static_cast<GFXMesh*>(mesh));
            mesh->Release();  // the instance keeps its own reference
        }
    }
    return file.EndReadSection();
}

bool GFXMeshInstance::SkipVertexBufferList(File& file) {
    uint32_t count = 0;
    file.ReadUInt32(count);
    for (uint32_t i = 0; i < count && !file.HasReadFailed(); ++i) {
        uint8_t tag = 0;
        file.ReadUInt8(tag);
        if (tag != kEntryPresent) continue;
        GFXVertexBuffer* buffer = nullptr;
        if (!GFXVertexBuffer::CreateEmpty(&buffer)) return false;
        const bool isLoaded = buffer->Load(file);
        buffer->Release();
        if (!isLoaded) return false;
    }
    return !file.HasReadFailed();
}

bool GFXMeshInstance::Load(File& file, uint8_t v) {
    if (v >= 2) {
        // The stored word is the mesh options; the state flags follow from what is loaded, never from the file.
        file.ReadUInt32(m_meshOptions);
        if (v <= kLastVersionWithMaskedOptions) m_meshOptions &= kOldOptionBits;
        if (v == 9 || v == 10) {
            float opacity = 1.0f, skipped = 0.0f;
            file.ReadFloat(opacity).ReadFloat(skipped);
            // A stored NaN keeps the instance opaque, as if the value were missing.
            opacity = std::isnan(opacity) ? 1.0f : opacity < 0.0f ? 0.0f : (opacity > 1.0f ? 1.0f : opacity);
            m_opacity = static_cast<uint8_t>(opacity * 255.0f);
        } else if (v >= 11) {
            file.ReadUInt8(m_opacity);
            uint8_t skipped = 0;
            if (v <= 13) file.ReadUInt8(skipped).ReadUInt8(skipped);
            if (v == 14) file.ReadUInt8(skipped);
        }
        if (v >= 46) file.ReadUInt16(m_lightMask);
        if (v >= 48) file.ReadUInt16(m_projectorMask);
    }
    if (file.HasReadFailed()) return false;
    if (v >= 5 && !LoadMeshName(file)) return false;
    if (!LoadMaterials(file, v)) return false;
    // The lists still read past: the vertex colours (inside a section from version 4) and, from version 23, the
    // lightmap coordinates section.
    if (v >= kFirstVersionWithMaterials) {
        if (!file.BeginReadSection() || !file.EndReadSection()) return false;
    } else if (!SkipVertexBufferList(file)) {
        return false;
    }
    if (v >= 23 && (!file.BeginReadSection() || !file.EndReadSection())) return false;
    m_options &= ~(kOptionVertexColors | kOptionLightmapUVs);
    return !file.HasReadFailed();
}

}  // namespace EngineCore
}  // namespace Nalvora
