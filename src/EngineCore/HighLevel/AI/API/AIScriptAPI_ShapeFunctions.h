// The shape package's functions, kept by concern outside its table's file (AIScriptAPI_Shape.cpp): the mesh, its
// subsets, materials, masks and options (AIScriptAPI_ShapeMeshes.cpp), the colour and value overrides
// (AIScriptAPI_ShapeOverrides.cpp) and the map overrides, material maps, additional UV transforms and effect map
// movies (AIScriptAPI_ShapeMaps.cpp), the vertex colour buffers (AIScriptAPI_ShapeVertexColors.cpp), the skeleton
// joints (AIScriptAPI_ShapeJoints.cpp) and the curves (AIScriptAPI_ShapeCurves.cpp), with the argument readers
// they share. The functions plug-ins reach too are templates over the call (ScriptCall or NativeCall below),
// instantiated for both in their own files, so a script function and its native share one body.
//
// Every function takes an object handle first and acts on the mesh instance of a shape (an object with shape
// attributes); anything else gives the function's default. A setter that names a subset refuses an index that is
// negative or at or past the mesh's subset count, so that no per-subset array of the instance grows toward the
// index a script or a plug-in gives; getters compare with the array they read. Main thread only (inside AI calls).
#pragma once

#include <cstdint>
#include <cstring>

#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_ObjectFunctions.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"

namespace Nalvora {
namespace EngineCore {

class GFXMesh;
class Resource;

namespace ShapePackage {

// A new handle of kind 16 on the mesh holding a reference to it until the call's handles are cleared; -1 for no
// mesh, no current AI engine or a table that cannot grow.
int32_t CreateMeshHandle(GFXMesh* mesh);

// The mesh's subset count (0 without mesh). Out of line (AIScriptAPI_ShapeMeshes.cpp), so that this header needs
// no mesh.
uint32_t GetSubsetCount(const GFXMeshInstance& instance);
// The shape attributes of the object of the handle argument; null for no object or one that is no shape.
template <class Call>
ObjectShapeAttributes* ShapeOf(const Call& call, int index = 1) {
    Object* object = call.GetObject(index);
    return object != nullptr && object->HasType(kTypeShape) ? object->GetShapeAttributes() : nullptr;
}
// The mesh instance of the shape the handle argument names; null for no shape or no instance.
template <class Call>
GFXMeshInstance* MeshInstanceOf(const Call& call, int index = 1) {
    const ObjectShapeAttributes* shape = ShapeOf(call, index);
    return shape != nullptr ? shape->GetMeshInstance() : nullptr;
}
// The instance when the handle (argument 1) names a shape with one and the subset argument (2) names a subset of
// its mesh (below the subset count, compared unsigned); null otherwise. The one index rule of every subset
// writer.
template <class Call>
GFXMeshInstance* SubsetTargetOf(const Call& call, uint32_t& subset) {
    GFXMeshInstance* instance = MeshInstanceOf(call);
    return instance != nullptr && call.Index(2, GetSubsetCount(*instance), subset) ? instance : nullptr;
}
// The override record of the subset argument (2) of the shape the handle (1) names; null without a shape's
// instance or past its records (getters never make one).
template <class Call>
const GFXMeshInstance::SubsetOverride* OverrideRecordOf(const Call& call) {
    const GFXMeshInstance* instance = MeshInstanceOf(call);
    uint32_t subset = 0;
    return instance != nullptr && call.Index(2, instance->GetSubsetOverrideCount(), subset)
               ? instance->GetSubsetOverrideRecord(subset)
               : nullptr;
}
// The subset's material and the instance, or null (no shape, no instance, past the materials, an empty subset).
template <class Call>
const GFXMaterial* MaterialOf(const Call& call, const GFXMeshInstance** owner = nullptr, uint32_t* index = nullptr) {
    const GFXMeshInstance* instance = MeshInstanceOf(call);
    uint32_t subset = 0;
    if (instance == nullptr || !call.Index(2, instance->GetSubsetMaterialCount(), subset)) return nullptr;
    if (owner != nullptr) *owner = instance;
    if (index != nullptr) *index = subset;
    return instance->GetSubsetMaterial(subset);
}

// The same readers for the functions only scripts reach.
inline GFXMeshInstance* MeshInstanceArgument(lua_State* state, int index) {
    return MeshInstanceOf(ScriptCall(state), index);
}
// The argument as a subset index that a setter may write: true when it is below the mesh's subset count.
inline bool SubsetArgument(lua_State* state, int index, const GFXMeshInstance& instance, uint32_t& subset) {
    return ReadScriptIndex(state, index, GetSubsetCount(instance), subset);
}
// The instance when the handle (argument 1) names a shape with one and the subset argument (2) names a subset of
// its mesh; null otherwise.
inline GFXMeshInstance* SubsetTarget(lua_State* state, uint32_t& subset) {
    return SubsetTargetOf(ScriptCall(state), subset);
}
inline const GFXMeshInstance::SubsetOverride* OverrideRecordArgument(lua_State* state) {
    return OverrideRecordOf(ScriptCall(state));
}
// Whether the text names something: a string of at least one character.
inline bool IsName(const char* text) { return text != nullptr && text[0] != '\0'; }
// The resource type of a map kind (1 texture, 2 texture clip, 3 render map, 4 movie, 5 pixel map); 0 for others.
uint32_t ResourceTypeOfKind(uint8_t kind);
// The resource of the type and name, the name first qualified with the running AI model's folders; one reference
// for the caller, or null (the factory logs what it could not load).
Resource* GetNamedResource(uint32_t type, const char* name);
// Pushes a new handle of kind 16 on the mesh, holding a reference until the call's handles are cleared; nil for
// no mesh or a table that cannot grow.
void PushMeshHandle(lua_State* state, GFXMesh* mesh);
// Makes the object a shape when it is not one; false when it cannot be.
bool MakeShape(Object& object);

// --- Mesh, subsets, materials, masks and options ---
template <class Call>
int SetMeshOpacity(Call& call);
template <class Call>
int GetMeshOpacity(Call& call);
template <class Call>
int GetMeshSubsetCount(Call& call);
template <class Call>
int SetMeshSubsetMaterial(Call& call);
template <class Call>
int GetMeshSubsetMaterialName(Call& call);
template <class Call>
int SetMeshMaterial(Call& call);
template <class Call>
int CompareMeshSubsetMaterial(Call& call);
template <class Call>
int EnableMeshFrustumCulling(Call& call);
template <class Call>
int SetMeshLightMaskBit(Call& call);
template <class Call>
int GetMeshLightMaskBit(Call& call);
template <class Call>
int SetMeshProjectorMaskBit(Call& call);
template <class Call>
int GetMeshProjectorMaskBit(Call& call);
template <class Call>
int SetMeshOption(Call& call);
template <class Call>
int GetMeshOption(Call& call);
template <class Call>
int GetMeshName(Call& call);
template <class Call>
int GetMeshTriangleCount(Call& call);
template <class Call>
int GetMeshVertexCount(Call& call);
template <class Call>
int CreateRuntimeMesh(Call& call);
template <class Call>
int GetMesh(Call& call);
template <class Call>
int SetMesh(Call& call);

// --- Colour and value overrides ---
template <class Call>
int OverrideMeshSubsetMaterialEmissive(Call& call);
template <class Call>
int OverrideMeshSubsetMaterialAmbient(Call& call);
template <class Call>
int OverrideMeshSubsetMaterialDiffuse(Call& call);
template <class Call>
int OverrideMeshSubsetMaterialSpecular(Call& call);
template <class Call>
int OverrideMeshSubsetMaterialFresnel(Call& call);
template <class Call>
int OverrideMeshSubsetMaterialShininess(Call& call);
template <class Call>
int OverrideMeshSubsetMaterialOpacity(Call& call);
template <class Call>
int OverrideMeshSubsetMaterialOpacityThreshold(Call& call);
template <class Call>
int OverrideMeshSubsetMaterialEffectIntensity(Call& call);
template <class Call>
int GetMeshSubsetMaterialEmissiveOverride(Call& call);
template <class Call>
int GetMeshSubsetMaterialAmbientOverride(Call& call);
template <class Call>
int GetMeshSubsetMaterialDiffuseOverride(Call& call);
template <class Call>
int GetMeshSubsetMaterialSpecularOverride(Call& call);
template <class Call>
int GetMeshSubsetMaterialFresnelOverride(Call& call);
template <class Call>
int GetMeshSubsetMaterialShininessOverride(Call& call);
template <class Call>
int GetMeshSubsetMaterialOpacityOverride(Call& call);
template <class Call>
int GetMeshSubsetMaterialOpacityThresholdOverride(Call& call);
template <class Call>
int GetMeshSubsetMaterialEffectIntensityOverride(Call& call);
template <class Call>
int OverrideMeshMaterialEmissive(Call& call);
template <class Call>
int OverrideMeshMaterialAmbient(Call& call);
template <class Call>
int OverrideMeshMaterialDiffuse(Call& call);
template <class Call>
int OverrideMeshMaterialSpecular(Call& call);
template <class Call>
int OverrideMeshMaterialFresnel(Call& call);
template <class Call>
int SetMeshSubsetAdditionalEmissive(Call& call);
template <class Call>
int SetMeshSubsetAdditionalAmbient(Call& call);
template <class Call>
int SetMeshSubsetAdditionalDiffuse(Call& call);
template <class Call>
int SetMeshAdditionalEmissive(Call& call);
template <class Call>
int SetMeshAdditionalAmbient(Call& call);
template <class Call>
int SetMeshAdditionalDiffuse(Call& call);

// --- Map overrides, material maps, additional UV transforms and effect map 0 movies ---
template <class Call>
int OverrideMeshSubsetMaterialEffectMap0(Call& call);
template <class Call>
int OverrideMeshMaterialEffectMap0(Call& call);
template <class Call>
int OverrideMeshSubsetMaterialEffectMap1(Call& call);
template <class Call>
int OverrideMeshMaterialEffectMap1(Call& call);
template <class Call>
int OverrideMeshSubsetMaterialNormalMap(Call& call);
template <class Call>
int OverrideMeshMaterialNormalMap(Call& call);
template <class Call>
int OverrideMeshSubsetMaterialSpecularMap(Call& call);
template <class Call>
int OverrideMeshMaterialSpecularMap(Call& call);
template <class Call>
int GetMeshSubsetMaterialEffectMap0Override(Call& call);
template <class Call>
int GetMeshSubsetMaterialEffectMap1Override(Call& call);
template <class Call>
int GetMeshSubsetMaterialNormalMapOverride(Call& call);
template <class Call>
int GetMeshSubsetMaterialSpecularMapOverride(Call& call);
template <class Call>
int GetMeshSubsetMaterialEffectMap0(Call& call);
template <class Call>
int GetMeshSubsetMaterialEffectMap1(Call& call);
template <class Call>
int GetMeshSubsetMaterialNormalMap(Call& call);
template <class Call>
int GetMeshSubsetMaterialSpecularMap(Call& call);
template <class Call>
int SetMeshSubsetMaterialEffectMap0AdditionalUVOffset(Call& call);
template <class Call>
int SetMeshSubsetMaterialEffectMap0AdditionalUVScale(Call& call);
template <class Call>
int SetMeshSubsetMaterialEffectMap0AdditionalUVRotation(Call& call);
template <class Call>
int SetMeshSubsetMaterialEffectMap1AdditionalUVOffset(Call& call);
template <class Call>
int SetMeshSubsetMaterialEffectMap1AdditionalUVScale(Call& call);
template <class Call>
int SetMeshSubsetMaterialEffectMap1AdditionalUVRotation(Call& call);
template <class Call>
int GetMeshSubsetMaterialEffectMap0AdditionalUVOffset(Call& call);
template <class Call>
int GetMeshSubsetMaterialEffectMap0AdditionalUVScale(Call& call);
template <class Call>
int GetMeshSubsetMaterialEffectMap0AdditionalUVRotation(Call& call);
template <class Call>
int GetMeshSubsetMaterialEffectMap1AdditionalUVOffset(Call& call);
template <class Call>
int GetMeshSubsetMaterialEffectMap1AdditionalUVScale(Call& call);
template <class Call>
int GetMeshSubsetMaterialEffectMap1AdditionalUVRotation(Call& call);
template <class Call>
int PlayMeshSubsetMaterialEffectMap0Movie(Call& call);
template <class Call>
int PauseMeshSubsetMaterialEffectMap0Movie(Call& call);
template <class Call>
int StopMeshSubsetMaterialEffectMap0Movie(Call& call);
template <class Call>
int GetMeshSubsetMaterialEffectMap0MovieBufferingProgress(Call& call);
template <class Call>
int GetMeshSubsetMaterialEffectMap0MoviePlaybackProgress(Call& call);
template <class Call>
int GetMeshSubsetMaterialEffectMap0MoviePlaybackCursor(Call& call);
template <class Call>
int SetMeshSubsetMaterialEffectMap0MovieTransparentColor(Call& call);

// --- Vertex colour buffers ---
template <class Call>
int GetMeshSubsetVertexColorCount(Call& call);
template <class Call>
int CreateMeshSubsetVertexColorBuffer(Call& call);
template <class Call>
int DestroyMeshSubsetVertexColorBuffer(Call& call);
template <class Call>
int LockMeshSubsetVertexColorBuffer(Call& call);
template <class Call>
int UnlockMeshSubsetVertexColorBuffer(Call& call);
template <class Call>
int SetMeshSubsetVertexColor(Call& call);
template <class Call>
int GetMeshSubsetVertexColor(Call& call);
template <class Call>
int SetMeshSubsetVertexColorBufferDynamic(Call& call);
template <class Call>
int IsMeshSubsetVertexColorBufferDynamic(Call& call);
template <class Call>
int ComputeMeshSubsetVertexColors(Call& call);
// The plug-in's colours (argument 4: an address, nCount at 5, the stride in bytes at 6) into the locked colours
// from the vertex at 3; natives only.
int SetMeshSubsetVertexColors(NativeCall& call);

// --- Skeleton joints ---
template <class Call>
int GetSkeletonName(Call& call);
template <class Call>
int GetSkeletonJointCount(Call& call);
template <class Call>
int GetSkeletonJointNameAt(Call& call);
template <class Call>
int OverrideSkeletonJointTranslation(Call& call);
template <class Call>
int OverrideSkeletonJointRotation(Call& call);
template <class Call>
int OverrideSkeletonJointRotationQuaternion(Call& call);
template <class Call>
int SetSkeletonJointScale(Call& call);
template <class Call>
int GetSkeletonJointTranslation(Call& call);
template <class Call>
int GetSkeletonJointRotation(Call& call);
template <class Call>
int GetSkeletonJointXAxis(Call& call);
template <class Call>
int GetSkeletonJointYAxis(Call& call);
template <class Call>
int GetSkeletonJointZAxis(Call& call);
template <class Call>
int GetSkeletonJointParentJointName(Call& call);
template <class Call>
int SetSkeletonJointInheritsParentUniformScale(Call& call);
template <class Call>
int AddSkeletonCloneModifier(Call& call);
template <class Call>
int SetSkeletonJointTranslation(Call& call);
template <class Call>
int SetSkeletonJointRotation(Call& call);
template <class Call>
int SetSkeletonJointUniformScale(Call& call);

// --- Curves ---
template <class Call>
int AddCurve(Call& call);
template <class Call>
int RemoveCurve(Call& call);
template <class Call>
int GetCurveCount(Call& call);
template <class Call>
int AddCurvePoint(Call& call);
template <class Call>
int RemoveCurvePoint(Call& call);
template <class Call>
int GetCurvePointCount(Call& call);
template <class Call>
int GetCurvePoint(Call& call);
template <class Call>
int SetCurvePoint(Call& call);
template <class Call>
int SetCurveStartColor(Call& call);
template <class Call>
int SetCurveEndColor(Call& call);
template <class Call>
int SetCurveStartOpacity(Call& call);
template <class Call>
int SetCurveEndOpacity(Call& call);
template <class Call>
int GetCurveStartColor(Call& call);
template <class Call>
int GetCurveEndColor(Call& call);
template <class Call>
int EvaluateCurve(Call& call);
template <class Call>
int GetCurveLength(Call& call);

}  // namespace ShapePackage
}  // namespace EngineCore
}  // namespace Nalvora
