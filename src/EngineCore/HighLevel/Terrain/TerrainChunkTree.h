// The quadtree forest laid over a terrain's grid of chunks: built from the chunks or read from the terrain data,
// it answers height and normal queries, builds the node meshes with skirts, streams the node textures and picks
// every frame the nodes to draw.
//
// Each leaf stands for one chunk and holds a reference on the chunk's object; each interior node stands for the
// square block of chunks below it and owns a shape object of its own that carries its coarse mesh. The four
// children of a node take consecutive indices, all after their parent's.
//
// Memory contract: the nodes (one Memory::Alloc each), the node, root and draw-record arrays, the camera arrays,
// the texture table and both rings (92 entries, allocated by the constructor) live under kMemoryTagTerrain. The
// draw records and camera arrays keep their storage between updates, so a warm update allocates nothing. Each
// mesh ring entry holds one reference on its mesh, each texture ring entry one on its texture, each node slot
// one on its texture; the texture table holds none. Main thread only.
#pragma once

#include <cstdint>

#include "EngineCore/HighLevel/Terrain/TerrainChunk.h"
#include "EngineCore/LowLevel/Core/Base/Array.h"
#include "EngineCore/LowLevel/Core/Base/Queue.h"
#include "EngineCore/LowLevel/Core/Math/Frustum.h"
#include "EngineCore/LowLevel/Core/Math/MathTypes.h"
#include "EngineCore/LowLevel/Core/Text/HashTable.h"
#include "EngineCore/LowLevel/Core/Text/String.h"

namespace Nalvora {
namespace EngineCore {

class File;
class GFXMaterial;
class GFXMesh;
class GFXTexture;
class Object;
class Terrain;

class TerrainChunkTree {
public:
    // Node flag bits: the mesh must be (re)built; texture k is missing (kFlagTextureMissing << k: no further
    // attempt); the file of texture k is being preloaded (kFlagTexturePreloading << k).
    static constexpr uint32_t kFlagMeshDirty = 0x02;
    static constexpr uint32_t kFlagTextureMissing = 0x04;
    static constexpr uint32_t kFlagTexturePreloading = 0x20;
    static constexpr uint32_t kFlagsMissing = 0x1C;
    static constexpr uint32_t kTextureSlotCount = 3;
    // Room of the mesh and texture rings.
    static constexpr uint32_t kRingCapacity = 92;
    // The finest mesh whose vertices, skirts included, 2-byte indices still reach.
    static constexpr uint32_t kMaxMeshResolution = 253;
    // Trees read from data deeper than this are refused (no grid of 16-bit chunk counts needs more levels).
    static constexpr uint32_t kMaxDepth = 32;

    struct Node {
        int32_t Parent = -1;
        int32_t Children[4] = {-1, -1, -1, -1};
        // The chunk of a leaf (column + row x ChunkCountX); -1 for an interior node.
        int32_t ChunkIndex = -1;
        uint32_t Flags = kFlagMeshDirty;
        // The chunk's box for a leaf, the union of the children's for an interior node.
        Box Bounds;
        // 0 for a leaf; 1 + the depth of child 0 otherwise.
        uint8_t Depth = 0;
        // A leaf's chunk object, or the interior node's own shape object; one reference either way.
        ::Nalvora::EngineCore::Object* Object = nullptr;
        String TextureNames[kTextureSlotCount];
        GFXTexture* Textures[kTextureSlotCount] = {nullptr, nullptr, nullptr};
        // Content key each texture is shared under in TextureInfos, or 0.
        uint32_t TextureKeys[kTextureSlotCount] = {0, 0, 0};

        bool IsLeaf() const { return Children[0] < 0; }
    };

    // One node to draw with the textures it draws with (its own or an ancestor's, not counted) and the offset
    // and scale of its texture coordinates (first along Z, then along X).
    struct DrawRecord {
        uint32_t NodeIndex = 0;
        float DistanceSq = 0.0f;
        bool Visible = false;
        GFXTexture* Textures[kTextureSlotCount] = {nullptr, nullptr, nullptr};
        Vector2 TexCoordOffset = Vector2(0.0f, 0.0f);
        Vector2 TexCoordScale = Vector2(1.0f, 1.0f);
    };

    // A texture shared by the node slots whose files have the same stored content.
    struct TextureInfo {
        GFXTexture* Texture = nullptr;
        uint32_t UseCount = 0;
    };

    struct CachedMesh {
        uint32_t NodeIndex;
        GFXMesh* Mesh;
    };

    TerrainChunkTree();
    // Clear, then the material goes.
    ~TerrainChunkTree();
    TerrainChunkTree(const TerrainChunkTree&) = delete;
    TerrainChunkTree& operator=(const TerrainChunkTree&) = delete;

    // --- Construction and the stored section (TerrainChunkTree.cpp) ---
    // Releases every node with its object and textures, the rings and a pending preload; the roots stay listed.
    void Clear();
    // Builds the quadtree over the terrain's chunk grid and logs "Terrain quadtree built : %d nodes (total depth
    // : %d)"; false, the tree left empty, for a null terrain or one without chunks. Any tree held is cleared.
    bool Build(Terrain* terrain);
    // Reads the tree section of the given terrain data version. The records are checked first (indices in range,
    // every child after its parent and reached once, four children or none, leaves naming existing chunks); a
    // tree that fails, or a section cut short, is dropped with one warning and built from the chunks instead.
    // The roots get their meshes and textures at once. True.
    bool Load(File& file, uint8_t version, Terrain* terrain);
    // Writes the section, interior boxes recomputed first. True.
    bool Save(File& file);
    // Takes the other tree's nodes (new shape objects for interior nodes, this terrain's chunk objects for
    // leaves); textures and meshes start empty. True.
    bool CopyFrom(const TerrainChunkTree& other);

    // --- Queries ---
    // The height and normal at world x and z from the chunk under the point (kept to the grid): with interpolate
    // the bilinear values, otherwise the nearest sample below (the normal then in byte units / 127, not
    // normalised). No allocation.
    float GetHeightAt(float x, float z, bool interpolate) const;
    Vector3 GetNormalAt(float x, float z, bool interpolate) const;
    // Both at once, the chunk and the point's place in it found once: the same values as the two calls above.
    // Inline: the node meshes ask it for every vertex.
    void GetHeightAndNormalAt(float x, float z, bool interpolate, float& height, Vector3& normal) const {
        float fi = 0.0f;
        float fj = 0.0f;
        const TerrainChunkHeightGrid* grid = LocateChunkPoint(x, z, fi, fj);
        if (grid == nullptr) {
            height = 0.0f;
            normal = interpolate ? Vector3(0.0f, 1.0f, 0.0f) : Vector3(0.0f, 0.0f, 0.0f);
        } else if (interpolate) {
            height = grid->GetHeightAt(fi, fj);
            normal = grid->GetNormalAt(fi, fj);
        } else {
            const TerrainHeightSample& sample = NearestSample(*grid, fi, fj);
            height = sample.Height;
            normal = SampleNormal(sample);
        }
    }

    // --- Upkeep ---
    // Consumes the chunks' pending change bits: a changed chunk marks its leaf and ancestors for a new mesh or
    // drops their textures of the changed slot, and empties the rings.
    void RefreshFromChunks();
    // Places every node's object in the scene's sectors by the node's box.
    void UpdateSectors();
    // Detaches the meshes and drops the textures of the node and every node below it (each marked for a new
    // mesh).
    void ReleaseSubtree(uint32_t node);
    // The first node of the chunk: its mesh built again now, or detached and marked.
    void InvalidateChunkNode(uint32_t chunkIndex, bool rebuildNow);
    // Resets the node to a fresh one, names kept.
    void ResetNode(uint32_t node);
    void ComputeDepths();
    void ComputeBounds();

    // --- Node meshes (TerrainChunkTree_Mesh.cpp) ---
    // Builds and attaches the node's mesh when it is marked (from the ring when the node's mesh is still there).
    // True.
    bool BuildNodeMesh(uint32_t node);
    // Keeps a reference on the mesh in the ring, pushing the oldest out when full.
    void CacheMesh(uint32_t node, GFXMesh* mesh);
    // The ring's mesh of the node (no reference added), or null.
    GFXMesh* FindCachedMesh(uint32_t node) const;
    void InvalidateNodeMesh(uint32_t node);

    // --- Node textures (TerrainChunkTree_Textures.cpp) ---
    GFXTexture* FindTexture(uint32_t key) const;
    void AddTextureInfo(uint32_t key, GFXTexture* texture);
    void ReleaseTextureInfo(uint32_t key);
    // Keeps a reference on the texture in the ring unless already there.
    void KeepRecentTexture(GFXTexture* texture);
    // Empties both rings, releasing their references.
    void ReleaseCaches();
    // Cancels the slot's pending preload and drops its texture.
    void ReleaseNodeTexture(uint32_t node, uint32_t slot);
    // A new name for the slot: its texture goes and its missing bit clears.
    void SetNodeTextureName(uint32_t node, uint32_t slot, const String& name);
    // Drops the textures of the nodes that carry none of their own at the current quality, or miss one.
    void ApplyTexturesQuality();
    // Whether the node carries textures of its own at the current quality.
    bool HasOwnTextures(const Node& node) const;
    // Tries to obtain one texture of the node: a root's at once, other nodes' in the background through the
    // FileManager or the client cache. True when a texture arrived in this call.
    bool StreamNodeTextures(uint32_t node);

    // --- Selection (TerrainChunkTree_Selection.cpp) ---
    // The per-frame cut for the cameras: fills VisibleNodes (visible first, nearest first), builds the missing
    // meshes of the drawn nodes, lends ancestors' textures to nodes still waiting, streams at most one texture
    // per TextureLoadInterval updates and sets Status. Nothing without terrain or cameras.
    void Update(const Array<Object*>& cameras);
    bool SelectNodes(uint32_t node, const Array<Object*>& cameras);
    static int CompareDrawRecords(const void* a, const void* b);
    // The fallback walk of one record: fills it from the first complete ancestor and answers the node to stream,
    // or -1.
    int32_t ComputeTextureFallback(uint32_t recordIndex);

    // --- State ---
    Terrain* GetTerrain() const { return m_terrain; }
    void SetTerrain(Terrain* terrain);
    const Box& GetBounds() const { return m_bounds; }
    uint32_t GetChunkCountX() const { return m_chunkCountX; }
    uint32_t GetChunkCountZ() const { return m_chunkCountZ; }
    float GetChunkSize() const { return m_chunkSize; }
    uint32_t GetNodeCount() const { return m_nodes.GetCount(); }
    Node& GetNode(uint32_t index) { return *m_nodes[index]; }
    const Node& GetNode(uint32_t index) const { return *m_nodes[index]; }
    const Array<uint32_t, kMemoryTagTerrain>& GetRootNodes() const { return m_rootNodes; }
    uint8_t GetLevelCount() const { return m_levelCount; }
    const Array<DrawRecord, kMemoryTagTerrain>& GetVisibleNodes() const { return m_visibleNodes; }
    const IntegerHashTable<TextureInfo, kMemoryTagTerrain>& GetTextureInfos() const { return m_textureInfos; }
    uint32_t GetRecentTextureCount() const { return m_recentTextures.GetCount(); }
    uint32_t GetCachedMeshCount() const { return m_meshCache.GetCount(); }
    float GetStatus() const { return m_status; }
    float GetLODSwitchThreshold() const { return m_lodSwitchThreshold; }
    void SetLODSwitchThreshold(float threshold) { m_lodSwitchThreshold = threshold; }
    uint8_t GetTexturesQuality() const { return m_texturesQuality; }
    // Quality levels above 4 count as 4.
    void SetTexturesQuality(uint8_t quality) { m_texturesQuality = quality > 4 ? 4 : quality; }
    uint32_t GetTextureLoadInterval() const { return m_textureLoadInterval; }
    void SetTextureLoadInterval(uint32_t interval) { m_textureLoadInterval = interval; }
    const String& GetLoadFolder() const { return m_loadFolder; }
    void SetLoadFolder(const String& folder) { m_loadFolder = folder; }
    const String& GetTextureSource() const { return m_textureSource; }
    void SetTextureSource(const String& source) { m_textureSource = source; }
    const String& GetPendingCacheFile() const { return m_pendingCacheFile; }
    const String& GetPendingTextureName() const { return m_pendingTextureName; }
    const String& GetPendingTexturePath() const { return m_pendingTexturePath; }
    GFXMaterial* GetMaterial() const { return m_material; }

private:
    // A fresh node appended to Nodes; its index, or -1 when memory runs out.
    int32_t AppendNode();
    void FreeNode(Node* node);
    void Split(uint32_t node, uint32_t r0, uint32_t r1, uint32_t c0, uint32_t c1);
    // Takes the terrain's bounds, grid, chunk size and threshold.
    void TakeTerrainSettings(Terrain* terrain);
    // The bounds the queries place points in; their reciprocals follow when the box changed.
    void SetBounds(const Box& bounds);
    // The reciprocals of the extents and the chunk size the queries multiply by.
    void ComputeQueryScales();
    // Places an interior node's new shape object at its box's centre in X and Z.
    bool CreateNodeObject(Node& node);
    // Reciprocals of the X extent, the Z extent and the chunk size, which the queries multiply by.
    template <typename T>
    struct Inverses {
        T Width;
        T Depth;
        T ChunkSize;
    };
    // numerator / d as a float, given 1 / d. In float when d is a power of two: 1 / d is then exact, and so is
    // the product. In double otherwise: the product lies within 2^-52 of the true quotient, and a quotient of
    // two floats lies at least 2^-49 away from any halfway point between floats, so both round to the same
    // float. Infinities and NaN come out as the division gives them.
    static float Quotient(float numerator, float inverse) { return numerator * inverse; }
    static float Quotient(float numerator, double inverse) {
        return static_cast<float>(static_cast<double>(numerator) * inverse);
    }
    const Inverses<float>& InversesOf(float) const { return m_exactInverses; }
    const Inverses<double>& InversesOf(double) const { return m_inverses; }
    // The cell of a fraction over count cells, kept to the grid (NaN and negatives give 0).
    static uint32_t CellOf(float fraction, uint32_t count) {
        const float cell = fraction * static_cast<float>(count);
        if (!(cell >= 0.0f)) return 0;
        return cell >= static_cast<float>(count) ? count - 1 : static_cast<uint32_t>(cell);
    }
    // Keeps a fraction to [0, 1]; NaN becomes 0.
    static float ClampFraction(float f) { return f >= 0.0f ? (f <= 1.0f ? f : 1.0f) : 0.0f; }
    // The height grid of the chunk under (x, z), kept to the grid, with the point's fractions inside it (i along
    // Z, j along X); null without terrain, chunk or samples. fx = (x - min X) / X extent and the fractions
    // (local - ChunkSize x cell) / ChunkSize, each division taken as a product with a stored reciprocal.
    const TerrainChunkHeightGrid* LocateChunkPoint(float x, float z, float& fi, float& fj) const {
        return m_hasExactInverses ? LocateChunkPointWith<float>(x, z, fi, fj)
                                  : LocateChunkPointWith<double>(x, z, fi, fj);
    }
    template <typename T>
    const TerrainChunkHeightGrid* LocateChunkPointWith(float x, float z, float& fi, float& fj) const {
        if (m_chunks == nullptr || m_chunkCountX == 0 || m_chunkCountZ == 0) return nullptr;
        const Inverses<T>& inverses = InversesOf(T());
        const float localX = x - m_bounds.min.x;
        const float localZ = z - m_bounds.min.z;
        const uint32_t cx = CellOf(Quotient(localX, inverses.Width), m_chunkCountX);
        const uint32_t cz = CellOf(Quotient(localZ, inverses.Depth), m_chunkCountZ);
        const uint32_t index = cx + cz * m_chunkCountX;
        if (index >= m_chunks->GetCount()) return nullptr;
        const TerrainChunk* chunk = (*m_chunks)[index];
        if (chunk == nullptr) return nullptr;
        // A grid holds exactly Size x Size samples, none when its size is 0.
        const TerrainChunkHeightGrid& grid = chunk->GetGeometry();
        if (grid.GetSize() == 0) return nullptr;
        fi = ClampFraction(Quotient(localZ - m_chunkSize * static_cast<float>(cz), inverses.ChunkSize));
        fj = ClampFraction(Quotient(localX - m_chunkSize * static_cast<float>(cx), inverses.ChunkSize));
        return &grid;
    }
    // The sample below the fractions, as the meshes read it.
    static const TerrainHeightSample& NearestSample(const TerrainChunkHeightGrid& grid, float fi, float fj) {
        const float last = static_cast<float>(grid.GetSize() - 1);
        return grid.GetSample(static_cast<uint8_t>(fi * last), static_cast<uint8_t>(fj * last));
    }
    // A sample's normal in byte units / 127, not normalised.
    static Vector3 SampleNormal(const TerrainHeightSample& sample) {
        constexpr float kByteScale = 0.007874016f;
        return Vector3(sample.NormalX * kByteScale, sample.NormalY * kByteScale, sample.NormalZ * kByteScale);
    }
    // Whether the loaded records form a tree the rest of the code may walk.
    bool AreNodesValid() const;
    void LogBuilt() const;
    void DetachNodeMesh(Node& node);
    // The slot's file path under the data root with LoadFolder on the load-folder stack (pushed by the caller).
    String MakeTexturePath(const String& name) const;
    bool IsSafeTextureName(const String& name) const;
    bool StreamFromFileManager(uint32_t nodeIndex, uint32_t slot);
    bool StreamFromCache(uint32_t nodeIndex, uint32_t slot);
    bool LoadCachedTexture(Node& node, uint32_t slot);
    void AppendDrawRecord(uint32_t node);
    void EnsureMaterial();

    Terrain* m_terrain;
    // The terrain's chunk table, which lives as long as the terrain.
    const Array<TerrainChunk*, kMemoryTagTerrain>* m_chunks;
    Box m_bounds;
    uint32_t m_chunkCountX;
    uint32_t m_chunkCountZ;
    // Edge of one chunk in world units (X extent / ChunkCountX), used along X and Z.
    float m_chunkSize;
    // The reciprocals in double, and in float when all three divisors are powers of two: either way a product
    // rounds to the very float the division gives, so the queries multiply instead of dividing and still pick
    // the same chunk and sample at every border.
    Inverses<double> m_inverses;
    Inverses<float> m_exactInverses;
    bool m_hasExactInverses;
    Array<uint32_t, kMemoryTagTerrain> m_rootNodes;
    Array<Node*, kMemoryTagTerrain> m_nodes;
    Array<DrawRecord, kMemoryTagTerrain> m_visibleNodes;
    IntegerHashTable<TextureInfo, kMemoryTagTerrain> m_textureInfos;
    Queue<GFXTexture*, kMemoryTagTerrain> m_recentTextures;
    Queue<CachedMesh, kMemoryTagTerrain> m_meshCache;
    uint32_t m_textureLoadInterval;
    uint32_t m_framesSinceTextureLoad;
    Array<Vector3, kMemoryTagTerrain> m_cameraPositions;
    Array<Frustum, kMemoryTagTerrain> m_cameraFrustums;
    Array<float, kMemoryTagTerrain> m_cameraFactors;
    float m_status;
    float m_lodSwitchThreshold;
    String m_pendingCacheFile;
    String m_pendingTextureName;
    String m_pendingTexturePath;
    GFXMaterial* m_material;
    uint8_t m_texturesQuality;
    uint8_t m_levelCount;
    String m_loadFolder;
    String m_textureSource;
    String m_textureExtension;
};

}  // namespace EngineCore
}  // namespace Nalvora
