// The terrain's destruction, its frame lists, settings and its searches for models and resources.
#include "EngineCore/HighLevel/Terrain/Terrain.h"

#include <initializer_list>
#include <new>

#include "EngineCore/HighLevel/Model/ObjectModel.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Terrain/TerrainHeightMap.h"
#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Files/File.h"
#include "EngineCore/LowLevel/Core/System/FileUtils.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

namespace Nalvora {
namespace EngineCore {

Terrain::~Terrain() {
    // The tree can be cleared before the draw records because each record owns references on its
    // textures. Its NodeObject pointer carries no reference, and ClearChunkDrawRecords does not
    // read it.
    m_chunkTree.Clear();
    ClearChunkDrawRecords();
    RemovePlacedObjects();
    // The chunks go first, so that the layer removals change only the layers.
    DestroyChunks();
    RemoveAllMaterialLayers();
    RemoveAllVegetationLayers();
    RemoveAllHeightLayers();
    RemoveAllCurveLayers();
    m_dataFolder.Empty();
}

bool Terrain::AddChunkDrawRecord(const ChunkDrawRecord& record) {
    // The record is stored before any reference is taken, so a failed Add leaves the texture
    // counts unchanged.
    if (m_chunkDrawRecords.Add(record) == Array<ChunkDrawRecord, kMemoryTagTerrain>::kInvalidIndex) return false;
    // Each slot counts separately: a texture in two slots of the record gets two references here
    // and loses two in ClearChunkDrawRecords. Both lists must name the same slots.
    for (GFXTexture* texture : {record.EffectTexture, record.NormalMapTexture, record.LightmapTexture}) {
        if (texture != nullptr) texture->AddRef();
    }
    return true;
}

void Terrain::ClearChunkDrawRecords() {
    for (const ChunkDrawRecord& record : m_chunkDrawRecords) {
        for (GFXTexture* texture : {record.EffectTexture, record.NormalMapTexture, record.LightmapTexture}) {
            if (texture != nullptr) texture->Release();
        }
    }
    m_chunkDrawRecords.RemoveAll(false);
}

bool Terrain::AddPlacedObject(Object* object) {
    // The null test comes first, so a null object never reaches the list. Duplicates are not
    // filtered: an object added twice holds two entries and two references, and
    // RemovePlacedObjects releases it twice.
    if (object == nullptr || m_placedObjects.Add(object) == Array<Object*, kMemoryTagTerrain>::kInvalidIndex) {
        return false;
    }
    object->AddRef();
    return true;
}

void Terrain::RemovePlacedObjects() {
    // The test compares i before lowering it, so a count of 3 visits 2, 1, 0 and an empty list
    // visits nothing, without the unsigned index wrapping inside the body.
    for (uint32_t i = m_placedObjects.GetCount(); i-- > 0;) m_placedObjects[i]->Release();
    m_placedObjects.RemoveAll(false);
}

void Terrain::SetVegetationLayerVisible(uint32_t index, bool visible) {
    TerrainVegetationLayer* layer = GetVegetationLayer(index);
    if (layer == nullptr) return;
    // The stored bit means hidden, so showing the layer clears it and hiding sets it; the other
    // flag bits stay as they are.
    layer->Flags = visible ? static_cast<uint8_t>(layer->Flags & ~TerrainVegetationLayer::kFlagHidden)
                           : static_cast<uint8_t>(layer->Flags | TerrainVegetationLayer::kFlagHidden);
}

void Terrain::SetVegetationLayerTextureFilteringMode(uint32_t index, uint8_t mode) {
    if (TerrainVegetationLayer* layer = GetVegetationLayer(index)) layer->TextureFilteringMode = mode;
}

void Terrain::SetVegetationLayerMaxVisibleInstances(uint32_t index, uint32_t count) {
    if (TerrainVegetationLayer* layer = GetVegetationLayer(index)) layer->MaxVisibleInstances = count;
}

bool Terrain::SearchReferencedModels(uint32_t typeMask, Array<ObjectModel*>& list) const {
    bool added = false;
    for (const TerrainVegetationLayer* layer : m_vegetationLayers) {
        ObjectModel* model = layer->GetModel();
        if (layer->Kind != TerrainVegetationLayer::kKindModels || model == nullptr) continue;
        // The two calls are separate steps, so a model that is already listed still has its own
        // references searched. False therefore means nothing new was appended, not that the
        // terrain has no models.
        if (list.AddUnique(model)) added = true;
        if (model->SearchReferencedModels(typeMask, list)) added = true;
    }
    return added;
}

namespace {

// Kinds are compared as whole values, not as bits, so a caller asks for one kind or for all of
// them.
bool WantsKind(uint32_t wanted, uint32_t kind) { return wanted == kind || wanted == Terrain::kAllResourceKinds; }

// The kind is cut to 8 bits, so callers pass a concrete kind: kAllResourceKinds (0x7FFFFFFF) would
// be stored as 255.
bool AddReference(ResourceRefArray& list, uint32_t kind, const String& name) {
    return list.AddUnique(ResourceRef(static_cast<uint8_t>(kind), name));
}

}  // namespace

bool Terrain::SearchReferencedResources(uint32_t kind, ResourceRefArray& list, bool onlyModified,
                                        bool skipLayers) const {
    bool added = false;
    const bool textures = WantsKind(kind, kResourceTypeTexture);
    if (textures) {
        for (uint32_t root : m_chunkTree.GetRootNodes()) {
            if (root >= m_chunkTree.GetNodeCount()) continue;
            for (const GFXTexture* texture : m_chunkTree.GetNode(root).Textures) {
                if (texture == nullptr || (onlyModified && !texture->IsModified())) continue;
                // The call stands left of the || on purpose: with added first, the first success
                // would short-circuit every later call and leave those resources out of the list.
                added = AddReference(list, kResourceTypeTexture, texture->GetName()) || added;
            }
        }
        if ((m_flags & kFlagSkipNodeTextureNames) == 0 && !onlyModified) {
            for (uint32_t n = 0; n < m_chunkTree.GetNodeCount(); ++n) {
                const TerrainChunkTree::Node& node = m_chunkTree.GetNode(n);
                // Nodes without a parent are passed over here; the loop above takes root textures
                // from their pointers.
                if (node.Parent < 0) continue;
                for (const String& name : node.TextureNames) {
                    if (!name.IsEmpty()) added = AddReference(list, kResourceTypeTexture, name) || added;
                }
            }
        }
    }
    if (!skipLayers) {
        if (WantsKind(kind, kResourceTypeHeightMap)) {
            for (const TerrainHeightLayer* layer : m_heightLayers) {
                for (uint32_t slot = 0; slot < 2; ++slot) {
                    const TerrainHeightMap* map = layer->GetHeightMap(slot);
                    if (map == nullptr || (onlyModified && !map->IsModified())) continue;
                    added = AddReference(list, kResourceTypeHeightMap, map->GetName()) || added;
                }
            }
        }
        if (textures && !onlyModified) {
            for (const TerrainMaterialLayer* layer : m_materialLayers) {
                for (const String* name : {&layer->ResourceName0, &layer->ResourceName1}) {
                    if (!name->IsEmpty()) added = AddReference(list, kResourceTypeTexture, *name) || added;
                }
            }
        }
    }
    // This loop lies outside the skipLayers test, so vegetation resources are gathered even when
    // height and material layers are skipped.
    for (const TerrainVegetationLayer* layer : m_vegetationLayers) {
        if (layer->Kind == TerrainVegetationLayer::kKindSprites) {
            const Resource* texture = layer->GetTexture();
            if (!textures || texture == nullptr || (onlyModified && !texture->IsModified())) continue;
            added = AddReference(list, kResourceTypeTexture, texture->GetName()) || added;
        } else if (layer->Kind == TerrainVegetationLayer::kKindModels && layer->GetModel() != nullptr) {
            // The model gets the caller's own kind, not the texture kind, so this branch also runs
            // when textures is false.
            added = layer->GetModel()->SearchReferencedResources(kind, list, onlyModified) || added;
        }
    }
    return added;
}

bool Terrain::SetDataFolder(const String& folder) {
    String checked = folder;
    // One trailing slash is taken off for the check and put back below: both "a/b" and "a/b/" end
    // up stored as "a/b/".
    if (checked.EndsWith(String("/"))) checked = checked.Left(checked.GetLength() - 1);
    // Emptiness is tested on the argument, not on the trimmed copy, so "/" still goes through the
    // path check instead of counting as a request to clear. Returning here, before the assignment,
    // keeps the old folder.
    if (!folder.IsEmpty() && !FileUtils::IsSafeRelativePath(checked, "Terrain data folder")) return false;
    m_dataFolder = checked;
    if (!m_dataFolder.IsEmpty()) m_dataFolder += '/';
    return true;
}

}  // namespace EngineCore
}  // namespace Nalvora
