// The script package "mesh": its functions and tables. Every function but getResourceHandle resolves the mesh
// handle of its first argument and, most of them, a subset of that mesh (an index below the subset count) and a
// level of detail of the subset: 0 the base index buffer, 1 to the level count a level, whether or not the base
// exists. A failed look-up makes a setter do nothing and a getter push its default.
//
// Raw access goes through the lock the caller took: a vertex, index or component that does not lie inside the
// locked data is neither read nor written, whatever numbers the caller gives (getters then give nils), and
// nothing is written under a read lock, whose unlock would not upload it.
//
// Every function is also a native of the plug-ins' function table: one body over the call (ScriptCall or NativeCall
// below), so the native of a slot does what the script function of its name does; getResourceHandle differs only in
// the name (a plug-in's is used as given). Three natives have no script function: the run copies of positions,
// normals and texture coordinates from a plug-in's memory.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Mesh.h"

#include <cmath>
#include <cstring>

#include <lua.hpp>

#include "EngineCore/External/ScriptGuard.h"
#include "EngineCore/HighLevel/AI/AIModelInstance.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_ShapeFunctions.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/Kernel/KernelServices.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Every function that plug-ins reach too is one body over the call, which reads an index at the width its side
// holds it (Wide: a script's double, a plug-in's float), so that a script's 32-bit index value keeps all its bits.

// --- Look-ups ---

// Subset `subsetIndex` (an argument) of the mesh of the handle argument `meshIndex`; null when either fails. Inlined
// with the two below, so that the per-vertex accessors make no call before their copy.
template <class Call>
[[gnu::always_inline]] inline GFXMeshSubset* SubsetOf(const Call& call, int meshIndex, int subsetIndex) {
    const GFXMesh* mesh = call.GetMesh(meshIndex);
    uint32_t subset = 0;
    return mesh != nullptr && call.Index(subsetIndex, mesh->GetSubsetCount(), subset) ? mesh->GetSubset(subset)
                                                                                       : nullptr;
}

// The subset of arguments 1 (mesh) and 2 (subset).
template <class Call>
[[gnu::always_inline]] inline GFXMeshSubset* SubsetArgument(const Call& call) {
    return SubsetOf(call, 1, 2);
}

template <class Call>
[[gnu::always_inline]] inline GFXVertexBuffer* VertexBufferArgument(const Call& call) {
    const GFXMeshSubset* subset = SubsetArgument(call);
    return subset != nullptr ? subset->GetVertexBuffer() : nullptr;
}

// The levels of detail after the base index buffer (none while the subset's level flag is clear).
uint32_t LevelCount(const GFXMeshSubset& subset) {
    return (subset.GetFlags() & GFXMeshSubset::kFlagLevelsOfDetail) != 0 ? subset.GetLODCount() : 0;
}

// The index buffer of the level: the base one for 0, a level's for 1 to the level count; null past them or for
// an absent buffer.
GFXIndexBuffer* LevelBuffer(const GFXMeshSubset& subset, uint32_t level) {
    if (level == 0) return subset.GetIndexBuffer();
    return level <= LevelCount(subset) ? subset.GetLOD(level - 1).indexBuffer : nullptr;
}

// The argument truncated toward zero as an unsigned number (a negative one lies past every count).
template <class Call>
uint32_t Unsigned(const Call& call, int index) {
    return static_cast<uint32_t>(call.Integer(index));
}

// The index buffer of arguments 1 (mesh), 2 (subset) and 3 (level).
template <class Call>
GFXIndexBuffer* IndexBufferArgument(const Call& call) {
    const GFXMeshSubset* subset = SubsetArgument(call);
    return subset != nullptr ? LevelBuffer(*subset, Unsigned(call, 3)) : nullptr;
}

template <class Call>
uint8_t LockMode(const Call& call, int index) {
    return static_cast<uint8_t>(call.Integer(index));
}

template <class Call>
uint8_t Usage(const Call& call, int index) {
    return call.Boolean(index) ? kGFXBufferUsageDynamic : kGFXBufferUsageStatic;
}

// `count` nils; answers the count.
template <class Call>
int ReturnNils(Call& call, int count) {
    for (int i = 0; i < count; ++i) call.ReturnNil();
    return count;
}

// After a mesh's bounds changed: every shape of a player's scene that shows the mesh (and its ancestors) rebuilds
// its bounds from them. Scenes that no player is in are not visited.
void RefreshShapesShowing(const GFXMesh* mesh) {
    const Game* game = KernelServices::GetCurrentGame();
    for (uint32_t i = 0; game != nullptr && i < game->GetPlayerCount(); ++i) {
        const GamePlayer* player = game->GetPlayerAt(i);
        const Scene* scene = player != nullptr ? player->GetScene() : nullptr;
        if (scene == nullptr) continue;
        Scene::ObjectIterator walk(scene);
        for (Object* object = walk.First(kTypeShape); object != nullptr; object = walk.Next()) {
            const ObjectShapeAttributes* shape = object->HasType(kTypeShape) ? object->GetShapeAttributes() : nullptr;
            const GFXMeshInstance* instance = shape != nullptr ? shape->GetMeshInstance() : nullptr;
            if (instance != nullptr && instance->GetMesh() == mesh) object->MarkTransformChanged(true, false);
        }
    }
}

// --- Subsets and buffers ---

template <class Call>
int GetSubsetCount(Call& call) {
    const GFXMesh* mesh = call.GetMesh(1);
    return call.ReturnUnsigned(mesh != nullptr ? mesh->GetSubsetCount() : 0);
}

template <class Call>
int GetSubsetVertexCount(Call& call) {
    const GFXVertexBuffer* vertices = VertexBufferArgument(call);
    return call.ReturnUnsigned(vertices != nullptr ? vertices->GetVertexCount() : 0);
}

template <class Call>
int GetSubsetIndexCount(Call& call) {
    const GFXIndexBuffer* indices = IndexBufferArgument(call);
    return call.ReturnUnsigned(indices != nullptr ? indices->GetIndexCount() : 0);
}

// The base counts as one level, then each level after it; 0 without a base.
template <class Call>
int GetSubsetLODCount(Call& call) {
    const GFXMeshSubset* subset = SubsetArgument(call);
    return call.ReturnUnsigned(subset != nullptr && subset->GetIndexBuffer() != nullptr ? 1 + LevelCount(*subset) : 0);
}

template <class Call>
int AddSubset(Call& call) {
    GFXMesh* mesh = call.GetMesh(1);
    return call.ReturnBoolean(mesh != nullptr && mesh->AddSubset() != nullptr);
}

template <class Call>
int RemoveSubset(Call& call) {
    GFXMesh* mesh = call.GetMesh(1);
    if (mesh != nullptr) mesh->RemoveSubset(Unsigned(call, 2));
    return call.ReturnNothing();
}

// mesh.createSubsetVertexBuffer ( hMesh, nSubset, nVertexCount ): zeroed vertices of a position, a normal and one
// texture coordinate set, replacing the subset's buffer.
template <class Call>
int CreateSubsetVertexBuffer(Call& call) {
    GFXMeshSubset* subset = SubsetArgument(call);
    GFXVertexBuffer* vertices = nullptr;
    if (subset == nullptr || !GFXVertexBuffer::Create(kGFXVertexFormatPositionNormalTexCoord, kGFXBufferUsageStatic,
                                                      0, Unsigned(call, 3), &vertices)) {
        return call.ReturnBoolean(false);
    }
    subset->SetVertexBuffer(vertices);
    vertices->Release();  // the subset holds its own reference
    return call.ReturnBoolean(true);
}

template <class Call>
int DestroySubsetVertexBuffer(Call& call) {
    if (GFXMeshSubset* subset = SubsetArgument(call)) subset->SetVertexBuffer(nullptr);
    return call.ReturnNothing();
}

// mesh.createSubsetIndexBuffer ( hMesh, nSubset, nLOD, nIndexCount, b32bpi, nLODThreshold ): level 0 is the base
// buffer, 1 to the level count replaces that level, and the level count plus one appends a level while a base
// exists. Present arguments count, nil included: an explicit nil threshold reads as 0.
template <class Call>
int CreateSubsetIndexBuffer(Call& call) {
    GFXMeshSubset* subset = SubsetArgument(call);
    if (subset == nullptr) return call.ReturnBoolean(false);
    const uint32_t level = Unsigned(call, 3);
    const uint32_t levels = LevelCount(*subset);
    const bool isAppended = subset->GetIndexBuffer() != nullptr && level == levels + 1;
    if (level > levels && !isAppended) return call.ReturnBoolean(false);
    const uint32_t arguments = call.GetArgumentCount();
    const uint8_t indexSize = arguments > 4 && call.Boolean(5) ? 4 : 2;
    const float threshold = arguments > 5 ? call.Number(6) : 1.0f / (static_cast<float>(level) + 1.0f);
    GFXIndexBuffer* indices = nullptr;
    if (!GFXIndexBuffer::Create(indexSize, kGFXBufferUsageStatic, 0, Unsigned(call, 4), &indices)) {
        return call.ReturnBoolean(false);
    }
    bool isInstalled = true;
    if (level == 0) {
        subset->SetIndexBuffer(indices);
    } else if (isAppended) {
        isInstalled = subset->AddLODIndexBuffer(indices, threshold) != 0;
    } else {
        subset->SetLODIndexBuffer(level - 1, indices, threshold);
    }
    indices->Release();  // the subset holds its own reference
    return call.ReturnBoolean(isInstalled);
}

// mesh.destroySubsetIndexBuffer ( hMesh, nSubset, nLOD ): the base buffer (the subset is then drawn unindexed), or
// a level's buffer; the level itself stays listed, empty, so that the levels after it keep their numbers.
template <class Call>
int DestroySubsetIndexBuffer(Call& call) {
    GFXMeshSubset* subset = SubsetArgument(call);
    if (subset == nullptr) return call.ReturnNothing();
    const uint32_t level = Unsigned(call, 3);
    if (level == 0) {
        subset->SetIndexBuffer(nullptr);
    } else if (level <= LevelCount(*subset)) {
        subset->SetLODIndexBuffer(level - 1, nullptr, 0.0f);
    }
    return call.ReturnNothing();
}

// mesh.destroySubsetIndexBuffers ( hMesh, nSubset, bRebuildVertexBuffer ): with the rebuild the triangles become
// vertices of their own (an indexed triangle list only); without it every index buffer simply goes.
template <class Call>
int DestroySubsetIndexBuffers(Call& call) {
    GFXMeshSubset* subset = SubsetArgument(call);
    if (subset == nullptr) return call.ReturnNothing();
    if (call.Boolean(3)) {
        subset->Deindex();
    } else {
        subset->SetIndexBuffer(nullptr);
        subset->DestroyLODIndexBuffers();
    }
    return call.ReturnNothing();
}

// --- Locks and usage ---

// The whole buffer; an empty one is refused (and logged by the buffer).
template <class Call>
int LockSubsetVertexBuffer(Call& call) {
    GFXVertexBuffer* vertices = VertexBufferArgument(call);
    return call.ReturnBoolean(vertices != nullptr && vertices->Lock(LockMode(call, 3), 0, 0, 0));
}

template <class Call>
int UnlockSubsetVertexBuffer(Call& call) {
    if (GFXVertexBuffer* vertices = VertexBufferArgument(call)) vertices->Unlock();
    return call.ReturnNothing();
}

template <class Call>
int LockSubsetIndexBuffer(Call& call) {
    GFXIndexBuffer* indices = IndexBufferArgument(call);
    return call.ReturnBoolean(indices != nullptr && indices->Lock(LockMode(call, 4), 0, 0, 0));
}

template <class Call>
int UnlockSubsetIndexBuffer(Call& call) {
    if (GFXIndexBuffer* indices = IndexBufferArgument(call)) indices->Unlock();
    return call.ReturnNothing();
}

// A change of usage makes the GPU buffer again from the processor copy, which ends a lock the caller holds.
template <class Call>
int SetSubsetVertexBufferDynamic(Call& call) {
    if (GFXVertexBuffer* vertices = VertexBufferArgument(call)) vertices->SetUsage(Usage(call, 3));
    return call.ReturnNothing();
}

template <class Call>
int IsSubsetVertexBufferDynamic(Call& call) {
    const GFXVertexBuffer* vertices = VertexBufferArgument(call);
    return call.ReturnBoolean(vertices != nullptr && vertices->GetUsage() == kGFXBufferUsageDynamic);
}

template <class Call>
int SetSubsetIndexBufferDynamic(Call& call) {
    if (GFXIndexBuffer* indices = IndexBufferArgument(call)) indices->SetUsage(Usage(call, 4));
    return call.ReturnNothing();
}

template <class Call>
int IsSubsetIndexBufferDynamic(Call& call) {
    const GFXIndexBuffer* indices = IndexBufferArgument(call);
    return call.ReturnBoolean(indices != nullptr && indices->GetUsage() == kGFXBufferUsageDynamic);
}

// --- Raw vertex and index access (the per-vertex path: one handle look-up, one subset, one address) ---
//
// Every check comes before the copy: the handle is a mesh's, the subset lies below the count, the subset has a
// vertex buffer that is locked (for a write, by a lock whose unlock uploads), the vertex lies inside the lock and
// the buffer's format has the component. Outside them a setter writes nothing and a getter gives nils.

// The bytes of the component of vertex argument 3 in the locked vertex buffer of arguments 1 and 2; null when
// they do not lie inside the lock, or for a write when the lock is a read lock.
template <bool kIsWrite, class Call>
[[gnu::always_inline]] inline uint8_t* LockedVertexComponent(const Call& call, GFXVertexComponent component, uint32_t size) {
    const GFXVertexBuffer* vertices = VertexBufferArgument(call);
    if (vertices == nullptr || (kIsWrite && !vertices->IsWriteLocked())) return nullptr;
    return vertices->GetLockedComponent(Unsigned(call, 3), component, size);
}

// The texture coordinate set of the argument: the low 8 bits of the truncated number (257 is set 1), which must
// be 0, 1 or 2; false for any other byte.
template <class Call>
bool TexCoordSet(const Call& call, int index, GFXVertexComponent& component) {
    const uint8_t set = call.Byte(index);
    if (set > 2) return false;
    component = static_cast<GFXVertexComponent>(kGFXVertexTexCoord0 + set);
    return true;
}

// Texture coordinate set argument 4 of the locked vertex.
template <bool kIsWrite, class Call>
uint8_t* LockedTexCoord(const Call& call) {
    GFXVertexComponent component;
    return TexCoordSet(call, 4, component) ? LockedVertexComponent<kIsWrite>(call, component, 8) : nullptr;
}

template <GFXVertexComponent kComponent, class Call>
int SetVertexVector(Call& call) {
    uint8_t* bytes = LockedVertexComponent<true>(call, kComponent, 12);
    if (bytes == nullptr) return call.ReturnNothing();
    const float values[3] = {call.Number(4), call.Number(5), call.Number(6)};
    std::memcpy(bytes, values, sizeof(values));
    return call.ReturnNothing();
}

template <GFXVertexComponent kComponent, class Call>
int GetVertexVector(Call& call) {
    const uint8_t* bytes = LockedVertexComponent<false>(call, kComponent, 12);
    if (bytes == nullptr) return ReturnNils(call, 3);
    float values[3];
    std::memcpy(values, bytes, sizeof(values));
    return call.ReturnNumbers(values[0], values[1], values[2]);
}

template <class Call>
int SetSubsetVertexPosition(Call& call) {
    return SetVertexVector<kGFXVertexPosition>(call);
}
template <class Call>
int GetSubsetVertexPosition(Call& call) {
    return GetVertexVector<kGFXVertexPosition>(call);
}
template <class Call>
int SetSubsetVertexNormal(Call& call) {
    return SetVertexVector<kGFXVertexNormal>(call);
}
template <class Call>
int GetSubsetVertexNormal(Call& call) {
    return GetVertexVector<kGFXVertexNormal>(call);
}

template <class Call>
int SetSubsetVertexTexCoord(Call& call) {
    uint8_t* bytes = LockedTexCoord<true>(call);
    if (bytes == nullptr) return call.ReturnNothing();
    const float values[2] = {call.Number(5), call.Number(6)};
    std::memcpy(bytes, values, sizeof(values));
    return call.ReturnNothing();
}

template <class Call>
int GetSubsetVertexTexCoord(Call& call) {
    const uint8_t* bytes = LockedTexCoord<false>(call);
    if (bytes == nullptr) return ReturnNils(call, 2);
    float values[2];
    std::memcpy(values, bytes, sizeof(values));
    return call.ReturnNumbers(values[0], values[1]);
}

// The bytes of index argument 4 in the locked index buffer of arguments 1 to 3; null outside the lock, or for a
// write under a read lock.
template <bool kIsWrite, class Call>
uint8_t* LockedIndex(const Call& call, uint8_t& size) {
    const GFXIndexBuffer* indices = IndexBufferArgument(call);
    size = indices != nullptr ? indices->GetIndexSize() : 0;
    if ((size != 2 && size != 4) || (kIsWrite && !indices->IsWriteLocked())) return nullptr;
    return indices->GetLockedIndex(Unsigned(call, 4));
}

// A number truncated toward zero to its low 32 bits (70000 keeps 70000, 4294967297 gives 1); 0 for NaN and the
// infinities.
uint32_t LowBits(double number) {
    const double value = std::trunc(number);
    if (!std::isfinite(value)) return 0;
    double low = std::fmod(value, 4294967296.0);
    if (low < 0.0) low += 4294967296.0;
    return static_cast<uint32_t>(low);
}

// 2-byte indices keep the value's low 16 bits (70000 gives 4464), 4-byte ones its low 32.
template <class Call>
int SetSubsetIndexValue(Call& call) {
    uint8_t size = 0;
    uint8_t* bytes = LockedIndex<true>(call, size);
    if (bytes == nullptr) return call.ReturnNothing();
    const uint32_t value = LowBits(call.Wide(5));
    if (size == 2) {
        const uint16_t low = static_cast<uint16_t>(value);
        std::memcpy(bytes, &low, sizeof(low));
    } else {
        std::memcpy(bytes, &value, sizeof(value));
    }
    return call.ReturnNothing();
}

template <class Call>
int GetSubsetIndexValue(Call& call) {
    uint8_t size = 0;
    const uint8_t* bytes = LockedIndex<false>(call, size);
    if (bytes == nullptr) return call.ReturnNil();
    uint32_t value = 0;
    if (size == 2) {
        uint16_t low = 0;
        std::memcpy(&low, bytes, sizeof(low));
        value = low;
    } else {
        std::memcpy(&value, bytes, sizeof(value));
    }
    return call.ReturnUnsigned(value);
}

// --- Bounds and geometry ---

// mesh.setSubsetBoundingBox ( hMesh, nSubset, xmin, ymin, zmin, xmax, ymax, zmax ): the box as given (not
// reordered); the mesh's box becomes the union of its subsets' boxes, without reading vertices.
template <class Call>
int SetSubsetBoundingBox(Call& call) {
    GFXMesh* mesh = call.GetMesh(1);
    uint32_t index = 0;
    if (mesh == nullptr || !call.Index(2, mesh->GetSubsetCount(), index)) return call.ReturnNothing();
    const Vector3 low(call.Number(3), call.Number(4), call.Number(5));
    const Vector3 high(call.Number(6), call.Number(7), call.Number(8));
    mesh->GetSubset(index)->SetBoundingBox(Box(low, high));
    mesh->UpdateBoundingBox();
    RefreshShapesShowing(mesh);
    return call.ReturnNothing();
}

// mesh.computeSubsetVertexNormals ( hMesh, nSubset, nAngle ): the angle taken to whole degrees (a fraction of
// exactly one half goes down); from 179 on every normal at a position is smoothed, below it the faces' normals
// (the subset de-indexed) are smoothed where they meet at less than the angle.
template <class Call>
int ComputeSubsetVertexNormals(Call& call) {
    GFXMeshSubset* subset = SubsetArgument(call);
    if (subset == nullptr) return call.ReturnNothing();
    const float angle = call.Number(3);
    const float whole = std::floor(angle);
    const float degrees = angle - whole > 0.5f ? whole + 1.0f : whole;
    if (degrees >= 179.0f) {
        subset->ComputeSmoothNormals();
    } else {
        subset->ComputeFaceNormals();
        subset->SmoothNormalsByAngle(degrees * 0.017453292f);
    }
    return call.ReturnNothing();
}

template <class Call>
int ComputeSubsetVertexTangents(Call& call) {
    if (GFXMeshSubset* subset = SubsetArgument(call)) subset->ComputeVertexTangents();
    return call.ReturnNothing();
}

// Reads every vertex buffer through a lock of its own, which ends a lock the caller holds.
template <class Call>
int UpdateBoundingVolumes(Call& call) {
    GFXMesh* mesh = call.GetMesh(1);
    if (mesh == nullptr) return call.ReturnNothing();
    mesh->UpdateBoundingVolumes();
    RefreshShapesShowing(mesh);
    return call.ReturnNothing();
}

// --- Morphing ---

// The destination (arguments 1, 2), the base (3, 4) and the target (5, 6) blended by the factor or the distance of
// argument 7: every subset index must name a subset of its mesh and the three subsets must have vertices.
template <bool kPositions, bool kNormals, bool kTangents, bool kIsDistance, class Call>
int Morph(Call& call) {
    GFXMeshSubset* destination = SubsetOf(call, 1, 2);
    const GFXMeshSubset* base = SubsetOf(call, 3, 4);
    const GFXMeshSubset* target = SubsetOf(call, 5, 6);
    if (destination == nullptr || base == nullptr || target == nullptr || destination->GetVertexBuffer() == nullptr ||
        base->GetVertexBuffer() == nullptr || target->GetVertexBuffer() == nullptr) {
        return call.ReturnNothing();
    }
    const float value = call.Number(7);
    destination->MorphVertices(base, target, kIsDistance ? 0.0f : value, kPositions, kNormals, kTangents,
                               kIsDistance ? value : 0.0f);
    return call.ReturnNothing();
}

template <class Call>
int MorphSubsetVertexPositions(Call& call) {
    return Morph<true, false, false, false>(call);
}
template <class Call>
int MorphSubsetVertexPositionsAbsolute(Call& call) {
    return Morph<true, false, false, true>(call);
}
template <class Call>
int MorphSubsetVertexNormals(Call& call) {
    return Morph<false, true, false, false>(call);
}
template <class Call>
int MorphSubsetVertexTangents(Call& call) {
    return Morph<false, false, true, false>(call);
}

// --- Vertex arrays from a plug-in's memory (no script functions) ---
//
// The bulk twins of the per-vertex setters, under the same rules: the subset lies below the count, its vertex buffer
// is locked for writing and its format has the component. Only the vertices inside the lock are written, from the
// first one given (counted from the lock's first) to the lock's end at most; a first vertex outside it copies
// nothing. The source elements lie nStride bytes apart, rounded down to a multiple of 4 (0 repeats the first, a
// negative stride steps back); the plug-in's memory must hold the elements it names. Nothing is uploaded until
// the unlock.

// The run itself: every check is done, the count is what fits.
template <uint32_t kSize>
void CopyRun(uint8_t* target, uint32_t targetStride, const uint8_t* source, intptr_t sourceStep, uint32_t count) {
    for (; count != 0; --count, target += targetStride, source += sourceStep) std::memcpy(target, source, kSize);
}

// Arguments from `firstIndex` on: nFirstVertex, nCount, nStride, the plug-in memory; the mesh and subset are 1 and 2.
template <uint32_t kSize>
int CopyVertexArray(NativeCall& call, GFXVertexComponent component, int firstIndex) {
    GFXVertexBuffer* vertices = VertexBufferArgument(call);
    const uint8_t* source = static_cast<const uint8_t*>(call.PluginMemory(static_cast<uint32_t>(firstIndex + 3)));
    if (vertices == nullptr || source == nullptr || !vertices->IsWriteLocked()) return call.ReturnNothing();
    uint32_t count = Unsigned(call, firstIndex + 1);
    uint8_t* target = vertices->GetLockedRun(Unsigned(call, firstIndex), component, kSize, count);
    if (target != nullptr) {
        CopyRun<kSize>(target, vertices->GetStride(), source, static_cast<intptr_t>(call.Integer(firstIndex + 2) & ~3),
                       count);
    }
    return call.ReturnNothing();
}

// setSubsetVertexPositions ( hMesh, nSubset, nFirstVertex, nCount, nStride, pPositions ): three floats each.
int SetSubsetVertexPositions(NativeCall& call) {
    return CopyVertexArray<12>(call, kGFXVertexPosition, 3);
}

// setSubsetVertexNormals ( hMesh, nSubset, nFirstVertex, nCount, nStride, pNormals ): three floats each.
int SetSubsetVertexNormals(NativeCall& call) {
    return CopyVertexArray<12>(call, kGFXVertexNormal, 3);
}

// setSubsetVertexTexCoords ( hMesh, nSubset, nSet, nFirstVertex, nCount, nStride, pTexCoords ): two floats each,
// into the texture coordinate set that the per-vertex setter's rule gives.
int SetSubsetVertexTexCoords(NativeCall& call) {
    GFXVertexComponent component;
    return TexCoordSet(call, 3, component) ? CopyVertexArray<8>(call, component, 4) : call.ReturnNothing();
}

// --- Resources ---

// The mesh of that name when the resource factory holds one, or nil: nothing is loaded here. The handle holds the
// mesh until the call's handles go.
template <class Call>
int ReturnLoadedMesh(Call& call, const char* name, const AIModel* qualifier) {
    const ResourceFactory* factory = GetResourceFactory();
    if (name == nullptr || name[0] == '\0' || factory == nullptr) return call.ReturnNil();
    GFXMesh* mesh = static_cast<GFXMesh*>(
        factory->FindResource(kResourceTypeMesh, QualifyResourceName(String(name), qualifier)));
    return mesh != nullptr ? call.ReturnMesh(mesh) : call.ReturnNil();
}

// A script's name without '/' lies in the running model's folders.
int GetResourceHandle(ScriptCall& call) {
    const AIModelInstance* running = AIModelInstance::GetCurrent();
    return ReturnLoadedMesh(call, call.Text(1), running != nullptr ? running->GetModel() : nullptr);
}

// A plug-in's name is used as given.
int GetResourceHandle(NativeCall& call) {
    return ReturnLoadedMesh(call, call.Text(1), nullptr);
}

constexpr const char* kSubsetArguments = "hMesh, nSubset";
constexpr const char* kLevelArguments = "hMesh, nSubset, nLOD";
constexpr const char* kVertexArguments = "hMesh, nSubset, nVertex";
constexpr const char* kMorphArguments = "hMesh, nSubset, hBaseMesh, nBaseSubset, hTargetMesh, nTargetSubset, nFactor";

const ScriptAPIFunction kMeshFunctions[] = {
    {"getSubsetCount", Shared<GetSubsetCount<ScriptCall>>, "nCount", "hMesh", "", 0},
    {"getSubsetVertexCount", Shared<GetSubsetVertexCount<ScriptCall>>, "nCount", kSubsetArguments, "", 0},
    {"getSubsetIndexCount", Shared<GetSubsetIndexCount<ScriptCall>>, "nCount", kLevelArguments, "", 0},
    {"getSubsetLODCount", Shared<GetSubsetLODCount<ScriptCall>>, "nCount", kSubsetArguments, "", 0},
    {"addSubset", Shared<AddSubset<ScriptCall>>, "bOK", "hMesh", "", 0},
    {"removeSubset", Shared<RemoveSubset<ScriptCall>>, "", kSubsetArguments, "", 0},
    {"createSubsetVertexBuffer", Shared<CreateSubsetVertexBuffer<ScriptCall>>, "bOK",
     "hMesh, nSubset, nVertexCount", "", 0},
    {"destroySubsetVertexBuffer", Shared<DestroySubsetVertexBuffer<ScriptCall>>, "", kSubsetArguments, "", 0},
    {"createSubsetIndexBuffer", Shared<CreateSubsetIndexBuffer<ScriptCall>>, "bOK",
     "hMesh, nSubset, nLOD, nIndexCount, b32bpi = false, nLODThreshold = 1/(1+nLOD)", "", 0},
    {"destroySubsetIndexBuffer", Shared<DestroySubsetIndexBuffer<ScriptCall>>, "", kLevelArguments, "", 0},
    {"destroySubsetIndexBuffers", Shared<DestroySubsetIndexBuffers<ScriptCall>>, "",
     "hMesh, nSubset, bRebuildVertexBuffer", "", 0},
    {"lockSubsetVertexBuffer", Shared<LockSubsetVertexBuffer<ScriptCall>>, "bOK", "hMesh, nSubset, kLockMode", "", 0},
    {"unlockSubsetVertexBuffer", Shared<UnlockSubsetVertexBuffer<ScriptCall>>, "", kSubsetArguments, "", 0},
    {"lockSubsetIndexBuffer", Shared<LockSubsetIndexBuffer<ScriptCall>>, "bOK",
     "hMesh, nSubset, nLOD, kLockMode", "", 0},
    {"unlockSubsetIndexBuffer", Shared<UnlockSubsetIndexBuffer<ScriptCall>>, "", kLevelArguments, "", 0},
    {"setSubsetVertexBufferDynamic", Shared<SetSubsetVertexBufferDynamic<ScriptCall>>, "",
     "hMesh, nSubset, bDynamic", "", 0},
    {"isSubsetVertexBufferDynamic", Shared<IsSubsetVertexBufferDynamic<ScriptCall>>, "bDynamic",
     kSubsetArguments, "", 0},
    {"setSubsetIndexBufferDynamic", Shared<SetSubsetIndexBufferDynamic<ScriptCall>>, "",
     "hMesh, nSubset, nLOD, bDynamic", "", 0},
    {"isSubsetIndexBufferDynamic", Shared<IsSubsetIndexBufferDynamic<ScriptCall>>, "bDynamic", kLevelArguments, "", 0},
    {"setSubsetVertexPosition", Shared<SetSubsetVertexPosition<ScriptCall>>, "",
     "hMesh, nSubset, nVertex, x, y, z", "", 0},
    {"getSubsetVertexPosition", Shared<GetSubsetVertexPosition<ScriptCall>>, "x, y, z", kVertexArguments, "", 0},
    {"setSubsetVertexNormal", Shared<SetSubsetVertexNormal<ScriptCall>>, "", "hMesh, nSubset, nVertex, i, j, k", "", 0},
    {"getSubsetVertexNormal", Shared<GetSubsetVertexNormal<ScriptCall>>, "i, j, k", kVertexArguments, "", 0},
    {"setSubsetVertexTexCoord", Shared<SetSubsetVertexTexCoord<ScriptCall>>, "",
     "hMesh, nSubset, nVertex, nSet, u, v", "", 0},
    {"getSubsetVertexTexCoord", Shared<GetSubsetVertexTexCoord<ScriptCall>>, "u, v",
     "hMesh, nSubset, nVertex, nSet", "", 0},
    {"setSubsetIndexValue", Shared<SetSubsetIndexValue<ScriptCall>>, "", "hMesh, nSubset, nLOD, nIndex, nValue", "", 0},
    {"getSubsetIndexValue", Shared<GetSubsetIndexValue<ScriptCall>>, "nValue", "hMesh, nSubset, nLOD, nIndex", "", 0},
    {"setSubsetBoundingBox", Shared<SetSubsetBoundingBox<ScriptCall>>, "",
     "hMesh, nSubset, xmin, ymin, zmin, xmax, ymax, zmax", "", 0},
    {"computeSubsetVertexNormals", Shared<ComputeSubsetVertexNormals<ScriptCall>>, "", "hMesh, nSubset, nAngle", "", 0},
    {"computeSubsetVertexTangents", Shared<ComputeSubsetVertexTangents<ScriptCall>>, "", kSubsetArguments, "", 0},
    {"updateBoundingVolumes", Shared<UpdateBoundingVolumes<ScriptCall>>, "", "hMesh", "", 0},
    {"morphSubsetVertexPositions", Shared<MorphSubsetVertexPositions<ScriptCall>>, "", kMorphArguments, "", 0},
    {"morphSubsetVertexPositionsAbsolute", Shared<MorphSubsetVertexPositionsAbsolute<ScriptCall>>, "",
     "hMesh, nSubset, hBaseMesh, nBaseSubset, hTargetMesh, nTargetSubset, nMaxDistance", "", 0},
    {"morphSubsetVertexNormals", Shared<MorphSubsetVertexNormals<ScriptCall>>, "", kMorphArguments, "", 0},
    {"morphSubsetVertexTangents", Shared<MorphSubsetVertexTangents<ScriptCall>>, "", kMorphArguments, "", 0},
    {"getResourceHandle", Shared<static_cast<int (*)(ScriptCall&)>(GetResourceHandle)>, "hMesh", "sName", "", 0},
    kScriptAPIFunctionEnd,
};

// kLockReadWrite is the older name of kLockModeReadWrite, marked by its reserved word.
const ScriptAPIConstant kMeshConstants[] = {
    {"kLockModeRead", Q3VX::AIVariable::Number(kLockModeRead), 0},
    {"kLockModeWrite", Q3VX::AIVariable::Number(kLockModeWrite), 0},
    {"kLockModeReadWrite", Q3VX::AIVariable::Number(kLockModeReadWrite), 0},
    {"kLockReadWrite", Q3VX::AIVariable::Number(kLockModeReadWrite), 1},
    kScriptAPIConstantEnd,
};

// The natives by slot: each runs the body of its script function of the same name; the vertex array copies have
// none.
const ScriptAPINative kMeshNatives[] = {
    {AISlot::kMeshGetSubsetCount, Native<GetSubsetCount<NativeCall>>},
    {AISlot::kMeshGetSubsetVertexCount, Native<GetSubsetVertexCount<NativeCall>>},
    {AISlot::kMeshGetSubsetIndexCount, Native<GetSubsetIndexCount<NativeCall>>},
    {AISlot::kMeshGetSubsetLODCount, Native<GetSubsetLODCount<NativeCall>>},
    {AISlot::kMeshAddSubset, Native<AddSubset<NativeCall>>},
    {AISlot::kMeshRemoveSubset, Native<RemoveSubset<NativeCall>>},
    {AISlot::kMeshCreateSubsetVertexBuffer, Native<CreateSubsetVertexBuffer<NativeCall>>},
    {AISlot::kMeshDestroySubsetVertexBuffer, Native<DestroySubsetVertexBuffer<NativeCall>>},
    {AISlot::kMeshCreateSubsetIndexBuffer, Native<CreateSubsetIndexBuffer<NativeCall>>},
    {AISlot::kMeshDestroySubsetIndexBuffer, Native<DestroySubsetIndexBuffer<NativeCall>>},
    {AISlot::kMeshLockSubsetVertexBuffer, Native<LockSubsetVertexBuffer<NativeCall>>},
    {AISlot::kMeshUnlockSubsetVertexBuffer, Native<UnlockSubsetVertexBuffer<NativeCall>>},
    {AISlot::kMeshLockSubsetIndexBuffer, Native<LockSubsetIndexBuffer<NativeCall>>},
    {AISlot::kMeshUnlockSubsetIndexBuffer, Native<UnlockSubsetIndexBuffer<NativeCall>>},
    {AISlot::kMeshSetSubsetVertexPosition, Native<SetSubsetVertexPosition<NativeCall>>},
    {AISlot::kMeshGetSubsetVertexPosition, Native<GetSubsetVertexPosition<NativeCall>>},
    {AISlot::kMeshSetSubsetVertexNormal, Native<SetSubsetVertexNormal<NativeCall>>},
    {AISlot::kMeshGetSubsetVertexNormal, Native<GetSubsetVertexNormal<NativeCall>>},
    {AISlot::kMeshSetSubsetVertexTexCoord, Native<SetSubsetVertexTexCoord<NativeCall>>},
    {AISlot::kMeshGetSubsetVertexTexCoord, Native<GetSubsetVertexTexCoord<NativeCall>>},
    {AISlot::kMeshSetSubsetIndexValue, Native<SetSubsetIndexValue<NativeCall>>},
    {AISlot::kMeshGetSubsetIndexValue, Native<GetSubsetIndexValue<NativeCall>>},
    {AISlot::kMeshGetResourceHandle, Native<static_cast<int (*)(NativeCall&)>(GetResourceHandle)>},
    {AISlot::kMeshSetSubsetVertexBufferDynamic, Native<SetSubsetVertexBufferDynamic<NativeCall>>},
    {AISlot::kMeshIsSubsetVertexBufferDynamic, Native<IsSubsetVertexBufferDynamic<NativeCall>>},
    {AISlot::kMeshSetSubsetIndexBufferDynamic, Native<SetSubsetIndexBufferDynamic<NativeCall>>},
    {AISlot::kMeshIsSubsetIndexBufferDynamic, Native<IsSubsetIndexBufferDynamic<NativeCall>>},
    {AISlot::kMeshComputeSubsetVertexNormals, Native<ComputeSubsetVertexNormals<NativeCall>>},
    {AISlot::kMeshComputeSubsetVertexTangents, Native<ComputeSubsetVertexTangents<NativeCall>>},
    {AISlot::kMeshUpdateBoundingVolumes, Native<UpdateBoundingVolumes<NativeCall>>},
    {AISlot::kMeshDestroySubsetIndexBuffers, Native<DestroySubsetIndexBuffers<NativeCall>>},
    {AISlot::kMeshMorphSubsetVertexPositions, Native<MorphSubsetVertexPositions<NativeCall>>},
    {AISlot::kMeshMorphSubsetVertexNormals, Native<MorphSubsetVertexNormals<NativeCall>>},
    {AISlot::kMeshMorphSubsetVertexTangents, Native<MorphSubsetVertexTangents<NativeCall>>},
    {AISlot::kMeshMorphSubsetVertexPositionsAbsolute, Native<MorphSubsetVertexPositionsAbsolute<NativeCall>>},
    {AISlot::kMeshSetSubsetVertexPositions, Native<SetSubsetVertexPositions>},
    {AISlot::kMeshSetSubsetVertexNormals, Native<SetSubsetVertexNormals>},
    {AISlot::kMeshSetSubsetBoundingBox, Native<SetSubsetBoundingBox<NativeCall>>},
    {AISlot::kMeshSetSubsetVertexTexCoords, Native<SetSubsetVertexTexCoords>},
    kScriptAPINativeEnd,
};

}  // namespace

AIScriptAPI_Mesh::AIScriptAPI_Mesh() : StaticScriptAPIPackage("mesh", kMeshFunctions, kMeshConstants, kMeshNatives) {}

AIScriptAPI_Mesh& AIScriptAPI_Mesh::GetInstance() {
    static AIScriptAPI_Mesh instance;
    return instance;
}

}  // namespace EngineCore
}  // namespace Nalvora
