// The static collision meshes of colliders and terrain chunks, and the ray casts against them.
#include <cmath>
#include <cstring>

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectColliderAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneDynamicsManager.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Core/Math/MathUtils.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// In squared world units: a right triangle with legs of 0.001 has an area of 0.0000005 and is
// dropped, one with legs of 0.01 has 0.00005 and is kept.
constexpr float kLeastTriangleArea = 0.000001f;
constexpr float kLeastCastLength = 0.000001f;
// The library's ray reaches this share of its length past the segment's end, where its triangle test (single
// precision, end excluded) would drop a contact lying exactly at the end; such a contact is kept, one past it is
// not.
constexpr float kCastReachBeyondEnd = 1.0f / 65536.0f;
// The low bits of the flags give the number of contacts wanted, here 1, and the high bit tells the
// library that it may return whichever contact it finds first. That suits a cast that asks only
// whether something is hit.
constexpr int kCastFlags = CONTACTS_UNIMPORTANT | 1;
static_assert(kCastFlags == static_cast<int>(0x80000001u), "cast flags");

// Finite and within the library's reach.
bool IsFinite(const Vector3& v) { return SceneDynamicsManager::IsWithinWorld(v); }

// The object's global pose given to a geometry.
void PlaceGeom(dGeomID geom, const Object* object) {
    const Transform& transform = object->GetTransform();
    const Vector3 t = transform.GetTranslation(kGlobalSpace);
    // One bad component discards the whole position: (5, 2e8, 3) puts the geometry at (0, 0, 0),
    // not at (5, 0, 3).
    dGeomSetPosition(geom, IsFinite(t) ? t.x : 0, IsFinite(t) ? t.y : 0, IsFinite(t) ? t.z : 0);
    dQuaternion q;
    // Only translation and rotation reach the geometry. Whatever else the transform does to the
    // mesh is worked into the vertices by BuildStaticGeoms, and changes there only with a rebuild.
    SceneDynamicsManager::ToLibraryRotation(transform.GetRotation(kGlobalSpace), q);
    dGeomSetQuaternion(geom, q);
}

// A triangle is kept when its three corners exist and are finite, and (when testArea) span an area.
bool IsUsableTriangle(const Array<Vector3, kMemoryTagDynamics>& vertices, const uint32_t* corners, bool testArea) {
    Vector3 points[3];
    for (int k = 0; k < 3; ++k) {
        // The index is checked before it is used to read, so an index buffer that points past the
        // vertices costs its triangle and nothing more.
        if (corners[k] >= vertices.GetCount()) return false;
        points[k] = vertices[corners[k]];
        if (!IsFinite(points[k])) return false;
    }
    // The index and range checks above apply in either case; testArea switches off the area test
    // alone.
    if (!testArea) return true;
    const float area = PolygonArea(points, 3);
    return std::isfinite(area) && area >= kLeastTriangleArea;
}

}  // namespace

// --- Entries ---

SceneDynamicsManager::ODEStaticGeom* SceneDynamicsManager::CreateEntry(
    Object* owner, uint32_t index, const Array<Vector3, kMemoryTagDynamics>& vertices,
    const Array<uint32_t, kMemoryTagDynamics>& indices) {
    // The entry returned is in the space but in no table, and its owner has not been given a
    // reference. The caller lists it, takes the reference and places the geometry, or destroys the
    // entry.
    if (m_space == nullptr) return nullptr;
    ODEStaticGeom* entry = Memory::New<ODEStaticGeom>(kMemoryTagDynamics);
    if (entry == nullptr) return nullptr;
    entry->owner = owner;
    // The handles are cleared before the first failure exit, because DestroyEntry frees whichever
    // of them is not null.
    entry->geom = nullptr;
    entry->heightfieldData = nullptr;
    entry->index = index;
    entry->triangleData = dGeomTriMeshDataCreate();
    // The entry needs copies of its own: the library keeps pointers into these arrays, while the
    // caller's work arrays are emptied and refilled for the next subset or chunk.
    entry->vertices.Copy(vertices);
    entry->indices.Copy(indices);
    // A copy that ran out of memory shows as a smaller count. Going on with it would hand the
    // library triangles whose vertices are not there.
    if (entry->triangleData == nullptr || entry->vertices.GetCount() != vertices.GetCount() ||
        entry->indices.GetCount() != indices.GetCount()) {
        entry->owner = nullptr;
        DestroyEntry(entry);
        return nullptr;
    }
    // The vertices stay floats: the library reads them in place with a 12-byte stride.
    dGeomTriMeshDataBuildSingle(entry->triangleData, entry->vertices.GetItems(), sizeof(Vector3),
                                static_cast<int>(entry->vertices.GetCount()), entry->indices.GetItems(),
                                static_cast<int>(entry->indices.GetCount()), 3 * sizeof(uint32_t));
    // Creating the mesh with m_space also inserts it there, so from here on DestroyEntry must run
    // to take it out again.
    entry->geom = dCreateTriMesh(m_space, entry->triangleData, nullptr, nullptr, nullptr);
    if (entry->geom == nullptr) {
        entry->owner = nullptr;
        DestroyEntry(entry);
        return nullptr;
    }
    return entry;
}

// Frees the entry alone. Taking it out of the table and the collider, and giving back the owner's
// reference, is the caller's part, and the table entry must go too or it would point at freed
// memory.
void SceneDynamicsManager::DestroyEntry(ODEStaticGeom* entry) {
    if (entry->heightfieldData != nullptr) dGeomHeightfieldDataDestroy(entry->heightfieldData);
    // The order matters: the cache is cleared while the geometry still exists, the geometry goes
    // before the triangle data it refers to, and the vertex and index arrays go last, with the
    // entry, because the library reads them in place.
    if (entry->geom != nullptr && entry->triangleData != nullptr) dGeomTriMeshClearTCCache(entry->geom);
    if (entry->geom != nullptr) dGeomDestroy(entry->geom);
    if (entry->triangleData != nullptr) dGeomTriMeshDataDestroy(entry->triangleData);
    Memory::Delete(kMemoryTagDynamics, entry);
}

// --- Colliders ---

void SceneDynamicsManager::BuildStaticGeoms(Object* object) {
    if (object == nullptr || (object->GetTypeFlags() & (kTypeShape | kTypeCollider)) != (kTypeShape | kTypeCollider)) {
        return;
    }
    ObjectColliderAttributes* collider = object->GetColliderAttributes();
    ObjectShapeAttributes* shape = object->GetShapeAttributes();
    if (collider == nullptr || shape == nullptr) return;
    // This comes before the lock below because RemoveColliderGeoms takes the same mutex itself. It
    // also comes before the mesh check, so an object that has lost its mesh ends up with no
    // entries.
    if (collider->GetGeomCount() > 0) RemoveColliderGeoms(object);
    GFXMeshInstance* instance = shape->GetMeshInstance();
    GFXMesh* mesh = instance != nullptr ? instance->GetMesh() : nullptr;
    if (mesh == nullptr || m_space == nullptr) return;

    const Transform& transform = object->GetTransform();
    m_colliderGeomsMutex.Lock();
    for (uint32_t i = 0; i < mesh->GetSubsetCount(); ++i) {
        GFXMeshSubset* subset = mesh->GetSubset(i);
        if (subset == nullptr) continue;
        if (subset->GetPrimitiveType() != kGFXPrimitiveTriangleList) {
            Log::Warning(kLogCategoryDebug, "Cannot build collision mesh from non triangle mesh primitives");
            continue;
        }
        GFXVertexBuffer* vertexBuffer = subset->GetVertexBuffer();
        // The lock is tried last, so the paths that skip the subset here leave nothing to unlock.
        // Once it succeeds, every path runs to the Unlock after the indices are read.
        if (vertexBuffer == nullptr || !vertexBuffer->HasComponent(kGFXVertexPosition) ||
            vertexBuffer->GetVertexCount() == 0 || !vertexBuffer->Lock(kLockModeRead, 0, 0, 0)) {
            continue;
        }
        const uint32_t vertexCount = vertexBuffer->GetVertexCount();
        GFXIndexBuffer* indexBuffer = subset->GetIndexBuffer();
        m_workVertices.RemoveAll(false);
        m_workIndices.RemoveAll(false);
        // Without an index buffer the vertices are taken in order, three to a triangle: 6 vertices
        // give the indices 0 to 5 and two triangles.
        const uint32_t indexCount = indexBuffer != nullptr ? indexBuffer->GetIndexCount() : vertexCount;
        // Grow takes the number of items to add, not the new capacity: with room for 100 and 250
        // vertices to come, it is asked for 150.
        if (m_workVertices.GetCapacity() < vertexCount) m_workVertices.Grow(vertexCount - m_workVertices.GetCapacity());
        if (m_workIndices.GetCapacity() < indexCount) m_workIndices.Grow(indexCount - m_workIndices.GetCapacity());

        const uint8_t* positions = vertexBuffer->GetLockPointer() + vertexBuffer->GetComponentOffset(kGFXVertexPosition);
        for (uint32_t v = 0; v < vertexCount; ++v) {
            Vector3 p = vertexBuffer->ReadVector3(positions + static_cast<size_t>(v) * vertexBuffer->GetStride());
            // The vertices are converted once, at build time. PlaceGeom later supplies the
            // object's translation and rotation, so moving the object needs no new mesh.
            transform.LocalToGlobal(p, false, false, true, true);
            m_workVertices.Add(p);
        }
        if (indexBuffer != nullptr && indexBuffer->GetIndexCount() > 0 && indexBuffer->Lock(kLockModeRead, 0, 0, 0)) {
            for (uint32_t k = 0; k < indexBuffer->GetIndexCount(); ++k) m_workIndices.Add(indexBuffer->ReadIndex(k));
            indexBuffer->Unlock();
        } else {
            for (uint32_t k = 0; k < vertexCount; ++k) m_workIndices.Add(k);
        }
        vertexBuffer->Unlock();

        // Kept triangles move to the front in one pass; the rest, with a trailing partial triangle, is cut off.
        // Corners outside the vertex list or not finite are always dropped (the library would read past its
        // arrays or stop on them); the area test only when the subset is not known to be free of null areas.
        const bool testArea = (subset->GetFlags() & GFXMeshSubset::kFlagNoDegenerateTriangles) == 0;
        uint32_t dropped = 0;
        uint32_t kept = 0;
        // With 9 indices whose middle triangle is bad, the first stays at 0 to 2, the third moves
        // from 6 to 3, and kept ends at 6, so the last 3 are cut off. The write position is never
        // ahead of the read position, so no unread index is overwritten. With 8 indices the loop
        // stops after two triangles and the 2 left over are cut off as well.
        for (uint32_t t = 0; t + 3 <= m_workIndices.GetCount(); t += 3) {
            if (!IsUsableTriangle(m_workVertices, &m_workIndices[t], testArea)) {
                ++dropped;
                continue;
            }
            for (uint32_t k = 0; k < 3; ++k) m_workIndices[kept + k] = m_workIndices[t + k];
            kept += 3;
        }
        m_workIndices.RemoveRange(kept, m_workIndices.GetCount() - kept);
        if (dropped > 0) {
            Log::WarningF(kLogCategoryNone, "%d null area polygon(s) detected in collision mesh '%s' : ignored.",
                          static_cast<int>(dropped), mesh->GetName().GetBuffer() ? mesh->GetName().GetBuffer() : "");
        }
        // The library is never given an empty mesh; a subset whose triangles were all dropped gets
        // no entry, and the other subsets are still built.
        if (m_workVertices.IsEmpty() || m_workIndices.IsEmpty()) continue;

        ODEStaticGeom* entry = CreateEntry(object, i, m_workVertices, m_workIndices);
        if (entry == nullptr) continue;
        const uint32_t listed = collider->GetGeomCount();
        // The entry is its own key. The other methods can therefore look up a pointer to learn
        // whether this manager owns it.
        if (!m_colliderGeoms.Add(entry, entry)) {
            entry->owner = nullptr;
            DestroyEntry(entry);
            continue;
        }
        collider->AddGeom(entry);
        // The count taken before AddGeom shows whether the collider really listed the entry. If it
        // did not, the table entry is undone too, because RemoveColliderGeoms finds entries
        // through the collider and would miss this one.
        if (collider->GetGeomCount() == listed) {
            m_colliderGeoms.Remove(entry);
            entry->owner = nullptr;
            DestroyEntry(entry);
            continue;
        }
        // One reference for each listed entry, taken only when both lists hold it.
        // RemoveColliderGeoms gives back one for each entry it destroys, so an object with three
        // subsets built carries three.
        object->AddRef();
        PlaceGeom(entry->geom, object);
        // The library stores this pointer without counting it; the reference taken above keeps the
        // object alive while the geometry can still hand it out.
        dGeomSetData(entry->geom, object);
    }
    m_colliderGeomsMutex.Unlock();
}

void SceneDynamicsManager::RemoveColliderGeoms(Object* object) {
    if (object == nullptr || (object->GetTypeFlags() & kTypeCollider) == 0) return;
    ObjectColliderAttributes* collider = object->GetColliderAttributes();
    if (collider == nullptr) return;
    m_colliderGeomsMutex.Lock();
    // If the entries hold the last references, say three of them, the third Release in the loop
    // would destroy the object while its collider is still being read and the mutex is held. This
    // reference moves that moment past the unlock.
    object->AddRef();
    while (collider->GetGeomCount() > 0) {
        ODEStaticGeom* entry = collider->GetGeomAt(0);
        // The entry leaves the collider whether or not it is found in the table, so the count
        // falls on each turn and the loop ends.
        collider->RemoveGeom(entry);
        uint32_t index;
        // Only entries this manager made are destroyed here.
        if (m_colliderGeoms.Find(entry, index)) {
            m_colliderGeoms.RemoveAt(index);
            DestroyEntry(entry);
            object->Release();
        }
    }
    m_colliderGeomsMutex.Unlock();
    // The extra reference goes with the lock free: a last release runs the collider's own removal.
    object->Release();
}

void SceneDynamicsManager::RebuildColliderGeoms(Object* object) {
    if (object == nullptr || (object->GetTypeFlags() & kTypeCollider) == 0) return;
    // The entries may hold the last references to the object; without this one, the removal could
    // destroy it before the build uses it.
    object->AddRef();
    // BuildStaticGeoms removes old entries too, but returns early for an object without a shape.
    // Removing them here clears such a collider as well.
    RemoveColliderGeoms(object);
    BuildStaticGeoms(object);
    object->Release();
}

void SceneDynamicsManager::UpdateStaticGeomTransform(ODEStaticGeom* entry) {
    m_colliderGeomsMutex.Lock();
    uint32_t index;
    // Does nothing for an entry that is not in the collider table, which includes terrain entries:
    // those have no owner and keep the position they were built with.
    if (entry != nullptr && entry->owner != nullptr && m_colliderGeoms.Find(entry, index)) {
        PlaceGeom(entry->geom, entry->owner);
    }
    m_colliderGeomsMutex.Unlock();
}

void SceneDynamicsManager::SetStaticGeomEnabled(ODEStaticGeom* entry, bool enabled) {
    m_colliderGeomsMutex.Lock();
    uint32_t index;
    // Only the library's flag for this geometry changes. The entry stays in the table and the
    // space, so enabling it again needs no rebuild.
    if (entry != nullptr && m_colliderGeoms.Find(entry, index)) {
        if (enabled) {
            dGeomEnable(entry->geom);
        } else {
            dGeomDisable(entry->geom);
        }
    }
    m_colliderGeomsMutex.Unlock();
}

bool SceneDynamicsManager::IsStaticGeomEnabled(const ODEStaticGeom* entry) {
    m_colliderGeomsMutex.Lock();
    uint32_t index;
    // The lookup comes before the library call, so an entry that is null or not listed reads as
    // disabled.
    const bool enabled = entry != nullptr && m_colliderGeoms.Find(entry, index) && dGeomIsEnabled(entry->geom) != 0;
    m_colliderGeomsMutex.Unlock();
    return enabled;
}

// --- Terrain chunks ---

void SceneDynamicsManager::BuildTerrainGeoms() {
    Terrain* terrain = m_scene != nullptr ? m_scene->GetTerrain() : nullptr;
    if (m_world == nullptr || m_space == nullptr || terrain == nullptr) return;
    for (uint32_t c = 0; c < terrain->GetChunkCount(); ++c) BuildTerrainChunkGeom(c);
}

void SceneDynamicsManager::BuildTerrainChunkGeom(uint32_t chunkIndex) {
    Terrain* terrain = m_scene != nullptr ? m_scene->GetTerrain() : nullptr;
    if (terrain == nullptr || (terrain->GetFlags() & Terrain::kFlagChunkCollision) == 0) return;
    const TerrainChunk* chunk = terrain->GetChunk(chunkIndex);
    if (chunk == nullptr) return;
    // Done before the lock, because the removal takes terrainGeomsMutex itself. It also precedes
    // the size check, so a chunk whose grid is now too small loses its old mesh.
    RemoveTerrainChunkGeom(chunkIndex);
    const TerrainChunkHeightGrid& grid = chunk->GetGeometry();
    const uint32_t a = grid.GetSize();
    // At least 2 samples a side are needed for one cell, and the division by a - 1 below relies on
    // it. The sample count is checked so that the a * a reads stay within the grid.
    if (a < 2 || grid.GetSampleCount() < a * a) return;

    m_terrainGeomsMutex.Lock();
    Vector3 position;
    if (const Object* object = chunk->GetObject()) position = object->GetTransform().GetTranslation(kGlobalSpace);
    // Samples spread evenly over the whole width, centred on the chunk's position.
    const Box& box = chunk->GetBoundingBox();
    // The x extent serves for both axes, so the mesh is always square, whatever the depth of the
    // box.
    float width = std::fabs(box.max.x - box.min.x);
    // Written as a negated comparison so that NaN, which fails every comparison, also ends up as
    // 0. The height test below works the same way.
    if (!(width <= kWorldBound)) width = 0.0f;
    // With a width of 32 and 5 samples a side, cell is 8 and start is -16, so the vertices lie at
    // -16, -8, 0, 8 and 16.
    const float cell = width / static_cast<float>(a - 1);
    const float start = -width * 0.5f;
    m_workVertices.RemoveAll(false);
    m_workIndices.RemoveAll(false);
    const uint32_t vertexCount = a * a;
    // Two triangles, or 6 indices, for each cell: 5 samples a side give 25 vertices, 16 cells and
    // 96 indices.
    const uint32_t indexCount = 6 * (a - 1) * (a - 1);
    if (m_workVertices.GetCapacity() < vertexCount) m_workVertices.Grow(vertexCount - m_workVertices.GetCapacity());
    if (m_workIndices.GetCapacity() < indexCount) m_workIndices.Grow(indexCount - m_workIndices.GetCapacity());
    // Becomes false when any Add fails. A missing vertex would shift all later ones and the
    // indices would join the wrong points, so an incomplete mesh is not built at all.
    bool complete = true;
    for (uint32_t i = 0; i < a; ++i) {
        for (uint32_t j = 0; j < a; ++j) {
            // The last sample sits exactly on the far edge.
            const float x = j + 1 == a ? start + width : start + static_cast<float>(j) * cell;
            const float z = i + 1 == a ? start + width : start + static_cast<float>(i) * cell;
            float height = grid.GetSample(static_cast<uint8_t>(i), static_cast<uint8_t>(j)).Height;
            if (!(std::fabs(height) <= kWorldBound)) height = 0.0f;
            complete &= m_workVertices.Add(Vector3(x, height, z)) != decltype(m_workVertices)::kInvalidIndex;
        }
    }
    for (uint32_t r = 0; r + 1 < a; ++r) {
        for (uint32_t c = 0; c + 1 < a; ++c) {
            // Vertices are stored row by row along z, so r counts along x and c along z here. With
            // a = 5, r = 1 and c = 2, p is 11 (column 1, row 2) and q is 16, directly behind it in
            // z.
            const uint32_t p = r + c * a;
            const uint32_t q = p + a;
            // The same cell gives the triangles 11, 17, 12 and 17, 11, 16, which share the
            // diagonal from p to q + 1. The corner order makes the edge cross product of both
            // point to +y on flat ground; swapping two corners would turn that triangle over.
            const uint32_t corners[6] = {p, q + 1, p + 1, q + 1, p, q};
            for (uint32_t corner : corners) {
                complete &= m_workIndices.Add(corner) != decltype(m_workIndices)::kInvalidIndex;
            }
        }
    }
    if (complete && !m_workIndices.IsEmpty()) {
        // A null owner marks a terrain entry, and its index is the chunk number that
        // GetFirstHitTerrainChunk hands back.
        if (ODEStaticGeom* entry = CreateEntry(nullptr, chunkIndex, m_workVertices, m_workIndices)) {
            // Only the position is set: terrain vertices are relative to the chunk's centre and
            // the chunk object's rotation is not applied.
            dGeomSetPosition(entry->geom, IsFinite(position) ? position.x : 0, IsFinite(position) ? position.y : 0,
                             IsFinite(position) ? position.z : 0);
            // An entry that the table cannot take would never be found again for removal, so it is
            // destroyed at once.
            if (!m_terrainGeoms.Add(chunkIndex, entry)) DestroyEntry(entry);
        }
    }
    m_terrainGeomsMutex.Unlock();
}

void SceneDynamicsManager::RemoveTerrainChunkGeom(uint32_t chunk) {
    m_terrainGeomsMutex.Lock();
    uint32_t index;
    if (m_terrainGeoms.Find(chunk, index)) {
        ODEStaticGeom* entry = m_terrainGeoms.GetValueAt(index);
        // Taken out of the table first, so that the table never holds a pointer to a destroyed
        // entry.
        m_terrainGeoms.RemoveAt(index);
        DestroyEntry(entry);
    }
    m_terrainGeomsMutex.Unlock();
}

// The terrain loop asks for the first key until none is left, because each removal changes the
// table. RemoveTerrainChunkGeom takes and frees its mutex for each chunk, so this method must be
// called without it.
void SceneDynamicsManager::ClearStaticGeomTables() {
    DestroyColliderEntries();
    while (m_terrainGeoms.GetCount() > 0) RemoveTerrainChunkGeom(m_terrainGeoms.GetKeyAt(0));
    m_terrainGeoms.Clear(true);
}

// The pointer is good only until the chunk's mesh is next built or removed, since both destroy the
// entry.
const SceneDynamicsManager::ODEStaticGeom* SceneDynamicsManager::FindTerrainGeom(uint32_t chunk) const {
    uint32_t index;
    return m_terrainGeoms.Find(chunk, index) ? m_terrainGeoms.GetValueAt(index) : nullptr;
}

// --- Casts ---

namespace {

// Boxes are in the library's order: min x, max x, min y, max y, min z, max z. Boxes that only
// touch are not apart: one ending at x = 5 and one starting there still go on to the exact test.
bool BoxesApart(const dReal* a, const dReal* b) {
    return a[1] < b[0] || b[1] < a[0] || a[3] < b[2] || b[3] < a[2] || a[5] < b[4] || b[5] < a[4];
}

// The surface ID of the material the owner's shape gives the subset; 0 without one.
bool FindSurfaceID(const Object* owner, uint32_t subset, uint8_t& surfaceID) {
    // Set before any check, so the ID is defined on failure too. The return value tells a material
    // whose ID is 0 from no material at all, which keeps subsets without one out of a search for
    // surface 0.
    surfaceID = 0;
    if (owner == nullptr || (owner->GetTypeFlags() & kTypeShape) == 0) return false;
    const ObjectShapeAttributes* shape = owner->GetShapeAttributes();
    const GFXMeshInstance* instance = shape != nullptr ? shape->GetMeshInstance() : nullptr;
    if (instance == nullptr || subset >= instance->GetSubsetMaterialCount()) return false;
    const GFXMaterial* material = instance->GetSubsetMaterial(subset);
    if (material == nullptr) return false;
    surfaceID = material->GetSurfaceID();
    return true;
}

}  // namespace

void SceneDynamicsManager::RestRay(dGeomID ray) {
    // The direction must be non-zero even for a resting ray, because the library normalises it;
    // the length of 0 then shrinks the ray to a point at the origin.
    dGeomRaySet(ray, 0, 0, 0, 0, 0, 1);
    dGeomRaySetLength(ray, 0);
}

void SceneDynamicsManager::GetQueryRay(Vector3& start, Vector3& direction, float& length) const {
    start = direction = Vector3();
    length = 0.0f;
    if (m_queryRay == nullptr) return;
    dVector3 s, d;
    dGeomRayGet(m_queryRay, s, d);
    start = Vector3(static_cast<float>(s[0]), static_cast<float>(s[1]), static_cast<float>(s[2]));
    direction = Vector3(static_cast<float>(d[0]), static_cast<float>(d[1]), static_cast<float>(d[2]));
    length = static_cast<float>(dGeomRayGetLength(m_queryRay));
}

bool SceneDynamicsManager::RayCastStaticColliders(const Vector3& start, const Vector3& direction, float length,
                                                  Vector3& normal) {
    // The library's per-thread data, once for every thread that casts.
    static thread_local bool threadReady = false;
    if (!threadReady) {
        InitThread();
        threadReady = true;
    }
    if (m_particleRay == nullptr || m_colliderGeoms.GetCount() == 0) return false;
    // The library aborts on a direction it cannot normalise.
    if (!IsFinite(start) || !IsUsableAxis(direction) || !std::isfinite(length) || length < 0.0f) return false;
    // The library normalises the direction, so length is in world units whatever the vector's
    // size: (0, -2, 0) with a length of 5 reaches 5 units down.
    dGeomRaySet(m_particleRay, start.x, start.y, start.z, direction.x, direction.y, direction.z);
    dGeomRaySetLength(m_particleRay, length);
    dGeomRaySetClosestHit(m_particleRay, 0);
    // Any hit will do here, so the search within a mesh may stop at its first contact. CastNearest
    // sets these two options the other way round.
    dGeomRaySetFirstContact(m_particleRay, 1);
    dGeomRaySetBackfaceCull(m_particleRay, 0);
    dReal rayBox[6];
    dGeomGetAABB(m_particleRay, rayBox);
    bool hit = false;
    for (uint32_t i = 0; i < m_colliderGeoms.GetCount() && !hit; ++i) {
        const ODEStaticGeom* entry = m_colliderGeoms.GetValueAt(i);
        // The geometry's own enabled state follows its collider's, and is read under the lock held here.
        if (entry->owner == nullptr || !dGeomIsEnabled(entry->geom)) continue;
        dReal geomBox[6];
        dGeomGetAABB(entry->geom, geomBox);
        // A cheap test on the bounds spares most of the triangle work. The library brings the
        // bounds of a moved geometry up to date when they are asked for, so they match its present
        // pose.
        if (BoxesApart(rayBox, geomBox)) continue;
        dContactGeom contact;
        if (dCollide(m_particleRay, entry->geom, kCastFlags, &contact, sizeof(dContactGeom)) > 0) {
            normal = Vector3(static_cast<float>(contact.normal[0]), static_cast<float>(contact.normal[1]),
                             static_cast<float>(contact.normal[2]));
            hit = true;
        }
    }
    // Reached with and without a hit, so no cast leaves its ray lying across the scene.
    RestRay(m_particleRay);
    return hit;
}

// Tries each entry whose bounds meet the ray and keeps the nearest contact. Contacts at 8, 3 and 5
// along a segment of 10 move best from 10 to 8 and then 3, and the one at 5 is passed over. The
// caller holds colliderGeomsMutex.
bool SceneDynamicsManager::CastNearest(const Ray& segment, CastFilter filter, uint8_t surfaceID,
                                       ODEStaticGeom*& hit, Vector3& point, Vector3& normal, float& distance) {
    hit = nullptr;
    const bool terrain = filter == kCastTerrain;
    const uint32_t count = terrain ? m_terrainGeoms.GetCount() : m_colliderGeoms.GetCount();
    if (count == 0 || m_queryRay == nullptr || !IsFinite(segment.start) || !IsFinite(segment.end)) return false;
    const Vector3 delta = segment.end - segment.start;
    const float squared = delta.x * delta.x + delta.y * delta.y + delta.z * delta.z;
    const float length = std::sqrt(squared);
    if (!std::isfinite(length) || !(length > kLeastCastLength)) return false;
    // Every segment longer than the least length has a direction: its largest component is at least a third of
    // the length, so the unit vector has one of at least 0.57, which the library normalises (it aborts on a zero
    // direction, and a short segment far from the origin still has one here).
    const Vector3 direction = delta * (1.0f / length);
    if (!IsUsableAxis(direction)) return false;

    dGeomRaySet(m_queryRay, segment.start.x, segment.start.y, segment.start.z, direction.x, direction.y,
                direction.z);
    // For a length of 100 the ray reaches about 100.0015. A contact at exactly 100 is then found,
    // while one at 100.001 is found too but refused by the depth test below.
    dGeomRaySetLength(m_queryRay, static_cast<dReal>(length) * (1.0 + kCastReachBeyondEnd));
    // Closest hit makes the single contact asked for below the nearest one within that mesh; the
    // loop then only has to compare meshes.
    dGeomRaySetClosestHit(m_queryRay, 1);
    dGeomRaySetFirstContact(m_queryRay, 0);
    dGeomRaySetBackfaceCull(m_queryRay, 0);
    dReal rayBox[6];
    dGeomGetAABB(m_queryRay, rayBox);
    // A contact at the segment's end counts; the nearest one is kept.
    float best = length;
    for (uint32_t i = 0; i < count; ++i) {
        ODEStaticGeom* entry = terrain ? m_terrainGeoms.GetValueAt(i) : m_colliderGeoms.GetValueAt(i);
        // The bounds first: they rule out nearly every geometry without reaching its owner object.
        dReal geomBox[6];
        dGeomGetAABB(entry->geom, geomBox);
        if (BoxesApart(rayBox, geomBox)) continue;
        if (!terrain) {
            const ObjectColliderAttributes* collider =
                entry->owner != nullptr ? entry->owner->GetColliderAttributes() : nullptr;
            // Both switches must be on: bit 0 of the collider's own state and the geometry's flag
            // in the library.
            if (collider == nullptr || (collider->GetEnabledState() & 1u) == 0 || !dGeomIsEnabled(entry->geom)) {
                continue;
            }
            uint8_t id;
            // The ID belongs to the subset, not the object, so one object can have some subsets
            // take part and others not.
            if (filter == kCastCollidersWithID && (!FindSurfaceID(entry->owner, entry->index, id) || id != surfaceID)) {
                continue;
            }
        }
        dContactGeom contact;
        if (dCollide(m_queryRay, entry->geom, 1, &contact, sizeof(dContactGeom)) <= 0) continue;
        // For a ray the library reports as depth the distance from the start to the contact, which
        // is what makes depths comparable between meshes.
        const float depth = static_cast<float>(contact.depth);
        // The first hit is taken even when its depth equals length, which a plain comparison with
        // best would refuse. Between equal depths the earlier entry in the table stays.
        if (depth <= length && (hit == nullptr || depth < best)) {
            best = depth;
            point = Vector3(static_cast<float>(contact.pos[0]), static_cast<float>(contact.pos[1]),
                            static_cast<float>(contact.pos[2]));
            normal = Vector3(static_cast<float>(contact.normal[0]), static_cast<float>(contact.normal[1]),
                             static_cast<float>(contact.normal[2]));
            hit = entry;
        }
    }
    RestRay(m_queryRay);
    distance = best;
    return hit != nullptr;
}

bool SceneDynamicsManager::GetFirstHitCollider(const Ray& segment, Object*& object, Vector3& point, Vector3& normal,
                                               float& distance, uint8_t& surfaceID) {
    m_colliderGeomsMutex.Lock();
    ODEStaticGeom* hit = nullptr;
    const bool found = CastNearest(segment, kCastColliders, 0, hit, point, normal, distance);
    if (found) {
        // The object is returned without an added reference, so a caller that keeps it must take
        // its own.
        object = hit->owner;
        FindSurfaceID(hit->owner, hit->index, surfaceID);
    }
    m_colliderGeomsMutex.Unlock();
    return found;
}

bool SceneDynamicsManager::GetFirstHitColliderWithID(const Ray& segment, Object*& object, Vector3& point,
                                                     Vector3& normal, float& distance, uint8_t surfaceID) {
    m_colliderGeomsMutex.Lock();
    ODEStaticGeom* hit = nullptr;
    // The filter acts inside the walk, so a nearer collider with another surface ID does not hide
    // one behind it that matches.
    const bool found = CastNearest(segment, kCastCollidersWithID, surfaceID, hit, point, normal, distance);
    if (found) object = hit->owner;
    m_colliderGeomsMutex.Unlock();
    return found;
}

bool SceneDynamicsManager::GetFirstHitTerrainChunk(const Ray& segment, uint32_t& chunk, Vector3& point,
                                                   Vector3& normal, float& distance, uint8_t& surfaceID) {
    // The terrain meshes go through the same process-wide collider caches as the colliders'.
    m_colliderGeomsMutex.Lock();
    ODEStaticGeom* hit = nullptr;
    const bool found = CastNearest(segment, kCastTerrain, 0, hit, point, normal, distance);
    // The chunk and surface ID are written only on a hit; otherwise the caller's values stay as
    // they were.
    if (found) {
        chunk = hit->index;
        surfaceID = 0;
    }
    m_colliderGeomsMutex.Unlock();
    return found;
}

}  // namespace EngineCore
}  // namespace Nalvora
