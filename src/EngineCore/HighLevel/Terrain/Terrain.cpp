// The terrain's chunks and layers, settings, copy and its searches for models and resources.
#include "EngineCore/HighLevel/Terrain/Terrain.h"

#include <initializer_list>
#include <new>

#include "EngineCore/HighLevel/Model/ObjectModel.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Terrain/TerrainHeightMap.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Files/File.h"
#include "EngineCore/LowLevel/Core/System/FileUtils.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Chunks and layers are each one block under the terrain's tag, listed by pointer.
template <typename T>
using RecordArray = Array<T*, kMemoryTagTerrain>;

template <typename T>
void DeleteRecord(T* record) {
    record->~T();
    Memory::Free(record, sizeof(T));
}

// A new record with its defaults appended to the list; null when memory runs out.
template <typename T>
T* AppendRecord(RecordArray<T>& records) {
    void* block = Q3V_ALLOC(sizeof(T), kMemoryTagTerrain);
    if (block == nullptr) return nullptr;
    T* record = new (block) T();
    if (records.Add(record) == RecordArray<T>::kInvalidIndex) {
        DeleteRecord(record);
        return nullptr;
    }
    return record;
}

template <typename T>
bool AppendRecord(RecordArray<T>& records, uint32_t& index) {
    const bool appended = AppendRecord(records) != nullptr;
    index = appended ? records.GetCount() - 1 : RecordArray<T>::kInvalidIndex;
    return appended;
}

// Destroys the records from the last to the first.
template <typename T>
void DeleteRecords(RecordArray<T>& records) {
    for (uint32_t i = records.GetCount(); i-- > 0;) DeleteRecord(records[i]);
    records.Clear();
}

// Replaces the records with copies of the source's (a copy that cannot be made is left out).
template <typename T>
void CopyRecords(const RecordArray<T>& source, RecordArray<T>& records) {
    DeleteRecords(records);
    for (const T* from : source) {
        T* record = AppendRecord(records);
        if (record != nullptr) record->CopyFrom(*from);
    }
}

}  // namespace

Terrain::~Terrain() {
    m_chunkTree.Clear();
    ClearChunkDrawRecords();
    RemovePlacedObjects();
    DestroyChunks();
    DeleteRecords(m_materialLayers);
    DeleteRecords(m_vegetationLayers);
    DeleteRecords(m_heightLayers);
    DeleteRecords(m_curveLayers);
    m_dataFolder.Empty();
}

TerrainChunk* Terrain::AddChunk(const Box& box, uint8_t samplesPerSide) {
    ObjectFactory* factory = Kernel::GetInstance()->GetObjectFactory();
    if (factory == nullptr) return nullptr;
    TerrainChunk* chunk = AppendRecord(m_chunks);
    if (chunk == nullptr) return nullptr;
    chunk->m_boundingBox = box;
    chunk->m_object = factory->CreateObject(kTypeShape | kTypeCollider, 0);
    const bool complete = chunk->m_object != nullptr && chunk->m_geometry.Resize(samplesPerSide);
    if (!complete) {
        m_chunks.RemoveAt(m_chunks.GetCount() - 1);
        DeleteRecord(chunk);
        return nullptr;
    }
    chunk->m_geometry.Fill(0.0f, Vector3(0.0f, 1.0f, 0.0f));
    return chunk;
}

void Terrain::DestroyChunks() { DeleteRecords(m_chunks); }

bool Terrain::AddChunkDrawRecord(const ChunkDrawRecord& record) {
    if (m_chunkDrawRecords.Add(record) == Array<ChunkDrawRecord, kMemoryTagTerrain>::kInvalidIndex) return false;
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
    if (object == nullptr || m_placedObjects.Add(object) == Array<Object*, kMemoryTagTerrain>::kInvalidIndex) {
        return false;
    }
    object->AddRef();
    return true;
}

void Terrain::RemovePlacedObjects() {
    for (uint32_t i = m_placedObjects.GetCount(); i-- > 0;) m_placedObjects[i]->Release();
    m_placedObjects.RemoveAll(false);
}

bool Terrain::AddVegetationLayer(uint32_t& index) { return AppendRecord(m_vegetationLayers, index); }

bool Terrain::AddMaterialLayer(uint32_t& index) { return AppendRecord(m_materialLayers, index); }

bool Terrain::AddHeightLayer(uint32_t& index) { return AppendRecord(m_heightLayers, index); }

bool Terrain::AddCurveLayer(uint32_t& index) { return AppendRecord(m_curveLayers, index); }

void Terrain::SetVegetationLayerVisible(uint32_t index, bool visible) {
    TerrainVegetationLayer* layer = GetVegetationLayer(index);
    if (layer == nullptr) return;
    layer->Flags = visible ? static_cast<uint8_t>(layer->Flags & ~TerrainVegetationLayer::kFlagHidden)
                           : static_cast<uint8_t>(layer->Flags | TerrainVegetationLayer::kFlagHidden);
}

void Terrain::SetVegetationLayerTextureFilteringMode(uint32_t index, uint8_t mode) {
    if (TerrainVegetationLayer* layer = GetVegetationLayer(index)) layer->TextureFilteringMode = mode;
}

void Terrain::SetVegetationLayerMaxVisibleInstances(uint32_t index, uint32_t count) {
    if (TerrainVegetationLayer* layer = GetVegetationLayer(index)) layer->MaxVisibleInstances = count;
}

bool Terrain::CopyFrom(const Terrain& source) {
    if (&source == this) return true;
    DestroyChunks();
    CopyRecords(source.m_materialLayers, m_materialLayers);
    CopyRecords(source.m_vegetationLayers, m_vegetationLayers);
    for (const TerrainChunk* from : source.m_chunks) {
        TerrainChunk* chunk = AddChunk(from->m_boundingBox, from->m_geometry.GetSize());
        if (chunk == nullptr) break;
        chunk->CopyFrom(*from);
    }
    m_flags = source.m_flags;
    m_textureFilteringMode = source.m_textureFilteringMode;
    m_boundingBox = source.m_boundingBox;
    m_stored = source.m_stored;
    m_chunkCountX = source.m_chunkCountX;
    m_chunkCountZ = source.m_chunkCountZ;
    m_lodSwitchThreshold = source.m_lodSwitchThreshold;
    return true;
}

bool Terrain::SearchReferencedModels(uint32_t typeMask, Array<ObjectModel*>& list) const {
    bool added = false;
    for (const TerrainVegetationLayer* layer : m_vegetationLayers) {
        ObjectModel* model = layer->GetModel();
        if (layer->Kind != TerrainVegetationLayer::kKindModels || model == nullptr) continue;
        if (list.AddUnique(model)) added = true;
        if (model->SearchReferencedModels(typeMask, list)) added = true;
    }
    return added;
}

namespace {

bool WantsKind(uint32_t wanted, uint32_t kind) { return wanted == kind || wanted == Terrain::kAllResourceKinds; }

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
                added = AddReference(list, kResourceTypeTexture, texture->GetName()) || added;
            }
        }
        if ((m_flags & kFlagSkipNodeTextureNames) == 0 && !onlyModified) {
            for (uint32_t n = 0; n < m_chunkTree.GetNodeCount(); ++n) {
                const TerrainChunkTree::Node& node = m_chunkTree.GetNode(n);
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
    for (const TerrainVegetationLayer* layer : m_vegetationLayers) {
        if (layer->Kind == TerrainVegetationLayer::kKindSprites) {
            const Resource* texture = layer->GetTexture();
            if (!textures || texture == nullptr || (onlyModified && !texture->IsModified())) continue;
            added = AddReference(list, kResourceTypeTexture, texture->GetName()) || added;
        } else if (layer->Kind == TerrainVegetationLayer::kKindModels && layer->GetModel() != nullptr) {
            added = layer->GetModel()->SearchReferencedResources(kind, list, onlyModified) || added;
        }
    }
    return added;
}

bool Terrain::SetDataFolder(const String& folder) {
    String checked = folder;
    if (checked.EndsWith(String("/"))) checked = checked.Left(checked.GetLength() - 1);
    if (!folder.IsEmpty() && !FileUtils::IsSafeRelativePath(checked, "Terrain data folder")) return false;
    m_dataFolder = checked;
    if (!m_dataFolder.IsEmpty()) m_dataFolder += '/';
    return true;
}

}  // namespace EngineCore
}  // namespace Nalvora
