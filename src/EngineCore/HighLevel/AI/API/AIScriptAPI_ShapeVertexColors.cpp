// The shape package's vertex colour buffers: per subset of the shape's mesh instance a buffer of one colour per
// vertex (4 bytes red, green, blue, alpha), created, destroyed, locked and edited vertex by vertex (or, for
// plug-ins, copied in runs from their own memory), held static or dynamic on the graphics device, and baked from
// the scene's static lights.
//
// Colours are read and written only through the lock the caller took: a setter needs a write or read-write lock,
// the getter a read or read-write one, and a vertex that does not lie inside the locked colours touches nothing
// (the getter then gives four nils).
#include <cstring>

#include <lua.hpp>

#include "EngineCore/HighLevel/AI/API/AIScriptAPI_ShapeFunctions.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneLightmapManager.h"
#include "EngineCore/LowLevel/Graphics/GFXBufferData.h"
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
template <class Call>
GFXVertexBuffer* ColorBufferOf(const Call& call) {
    const GFXMeshInstance* instance = MeshInstanceOf(call);
    uint32_t subset = 0;
    if (instance == nullptr || (instance->GetOptions() & GFXMeshInstance::kOptionVertexColors) == 0 ||
        !call.Index(2, instance->GetSubsetVertexColorBufferCount(), subset))
        return nullptr;
    return instance->GetSubsetVertexColorBuffer(subset);
}

// The locked colours of the subset's buffer when its lock allows the access (kLockModeRead or kLockModeWrite:
// either bit of the mode); null otherwise.
template <class Call>
const GFXVertexBuffer* LockedColorsOf(const Call& call, uint8_t access) {
    const GFXVertexBuffer* colors = ColorBufferOf(call);
    return colors != nullptr && colors->GetLockPointer() != nullptr && (colors->GetLockMode() & access) != 0 ? colors
                                                                                                              : nullptr;
}

// The four colour bytes of the vertex argument (3) inside a lock that allows the access; null otherwise.
template <class Call>
uint8_t* LockedColor(const Call& call, uint8_t access) {
    const GFXVertexBuffer* colors = LockedColorsOf(call, access);
    return colors != nullptr ? colors->GetLockedComponent(static_cast<uint32_t>(call.Integer(3)), kGFXVertexColor, 4)
                             : nullptr;
}

}  // namespace

template <class Call>
int GetMeshSubsetVertexColorCount(Call& call) {
    const GFXVertexBuffer* colors = ColorBufferOf(call);
    return call.ReturnUnsigned(colors != nullptr ? colors->GetVertexCount() : 0u);
}

// shape.createMeshSubsetVertexColorBuffer ( hObject, nSubset ): zeroed colours, one per vertex of the subset's
// own vertex buffer (none without one), replacing the subset's colour buffer.
template <class Call>
int CreateMeshSubsetVertexColorBuffer(Call& call) {
    uint32_t subset = 0;
    GFXMeshInstance* instance = SubsetTargetOf(call, subset);
    if (instance == nullptr) return call.ReturnBoolean(false);
    const GFXVertexBuffer* vertices = instance->GetMesh()->GetSubset(subset)->GetVertexBuffer();
    GFXVertexBuffer* colors = nullptr;
    if (!GFXVertexBuffer::Create(kGFXVertexFormatColor, kGFXBufferUsageStatic, 0,
                                 vertices != nullptr ? vertices->GetVertexCount() : 0, &colors)) {
        return call.ReturnBoolean(false);
    }
    const bool isSet = instance->SetSubsetVertexColorBuffer(subset, colors);
    colors->Release();  // the instance holds its own reference
    return call.ReturnBoolean(isSet);
}

template <class Call>
int DestroyMeshSubsetVertexColorBuffer(Call& call) {
    uint32_t subset = 0;
    if (GFXMeshInstance* instance = SubsetTargetOf(call, subset)) instance->SetSubsetVertexColorBuffer(subset, nullptr);
    return call.ReturnNothing();
}

// The whole buffer in the mode given; an empty one is refused (and logged by the buffer).
template <class Call>
int LockMeshSubsetVertexColorBuffer(Call& call) {
    GFXVertexBuffer* colors = ColorBufferOf(call);
    return call.ReturnBoolean(colors != nullptr && colors->Lock(static_cast<uint8_t>(call.Integer(3)), 0, 0, 0));
}

template <class Call>
int UnlockMeshSubsetVertexColorBuffer(Call& call) {
    if (GFXVertexBuffer* colors = ColorBufferOf(call)) colors->Unlock();
    return call.ReturnNothing();
}

// shape.setMeshSubsetVertexColor ( hObject, nSubset, nVertex, r, g, b, a ): each component 0 to 255 truncated
// toward zero, its low 8 bits kept (300 gives 44, -1 gives 255).
template <class Call>
int SetMeshSubsetVertexColor(Call& call) {
    uint8_t* bytes = LockedColor(call, kLockModeWrite);
    if (bytes == nullptr) return call.ReturnNothing();
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(call.Integer(4 + i));
    return call.ReturnNothing();
}

template <class Call>
int GetMeshSubsetVertexColor(Call& call) {
    const uint8_t* bytes = LockedColor(call, kLockModeRead);
    if (bytes == nullptr) return call.ReturnNils(4);
    return call.ReturnNumbers(bytes[0], bytes[1], bytes[2], bytes[3]);
}

// setMeshSubsetVertexColors ( hObject, nSubset, nFirstVertex, nCount, nStride, pColors ), plug-ins only: nCount
// colours read as host-order integers (red in the top byte, alpha in the low one) nStride bytes apart (rounded
// down to a multiple of 4; 0 repeats the first, a negative stride steps back) into the locked colours from
// nFirstVertex on. Only the vertices inside a write lock are written; the plug-in's memory must hold the colours
// it names.
int SetMeshSubsetVertexColors(NativeCall& call) {
    const GFXVertexBuffer* colors = LockedColorsOf(call, kLockModeWrite);
    const uint8_t* source = static_cast<const uint8_t*>(call.PluginMemory(6));
    uint32_t count = static_cast<uint32_t>(call.Integer(4));
    uint8_t* target = colors != nullptr && source != nullptr
                          ? colors->GetLockedRun(static_cast<uint32_t>(call.Integer(3)), kGFXVertexColor, 4, count)
                          : nullptr;
    if (target == nullptr) return call.ReturnNothing();
    const intptr_t step = static_cast<intptr_t>(call.Integer(5) & ~3);
    const uint32_t stride = colors->GetStride();
    // The integer's bytes from the top one down: one byte swap on a little-endian host.
    for (; count != 0; --count, source += step, target += stride) {
        uint32_t color = 0;
        std::memcpy(&color, source, sizeof(color));
        if constexpr (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__) color = __builtin_bswap32(color);
        std::memcpy(target, &color, sizeof(color));
    }
    return call.ReturnNothing();
}

// A change of usage makes the GPU buffer again from the colours in memory, which ends a lock the caller holds.
template <class Call>
int SetMeshSubsetVertexColorBufferDynamic(Call& call) {
    if (GFXVertexBuffer* colors = ColorBufferOf(call))
        colors->SetUsage(call.Boolean(3) ? kGFXBufferUsageDynamic : kGFXBufferUsageStatic);
    return call.ReturnNothing();
}

template <class Call>
int IsMeshSubsetVertexColorBufferDynamic(Call& call) {
    const GFXVertexBuffer* colors = ColorBufferOf(call);
    return call.ReturnBoolean(colors != nullptr && colors->GetUsage() == kGFXBufferUsageDynamic);
}

// shape.computeMeshSubsetVertexColors ( hObject, nSubset ): the object's scene bakes its static lights into the
// subset's existing colour buffer, true once the colours are written; false for an object in no scene and
// whatever the scene refuses.
template <class Call>
int ComputeMeshSubsetVertexColors(Call& call) {
    const Object* object = call.GetObject(1);
    Scene* scene = object != nullptr ? object->GetScene() : nullptr;
    SceneLightmapManager* lightmaps = scene != nullptr ? scene->GetLightmapManager() : nullptr;
    return call.ReturnBoolean(lightmaps != nullptr && lightmaps->ComputeMeshSubsetVertexColors(
                                                          object->GetID(), static_cast<uint32_t>(call.Integer(2))));
}

#define Q3V_SHAPE_VERTEX_COLOR_BODY(Body) \
    template int Body(ScriptCall&);       \
    template int Body(NativeCall&);
Q3V_SHAPE_VERTEX_COLOR_BODY(GetMeshSubsetVertexColorCount)
Q3V_SHAPE_VERTEX_COLOR_BODY(CreateMeshSubsetVertexColorBuffer)
Q3V_SHAPE_VERTEX_COLOR_BODY(DestroyMeshSubsetVertexColorBuffer)
Q3V_SHAPE_VERTEX_COLOR_BODY(LockMeshSubsetVertexColorBuffer)
Q3V_SHAPE_VERTEX_COLOR_BODY(UnlockMeshSubsetVertexColorBuffer)
Q3V_SHAPE_VERTEX_COLOR_BODY(SetMeshSubsetVertexColor)
Q3V_SHAPE_VERTEX_COLOR_BODY(GetMeshSubsetVertexColor)
Q3V_SHAPE_VERTEX_COLOR_BODY(SetMeshSubsetVertexColorBufferDynamic)
Q3V_SHAPE_VERTEX_COLOR_BODY(IsMeshSubsetVertexColorBufferDynamic)
Q3V_SHAPE_VERTEX_COLOR_BODY(ComputeMeshSubsetVertexColors)
#undef Q3V_SHAPE_VERTEX_COLOR_BODY

}  // namespace ShapePackage
}  // namespace EngineCore
}  // namespace Nalvora
