// The shape package's functions, kept by concern outside its table's file (AIScriptAPI_Shape.cpp): the mesh, its
// subsets, materials, masks and options (AIScriptAPI_ShapeMeshes.cpp), the colour and value overrides
// (AIScriptAPI_ShapeOverrides.cpp) and the map overrides, material maps, additional UV transforms and effect map
// movies (AIScriptAPI_ShapeMaps.cpp) and the vertex colour buffers (AIScriptAPI_ShapeVertexColors.cpp), with the
// argument readers they share.
//
// Every function takes an object handle first and acts on the mesh instance of a shape (an object with shape
// attributes); anything else gives the function's default. A setter that names a subset refuses an index that is
// negative or at or past the mesh's subset count, so that no per-subset array of the instance grows toward the
// index a script gives; getters compare with the array they read. Main thread only (inside AI calls).
#pragma once

#include <cstdint>

#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"

namespace Nalvora {
namespace EngineCore {

class GFXMesh;
class Object;
class Resource;

namespace ShapePackage {

// The object of the handle argument, or null.
inline Object* ObjectArgument(lua_State* state, int index) {
    return GetScriptHandleObject<Object>(state, index, kAIHandleKindObject);
}
// The mesh instance of the shape the handle argument names; null for no shape or no instance.
GFXMeshInstance* MeshInstanceArgument(lua_State* state, int index);
// The mesh's subset count (0 without mesh).
uint32_t GetSubsetCount(const GFXMeshInstance& instance);
// The argument as a subset index that a setter may write: true when it is below the mesh's subset count.
inline bool SubsetArgument(lua_State* state, int index, const GFXMeshInstance& instance, uint32_t& subset) {
    return ReadScriptIndex(state, index, GetSubsetCount(instance), subset);
}
// The instance when the handle (argument 1) names a shape with one and the subset argument (2) names a subset of
// its mesh; null otherwise.
GFXMeshInstance* SubsetTarget(lua_State* state, uint32_t& subset);
// The override record of the subset argument (2) of the shape the handle (1) names; null without a shape's
// instance or past its records (getters never make one).
const GFXMeshInstance::SubsetOverride* OverrideRecordArgument(lua_State* state);
// Whether the text names something: a string of at least one character.
inline bool IsName(const char* text) { return text != nullptr && text[0] != '\0'; }
// The resource of the type and name, the name first qualified with the running AI model's folders; one reference
// for the caller, or null (the factory logs what it could not load).
Resource* GetNamedResource(uint32_t type, const char* name);
// Pushes a new handle of kind 16 on the mesh, holding a reference until the call's handles are cleared; nil for
// no mesh or a table that cannot grow.
void PushMeshHandle(lua_State* state, GFXMesh* mesh);
// Makes the object a shape when it is not one; false when it cannot be.
bool MakeShape(Object& object);

// --- Mesh, subsets, materials, masks and options ---
int SetMeshOpacity(lua_State* state);
int GetMeshOpacity(lua_State* state);
int GetMeshSubsetCount(lua_State* state);
int SetMeshSubsetMaterial(lua_State* state);
int GetMeshSubsetMaterialName(lua_State* state);
int SetMeshMaterial(lua_State* state);
int CompareMeshSubsetMaterial(lua_State* state);
int EnableMeshFrustumCulling(lua_State* state);
int SetMeshLightMaskBit(lua_State* state);
int GetMeshLightMaskBit(lua_State* state);
int SetMeshProjectorMaskBit(lua_State* state);
int GetMeshProjectorMaskBit(lua_State* state);
int SetMeshOption(lua_State* state);
int GetMeshOption(lua_State* state);
int GetMeshName(lua_State* state);
int GetMeshTriangleCount(lua_State* state);
int GetMeshVertexCount(lua_State* state);
int CreateRuntimeMesh(lua_State* state);
int GetMesh(lua_State* state);
int SetMesh(lua_State* state);

// --- Colour and value overrides ---
int OverrideMeshSubsetMaterialEmissive(lua_State* state);
int OverrideMeshSubsetMaterialAmbient(lua_State* state);
int OverrideMeshSubsetMaterialDiffuse(lua_State* state);
int OverrideMeshSubsetMaterialSpecular(lua_State* state);
int OverrideMeshSubsetMaterialFresnel(lua_State* state);
int OverrideMeshSubsetMaterialShininess(lua_State* state);
int OverrideMeshSubsetMaterialOpacity(lua_State* state);
int OverrideMeshSubsetMaterialOpacityThreshold(lua_State* state);
int OverrideMeshSubsetMaterialEffectIntensity(lua_State* state);
int GetMeshSubsetMaterialEmissiveOverride(lua_State* state);
int GetMeshSubsetMaterialAmbientOverride(lua_State* state);
int GetMeshSubsetMaterialDiffuseOverride(lua_State* state);
int GetMeshSubsetMaterialSpecularOverride(lua_State* state);
int GetMeshSubsetMaterialFresnelOverride(lua_State* state);
int GetMeshSubsetMaterialShininessOverride(lua_State* state);
int GetMeshSubsetMaterialOpacityOverride(lua_State* state);
int GetMeshSubsetMaterialOpacityThresholdOverride(lua_State* state);
int GetMeshSubsetMaterialEffectIntensityOverride(lua_State* state);
int OverrideMeshMaterialEmissive(lua_State* state);
int OverrideMeshMaterialAmbient(lua_State* state);
int OverrideMeshMaterialDiffuse(lua_State* state);
int OverrideMeshMaterialSpecular(lua_State* state);
int OverrideMeshMaterialFresnel(lua_State* state);
int SetMeshSubsetAdditionalEmissive(lua_State* state);
int SetMeshSubsetAdditionalAmbient(lua_State* state);
int SetMeshSubsetAdditionalDiffuse(lua_State* state);
int SetMeshAdditionalEmissive(lua_State* state);
int SetMeshAdditionalAmbient(lua_State* state);
int SetMeshAdditionalDiffuse(lua_State* state);

// --- Map overrides, material maps, additional UV transforms and effect map 0 movies ---
int OverrideMeshSubsetMaterialEffectMap0(lua_State* state);
int OverrideMeshMaterialEffectMap0(lua_State* state);
int OverrideMeshSubsetMaterialEffectMap1(lua_State* state);
int OverrideMeshMaterialEffectMap1(lua_State* state);
int OverrideMeshSubsetMaterialNormalMap(lua_State* state);
int OverrideMeshMaterialNormalMap(lua_State* state);
int OverrideMeshSubsetMaterialSpecularMap(lua_State* state);
int OverrideMeshMaterialSpecularMap(lua_State* state);
int GetMeshSubsetMaterialEffectMap0Override(lua_State* state);
int GetMeshSubsetMaterialEffectMap1Override(lua_State* state);
int GetMeshSubsetMaterialNormalMapOverride(lua_State* state);
int GetMeshSubsetMaterialSpecularMapOverride(lua_State* state);
int GetMeshSubsetMaterialEffectMap0(lua_State* state);
int GetMeshSubsetMaterialEffectMap1(lua_State* state);
int GetMeshSubsetMaterialNormalMap(lua_State* state);
int GetMeshSubsetMaterialSpecularMap(lua_State* state);
int SetMeshSubsetMaterialEffectMap0AdditionalUVOffset(lua_State* state);
int SetMeshSubsetMaterialEffectMap0AdditionalUVScale(lua_State* state);
int SetMeshSubsetMaterialEffectMap0AdditionalUVRotation(lua_State* state);
int SetMeshSubsetMaterialEffectMap1AdditionalUVOffset(lua_State* state);
int SetMeshSubsetMaterialEffectMap1AdditionalUVScale(lua_State* state);
int SetMeshSubsetMaterialEffectMap1AdditionalUVRotation(lua_State* state);
int GetMeshSubsetMaterialEffectMap0AdditionalUVOffset(lua_State* state);
int GetMeshSubsetMaterialEffectMap0AdditionalUVScale(lua_State* state);
int GetMeshSubsetMaterialEffectMap0AdditionalUVRotation(lua_State* state);
int GetMeshSubsetMaterialEffectMap1AdditionalUVOffset(lua_State* state);
int GetMeshSubsetMaterialEffectMap1AdditionalUVScale(lua_State* state);
int GetMeshSubsetMaterialEffectMap1AdditionalUVRotation(lua_State* state);
int PlayMeshSubsetMaterialEffectMap0Movie(lua_State* state);
int PauseMeshSubsetMaterialEffectMap0Movie(lua_State* state);
int StopMeshSubsetMaterialEffectMap0Movie(lua_State* state);
int GetMeshSubsetMaterialEffectMap0MovieBufferingProgress(lua_State* state);
int GetMeshSubsetMaterialEffectMap0MoviePlaybackProgress(lua_State* state);
int GetMeshSubsetMaterialEffectMap0MoviePlaybackCursor(lua_State* state);
int SetMeshSubsetMaterialEffectMap0MovieTransparentColor(lua_State* state);

// --- Vertex colour buffers ---
int GetMeshSubsetVertexColorCount(lua_State* state);
int CreateMeshSubsetVertexColorBuffer(lua_State* state);
int DestroyMeshSubsetVertexColorBuffer(lua_State* state);
int LockMeshSubsetVertexColorBuffer(lua_State* state);
int UnlockMeshSubsetVertexColorBuffer(lua_State* state);
int SetMeshSubsetVertexColor(lua_State* state);
int GetMeshSubsetVertexColor(lua_State* state);
int SetMeshSubsetVertexColorBufferDynamic(lua_State* state);
int IsMeshSubsetVertexColorBufferDynamic(lua_State* state);
int ComputeMeshSubsetVertexColors(lua_State* state);

// --- Skeleton joints ---
int GetSkeletonName(lua_State* state);
int GetSkeletonJointCount(lua_State* state);
int GetSkeletonJointNameAt(lua_State* state);
int OverrideSkeletonJointTranslation(lua_State* state);
int OverrideSkeletonJointRotation(lua_State* state);
int OverrideSkeletonJointRotationQuaternion(lua_State* state);
int SetSkeletonJointScale(lua_State* state);
int GetSkeletonJointTranslation(lua_State* state);
int GetSkeletonJointRotation(lua_State* state);
int GetSkeletonJointXAxis(lua_State* state);
int GetSkeletonJointYAxis(lua_State* state);
int GetSkeletonJointZAxis(lua_State* state);
int GetSkeletonJointParentJointName(lua_State* state);
int SetSkeletonJointInheritsParentUniformScale(lua_State* state);
int AddSkeletonCloneModifier(lua_State* state);
int SetSkeletonJointTranslation(lua_State* state);
int SetSkeletonJointRotation(lua_State* state);
int SetSkeletonJointUniformScale(lua_State* state);

// --- Curves ---
int AddCurve(lua_State* state);
int RemoveCurve(lua_State* state);
int GetCurveCount(lua_State* state);
int AddCurvePoint(lua_State* state);
int RemoveCurvePoint(lua_State* state);
int GetCurvePointCount(lua_State* state);
int GetCurvePoint(lua_State* state);
int SetCurvePoint(lua_State* state);
int SetCurveStartColor(lua_State* state);
int SetCurveEndColor(lua_State* state);
int SetCurveStartOpacity(lua_State* state);
int SetCurveEndOpacity(lua_State* state);
int GetCurveStartColor(lua_State* state);
int GetCurveEndColor(lua_State* state);
int EvaluateCurve(lua_State* state);
int GetCurveLength(lua_State* state);

}  // namespace ShapePackage
}  // namespace EngineCore
}  // namespace Nalvora
