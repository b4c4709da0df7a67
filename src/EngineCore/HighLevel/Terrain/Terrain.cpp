// The terrain's copy, model search and its section of the scene file.
#include "EngineCore/HighLevel/Terrain/Terrain.h"

#include <cmath>
#include <initializer_list>
#include <new>

#include "EngineCore/HighLevel/Model/ObjectModel.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Files/File.h"
#include "EngineCore/LowLevel/Core/System/FileUtils.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Flag bits the reader derives for older data.
constexpr uint32_t kFlagOldData = 0x10;
constexpr uint32_t kFlagFollowsOldData = 0x100;

void WriteEmptyListSection(File& file) {
    if (!file.BeginWriteSection()) return;
    file.WriteUInt16(0);
    file.EndWriteSection();
}

void SkipSection(File& file) {
    if (file.BeginReadSection()) file.EndReadSection();
}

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

bool Terrain::GetHeightAndNormal(float x, float z, float& height, Vector3& normal) const {
    if (!std::isfinite(x) || !std::isfinite(z)) return false;
    for (const TerrainChunk* chunk : m_chunks) {
        if (chunk == nullptr) continue;
        const TerrainChunkHeightGrid& grid = chunk->GetGeometry();
        if (grid.GetSize() < 2 || grid.GetSampleCount() < static_cast<uint32_t>(grid.GetSize()) * grid.GetSize()) {
            continue;
        }
        const Box& box = chunk->GetBoundingBox();
        const float width = std::fabs(box.max.x - box.min.x);
        if (!(width > 0.0f) || !std::isfinite(width)) continue;
        Vector3 place;
        if (const Object* object = chunk->GetObject()) place = object->GetTransform().GetTranslation(kGlobalSpace);
        // Samples run along x with j and along z with i, from -width / 2 to width / 2 around the place.
        const float fj = (x - place.x) / width + 0.5f;
        const float fi = (z - place.z) / width + 0.5f;
        if (!(fj >= 0.0f && fj <= 1.0f && fi >= 0.0f && fi <= 1.0f)) continue;
        height = place.y + grid.GetHeightAt(fi, fj);
        normal = grid.GetNormalAt(fi, fj);
        if (normal.GetSquaredLength() == 0.0f) normal = Vector3(0.0f, 1.0f, 0.0f);
        return true;
    }
    return false;
}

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

bool Terrain::Save(File& file) const {
    file.WriteUInt8(kSectionVersion);
    // Chunk section: bounds, no chunk (so no grid), the settings.
    if (file.BeginWriteSection()) {
        file.WriteVector3(m_boundingBox.min).WriteVector3(m_boundingBox.max);
        file.WriteUInt16(0).WriteUInt16(0).WriteUInt16(0);
        file.WriteUInt8(m_stored.nodeMeshResolution);
        for (uint16_t setting : m_stored.settings) file.WriteUInt16(setting);
        file.EndWriteSection();
    }
    WriteEmptyListSection(file);  // height layers
    if (file.BeginWriteSection()) {
        for (const uint32_t& color : m_stored.colors) file.WriteColor(color);
        file.WriteUInt16(0);  // material layers
        file.EndWriteSection();
    }
    WriteEmptyListSection(file);  // vegetation layers
    WriteEmptyListSection(file);  // curve layers
    if (file.BeginWriteSection()) {
        file.WriteUInt16(0).WriteUInt16(0);  // chunk tree: no root, no node
        file.EndWriteSection();
    }
    file.WriteUInt32(m_flags);
    return true;
}

bool Terrain::Load(File& file) {
    uint8_t version = 0;
    file.ReadUInt8(version);
    if (version > kSectionVersion) version = kSectionVersion;

    uint16_t chunkCount = 0;
    if (file.BeginReadSection()) {
        if (version > 10) {
            uint16_t gridX = 0;
            uint16_t gridZ = 0;
            file.ReadVector3(m_boundingBox.min).ReadVector3(m_boundingBox.max);
            file.ReadUInt16(chunkCount).ReadUInt16(gridX).ReadUInt16(gridZ);
            if (version > 30) file.ReadUInt8(m_stored.nodeMeshResolution);
            if (version > 33) file.ReadUInt16(m_stored.settings[0]);
            if (version > 37) file.ReadUInt16(m_stored.settings[1]).ReadUInt16(m_stored.settings[2]);
        } else {
            file.ReadUInt16(chunkCount);
        }
        file.EndReadSection();
    }
    SkipSection(file);  // height layers
    if (file.BeginReadSection()) {
        if (version > 3) {
            if (version > 25) file.ReadColor(m_stored.colors[0]);
            file.ReadColor(m_stored.colors[1]).ReadColor(m_stored.colors[2]).ReadColor(m_stored.colors[3]);
        }
        file.EndReadSection();
    }
    uint16_t vegetationCount = 0;
    if (file.BeginReadSection()) {
        if (file.GetCurrentSectionSize() >= 2) file.ReadUInt16(vegetationCount);
        file.EndReadSection();
    }
    if (version >= 32) SkipSection(file);  // curve layers
    if (version > 11) SkipSection(file);   // chunk tree
    if (version > 16) {
        file.ReadUInt32(m_flags);
        if (version <= 21) m_flags |= kFlagOldData;
    } else {
        m_flags |= kFlagOldData;
    }
    if (version <= 38) {
        m_flags = (m_flags & kFlagOldData) ? (m_flags | kFlagFollowsOldData) : (m_flags & ~kFlagFollowsOldData);
    }
    if (file.HasReadFailed()) {
        Log::Warning(kLogCategoryLoadSave, "Terrain: the scene file ends inside the terrain section");
    } else if (chunkCount != 0 || vegetationCount != 0) {
        Log::WarningF(kLogCategoryLoadSave, "Terrain: %d chunks and %d vegetation layers of the file are not kept",
                      chunkCount, vegetationCount);
    }
    Log::MessageF(kLogCategoryLoadSave, "Terrain loaded (%d chunks, %d nodes, %d levels)", 0, 0, 0);
    return true;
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
