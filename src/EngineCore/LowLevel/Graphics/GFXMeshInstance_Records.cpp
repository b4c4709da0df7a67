// The mesh instance's record inside the object record, every version read: the header fields, the mesh and
// materials by name, the vertex colour and lightmap coordinate lists; the clean-up of what the materials do not use,
// the old baked-lighting fix-up, and copies between instances.
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"

#include <cmath>

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Files/File.h"
#include "EngineCore/LowLevel/Core/Text/PrintableText.h"
#include "EngineCore/LowLevel/Core/Text/String.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceCaps.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Tag of a stored list entry that is followed by its content.
constexpr uint8_t kEntryPresent = 255;
// Options read from records up to this version keep only these bits.
constexpr uint8_t kLastVersionWithMaskedOptions = 32;
constexpr uint32_t kOldOptionBits = GFXMeshInstance::kMeshOptionBillboard | GFXMeshInstance::kMeshOptionBillboardAxisY;
// The first record version whose instance holds a materials section (and its colour list in a section).
constexpr uint8_t kFirstVersionWithMaterials = 4;
// The first version with the lightmap coordinates section; records up to it get the baked-lighting fix-up.
constexpr uint8_t kFirstVersionWithLightmapUVs = 23;

// Material bits the clean-up and the fix-up read.
constexpr uint32_t kBakedLighting = kMaterialFlagBakedLighting;                        // 0x800
constexpr uint32_t kBakedFromLightmap = kMaterialFlagBakedLightingFromLightmap;        // 0x10000
constexpr uint32_t kDynamicLights = kMaterialFlagReceivesDynamicLights;               // 0x1000
constexpr uint32_t kVertexAlpha = kMaterialFlag2VertexAlpha;                          // second word, 0x20
constexpr uint8_t kVertexColorBlendMode = 3;  // the blend mode that takes the vertex colours

uint32_t SectionEnd(File& file, uint32_t start) { return start + 4 + file.GetCurrentSectionSize(); }

// A new buffer of the source's format, usage and size holding its vertices; null when it cannot be made.
GFXVertexBuffer* CopyBuffer(GFXVertexBuffer* source) {
    GFXVertexBuffer* copy = nullptr;
    if (!GFXVertexBuffer::Create(source->GetFormat(), source->GetUsage(), 0, source->GetVertexCount(), &copy)) {
        return nullptr;
    }
    if (source->GetVertexCount() > 0) copy->CopyVertices(source, 0, 0, source->GetVertexCount(), nullptr);
    return copy;
}

}  // namespace

// --- Save ---

bool GFXMeshInstance::Save(File& file) {
    Cleanup();
    file.WriteUInt32(m_meshOptions).WriteUInt8(m_opacity).WriteUInt16(m_lightMask).WriteUInt16(m_projectorMask);
    if (file.BeginWriteSection()) {
        const bool isNamed = m_mesh != nullptr && m_mesh->HasFlag(kResourceFlagNamed);
        file.WriteString(isNamed ? m_mesh->GetName() : String());
        file.EndWriteSection();
    }
    SaveMaterials(file);
    SaveVertexColors(file);
    SaveLightmapUVs(file);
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

void GFXMeshInstance::SaveBufferList(File& file, Array<GFXVertexBuffer*, kMemoryTagMeshes>& list, uint32_t stateFlag,
                                     const char* failure) {
    const uint32_t subsets = m_mesh != nullptr ? m_mesh->GetSubsetCount() : 0;
    const uint8_t format = &list == &m_colorBuffers ? kGFXVertexFormatColor : kGFXVertexFormatTexCoord;
    while (list.GetCount() > subsets) {
        const uint32_t last = list.GetCount() - 1;
        SetSubsetBuffer(list, last, nullptr, format, stateFlag);  // may free the whole list
        if (list.GetCount() > last) list.RemoveAt(last);
    }
    if (!file.BeginWriteSection()) return;
    file.WriteUInt32(list.GetCount());
    for (GFXVertexBuffer* buffer : list) {
        file.WriteUInt8(buffer != nullptr ? kEntryPresent : 0);
        if (buffer != nullptr && !buffer->Save(file)) {
            Log::Warning(kLogCategoryLoadSave, failure);
            break;
        }
    }
    file.EndWriteSection();
}

void GFXMeshInstance::SaveVertexColors(File& file) {
    SaveBufferList(file, m_colorBuffers, kOptionVertexColors, "Could not save mesh instance vertex colors.");
}

void GFXMeshInstance::SaveLightmapUVs(File& file) {
    SaveBufferList(file, m_lightmapUVBuffers, kOptionLightmapUVs, "Could not save mesh instance lightmap UVs.");
}

// --- Load ---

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
    if (!LoadVertexColors(file, v)) return false;
    if (v >= kFirstVersionWithLightmapUVs && !LoadLightmapUVs(file, v)) return false;

    if (v <= kFirstVersionWithLightmapUVs) {
        // Old records marked baked lighting by their colours alone: a material that shows non-black vertex colours
        // and takes no dynamic lights is switched to vertex-colour baked lighting (shared materials included).
        const uint32_t n = m_colorBuffers.GetCount() < m_materials.GetCount() ? m_colorBuffers.GetCount()
                                                                             : m_materials.GetCount();
        for (uint32_t i = 0; i < n; ++i) {
            GFXVertexBuffer* colors = m_colorBuffers[i];
            GFXMaterial* material = m_materials[i];
            if (colors == nullptr || material == nullptr || material->HasFlag1(kDynamicLights)) continue;
            bool hasColor = false, hasTranslucency = false;
            colors->AnalyzeColors(hasColor, hasTranslucency);
            if (!hasColor) continue;
            material->SetBakedLighting(true);
            material->SetBakedLightingMode(1);
            material->SetModified(true);
        }
        Cleanup();
    }

    GFXDevice* device = Kernel::GetInstance()->GetGraphicDevice();
    if (m_mesh != nullptr && device != nullptr && device->GetCaps().prebuildInstanceVertexBuffers != 0) {
        for (uint32_t i = 0; i < m_mesh->GetSubsetCount(); ++i) {
            const bool hasColors = (m_options & kOptionVertexColors) != 0 && GetSubsetVertexColorBuffer(i) != nullptr;
            const bool hasLightmapUVs = (m_options & kOptionLightmap) != 0 && (m_options & kOptionLightmapUVs) != 0 &&
                                        GetSubsetLightmapUVBuffer(i) != nullptr;
            if ((hasColors || hasLightmapUVs) && GetCombinedVertexBuffer(i) == nullptr) BuildCombinedVertexBuffer(i);
        }
    }
    return !file.HasReadFailed();
}

bool GFXMeshInstance::LoadMeshName(File& file) {
    const uint32_t start = file.GetPosition();
    if (!file.BeginReadSection()) return false;
    String name;
    file.ReadStringWithin(name, SectionEnd(file, start));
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

bool GFXMeshInstance::LoadMaterials(File& file, uint8_t version) {
    ClearMaterials();
    if (version < kFirstVersionWithMaterials) return true;
    const uint32_t start = file.GetPosition();
    if (!file.BeginReadSection()) return false;
    const uint32_t end = SectionEnd(file, start);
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
                    Log::WarningF(kLogCategoryLoadSave, "Invalid material '%s', discarding it.",
                                  PrintableText(name).GetBuffer());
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

bool GFXMeshInstance::LoadBufferList(File& file, uint32_t end, bool isColorList) {
    Array<GFXVertexBuffer*, kMemoryTagMeshes>& list = isColorList ? m_colorBuffers : m_lightmapUVBuffers;
    const uint8_t format = isColorList ? kGFXVertexFormatColor : kGFXVertexFormatTexCoord;
    const char* meshName = m_mesh != nullptr ? m_mesh->GetName().GetBuffer() : "";
    auto warnFailure = [&]() {
        if (isColorList) {
            Log::WarningF(kLogCategoryLoadSave, "Could not load mesh instance vertex colors (%s.msh)",
                          PrintableText(meshName).GetBuffer());
        } else {
            Log::Warning(kLogCategoryLoadSave, "Could not load mesh instance lightmap UVs.");
        }
    };
    uint32_t count = 0;
    file.ReadUInt32(count);
    if (file.HasReadFailed()) return false;
    // Inside a section each entry takes at least its tag byte: the count is bounded by the bytes left.
    if (end != 0) {
        const uint32_t room = end > file.GetPosition() ? end - file.GetPosition() : 0;
        if (count > room) count = room;
    }
    // After a buffer that does not load, where the next entry starts is unknown: the list ends there (inside a
    // section the reading goes on after it).
    bool isPositionKnown = true;
    for (uint32_t i = 0; i < count; ++i) {
        if (end != 0 && file.GetPosition() >= end) {
            warnFailure();
            break;
        }
        uint8_t tag = 0;
        file.ReadUInt8(tag);
        if (file.HasReadFailed()) {
            isPositionKnown = false;
            break;
        }
        GFXVertexBuffer* buffer = nullptr;
        if (tag == kEntryPresent) {
            if (!GFXVertexBuffer::CreateEmpty(&buffer)) {
                warnFailure();
                isPositionKnown = false;
                break;
            }
            const bool isLoaded =
                buffer->Load(file) && !file.HasReadFailed() && (end == 0 || file.GetPosition() <= end);
            if (!isLoaded) {
                warnFailure();
                buffer->Release();
                isPositionKnown = false;
                break;
            }
            if (buffer->GetFormat() != format) {
                // A buffer of another layout would be read as colours or coordinates it does not hold.
                warnFailure();
                buffer->Release();
                buffer = nullptr;
            }
        }
        if (buffer != nullptr && isColorList && m_mesh != nullptr) {
            const GFXMeshSubset* subset = m_mesh->GetSubset(list.GetCount());
            if (subset == nullptr) {
                Log::WarningF(kLogCategoryLoadSave, "Invalid mesh instance vertex colors : discarded (%s.msh)",
                              PrintableText(meshName).GetBuffer());
                buffer->Release();
                buffer = nullptr;
            } else if (subset->GetVertexBuffer() != nullptr &&
                       subset->GetVertexBuffer()->GetVertexCount() != buffer->GetVertexCount()) {
                Log::WarningF(kLogCategoryLoadSave, "Invalid mesh instance vertex colors : fixed (%s.msh)",
                              PrintableText(meshName).GetBuffer());
                buffer->Resize(subset->GetVertexBuffer()->GetVertexCount());
            }
        }
        if (list.Add(buffer) == list.kInvalidIndex && buffer != nullptr) buffer->Release();
    }
    if (list.GetCount() > 0) m_options |= isColorList ? kOptionVertexColors : kOptionLightmapUVs;
    return isPositionKnown || end != 0;
}

bool GFXMeshInstance::LoadVertexColors(File& file, uint8_t version) {
    DestroyVertexColorBuffers();
    if (version < kFirstVersionWithMaterials) return LoadBufferList(file, 0, true);
    const uint32_t start = file.GetPosition();
    if (!file.BeginReadSection()) return false;
    LoadBufferList(file, SectionEnd(file, start), true);
    return file.EndReadSection() && !file.HasReadFailed();
}

bool GFXMeshInstance::LoadLightmapUVs(File& file, uint8_t version) {
    DestroyLightmapUVBuffers();
    if (version < kFirstVersionWithLightmapUVs) return true;
    const uint32_t start = file.GetPosition();
    if (!file.BeginReadSection()) return false;
    LoadBufferList(file, SectionEnd(file, start), false);
    return file.EndReadSection() && !file.HasReadFailed();
}

// --- Clean-up ---

void GFXMeshInstance::Cleanup() {
    if (m_mesh == nullptr) return;
    for (uint32_t i = 0; i < m_mesh->GetSubsetCount(); ++i) {
        const GFXMaterial* material = GetSubsetMaterial(i);
        const uint32_t flags = material != nullptr ? material->GetFlags() : 0;
        const bool isVertexLit = material != nullptr && (flags & kBakedLighting) != 0 && (flags & kBakedFromLightmap) == 0;
        const bool isLightmapLit =
            material != nullptr && (flags & kBakedLighting) != 0 && (flags & kBakedFromLightmap) != 0;
        // The material ignores the colours' alpha (or there is no material to use them).
        const bool isOpaque = material == nullptr || (!material->HasFlag2(kVertexAlpha) &&
                                                      material->GetEffectMapBlendMode() != kVertexColorBlendMode);
        const GFXVertexBuffer* colors = GetSubsetVertexColorBuffer(i);
        const GFXVertexBuffer* vertices = m_mesh->GetSubset(i)->GetVertexBuffer();
        if (colors != nullptr) {
            if (vertices != nullptr && colors->GetVertexCount() != vertices->GetVertexCount()) {
                SetSubsetVertexColorBuffer(i, nullptr);
            } else if (isVertexLit && isOpaque) {
                ForceSubsetVertexColorsOpaque(i);
            } else if (!isVertexLit && !isOpaque) {
                ClearSubsetVertexColorsRGB(i);
            } else if (!isVertexLit) {
                SetSubsetVertexColorBuffer(i, nullptr);
            }
        }
        if (!isLightmapLit && i < m_lightmapUVBuffers.GetCount()) SetSubsetLightmapUVBuffer(i, nullptr);
    }
    bool hasColors = false;
    for (const GFXVertexBuffer* buffer : m_colorBuffers) hasColors = hasColors || buffer != nullptr;
    if (!hasColors) DestroyVertexColorBuffers();
    bool hasLightmapUVs = false;
    for (const GFXVertexBuffer* buffer : m_lightmapUVBuffers) hasLightmapUVs = hasLightmapUVs || buffer != nullptr;
    if (!hasLightmapUVs) {
        DestroyLightmapUVBuffers();
        if (m_lightmap != nullptr) SetLightmap(nullptr);
    }
}

// --- Copies ---

bool GFXMeshInstance::CopyFrom(const GFXMeshInstance* other) {
    if (other == nullptr) return false;
    if (other == this) return true;
    m_meshOptions = other->m_meshOptions;
    m_opacity = other->m_opacity;
    m_lightMask = other->m_lightMask;
    m_projectorMask = other->m_projectorMask;
    SetMesh(other->m_mesh);

    if (m_materials.GetCount() == other->m_materials.GetCount()) {
        for (uint32_t i = 0; i < other->m_materials.GetCount(); ++i) SetSubsetMaterial(i, other->m_materials[i]);
    } else {
        ClearMaterials();
        for (GFXMaterial* material : other->m_materials) {
            if (m_materials.Add(material) == m_materials.kInvalidIndex) break;
            if (material != nullptr) material->AddRef();
        }
        // A list cut short by memory counts what it holds.
        RecountMaterials();
    }

    DestroyVertexColorBuffers();
    for (GFXVertexBuffer* source : other->m_colorBuffers) {
        GFXVertexBuffer* copy = source != nullptr ? CopyBuffer(source) : nullptr;
        if (m_colorBuffers.Add(copy) == m_colorBuffers.kInvalidIndex && copy != nullptr) copy->Release();
    }
    if (m_colorBuffers.GetCount() > 0) m_options |= kOptionVertexColors;

    DestroyLightmapUVBuffers();
    for (GFXVertexBuffer* source : other->m_lightmapUVBuffers) {
        GFXVertexBuffer* copy = source != nullptr ? CopyBuffer(source) : nullptr;
        if (m_lightmapUVBuffers.Add(copy) == m_lightmapUVBuffers.kInvalidIndex && copy != nullptr) copy->Release();
    }
    if (m_lightmapUVBuffers.GetCount() > 0) m_options |= kOptionLightmapUVs;
    return true;
}

}  // namespace EngineCore
}  // namespace Nalvora
