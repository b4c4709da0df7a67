// The shape package's vertex colour buffers: per subset of the shape's mesh instance a buffer of one colour per
// vertex (4 bytes red, green, blue, alpha), created, destroyed, locked and edited vertex by vertex, held static or
// dynamic on the graphics device, and baked from the scene's static lights.
//
// Colours are read and written only through the lock a script took: a vertex that does not lie inside the locked
// colours touches nothing (the getter then pushes four nils).
#include <cstring>

#include <lua.hpp>

#include "EngineCore/HighLevel/AI/API/AIScriptAPI_ShapeFunctions.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneLightmapManager.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

namespace Nalvora {
namespace EngineCore {
namespace ShapePackage {

namespace {

// The colour buffer of the subset argument (2) of the shape the handle (1) names: the instance's vertex colour
// flag set and a buffer at that index; null otherwise.
GFXVertexBuffer* ColorBufferArgument(lua_State* state) {
    const GFXMeshInstance* instance = MeshInstanceArgument(state, 1);
    uint32_t subset = 0;
    if (instance == nullptr || (instance->GetOptions() & GFXMeshInstance::kOptionVertexColors) == 0 ||
        !ReadScriptIndex(state, 2, instance->GetSubsetVertexColorBufferCount(), subset))
        return nullptr;
    return instance->GetSubsetVertexColorBuffer(subset);
}

// The four colour bytes of the vertex argument (3) inside the lock of the subset's colour buffer; null outside it.
uint8_t* LockedColor(lua_State* state) {
    const GFXVertexBuffer* colors = ColorBufferArgument(state);
    return colors != nullptr
               ? colors->GetLockedComponent(static_cast<uint32_t>(ReadScriptInteger(state, 3)), kGFXVertexColor, 4)
               : nullptr;
}

}  // namespace

int GetMeshSubsetVertexColorCount(lua_State* state) {
    const GFXVertexBuffer* colors = ColorBufferArgument(state);
    lua_pushnumber(state, colors != nullptr ? colors->GetVertexCount() : 0);
    return 1;
}

// shape.createMeshSubsetVertexColorBuffer ( hObject, nSubset ): zeroed colours, one per vertex of the subset's
// own vertex buffer (none without one), replacing the subset's colour buffer.
int CreateMeshSubsetVertexColorBuffer(lua_State* state) {
    uint32_t subset = 0;
    GFXMeshInstance* instance = SubsetTarget(state, subset);
    if (instance == nullptr) return PushScriptBoolean(state, false);
    const GFXVertexBuffer* vertices = instance->GetMesh()->GetSubset(subset)->GetVertexBuffer();
    GFXVertexBuffer* colors = nullptr;
    if (!GFXVertexBuffer::Create(kGFXVertexFormatColor, kGFXBufferUsageStatic, 0,
                                 vertices != nullptr ? vertices->GetVertexCount() : 0, &colors)) {
        return PushScriptBoolean(state, false);
    }
    const bool isSet = instance->SetSubsetVertexColorBuffer(subset, colors);
    colors->Release();  // the instance holds its own reference
    return PushScriptBoolean(state, isSet);
}

int DestroyMeshSubsetVertexColorBuffer(lua_State* state) {
    uint32_t subset = 0;
    if (GFXMeshInstance* instance = SubsetTarget(state, subset)) instance->SetSubsetVertexColorBuffer(subset, nullptr);
    return 0;
}

// The whole buffer in the mode given; an empty one is refused (and logged by the buffer).
int LockMeshSubsetVertexColorBuffer(lua_State* state) {
    GFXVertexBuffer* colors = ColorBufferArgument(state);
    return PushScriptBoolean(
        state, colors != nullptr && colors->Lock(static_cast<uint8_t>(ReadScriptInteger(state, 3)), 0, 0, 0));
}

int UnlockMeshSubsetVertexColorBuffer(lua_State* state) {
    if (GFXVertexBuffer* colors = ColorBufferArgument(state)) colors->Unlock();
    return 0;
}

// shape.setMeshSubsetVertexColor ( hObject, nSubset, nVertex, r, g, b, a ): each component 0 to 255 truncated
// toward zero, its low 8 bits kept (300 gives 44, -1 gives 255).
int SetMeshSubsetVertexColor(lua_State* state) {
    uint8_t* bytes = LockedColor(state);
    if (bytes == nullptr) return 0;
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(ReadScriptInteger(state, 4 + i));
    return 0;
}

int GetMeshSubsetVertexColor(lua_State* state) {
    const uint8_t* bytes = LockedColor(state);
    if (bytes == nullptr) {
        for (int i = 0; i < 4; ++i) lua_pushnil(state);
        return 4;
    }
    return PushScriptNumbers(state, bytes[0], bytes[1], bytes[2], bytes[3]);
}

// A change of usage makes the GPU buffer again from the colours in memory, which ends a lock the script holds.
int SetMeshSubsetVertexColorBufferDynamic(lua_State* state) {
    if (GFXVertexBuffer* colors = ColorBufferArgument(state))
        colors->SetUsage(ReadScriptBoolean(state, 3) ? kGFXBufferUsageDynamic : kGFXBufferUsageStatic);
    return 0;
}

int IsMeshSubsetVertexColorBufferDynamic(lua_State* state) {
    const GFXVertexBuffer* colors = ColorBufferArgument(state);
    return PushScriptBoolean(state, colors != nullptr && colors->GetUsage() == kGFXBufferUsageDynamic);
}

// shape.computeMeshSubsetVertexColors ( hObject, nSubset ): the object's scene bakes its static lights into the
// subset's existing colour buffer; false for an object in no scene and whatever the scene refuses.
int ComputeMeshSubsetVertexColors(lua_State* state) {
    const Object* object = ObjectArgument(state, 1);
    Scene* scene = object != nullptr ? object->GetScene() : nullptr;
    SceneLightmapManager* lightmaps = scene != nullptr ? scene->GetLightmapManager() : nullptr;
    return PushScriptBoolean(state, lightmaps != nullptr &&
                                        lightmaps->ComputeMeshSubsetVertexColors(
                                            object->GetID(), static_cast<uint32_t>(ReadScriptInteger(state, 2))));
}

}  // namespace ShapePackage
}  // namespace EngineCore
}  // namespace Nalvora
