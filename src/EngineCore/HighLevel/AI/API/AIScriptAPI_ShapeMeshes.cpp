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

uint32_t GetSubsetCount(const GFXMeshInstance& instance) {
    const GFXMesh* mesh = instance.GetMesh();
    return mesh != nullptr ? mesh->GetSubsetCount() : 0;
}

Resource* GetNamedResource(uint32_t type, const char* name) {
    ResourceFactory* factory = GetResourceFactory();
    if (factory == nullptr || !IsName(name)) return nullptr;
    // A name without '/' lies in the running model's folders; the factory checks the path it gives.
    const AIModelInstance* running = AIModelInstance::GetCurrent();
    const AIModel* model = running != nullptr ? running->GetModel() : nullptr;
    return factory->GetResource(type, QualifyResourceName(String(name), model));
}

int32_t CreateMeshHandle(GFXMesh* mesh) {
    AIEngine* engine = AIEngine::GetCurrent();
    return mesh != nullptr && engine != nullptr ? engine->CreateMeshHandle(mesh) : -1;
}

void PushMeshHandle(lua_State* state, GFXMesh* mesh) {
    const int32_t handle = CreateMeshHandle(mesh);
    if (handle > 0) {
        lua_pushlightuserdata(state, reinterpret_cast<void*>(static_cast<uintptr_t>(handle)));
    } else {
        lua_pushnil(state);
    }
}

}  // namespace ShapePackage

int ScriptCall::ReturnMesh(GFXMesh* mesh) const {
    ShapePackage::PushMeshHandle(m_state, mesh);
    return 1;
}

int NativeCall::ReturnMesh(GFXMesh* mesh) {
    const int32_t handle = ShapePackage::CreateMeshHandle(mesh);
    if (handle <= 0) return ReturnNil();
    Q3VX::AIVariable value;
    value.SetHandleValue(static_cast<uint32_t>(handle));
    return ReturnValue(value);
}

namespace ShapePackage {

bool MakeShape(Object& object) {
    if (!object.HasType(kTypeShape)) object.AddTypeFlags(kTypeShape, true);
    return object.HasType(kTypeShape) && object.GetShapeAttributes() != nullptr;
}

namespace {

// Bit (n AND 31) of a 16-bit mask set or cleared; bits 16 to 31 change nothing (ClipMaskBit).
template <uint16_t (GFXMeshInstance::*Get)() const, void (GFXMeshInstance::*Set)(uint16_t), class Call>
int SetMaskBit(Call& call) {
    GFXMeshInstance* instance = MeshInstanceOf(call);
    if (instance != nullptr) (instance->*Set)(WithClipMaskBit((instance->*Get)(), call.Integer(2), call.Boolean(3)));
    return call.ReturnNothing();
}

template <uint16_t (GFXMeshInstance::*Get)() const, class Call>
int GetMaskBit(Call& call) {
    const GFXMeshInstance* instance = MeshInstanceOf(call);
    return call.ReturnBoolean(instance != nullptr && ((instance->*Get)() & ClipMaskBit(call.Integer(2))) != 0);
}

// The mesh of the instance when it has at least one subset.
const GFXMesh* MeshWithSubsets(const GFXMeshInstance* instance) {
    const GFXMesh* mesh = instance != nullptr ? instance->GetMesh() : nullptr;
    return mesh != nullptr && mesh->GetSubsetCount() > 0 ? mesh : nullptr;
}

}  // namespace

// --- Opacity and subsets ---

// shape.setMeshOpacity ( hObject, nOpacity ): the opacity byte, trunc(clamp(nOpacity, 0, 1) x 255).
template <class Call>
int SetMeshOpacity(Call& call) {
    GFXMeshInstance* instance = MeshInstanceOf(call);
    if (instance != nullptr) instance->SetOpacity(static_cast<uint8_t>(PackColorComponent(call.Number(2))));
    return call.ReturnNothing();
}

template <class Call>
int GetMeshOpacity(Call& call) {
    const GFXMeshInstance* instance = MeshInstanceOf(call);
    return call.ReturnNumber(instance != nullptr ? instance->GetOpacity() * kScriptColorByteToUnit : 0.0f);
}

template <class Call>
int GetMeshSubsetCount(Call& call) {
    const GFXMeshInstance* instance = MeshInstanceOf(call);
    return call.ReturnUnsigned(instance != nullptr ? GetSubsetCount(*instance) : 0u);
}

// --- Materials ---

// shape.setMeshSubsetMaterial ( hObject, nSubsetIndex, sMaterialName ): no name clears the subset's material; a
// name that gives no material changes nothing. The instance shares the material, it makes no copy.
template <class Call>
int SetMeshSubsetMaterial(Call& call) {
    uint32_t subset = 0;
    GFXMeshInstance* instance = SubsetTargetOf(call, subset);
    if (instance == nullptr) return call.ReturnNothing();
    const char* name = call.Text(3);
    if (!IsName(name)) {
        instance->SetSubsetMaterial(subset, nullptr);
        return call.ReturnNothing();
    }
    Resource* material = GetNamedResource(kResourceTypeMaterial, name);
    if (material == nullptr) return call.ReturnNothing();
    instance->SetSubsetMaterial(subset, static_cast<GFXMaterial*>(material));
    material->Release();  // the instance holds its own reference
    return call.ReturnNothing();
}

// shape.getMeshSubsetMaterialName ( hObject, nSubsetIndex ): "" past the materials or for an empty subset.
template <class Call>
int GetMeshSubsetMaterialName(Call& call) {
    const GFXMaterial* material = MaterialOf(call);
    return material != nullptr ? call.ReturnString(material->GetName()) : call.ReturnString("");
}

// shape.setMeshMaterial ( hObject, sMaterialName ): every subset, the material resolved once.
template <class Call>
int SetMeshMaterial(Call& call) {
    GFXMeshInstance* instance = MeshInstanceOf(call);
    const GFXMesh* mesh = MeshWithSubsets(instance);
    if (mesh == nullptr) return call.ReturnNothing();
    const char* name = call.Text(2);
    Resource* material = IsName(name) ? GetNamedResource(kResourceTypeMaterial, name) : nullptr;
    if (IsName(name) && material == nullptr) return call.ReturnNothing();
    for (uint32_t i = 0; i < mesh->GetSubsetCount(); ++i) {
        instance->SetSubsetMaterial(i, static_cast<GFXMaterial*>(material));
    }
    if (material != nullptr) material->Release();
    return call.ReturnNothing();
}

// shape.compareMeshSubsetMaterial ( hObject, nSubsetIndex, sMaterialName ): the name as given, byte for byte and
// case-sensitive, against the name of the subset's material; no name matches an unnamed material, "" nothing.
template <class Call>
int CompareMeshSubsetMaterial(Call& call) {
    const GFXMaterial* material = MaterialOf(call);
    if (material == nullptr) return call.ReturnBoolean(false);
    size_t length = 0;
    const char* name = call.Bytes(3, length);
    // Byte counts with the terminating zero: 0 for no name on either side.
    const String& own = material->GetName();
    const size_t ownCount = own.IsEmpty() ? 0 : own.GetLength() + 1;
    const size_t givenCount = name != nullptr ? length + 1 : 0;
    return call.ReturnBoolean(ownCount == givenCount &&
                              (givenCount < 2 || std::memcmp(own.GetBuffer(), name, length) == 0));
}

// shape.enableMeshFrustumCulling ( hObject, bEnable ): a culling tree for every subset, or none. An instance
// without a mesh has no subsets: enabling builds nothing.
template <class Call>
int EnableMeshFrustumCulling(Call& call) {
    GFXMeshInstance* instance = MeshInstanceOf(call);
    if (instance == nullptr) return call.ReturnNothing();
    if (call.Boolean(2)) {
        for (uint32_t i = 0; i < GetSubsetCount(*instance); ++i) instance->CreateCullingTree(i);
    } else {
        instance->DestroyCullingTrees();
    }
    return call.ReturnNothing();
}

// --- Masks and options ---

template <class Call>
int SetMeshLightMaskBit(Call& call) {
    return SetMaskBit<&GFXMeshInstance::GetLightMask, &GFXMeshInstance::SetLightMask>(call);
}
template <class Call>
int GetMeshLightMaskBit(Call& call) {
    return GetMaskBit<&GFXMeshInstance::GetLightMask>(call);
}
template <class Call>
int SetMeshProjectorMaskBit(Call& call) {
    return SetMaskBit<&GFXMeshInstance::GetProjectorMask, &GFXMeshInstance::SetProjectorMask>(call);
}
template <class Call>
int GetMeshProjectorMaskBit(Call& call) {
    return GetMaskBit<&GFXMeshInstance::GetProjectorMask>(call);
}

// shape.setMeshOption ( hObject, kOption, bEnable ): the option's bits set or cleared in the option word (33 is
// the dynamic occluder and the shadows ignored when occluded at once).
template <class Call>
int SetMeshOption(Call& call) {
    GFXMeshInstance* instance = MeshInstanceOf(call);
    if (instance == nullptr) return call.ReturnNothing();
    const uint32_t option = static_cast<uint32_t>(call.Integer(2));
    const uint32_t word = instance->GetMeshOptions();
    instance->SetMeshOptions(call.Boolean(3) ? (word | option) : (word & ~option));
    return call.ReturnNothing();
}

// shape.getMeshOption ( hObject, kOption ): true when any bit of the option is on (5 for either occluder).
template <class Call>
int GetMeshOption(Call& call) {
    const GFXMeshInstance* instance = MeshInstanceOf(call);
    const uint32_t option = static_cast<uint32_t>(call.Integer(2));
    return call.ReturnBoolean(instance != nullptr && (instance->GetMeshOptions() & option) != 0);
}

// --- The mesh ---

template <class Call>
int GetMeshName(Call& call) {
    const GFXMeshInstance* instance = MeshInstanceOf(call);
    const GFXMesh* mesh = instance != nullptr ? instance->GetMesh() : nullptr;
    return mesh != nullptr ? call.ReturnString(mesh->GetName()) : call.ReturnString("");
}

// shape.getMeshTriangleCount ( hObject ): per subset its full-detail indices / 3, or without indices its
// vertices / 3.
template <class Call>
int GetMeshTriangleCount(Call& call) {
    const GFXMeshInstance* instance = MeshInstanceOf(call);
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
    return call.ReturnUnsigned(count);
}

template <class Call>
int GetMeshVertexCount(Call& call) {
    const GFXMeshInstance* instance = MeshInstanceOf(call);
    const GFXMesh* mesh = instance != nullptr ? instance->GetMesh() : nullptr;
    uint32_t count = 0;
    for (uint32_t i = 0; mesh != nullptr && i < mesh->GetSubsetCount(); ++i) {
        const GFXVertexBuffer* vertices = mesh->GetSubset(i)->GetVertexBuffer();
        if (vertices != nullptr) count += vertices->GetVertexCount();
    }
    return call.ReturnUnsigned(count);
}

// shape.createRuntimeMesh ( hObject, bCloneExisting ): a new temporary mesh shown by the object (made a shape
// when it is not one), holding copies of the current mesh's subsets when asked; the old mesh is released by the
// instance, which keeps its materials and overrides. The handle returned keeps the new mesh for the call. The
// clone flag is read only when it is given: one argument never clones.
template <class Call>
int CreateRuntimeMesh(Call& call) {
    Object* object = call.GetObject(1);
    if (object == nullptr || !MakeShape(*object)) return call.ReturnNil();
    const bool isClone = call.GetArgumentCount() > 1 && call.Boolean(2);
    ResourceFactory* factory = GetResourceFactory();
    GFXMesh* mesh = factory != nullptr ? static_cast<GFXMesh*>(factory->CreateTemporaryResource(kResourceTypeMesh))
                                       : nullptr;
    if (mesh == nullptr) return call.ReturnNil();
    ObjectShapeAttributes* shape = object->GetShapeAttributes();
    GFXMeshInstance* instance = shape->GetMeshInstance();
    if (instance != nullptr) {
        if (isClone && instance->GetMesh() != nullptr) mesh->CopyFrom(instance->GetMesh());
        instance->SetMesh(mesh);
    } else if (!shape->SetMesh(mesh)) {
        mesh->Release();
        return call.ReturnNil();
    }
    const int written = call.ReturnMesh(mesh);
    mesh->Release();  // the instance (and the handle) keep it
    return written;
}

template <class Call>
int GetMesh(Call& call) {
    const GFXMeshInstance* instance = MeshInstanceOf(call);
    return call.ReturnMesh(instance != nullptr ? instance->GetMesh() : nullptr);
}

// shape.setMesh ( hObject, hMesh ): the object (made a shape when it is not one) shows the mesh; an existing
// instance keeps its materials and overrides, a new one starts empty. A bad mesh handle (another kind included)
// gives false before the object is made a shape.
template <class Call>
int SetMesh(Call& call) {
    Object* object = call.GetObject(1);
    GFXMesh* mesh = call.GetMesh(2);
    if (object == nullptr || mesh == nullptr || !MakeShape(*object)) return call.ReturnBoolean(false);
    ObjectShapeAttributes* shape = object->GetShapeAttributes();
    GFXMeshInstance* instance = shape->GetMeshInstance();
    if (instance != nullptr) {
        instance->SetMesh(mesh);
        return call.ReturnBoolean(true);
    }
    return call.ReturnBoolean(shape->SetMesh(mesh));
}

template int SetMeshOpacity(ScriptCall&);
template int SetMeshOpacity(NativeCall&);
template int SetMeshSubsetMaterial(ScriptCall&);
template int SetMeshSubsetMaterial(NativeCall&);
template int GetMeshSubsetMaterialName(ScriptCall&);
template int GetMeshSubsetMaterialName(NativeCall&);
template int SetMeshMaterial(ScriptCall&);
template int SetMeshMaterial(NativeCall&);
template int CompareMeshSubsetMaterial(ScriptCall&);
template int CompareMeshSubsetMaterial(NativeCall&);
template int GetMeshOption(ScriptCall&);
template int GetMeshOption(NativeCall&);
template int GetMeshOpacity(ScriptCall&);
template int GetMeshOpacity(NativeCall&);
template int GetMeshSubsetCount(ScriptCall&);
template int GetMeshSubsetCount(NativeCall&);
template int EnableMeshFrustumCulling(ScriptCall&);
template int EnableMeshFrustumCulling(NativeCall&);
template int SetMeshLightMaskBit(ScriptCall&);
template int SetMeshLightMaskBit(NativeCall&);
template int GetMeshLightMaskBit(ScriptCall&);
template int GetMeshLightMaskBit(NativeCall&);
template int SetMeshProjectorMaskBit(ScriptCall&);
template int SetMeshProjectorMaskBit(NativeCall&);
template int GetMeshProjectorMaskBit(ScriptCall&);
template int GetMeshProjectorMaskBit(NativeCall&);
template int SetMeshOption(ScriptCall&);
template int SetMeshOption(NativeCall&);
template int GetMeshName(ScriptCall&);
template int GetMeshName(NativeCall&);
template int GetMeshTriangleCount(ScriptCall&);
template int GetMeshTriangleCount(NativeCall&);
template int GetMeshVertexCount(ScriptCall&);
template int GetMeshVertexCount(NativeCall&);
template int CreateRuntimeMesh(ScriptCall&);
template int CreateRuntimeMesh(NativeCall&);
template int GetMesh(ScriptCall&);
template int GetMesh(NativeCall&);
template int SetMesh(ScriptCall&);
template int SetMesh(NativeCall&);

}  // namespace ShapePackage
}  // namespace EngineCore
}  // namespace Nalvora
