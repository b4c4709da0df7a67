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
// destructor. Main thread only.
#pragma once

#include <cstdint>

#include "EngineCore/HighLevel/Terrain/TerrainChunk.h"
#include "EngineCore/HighLevel/Terrain/TerrainMaterialLayer.h"
#include "EngineCore/HighLevel/Terrain/TerrainVegetationLayer.h"
#include "EngineCore/LowLevel/Core/Base/Array.h"
#include "EngineCore/LowLevel/Core/Math/MathTypes.h"
#include "EngineCore/LowLevel/Core/Text/String.h"

namespace Nalvora {
namespace EngineCore {

class File;
class Object;
class ObjectModel;
class ResourceRefArray;
class Scene;

class Terrain {
public:
    // Bit of the flags word: chunks get collision meshes.
    static constexpr uint32_t kFlagChunkCollision = 0x20;

    Terrain() : m_scene(nullptr), m_flags(0) {}
    // Destroys the chunks, then the layers.
    ~Terrain();
    Terrain(const Terrain&) = delete;
    Terrain& operator=(const Terrain&) = delete;

    // The scene the terrain belongs to (a back link, no reference).
    void SetScene(Scene* scene) { m_scene = scene; }
    Scene* GetScene() const { return m_scene; }
    // Takes the source's settings and content (its scene link stays). True.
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
    uint32_t GetChunkCount() const { return m_chunks.GetCount(); }
    TerrainChunk* GetChunk(uint32_t index) const { return index < m_chunks.GetCount() ? m_chunks[index] : nullptr; }
    // The height and unit normal at world x and z from the height samples of the chunk that covers the point
    // (samples spread evenly over the chunk box's width, centred on the chunk object's place, as its collision
    // mesh lies); false outside every chunk or for a point that is not finite. Any thread, while the chunks
    // stay as they are.
    bool GetHeightAndNormal(float x, float z, float& height, Vector3& normal) const;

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
    Box m_boundingBox;
    StoredSettings m_stored;
    String m_dataFolder;
    Array<TerrainChunk*, kMemoryTagTerrain> m_chunks;
    Array<TerrainVegetationLayer*, kMemoryTagTerrain> m_vegetationLayers;
    Array<TerrainMaterialLayer*, kMemoryTagTerrain> m_materialLayers;
};

}  // namespace EngineCore
}  // namespace Nalvora
