// A scene's terrain: its chunks of height samples, its vegetation and material layers and their object models.
//
// This version holds its scene link, a flags word, its bounding box and the stored settings of its section in
// the scene file (node mesh resolution, four colours, three settings); the chunk tree and the section's chunks
// and layers come with the terrain's own code, so a section's chunks and layers are read past (with a warning
// when it has chunks) and the section is written without any. Chunks are added in memory (AddChunk), each
// with its box, its own shape-and-collider object that places it, and its height grid
// (TerrainChunkHeightGrid), the rest of its record (TerrainChunk) left empty; the scene's physics world builds
// their collision meshes from the grids. Vegetation and material layers are appended in memory with their
// defaults (AddVegetationLayer, AddMaterialLayer). Memory contract: its scene allocates it with
// Memory::Alloc(sizeof(Terrain)) under kMemoryTagTerrain, constructs it, gives it the scene, destructs and
// frees it; it allocates its data folder's String, and each chunk and each layer is one Memory::Alloc under
// kMemoryTagTerrain with its own content, each chunk with one reference on its object, all freed by the
// destructor. The renderer reads the chunks to draw from the chunk draw records (each holding one reference on
// each of its textures) and the objects placed on the terrain from the placed-object list (one reference each);
// both lists allocate under kMemoryTagTerrain and keep their storage when emptied. Main thread only.
#pragma once

#include <cstdint>

#include "EngineCore/HighLevel/Terrain/TerrainChunk.h"
#include "EngineCore/HighLevel/Terrain/TerrainChunkTree.h"
#include "EngineCore/HighLevel/Terrain/TerrainMaterialLayer.h"
#include "EngineCore/HighLevel/Terrain/TerrainVegetationLayer.h"
#include "EngineCore/LowLevel/Core/Base/Array.h"
#include "EngineCore/LowLevel/Core/Math/MathTypes.h"
#include "EngineCore/LowLevel/Core/Text/String.h"

namespace Nalvora {
namespace EngineCore {

class File;
class GFXTexture;
class Object;
class ObjectModel;
class ResourceRefArray;
class Scene;

class Terrain {
public:
    // Bit of the flags word: chunks get collision meshes.
    static constexpr uint32_t kFlagChunkCollision = 0x20;
    // Bits of the flags word the renderer reads: the chunks' texture-coordinate offset and scale apply to their
    // lightmaps too; the placed objects receive, and cast, dynamic shadows; the chunks are lit by the visible
    // dynamic lights; the chunks are lit per pixel in full passes.
    static constexpr uint32_t kFlagChunkLightmapTransform = 0x02;
    static constexpr uint32_t kFlagPlacedObjectsReceiveShadows = 0x04;
    static constexpr uint32_t kFlagPlacedObjectsCastShadows = 0x08;
    static constexpr uint32_t kFlagChunksDynamicallyLit = 0x10;
    static constexpr uint32_t kFlagChunksPerPixelLit = 0x100;

    // One chunk to draw: its index in the chunk table, its textures (the lightmap may be null) and the offset
    // and scale of its texture coordinates.
    struct ChunkDrawRecord {
        uint32_t ChunkIndex = 0;
        GFXTexture* EffectTexture = nullptr;
        GFXTexture* NormalMapTexture = nullptr;
        GFXTexture* LightmapTexture = nullptr;
        Vector2 UVOffset = Vector2(0.0f, 0.0f);
        Vector2 UVScale = Vector2(1.0f, 1.0f);
    };

    Terrain()
        : m_scene(nullptr), m_flags(0), m_textureFilteringMode(1), m_chunkCountX(0), m_chunkCountZ(0),
          m_lodSwitchThreshold(0.5f) {}
    // Empties the draw records and the placed objects, destroys the chunks, then the layers.
    ~Terrain();
    Terrain(const Terrain&) = delete;
    Terrain& operator=(const Terrain&) = delete;

    // The scene the terrain belongs to (a back link, no reference).
    void SetScene(Scene* scene) { m_scene = scene; }
    Scene* GetScene() const { return m_scene; }
    // Takes the source's settings and content (its scene link stays); the draw records and the placed objects,
    // which belong to the frame and to the scene, stay. True.
    bool CopyFrom(const Terrain& source);
    // Appends, unless present, the model of each vegetation layer of models, then the models that model
    // references (the filter is only passed on to them); true when this terrain or a model appended any.
    bool SearchReferencedModels(uint32_t typeMask, Array<ObjectModel*>& list) const;
    // Adds the resources of the terrain's objects; the terrain holds none of its own yet, so nothing is added.
    bool SearchObjectResources(uint32_t /*kind*/, ResourceRefArray& /*list*/, bool /*onlyModified*/,
                               bool /*excludeModelContent*/) const {
        return false;
    }

    // The terrain section of a scene file: Save writes the current format (39), Load reads any earlier one (a
    // newer one as 39) and logs "Terrain loaded (%d chunks, %d nodes, %d levels)". Both answer true.
    static constexpr uint8_t kSectionVersion = 39;
    bool Save(File& file) const;
    bool Load(File& file);

    uint32_t GetFlags() const { return m_flags; }
    void SetFlags(uint32_t flags) { m_flags = flags; }
    const Box& GetBoundingBox() const { return m_boundingBox; }
    void SetBoundingBox(const Box& box) { m_boundingBox = box; }
    // The filtering mode the chunks' textures are drawn with (1 by default).
    uint8_t GetTextureFilteringMode() const { return m_textureFilteringMode; }
    void SetTextureFilteringMode(uint8_t mode) { m_textureFilteringMode = mode; }

    // Where the chunk files stream from, a folder under the data root given by the script that enters the
    // scene: kept with a '/' appended unless empty or already ending with one. The folder comes from a pack,
    // so it must be a safe relative path (FileUtils::IsSafeRelativePath, a trailing '/' allowed); anything
    // else (an absolute path, a '..' component, a URL) is refused with a warning and the folder kept. Empty
    // clears it.
    bool SetDataFolder(const String& folder);
    const String& GetDataFolder() const { return m_dataFolder; }

    // --- Chunks ---
    // A new chunk of the box with samplesPerSide squared samples at height 0 facing up and a new
    // shape-and-collider object at the origin; null when memory runs out.
    TerrainChunk* AddChunk(const Box& box, uint8_t samplesPerSide);
    void DestroyChunks();
    const Array<TerrainChunk*, kMemoryTagTerrain>& GetChunks() const { return m_chunks; }
    uint32_t GetChunkCount() const { return m_chunks.GetCount(); }
    TerrainChunk* GetChunk(uint32_t index) const { return index < m_chunks.GetCount() ? m_chunks[index] : nullptr; }
    // The height and unit normal at world x and z from the height samples of the chunk that covers the point
    // (samples spread evenly over the chunk box's width, centred on the chunk object's place, as its collision
    // mesh lies); false outside every chunk or for a point that is not finite. Any thread, while the chunks
    // stay as they are.
    bool GetHeightAndNormal(float x, float z, float& height, Vector3& normal) const;

    // The chunk grid: chunks per row (along X) and rows (along Z); chunk (column, row) is chunk column + row x
    // the count along X.
    uint32_t GetChunkCountX() const { return m_chunkCountX; }
    uint32_t GetChunkCountZ() const { return m_chunkCountZ; }
    void SetChunkGrid(uint16_t countX, uint16_t countZ) {
        m_chunkCountX = countX;
        m_chunkCountZ = countZ;
    }
    // Node size on screen under which the chunk tree draws a coarser node (0.5 by default); the tree follows.
    float GetLODSwitchThreshold() const { return m_lodSwitchThreshold; }
    void SetLODSwitchThreshold(float threshold) {
        m_lodSwitchThreshold = threshold;
        m_chunkTree.SetLODSwitchThreshold(threshold);
    }
    // Quads per side of every chunk tree node mesh.
    uint8_t GetNodeMeshResolution() const { return m_stored.nodeMeshResolution; }
    // The quadtree over the chunks: queries, node meshes and textures, the nodes to draw.
    TerrainChunkTree& GetChunkTree() { return m_chunkTree; }
    const TerrainChunkTree& GetChunkTree() const { return m_chunkTree; }

    // --- Chunks to draw, in draw order ---
    // Appends the record, taking a reference on each of its textures; false when the list cannot grow.
    bool AddChunkDrawRecord(const ChunkDrawRecord& record);
    // Releases the records' textures and empties the list.
    void ClearChunkDrawRecords();
    uint32_t GetChunkDrawRecordCount() const { return m_chunkDrawRecords.GetCount(); }
    const ChunkDrawRecord& GetChunkDrawRecord(uint32_t index) const { return m_chunkDrawRecords[index]; }

    // --- Objects placed on the terrain (cast and receive its shadows) ---
    // Appends the object, taking a reference; false for null or when the list cannot grow.
    bool AddPlacedObject(Object* object);
    // Releases every placed object and empties the list.
    void RemovePlacedObjects();
    uint32_t GetPlacedObjectCount() const { return m_placedObjects.GetCount(); }
    Object* GetPlacedObject(uint32_t index) const {
        return index < m_placedObjects.GetCount() ? m_placedObjects[index] : nullptr;
    }

    // --- Layers ---
    // Appends a layer with its defaults; false, with index 0xFFFFFFFF, when memory runs out.
    bool AddVegetationLayer(uint32_t& index);
    bool AddMaterialLayer(uint32_t& index);
    uint32_t GetVegetationLayerCount() const { return m_vegetationLayers.GetCount(); }
    TerrainVegetationLayer* GetVegetationLayer(uint32_t index) const {
        return index < m_vegetationLayers.GetCount() ? m_vegetationLayers[index] : nullptr;
    }
    uint32_t GetMaterialLayerCount() const { return m_materialLayers.GetCount(); }
    TerrainMaterialLayer* GetMaterialLayer(uint32_t index) const {
        return index < m_materialLayers.GetCount() ? m_materialLayers[index] : nullptr;
    }

    // Settings stored, saved and copied only.
    struct StoredSettings {
        uint8_t nodeMeshResolution = 32;
        uint16_t settings[3] = {1024, 1024, 1024};
        uint32_t colors[4] = {0x000000FFu, 0x404040FFu, 0x808080FFu, 0x000000FFu};
    };
    StoredSettings& GetStoredSettings() { return m_stored; }
    const StoredSettings& GetStoredSettings() const { return m_stored; }

private:
    Scene* m_scene;
    uint32_t m_flags;
    uint8_t m_textureFilteringMode;
    Box m_boundingBox;
    StoredSettings m_stored;
    String m_dataFolder;
    Array<TerrainChunk*, kMemoryTagTerrain> m_chunks;
    Array<TerrainVegetationLayer*, kMemoryTagTerrain> m_vegetationLayers;
    Array<TerrainMaterialLayer*, kMemoryTagTerrain> m_materialLayers;
    Array<ChunkDrawRecord, kMemoryTagTerrain> m_chunkDrawRecords;
    Array<Object*, kMemoryTagTerrain> m_placedObjects;
    uint32_t m_chunkCountX;
    uint32_t m_chunkCountZ;
    float m_lodSwitchThreshold;
    TerrainChunkTree m_chunkTree;
};

}  // namespace EngineCore
}  // namespace Nalvora
