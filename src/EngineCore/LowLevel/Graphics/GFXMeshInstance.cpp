// The mesh instance: its mesh link and its record inside the object record, every version read.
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
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Tag of a stored list entry that is followed by its content.
constexpr uint8_t kEntryPresent = 255;
// Options read from records up to this version keep only these bits.
constexpr uint8_t kLastVersionWithMaskedOptions = 32;
constexpr uint32_t kOldOptionBits = GFXMeshInstance::kOptionSubsetOverrides | GFXMeshInstance::kOptionLightmap;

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
    ReleaseSlots(m_extraVertexBuffers);
    ClearMaterials();
    DestroyVertexColorBuffers();
    SetLightmap(nullptr);
    SetMesh(nullptr);
}

bool GFXMeshInstance::SetSubsetMaterial(uint32_t subset, GFXMaterial* material) {
    return SetSlot(m_materials, subset, material);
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

void GFXMeshInstance::ClearMaterials() { ReleaseSlots(m_materials); }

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

bool GFXMeshInstance::SetSubsetOverride(uint32_t subset, const SubsetOverride& record) {
    while (m_overrides.GetCount() <= subset) {
        if (m_overrides.Add(SubsetOverride()) == m_overrides.kInvalidIndex) return false;
    }
    m_overrides[subset] = record;
    m_options |= kOptionSubsetOverrides;
    return true;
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
    m_opacity = other->m_opacity;
    m_lightMask = other->m_lightMask;
    m_projectorMask = other->m_projectorMask;
    ClearMaterials();
    for (uint32_t i = 0; i < other->m_materials.GetCount(); ++i) SetSubsetMaterial(i, other->m_materials[i]);
    DestroyVertexColorBuffers();
    for (uint32_t i = 0; i < other->m_colorBuffers.GetCount(); ++i) {
        SetSubsetVertexColorBuffer(i, other->m_colorBuffers[i]);
    }
    // Set last: the colour buffer calls above change the options.
    m_options = other->m_options & ~kOptionCulling;
    m_overrides = other->m_overrides;
    return true;
}

bool GFXMeshInstance::Save(File& file) {
    file.WriteUInt32(m_options).WriteUInt8(m_opacity).WriteUInt16(m_lightMask).WriteUInt16(m_projectorMask);
    if (file.BeginWriteSection()) {
        const bool isNamed = m_mesh != nullptr && m_mesh->HasFlag(kResourceFlagNamed);
        file.WriteString(isNamed ? m_mesh->GetName() : String());
        file.EndWriteSection();
    }
    WriteEmptyList(file);  // materials
    WriteEmptyList(file);  // vertex colours
    WriteEmptyList(file);  // lightmap coordinates
    return true;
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
        file.ReadUInt32(m_options);
        if (v <= kLastVersionWithMaskedOptions) m_options &= kOldOptionBits;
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
    // The lists this version does not hold: the materials section, the vertex colours (inside a section from
    // version 4) and, from version 23, the lightmap coordinates section.
    if (v >= 4) {
        if (!file.BeginReadSection() || !file.EndReadSection()) return false;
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
