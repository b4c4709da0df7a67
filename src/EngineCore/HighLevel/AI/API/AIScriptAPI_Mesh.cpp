// The script package "mesh": its functions and tables. Every function but getResourceHandle resolves the mesh
// handle of its first argument and, most of them, a subset of that mesh (an index below the subset count) and a
// level of detail of the subset: 0 the base index buffer, 1 to the level count a level, whether or not the base
// exists. A failed look-up makes a setter do nothing and a getter push its default.
//
// Raw access goes through the lock a script took: a vertex, index or component that does not lie inside the
// locked data is neither read nor written, whatever numbers the script gives (getters then push nils).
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

// --- Look-ups ---

GFXMesh* MeshArgument(lua_State* state, int index) {
    return GetScriptHandleObject<GFXMesh>(state, index, kAIHandleKindMesh);
}

// Subset `subsetIndex` (an argument) of the mesh of the handle argument `meshIndex`; null when either fails.
GFXMeshSubset* SubsetOf(lua_State* state, int meshIndex, int subsetIndex) {
    const GFXMesh* mesh = MeshArgument(state, meshIndex);
    uint32_t subset = 0;
    return mesh != nullptr && ReadScriptIndex(state, subsetIndex, mesh->GetSubsetCount(), subset)
               ? mesh->GetSubset(subset)
               : nullptr;
}

// The subset of arguments 1 (mesh) and 2 (subset).
GFXMeshSubset* SubsetArgument(lua_State* state) { return SubsetOf(state, 1, 2); }

GFXVertexBuffer* VertexBufferArgument(lua_State* state) {
    const GFXMeshSubset* subset = SubsetArgument(state);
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
uint32_t ReadUnsigned(lua_State* state, int index) { return static_cast<uint32_t>(ReadScriptInteger(state, index)); }

// The index buffer of arguments 1 (mesh), 2 (subset) and 3 (level).
GFXIndexBuffer* IndexBufferArgument(lua_State* state) {
    const GFXMeshSubset* subset = SubsetArgument(state);
    return subset != nullptr ? LevelBuffer(*subset, ReadUnsigned(state, 3)) : nullptr;
}

uint8_t ReadLockMode(lua_State* state, int index) { return static_cast<uint8_t>(ReadScriptInteger(state, index)); }

uint8_t ReadUsage(lua_State* state, int index) {
    return ReadScriptBoolean(state, index) ? kGFXBufferUsageDynamic : kGFXBufferUsageStatic;
}

int PushCount(lua_State* state, uint32_t count) {
    lua_pushnumber(state, static_cast<lua_Number>(count));
    return 1;
}

int PushNils(lua_State* state, int count) {
    for (int i = 0; i < count; ++i) lua_pushnil(state);
    return count;
}

// After a mesh's bounds changed: every shape of a player's scene that shows the mesh (and its ancestors) rebuilds
// its bounds from them. Scenes that no player is in are not visited.
void RefreshShapesShowing(const GFXMesh* mesh) {
    const Game* game = Kernel::GetInstance()->GetCurrentGame();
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

int GetSubsetCount(lua_State* state) {
    const GFXMesh* mesh = MeshArgument(state, 1);
    return PushCount(state, mesh != nullptr ? mesh->GetSubsetCount() : 0);
}

int GetSubsetVertexCount(lua_State* state) {
    const GFXVertexBuffer* vertices = VertexBufferArgument(state);
    return PushCount(state, vertices != nullptr ? vertices->GetVertexCount() : 0);
}

int GetSubsetIndexCount(lua_State* state) {
    const GFXIndexBuffer* indices = IndexBufferArgument(state);
    return PushCount(state, indices != nullptr ? indices->GetIndexCount() : 0);
}

// The base counts as one level, then each level after it; 0 without a base.
int GetSubsetLODCount(lua_State* state) {
    const GFXMeshSubset* subset = SubsetArgument(state);
    return PushCount(state, subset != nullptr && subset->GetIndexBuffer() != nullptr ? 1 + LevelCount(*subset) : 0);
}

int AddSubset(lua_State* state) {
    GFXMesh* mesh = MeshArgument(state, 1);
    return PushScriptBoolean(state, mesh != nullptr && mesh->AddSubset() != nullptr);
}

int RemoveSubset(lua_State* state) {
    GFXMesh* mesh = MeshArgument(state, 1);
    if (mesh != nullptr) mesh->RemoveSubset(ReadUnsigned(state, 2));
    return 0;
}

// mesh.createSubsetVertexBuffer ( hMesh, nSubset, nVertexCount ): zeroed vertices of a position, a normal and one
// texture coordinate set, replacing the subset's buffer.
int CreateSubsetVertexBuffer(lua_State* state) {
    GFXMeshSubset* subset = SubsetArgument(state);
    GFXVertexBuffer* vertices = nullptr;
    if (subset == nullptr || !GFXVertexBuffer::Create(kGFXVertexFormatPositionNormalTexCoord, kGFXBufferUsageStatic,
                                                      0, ReadUnsigned(state, 3), &vertices)) {
        return PushScriptBoolean(state, false);
    }
    subset->SetVertexBuffer(vertices);
    vertices->Release();  // the subset holds its own reference
    return PushScriptBoolean(state, true);
}

int DestroySubsetVertexBuffer(lua_State* state) {
    if (GFXMeshSubset* subset = SubsetArgument(state)) subset->SetVertexBuffer(nullptr);
    return 0;
}

// mesh.createSubsetIndexBuffer ( hMesh, nSubset, nLOD, nIndexCount, b32bpi, nLODThreshold ): level 0 is the base
// buffer, 1 to the level count replaces that level, and the level count plus one appends a level while a base
// exists. Present arguments count, nil included: an explicit nil threshold reads as 0.
int CreateSubsetIndexBuffer(lua_State* state) {
    GFXMeshSubset* subset = SubsetArgument(state);
    if (subset == nullptr) return PushScriptBoolean(state, false);
    const uint32_t level = ReadUnsigned(state, 3);
    const uint32_t levels = LevelCount(*subset);
    const bool isAppended = subset->GetIndexBuffer() != nullptr && level == levels + 1;
    if (level > levels && !isAppended) return PushScriptBoolean(state, false);
    const int arguments = lua_gettop(state);
    const uint8_t indexSize = arguments > 4 && ReadScriptBoolean(state, 5) ? 4 : 2;
    const float threshold = arguments > 5 ? ReadScriptNumber(state, 6) : 1.0f / (static_cast<float>(level) + 1.0f);
    GFXIndexBuffer* indices = nullptr;
    if (!GFXIndexBuffer::Create(indexSize, kGFXBufferUsageStatic, 0, ReadUnsigned(state, 4), &indices)) {
        return PushScriptBoolean(state, false);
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
    return PushScriptBoolean(state, isInstalled);
}

// mesh.destroySubsetIndexBuffer ( hMesh, nSubset, nLOD ): the base buffer (the subset is then drawn unindexed), or
// a level's buffer; the level itself stays listed, empty, so that the levels after it keep their numbers.
int DestroySubsetIndexBuffer(lua_State* state) {
    GFXMeshSubset* subset = SubsetArgument(state);
    if (subset == nullptr) return 0;
    const uint32_t level = ReadUnsigned(state, 3);
    if (level == 0) {
        subset->SetIndexBuffer(nullptr);
    } else if (level <= LevelCount(*subset)) {
        subset->SetLODIndexBuffer(level - 1, nullptr, 0.0f);
    }
    return 0;
}

// mesh.destroySubsetIndexBuffers ( hMesh, nSubset, bRebuildVertexBuffer ): with the rebuild the triangles become
// vertices of their own (an indexed triangle list only); without it every index buffer simply goes.
int DestroySubsetIndexBuffers(lua_State* state) {
    GFXMeshSubset* subset = SubsetArgument(state);
    if (subset == nullptr) return 0;
    if (ReadScriptBoolean(state, 3)) {
        subset->Deindex();
    } else {
        subset->SetIndexBuffer(nullptr);
        subset->DestroyLODIndexBuffers();
    }
    return 0;
}

// --- Locks and usage ---

// The whole buffer; an empty one is refused (and logged by the buffer).
int LockSubsetVertexBuffer(lua_State* state) {
    GFXVertexBuffer* vertices = VertexBufferArgument(state);
    return PushScriptBoolean(state, vertices != nullptr && vertices->Lock(ReadLockMode(state, 3), 0, 0, 0));
}

int UnlockSubsetVertexBuffer(lua_State* state) {
    if (GFXVertexBuffer* vertices = VertexBufferArgument(state)) vertices->Unlock();
    return 0;
}

int LockSubsetIndexBuffer(lua_State* state) {
    GFXIndexBuffer* indices = IndexBufferArgument(state);
    return PushScriptBoolean(state, indices != nullptr && indices->Lock(ReadLockMode(state, 4), 0, 0, 0));
}

int UnlockSubsetIndexBuffer(lua_State* state) {
    if (GFXIndexBuffer* indices = IndexBufferArgument(state)) indices->Unlock();
    return 0;
}

// A change of usage makes the GPU buffer again from the processor copy, which ends a lock the script holds.
int SetSubsetVertexBufferDynamic(lua_State* state) {
    if (GFXVertexBuffer* vertices = VertexBufferArgument(state)) vertices->SetUsage(ReadUsage(state, 3));
    return 0;
}

int IsSubsetVertexBufferDynamic(lua_State* state) {
    const GFXVertexBuffer* vertices = VertexBufferArgument(state);
    return PushScriptBoolean(state, vertices != nullptr && vertices->GetUsage() == kGFXBufferUsageDynamic);
}

int SetSubsetIndexBufferDynamic(lua_State* state) {
    if (GFXIndexBuffer* indices = IndexBufferArgument(state)) indices->SetUsage(ReadUsage(state, 4));
    return 0;
}

int IsSubsetIndexBufferDynamic(lua_State* state) {
    const GFXIndexBuffer* indices = IndexBufferArgument(state);
    return PushScriptBoolean(state, indices != nullptr && indices->GetUsage() == kGFXBufferUsageDynamic);
}

// --- Raw vertex and index access (the per-vertex path: one handle look-up, one subset, one address) ---

// The bytes of the component of vertex argument 3 in the locked vertex buffer of arguments 1 and 2; null when
// they do not lie inside the lock.
uint8_t* LockedVertexComponent(lua_State* state, GFXVertexComponent component, uint32_t size) {
    const GFXVertexBuffer* vertices = VertexBufferArgument(state);
    return vertices != nullptr ? vertices->GetLockedComponent(ReadUnsigned(state, 3), component, size) : nullptr;
}

// Texture coordinate set argument 4 (0 to 2) of the locked vertex.
uint8_t* LockedTexCoord(lua_State* state) {
    uint32_t set = 0;
    if (!ReadScriptIndex(state, 4, 3, set)) return nullptr;
    return LockedVertexComponent(state, static_cast<GFXVertexComponent>(kGFXVertexTexCoord0 + set), 8);
}

template <GFXVertexComponent kComponent>
int SetVertexVector(lua_State* state) {
    uint8_t* bytes = LockedVertexComponent(state, kComponent, 12);
    if (bytes == nullptr) return 0;
    const float values[3] = {ReadScriptNumber(state, 4), ReadScriptNumber(state, 5), ReadScriptNumber(state, 6)};
    std::memcpy(bytes, values, sizeof(values));
    return 0;
}

template <GFXVertexComponent kComponent>
int GetVertexVector(lua_State* state) {
    const uint8_t* bytes = LockedVertexComponent(state, kComponent, 12);
    if (bytes == nullptr) return PushNils(state, 3);
    float values[3];
    std::memcpy(values, bytes, sizeof(values));
    return PushScriptNumbers(state, values[0], values[1], values[2]);
}

int SetSubsetVertexPosition(lua_State* state) { return SetVertexVector<kGFXVertexPosition>(state); }
int GetSubsetVertexPosition(lua_State* state) { return GetVertexVector<kGFXVertexPosition>(state); }
int SetSubsetVertexNormal(lua_State* state) { return SetVertexVector<kGFXVertexNormal>(state); }
int GetSubsetVertexNormal(lua_State* state) { return GetVertexVector<kGFXVertexNormal>(state); }

int SetSubsetVertexTexCoord(lua_State* state) {
    uint8_t* bytes = LockedTexCoord(state);
    if (bytes == nullptr) return 0;
    const float values[2] = {ReadScriptNumber(state, 5), ReadScriptNumber(state, 6)};
    std::memcpy(bytes, values, sizeof(values));
    return 0;
}

int GetSubsetVertexTexCoord(lua_State* state) {
    const uint8_t* bytes = LockedTexCoord(state);
    if (bytes == nullptr) return PushNils(state, 2);
    float values[2];
    std::memcpy(values, bytes, sizeof(values));
    lua_pushnumber(state, values[0]);
    lua_pushnumber(state, values[1]);
    return 2;
}

// The bytes of index argument 4 in the locked index buffer of arguments 1 to 3; null outside the lock.
uint8_t* LockedIndex(lua_State* state, uint8_t& size) {
    const GFXIndexBuffer* indices = IndexBufferArgument(state);
    size = indices != nullptr ? indices->GetIndexSize() : 0;
    return indices != nullptr && (size == 2 || size == 4) ? indices->GetLockedIndex(ReadUnsigned(state, 4)) : nullptr;
}

// A number truncated toward zero to its low 32 bits (70000 keeps 70000, 4294967297 gives 1); 0 for NaN and the
// infinities.
uint32_t ReadLowBits(lua_State* state, int index) {
    const double value = std::trunc(lua_tonumber(state, index));
    if (!std::isfinite(value)) return 0;
    double low = std::fmod(value, 4294967296.0);
    if (low < 0.0) low += 4294967296.0;
    return static_cast<uint32_t>(low);
}

// 2-byte indices keep the value's low 16 bits (70000 gives 4464), 4-byte ones its low 32.
int SetSubsetIndexValue(lua_State* state) {
    uint8_t size = 0;
    uint8_t* bytes = LockedIndex(state, size);
    if (bytes == nullptr) return 0;
    const uint32_t value = ReadLowBits(state, 5);
    if (size == 2) {
        const uint16_t low = static_cast<uint16_t>(value);
        std::memcpy(bytes, &low, sizeof(low));
    } else {
        std::memcpy(bytes, &value, sizeof(value));
    }
    return 0;
}

int GetSubsetIndexValue(lua_State* state) {
    uint8_t size = 0;
    const uint8_t* bytes = LockedIndex(state, size);
    if (bytes == nullptr) return PushNils(state, 1);
    uint32_t value = 0;
    if (size == 2) {
        uint16_t low = 0;
        std::memcpy(&low, bytes, sizeof(low));
        value = low;
    } else {
        std::memcpy(&value, bytes, sizeof(value));
    }
    return PushCount(state, value);
}

// --- Bounds and geometry ---

// mesh.setSubsetBoundingBox ( hMesh, nSubset, xmin, ymin, zmin, xmax, ymax, zmax ): the box as given (not
// reordered); the mesh's box becomes the union of its subsets' boxes, without reading vertices.
int SetSubsetBoundingBox(lua_State* state) {
    GFXMesh* mesh = MeshArgument(state, 1);
    uint32_t index = 0;
    if (mesh == nullptr || !ReadScriptIndex(state, 2, mesh->GetSubsetCount(), index)) return 0;
    const Vector3 low(ReadScriptNumber(state, 3), ReadScriptNumber(state, 4), ReadScriptNumber(state, 5));
    const Vector3 high(ReadScriptNumber(state, 6), ReadScriptNumber(state, 7), ReadScriptNumber(state, 8));
    mesh->GetSubset(index)->SetBoundingBox(Box(low, high));
    mesh->UpdateBoundingBox();
    RefreshShapesShowing(mesh);
    return 0;
}

// mesh.computeSubsetVertexNormals ( hMesh, nSubset, nAngle ): the angle taken to whole degrees (a fraction of
// exactly one half goes down); from 179 on every normal at a position is smoothed, below it the faces' normals
// (the subset de-indexed) are smoothed where they meet at less than the angle.
int ComputeSubsetVertexNormals(lua_State* state) {
    GFXMeshSubset* subset = SubsetArgument(state);
    if (subset == nullptr) return 0;
    const float angle = ReadScriptNumber(state, 3);
    const float whole = std::floor(angle);
    const float degrees = angle - whole > 0.5f ? whole + 1.0f : whole;
    if (degrees >= 179.0f) {
        subset->ComputeSmoothNormals();
    } else {
        subset->ComputeFaceNormals();
        subset->SmoothNormalsByAngle(degrees * 0.017453292f);
    }
    return 0;
}

int ComputeSubsetVertexTangents(lua_State* state) {
    if (GFXMeshSubset* subset = SubsetArgument(state)) subset->ComputeVertexTangents();
    return 0;
}

// Reads every vertex buffer through a lock of its own, which ends a lock the script holds.
int UpdateBoundingVolumes(lua_State* state) {
    GFXMesh* mesh = MeshArgument(state, 1);
    if (mesh == nullptr) return 0;
    mesh->UpdateBoundingVolumes();
    RefreshShapesShowing(mesh);
    return 0;
}

// --- Morphing ---

// The destination (arguments 1, 2), the base (3, 4) and the target (5, 6) blended by the factor or the distance of
// argument 7: every subset index must name a subset of its mesh and the destination must have vertices.
template <bool kPositions, bool kNormals, bool kTangents, bool kIsDistance>
int Morph(lua_State* state) {
    GFXMeshSubset* destination = SubsetOf(state, 1, 2);
    const GFXMeshSubset* base = SubsetOf(state, 3, 4);
    const GFXMeshSubset* target = SubsetOf(state, 5, 6);
    if (destination == nullptr || base == nullptr || target == nullptr || destination->GetVertexBuffer() == nullptr)
        return 0;
    const float value = ReadScriptNumber(state, 7);
    destination->MorphVertices(base, target, kIsDistance ? 0.0f : value, kPositions, kNormals, kTangents,
                               kIsDistance ? value : 0.0f);
    return 0;
}

int MorphSubsetVertexPositions(lua_State* state) { return Morph<true, false, false, false>(state); }
int MorphSubsetVertexPositionsAbsolute(lua_State* state) { return Morph<true, false, false, true>(state); }
int MorphSubsetVertexNormals(lua_State* state) { return Morph<false, true, false, false>(state); }
int MorphSubsetVertexTangents(lua_State* state) { return Morph<false, false, true, false>(state); }

// --- Resources ---

// Only a mesh already loaded: nothing is loaded here. The handle holds the mesh until the call's handles go; a name
// without '/' lies in the running model's folders.
int GetResourceHandle(lua_State* state) {
    const char* name = ReadScriptString(state, 1);
    ResourceFactory* factory = GetResourceFactory();
    if (name == nullptr || name[0] == '\0' || factory == nullptr) return PushNils(state, 1);
    const AIModelInstance* running = AIModelInstance::GetCurrent();
    const String qualified = QualifyResourceName(String(name), running != nullptr ? running->GetModel() : nullptr);
    if (!factory->IsResourceLoaded(kResourceTypeMesh, qualified)) return PushNils(state, 1);
    Resource* resource = factory->GetResource(kResourceTypeMesh, qualified);
    if (resource == nullptr) return PushNils(state, 1);
    ShapePackage::PushMeshHandle(state, static_cast<GFXMesh*>(resource));
    resource->Release();
    return 1;
}

template <int (*Function)(lua_State*)>
constexpr lua_CFunction Guarded = GuardedScriptFunction<Function>;

constexpr const char* kSubsetArguments = "hMesh, nSubset";
constexpr const char* kLevelArguments = "hMesh, nSubset, nLOD";
constexpr const char* kVertexArguments = "hMesh, nSubset, nVertex";
constexpr const char* kMorphArguments = "hMesh, nSubset, hBaseMesh, nBaseSubset, hTargetMesh, nTargetSubset, nFactor";

const ScriptAPIFunction kFunctions[] = {
    {"getSubsetCount", Guarded<GetSubsetCount>, "nCount", "hMesh", "", 0},
    {"getSubsetVertexCount", Guarded<GetSubsetVertexCount>, "nCount", kSubsetArguments, "", 0},
    {"getSubsetIndexCount", Guarded<GetSubsetIndexCount>, "nCount", kLevelArguments, "", 0},
    {"getSubsetLODCount", Guarded<GetSubsetLODCount>, "nCount", kSubsetArguments, "", 0},
    {"addSubset", Guarded<AddSubset>, "bOK", "hMesh", "", 0},
    {"removeSubset", Guarded<RemoveSubset>, "", kSubsetArguments, "", 0},
    {"createSubsetVertexBuffer", Guarded<CreateSubsetVertexBuffer>, "bOK", "hMesh, nSubset, nVertexCount", "", 0},
    {"destroySubsetVertexBuffer", Guarded<DestroySubsetVertexBuffer>, "", kSubsetArguments, "", 0},
    {"createSubsetIndexBuffer", Guarded<CreateSubsetIndexBuffer>, "bOK",
     "hMesh, nSubset, nLOD, nIndexCount, b32bpi = false, nLODThreshold = 1/(1+nLOD)", "", 0},
    {"destroySubsetIndexBuffer", Guarded<DestroySubsetIndexBuffer>, "", kLevelArguments, "", 0},
    {"destroySubsetIndexBuffers", Guarded<DestroySubsetIndexBuffers>, "", "hMesh, nSubset, bRebuildVertexBuffer", "",
     0},
    {"lockSubsetVertexBuffer", Guarded<LockSubsetVertexBuffer>, "bOK", "hMesh, nSubset, kLockMode", "", 0},
    {"unlockSubsetVertexBuffer", Guarded<UnlockSubsetVertexBuffer>, "", kSubsetArguments, "", 0},
    {"lockSubsetIndexBuffer", Guarded<LockSubsetIndexBuffer>, "bOK", "hMesh, nSubset, nLOD, kLockMode", "", 0},
    {"unlockSubsetIndexBuffer", Guarded<UnlockSubsetIndexBuffer>, "", kLevelArguments, "", 0},
    {"setSubsetVertexBufferDynamic", Guarded<SetSubsetVertexBufferDynamic>, "", "hMesh, nSubset, bDynamic", "", 0},
    {"isSubsetVertexBufferDynamic", Guarded<IsSubsetVertexBufferDynamic>, "bDynamic", kSubsetArguments, "", 0},
    {"setSubsetIndexBufferDynamic", Guarded<SetSubsetIndexBufferDynamic>, "", "hMesh, nSubset, nLOD, bDynamic", "",
     0},
    {"isSubsetIndexBufferDynamic", Guarded<IsSubsetIndexBufferDynamic>, "bDynamic", kLevelArguments, "", 0},
    {"setSubsetVertexPosition", Guarded<SetSubsetVertexPosition>, "", "hMesh, nSubset, nVertex, x, y, z", "", 0},
    {"getSubsetVertexPosition", Guarded<GetSubsetVertexPosition>, "x, y, z", kVertexArguments, "", 0},
    {"setSubsetVertexNormal", Guarded<SetSubsetVertexNormal>, "", "hMesh, nSubset, nVertex, i, j, k", "", 0},
    {"getSubsetVertexNormal", Guarded<GetSubsetVertexNormal>, "i, j, k", kVertexArguments, "", 0},
    {"setSubsetVertexTexCoord", Guarded<SetSubsetVertexTexCoord>, "", "hMesh, nSubset, nVertex, nSet, u, v", "", 0},
    {"getSubsetVertexTexCoord", Guarded<GetSubsetVertexTexCoord>, "u, v", "hMesh, nSubset, nVertex, nSet", "", 0},
    {"setSubsetIndexValue", Guarded<SetSubsetIndexValue>, "", "hMesh, nSubset, nLOD, nIndex, nValue", "", 0},
    {"getSubsetIndexValue", Guarded<GetSubsetIndexValue>, "nValue", "hMesh, nSubset, nLOD, nIndex", "", 0},
    {"setSubsetBoundingBox", Guarded<SetSubsetBoundingBox>, "",
     "hMesh, nSubset, xmin, ymin, zmin, xmax, ymax, zmax", "", 0},
    {"computeSubsetVertexNormals", Guarded<ComputeSubsetVertexNormals>, "", "hMesh, nSubset, nAngle", "", 0},
    {"computeSubsetVertexTangents", Guarded<ComputeSubsetVertexTangents>, "", kSubsetArguments, "", 0},
    {"updateBoundingVolumes", Guarded<UpdateBoundingVolumes>, "", "hMesh", "", 0},
    {"morphSubsetVertexPositions", Guarded<MorphSubsetVertexPositions>, "", kMorphArguments, "", 0},
    {"morphSubsetVertexPositionsAbsolute", Guarded<MorphSubsetVertexPositionsAbsolute>, "",
     "hMesh, nSubset, hBaseMesh, nBaseSubset, hTargetMesh, nTargetSubset, nMaxDistance", "", 0},
    {"morphSubsetVertexNormals", Guarded<MorphSubsetVertexNormals>, "", kMorphArguments, "", 0},
    {"morphSubsetVertexTangents", Guarded<MorphSubsetVertexTangents>, "", kMorphArguments, "", 0},
    {"getResourceHandle", Guarded<GetResourceHandle>, "hMesh", "sName", "", 0},
    kScriptAPIFunctionEnd,
};

// kLockReadWrite is the older name of kLockModeReadWrite, marked by its reserved word.
const ScriptAPIConstant kConstants[] = {
    {"kLockModeRead", Q3VX::AIVariable::Number(kLockModeRead), 0},
    {"kLockModeWrite", Q3VX::AIVariable::Number(kLockModeWrite), 0},
    {"kLockModeReadWrite", Q3VX::AIVariable::Number(kLockModeReadWrite), 0},
    {"kLockReadWrite", Q3VX::AIVariable::Number(kLockModeReadWrite), 1},
    kScriptAPIConstantEnd,
};

}  // namespace

AIScriptAPI_Mesh::AIScriptAPI_Mesh() : StaticScriptAPIPackage("mesh", kFunctions, kConstants) {}

AIScriptAPI_Mesh& AIScriptAPI_Mesh::GetInstance() {
    static AIScriptAPI_Mesh instance;
    return instance;
}

}  // namespace EngineCore
}  // namespace Nalvora
