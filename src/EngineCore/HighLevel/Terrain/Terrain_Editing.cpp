// Building and changing a terrain through code: chunks, the four kinds of layers and the chunks they cover,
// vegetation instances, curves, and copying a whole terrain. Chunk and layer indices on both sides of every
// chunk-layer link change together.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>

#include "EngineCore/HighLevel/Model/ObjectModel.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "EngineCore/HighLevel/Terrain/TerrainHeightMap.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Files/FileManager.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Chunks and layers are each one block under the terrain's tag, listed by pointer.
template <typename T>
using RecordArray = Array<T*, kMemoryTagTerrain>;
using ChunkIndexArray = Array<uint32_t, kMemoryTagTerrain>;

constexpr uint32_t kInvalidIndex = 0xFFFFFFFFu;

template <typename T>
void DeleteRecord(T* record) {
    // Destroys and frees under the tag that AppendRecord allocates with; the two have to stay the
    // same.
    Memory::Delete(kMemoryTagTerrain, record);
}

// A new record with its defaults appended to the list; null when memory runs out.
template <typename T>
T* AppendRecord(RecordArray<T>& records) {
    // A record that cannot be listed is deleted at once, since no pointer to it would remain. A
    // listed record stays at its address when the list grows, as only pointers are stored there.
    T* record = Memory::New<T>(kMemoryTagTerrain);
    if (record == nullptr) return nullptr;
    if (records.Add(record) == RecordArray<T>::kInvalidIndex) {
        DeleteRecord(record);
        return nullptr;
    }
    return record;
}

template <typename T>
bool AppendRecord(RecordArray<T>& records, uint32_t& index) {
    // On success the new record is the last one, so its index is the count less one: 3 after a
    // fourth record is added. On failure the index is kInvalidIndex.
    const bool appended = AppendRecord(records) != nullptr;
    index = appended ? records.GetCount() - 1 : kInvalidIndex;
    return appended;
}

template <typename T>
void RemoveRecord(RecordArray<T>& records, uint32_t index) {
    if (index >= records.GetCount()) return;
    // Deleted while the list still gives its pointer. RemoveAt then closes the gap, so each later
    // record answers to an index one lower, and callers must lower the indices stored elsewhere.
    DeleteRecord(records[index]);
    records.RemoveAt(index);
}

template <typename T>
void SwapRecords(RecordArray<T>& records, uint32_t first, uint32_t second) {
    // Only the two pointers trade places; the records stay at their addresses, so a pointer to a
    // layer remains valid while its index becomes the other one.
    if (first >= records.GetCount() || second >= records.GetCount()) return;
    std::swap(records[first], records[second]);
}

// Lists the chunk in a layer with an empty mask (a mask left under its index is kept): both or neither. True
// when the chunk is listed afterwards.
bool ListChunk(ChunkIndexArray& indices, TerrainMaskMapTable& masks, uint32_t chunk) {
    // Already listed counts as success and changes nothing, so a repeated call adds no duplicate.
    if (indices.Find(chunk) != ChunkIndexArray::kInvalidIndex) return true;
    uint32_t slot = 0;
    // The mask goes in before the listing. InsertEmpty can refuse because a mask is already there,
    // so a refusal is a failure only when Find sees no mask either.
    const bool maskAdded = masks.InsertEmpty(chunk, slot);
    if (!maskAdded && !masks.Find(chunk, slot)) return false;
    if (indices.Add(chunk) != ChunkIndexArray::kInvalidIndex) return true;
    // Undoes only what this call added: a mask that was there before it survives the failure.
    if (maskAdded) masks.RemoveAt(slot);
    return false;
}

// Takes the chunk's first listing and its mask out of a layer.
void UnlistChunk(ChunkIndexArray& indices, TerrainMaskMapTable& masks, uint32_t chunk) {
    indices.RemoveAt(indices.Find(chunk));
    uint32_t slot = 0;
    if (masks.Find(chunk, slot)) masks.RemoveAt(slot);
}

// A layer's list after chunk `removed` left the terrain: every listing of it goes, the indices above drop by one.
void DropChunkIndex(ChunkIndexArray& indices, uint32_t removed) {
    // Walks from the end, so a removal shifts only entries already handled. With removed = 3, the
    // list 1, 3, 5, 3 becomes 1, 4: both 3s go and the 5 drops to 4.
    for (uint32_t k = indices.GetCount(); k-- > 0;) {
        if (indices[k] == removed) {
            indices.RemoveAt(k);
        } else if (indices[k] > removed) {
            --indices[k];
        }
    }
}

// Moves a chunk's vegetation entry at `slot` to the free key `key`, instances and all; allocates nothing, as the
// entry's own room is reused. The new entry's last sort position starts at the origin.
void MoveVegetationEntry(TerrainChunk::VegetationTable& table, uint32_t slot, uint32_t key) {
    Array<TerrainVegetationInstance, kMemoryTagTerrain> instances;
    // The instances are moved to a local array first, because removing the entry would take them
    // with it. The insertion writes slot again, since the entry of the new key may stand
    // elsewhere.
    instances.Swap(table.GetValueAt(slot).Instances);
    table.RemoveAt(slot);
    if (table.InsertEmpty(key, slot)) table.GetValueAt(slot).Instances.Swap(instances);
}

// A float axis component as a signed byte: times 127, kept to -127..127 (not a number: 0).
int8_t AxisByte(float component) {
    // Limits are applied before the conversion, because converting a float outside the target's
    // range is undefined in C++. 0.5 gives 63.5 and is stored as 63; -2 is held at -127, so -128
    // is not produced. Positive infinity ends up at 127 like other large values.
    const float scaled = component * 127.0f;
    if (!(scaled == scaled)) return 0;
    return static_cast<int8_t>(std::max(-127.0f, std::min(127.0f, scaled)));
}

// The size as the alpha byte: 255 from 1 up, else the truncation of size x 255, negative and not finite: 0.
uint32_t SizeByte(float size) {
    // Tested first, so infinity gives 0 and not 255. Below 1 the fraction is cut off: 0.5 gives
    // 127.5, stored as 127.
    if (!std::isfinite(size)) return 0;
    if (size >= 1.0f) return 255;
    const float scaled = size * 255.0f;
    return scaled > 0.0f ? static_cast<uint32_t>(scaled) : 0;
}

}  // namespace

// --- Chunks ---

bool Terrain::AddChunk(uint32_t& index) {
    // Set before the first return, so a caller that ignores the result does not keep a stale
    // index.
    index = kInvalidIndex;
    ObjectFactory* factory = Kernel::GetInstance()->GetObjectFactory();
    if (factory == nullptr) return false;
    TerrainChunk* chunk = AppendRecord(m_chunks);
    if (chunk == nullptr) return false;
    chunk->m_flags = 0;
    chunk->m_boundingBox = Box(Vector3(-16.0f, -16.0f, -16.0f), Vector3(16.0f, 16.0f, 16.0f));
    chunk->m_object = factory->CreateObject(kTypeShape | kTypeCollider, 0);
    if (chunk->m_object == nullptr) {
        // The record just appended is the last one, and taking it off again restores the chunk
        // list. No layer has been given its index yet, so no layer list needs changing.
        RemoveRecord(m_chunks, m_chunks.GetCount() - 1);
        return false;
    }
    index = m_chunks.GetCount() - 1;
    return true;
}

// Frees the chunks alone: the layers' lists and the frame's lists are not touched, unlike with
// RemoveAllChunks.
void Terrain::DestroyChunks() {
    for (uint32_t i = m_chunks.GetCount(); i-- > 0;) DeleteRecord(m_chunks[i]);
    m_chunks.Clear();
}

void Terrain::RemoveChunk(uint32_t chunkIndex) {
    // Checked here as well as in RemoveRecord, because the steps after it would otherwise still
    // run and throw away the frame's lists for nothing.
    if (chunkIndex >= m_chunks.GetCount()) return;
    RemoveRecord(m_chunks, chunkIndex);
    // The chunks above the removed one have moved down by one. When chunk 2 of chunks 0 to 4 goes,
    // the former chunk 3 is chunk 2, and the layers' lists and masks are lowered to match.
    DropChunkFromLayers(chunkIndex);
    // The frame's lists name chunks by index: they are made again by the next update.
    ClearChunkDrawRecords();
    m_visibleChunks.RemoveAll(false);
}

void Terrain::DropChunkFromLayers(uint32_t chunkIndex) {
    // For height, material and vegetation layers the list and the mask keys are lowered together;
    // a mask left under its old key would belong to another chunk.
    for (TerrainHeightLayer* layer : m_heightLayers) {
        DropChunkIndex(layer->ChunkIndices, chunkIndex);
        layer->MaskMaps.RemoveKeyAndLowerAbove(chunkIndex);
    }
    for (TerrainMaterialLayer* layer : m_materialLayers) {
        DropChunkIndex(layer->ChunkIndices, chunkIndex);
        layer->MaskMaps.RemoveKeyAndLowerAbove(chunkIndex);
    }
    for (TerrainVegetationLayer* layer : m_vegetationLayers) {
        DropChunkIndex(layer->ChunkIndices, chunkIndex);
        layer->MaskMaps.RemoveKeyAndLowerAbove(chunkIndex);
    }
    for (TerrainCurveLayer* layer : m_curveLayers) DropChunkIndex(layer->ChunkIndices, chunkIndex);
}

void Terrain::RemoveAllChunks() {
    // From the last chunk down, so no chunk moves and no index above needs lowering. Counting up
    // would skip every second chunk, as each removal shifts the rest down.
    for (uint32_t i = m_chunks.GetCount(); i-- > 0;) RemoveChunk(i);
}

void Terrain::SetChunkBounds(uint32_t chunkIndex, const Box& bounds) {
    if (TerrainChunk* chunk = GetChunk(chunkIndex)) chunk->SetBoundingBox(bounds);
}

void Terrain::SetChunkTranslation(uint32_t chunkIndex, const Vector3& translation) {
    TerrainChunk* chunk = GetChunk(chunkIndex);
    // A chunk may be without an object, and the translation is set on the object, not on the
    // chunk.
    if (chunk == nullptr || chunk->GetObject() == nullptr) return;
    chunk->GetObject()->GetTransform().SetTranslation(translation, kGlobalSpace);
}

void Terrain::SetChunkMesh(uint32_t chunkIndex, GFXMesh* mesh) {
    if (TerrainChunk* chunk = GetChunk(chunkIndex)) chunk->SetMesh(mesh);
}

namespace {

void UnloadChunkFile(const String& name) {
    if (name.IsEmpty()) return;
    if (FileManager* files = Kernel::GetInstance()->GetFileManager()) files->UnloadFile(name);
}

}  // namespace

void Terrain::SetChunkFileName0(uint32_t chunkIndex, const String& name) {
    TerrainChunk* chunk = GetChunk(chunkIndex);
    if (chunk == nullptr) return;
    // The old file is unloaded before the name is replaced; afterwards the name needed for it
    // would be lost.
    UnloadChunkFile(chunk->GetFileName0());
    chunk->SetFileName0(name);
}

void Terrain::SetChunkFileName1(uint32_t chunkIndex, const String& name) {
    TerrainChunk* chunk = GetChunk(chunkIndex);
    if (chunk == nullptr) return;
    UnloadChunkFile(chunk->GetFileName1());
    chunk->SetFileName1(name);
}

void Terrain::SetChunkFileName2(uint32_t chunkIndex, const String& name) {
    TerrainChunk* chunk = GetChunk(chunkIndex);
    if (chunk == nullptr) return;
    UnloadChunkFile(chunk->GetFileName2());
    chunk->SetFileName2(name);
}

// The shared path of the four marks: it sets or clears one flag, unloads the given file whichever
// way the flag goes, and refreshes the chunk tree only when the flag is set. Clearing a mark
// therefore leaves the tree alone. A null fileName means the mark has no file to unload.
void Terrain::ApplyChunkMark(uint32_t chunkIndex, uint32_t bit, bool changed, const String* fileName) {
    TerrainChunk* chunk = GetChunk(chunkIndex);
    if (chunk == nullptr) return;
    chunk->SetFlag(bit, changed);
    if (fileName != nullptr) UnloadChunkFile(*fileName);
    if (changed) m_chunkTree.RefreshFromChunks();
}

void Terrain::SetChunkGeometryChanged(uint32_t chunkIndex, bool changed) {
    ApplyChunkMark(chunkIndex, TerrainChunk::kFlagGeometryChanged, changed, nullptr);
}

void Terrain::SetChunkFileName0Changed(uint32_t chunkIndex, bool changed) {
    const TerrainChunk* chunk = GetChunk(chunkIndex);
    if (chunk != nullptr) ApplyChunkMark(chunkIndex, TerrainChunk::kFlagFileName0Changed, changed, &chunk->GetFileName0());
}

void Terrain::SetChunkFileName1Changed(uint32_t chunkIndex, bool changed) {
    const TerrainChunk* chunk = GetChunk(chunkIndex);
    if (chunk != nullptr) ApplyChunkMark(chunkIndex, TerrainChunk::kFlagFileName1Changed, changed, &chunk->GetFileName1());
}

void Terrain::SetChunkFileName2Changed(uint32_t chunkIndex, bool changed) {
    const TerrainChunk* chunk = GetChunk(chunkIndex);
    if (chunk != nullptr) ApplyChunkMark(chunkIndex, TerrainChunk::kFlagFileName2Changed, changed, &chunk->GetFileName2());
}

// --- Layer membership ---

bool Terrain::AddChunkToHeightLayer(uint32_t chunkIndex, uint32_t layerIndex) {
    TerrainHeightLayer* layer = GetHeightLayer(layerIndex);
    // The chunk index is checked here because ListChunk stores any number it is given, and an
    // index without a chunk would later be taken for the chunk that gets it.
    if (layer == nullptr || chunkIndex >= m_chunks.GetCount()) return false;
    return ListChunk(layer->ChunkIndices, layer->MaskMaps, chunkIndex);
}

void Terrain::RemoveChunkFromHeightLayer(uint32_t chunkIndex, uint32_t layerIndex) {
    if (TerrainHeightLayer* layer = GetHeightLayer(layerIndex)) UnlistChunk(layer->ChunkIndices, layer->MaskMaps, chunkIndex);
}

void Terrain::ClearHeightLayerChunks(uint32_t layerIndex) {
    TerrainHeightLayer* layer = GetHeightLayer(layerIndex);
    if (layer == nullptr) return;
    // List and masks are emptied together, so that no mask stays behind for ListChunk to pick up
    // if the chunk is added again.
    layer->ChunkIndices.RemoveAll(false);
    layer->MaskMaps.Clear(false);
}

bool Terrain::AddChunkToMaterialLayer(uint32_t chunkIndex, uint32_t layerIndex) {
    TerrainMaterialLayer* layer = GetMaterialLayer(layerIndex);
    TerrainChunk* chunk = GetChunk(chunkIndex);
    if (layer == nullptr || chunk == nullptr) return false;
    uint32_t slot = 0;
    // A link has two sides: the chunk's table holds the layer index, and the layer's list holds
    // the chunk index. The chunk's side is made first; when InsertEmpty refuses the key the method
    // answers false and the layer is not touched.
    if (!chunk->GetMaterialInfos().InsertEmpty(layerIndex, slot)) return false;
    if (ListChunk(layer->ChunkIndices, layer->MaskMaps, chunkIndex)) return true;
    // Takes the chunk's side back, so that a failed call leaves no half link. The slot is still
    // good, since ListChunk changes the layer's containers and not this table.
    chunk->GetMaterialInfos().RemoveAt(slot);
    return false;
}

void Terrain::RemoveChunkFromMaterialLayer(uint32_t chunkIndex, uint32_t layerIndex) {
    TerrainMaterialLayer* layer = GetMaterialLayer(layerIndex);
    if (layer == nullptr) return;
    if (TerrainChunk* chunk = GetChunk(chunkIndex)) chunk->GetMaterialInfos().Remove(layerIndex);
    UnlistChunk(layer->ChunkIndices, layer->MaskMaps, chunkIndex);
}

bool Terrain::AddChunkToVegetationLayer(uint32_t chunkIndex, uint32_t layerIndex) {
    TerrainVegetationLayer* layer = GetVegetationLayer(layerIndex);
    TerrainChunk* chunk = GetChunk(chunkIndex);
    if (layer == nullptr || chunk == nullptr) return false;
    uint32_t slot = 0;
    if (!chunk->GetVegetationInfos().InsertEmpty(layerIndex, slot)) return false;
    if (ListChunk(layer->ChunkIndices, layer->MaskMaps, chunkIndex)) return true;
    chunk->GetVegetationInfos().RemoveAt(slot);
    return false;
}

void Terrain::RemoveChunkFromVegetationLayer(uint32_t chunkIndex, uint32_t layerIndex) {
    TerrainVegetationLayer* layer = GetVegetationLayer(layerIndex);
    if (layer == nullptr) return;
    // The chunk's instances of this layer live in the entry, so they go with it.
    if (TerrainChunk* chunk = GetChunk(chunkIndex)) chunk->GetVegetationInfos().Remove(layerIndex);
    UnlistChunk(layer->ChunkIndices, layer->MaskMaps, chunkIndex);
}

// --- Height layers ---

bool Terrain::AddHeightLayer(uint32_t& index) { return AppendRecord(m_heightLayers, index); }

// AddChunkToHeightLayer keeps the link on the layer's side alone, in its list and masks, so no
// chunk keys are lowered here, unlike for material and vegetation layers.
void Terrain::RemoveHeightLayer(uint32_t layerIndex) { RemoveRecord(m_heightLayers, layerIndex); }

void Terrain::RemoveAllHeightLayers() {
    for (uint32_t i = m_heightLayers.GetCount(); i-- > 0;) RemoveHeightLayer(i);
}

void Terrain::SetHeightLayerHeightMap(uint32_t layerIndex, uint32_t slot, TerrainHeightMap* map) {
    if (TerrainHeightLayer* layer = GetHeightLayer(layerIndex)) layer->SetHeightMap(slot, map);
}

void Terrain::SetHeightLayerMode1(uint32_t layerIndex, uint8_t mode) {
    if (TerrainHeightLayer* layer = GetHeightLayer(layerIndex)) layer->Mode1 = mode;
}

void Terrain::SetHeightLayerMode2(uint32_t layerIndex, uint8_t mode) {
    if (TerrainHeightLayer* layer = GetHeightLayer(layerIndex)) layer->Mode2 = mode;
}

void Terrain::SetHeightLayerWeight(uint32_t layerIndex, float value) {
    if (TerrainHeightLayer* layer = GetHeightLayer(layerIndex)) layer->Weight = value;
}

void Terrain::SetHeightLayerBlend(uint32_t layerIndex, float value) {
    if (TerrainHeightLayer* layer = GetHeightLayer(layerIndex)) layer->Blend = value;
}

void Terrain::SetHeightLayerRangeAMin(uint32_t layerIndex, float value) {
    if (TerrainHeightLayer* layer = GetHeightLayer(layerIndex)) layer->RangeAMin = value;
}

void Terrain::SetHeightLayerRangeAMax(uint32_t layerIndex, float value) {
    if (TerrainHeightLayer* layer = GetHeightLayer(layerIndex)) layer->RangeAMax = value;
}

void Terrain::SetHeightLayerRangeBMin(uint32_t layerIndex, float value) {
    if (TerrainHeightLayer* layer = GetHeightLayer(layerIndex)) layer->RangeBMin = value;
}

void Terrain::SetHeightLayerRangeBMax(uint32_t layerIndex, float value) {
    if (TerrainHeightLayer* layer = GetHeightLayer(layerIndex)) layer->RangeBMax = value;
}

void Terrain::SetHeightLayerParameter(uint32_t layerIndex, uint8_t parameter, float value) {
    TerrainHeightLayer* layer = GetHeightLayer(layerIndex);
    if (layer != nullptr && parameter < 8) layer->Parameters[parameter] = value;
}

// --- Material layers ---

bool Terrain::AddMaterialLayer(uint32_t& index) { return AppendRecord(m_materialLayers, index); }

// Returns the number of layers left, which for an index out of range is the unchanged count.
uint32_t Terrain::RemoveMaterialLayer(uint32_t layerIndex) {
    if (layerIndex >= m_materialLayers.GetCount()) return m_materialLayers.GetCount();
    // Every chunk, listed by the layers or not, so that a key no list names cannot end up doubled.
    for (TerrainChunk* chunk : m_chunks) chunk->GetMaterialInfos().RemoveKeyAndLowerAbove(layerIndex);
    // With four layers and layer 1 removed, a chunk that held keys 0, 1 and 3 now holds 0 and 2,
    // which fits the shifted list.
    RemoveRecord(m_materialLayers, layerIndex);
    return m_materialLayers.GetCount();
}

void Terrain::RemoveAllMaterialLayers() {
    for (uint32_t i = m_materialLayers.GetCount(); i-- > 0;) RemoveMaterialLayer(i);
}

void Terrain::SwapMaterialLayers(uint32_t first, uint32_t second) {
    if (first >= m_materialLayers.GetCount() || second >= m_materialLayers.GetCount() || first == second) return;
    for (TerrainChunk* chunk : m_chunks) {
        TerrainChunk::MaterialTable& table = chunk->GetMaterialInfos();
        uint32_t slot = 0;
        const bool hasFirst = table.Find(first, slot);
        const bool hasSecond = table.Find(second, slot);
        if (hasFirst == hasSecond) continue;
        // One key out, the other in: the room freed is reused.
        table.Remove(hasFirst ? first : second);
        table.InsertEmpty(hasFirst ? second : first, slot);
    }
    // The layers' own chunk lists and masks travel with their records, so only the chunks' keys
    // had to be changed above.
    SwapRecords(m_materialLayers, first, second);
}

void Terrain::SetMaterialLayerOption(uint32_t layerIndex, uint8_t option) {
    if (TerrainMaterialLayer* layer = GetMaterialLayer(layerIndex)) layer->Option = option;
}

void Terrain::SetMaterialLayerColor(uint32_t layerIndex, uint32_t color) {
    if (TerrainMaterialLayer* layer = GetMaterialLayer(layerIndex)) layer->Color = color;
}

void Terrain::SetMaterialLayerVectorA(uint32_t layerIndex, const Vector2& value) {
    if (TerrainMaterialLayer* layer = GetMaterialLayer(layerIndex)) layer->VectorA = value;
}

void Terrain::SetMaterialLayerVectorB(uint32_t layerIndex, const Vector2& value) {
    if (TerrainMaterialLayer* layer = GetMaterialLayer(layerIndex)) layer->VectorB = value;
}

void Terrain::SetMaterialLayerValue(uint32_t layerIndex, float value) {
    if (TerrainMaterialLayer* layer = GetMaterialLayer(layerIndex)) layer->Value = value;
}

void Terrain::SetMaterialLayerRangeA(uint32_t layerIndex, float a, float b, float c, float d) {
    TerrainMaterialLayer* layer = GetMaterialLayer(layerIndex);
    if (layer == nullptr) return;
    layer->RangeA[0] = a, layer->RangeA[1] = b, layer->RangeA[2] = c, layer->RangeA[3] = d;
}

void Terrain::SetMaterialLayerRangeB(uint32_t layerIndex, float a, float b, float c, float d) {
    TerrainMaterialLayer* layer = GetMaterialLayer(layerIndex);
    if (layer == nullptr) return;
    layer->RangeB[0] = a, layer->RangeB[1] = b, layer->RangeB[2] = c, layer->RangeB[3] = d;
}

void Terrain::SetMaterialLayerCount(uint32_t layerIndex, uint32_t count) {
    // Keeps the low 16 bits only: 65535 is stored whole, 70000 becomes 4464.
    if (TerrainMaterialLayer* layer = GetMaterialLayer(layerIndex)) layer->Count = static_cast<uint16_t>(count);
}

void Terrain::SetMaterialLayerFlag4(uint32_t layerIndex, bool on) {
    TerrainMaterialLayer* layer = GetMaterialLayer(layerIndex);
    // Changes the one bit and leaves the others: 0x0A turned on gives 0x0E, 0x0E turned off gives
    // 0x0A.
    if (layer != nullptr) layer->Flags = static_cast<uint8_t>(on ? (layer->Flags | 0x04u) : (layer->Flags & ~0x04u));
}

void Terrain::SetMaterialLayerFlag8(uint32_t layerIndex, bool on) {
    TerrainMaterialLayer* layer = GetMaterialLayer(layerIndex);
    if (layer != nullptr) layer->Flags = static_cast<uint8_t>(on ? (layer->Flags | 0x08u) : (layer->Flags & ~0x08u));
}

void Terrain::SetMaterialLayerResourceName0(uint32_t layerIndex, const String& name) {
    // Changes the stored name alone; the resource held through SetResources stays until that is
    // called.
    if (TerrainMaterialLayer* layer = GetMaterialLayer(layerIndex)) layer->ResourceName0 = name;
}

void Terrain::SetMaterialLayerResourceName1(uint32_t layerIndex, const String& name) {
    if (TerrainMaterialLayer* layer = GetMaterialLayer(layerIndex)) layer->ResourceName1 = name;
}

void Terrain::SetMaterialLayerName(uint32_t layerIndex, const String& name) {
    if (TerrainMaterialLayer* layer = GetMaterialLayer(layerIndex)) layer->Name = name;
}

// --- Vegetation layers ---

bool Terrain::AddVegetationLayer(uint32_t& index) { return AppendRecord(m_vegetationLayers, index); }

void Terrain::RemoveVegetationLayer(uint32_t layerIndex) {
    if (layerIndex >= m_vegetationLayers.GetCount()) return;
    // The entries of the layers above keep their instances and last sort position under their new keys.
    for (TerrainChunk* chunk : m_chunks) chunk->GetVegetationInfos().RemoveKeyAndLowerAbove(layerIndex);
    RemoveRecord(m_vegetationLayers, layerIndex);
}

void Terrain::RemoveAllVegetationLayers() {
    for (uint32_t i = m_vegetationLayers.GetCount(); i-- > 0;) RemoveVegetationLayer(i);
}

void Terrain::SwapVegetationLayers(uint32_t first, uint32_t second) {
    if (first >= m_vegetationLayers.GetCount() || second >= m_vegetationLayers.GetCount()) return;
    if (first != second) {
        for (TerrainChunk* chunk : m_chunks) {
            TerrainChunk::VegetationTable& table = chunk->GetVegetationInfos();
            uint32_t a = 0;
            uint32_t b = 0;
            // Both searches run before anything in the table changes, so the two slots are valid
            // together. Here the slots themselves are used below, unlike in SwapMaterialLayers.
            const bool hasFirst = table.Find(first, a);
            const bool hasSecond = table.Find(second, b);
            if (hasFirst && hasSecond) {
                // Each key keeps its last sort position.
                table.GetValueAt(a).Instances.Swap(table.GetValueAt(b).Instances);
            } else if (hasFirst) {
                MoveVegetationEntry(table, a, second);
            } else if (hasSecond) {
                MoveVegetationEntry(table, b, first);
            }
        }
        SwapRecords(m_vegetationLayers, first, second);
    }
    // The instances chosen for drawing belong to the records and moved with them, so both lists
    // are emptied until they are filled again. Equal indices skip the exchange but still get here.
    m_vegetationLayers[first]->VisibleInstances.Clear();
    m_vegetationLayers[second]->VisibleInstances.Clear();
}

void Terrain::SetVegetationLayerKind(uint32_t layerIndex, uint8_t kind) {
    // A texture or model already held stays held; Save and CopyFrom then use the one that fits the
    // new kind.
    if (TerrainVegetationLayer* layer = GetVegetationLayer(layerIndex)) layer->Kind = kind;
}

void Terrain::SetVegetationLayerTexture(uint32_t layerIndex, GFXTexture* texture) {
    // Converting GFXTexture to the Resource the layer expects needs the full class, hence the
    // GFXTexture.h include. The layer takes its own reference, so the caller keeps and releases
    // its own.
    if (TerrainVegetationLayer* layer = GetVegetationLayer(layerIndex)) layer->SetTexture(texture);
}

void Terrain::SetVegetationLayerModel(uint32_t layerIndex, ObjectModel* model) {
    if (TerrainVegetationLayer* layer = GetVegetationLayer(layerIndex)) layer->SetModel(model);
}

void Terrain::SetVegetationLayerColor(uint32_t layerIndex, uint32_t color) {
    if (TerrainVegetationLayer* layer = GetVegetationLayer(layerIndex)) layer->Color = color;
}

void Terrain::SetVegetationLayerSize(uint32_t layerIndex, const Vector2& size) {
    if (TerrainVegetationLayer* layer = GetVegetationLayer(layerIndex)) layer->Size = size;
}

void Terrain::SetVegetationLayerVisibleDistance(uint32_t layerIndex, float value) {
    if (TerrainVegetationLayer* layer = GetVegetationLayer(layerIndex)) layer->VisibleDistance = value;
}

void Terrain::SetVegetationLayerAlphaReference(uint32_t layerIndex, float value) {
    if (TerrainVegetationLayer* layer = GetVegetationLayer(layerIndex)) layer->AlphaReference = value;
}

void Terrain::SetVegetationLayerSwayAmplitude(uint32_t layerIndex, float value) {
    if (TerrainVegetationLayer* layer = GetVegetationLayer(layerIndex)) layer->SwayAmplitude = value;
}

void Terrain::SetVegetationLayerSwaySpeed(uint32_t layerIndex, float value) {
    if (TerrainVegetationLayer* layer = GetVegetationLayer(layerIndex)) layer->SwaySpeed = value;
}

void Terrain::SetVegetationLayerParameterA(uint32_t layerIndex, float value) {
    if (TerrainVegetationLayer* layer = GetVegetationLayer(layerIndex)) layer->ParameterA = value;
}

void Terrain::SetVegetationLayerParameterB(uint32_t layerIndex, float value) {
    if (TerrainVegetationLayer* layer = GetVegetationLayer(layerIndex)) layer->ParameterB = value;
}

void Terrain::SetVegetationLayerParameterC(uint32_t layerIndex, float value) {
    if (TerrainVegetationLayer* layer = GetVegetationLayer(layerIndex)) layer->ParameterC = value;
}

void Terrain::SetVegetationLayerParameterD(uint32_t layerIndex, float value) {
    if (TerrainVegetationLayer* layer = GetVegetationLayer(layerIndex)) layer->ParameterD = value;
}

void Terrain::SetVegetationLayerParameterE(uint32_t layerIndex, float value) {
    if (TerrainVegetationLayer* layer = GetVegetationLayer(layerIndex)) layer->ParameterE = value;
}

void Terrain::SetVegetationLayerRangeA(uint32_t layerIndex, float a, float b, float c, float d) {
    TerrainVegetationLayer* layer = GetVegetationLayer(layerIndex);
    if (layer == nullptr) return;
    layer->RangeA[0] = a, layer->RangeA[1] = b, layer->RangeA[2] = c, layer->RangeA[3] = d;
}

void Terrain::SetVegetationLayerRangeB(uint32_t layerIndex, float a, float b, float c, float d) {
    TerrainVegetationLayer* layer = GetVegetationLayer(layerIndex);
    if (layer == nullptr) return;
    layer->RangeB[0] = a, layer->RangeB[1] = b, layer->RangeB[2] = c, layer->RangeB[3] = d;
}

// --- Vegetation instances ---

bool Terrain::AddVegetationInstance(uint32_t chunkIndex, uint32_t layerIndex, const Vector3& position,
                                    const Vector3& axisX, const Vector3& axisY, const Vector3& axisZ, float size,
                                    uint32_t color) {
    TerrainChunk* chunk = GetChunk(chunkIndex);
    uint32_t slot = 0;
    // The chunk must already have an entry for this layer, as AddChunkToVegetationLayer makes;
    // none is made here.
    if (chunk == nullptr || !chunk->GetVegetationInfos().Find(layerIndex, slot)) return false;
    TerrainVegetationInstance instance;
    instance.Position = position;
    const Vector3* axes[3] = {&axisX, &axisY, &axisZ};
    for (uint32_t a = 0; a < 3; ++a) {
        instance.Basis[a * 3 + 0] = AxisByte(axes[a]->x);
        instance.Basis[a * 3 + 1] = AxisByte(axes[a]->y);
        instance.Basis[a * 3 + 2] = AxisByte(axes[a]->z);
    }
    // The caller's alpha is dropped and the size takes its byte. Colour 0x336699FF with size 0.5
    // is stored as 0x3366997F.
    instance.Color = (color & ~0xFFu) | SizeByte(size);
    instance.SortKey = 0.0f;
    auto& instances = chunk->GetVegetationInfos().GetValueAt(slot).Instances;
    return instances.Add(instance) != kInvalidIndex;
}

void Terrain::ClearVegetationInstances(uint32_t chunkIndex, uint32_t layerIndex) {
    TerrainChunk* chunk = GetChunk(chunkIndex);
    uint32_t slot = 0;
    if (chunk == nullptr || !chunk->GetVegetationInfos().Find(layerIndex, slot)) return;
    // Only the instances go; the entry stays, so the chunk is still in the layer and can be filled
    // again.
    chunk->GetVegetationInfos().GetValueAt(slot).Instances.Clear();
}

// --- Curve layers ---

bool Terrain::AddCurveLayer(uint32_t& index) { return AppendRecord(m_curveLayers, index); }

void Terrain::RemoveCurveLayer(uint32_t layerIndex) { RemoveRecord(m_curveLayers, layerIndex); }

void Terrain::RemoveAllCurveLayers() {
    for (uint32_t i = m_curveLayers.GetCount(); i-- > 0;) RemoveCurveLayer(i);
}

void Terrain::SwapCurveLayers(uint32_t first, uint32_t second) { SwapRecords(m_curveLayers, first, second); }

void Terrain::SetCurveLayerValueB(uint32_t layerIndex, float value) {
    if (TerrainCurveLayer* layer = GetCurveLayer(layerIndex)) layer->ValueB = value;
}

void Terrain::SetCurveLayerValueC(uint32_t layerIndex, float value) {
    if (TerrainCurveLayer* layer = GetCurveLayer(layerIndex)) layer->ValueC = value;
}

void Terrain::SetCurveLayerName(uint32_t layerIndex, const String& name) {
    if (TerrainCurveLayer* layer = GetCurveLayer(layerIndex)) layer->Name = name;
}

bool Terrain::AddCurve(uint32_t layerIndex, uint32_t& curveIndex) {
    curveIndex = kInvalidIndex;
    TerrainCurveLayer* layer = GetCurveLayer(layerIndex);
    if (layer == nullptr) return false;
    const uint32_t index = layer->Curves.Add(Curve3());
    if (index == kInvalidIndex) return false;
    layer->Curves[index].SetType(kCurveTypeCatmullRom);
    curveIndex = index;
    return true;
}

void Terrain::RemoveCurve(uint32_t layerIndex, uint32_t curveIndex) {
    if (TerrainCurveLayer* layer = GetCurveLayer(layerIndex)) layer->Curves.RemoveAt(curveIndex);
}

bool Terrain::AddCurvePoint(uint32_t layerIndex, uint32_t curveIndex, const Vector3& point) {
    TerrainCurveLayer* layer = GetCurveLayer(layerIndex);
    if (layer == nullptr || curveIndex >= layer->Curves.GetCount()) return false;
    return layer->Curves[curveIndex].AddPoint(point);
}

bool Terrain::SetCurvePoint(uint32_t layerIndex, uint32_t curveIndex, uint32_t pointIndex, const Vector3& point) {
    TerrainCurveLayer* layer = GetCurveLayer(layerIndex);
    if (layer == nullptr || curveIndex >= layer->Curves.GetCount()) return false;
    Curve3& curve = layer->Curves[curveIndex];
    if (pointIndex >= curve.GetPointCount()) return false;
    curve.SetPoint(pointIndex, point);
    return true;
}

void Terrain::RemoveCurvePoint(uint32_t layerIndex, uint32_t curveIndex, uint32_t pointIndex) {
    TerrainCurveLayer* layer = GetCurveLayer(layerIndex);
    if (layer == nullptr || curveIndex >= layer->Curves.GetCount()) return;
    Curve3& curve = layer->Curves[curveIndex];
    if (pointIndex < curve.GetPointCount()) curve.RemovePoint(pointIndex);
}

namespace {

// The best sample so far of a nearest-point search.
struct CurveSearch {
    Vector3 target;
    bool ignoreHeight;
    // Squared distance of the best sample. It is shared by all curves of one search, so a later
    // curve has to beat the earlier ones.
    float best;
    int32_t* layerIndex;
    int32_t* curveIndex;
    Vector3* nearest;

    // Samples the curve of chord length `length` at from, from + step, ... up to `to`; a sample nearer than the
    // best takes the outputs and its place along the curve goes to `at`. Counted in whole steps, so that a
    // step below the places' precision cannot stall.
    bool Sample(Curve3& curve, int32_t layer, int32_t index, float length, float from, float to, float step,
                float& at) {
        bool improved = false;
        // From 0 to 10 in steps of 3 the count is 3, with samples at 0, 3, 6 and 9; the end itself
        // is sampled only when the range is a whole number of steps.
        const double count = std::floor((static_cast<double>(to) - from) / step);
        for (double k = 0.0; k <= count; k += 1.0) {
            const float place = static_cast<float>(from + k * step);
            // Evaluate gets the place as a fraction of the chord length. A curve whose points all
            // coincide has length 0 and is sampled once at 0, without a division by zero.
            const Vector3 q = curve.Evaluate(length > 0.0f ? place / length : 0.0f, true);
            const float dx = q.x - target.x;
            const float dy = ignoreHeight ? 0.0f : q.y - target.y;
            const float dz = q.z - target.z;
            const float squared = dx * dx + dy * dy + dz * dz;
            // Written as a negated test, so a distance that is not a number is skipped too. Equal
            // distances keep the earlier sample.
            if (!(squared < best)) continue;
            best = squared;
            *layerIndex = layer;
            *curveIndex = index;
            *nearest = q;
            at = place;
            improved = true;
        }
        return improved;
    }
};

}  // namespace

// Samples each curve coarsely over its whole length, then more finely around the best place. When
// nothing is found the answer is false, with -1 in both indices and kLargestFloat in each
// coordinate.
bool Terrain::FindNearestCurvePoint(const Vector3& point, int32_t& layerIndex, int32_t& curveIndex, Vector3& nearest,
                                    float step, bool ignoreHeight) {
    layerIndex = -1;
    curveIndex = -1;
    nearest = Vector3(kLargestFloat, kLargestFloat, kLargestFloat);
    // A step that is not above 0 would never end the sampling.
    if (m_curveLayers.IsEmpty() || !(step > 0.0f) || !std::isfinite(step)) return false;
    CurveSearch search{point, ignoreHeight, kLargestFloat, &layerIndex, &curveIndex, &nearest};
    for (uint32_t l = 0; l < m_curveLayers.GetCount(); ++l) {
        TerrainCurveLayer* layer = m_curveLayers[l];
        if ((layer->Flags & TerrainCurveLayer::kFlagNotPickable) != 0) continue;
        for (uint32_t c = 0; c < layer->Curves.GetCount(); ++c) {
            Curve3& curve = layer->Curves[c];
            const uint32_t n = curve.GetPointCount();
            // A curve of fewer than two points has no stretch to sample, and n - 1 below would be
            // 0 for a single point.
            if (n < 2) continue;
            float length = 0.0f;
            // The length is the sum of the straight lines between the points, not of the bent
            // curve: points at 0, 3 and 7 on one axis give 7.
            for (uint32_t p = 1; p < n; ++p) length += (curve.GetPoint(p) - curve.GetPoint(p - 1)).GetLength();
            // An infinite length would make the number of samples endless, and one that is not a
            // number would give no usable places.
            if (!std::isfinite(length)) continue;
            // The coarse step is at least 1 / (n - 1): with two points and step 0.25 it is 1, with
            // eleven points and step 0.25 it stays 0.25.
            float s = std::max(step, 1.0f / static_cast<float>(n - 1));
            float at = 0.0f;
            const int32_t layerId = static_cast<int32_t>(l);
            const int32_t curveId = static_cast<int32_t>(c);
            // A curve none of whose coarse samples beats the best so far is not narrowed down.
            if (!search.Sample(curve, layerId, curveId, length, 0.0f, length, s, at)) continue;
            // Narrow down around the best place, halving the step while the half stays above half the step.
            for (;;) {
                const float from = std::max(at - s, 0.0f);
                const float to = std::min(at + s, length);
                s *= 0.5f;
                // With step 0.25 and a coarse step of 1, rounds run at 0.5 and 0.25, and 0.125
                // ends the loop. When the coarse step equals step, the first halving already ends
                // it and no finer round runs.
                if (!(s > step * 0.5f)) break;
                search.Sample(curve, layerId, curveId, length, from, to, s, at);
            }
        }
    }
    return layerIndex >= 0;
}

// --- Other ---

void Terrain::BuildQuadCorners(const Vector2& centre, const Vector2& size, Array<QuadCorner>& corners) {
    // Emptied first, so that AddEmpty gives the new corners the indices 0 to 3. The list stays
    // empty when there is no room.
    corners.RemoveAll(false);
    if (corners.AddEmpty(4) == Array<QuadCorner>::kInvalidIndex) return;
    // The y components run along x and the x components along z. Centre (10, 20) and size (4, 6)
    // give x from 17 to 23 and z from 8 to 12.
    const float x0 = centre.y - size.y * 0.5f;
    const float x1 = centre.y + size.y * 0.5f;
    const float z0 = centre.x - size.x * 0.5f;
    const float z1 = centre.x + size.x * 0.5f;
    corners[0].Position = Vector3(x0, 0.0f, z0);
    // Tag tells on which side of the centre the corner lies: its x stands for z, its y for x. The
    // corner at x1, z0 has (-1, 1).
    corners[0].Tag = Vector2(-1.0f, -1.0f);
    corners[1].Position = Vector3(x1, 0.0f, z0);
    corners[1].Tag = Vector2(-1.0f, 1.0f);
    corners[2].Position = Vector3(x1, 0.0f, z1);
    corners[2].Tag = Vector2(1.0f, 1.0f);
    corners[3].Position = Vector3(x0, 0.0f, z1);
    corners[3].Tag = Vector2(1.0f, -1.0f);
}

// --- Copy ---

bool Terrain::CopyFrom(const Terrain& source) {
    // Without this, the steps below would delete the source's chunks and layers before they are
    // read.
    if (&source == this) return true;
    // The frame's lists point into the chunk tree replaced below.
    ClearChunkDrawRecords();
    m_visibleChunks.RemoveAll(false);
    // Must come before the layers are copied, as each removal also takes the chunk out of the
    // layers' lists and would empty the copied ones.
    RemoveAllChunks();
    m_boundingBox = source.m_boundingBox;
    m_chunkCountX = source.m_chunkCountX;
    m_chunkCountZ = source.m_chunkCountZ;
    m_stored = source.m_stored;
    m_flags = source.m_flags;
    m_textureFilteringMode = source.m_textureFilteringMode;
    m_lodSwitchThreshold = source.m_lodSwitchThreshold;

    RemoveAllHeightLayers();
    for (const TerrainHeightLayer* from : source.m_heightLayers) {
        TerrainHeightLayer* layer = AppendRecord(m_heightLayers);
        // Stops instead of skipping, here and in the lists below: leaving one out would shift
        // every later index away from the one the source uses.
        if (layer == nullptr) break;
        layer->Mode0 = from->Mode0;
        layer->Mode1 = from->Mode1;
        layer->Mode2 = from->Mode2;
        layer->Weight = from->Weight;
        layer->Blend = from->Blend;
        layer->RangeAMin = from->RangeAMin;
        layer->RangeAMax = from->RangeAMax;
        layer->RangeBMin = from->RangeBMin;
        layer->RangeBMax = from->RangeBMax;
        std::copy(from->Parameters, from->Parameters + 8, layer->Parameters);
        layer->SetHeightMap(0, from->GetHeightMap(0));
        layer->SetHeightMap(1, from->GetHeightMap(1));
        // Chunk indices are taken over as they are, although no chunk exists yet; they fit because
        // the chunks are added further down in the source's order.
        TerrainCoveredChunks::Copy(from->ChunkIndices, from->MaskMaps, layer->ChunkIndices, layer->MaskMaps);
    }
    // The terrain has no chunks at this point, so there are no chunk keys to lower. Run after the
    // chunks are copied, this would strip the keys they had just received.
    RemoveAllMaterialLayers();
    for (const TerrainMaterialLayer* from : source.m_materialLayers) {
        TerrainMaterialLayer* layer = AppendRecord(m_materialLayers);
        if (layer == nullptr) break;
        layer->CopyFrom(*from);
    }
    RemoveAllVegetationLayers();
    for (const TerrainVegetationLayer* from : source.m_vegetationLayers) {
        TerrainVegetationLayer* layer = AppendRecord(m_vegetationLayers);
        if (layer == nullptr) break;
        layer->CopyFrom(*from);
    }
    RemoveAllCurveLayers();
    for (const TerrainCurveLayer* from : source.m_curveLayers) {
        TerrainCurveLayer* layer = AppendRecord(m_curveLayers);
        if (layer == nullptr) break;
        layer->CopyFrom(*from);
    }

    for (const TerrainChunk* from : source.m_chunks) {
        uint32_t index = 0;
        // AddChunk gives the chunk its object, and the new index equals the source's, as the
        // terrain was emptied above.
        if (!AddChunk(index)) break;
        TerrainChunk* chunk = m_chunks[index];
        chunk->CopyFrom(*from);
        // The chunk's side of its material layers' links, which the chunk's own copy leaves out.
        chunk->GetMaterialInfos().Copy(from->GetMaterialInfos());
    }

    // The tree is tied to this terrain first and copied after the chunks exist, since it is
    // refreshed from them below.
    m_chunkTree.SetTerrain(this);
    m_chunkTree.CopyFrom(source.m_chunkTree);
    for (uint32_t c = 0; c < m_chunks.GetCount(); ++c) {
        // The height range is updated before the marks, because each of the four marks also
        // refreshes the tree. The three marks for file names unload the chunk's files as well.
        UpdateChunkHeightRange(c);
        SetChunkGeometryChanged(c, true);
        SetChunkFileName0Changed(c, true);
        SetChunkFileName1Changed(c, true);
        SetChunkFileName2Changed(c, true);
    }
    m_chunkTree.RefreshFromChunks();
    // A root whose source holds its mesh gets its own at once, with its textures, as a loaded tree's roots do:
    // the copy is then drawn, and saved, like its source.
    const TerrainChunkTree& from = source.m_chunkTree;
    for (uint32_t root : m_chunkTree.GetRootNodes()) {
        // Root numbers come from the copied tree and are used on both trees, so each is checked
        // against both node counts.
        if (root >= m_chunkTree.GetNodeCount() || root >= from.GetNodeCount()) continue;
        if ((from.GetNode(root).Flags & TerrainChunkTree::kFlagMeshDirty) != 0) continue;
        m_chunkTree.BuildNodeMesh(root);
        m_chunkTree.StreamNodeTextures(root);
    }
    return true;
}

}  // namespace EngineCore
}  // namespace Nalvora
