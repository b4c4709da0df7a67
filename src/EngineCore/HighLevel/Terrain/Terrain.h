// A scene's terrain: a grid of chunks of height samples over the XZ plane with the quadtree laid over them, its
// height, material, vegetation and curve layers, four colours and a few settings; its height and normal queries,
// its section of the scene file and its per-frame update (levels of detail, visible chunks and vegetation).
//
// Chunk index = row x ChunkCountX + column; columns follow +X, rows +Z. The bounds are the union of the chunk
// boxes (UpdateBounds), which the chunk tree copies. Chunks and layers refer to each other by their index in the
// terrain's arrays: a chunk's VegetationInfos and MaterialInfos are keyed by layer index, a layer's ChunkIndices and
// MaskMaps by chunk index; the editing operations (Terrain_Editing.cpp) that add, remove or reorder chunks or
// layers change both sides together, and an index out of range makes them do nothing (false where they answer).
// Memory contract: its scene makes it with Memory::New<Terrain> under
// kMemoryTagTerrain, gives it the scene and destroys it with Memory::Delete; every chunk and layer is one
// Memory::Alloc under kMemoryTagTerrain, each chunk with one reference on its object, all freed by the
// destructor. The per-frame lists (visible chunks, the chunk draw records with one reference on each of
// their textures, the layers' visible instances, the placed objects with one reference each) keep their
// storage when emptied, so a warm update allocates nothing. Main thread only.
#pragma once

#include <cstdint>

#include "EngineCore/HighLevel/Terrain/TerrainChunk.h"
#include "EngineCore/HighLevel/Terrain/TerrainChunkTree.h"
#include "EngineCore/HighLevel/Terrain/TerrainCurveLayer.h"
#include "EngineCore/HighLevel/Terrain/TerrainHeightLayer.h"
#include "EngineCore/HighLevel/Terrain/TerrainMaterialLayer.h"
#include "EngineCore/HighLevel/Terrain/TerrainVegetationLayer.h"
#include "EngineCore/LowLevel/Core/Base/Array.h"
#include "EngineCore/LowLevel/Core/Math/MathTypes.h"
#include "EngineCore/LowLevel/Core/Text/String.h"

namespace Nalvora {
namespace EngineCore {

class File;
class GFXMesh;
class GFXTexture;
class Object;
class ObjectModel;
class ResourceRefArray;
class Scene;
class TerrainHeightMap;

// A chunk that passed the last frame's visibility test.
struct TerrainVisibleChunk {
    // Squared distance from the camera to the chunk object's global translation.
    float SquaredDistance;
    // kInside when the chunk's box lies wholly inside the camera frustum, else 0.
    uint32_t VisibilityFlags;
    uint32_t ChunkIndex;

    static constexpr uint32_t kInside = 2;
};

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

    // Bit of the flags word: chunk grids store only their border normals when saved.
    static constexpr uint32_t kFlagBorderNormalsOnly = 0x40;
    // Bit of the flags word: resource searches leave out the texture names of the chunk tree's inner nodes.
    static constexpr uint32_t kFlagSkipNodeTextureNames = 0x80;
    // Resource kind asking every kind of a resource search.
    static constexpr uint32_t kAllResourceKinds = 0x7FFFFFFF;

    // One patch of ground to draw: the chunk tree node's object when set (a leaf's is its chunk's object),
    // else the object of chunk ChunkIndex; its textures (the lightmap may be null) and the offset and scale of
    // its texture coordinates.
    struct ChunkDrawRecord {
        uint32_t ChunkIndex = 0;
        Object* NodeObject = nullptr;
        GFXTexture* EffectTexture = nullptr;
        GFXTexture* NormalMapTexture = nullptr;
        GFXTexture* LightmapTexture = nullptr;
        Vector2 UVOffset = Vector2(0.0f, 0.0f);
        Vector2 UVScale = Vector2(1.0f, 1.0f);
    };

    // One corner of a quad laid on the ground: its position, three floats the caller fills, the corner's tag
    // (each component -1 or 1) and two more floats the caller fills.
    struct QuadCorner {
        Vector3 Position;
        float Extra0[3];
        Vector2 Tag;
        float Extra1[2];
    };

    Terrain()
        : m_scene(nullptr), m_flags(0), m_textureFilteringMode(1), m_chunkCountX(0), m_chunkCountZ(0),
          m_lodSwitchThreshold(0.5f) {}
    // Empties the draw records and the placed objects, destroys the chunks (last first), then removes the
    // material, vegetation and height layers (each last first) and destroys the curve layers.
    ~Terrain();
    Terrain(const Terrain&) = delete;
    Terrain& operator=(const Terrain&) = delete;

    // The scene the terrain belongs to (a back link, no reference).
    void SetScene(Scene* scene) {
        if (scene != m_scene) m_scene = scene;
    }
    Scene* GetScene() const { return m_scene; }
    // Takes the source's settings, layers, chunks and chunk tree (its scene link stays): every chunk is then
    // marked changed (geometry, then each texture name) with the tree refreshed after each mark. The frame's draw
    // records and visible chunks are emptied; the placed objects, which belong to the scene, stay. True.
    bool CopyFrom(const Terrain& source);
    // Appends, unless present, the model of each vegetation layer of models, then the models that model
    // references (the filter is only passed on to them); true when this terrain or a model appended any.
    bool SearchReferencedModels(uint32_t typeMask, Array<ObjectModel*>& list) const;
    // Adds, each once, the resources of the kind (kAllResourceKinds: every kind) the terrain names: the root
    // nodes' textures, the inner nodes' texture names (unless kFlagSkipNodeTextureNames), the height maps and
    // material layer textures (unless skipLayers), the vegetation textures and the models' own resources.
    // With onlyModified only resources that report a change (names without a resource are left out). True
    // when anything was added.
    bool SearchReferencedResources(uint32_t kind, ResourceRefArray& list, bool onlyModified, bool skipLayers) const;

    // --- The terrain section of a scene file (Terrain_File.cpp) ---
    // Save writes the current format (39): bounds recomputed and chunk edges stitched first. Load reads any
    // earlier format (a newer one as 39) into a terrain just made, keeping the chunks, colours, vegetation
    // layers, chunk tree and flags (height, material and curve layers are read past), and logs "Terrain loaded
    // (%d chunks, %d nodes, %d levels)". Counts are bounded by the bytes left. Both answer true.
    static constexpr uint8_t kSectionVersion = 39;
    bool Save(File& file);
    bool Load(File& file);
    // The sub-sections, in file order; each answers false, having done nothing, when its section cannot be
    // opened.
    bool SaveChunkSection(File& file);
    bool SaveHeightLayerSection(File& file);
    bool SaveMaterialLayerSection(File& file);
    bool SaveVegetationLayerSection(File& file);
    bool SaveCurveLayerSection(File& file);
    bool SaveChunkTreeSection(File& file);
    bool LoadChunkSection(File& file, uint8_t version);
    bool LoadColourSection(File& file, uint8_t version);
    bool LoadVegetationLayerSection(File& file, uint8_t version);
    bool LoadChunkTreeSection(File& file, uint8_t version);
    static bool SkipSection(File& file);
    // Makes the heights and normals along the chunk's shared edges agree with its four side neighbours
    // (normals summed and normalised, heights averaged); a neighbour whose grid is of another size is left out.
    void StitchChunkEdges(uint32_t chunkIndex);
    void StitchAllChunkEdges();

    // --- Per-frame update (Terrain_Update.cpp) ---
    // For the cameras (nothing at all for none): the chunk tree's cut and the chunk draw records from it; then,
    // with vegetation layers, the chunks the first camera may see (its sector's visibility row and frustum),
    // farthest first, and in every vegetation layer the instances to draw this frame, farthest chunk first,
    // with their distance fade in the colour's alpha byte.
    void Update(const Array<Object*>& cameras);
    const Array<TerrainVisibleChunk, kMemoryTagTerrain>& GetVisibleChunks() const { return m_visibleChunks; }

    // --- Settings ---
    uint32_t GetFlags() const { return m_flags; }
    void SetFlags(uint32_t flags) { m_flags = flags; }
    const Box& GetBoundingBox() const { return m_boundingBox; }
    void SetBoundingBox(const Box& box) { m_boundingBox = box; }
    // The filtering mode the chunks' textures are drawn with (1 by default).
    uint8_t GetTextureFilteringMode() const { return m_textureFilteringMode; }
    void SetTextureFilteringMode(uint8_t mode) { m_textureFilteringMode = mode; }

    // The chunk tree's texture status (1 when every drawn node has its textures).
    float GetStatus() const { return m_chunkTree.GetStatus(); }
    void SetNodeMeshResolution(uint8_t resolution) { m_stored.nodeMeshResolution = resolution; }
    void SetSetting0(uint16_t value) { m_stored.settings[0] = value; }
    void SetSetting1(uint16_t value) { m_stored.settings[1] = value; }
    void SetSetting2(uint16_t value) { m_stored.settings[2] = value; }
    void SetColour0(const uint32_t& colour) { m_stored.colors[0] = colour; }
    void SetColour1(const uint32_t& colour) { m_stored.colors[1] = colour; }
    void SetColour2(const uint32_t& colour) { m_stored.colors[2] = colour; }
    void SetColour3(const uint32_t& colour) { m_stored.colors[3] = colour; }
    // Vegetation layer settings; an index out of range does nothing.
    void SetVegetationLayerVisible(uint32_t index, bool visible);
    void SetVegetationLayerTextureFilteringMode(uint32_t index, uint8_t mode);
    void SetVegetationLayerMaxVisibleInstances(uint32_t index, uint32_t count);

    // Where the chunk files stream from, a folder under the data root given by the script that enters the
    // scene: kept with a '/' appended unless empty or already ending with one. The folder comes from a pack,
    // so it must be a safe relative path (FileUtils::IsSafeRelativePath, a trailing '/' allowed); anything
    // else (an absolute path, a '..' component, a URL) is refused with a warning and the folder kept. Empty
    // clears it.
    bool SetDataFolder(const String& folder);
    const String& GetDataFolder() const { return m_dataFolder; }

    // --- Chunks (Terrain_Editing.cpp) ---
    // Appends a chunk without flags nor samples, of the box (-16, -16, -16) to (16, 16, 16), with a new
    // shape-and-collider object at the origin: its index, or 0xFFFFFFFF and false when memory runs out.
    bool AddChunk(uint32_t& index);
    // Destroys the chunk and closes the gap; every layer drops the chunk (with its mask) and lowers the chunk
    // indices above it by one. The frame's draw records and visible chunks are emptied.
    void RemoveChunk(uint32_t chunkIndex);
    // Last first.
    void RemoveAllChunks();
    void SetChunkBounds(uint32_t chunkIndex, const Box& bounds);
    // The chunk object's global translation.
    void SetChunkTranslation(uint32_t chunkIndex, const Vector3& translation);
    void SetChunkMesh(uint32_t chunkIndex, GFXMesh* mesh);
    // A texture name that replaces a non-empty one first drops that file from the FileManager.
    void SetChunkFileName0(uint32_t chunkIndex, const String& name);
    void SetChunkFileName1(uint32_t chunkIndex, const String& name);
    void SetChunkFileName2(uint32_t chunkIndex, const String& name);
    // Set or clear a pending-change bit of the chunk; a texture name's mark also drops the named file from the
    // FileManager. Marking (true) lets the chunk tree apply every pending change at once; the tree clears the
    // bits with false once applied.
    void SetChunkGeometryChanged(uint32_t chunkIndex, bool changed);
    void SetChunkFileName0Changed(uint32_t chunkIndex, bool changed);
    void SetChunkFileName1Changed(uint32_t chunkIndex, bool changed);
    void SetChunkFileName2Changed(uint32_t chunkIndex, bool changed);
    const Array<TerrainChunk*, kMemoryTagTerrain>& GetChunks() const { return m_chunks; }
    uint32_t GetChunkCount() const { return m_chunks.GetCount(); }
    TerrainChunk* GetChunk(uint32_t index) const { return index < m_chunks.GetCount() ? m_chunks[index] : nullptr; }

    // --- Queries (Terrain_Queries.cpp) ---
    // The chunk tree's interpolated height and normal at world x and z; false outside the bounds (bounds
    // included) or for a point that is not finite. Any thread, while the terrain stays as it is.
    bool GetHeight(float x, float z, float& height) const;
    bool GetNormal(float x, float z, Vector3& normal) const;
    bool GetHeightAndNormal(float x, float z, float& height, Vector3& normal) const;
    // The grid chunk whose box holds the point (with ignoreHeight at any height); a point on the far X or Z
    // edge finds the last column or row.
    bool FindChunkAtPoint(uint32_t& index, const Vector3& point, bool ignoreHeight) const;
    // The chunk whose object lies nearest to the point (the first wins ties); false without chunks.
    bool FindNearestChunk(uint32_t& index, const Vector3& point) const;
    // Appends count points on the circle, each at the terrain's height when inside, else at the centre's;
    // false, appending nothing, for fewer than 3.
    bool SampleCircle(const Vector3& centre, float radius, uint32_t count, Array<Vector3>& points) const;
    // Tests the segment against the meshes of the nodes drawn by the last update; the nearest distance from
    // the start when hit.
    bool IntersectSegment(const Ray& segment, float* distance) const;

    // --- Bounds and grid ---
    // Bounds and grid counts from the chunk boxes (edges within 0.5 count once); zero without chunks.
    void UpdateBounds();
    // The chunk's box takes the Y range of its samples; the bounds follow when they must.
    void UpdateChunkHeightRange(uint32_t chunkIndex);
    // UpdateBounds, then the chunk tree built anew from the chunks.
    void RebuildTree();
    // Neighbours of a chunk in the grid; false, the output untouched, at the grid's edge.
    bool GetNextColumnChunk(uint32_t index, uint32_t& neighbour) const;
    bool GetPreviousColumnChunk(uint32_t index, uint32_t& neighbour) const;
    bool GetNextRowChunk(uint32_t index, uint32_t& neighbour) const;
    bool GetPreviousRowChunk(uint32_t index, uint32_t& neighbour) const;
    bool GetNextRowNextColumnChunk(uint32_t index, uint32_t& neighbour) const;
    bool GetNextRowPreviousColumnChunk(uint32_t index, uint32_t& neighbour) const;
    bool GetPreviousRowNextColumnChunk(uint32_t index, uint32_t& neighbour) const;
    bool GetPreviousRowPreviousColumnChunk(uint32_t index, uint32_t& neighbour) const;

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

    // --- Layers (Terrain_Editing.cpp but for the getters) ---
    // Appends a layer with its defaults; false, with index 0xFFFFFFFF, when memory runs out.
    bool AddVegetationLayer(uint32_t& index);
    bool AddMaterialLayer(uint32_t& index);
    bool AddHeightLayer(uint32_t& index);
    bool AddCurveLayer(uint32_t& index);

    // Chunk membership. Adding needs both indices in range; an added chunk gets an empty mask in the layer.
    // The height layer answers true for a chunk listed already (and whether the mask was added otherwise); the
    // material and vegetation layers answer false, changing nothing, for a chunk that has the layer already,
    // and add the layer's key to the chunk's table (a vegetation entry without instances). Removing drops the
    // chunk's key (a vegetation entry with its instances) when the chunk exists, then the chunk and its mask
    // from the layer.
    bool AddChunkToHeightLayer(uint32_t chunkIndex, uint32_t layerIndex);
    void RemoveChunkFromHeightLayer(uint32_t chunkIndex, uint32_t layerIndex);
    // Empties the layer's chunks and masks, keeping their storage.
    void ClearHeightLayerChunks(uint32_t layerIndex);
    bool AddChunkToMaterialLayer(uint32_t chunkIndex, uint32_t layerIndex);
    void RemoveChunkFromMaterialLayer(uint32_t chunkIndex, uint32_t layerIndex);
    bool AddChunkToVegetationLayer(uint32_t chunkIndex, uint32_t layerIndex);
    void RemoveChunkFromVegetationLayer(uint32_t chunkIndex, uint32_t layerIndex);

    // Height layers. Removal releases the layer's height maps and closes the gap.
    void RemoveHeightLayer(uint32_t layerIndex);
    void RemoveAllHeightLayers();
    // Slot 0 or 1; the layer holds one reference on the map (null drops it).
    void SetHeightLayerHeightMap(uint32_t layerIndex, uint32_t slot, TerrainHeightMap* map);
    void SetHeightLayerMode1(uint32_t layerIndex, uint8_t mode);
    void SetHeightLayerMode2(uint32_t layerIndex, uint8_t mode);
    void SetHeightLayerWeight(uint32_t layerIndex, float value);
    void SetHeightLayerBlend(uint32_t layerIndex, float value);
    void SetHeightLayerRangeAMin(uint32_t layerIndex, float value);
    void SetHeightLayerRangeAMax(uint32_t layerIndex, float value);
    void SetHeightLayerRangeBMin(uint32_t layerIndex, float value);
    void SetHeightLayerRangeBMax(uint32_t layerIndex, float value);
    // Parameter 0 to 7.
    void SetHeightLayerParameter(uint32_t layerIndex, uint8_t parameter, float value);

    // Material layers. Removal takes the layer's key out of the chunks and lowers the keys above it by one;
    // it answers the new layer count (the old one when the index is out of range). A swap exchanges the two
    // records and the two keys in every chunk.
    uint32_t RemoveMaterialLayer(uint32_t layerIndex);
    void RemoveAllMaterialLayers();
    void SwapMaterialLayers(uint32_t first, uint32_t second);
    void SetMaterialLayerOption(uint32_t layerIndex, uint8_t option);
    void SetMaterialLayerColor(uint32_t layerIndex, uint32_t color);
    void SetMaterialLayerVectorA(uint32_t layerIndex, const Vector2& value);
    void SetMaterialLayerVectorB(uint32_t layerIndex, const Vector2& value);
    void SetMaterialLayerValue(uint32_t layerIndex, float value);
    void SetMaterialLayerRangeA(uint32_t layerIndex, float a, float b, float c, float d);
    void SetMaterialLayerRangeB(uint32_t layerIndex, float a, float b, float c, float d);
    // Stored as 16 bits.
    void SetMaterialLayerCount(uint32_t layerIndex, uint32_t count);
    void SetMaterialLayerFlag4(uint32_t layerIndex, bool on);
    void SetMaterialLayerFlag8(uint32_t layerIndex, bool on);
    void SetMaterialLayerResourceName0(uint32_t layerIndex, const String& name);
    void SetMaterialLayerResourceName1(uint32_t layerIndex, const String& name);
    void SetMaterialLayerName(uint32_t layerIndex, const String& name);

    // Vegetation layers. Removal frees the chunks' entries of the layer and moves the entries of the layers
    // above it down one key with their instances. A swap exchanges the chunks' instances of the two layers and
    // the two records, and empties both layers' visible instances (a layer swapped with itself only that).
    void RemoveVegetationLayer(uint32_t layerIndex);
    void RemoveAllVegetationLayers();
    void SwapVegetationLayers(uint32_t first, uint32_t second);
    void SetVegetationLayerKind(uint32_t layerIndex, uint8_t kind);
    // The layer holds one reference on the texture or the model (null drops it).
    void SetVegetationLayerTexture(uint32_t layerIndex, GFXTexture* texture);
    void SetVegetationLayerModel(uint32_t layerIndex, ObjectModel* model);
    void SetVegetationLayerColor(uint32_t layerIndex, uint32_t color);
    void SetVegetationLayerSize(uint32_t layerIndex, const Vector2& size);
    void SetVegetationLayerVisibleDistance(uint32_t layerIndex, float value);
    void SetVegetationLayerAlphaReference(uint32_t layerIndex, float value);
    void SetVegetationLayerSwayAmplitude(uint32_t layerIndex, float value);
    void SetVegetationLayerSwaySpeed(uint32_t layerIndex, float value);
    void SetVegetationLayerParameterA(uint32_t layerIndex, float value);
    void SetVegetationLayerParameterB(uint32_t layerIndex, float value);
    void SetVegetationLayerParameterC(uint32_t layerIndex, float value);
    void SetVegetationLayerParameterD(uint32_t layerIndex, float value);
    void SetVegetationLayerParameterE(uint32_t layerIndex, float value);
    void SetVegetationLayerRangeA(uint32_t layerIndex, float a, float b, float c, float d);
    void SetVegetationLayerRangeB(uint32_t layerIndex, float a, float b, float c, float d);

    // Vegetation instances of a chunk's entry for a layer. Adding answers false when the chunk is out of range
    // or has no entry for the layer; the position is relative to the chunk object, the axes are stored as
    // bytes (each component times 127, kept to -127..127) and the size (1 and above: full, not finite: none)
    // replaces the colour's alpha byte.
    bool AddVegetationInstance(uint32_t chunkIndex, uint32_t layerIndex, const Vector3& position,
                               const Vector3& axisX, const Vector3& axisY, const Vector3& axisZ, float size,
                               uint32_t color);
    void ClearVegetationInstances(uint32_t chunkIndex, uint32_t layerIndex);

    // Curve layers and their curves. A new curve is Catmull-Rom. The point operations answer false for an
    // index out of range (and when a point cannot be stored).
    void RemoveCurveLayer(uint32_t layerIndex);
    void RemoveAllCurveLayers();
    void SwapCurveLayers(uint32_t first, uint32_t second);
    void SetCurveLayerValueB(uint32_t layerIndex, float value);
    void SetCurveLayerValueC(uint32_t layerIndex, float value);
    void SetCurveLayerName(uint32_t layerIndex, const String& name);
    bool AddCurve(uint32_t layerIndex, uint32_t& curveIndex);
    void RemoveCurve(uint32_t layerIndex, uint32_t curveIndex);
    bool AddCurvePoint(uint32_t layerIndex, uint32_t curveIndex, const Vector3& point);
    bool SetCurvePoint(uint32_t layerIndex, uint32_t curveIndex, uint32_t pointIndex, const Vector3& point);
    void RemoveCurvePoint(uint32_t layerIndex, uint32_t curveIndex, uint32_t pointIndex);
    // The point nearest to `point` on the curves of two points or more of the pickable curve layers, sampled
    // every `step` of their length (at least one sample per span) and refined around the best sample down to
    // about half a step; with ignoreHeight the distance leaves out Y. False, with layer and curve -1 and the
    // nearest point at the largest float, when there is none or the step is not a finite value above 0.
    bool FindNearestCurvePoint(const Vector3& point, int32_t& layerIndex, int32_t& curveIndex, Vector3& nearest,
                               float step, bool ignoreHeight);

    // The four corners of the quad of the size around the centre on the ground, written into `corners`
    // (emptied first): positions and tags only. The centre's and size's first components lie along Z, their
    // second along X.
    static void BuildQuadCorners(const Vector2& centre, const Vector2& size, Array<QuadCorner>& corners);
    uint32_t GetHeightLayerCount() const { return m_heightLayers.GetCount(); }
    TerrainHeightLayer* GetHeightLayer(uint32_t index) const {
        return index < m_heightLayers.GetCount() ? m_heightLayers[index] : nullptr;
    }
    uint32_t GetCurveLayerCount() const { return m_curveLayers.GetCount(); }
    TerrainCurveLayer* GetCurveLayer(uint32_t index) const {
        return index < m_curveLayers.GetCount() ? m_curveLayers[index] : nullptr;
    }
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
    // Destroys the chunks, last first, without touching the layers.
    void DestroyChunks();
    // Every layer's side of removing chunk `chunkIndex`.
    void DropChunkFromLayers(uint32_t chunkIndex);
    // The tree applies the pending chunk changes after a mark.
    void ApplyChunkMark(uint32_t chunkIndex, uint32_t bit, bool changed, const String* fileName);

    Scene* m_scene;
    uint32_t m_flags;
    uint8_t m_textureFilteringMode;
    Box m_boundingBox;
    StoredSettings m_stored;
    String m_dataFolder;
    Array<TerrainChunk*, kMemoryTagTerrain> m_chunks;
    Array<TerrainVegetationLayer*, kMemoryTagTerrain> m_vegetationLayers;
    Array<TerrainMaterialLayer*, kMemoryTagTerrain> m_materialLayers;
    Array<TerrainHeightLayer*, kMemoryTagTerrain> m_heightLayers;
    Array<TerrainCurveLayer*, kMemoryTagTerrain> m_curveLayers;
    Array<TerrainVisibleChunk, kMemoryTagTerrain> m_visibleChunks;
    Array<ChunkDrawRecord, kMemoryTagTerrain> m_chunkDrawRecords;
    Array<Object*, kMemoryTagTerrain> m_placedObjects;
    uint32_t m_chunkCountX;
    uint32_t m_chunkCountZ;
    float m_lodSwitchThreshold;
    TerrainChunkTree m_chunkTree;
};

}  // namespace EngineCore
}  // namespace Nalvora
