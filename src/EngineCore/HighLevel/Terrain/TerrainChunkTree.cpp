// The chunk tree's construction from the chunk grid, its stored section, queries, refresh and sectors.
#include "EngineCore/HighLevel/Terrain/TerrainChunkTree.h"

#include <cmath>
#include <new>

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneSectorManager.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Files/File.h"
#include "EngineCore/LowLevel/Core/Files/FileManager.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Builds and maintains a four-way tree over a terrain's chunk grid, where a leaf stands for one
// chunk and an inner node for the union of its children. Build splits the grid recursively; Load
// reads stored nodes, checks them and falls back to Build when they do not hold up. Nodes refer to
// one another by index into m_nodes, with children after their parents, and the bottom-up passes
// for depths and boxes rely on that order. Leaves take object, box and texture names from their
// chunks, and RefreshFromChunks later carries chunk changes to the leaves and their ancestors.
constexpr uint32_t kNoIndex = 0xFFFFFFFFu;
// The smallest stored node record: parent, chunk index and flags.
constexpr uint32_t kLeafRecordSize = 12;

// std::fmin and std::fmax return the other operand when one is NaN, so a NaN bound in one box does
// not spread into the union.
Box UniteBoxes(const Box& a, const Box& b) {
    return Box(Vector3(std::fmin(a.min.x, b.min.x), std::fmin(a.min.y, b.min.y), std::fmin(a.min.z, b.min.z)),
               Vector3(std::fmax(a.max.x, b.max.x), std::fmax(a.max.y, b.max.y), std::fmax(a.max.z, b.max.z)));
}

// Whether 1 / d is a float without rounding: d a power of two whose reciprocal is a normal float.
bool IsExactlyInvertible(float d) {
    // The limits keep the reciprocal a normal float, and the negated test also rejects 0 and NaN.
    // std::frexp then yields 0.5 for powers of two alone: 64 is 0.5 * 2^7 and passes, 100 is
    // 0.78125 * 2^7 and does not.
    if (!(d >= 1.2e-38f && d <= 8.5e37f)) return false;
    int exponent = 0;
    return std::frexp(d, &exponent) == 0.5f;
}

}  // namespace

TerrainChunkTree::TerrainChunkTree()
    : m_terrain(nullptr),
      m_chunks(nullptr),
      m_chunkCountX(0),
      m_chunkCountZ(0),
      m_chunkSize(0.0f),
      m_inverses{0.0, 0.0, 0.0},
      m_exactInverses{0.0f, 0.0f, 0.0f},
      m_hasExactInverses(false),
      m_recentTextures(kRingCapacity),
      m_meshCache(kRingCapacity),
      m_textureLoadInterval(1),
      m_framesSinceTextureLoad(0),
      m_status(1.0f),
      m_lodSwitchThreshold(0.5f),
      m_material(nullptr),
      m_texturesQuality(0),
      m_levelCount(0),
      m_textureExtension(".dds") {}

// The material is released here and not in Clear, because Clear also runs at the start of Build,
// Load and CopyFrom, where the material has to survive.
TerrainChunkTree::~TerrainChunkTree() {
    Clear();
    if (m_material != nullptr) m_material->Release();
}

// Nodes live on the heap and m_nodes holds pointers to them, so a Node reference stays valid while
// the array grows. Gives -1 when memory runs out, after freeing a node that could not be listed.
int32_t TerrainChunkTree::AppendNode() {
    Node* node = Memory::New<Node>(kMemoryTagTerrain);
    if (node == nullptr) return -1;
    const uint32_t index = m_nodes.Add(node);
    if (index == Array<Node*, kMemoryTagTerrain>::kInvalidIndex) {
        FreeNode(node);
        return -1;
    }
    return static_cast<int32_t>(index);
}

void TerrainChunkTree::FreeNode(Node* node) {
    Memory::Delete(kMemoryTagTerrain, node);
}

// Leaves m_rootNodes alone, so Build, Load and CopyFrom empty it themselves before they add new
// roots.
void TerrainChunkTree::Clear() {
    ReleaseCaches();
    if (!m_pendingTexturePath.IsEmpty()) {
        if (FileManager* files = Kernel::GetInstance()->GetFileManager()) {
            files->CancelPreload(m_pendingTexturePath);
            files->UnloadFile(m_pendingTexturePath);
        }
        m_pendingTexturePath.Empty();
        m_pendingTextureName.Empty();
    }
    // References are dropped in a pass of their own before any node is freed, since
    // ReleaseNodeTexture is given an index and the nodes must still be in place.
    for (uint32_t i = 0; i < m_nodes.GetCount(); ++i) {
        Node* node = m_nodes[i];
        if (node->Object != nullptr) node->Object->Release();
        node->Object = nullptr;
        for (uint32_t slot = 0; slot < kTextureSlotCount; ++slot) ReleaseNodeTexture(i, slot);
    }
    for (Node* node : m_nodes) FreeNode(node);
    m_nodes.Clear();
    m_textureInfos.Clear();
    m_visibleNodes.RemoveAll(false);
}

void TerrainChunkTree::TakeTerrainSettings(Terrain* terrain) {
    m_bounds = terrain->GetBoundingBox();
    m_chunkCountX = terrain->GetChunkCountX();
    m_chunkCountZ = terrain->GetChunkCountZ();
    // A float: chunks narrower than one unit, or of sizes that do not divide evenly, keep their true edge.
    m_chunkSize = m_chunkCountX > 0 ? std::fabs(m_bounds.max.x - m_bounds.min.x) / static_cast<float>(m_chunkCountX)
                                    : 0.0f;
    m_lodSwitchThreshold = terrain->GetLODSwitchThreshold();
    // Comes last because it divides by the bounds and the chunk size set above.
    ComputeQueryScales();
}

// Keeps plain pointers without taking a reference, so the terrain has to outlive their use;
// m_chunks points into that same terrain and changes together with it.
void TerrainChunkTree::SetTerrain(Terrain* terrain) {
    m_terrain = terrain;
    m_chunks = terrain != nullptr ? &terrain->GetChunks() : nullptr;
}

void TerrainChunkTree::SetBounds(const Box& bounds) {
    if (bounds.min == m_bounds.min && bounds.max == m_bounds.max) return;
    m_bounds = bounds;
    ComputeQueryScales();
}

void TerrainChunkTree::ComputeQueryScales() {
    const float width = std::fabs(m_bounds.max.x - m_bounds.min.x);
    const float depth = std::fabs(m_bounds.max.z - m_bounds.min.z);
    // A zero extent gives an infinite reciprocal, as dividing by it would.
    m_inverses = Inverses<double>{1.0 / static_cast<double>(width), 1.0 / static_cast<double>(depth),
                                  1.0 / static_cast<double>(m_chunkSize)};
    // The float set is filled only when all three reciprocals are exact, since multiplying then
    // gives the same result as dividing. Sizes 1024, 1024 and 64 qualify; a chunk size of 100
    // alone switches the set off and leaves zeros that must not be used.
    m_hasExactInverses = IsExactlyInvertible(width) && IsExactlyInvertible(depth) && IsExactlyInvertible(m_chunkSize);
    m_exactInverses = m_hasExactInverses ? Inverses<float>{1.0f / width, 1.0f / depth, 1.0f / m_chunkSize}
                                         : Inverses<float>{0.0f, 0.0f, 0.0f};
}

// Places a new shape object at the centre of the node's box in X and Z, at height 0, so Bounds
// must be set before the call. It overwrites node.Object without releasing it, so the node must
// not hold one yet.
bool TerrainChunkTree::CreateNodeObject(Node& node) {
    ObjectFactory* factory = Kernel::GetInstance()->GetObjectFactory();
    node.Object = factory != nullptr ? factory->CreateObject(kTypeShape, 0) : nullptr;
    if (node.Object == nullptr) return false;
    Transform& transform = node.Object->GetTransform();
    transform.SetTranslation(Vector3((node.Bounds.min.x + node.Bounds.max.x) * 0.5f, 0.0f,
                                     (node.Bounds.min.z + node.Bounds.max.z) * 0.5f),
                             kGlobalSpace);
    transform.Update();
    node.Object->NotifyTransformChanged();
    node.Object->UpdateBoundingBox();
    return true;
}

// Covers chunk rows r0 to r1 and columns c0 to c1, upper ends excluded, by halving both ranges
// until neither spans more than one chunk. A 4 x 4 block gives 1 + 4 + 16 = 21 nodes.
void TerrainChunkTree::Split(uint32_t index, uint32_t r0, uint32_t r1, uint32_t c0, uint32_t c1) {
    if (r1 - r0 > 1 || c1 - c0 > 1) {
        int32_t children[4];
        // All four children are appended before any link is made, so a failure halfway leaves no
        // partly filled Children. This also puts children after their parent, the order
        // ComputeDepths and ComputeBounds depend on.
        for (int32_t& child : children) {
            child = AppendNode();
            if (child < 0) return;  // out of memory: the node stays a leaf without chunk
        }
        for (uint32_t k = 0; k < 4; ++k) {
            m_nodes[index]->Children[k] = children[k];
            m_nodes[static_cast<uint32_t>(children[k])]->Parent = static_cast<int32_t>(index);
        }
        // An odd range gives its larger half to the upper side: 0 to 3 splits into 0 to 1 and 1 to
        // 3.
        const uint32_t rm = r0 + (r1 - r0) / 2;
        const uint32_t cm = c0 + (c1 - c0) / 2;
        Split(static_cast<uint32_t>(children[0]), r0, rm, c0, cm);
        Split(static_cast<uint32_t>(children[1]), rm, r1, c0, cm);
        Split(static_cast<uint32_t>(children[2]), r0, rm, cm, c1);
        Split(static_cast<uint32_t>(children[3]), rm, r1, cm, c1);
        Node& node = *m_nodes[index];
        // Only now are the children's boxes complete; their union must precede CreateNodeObject,
        // which takes the position from it.
        node.Bounds = m_nodes[static_cast<uint32_t>(children[0])]->Bounds;
        for (uint32_t k = 1; k < 4; ++k) {
            node.Bounds = UniteBoxes(node.Bounds, m_nodes[static_cast<uint32_t>(children[k])]->Bounds);
        }
        CreateNodeObject(node);
        return;
    }
    // A leaf; an empty range (grids whose shorter side is not a power of two) takes its range's first chunk.
    Node& node = *m_nodes[index];
    // In a 3 x 3 grid, rows 1 to 3 of column 0 split at cm = 0, so children 0 and 2 both resolve
    // to chunk 0 + 1 * 3 = 3, the first through an empty column range.
    const uint32_t chunkIndex = c0 + r0 * m_chunkCountX;
    TerrainChunk* chunk = m_terrain->GetChunk(chunkIndex);
    node.ChunkIndex = static_cast<int32_t>(chunkIndex);
    if (chunk == nullptr) return;
    node.Object = chunk->GetObject();
    // The node holds its own reference, which Clear releases.
    if (node.Object != nullptr) node.Object->AddRef();
    node.Bounds = chunk->GetBoundingBox();
    node.TextureNames[0] = chunk->GetFileName0();
    node.TextureNames[1] = chunk->GetFileName1();
    node.TextureNames[2] = chunk->GetFileName2();
}

// Covers the grid with square root blocks laid side by side along the longer axis. When it returns
// false the tree has no nodes, yet a terrain that was passed in stays attached.
bool TerrainChunkTree::Build(Terrain* terrain) {
    Clear();
    m_rootNodes.RemoveAll(false);
    m_levelCount = 0;
    SetTerrain(terrain);
    if (terrain == nullptr || terrain->GetChunkCount() == 0) return false;
    TakeTerrainSettings(terrain);
    const uint32_t countX = m_chunkCountX;
    const uint32_t countZ = m_chunkCountZ;
    // The zero tests also protect the division by m below; the product is taken in 64 bits because
    // two 32-bit counts could wrap.
    if (countX == 0 || countZ == 0 || static_cast<uint64_t>(countX) * countZ > terrain->GetChunkCount()) {
        Log::WarningF(kLogCategoryNone, "Terrain quadtree: a grid of %d x %d chunks does not match the %d chunks held",
                      static_cast<int>(countX), static_cast<int>(countZ), static_cast<int>(terrain->GetChunkCount()));
        return false;
    }
    // m is the side of a root block and k the number of blocks: 2 columns by 8 rows give m = 2 and
    // k = 4, and root 1 covers rows 2 to 4.
    const uint32_t m = countX < countZ ? countX : countZ;
    const uint32_t k = (countX < countZ ? countZ : countX) / m;
    for (uint32_t r = 0; r < k; ++r) {
        const int32_t root = AppendNode();
        if (root < 0) continue;
        if (m_rootNodes.Add(static_cast<uint32_t>(root)) == Array<uint32_t, kMemoryTagTerrain>::kInvalidIndex) {
            continue;
        }
        if (countX < countZ) {
            Split(static_cast<uint32_t>(root), r * m, r * m + m, 0, m);
        } else {
            Split(static_cast<uint32_t>(root), 0, m, r * m, r * m + m);
        }
    }
    ComputeDepths();
    LogBuilt();
    return true;
}

void TerrainChunkTree::LogBuilt() const {
    Log::MessageF(kLogCategoryNone, "Terrain quadtree built : %d nodes (total depth : %d)",
                  static_cast<int>(m_nodes.GetCount()), static_cast<int>(m_levelCount));
}

// Depth counts upward: a leaf has 0 and an inner node one more than its first child, capped at 255
// to fit the byte.
void TerrainChunkTree::ComputeDepths() {
    // Children come after their parents, so one pass from the last node up sees every child first.
    for (uint32_t i = m_nodes.GetCount(); i-- > 0;) {
        Node& node = *m_nodes[i];
        if (node.IsLeaf()) {
            node.Depth = 0;
        } else {
            const uint32_t depth = 1u + m_nodes[static_cast<uint32_t>(node.Children[0])]->Depth;
            node.Depth = static_cast<uint8_t>(depth > 255 ? 255 : depth);
        }
    }
    // In a built tree node 0 is the first root; over a 4 x 4 block its depth is 2, which makes 3
    // levels.
    m_levelCount = m_rootNodes.IsEmpty() || m_nodes.IsEmpty() ? 0 : static_cast<uint8_t>(m_nodes[0]->Depth + 1);
}

// Renews the boxes of inner nodes from the leaf boxes as they stand, last node first, so a child's
// box is ready before its parent reads it.
void TerrainChunkTree::ComputeBounds() {
    for (uint32_t i = m_nodes.GetCount(); i-- > 0;) {
        Node& node = *m_nodes[i];
        if (node.IsLeaf()) continue;
        node.Bounds = m_nodes[static_cast<uint32_t>(node.Children[0])]->Bounds;
        for (uint32_t k = 1; k < 4; ++k) {
            node.Bounds = UniteBoxes(node.Bounds, m_nodes[static_cast<uint32_t>(node.Children[k])]->Bounds);
        }
    }
}

// Renews the inner boxes, then writes the root list and the nodes in index order. Counts and root
// indices take 16 bits, so neither list may exceed 65535 entries; a link of -1 goes out as
// 0xFFFFFFFF.
bool TerrainChunkTree::Save(File& file) {
    ComputeBounds();
    file.WriteUInt16(static_cast<uint16_t>(m_rootNodes.GetCount()));
    for (uint32_t root : m_rootNodes) file.WriteUInt16(static_cast<uint16_t>(root));
    file.WriteUInt16(static_cast<uint16_t>(m_nodes.GetCount()));
    for (const Node* node : m_nodes) {
        file.WriteUInt32(static_cast<uint32_t>(node->Parent));
        file.WriteUInt32(static_cast<uint32_t>(node->ChunkIndex));
        file.WriteUInt32(node->Flags);
        // A leaf record ends after 12 bytes, because Load takes its box, object and texture names
        // from the chunk again.
        if (node->ChunkIndex >= 0) continue;
        file.WriteVector3(node->Bounds.min).WriteVector3(node->Bounds.max);
        for (const String& name : node->TextureNames) file.WriteString(name);
        for (int32_t child : node->Children) file.WriteUInt32(static_cast<uint32_t>(child));
    }
    return true;
}

// Accepts a tree only when parents come before children, links agree in both directions and no
// node is claimed twice. ComputeDepths has to run first, as the depths are tested too.
bool TerrainChunkTree::AreNodesValid() const {
    const uint32_t count = m_nodes.GetCount();
    const uint32_t chunkCount = m_terrain != nullptr ? m_terrain->GetChunkCount() : 0;
    Array<uint8_t, kMemoryTagTerrain> reached;
    if (count > 0 && reached.AddEmpty(count) == Array<uint8_t, kMemoryTagTerrain>::kInvalidIndex) return false;
    for (uint32_t i = 0; i < count; ++i) reached[i] = 0;
    for (uint32_t root : m_rootNodes) {
        // Marking the root as reached also keeps it from being accepted as a child further down.
        if (root >= count || m_nodes[root]->Parent != -1 || reached[root] != 0) return false;
        reached[root] = 1;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const Node& node = *m_nodes[i];
        if (node.Parent != -1 && (node.Parent < 0 || static_cast<uint32_t>(node.Parent) >= i)) return false;
        if (node.ChunkIndex >= 0) {
            if (static_cast<uint32_t>(node.ChunkIndex) >= chunkCount) return false;
            continue;
        }
        for (int32_t child : node.Children) {
            // A child index must exceed its parent's, which rules out cycles. The test also
            // rejects -1, so a node without a chunk needs all four children.
            if (child <= static_cast<int32_t>(i) || static_cast<uint32_t>(child) >= count) return false;
            if (m_nodes[static_cast<uint32_t>(child)]->Parent != static_cast<int32_t>(i)) return false;
            if (reached[static_cast<uint32_t>(child)] != 0) return false;
            reached[static_cast<uint32_t>(child)] = 1;
        }
    }
    // Depths bound the recursion of the selection.
    for (const Node* node : m_nodes) {
        if (node->Depth > kMaxDepth) return false;
    }
    return true;
}

// Stops at the first failed read or allocation. A damaged tree is replaced through Build, and true
// is returned either way.
bool TerrainChunkTree::Load(File& file, uint8_t version, Terrain* terrain) {
    Clear();
    m_rootNodes.RemoveAll(false);
    m_levelCount = 0;
    SetTerrain(terrain);
    if (terrain != nullptr) TakeTerrainSettings(terrain);

    uint16_t rootCount = 0;
    file.ReadUInt16(rootCount);
    // Each root takes two bytes, so a count that the remaining bytes cannot hold is refused before
    // anything is added.
    bool isValid = !file.HasReadFailed() && static_cast<uint32_t>(rootCount) * 2 <= file.GetRemainingSize();
    for (uint32_t r = 0; isValid && r < rootCount; ++r) {
        uint16_t root = 0;
        file.ReadUInt16(root);
        if (m_rootNodes.Add(root) == Array<uint32_t, kMemoryTagTerrain>::kInvalidIndex) isValid = false;
    }
    uint16_t nodeCount = 0;
    if (isValid) file.ReadUInt16(nodeCount);
    // A count of 1000 nodes needs at least 12000 bytes left, or it is refused before memory is
    // reserved for it.
    isValid = isValid && !file.HasReadFailed() &&
              static_cast<uint32_t>(nodeCount) * kLeafRecordSize <= file.GetRemainingSize();
    if (isValid) m_nodes.Grow(nodeCount);
    for (uint32_t i = 0; isValid && i < nodeCount; ++i) {
        const int32_t index = AppendNode();
        if (index < 0) {
            isValid = false;
            break;
        }
        Node& node = *m_nodes[static_cast<uint32_t>(index)];
        uint32_t parent = 0;
        uint32_t chunkIndex = 0;
        uint32_t flags = 0;
        file.ReadUInt32(parent).ReadUInt32(chunkIndex).ReadUInt32(flags);
        node.Parent = static_cast<int32_t>(parent);
        node.ChunkIndex = static_cast<int32_t>(chunkIndex);
        // Every node builds its mesh again and may retry its textures; the preloading bits stay as stored.
        node.Flags = (flags & ~(kFlagMeshDirty | kFlagsMissing)) | kFlagMeshDirty;
        if (chunkIndex == kNoIndex) {
            file.ReadVector3(node.Bounds.min).ReadVector3(node.Bounds.max);
            file.ReadString(node.TextureNames[0]).ReadString(node.TextureNames[1]);
            // Records up to version 17 have two names; reading a third from them would consume the
            // child indices that follow.
            if (version > 17) file.ReadString(node.TextureNames[2]);
            for (int32_t& child : node.Children) {
                uint32_t value = 0;
                file.ReadUInt32(value);
                child = static_cast<int32_t>(value);
            }
        } else {
            for (int32_t& child : node.Children) child = -1;
        }
        if (file.HasReadFailed()) isValid = false;
    }
    if (isValid) {
        // Leaves need their chunks for the check; the depths are computed on indices already checked below.
        isValid = terrain != nullptr;
        for (uint32_t i = 0; isValid && i < m_nodes.GetCount(); ++i) {
            const Node& node = *m_nodes[i];
            if (node.IsLeaf()) continue;
            for (int32_t child : node.Children) {
                // ComputeDepths indexes m_nodes with these values, so range and order are tested
                // before it runs; AreNodesValid follows it because it reads Depth.
                if (child <= static_cast<int32_t>(i) || static_cast<uint32_t>(child) >= m_nodes.GetCount()) {
                    isValid = false;
                }
            }
        }
        if (isValid) {
            ComputeDepths();
            isValid = AreNodesValid();
        }
    }
    if (!isValid) {
        Log::Warning(kLogCategoryLoadSave, "Terrain quadtree: the stored tree is damaged and is built from the chunks");
        m_rootNodes.RemoveAll(false);
        // Build starts by clearing the nodes read so far; without a terrain it leaves the tree
        // empty.
        Build(terrain);
    } else {
        for (Node* node : m_nodes) {
            if (node->ChunkIndex >= 0) {
                TerrainChunk* chunk = terrain->GetChunk(static_cast<uint32_t>(node->ChunkIndex));
                node->Object = chunk->GetObject();
                if (node->Object != nullptr) node->Object->AddRef();
                node->Bounds = chunk->GetBoundingBox();
                node->TextureNames[0] = chunk->GetFileName0();
                node->TextureNames[1] = chunk->GetFileName1();
                node->TextureNames[2] = chunk->GetFileName2();
            } else {
                CreateNodeObject(*node);
            }
        }
    }
    // Only the roots get a mesh and textures at this point, whether the tree was read or built.
    for (uint32_t root : m_rootNodes) {
        BuildNodeMesh(root);
        StreamNodeTextures(root);
    }
    return true;
}

// Copies structure and settings but not the terrain: leaves look up their chunks in the terrain
// already attached here, so SetTerrain has to come first. Without one, leaves keep their indices
// but have no object.
bool TerrainChunkTree::CopyFrom(const TerrainChunkTree& other) {
    if (&other == this) return true;
    Clear();
    m_bounds = other.m_bounds;
    m_chunkCountX = other.m_chunkCountX;
    m_chunkCountZ = other.m_chunkCountZ;
    m_chunkSize = other.m_chunkSize;
    ComputeQueryScales();
    m_lodSwitchThreshold = other.m_lodSwitchThreshold;
    m_rootNodes.RemoveAll(false);
    for (uint32_t root : other.m_rootNodes) m_rootNodes.Add(root);
    // Nodes are appended in the source's order to an emptied array, so the copied parent, child
    // and root indices mean the same nodes here.
    for (const Node* from : other.m_nodes) {
        const int32_t index = AppendNode();
        if (index < 0) break;
        Node& node = *m_nodes[static_cast<uint32_t>(index)];
        node.Parent = from->Parent;
        node.ChunkIndex = from->ChunkIndex;
        node.Flags = from->Flags | kFlagMeshDirty;
        if (from->ChunkIndex < 0) {
            node.Bounds = from->Bounds;
            for (uint32_t slot = 0; slot < kTextureSlotCount; ++slot) node.TextureNames[slot] = from->TextureNames[slot];
            for (uint32_t k = 0; k < 4; ++k) node.Children[k] = from->Children[k];
            CreateNodeObject(node);
            continue;
        }
        TerrainChunk* chunk =
            m_terrain != nullptr ? m_terrain->GetChunk(static_cast<uint32_t>(from->ChunkIndex)) : nullptr;
        if (chunk == nullptr) continue;
        node.Object = chunk->GetObject();
        if (node.Object != nullptr) node.Object->AddRef();
        node.Bounds = chunk->GetBoundingBox();
        node.TextureNames[0] = chunk->GetFileName0();
        node.TextureNames[1] = chunk->GetFileName1();
        node.TextureNames[2] = chunk->GetFileName2();
    }
    return true;
}

// LocateChunkPoint turns x and z into a chunk's grid and the fractions fi and fj inside it.
// Without a grid the result is 0, which a caller cannot tell from a real height of 0.
float TerrainChunkTree::GetHeightAt(float x, float z, bool interpolate) const {
    float fi = 0.0f;
    float fj = 0.0f;
    const TerrainChunkHeightGrid* grid = LocateChunkPoint(x, z, fi, fj);
    if (grid == nullptr) return 0.0f;
    if (interpolate) return grid->GetHeightAt(fi, fj);
    return NearestSample(*grid, fi, fj).Height;
}

Vector3 TerrainChunkTree::GetNormalAt(float x, float z, bool interpolate) const {
    float fi = 0.0f;
    float fj = 0.0f;
    const TerrainChunkHeightGrid* grid = LocateChunkPoint(x, z, fi, fj);
    // Without a grid the interpolated form gives an up vector, while the nearest-sample form gives
    // a zero vector.
    if (grid == nullptr) return interpolate ? Vector3(0.0f, 1.0f, 0.0f) : Vector3(0.0f, 0.0f, 0.0f);
    if (interpolate) return grid->GetNormalAt(fi, fj);
    return SampleNormal(NearestSample(*grid, fi, fj));
}

void TerrainChunkTree::RefreshFromChunks() {
    if (m_terrain == nullptr) return;
    for (uint32_t n = 0; n < m_nodes.GetCount(); ++n) {
        Node& leaf = *m_nodes[n];
        if (!leaf.IsLeaf() || leaf.ChunkIndex < 0) continue;
        TerrainChunk* chunk = m_terrain->GetChunk(static_cast<uint32_t>(leaf.ChunkIndex));
        if (chunk == nullptr) continue;
        const uint32_t changed = chunk->GetFlags() & TerrainChunk::kFlagsChanged;
        if (changed == 0) continue;
        // Cleared before the changes are applied, so a later call skips this chunk until something
        // is flagged again.
        chunk->SetFlags(chunk->GetFlags() & ~TerrainChunk::kFlagsChanged);
        if (changed & TerrainChunk::kFlagGeometryChanged) {
            ReleaseCaches();
            leaf.Flags |= kFlagMeshDirty;
        }
        const String* names[kTextureSlotCount] = {&chunk->GetFileName0(), &chunk->GetFileName1(),
                                                  &chunk->GetFileName2()};
        for (uint32_t slot = 0; slot < kTextureSlotCount; ++slot) {
            // Shifting the flag of slot 0 selects the flag of the current slot, so the three name
            // flags have to be adjacent bits; the same holds for the missing-texture flags.
            if ((changed & (TerrainChunk::kFlagFileName0Changed << slot)) == 0) continue;
            // Works with the old name, so it must run before the name is replaced below.
            if (FileManager* files = Kernel::GetInstance()->GetFileManager()) files->UnloadFile(leaf.TextureNames[slot]);
            ReleaseNodeTexture(n, slot);
            ReleaseCaches();
            leaf.TextureNames[slot] = *names[slot];
            leaf.Flags &= ~(kFlagTextureMissing << slot);
        }
        // Walks up to the root, whose Parent is -1. Ancestors keep their own texture names but
        // drop the loaded texture and its missing mark.
        for (int32_t a = leaf.Parent; a >= 0; a = m_nodes[static_cast<uint32_t>(a)]->Parent) {
            Node& ancestor = *m_nodes[static_cast<uint32_t>(a)];
            if (changed & TerrainChunk::kFlagGeometryChanged) ancestor.Flags |= kFlagMeshDirty;
            for (uint32_t slot = 0; slot < kTextureSlotCount; ++slot) {
                if ((changed & (TerrainChunk::kFlagFileName0Changed << slot)) == 0) continue;
                ancestor.Flags &= ~(kFlagTextureMissing << slot);
                ReleaseNodeTexture(static_cast<uint32_t>(a), slot);
            }
        }
    }
}

// Does nothing without a scene that has a sector manager; nodes without an object are passed over.
void TerrainChunkTree::UpdateSectors() {
    Scene* scene = m_terrain != nullptr ? m_terrain->GetScene() : nullptr;
    SceneSectorManager* sectors = scene != nullptr ? scene->GetSectorManager() : nullptr;
    if (sectors == nullptr) return;
    for (Node* node : m_nodes) {
        if (node->Object != nullptr) sectors->FindObjectSector(node->Object, &node->Bounds);
    }
}

// Unhooks the mesh but keeps the object and its mesh instance. The node is marked dirty even when
// there was no mesh to remove.
void TerrainChunkTree::DetachNodeMesh(Node& node) {
    ObjectShapeAttributes* shape = node.Object != nullptr ? node.Object->GetShapeAttributes() : nullptr;
    GFXMeshInstance* instance = shape != nullptr ? shape->GetMeshInstance() : nullptr;
    if (instance != nullptr && instance->GetMesh() != nullptr) instance->SetMesh(nullptr);
    node.Flags |= kFlagMeshDirty;
}

// Drops meshes and textures from this node down, while nodes, links and objects stay. An index out
// of range, such as a child of -1 cast to unsigned, is ignored.
void TerrainChunkTree::ReleaseSubtree(uint32_t index) {
    if (index >= m_nodes.GetCount()) return;
    Node& node = *m_nodes[index];
    DetachNodeMesh(node);
    for (uint32_t slot = 0; slot < kTextureSlotCount; ++slot) ReleaseNodeTexture(index, slot);
    if (node.IsLeaf()) return;
    for (int32_t child : node.Children) ReleaseSubtree(static_cast<uint32_t>(child));
}

// Searches the nodes in order and acts on the first one with this chunk. With rebuildNow the mesh
// is built within the call; otherwise the old mesh is detached and the node stays marked dirty.
void TerrainChunkTree::InvalidateChunkNode(uint32_t chunkIndex, bool rebuildNow) {
    for (uint32_t i = 0; i < m_nodes.GetCount(); ++i) {
        Node& node = *m_nodes[i];
        if (node.ChunkIndex != static_cast<int32_t>(chunkIndex)) continue;
        if (rebuildNow) {
            node.Flags |= kFlagMeshDirty;
            BuildNodeMesh(i);
        } else {
            DetachNodeMesh(node);
        }
        return;
    }
}

// Puts links, flags and pointers back to their empty state but keeps the box and the texture
// names. Object and Textures are set to null without a release, so the caller has to release them
// first.
void TerrainChunkTree::ResetNode(uint32_t index) {
    if (index >= m_nodes.GetCount()) return;
    Node& node = *m_nodes[index];
    node.Parent = -1;
    for (int32_t& child : node.Children) child = -1;
    node.ChunkIndex = -1;
    node.Flags = kFlagMeshDirty;
    node.Depth = 0;
    node.Object = nullptr;
    for (uint32_t slot = 0; slot < kTextureSlotCount; ++slot) {
        node.Textures[slot] = nullptr;
        node.TextureKeys[slot] = 0;
    }
}

}  // namespace EngineCore
}  // namespace Nalvora
