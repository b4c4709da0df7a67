// The script package "shape": its function, constant and native tables in the package's order (the functions are in
// AIScriptAPI_ShapeMeshes.cpp, AIScriptAPI_ShapeOverrides.cpp, AIScriptAPI_ShapeMaps.cpp,
// AIScriptAPI_ShapeVertexColors.cpp, AIScriptAPI_ShapeJoints.cpp and AIScriptAPI_ShapeCurves.cpp).
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Shape.h"

#include <lua.hpp>

#include "EngineCore/External/ScriptGuard.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_ShapeFunctions.h"

namespace Nalvora {
namespace EngineCore {

namespace {

using namespace ShapePackage;

// Makes a plain Lua C function out of a script function that is named at compile time.
// lua_CFunction is a bare function pointer with no room for captured state, so the target travels
// as a template argument and each function gets a wrapper instance of its own. The rows of
// kFunctions that use Guarded have a body written directly for a lua_State and no entry in
// kNatives. The rows that use Shared instead name a body templated on the call type, which can be
// built for ScriptCall as well as for NativeCall.
template <int (*Function)(lua_State*)>
constexpr lua_CFunction Guarded = GuardedScriptFunction<Function>;

// These strings describe signatures as text, and the compiler ties none of them to what a function
// reads. Several rows point to the same string, so an edit here changes the description of all of
// them. This one serves the subset overrides of emissive, ambient, diffuse and specular. The
// Fresnel override spells out its own list because it takes nIntensity between nBlue and nFactor,
// which makes seven arguments against the six here.
constexpr const char* kColorArguments = "hObject, nSubsetIndex, nRed, nGreen, nBlue, nFactor";
// The whole-mesh form of the colour overrides, one argument shorter because no subset is chosen. A
// script that moves from the subset function to the mesh function must drop the second argument,
// or else the subset index would stand in the place of nRed.
constexpr const char* kMeshColorArguments = "hObject, nRed, nGreen, nBlue, nFactor";
// Results of the colour override getters, in the same order as the last four arguments of
// kColorArguments. In Lua, the values of a getter can therefore follow hObject and nSubsetIndex
// directly as the tail of a setter call. The Fresnel getter has a list of its own, with nIntensity
// as the fourth of five results.
constexpr const char* kColorResults = "nRed, nGreen, nBlue, nFactor";
// Arguments of the four subset map overrides: effect map 0, effect map 1, normal map and specular
// map. The map kind comes last and takes one of the kMapType constants of kConstants, for example
// 1 for a texture or 3 for a render map. The name alone does not tell which kind of map is meant,
// so the two belong together.
constexpr const char* kMapArguments = "hObject, nSubsetIndex, sMapName, kMapType";
// Arguments of the four map overrides for a whole mesh. The name and the kind keep their order
// from kMapArguments, and only the subset index is left out.
constexpr const char* kMeshMapArguments = "hObject, sMapName, kMapType";
// Arguments of the functions that address one subset and need nothing more: the material name
// getter, the override and map getters, the UV transform getters, and the movie controls and
// progress queries. The vertex colour rows call their second argument nSubset and write out their
// own lists, so a change here does not reach them.
constexpr const char* kSubsetArguments = "hObject, nSubsetIndex";
// Results shared by two families of getters: those whose names end in Override and the plain map
// getters. Both give the name first and the kind second, the order in which kMapArguments expects
// them, so a pair that was read can be passed on to a map override.
constexpr const char* kMapResults = "sMapName, kMapType";
// Shared by the offset and the scale setters of both effect maps, four rows in all. The text is
// the same for both operations although u and v mean a shift in one and a factor in the other, so
// only the function name tells them apart. The matching getters list their results as a literal
// "u, v".
constexpr const char* kUVArguments = "hObject, nSubsetIndex, u, v";
// Arguments of the two rotation setters, one for each effect map. The centre comes before the
// angle, so a call has five arguments, with nAngle as the fifth. The offset and scale setters stop
// at four.
constexpr const char* kRotationArguments = "hObject, nSubsetIndex, nCenterU, nCenterV, nAngle";
// Results of the two rotation getters, equal to the last three arguments of kRotationArguments.
// Keep both strings in step, since a script that reads a rotation and writes it back relies on
// this order.
constexpr const char* kRotationResults = "nCenterU, nCenterV, nAngle";
// Arguments of the additional emissive, ambient and diffuse setters for one subset. Unlike
// kColorArguments there is no nFactor at the end, so these calls take five arguments and not six.
// There is no specular row in this group.
constexpr const char* kAdditionalArguments = "hObject, nSubsetIndex, nRed, nGreen, nBlue";
// The whole-mesh form of kAdditionalArguments: four arguments, the object and then the three
// colour components. It serves the three setMeshAdditional rows.
constexpr const char* kMeshAdditionalArguments = "hObject, nRed, nGreen, nBlue";
// Shared by the joint getters for translation, rotation and the X, Y and Z axes, each of which
// lists three results. Here kSpace is the third argument, right after the joint name. In the joint
// overrides it follows the components instead, so it is the sixth argument of
// overrideSkeletonJointTranslation and the seventh of the quaternion form. kConstants of this
// package has no entry for the space values.
constexpr const char* kJointSpaceArguments = "hObject, sJointName, kSpace";

// Each row gives the script name, the Lua function, the results, the arguments, a help text and a
// number. Results stand before arguments, and both are C strings, so swapping them still compiles.
// An empty results string marks a function that lists no return values. Two names can share one
// body: setSkeletonJointCustomScale and setSkeletonJointScale both run SetSkeletonJointScale and
// differ only in the last number, 0 and 1. The rows that end in 1 stand together at the end. New
// rows go before kScriptAPIFunctionEnd, which closes the table.
const ScriptAPIFunction kFunctions[] = {
    // Mesh, subsets and materials.
    {"setMeshOpacity", Guarded<SetMeshOpacity>, "", "hObject, nOpacity", "", 0},
    {"getMeshOpacity", Shared<GetMeshOpacity<ScriptCall>>, "nOpacity", "hObject", "", 0},
    {"getMeshSubsetCount", Shared<GetMeshSubsetCount<ScriptCall>>, "nCount", "hObject", "", 0},
    {"setMeshSubsetMaterial", Guarded<SetMeshSubsetMaterial>, "", "hObject, nSubsetIndex, sMaterialName", "", 0},
    {"getMeshSubsetMaterialName", Guarded<GetMeshSubsetMaterialName>, "sMaterialName", kSubsetArguments, "", 0},
    {"setMeshMaterial", Guarded<SetMeshMaterial>, "", "hObject, sMaterialName", "", 0},
    {"compareMeshSubsetMaterial", Guarded<CompareMeshSubsetMaterial>, "bEqual",
     "hObject, nSubsetIndex, sMaterialName", "", 0},
    {"enableMeshFrustumCulling", Shared<EnableMeshFrustumCulling<ScriptCall>>, "", "hObject, bEnable", "", 0},
    // Colour and value overrides.
    {"overrideMeshSubsetMaterialEmissive", Shared<OverrideMeshSubsetMaterialEmissive<ScriptCall>>,
     "", kColorArguments, "", 0},
    {"overrideMeshSubsetMaterialAmbient", Shared<OverrideMeshSubsetMaterialAmbient<ScriptCall>>,
     "", kColorArguments, "", 0},
    {"overrideMeshSubsetMaterialDiffuse", Shared<OverrideMeshSubsetMaterialDiffuse<ScriptCall>>,
     "", kColorArguments, "", 0},
    {"overrideMeshSubsetMaterialSpecular", Shared<OverrideMeshSubsetMaterialSpecular<ScriptCall>>,
     "", kColorArguments, "", 0},
    {"overrideMeshSubsetMaterialFresnel", Shared<OverrideMeshSubsetMaterialFresnel<ScriptCall>>, "",
     "hObject, nSubsetIndex, nRed, nGreen, nBlue, nIntensity, nFactor", "", 0},
    {"overrideMeshSubsetMaterialShininess", Shared<OverrideMeshSubsetMaterialShininess<ScriptCall>>, "",
     "hObject, nSubsetIndex, nShininess, nFactor", "", 0},
    {"overrideMeshSubsetMaterialOpacity", Shared<OverrideMeshSubsetMaterialOpacity<ScriptCall>>, "",
     "hObject, nSubsetIndex, nOpacity, nFactor", "", 0},
    {"overrideMeshSubsetMaterialOpacityThreshold", Shared<OverrideMeshSubsetMaterialOpacityThreshold<ScriptCall>>, "",
     "hObject, nSubsetIndex, nOpacity, nFactor", "", 0},
    {"overrideMeshSubsetMaterialEffectIntensity", Guarded<OverrideMeshSubsetMaterialEffectIntensity>, "",
     "hObject, nSubsetIndex, nIntensity, nFactor", "", 0},
    {"getMeshSubsetMaterialEmissiveOverride", Guarded<GetMeshSubsetMaterialEmissiveOverride>, kColorResults,
     kSubsetArguments, "", 0},
    {"getMeshSubsetMaterialAmbientOverride", Guarded<GetMeshSubsetMaterialAmbientOverride>, kColorResults,
     kSubsetArguments, "", 0},
    {"getMeshSubsetMaterialDiffuseOverride", Guarded<GetMeshSubsetMaterialDiffuseOverride>, kColorResults,
     kSubsetArguments, "", 0},
    {"getMeshSubsetMaterialSpecularOverride", Guarded<GetMeshSubsetMaterialSpecularOverride>, kColorResults,
     kSubsetArguments, "", 0},
    {"getMeshSubsetMaterialFresnelOverride", Guarded<GetMeshSubsetMaterialFresnelOverride>,
     "nRed, nGreen, nBlue, nIntensity, nFactor", kSubsetArguments, "", 0},
    {"getMeshSubsetMaterialShininessOverride", Guarded<GetMeshSubsetMaterialShininessOverride>, "nShininess, nFactor",
     kSubsetArguments, "", 0},
    {"getMeshSubsetMaterialOpacityOverride", Guarded<GetMeshSubsetMaterialOpacityOverride>, "nOpacity, nFactor",
     kSubsetArguments, "", 0},
    {"getMeshSubsetMaterialOpacityThresholdOverride", Guarded<GetMeshSubsetMaterialOpacityThresholdOverride>,
     "nThreshold, nFactor", kSubsetArguments, "", 0},
    {"getMeshSubsetMaterialEffectIntensityOverride", Guarded<GetMeshSubsetMaterialEffectIntensityOverride>,
     "nIntensity, nFactor", kSubsetArguments, "", 0},
    {"overrideMeshMaterialEmissive", Shared<OverrideMeshMaterialEmissive<ScriptCall>>, "", kMeshColorArguments, "", 0},
    {"overrideMeshMaterialAmbient", Shared<OverrideMeshMaterialAmbient<ScriptCall>>, "", kMeshColorArguments, "", 0},
    {"overrideMeshMaterialDiffuse", Shared<OverrideMeshMaterialDiffuse<ScriptCall>>, "", kMeshColorArguments, "", 0},
    {"overrideMeshMaterialSpecular", Shared<OverrideMeshMaterialSpecular<ScriptCall>>, "", kMeshColorArguments, "", 0},
    {"overrideMeshMaterialFresnel", Shared<OverrideMeshMaterialFresnel<ScriptCall>>, "",
     "hObject, nRed, nGreen, nBlue, nIntensity, nFactor", "", 0},
    // Map overrides and material maps.
    {"overrideMeshSubsetMaterialEffectMap0", Guarded<OverrideMeshSubsetMaterialEffectMap0>, "", kMapArguments, "", 0},
    {"overrideMeshMaterialEffectMap0", Guarded<OverrideMeshMaterialEffectMap0>, "", kMeshMapArguments, "", 0},
    {"overrideMeshSubsetMaterialEffectMap1", Guarded<OverrideMeshSubsetMaterialEffectMap1>, "", kMapArguments, "", 0},
    {"overrideMeshMaterialEffectMap1", Guarded<OverrideMeshMaterialEffectMap1>, "", kMeshMapArguments, "", 0},
    {"overrideMeshSubsetMaterialNormalMap", Guarded<OverrideMeshSubsetMaterialNormalMap>, "", kMapArguments, "", 0},
    {"overrideMeshMaterialNormalMap", Guarded<OverrideMeshMaterialNormalMap>, "", kMeshMapArguments, "", 0},
    {"overrideMeshSubsetMaterialSpecularMap", Guarded<OverrideMeshSubsetMaterialSpecularMap>, "", kMapArguments, "",
     0},
    {"overrideMeshMaterialSpecularMap", Guarded<OverrideMeshMaterialSpecularMap>, "", kMeshMapArguments, "", 0},
    {"getMeshSubsetMaterialEffectMap0Override", Shared<GetMeshSubsetMaterialEffectMap0Override<ScriptCall>>,
     kMapResults,
     kSubsetArguments, "", 0},
    {"getMeshSubsetMaterialEffectMap1Override", Shared<GetMeshSubsetMaterialEffectMap1Override<ScriptCall>>,
     kMapResults,
     kSubsetArguments, "", 0},
    {"getMeshSubsetMaterialNormalMapOverride", Shared<GetMeshSubsetMaterialNormalMapOverride<ScriptCall>>, kMapResults,
     kSubsetArguments, "", 0},
    {"getMeshSubsetMaterialSpecularMapOverride", Shared<GetMeshSubsetMaterialSpecularMapOverride<ScriptCall>>,
     kMapResults,
     kSubsetArguments, "", 0},
    {"getMeshSubsetMaterialEffectMap0", Shared<GetMeshSubsetMaterialEffectMap0<ScriptCall>>,
     kMapResults, kSubsetArguments, "",
     0},
    {"getMeshSubsetMaterialEffectMap1", Shared<GetMeshSubsetMaterialEffectMap1<ScriptCall>>,
     kMapResults, kSubsetArguments, "",
     0},
    {"getMeshSubsetMaterialNormalMap", Shared<GetMeshSubsetMaterialNormalMap<ScriptCall>>,
     kMapResults, kSubsetArguments, "", 0},
    {"getMeshSubsetMaterialSpecularMap", Shared<GetMeshSubsetMaterialSpecularMap<ScriptCall>>,
     kMapResults, kSubsetArguments, "",
     0},
    // Additional UV transforms.
    {"setMeshSubsetMaterialEffectMap0AdditionalUVOffset",
     Shared<SetMeshSubsetMaterialEffectMap0AdditionalUVOffset<ScriptCall>>,
     "", kUVArguments, "", 0},
    {"setMeshSubsetMaterialEffectMap0AdditionalUVScale",
     Shared<SetMeshSubsetMaterialEffectMap0AdditionalUVScale<ScriptCall>>,
     "", kUVArguments, "", 0},
    {"setMeshSubsetMaterialEffectMap0AdditionalUVRotation",
     Shared<SetMeshSubsetMaterialEffectMap0AdditionalUVRotation<ScriptCall>>, "", kRotationArguments, "", 0},
    {"setMeshSubsetMaterialEffectMap1AdditionalUVOffset",
     Shared<SetMeshSubsetMaterialEffectMap1AdditionalUVOffset<ScriptCall>>,
     "", kUVArguments, "", 0},
    {"setMeshSubsetMaterialEffectMap1AdditionalUVScale",
     Shared<SetMeshSubsetMaterialEffectMap1AdditionalUVScale<ScriptCall>>,
     "", kUVArguments, "", 0},
    {"setMeshSubsetMaterialEffectMap1AdditionalUVRotation",
     Shared<SetMeshSubsetMaterialEffectMap1AdditionalUVRotation<ScriptCall>>, "", kRotationArguments, "", 0},
    {"getMeshSubsetMaterialEffectMap0AdditionalUVOffset",
     Shared<GetMeshSubsetMaterialEffectMap0AdditionalUVOffset<ScriptCall>>,
     "u, v", kSubsetArguments, "", 0},
    {"getMeshSubsetMaterialEffectMap0AdditionalUVScale",
     Shared<GetMeshSubsetMaterialEffectMap0AdditionalUVScale<ScriptCall>>,
     "u, v", kSubsetArguments, "", 0},
    {"getMeshSubsetMaterialEffectMap0AdditionalUVRotation",
     Shared<GetMeshSubsetMaterialEffectMap0AdditionalUVRotation<ScriptCall>>,
     kRotationResults, kSubsetArguments, "", 0},
    {"getMeshSubsetMaterialEffectMap1AdditionalUVOffset",
     Shared<GetMeshSubsetMaterialEffectMap1AdditionalUVOffset<ScriptCall>>,
     "u, v", kSubsetArguments, "", 0},
    {"getMeshSubsetMaterialEffectMap1AdditionalUVScale",
     Shared<GetMeshSubsetMaterialEffectMap1AdditionalUVScale<ScriptCall>>,
     "u, v", kSubsetArguments, "", 0},
    {"getMeshSubsetMaterialEffectMap1AdditionalUVRotation",
     Shared<GetMeshSubsetMaterialEffectMap1AdditionalUVRotation<ScriptCall>>,
     kRotationResults, kSubsetArguments, "", 0},
    // Effect map 0 movies.
    {"playMeshSubsetMaterialEffectMap0Movie", Shared<PlayMeshSubsetMaterialEffectMap0Movie<ScriptCall>>,
     "", kSubsetArguments,
     "", 0},
    {"pauseMeshSubsetMaterialEffectMap0Movie", Shared<PauseMeshSubsetMaterialEffectMap0Movie<ScriptCall>>,
     "", kSubsetArguments,
     "", 0},
    {"stopMeshSubsetMaterialEffectMap0Movie", Shared<StopMeshSubsetMaterialEffectMap0Movie<ScriptCall>>,
     "", kSubsetArguments,
     "", 0},
    {"getMeshSubsetMaterialEffectMap0MovieBufferingProgress",
     Shared<GetMeshSubsetMaterialEffectMap0MovieBufferingProgress<ScriptCall>>, "nProgress", kSubsetArguments, "", 0},
    {"getMeshSubsetMaterialEffectMap0MoviePlaybackProgress",
     Shared<GetMeshSubsetMaterialEffectMap0MoviePlaybackProgress<ScriptCall>>, "nProgress", kSubsetArguments, "", 0},
    {"getMeshSubsetMaterialEffectMap0MoviePlaybackCursor",
     Shared<GetMeshSubsetMaterialEffectMap0MoviePlaybackCursor<ScriptCall>>,
     "nCursor", kSubsetArguments, "", 0},
    {"setMeshSubsetMaterialEffectMap0MovieTransparentColor",
     Shared<SetMeshSubsetMaterialEffectMap0MovieTransparentColor<ScriptCall>>, "",
     "hObject, nSubsetIndex, nRed, nGreen, nBlue, nTolerance", "", 0},
    // Light and projector masks, options.
    {"setMeshLightMaskBit", Shared<SetMeshLightMaskBit<ScriptCall>>, "", "hObject, nBit, bValue", "", 0},
    {"getMeshLightMaskBit", Shared<GetMeshLightMaskBit<ScriptCall>>, "bValue", "hObject, nBit", "", 0},
    {"setMeshProjectorMaskBit", Shared<SetMeshProjectorMaskBit<ScriptCall>>, "", "hObject, nBit, bValue", "", 0},
    {"getMeshProjectorMaskBit", Shared<GetMeshProjectorMaskBit<ScriptCall>>, "bValue", "hObject, nBit", "", 0},
    {"setMeshOption", Shared<SetMeshOption<ScriptCall>>, "", "hObject, kOption, bEnable", "", 0},
    {"getMeshOption", Guarded<GetMeshOption>, "bEnabled", "hObject, kOption", "", 0},
    // Vertex colour buffers.
    {"getMeshSubsetVertexColorCount", Guarded<GetMeshSubsetVertexColorCount>, "nCount", "hObject, nSubset", "", 0},
    {"createMeshSubsetVertexColorBuffer", Guarded<CreateMeshSubsetVertexColorBuffer>, "bOK", "hObject, nSubset", "",
     0},
    {"destroyMeshSubsetVertexColorBuffer", Guarded<DestroyMeshSubsetVertexColorBuffer>, "", "hObject, nSubset", "",
     0},
    {"lockMeshSubsetVertexColorBuffer", Guarded<LockMeshSubsetVertexColorBuffer>, "bOK",
     "hObject, nSubset, kLockMode", "", 0},
    {"unlockMeshSubsetVertexColorBuffer", Guarded<UnlockMeshSubsetVertexColorBuffer>, "", "hObject, nSubset", "", 0},
    {"setMeshSubsetVertexColor", Guarded<SetMeshSubsetVertexColor>, "", "hObject, nSubset, nVertex, r, g, b, a", "",
     0},
    {"getMeshSubsetVertexColor", Guarded<GetMeshSubsetVertexColor>, "r, g, b, a", "hObject, nSubset, nVertex", "", 0},
    {"setMeshSubsetVertexColorBufferDynamic", Guarded<SetMeshSubsetVertexColorBufferDynamic>, "",
     "hObject, nSubset, bDynamic", "", 0},
    {"isMeshSubsetVertexColorBufferDynamic", Guarded<IsMeshSubsetVertexColorBufferDynamic>, "bDynamic",
     "hObject, nSubset", "", 0},
    {"computeMeshSubsetVertexColors", Guarded<ComputeMeshSubsetVertexColors>, "bOK", "hObject, nSubset", "", 0},
    {"getMeshName", Shared<GetMeshName<ScriptCall>>, "sName", "hObject", "", 0},
    {"getMeshTriangleCount", Shared<GetMeshTriangleCount<ScriptCall>>, "nCount", "hObject", "", 0},
    {"getMeshVertexCount", Shared<GetMeshVertexCount<ScriptCall>>, "nCount", "hObject", "", 0},
    // Skeleton.
    {"getSkeletonName", Shared<GetSkeletonName<ScriptCall>>, "sName", "hObject", "", 0},
    {"getSkeletonJointCount", Shared<GetSkeletonJointCount<ScriptCall>>, "nCount", "hObject", "", 0},
    {"getSkeletonJointNameAt", Shared<GetSkeletonJointNameAt<ScriptCall>>, "sName", "hObject, iJointIndex", "", 0},
    {"createRuntimeMesh", Shared<CreateRuntimeMesh<ScriptCall>>, "hMesh", "hObject, bCloneExisting", "", 0},
    {"getMesh", Shared<GetMesh<ScriptCall>>, "hMesh", "hObject", "", 0},
    {"setMesh", Shared<SetMesh<ScriptCall>>, "bOK", "hObject, hMesh", "", 0},
    // Skeleton joints.
    {"overrideSkeletonJointTranslation", Shared<OverrideSkeletonJointTranslation<ScriptCall>>, "",
     "hObject, sJointName, tx, ty, tz, kSpace, nFactor", "", 0},
    {"overrideSkeletonJointRotation", Shared<OverrideSkeletonJointRotation<ScriptCall>>, "",
     "hObject, sJointName, rx, ry, rz, kSpace, nFactor", "", 0},
    {"overrideSkeletonJointRotationQuaternion", Shared<OverrideSkeletonJointRotationQuaternion<ScriptCall>>, "",
     "hObject, sJointName, qx, qy, qz, qw, kSpace, nFactor", "", 0},
    {"setSkeletonJointCustomScale", Shared<SetSkeletonJointScale<ScriptCall>>, "", "hObject, sJointName, sx, sy, sz", "", 0},
    {"getSkeletonJointTranslation", Shared<GetSkeletonJointTranslation<ScriptCall>>, "x, y, z", kJointSpaceArguments, "", 0},
    {"getSkeletonJointRotation", Shared<GetSkeletonJointRotation<ScriptCall>>, "x, y, z", kJointSpaceArguments, "", 0},
    {"getSkeletonJointXAxis", Shared<GetSkeletonJointXAxis<ScriptCall>>, "x, y, z", kJointSpaceArguments, "", 0},
    {"getSkeletonJointYAxis", Shared<GetSkeletonJointYAxis<ScriptCall>>, "x, y, z", kJointSpaceArguments, "", 0},
    {"getSkeletonJointZAxis", Shared<GetSkeletonJointZAxis<ScriptCall>>, "x, y, z", kJointSpaceArguments, "", 0},
    {"getSkeletonJointParentJointName", Shared<GetSkeletonJointParentJointName<ScriptCall>>, "sParent",
     "hObject, sJointName", "", 0},
    {"setSkeletonJointInheritsParentUniformScale", Shared<SetSkeletonJointInheritsParentUniformScale<ScriptCall>>, "",
     "hObject, sJointName, bInherits", "", 0},
    {"addSkeletonCloneModifier", Shared<AddSkeletonCloneModifier<ScriptCall>>, "", "hObject, hMasterObject",
     "Call this function to link the transformations of the skeleton attached to the object with the ones of the "
     "specified master object.",
     0},
    // Curves.
    {"addCurve", Shared<AddCurve<ScriptCall>>, "bOK", "hObject, kCurveType", "", 0},
    {"removeCurve", Shared<RemoveCurve<ScriptCall>>, "", "hObject, nCurveIndex", "", 0},
    {"getCurveCount", Shared<GetCurveCount<ScriptCall>>, "nCount", "hObject", "", 0},
    {"addCurvePoint", Shared<AddCurvePoint<ScriptCall>>, "", "hObject, nCurveIndex, x, y, z", "", 0},
    {"removeCurvePoint", Shared<RemoveCurvePoint<ScriptCall>>, "", "hObject, nCurveIndex, nPointIndex", "", 0},
    {"getCurvePointCount", Shared<GetCurvePointCount<ScriptCall>>, "nCount", "hObject, nCurveIndex", "", 0},
    {"getCurvePoint", Shared<GetCurvePoint<ScriptCall>>, "x, y, z", "hObject, nCurveIndex, nPointIndex", "", 0},
    {"setCurvePoint", Shared<SetCurvePoint<ScriptCall>>, "", "hObject, nCurveIndex, nPointIndex, x, y, z", "", 0},
    {"setCurveStartColor", Shared<SetCurveStartColor<ScriptCall>>, "", "hObject, nCurveIndex, nRed, nGreen, nBlue", "", 0},
    {"setCurveEndColor", Shared<SetCurveEndColor<ScriptCall>>, "", "hObject, nCurveIndex, nRed, nGreen, nBlue", "", 0},
    {"setCurveStartOpacity", Shared<SetCurveStartOpacity<ScriptCall>>, "", "hObject, nCurveIndex, nOpacity", "", 0},
    {"setCurveEndOpacity", Shared<SetCurveEndOpacity<ScriptCall>>, "", "hObject, nCurveIndex, nOpacity", "", 0},
    {"getCurveStartColor", Shared<GetCurveStartColor<ScriptCall>>, "r, g, b", "hObject, nCurveIndex", "", 0},
    {"getCurveEndColor", Shared<GetCurveEndColor<ScriptCall>>, "r, g, b", "hObject, nCurveIndex", "", 0},
    {"evaluateCurve", Shared<EvaluateCurve<ScriptCall>>, "x, y, z, r, g, b, a", "hObject, nCurveIndex, nFactor", "", 0},
    {"getCurveLength", Shared<GetCurveLength<ScriptCall>>, "nLength", "hObject, nCurveIndex", "", 0},
    // Custom joint values.
    {"setSkeletonJointTranslation", Shared<SetSkeletonJointTranslation<ScriptCall>>, "", "hObject, sJointName, tx, ty, tz", "",
     1},
    {"setSkeletonJointRotation", Shared<SetSkeletonJointRotation<ScriptCall>>, "", "hObject, sJointName, rx, ry, rz", "", 1},
    {"setSkeletonJointUniformScale", Shared<SetSkeletonJointUniformScale<ScriptCall>>, "", "hObject, sJointName, nScale", "", 1},
    {"setSkeletonJointScale", Shared<SetSkeletonJointScale<ScriptCall>>, "", "hObject, sJointName, sx, sy, sz", "", 1},
    // Additional colours.
    {"setMeshSubsetAdditionalEmissive", Shared<SetMeshSubsetAdditionalEmissive<ScriptCall>>,
     "", kAdditionalArguments, "", 1},
    {"setMeshSubsetAdditionalAmbient", Shared<SetMeshSubsetAdditionalAmbient<ScriptCall>>,
     "", kAdditionalArguments, "", 1},
    {"setMeshSubsetAdditionalDiffuse", Shared<SetMeshSubsetAdditionalDiffuse<ScriptCall>>,
     "", kAdditionalArguments, "", 1},
    {"setMeshAdditionalEmissive", Shared<SetMeshAdditionalEmissive<ScriptCall>>, "", kMeshAdditionalArguments, "", 1},
    {"setMeshAdditionalAmbient", Shared<SetMeshAdditionalAmbient<ScriptCall>>, "", kMeshAdditionalArguments, "", 1},
    {"setMeshAdditionalDiffuse", Shared<SetMeshAdditionalDiffuse<ScriptCall>>, "", kMeshAdditionalArguments, "", 1},
    kScriptAPIFunctionEnd,
};

// Builds one row of kConstants, so that the table shows only names and values. The parameter is a
// float, and the integer literals of the table convert to it without loss, because a float holds
// whole numbers of this size exactly. Callers pass string literals, which live as long as the
// program, so the name pointer in the row stays valid.
constexpr ScriptAPIConstant Constant(const char* name, float value) {
    // Wraps the value as a number variable and sets the last field to 0 for every constant of this
    // package. For example, Constant("kLockModeReadWrite", 3) becomes the name, Number(3.0f) and
    // 0. That value is also the sum of kLockModeRead, 1, and kLockModeWrite, 2, so the three lock
    // modes must be changed together.
    return {name, Q3VX::AIVariable::Number(value), 0};
}

// The map types are the map kinds of materials and overrides (the pixel map's 5 stands before the movie's 4);
// the mesh options are bits of the mesh instance's option word.
const ScriptAPIConstant kConstants[] = {
    Constant("kCurveTypePolyLine", 0),
    Constant("kCurveTypeBSpline", 1),
    Constant("kCurveTypeBezier", 2),
    Constant("kCurveTypeCatmullRom", 3),
    Constant("kMapTypeUnknown", 0),
    Constant("kMapTypeTexture", 1),
    Constant("kMapTypeTextureClip", 2),
    Constant("kMapTypeRenderMap", 3),
    Constant("kMapTypePixelMap", 5),
    Constant("kMapTypeMovie", 4),
    Constant("kMeshOptionDynamicOccluder", 1),
    Constant("kMeshOptionStaticOccluder", 4),
    Constant("kMeshOptionIgnoreShadowsWhenOccluded", 32),
    Constant("kMeshOptionIgnoreShadowsWhenOutOfFrustum", 64),
    Constant("kLockModeRead", 1),
    Constant("kLockModeWrite", 2),
    Constant("kLockModeReadWrite", 3),
    kScriptAPIConstantEnd,
};


// The natives of the package by slot, each the body of its script function.
const ScriptAPINative kNatives[] = {
    {1242, Native<GetMeshOpacity<NativeCall>>},
    {1243, Native<GetMeshSubsetCount<NativeCall>>},
    {1248, Native<EnableMeshFrustumCulling<NativeCall>>},
    {1249, Native<OverrideMeshSubsetMaterialEmissive<NativeCall>>},
    {1250, Native<OverrideMeshSubsetMaterialAmbient<NativeCall>>},
    {1251, Native<OverrideMeshSubsetMaterialDiffuse<NativeCall>>},
    {1252, Native<OverrideMeshSubsetMaterialSpecular<NativeCall>>},
    {1253, Native<OverrideMeshSubsetMaterialOpacity<NativeCall>>},
    {1254, Native<OverrideMeshSubsetMaterialOpacityThreshold<NativeCall>>},
    {1263, Native<OverrideMeshMaterialEmissive<NativeCall>>},
    {1264, Native<OverrideMeshMaterialAmbient<NativeCall>>},
    {1265, Native<OverrideMeshMaterialDiffuse<NativeCall>>},
    {1266, Native<OverrideMeshMaterialSpecular<NativeCall>>},
    {1275, Native<GetMeshSubsetMaterialEffectMap0<NativeCall>>},
    {1276, Native<GetMeshSubsetMaterialEffectMap1<NativeCall>>},
    {1277, Native<GetMeshSubsetMaterialNormalMap<NativeCall>>},
    {1278, Native<GetMeshSubsetMaterialSpecularMap<NativeCall>>},
    {1279, Native<GetMeshSubsetMaterialEffectMap0Override<NativeCall>>},
    {1280, Native<GetMeshSubsetMaterialEffectMap1Override<NativeCall>>},
    {1281, Native<GetMeshSubsetMaterialNormalMapOverride<NativeCall>>},
    {1282, Native<GetMeshSubsetMaterialSpecularMapOverride<NativeCall>>},
    {1283, Native<SetMeshSubsetMaterialEffectMap0AdditionalUVOffset<NativeCall>>},
    {1284, Native<SetMeshSubsetMaterialEffectMap0AdditionalUVScale<NativeCall>>},
    {1285, Native<SetMeshSubsetMaterialEffectMap0AdditionalUVRotation<NativeCall>>},
    {1286, Native<SetMeshSubsetMaterialEffectMap1AdditionalUVOffset<NativeCall>>},
    {1287, Native<SetMeshSubsetMaterialEffectMap1AdditionalUVScale<NativeCall>>},
    {1288, Native<SetMeshSubsetMaterialEffectMap1AdditionalUVRotation<NativeCall>>},
    {1289, Native<GetMeshSubsetMaterialEffectMap0AdditionalUVOffset<NativeCall>>},
    {1290, Native<GetMeshSubsetMaterialEffectMap0AdditionalUVScale<NativeCall>>},
    {1291, Native<GetMeshSubsetMaterialEffectMap0AdditionalUVRotation<NativeCall>>},
    {1292, Native<GetMeshSubsetMaterialEffectMap1AdditionalUVOffset<NativeCall>>},
    {1293, Native<GetMeshSubsetMaterialEffectMap1AdditionalUVScale<NativeCall>>},
    {1294, Native<GetMeshSubsetMaterialEffectMap1AdditionalUVRotation<NativeCall>>},
    {1295, Native<PlayMeshSubsetMaterialEffectMap0Movie<NativeCall>>},
    {1296, Native<PauseMeshSubsetMaterialEffectMap0Movie<NativeCall>>},
    {1297, Native<StopMeshSubsetMaterialEffectMap0Movie<NativeCall>>},
    {1298, Native<GetMeshSubsetMaterialEffectMap0MovieBufferingProgress<NativeCall>>},
    {1299, Native<GetMeshSubsetMaterialEffectMap0MoviePlaybackProgress<NativeCall>>},
    {1300, Native<GetMeshSubsetMaterialEffectMap0MoviePlaybackCursor<NativeCall>>},
    {1301, Native<SetMeshSubsetMaterialEffectMap0MovieTransparentColor<NativeCall>>},
    {1302, Native<GetMesh<NativeCall>>},
    {1303, Native<GetMeshName<NativeCall>>},
    {1304, Native<GetMeshTriangleCount<NativeCall>>},
    {1305, Native<GetMeshVertexCount<NativeCall>>},
    {1306, Native<GetSkeletonName<NativeCall>>},
    {1307, Native<GetSkeletonJointCount<NativeCall>>},
    {1308, Native<GetSkeletonJointNameAt<NativeCall>>},
    {1309, Native<CreateRuntimeMesh<NativeCall>>},
    {1319, Native<AddSkeletonCloneModifier<NativeCall>>},
    {1320, Native<AddCurve<NativeCall>>},
    {1322, Native<GetCurveCount<NativeCall>>},
    {1336, Native<SetMeshOption<NativeCall>>},
    {1339, Native<OverrideMeshSubsetMaterialShininess<NativeCall>>},
    {1341, Native<SetMeshLightMaskBit<NativeCall>>},
    {1342, Native<GetMeshLightMaskBit<NativeCall>>},
    {1343, Native<SetMeshProjectorMaskBit<NativeCall>>},
    {1344, Native<GetMeshProjectorMaskBit<NativeCall>>},
    {1346, Native<SetMesh<NativeCall>>},
    {1358, Native<OverrideMeshSubsetMaterialFresnel<NativeCall>>},
    {1360, Native<OverrideMeshMaterialFresnel<NativeCall>>},
    // Skeleton joints and curves (setSkeletonJointTranslation, setSkeletonJointRotation and
    // setSkeletonJointUniformScale have no slot).
    {1310, Native<OverrideSkeletonJointTranslation<NativeCall>>},
    {1311, Native<OverrideSkeletonJointRotation<NativeCall>>},
    {1312, Native<SetSkeletonJointScale<NativeCall>>},
    {1313, Native<GetSkeletonJointTranslation<NativeCall>>},
    {1314, Native<GetSkeletonJointRotation<NativeCall>>},
    {1315, Native<GetSkeletonJointXAxis<NativeCall>>},
    {1316, Native<GetSkeletonJointYAxis<NativeCall>>},
    {1317, Native<GetSkeletonJointZAxis<NativeCall>>},
    {1318, Native<GetSkeletonJointParentJointName<NativeCall>>},
    {1321, Native<RemoveCurve<NativeCall>>},
    {1323, Native<AddCurvePoint<NativeCall>>},
    {1324, Native<RemoveCurvePoint<NativeCall>>},
    {1325, Native<GetCurvePointCount<NativeCall>>},
    {1326, Native<GetCurvePoint<NativeCall>>},
    {1327, Native<SetCurvePoint<NativeCall>>},
    {1328, Native<SetCurveStartColor<NativeCall>>},
    {1329, Native<SetCurveEndColor<NativeCall>>},
    {1330, Native<SetCurveStartOpacity<NativeCall>>},
    {1331, Native<SetCurveEndOpacity<NativeCall>>},
    {1332, Native<GetCurveStartColor<NativeCall>>},
    {1333, Native<GetCurveEndColor<NativeCall>>},
    {1334, Native<EvaluateCurve<NativeCall>>},
    {1335, Native<GetCurveLength<NativeCall>>},
    {1338, Native<SetSkeletonJointInheritsParentUniformScale<NativeCall>>},
    {1345, Native<OverrideSkeletonJointRotationQuaternion<NativeCall>>},
    kScriptAPINativeEnd,
};

}  // namespace

// The native form of the script function setSkeletonJointTranslation, built from the same body
// with NativeCall in place of ScriptCall. A change to that body therefore affects scripts and
// native callers alike. It is defined after the unnamed namespace closes because the header
// declares it and other source files must be able to link to it, while the tables above stay
// private. As it has no row in kNatives, callers reach it by its name and not by a slot number.
int Native_shape_setSkeletonJointTranslation(int argumentCount, const Q3VX::AIVariable* arguments,
                                             Q3VX::AIVariable* results) {
    // The arguments follow the order of the script row: the object, the joint name, then tx, ty
    // and tz, so tx is arguments[2]. The count and both pointers are handed on untouched, and the
    // int that comes back is returned as it is. The row lists no results for this function.
    return Native<SetSkeletonJointTranslation<NativeCall>>(argumentCount, arguments, results);
}

// Pairs with the script function setSkeletonJointRotation in the same way as the translation
// above. It is distinct from overrideSkeletonJointRotation, which has slot 1311, also takes a
// space and a factor, and runs another body. The two are not interchangeable, because a call to
// this one has five arguments and a call to the override has seven.
int Native_shape_setSkeletonJointRotation(int argumentCount, const Q3VX::AIVariable* arguments,
                                          Q3VX::AIVariable* results) {
    // The expression has the same form as the entries of kNatives, so the function behaves like a
    // native in a slot except for how it is found. rx, ry and rz are arguments[2] to arguments[4].
    return Native<SetSkeletonJointRotation<NativeCall>>(argumentCount, arguments, results);
}

// Native form of setSkeletonJointUniformScale, which takes a single number for the joint. The
// scale with separate sx, sy and sz needs no function like this one, since SetSkeletonJointScale
// has slot 1312 in kNatives.
int Native_shape_setSkeletonJointUniformScale(int argumentCount, const Q3VX::AIVariable* arguments,
                                              Q3VX::AIVariable* results) {
    // Three arguments are expected here, with nScale as arguments[2], against five for the
    // translation and the rotation. A caller that fills one argument array for several of these
    // functions must set the count for each call.
    return Native<SetSkeletonJointUniformScale<NativeCall>>(argumentCount, arguments, results);
}

// Hands the package name and the three tables to the base class, which is all the setup this class
// does itself. The tables have static storage, so they stay valid for as long as the package
// exists. A new function that native callers should reach by slot needs a row in both kFunctions
// and kNatives. Slots are written out in each row and not derived from its position: 1243 is
// followed by 1248, and the joint rows start at 1310 after 1360. Moving a native row thus keeps
// its slot, while changing its number gives callers of the old slot something else.
AIScriptAPI_Shape::AIScriptAPI_Shape() : StaticScriptAPIPackage("shape", kFunctions, kConstants, kNatives) {}

// The only way to obtain the package, since the constructor is private. Each call returns the same
// object, so callers can hold the reference instead of asking again.
AIScriptAPI_Shape& AIScriptAPI_Shape::GetInstance() {
    // Constructed when control first passes here and not at program start, so the package does not
    // exist until somebody asks for it. Later calls skip the construction, and the language
    // guarantees that it happens once even if first calls overlap. That guarantee covers the
    // construction only and not later use of the package.
    static AIScriptAPI_Shape instance;
    // The caller gets a reference to the static object and must not delete it. It stays valid
    // until static objects are destroyed at program exit, so the destructors of other static
    // objects should not count on it.
    return instance;
}

}  // namespace EngineCore
}  // namespace Nalvora
