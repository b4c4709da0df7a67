// The shape package's mesh functions: opacity, subsets and their materials, frustum culling trees, light and
// projector masks, mesh options, the mesh's name and counts, and the meshes a shape shows (run-time meshes made
// empty or cloned, mesh handles); with the readers every shape function shares.
#include <cstring>

#include <lua.hpp>

#include "EngineCore/HighLevel/AI/AIModelInstance.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_ShapeFunctions.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

namespace Nalvora {
namespace EngineCore {
namespace ShapePackage {

// --- Shared readers ---

GFXMeshInstance* MeshInstanceArgument(lua_State* state, int index) {
    const Object* object = ObjectArgument(state, index);
    if (object == nullptr || !object->HasType(kTypeShape)) return nullptr;
    const ObjectShapeAttributes* shape = object->GetShapeAttributes();
    return shape != nullptr ? shape->GetMeshInstance() : nullptr;
}

uint32_t GetSubsetCount(const GFXMeshInstance& instance) {
    const GFXMesh* mesh = instance.GetMesh();
    return mesh != nullptr ? mesh->GetSubsetCount() : 0;
}

GFXMeshInstance* SubsetTarget(lua_State* state, uint32_t& subset) {
    GFXMeshInstance* instance = MeshInstanceArgument(state, 1);
    return instance != nullptr && SubsetArgument(state, 2, *instance, subset) ? instance : nullptr;
}

const GFXMeshInstance::SubsetOverride* OverrideRecordArgument(lua_State* state) {
    const GFXMeshInstance* instance = MeshInstanceArgument(state, 1);
    uint32_t subset = 0;
    return instance != nullptr && ReadScriptIndex(state, 2, instance->GetSubsetOverrideCount(), subset)
               ? instance->GetSubsetOverrideRecord(subset)
               : nullptr;
}

Resource* GetNamedResource(uint32_t type, const char* name) {
    ResourceFactory* factory = GetResourceFactory();
    if (factory == nullptr || !IsName(name)) return nullptr;
    // A name without '/' lies in the running model's folders; the factory checks the path it gives.
    const AIModelInstance* running = AIModelInstance::GetCurrent();
    const AIModel* model = running != nullptr ? running->GetModel() : nullptr;
    return factory->GetResource(type, QualifyResourceName(String(name), model));
}

void PushMeshHandle(lua_State* state, GFXMesh* mesh) {
    const Game* game = Kernel::GetInstance()->GetCurrentGame();
    AIEngine* engine = game != nullptr ? game->GetAIEngine() : nullptr;
    const int32_t handle = mesh != nullptr && engine != nullptr ? engine->CreateMeshHandle(mesh) : -1;
    if (handle > 0) {
        lua_pushlightuserdata(state, reinterpret_cast<void*>(static_cast<uintptr_t>(handle)));
    } else {
        lua_pushnil(state);
    }
}

bool MakeShape(Object& object) {
    if (!object.HasType(kTypeShape)) object.AddTypeFlags(kTypeShape, true);
    return object.HasType(kTypeShape) && object.GetShapeAttributes() != nullptr;
}

namespace {

int PushNumber(lua_State* state, float value) {
    lua_pushnumber(state, value);
    return 1;
}

// The bit of a 16-bit mask that the bit argument names (taken modulo 32); 0 for bits 16 to 31, which the mask
// does not have.
uint16_t MaskBitArgument(lua_State* state, int index) {
    const uint32_t bit = static_cast<uint32_t>(ReadScriptInteger(state, index)) & 31u;
    return bit < 16 ? static_cast<uint16_t>(1u << bit) : 0;
}

template <uint16_t (GFXMeshInstance::*Get)() const, void (GFXMeshInstance::*Set)(uint16_t)>
int SetMaskBit(lua_State* state) {
    GFXMeshInstance* instance = MeshInstanceArgument(state, 1);
    if (instance == nullptr) return 0;
    const uint16_t bit = MaskBitArgument(state, 2);
    const uint16_t mask = (instance->*Get)();
    (instance->*Set)(static_cast<uint16_t>(ReadScriptBoolean(state, 3) ? (mask | bit) : (mask & ~bit)));
    return 0;
}

template <uint16_t (GFXMeshInstance::*Get)() const>
int GetMaskBit(lua_State* state) {
    const GFXMeshInstance* instance = MeshInstanceArgument(state, 1);
    return PushScriptBoolean(state, instance != nullptr && ((instance->*Get)() & MaskBitArgument(state, 2)) != 0);
}

// The mesh of the instance when it has at least one subset.
const GFXMesh* MeshWithSubsets(const GFXMeshInstance* instance) {
    const GFXMesh* mesh = instance != nullptr ? instance->GetMesh() : nullptr;
    return mesh != nullptr && mesh->GetSubsetCount() > 0 ? mesh : nullptr;
}

}  // namespace

// --- Opacity and subsets ---

// shape.setMeshOpacity ( hObject, nOpacity ): the opacity byte, trunc(clamp(nOpacity, 0, 1) x 255).
int SetMeshOpacity(lua_State* state) {
    GFXMeshInstance* instance = MeshInstanceArgument(state, 1);
    if (instance != nullptr) instance->SetOpacity(static_cast<uint8_t>(PackColorComponent(ReadScriptNumber(state, 2))));
    return 0;
}

int GetMeshOpacity(lua_State* state) {
    const GFXMeshInstance* instance = MeshInstanceArgument(state, 1);
    return PushNumber(state, instance != nullptr ? instance->GetOpacity() * kScriptColorByteToUnit : 0.0f);
}

int GetMeshSubsetCount(lua_State* state) {
    const GFXMeshInstance* instance = MeshInstanceArgument(state, 1);
    return PushNumber(state, instance != nullptr ? static_cast<float>(GetSubsetCount(*instance)) : 0.0f);
}

// --- Materials ---

// shape.setMeshSubsetMaterial ( hObject, nSubsetIndex, sMaterialName ): no name clears the subset's material; a
// name that gives no material changes nothing. The instance shares the material, it makes no copy.
int SetMeshSubsetMaterial(lua_State* state) {
    uint32_t subset = 0;
    GFXMeshInstance* instance = SubsetTarget(state, subset);
    if (instance == nullptr) return 0;
    const char* name = ReadScriptString(state, 3);
    if (!IsName(name)) {
        instance->SetSubsetMaterial(subset, nullptr);
        return 0;
    }
    Resource* material = GetNamedResource(kResourceTypeMaterial, name);
    if (material == nullptr) return 0;
    instance->SetSubsetMaterial(subset, static_cast<GFXMaterial*>(material));
    material->Release();  // the instance holds its own reference
    return 0;
}

// shape.getMeshSubsetMaterialName ( hObject, nSubsetIndex ): "" past the materials or for an empty subset.
int GetMeshSubsetMaterialName(lua_State* state) {
    const GFXMeshInstance* instance = MeshInstanceArgument(state, 1);
    uint32_t subset = 0;
    const bool isInRange = instance != nullptr && ReadScriptIndex(state, 2, instance->GetSubsetMaterialCount(), subset);
    const GFXMaterial* material = isInRange ? instance->GetSubsetMaterial(subset) : nullptr;
    if (material == nullptr) {
        lua_pushliteral(state, "");
    } else {
        PushScriptString(state, material->GetName());
    }
    return 1;
}

// shape.setMeshMaterial ( hObject, sMaterialName ): every subset, the material resolved once.
int SetMeshMaterial(lua_State* state) {
    GFXMeshInstance* instance = MeshInstanceArgument(state, 1);
    const GFXMesh* mesh = MeshWithSubsets(instance);
    if (mesh == nullptr) return 0;
    const char* name = ReadScriptString(state, 2);
    Resource* material = IsName(name) ? GetNamedResource(kResourceTypeMaterial, name) : nullptr;
    if (IsName(name) && material == nullptr) return 0;
    for (uint32_t i = 0; i < mesh->GetSubsetCount(); ++i) {
        instance->SetSubsetMaterial(i, static_cast<GFXMaterial*>(material));
    }
    if (material != nullptr) material->Release();
    return 0;
}

// shape.compareMeshSubsetMaterial ( hObject, nSubsetIndex, sMaterialName ): the name as given, byte for byte and
// case-sensitive, against the name of the subset's material; no name matches an unnamed material, "" nothing.
int CompareMeshSubsetMaterial(lua_State* state) {
    const GFXMeshInstance* instance = MeshInstanceArgument(state, 1);
    uint32_t subset = 0;
    const bool isInRange = instance != nullptr && ReadScriptIndex(state, 2, instance->GetSubsetMaterialCount(), subset);
    size_t length = 0;
    const char* name = lua_isstring(state, 3) ? lua_tolstring(state, 3, &length) : nullptr;
    const GFXMaterial* material = isInRange ? instance->GetSubsetMaterial(subset) : nullptr;
    if (material == nullptr) return PushScriptBoolean(state, false);
    // Byte counts with the terminating zero: 0 for no name on either side.
    const String& own = material->GetName();
    const size_t ownCount = own.IsEmpty() ? 0 : own.GetLength() + 1;
    const size_t givenCount = name != nullptr ? length + 1 : 0;
    return PushScriptBoolean(state, ownCount == givenCount &&
                                  (givenCount < 2 || std::memcmp(own.GetBuffer(), name, length) == 0));
}

// shape.enableMeshFrustumCulling ( hObject, bEnable ): a culling tree for every subset, or none.
int EnableMeshFrustumCulling(lua_State* state) {
    GFXMeshInstance* instance = MeshInstanceArgument(state, 1);
    if (instance == nullptr) return 0;
    if (ReadScriptBoolean(state, 2)) {
        for (uint32_t i = 0; i < GetSubsetCount(*instance); ++i) instance->CreateCullingTree(i);
    } else {
        instance->DestroyCullingTrees();
    }
    return 0;
}

// --- Masks and options ---

int SetMeshLightMaskBit(lua_State* state) {
    return SetMaskBit<&GFXMeshInstance::GetLightMask, &GFXMeshInstance::SetLightMask>(state);
}
int GetMeshLightMaskBit(lua_State* state) { return GetMaskBit<&GFXMeshInstance::GetLightMask>(state); }
int SetMeshProjectorMaskBit(lua_State* state) {
    return SetMaskBit<&GFXMeshInstance::GetProjectorMask, &GFXMeshInstance::SetProjectorMask>(state);
}
int GetMeshProjectorMaskBit(lua_State* state) { return GetMaskBit<&GFXMeshInstance::GetProjectorMask>(state); }

// shape.setMeshOption ( hObject, kOption, bEnable ): the option's bits set or cleared in the option word.
int SetMeshOption(lua_State* state) {
    GFXMeshInstance* instance = MeshInstanceArgument(state, 1);
    if (instance == nullptr) return 0;
    const uint32_t option = static_cast<uint32_t>(ReadScriptInteger(state, 2));
    const uint32_t word = instance->GetMeshOptions();
    instance->SetMeshOptions(ReadScriptBoolean(state, 3) ? (word | option) : (word & ~option));
    return 0;
}

int GetMeshOption(lua_State* state) {
    const GFXMeshInstance* instance = MeshInstanceArgument(state, 1);
    const uint32_t option = static_cast<uint32_t>(ReadScriptInteger(state, 2));
    return PushScriptBoolean(state, instance != nullptr && (instance->GetMeshOptions() & option) != 0);
}

// --- The mesh ---

int GetMeshName(lua_State* state) {
    const GFXMeshInstance* instance = MeshInstanceArgument(state, 1);
    const GFXMesh* mesh = instance != nullptr ? instance->GetMesh() : nullptr;
    if (mesh == nullptr) {
        lua_pushliteral(state, "");
    } else {
        PushScriptString(state, mesh->GetName());
    }
    return 1;
}

// shape.getMeshTriangleCount ( hObject ): per subset its full-detail indices / 3, or without indices its
// vertices / 3.
int GetMeshTriangleCount(lua_State* state) {
    const GFXMeshInstance* instance = MeshInstanceArgument(state, 1);
    const GFXMesh* mesh = instance != nullptr ? instance->GetMesh() : nullptr;
    uint32_t count = 0;
    for (uint32_t i = 0; mesh != nullptr && i < mesh->GetSubsetCount(); ++i) {
        const GFXMeshSubset* subset = mesh->GetSubset(i);
        if (subset->GetIndexBuffer() != nullptr) {
            count += subset->GetIndexBuffer()->GetIndexCount() / 3;
        } else if (subset->GetVertexBuffer() != nullptr) {
            count += subset->GetVertexBuffer()->GetVertexCount() / 3;
        }
    }
    return PushNumber(state, static_cast<float>(count));
}

int GetMeshVertexCount(lua_State* state) {
    const GFXMeshInstance* instance = MeshInstanceArgument(state, 1);
    const GFXMesh* mesh = instance != nullptr ? instance->GetMesh() : nullptr;
    uint32_t count = 0;
    for (uint32_t i = 0; mesh != nullptr && i < mesh->GetSubsetCount(); ++i) {
        const GFXVertexBuffer* vertices = mesh->GetSubset(i)->GetVertexBuffer();
        if (vertices != nullptr) count += vertices->GetVertexCount();
    }
    return PushNumber(state, static_cast<float>(count));
}

// shape.createRuntimeMesh ( hObject, bCloneExisting ): a new temporary mesh shown by the object (made a shape
// when it is not one), holding copies of the current mesh's subsets when asked; the old mesh is released by the
// instance, which keeps its materials and overrides. The handle pushed keeps the new mesh for the call.
int CreateRuntimeMesh(lua_State* state) {
    Object* object = ObjectArgument(state, 1);
    if (object == nullptr || !MakeShape(*object)) {
        lua_pushnil(state);
        return 1;
    }
    const bool isClone = lua_gettop(state) > 1 && ReadScriptBoolean(state, 2);
    ResourceFactory* factory = GetResourceFactory();
    GFXMesh* mesh = factory != nullptr ? static_cast<GFXMesh*>(factory->CreateTemporaryResource(kResourceTypeMesh))
                                       : nullptr;
    if (mesh == nullptr) {
        lua_pushnil(state);
        return 1;
    }
    ObjectShapeAttributes* shape = object->GetShapeAttributes();
    GFXMeshInstance* instance = shape->GetMeshInstance();
    if (instance != nullptr) {
        if (isClone && instance->GetMesh() != nullptr) mesh->CopyFrom(instance->GetMesh());
        instance->SetMesh(mesh);
    } else if (!shape->SetMesh(mesh)) {
        mesh->Release();
        lua_pushnil(state);
        return 1;
    }
    PushMeshHandle(state, mesh);
    mesh->Release();  // the instance (and the handle) keep it
    return 1;
}

int GetMesh(lua_State* state) {
    const GFXMeshInstance* instance = MeshInstanceArgument(state, 1);
    PushMeshHandle(state, instance != nullptr ? instance->GetMesh() : nullptr);
    return 1;
}

// shape.setMesh ( hObject, hMesh ): the object (made a shape when it is not one) shows the mesh; an existing
// instance keeps its materials and overrides, a new one starts empty.
int SetMesh(lua_State* state) {
    Object* object = ObjectArgument(state, 1);
    GFXMesh* mesh = GetScriptHandleObject<GFXMesh>(state, 2, kAIHandleKindMesh);
    if (object == nullptr || mesh == nullptr || !MakeShape(*object)) return PushScriptBoolean(state, false);
    ObjectShapeAttributes* shape = object->GetShapeAttributes();
    GFXMeshInstance* instance = shape->GetMeshInstance();
    if (instance != nullptr) {
        instance->SetMesh(mesh);
        return PushScriptBoolean(state, true);
    }
    return PushScriptBoolean(state, shape->SetMesh(mesh));
}

}  // namespace ShapePackage
}  // namespace EngineCore
}  // namespace Nalvora
