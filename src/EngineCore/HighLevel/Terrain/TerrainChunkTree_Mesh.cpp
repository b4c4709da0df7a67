// The chunk tree's node meshes: a grid of (r + 1)^2 vertices over the node's square with a skirt hanging from
// the edges of interior nodes, and the ring of the last built meshes.
#include <cmath>
#include <cstring>

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "EngineCore/HighLevel/Terrain/TerrainChunkTree.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Graphics/GFXBufferData.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// How far a skirt hangs below the surface.
constexpr float kSkirtDepth = 10.0f;

// Writes one vertex of format 1.
struct VertexWriter {
    uint8_t* base;
    uint32_t stride;
    // The three component fields are byte offsets from the start of a vertex. They are read from
    // the buffer itself, so the writer does not assume how the format orders its components.
    uint32_t position;
    uint32_t normal;
    uint32_t texCoord;

    // The index is not checked, so callers must stay below the vertex count the buffer was created
    // with. The copies go through memcpy because base is a byte pointer and nothing here promises
    // float alignment.
    void Write(uint32_t index, const Vector3& p, const Vector3& n, float u, float v) const {
        uint8_t* vertex = base + index * stride;
        const float pf[3] = {p.x, p.y, p.z};
        const float nf[3] = {n.x, n.y, n.z};
        const float tf[2] = {u, v};
        std::memcpy(vertex + position, pf, sizeof(pf));
        std::memcpy(vertex + normal, nf, sizeof(nf));
        std::memcpy(vertex + texCoord, tf, sizeof(tf));
    }
};

}  // namespace

// One material serves the meshes of all nodes in the tree and is made on first need. If creation
// fails the pointer stays null, and the next dirty node that is built tries again.
void TerrainChunkTree::EnsureMaterial() {
    if (m_material != nullptr) return;
    ResourceFactory* factory = GetResourceFactory();
    Resource* resource = factory != nullptr ? factory->CreateTemporaryResource(kResourceTypeMaterial) : nullptr;
    m_material = static_cast<GFXMaterial*>(resource);
    if (m_material == nullptr) return;
    m_material->SetCastsShadows(true);
    m_material->SetReceivesShadows(true);
    m_material->SetBakedLighting(true);
    m_material->SetBakedLightingMode(2);
}

// The ring owns one reference for each entry it holds. When it is full, the entry at its front is
// released before Pop takes the pointer away. A capacity of zero turns the cache off.
void TerrainChunkTree::CacheMesh(uint32_t node, GFXMesh* mesh) {
    if (mesh == nullptr || m_meshCache.GetCapacity() == 0) return;
    if (m_meshCache.IsFull()) {
        m_meshCache.Peek().Mesh->Release();
        m_meshCache.Pop();
    }
    mesh->AddRef();
    m_meshCache.Push(CachedMesh{node, mesh});
}

// The mesh is returned without a new reference, so a caller that keeps it must call AddRef before
// the ring can evict it.
GFXMesh* TerrainChunkTree::FindCachedMesh(uint32_t node) const {
    for (uint32_t i = 0; i < m_meshCache.GetCount(); ++i) {
        const CachedMesh* entry = m_meshCache.GetAt(i);
        if (entry->NodeIndex == node) return entry->Mesh;
    }
    return nullptr;
}

void TerrainChunkTree::InvalidateNodeMesh(uint32_t node) {
    if (node < m_nodes.GetCount()) DetachNodeMesh(*m_nodes[node]);
}

// Gives a dirty node its mesh, from the ring if it is still there and otherwise freshly sampled
// from the terrain, then hangs it on the node's object. The result is true on every path,
// including a bad index or a failed allocation, so it does not tell whether a mesh was made.
bool TerrainChunkTree::BuildNodeMesh(uint32_t index) {
    if (index >= m_nodes.GetCount()) return true;
    Node& node = *m_nodes[index];
    if ((node.Flags & kFlagMeshDirty) == 0) return true;
    EnsureMaterial();

    GFXMesh* mesh = FindCachedMesh(index);
    if (mesh != nullptr) {
        // A ring hit takes a reference here so that both branches reach the end owning one, which
        // the final Release gives back.
        mesh->AddRef();
    } else {
        ResourceFactory* factory = GetResourceFactory();
        mesh = factory != nullptr ? static_cast<GFXMesh*>(factory->CreateTemporaryResource(kResourceTypeMesh)) : nullptr;
        if (mesh == nullptr) {
            // Clearing the flag on failure too keeps Update from trying to create the mesh again
            // in every update.
            node.Flags &= ~kFlagMeshDirty;
            return true;
        }
        // The ring takes its reference before the geometry exists. It holds the same object, so
        // the buffers attached below also belong to the cached entry.
        CacheMesh(index, mesh);
        if (GFXMeshSubset* subset = mesh->AddSubset()) {
            // Interior nodes have no chunk index. Their coarser grids can meet finer neighbours at
            // different heights, and the skirt fills the gaps seen along such edges.
            const bool skirt = node.ChunkIndex < 0;
            // Heights are sampled at this position plus a local offset, while the vertices store
            // only the local x and z, as the object's transform supplies the rest.
            const Vector3 centre =
                node.Object != nullptr ? node.Object->GetTransform().GetTranslation(kGlobalSpace) : Vector3();
            // Resolutions past what 2-byte indices reach with skirts build at the largest that fits; 0 as 1.
            uint32_t r = m_terrain != nullptr ? m_terrain->GetNodeMeshResolution() : 32u;
            if (r > kMaxMeshResolution) r = kMaxMeshResolution;
            if (r == 0) r = 1;
            // A float cell: nodes narrower than r units, and widths r does not divide, keep their true extent.
            const float cell = std::fabs(node.Bounds.max.x - node.Bounds.min.x) / static_cast<float>(r);
            // With r = 32 and a node 64 units wide, cell is 2 and start is -32, so the grid runs
            // from -32 to 32 around the centre.
            const float start = -static_cast<float>(r / 2) * cell;
            const uint32_t h = r + 1;
            // Each cell is two triangles, so six indices. The skirt adds r quads on each of four
            // sides, or 24 * r. For r = 32 that is 6144 + 768 indices.
            const uint32_t surfaceIndices = 6 * r * r;
            // The skirt has its own h vertices per side. Two-byte indices set the limit: r = 253
            // gives 254 * 254 + 4 * 254 = 65532 vertices, while r = 254 would need 66045.
            const uint32_t vertexCount = h * h + (skirt ? 4 * h : 0);
            const uint32_t indexCount = surfaceIndices + (skirt ? 24 * r : 0);
            const float bottom = m_bounds.min.y;

            GFXVertexBuffer* vertices = nullptr;
            GFXIndexBuffer* indices = nullptr;
            if (GFXVertexBuffer::Create(kGFXVertexFormatPositionNormalTexCoord, kGFXBufferUsageStatic, 0, vertexCount,
                                        &vertices) &&
                GFXIndexBuffer::Create(2, kGFXBufferUsageStatic, 0, indexCount, &indices)) {
                if (vertices->Lock(kLockModeWrite, 0, 0, 0)) {
                    const VertexWriter writer{vertices->GetLockPointer(), vertices->GetStride(),
                                              vertices->GetComponentOffset(kGFXVertexPosition),
                                              vertices->GetComponentOffset(kGFXVertexNormal),
                                              vertices->GetComponentOffset(kGFXVertexTexCoord0)};
                    const float rf = static_cast<float>(r);
                    for (uint32_t m = 0; m <= r; ++m) {
                        for (uint32_t d = 0; d <= r; ++d) {
                            const float x = static_cast<float>(d) * cell + start;
                            const float z = static_cast<float>(m) * cell + start;
                            float y = 0.0f;
                            Vector3 normal;
                            GetHeightAndNormalAt(centre.x + x, centre.z + z, false, y, normal);
                            // Columns run along x and rows along z, so the next vertex in z is one
                            // index on and the next in x is h on. Texture u follows z and v
                            // follows x, and ComputeTextureFallback builds its offsets in the same
                            // order.
                            writer.Write(m + d * h, Vector3(x, y, z), normal, static_cast<float>(m) / rf,
                                         static_cast<float>(d) / rf);
                        }
                    }
                    if (skirt) {
                        // Skirt vertices come after the h * h surface vertices in four runs of h:
                        // z = start, z = end, x = start, x = end. The index loops below rely on
                        // this order.
                        const uint32_t s = h * h;
                        const float end = rf * cell + start;
                        for (uint32_t t = 0; t <= r; ++t) {
                            const float along = static_cast<float>(t) * cell + start;
                            const float tr = static_cast<float>(t) / rf;
                            const float xs[4] = {along, along, start, end};
                            const float zs[4] = {start, end, along, along};
                            const float us[4] = {0.0f, 1.0f, tr, tr};
                            const float vs[4] = {tr, tr, 0.0f, 1.0f};
                            for (uint32_t e = 0; e < 4; ++e) {
                                float y = 0.0f;
                                Vector3 normal;
                                GetHeightAndNormalAt(centre.x + xs[e], centre.z + zs[e], false, y, normal);
                                // Normal and texture coordinates equal those of the edge above, so
                                // shading carries on down the wall. The depth is clamped at the
                                // bottom of the tree's bounds: with bottom 45, a surface height of
                                // 50 gives 45 instead of 40, and a height of 70 gives 60.
                                writer.Write(s + e * h + t, Vector3(xs[e], std::fmax(bottom, y - kSkirtDepth), zs[e]),
                                             normal, us[e], vs[e]);
                            }
                        }
                    }
                    vertices->Unlock();
                }
                if (indices->Lock(kLockModeWrite, 0, 0, 0)) {
                    uint16_t* out = reinterpret_cast<uint16_t*>(indices->GetLockPointer());
                    // Appends one quad as two triangles and moves the output on by six. The number
                    // of calls must match indexCount, as nothing here checks for the end of the
                    // buffer.
                    auto put = [&out](uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e, uint32_t f) {
                        const uint16_t six[6] = {static_cast<uint16_t>(a), static_cast<uint16_t>(b),
                                                 static_cast<uint16_t>(c), static_cast<uint16_t>(d),
                                                 static_cast<uint16_t>(e), static_cast<uint16_t>(f)};
                        std::memcpy(out, six, sizeof(six));
                        out += 6;
                    };
                    for (uint32_t e = 0; e < r; ++e) {
                        for (uint32_t k = 0; k < r; ++k) {
                            // For r = 32, h is 33 and the first cell becomes 0, 1, 34 and 34, 33,
                            // 0, both wound the same way.
                            const uint32_t a = e + k * h;
                            put(a, a + 1, a + h + 1, a + h + 1, a + h, a);
                        }
                    }
                    if (skirt) {
                        const uint32_t s = h * h;
                        // The corner order differs from side to side so that each wall faces away
                        // from the node. Copying one side's order to another would turn that wall
                        // inward.
                        for (uint32_t t = 0; t < r; ++t) {  // z = start
                            const uint32_t g0 = t * h, g1 = (t + 1) * h, s0 = s + t, s1 = s + t + 1;
                            put(g0, s1, s0, s1, g0, g1);
                        }
                        for (uint32_t t = 0; t < r; ++t) {  // z = end
                            const uint32_t g0 = r + t * h, g1 = r + (t + 1) * h, s0 = s + h + t, s1 = s0 + 1;
                            put(g0, s0, s1, s1, g1, g0);
                        }
                        for (uint32_t t = 0; t < r; ++t) {  // x = start
                            const uint32_t g0 = t, g1 = t + 1, s0 = s + 2 * h + t, s1 = s0 + 1;
                            put(g0, s0, s1, s1, g1, g0);
                        }
                        for (uint32_t t = 0; t < r; ++t) {  // x = end
                            const uint32_t g0 = r * h + t, g1 = g0 + 1, s0 = s + 3 * h + t, s1 = s0 + 1;
                            put(g0, s1, s0, g1, s1, g0);
                        }
                        // This count marks where the surface ends and the skirt begins, so the
                        // surface indices have to be written first.
                        indices->SetSecondIndexCount(surfaceIndices);
                    }
                    indices->Unlock();
                }
                subset->SetVertexBuffer(vertices);
                subset->SetIndexBuffer(indices);
                mesh->UpdateBoundingVolumes();
            }
            // These run even when only one buffer could be created, so a vertex buffer made before
            // a failed index buffer is not leaked.
            if (vertices != nullptr) vertices->Release();
            if (indices != nullptr) indices->Release();
        }
    }

    if (node.Object != nullptr) {
        if (ObjectShapeAttributes* shape = node.Object->GetShapeAttributes()) {
            GFXMeshInstance* instance = shape->GetMeshInstance();
            if (instance != nullptr) {
                instance->SetMesh(mesh);
            } else {
                // Without an instance the mesh is set on the shape, and the instance is then asked
                // for again because the material can only be set on an instance.
                shape->SetMesh(mesh);
                instance = shape->GetMeshInstance();
            }
            if (instance != nullptr) instance->SetSubsetMaterial(0, m_material);
            node.Object->UpdateHierarchyTransforms(true);
        }
    }
    // Gives back this function's own reference. The one held by the ring is separate and stays.
    mesh->Release();
    node.Flags &= ~kFlagMeshDirty;
    return true;
}

}  // namespace EngineCore
}  // namespace Nalvora
