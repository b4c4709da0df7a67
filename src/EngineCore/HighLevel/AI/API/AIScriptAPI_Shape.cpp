// The script package "shape": its function and constant tables in the package's order (the functions are in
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

template <int (*Function)(lua_State*)>
constexpr lua_CFunction Guarded = GuardedScriptFunction<Function>;

constexpr const char* kColorArguments = "hObject, nSubsetIndex, nRed, nGreen, nBlue, nFactor";
constexpr const char* kMeshColorArguments = "hObject, nRed, nGreen, nBlue, nFactor";
constexpr const char* kColorResults = "nRed, nGreen, nBlue, nFactor";
constexpr const char* kMapArguments = "hObject, nSubsetIndex, sMapName, kMapType";
constexpr const char* kMeshMapArguments = "hObject, sMapName, kMapType";
constexpr const char* kSubsetArguments = "hObject, nSubsetIndex";
constexpr const char* kMapResults = "sMapName, kMapType";
constexpr const char* kUVArguments = "hObject, nSubsetIndex, u, v";
constexpr const char* kRotationArguments = "hObject, nSubsetIndex, nCenterU, nCenterV, nAngle";
constexpr const char* kRotationResults = "nCenterU, nCenterV, nAngle";
constexpr const char* kAdditionalArguments = "hObject, nSubsetIndex, nRed, nGreen, nBlue";
constexpr const char* kMeshAdditionalArguments = "hObject, nRed, nGreen, nBlue";
constexpr const char* kJointSpaceArguments = "hObject, sJointName, kSpace";

const ScriptAPIFunction kFunctions[] = {
    // Mesh, subsets and materials.
    {"setMeshOpacity", Guarded<SetMeshOpacity>, "", "hObject, nOpacity", "", 0},
    {"getMeshOpacity", Guarded<GetMeshOpacity>, "nOpacity", "hObject", "", 0},
    {"getMeshSubsetCount", Guarded<GetMeshSubsetCount>, "nCount", "hObject", "", 0},
    {"setMeshSubsetMaterial", Guarded<SetMeshSubsetMaterial>, "", "hObject, nSubsetIndex, sMaterialName", "", 0},
    {"getMeshSubsetMaterialName", Guarded<GetMeshSubsetMaterialName>, "sMaterialName", kSubsetArguments, "", 0},
    {"setMeshMaterial", Guarded<SetMeshMaterial>, "", "hObject, sMaterialName", "", 0},
    {"compareMeshSubsetMaterial", Guarded<CompareMeshSubsetMaterial>, "bEqual",
     "hObject, nSubsetIndex, sMaterialName", "", 0},
    {"enableMeshFrustumCulling", Guarded<EnableMeshFrustumCulling>, "", "hObject, bEnable", "", 0},
    // Colour and value overrides.
    {"overrideMeshSubsetMaterialEmissive", Guarded<OverrideMeshSubsetMaterialEmissive>, "", kColorArguments, "", 0},
    {"overrideMeshSubsetMaterialAmbient", Guarded<OverrideMeshSubsetMaterialAmbient>, "", kColorArguments, "", 0},
    {"overrideMeshSubsetMaterialDiffuse", Guarded<OverrideMeshSubsetMaterialDiffuse>, "", kColorArguments, "", 0},
    {"overrideMeshSubsetMaterialSpecular", Guarded<OverrideMeshSubsetMaterialSpecular>, "", kColorArguments, "", 0},
    {"overrideMeshSubsetMaterialFresnel", Guarded<OverrideMeshSubsetMaterialFresnel>, "",
     "hObject, nSubsetIndex, nRed, nGreen, nBlue, nIntensity, nFactor", "", 0},
    {"overrideMeshSubsetMaterialShininess", Guarded<OverrideMeshSubsetMaterialShininess>, "",
     "hObject, nSubsetIndex, nShininess, nFactor", "", 0},
    {"overrideMeshSubsetMaterialOpacity", Guarded<OverrideMeshSubsetMaterialOpacity>, "",
     "hObject, nSubsetIndex, nOpacity, nFactor", "", 0},
    {"overrideMeshSubsetMaterialOpacityThreshold", Guarded<OverrideMeshSubsetMaterialOpacityThreshold>, "",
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
    {"overrideMeshMaterialEmissive", Guarded<OverrideMeshMaterialEmissive>, "", kMeshColorArguments, "", 0},
    {"overrideMeshMaterialAmbient", Guarded<OverrideMeshMaterialAmbient>, "", kMeshColorArguments, "", 0},
    {"overrideMeshMaterialDiffuse", Guarded<OverrideMeshMaterialDiffuse>, "", kMeshColorArguments, "", 0},
    {"overrideMeshMaterialSpecular", Guarded<OverrideMeshMaterialSpecular>, "", kMeshColorArguments, "", 0},
    {"overrideMeshMaterialFresnel", Guarded<OverrideMeshMaterialFresnel>, "",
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
    {"getMeshSubsetMaterialEffectMap0Override", Guarded<GetMeshSubsetMaterialEffectMap0Override>, kMapResults,
     kSubsetArguments, "", 0},
    {"getMeshSubsetMaterialEffectMap1Override", Guarded<GetMeshSubsetMaterialEffectMap1Override>, kMapResults,
     kSubsetArguments, "", 0},
    {"getMeshSubsetMaterialNormalMapOverride", Guarded<GetMeshSubsetMaterialNormalMapOverride>, kMapResults,
     kSubsetArguments, "", 0},
    {"getMeshSubsetMaterialSpecularMapOverride", Guarded<GetMeshSubsetMaterialSpecularMapOverride>, kMapResults,
     kSubsetArguments, "", 0},
    {"getMeshSubsetMaterialEffectMap0", Guarded<GetMeshSubsetMaterialEffectMap0>, kMapResults, kSubsetArguments, "",
     0},
    {"getMeshSubsetMaterialEffectMap1", Guarded<GetMeshSubsetMaterialEffectMap1>, kMapResults, kSubsetArguments, "",
     0},
    {"getMeshSubsetMaterialNormalMap", Guarded<GetMeshSubsetMaterialNormalMap>, kMapResults, kSubsetArguments, "", 0},
    {"getMeshSubsetMaterialSpecularMap", Guarded<GetMeshSubsetMaterialSpecularMap>, kMapResults, kSubsetArguments, "",
     0},
    // Additional UV transforms.
    {"setMeshSubsetMaterialEffectMap0AdditionalUVOffset", Guarded<SetMeshSubsetMaterialEffectMap0AdditionalUVOffset>,
     "", kUVArguments, "", 0},
    {"setMeshSubsetMaterialEffectMap0AdditionalUVScale", Guarded<SetMeshSubsetMaterialEffectMap0AdditionalUVScale>,
     "", kUVArguments, "", 0},
    {"setMeshSubsetMaterialEffectMap0AdditionalUVRotation",
     Guarded<SetMeshSubsetMaterialEffectMap0AdditionalUVRotation>, "", kRotationArguments, "", 0},
    {"setMeshSubsetMaterialEffectMap1AdditionalUVOffset", Guarded<SetMeshSubsetMaterialEffectMap1AdditionalUVOffset>,
     "", kUVArguments, "", 0},
    {"setMeshSubsetMaterialEffectMap1AdditionalUVScale", Guarded<SetMeshSubsetMaterialEffectMap1AdditionalUVScale>,
     "", kUVArguments, "", 0},
    {"setMeshSubsetMaterialEffectMap1AdditionalUVRotation",
     Guarded<SetMeshSubsetMaterialEffectMap1AdditionalUVRotation>, "", kRotationArguments, "", 0},
    {"getMeshSubsetMaterialEffectMap0AdditionalUVOffset", Guarded<GetMeshSubsetMaterialEffectMap0AdditionalUVOffset>,
     "u, v", kSubsetArguments, "", 0},
    {"getMeshSubsetMaterialEffectMap0AdditionalUVScale", Guarded<GetMeshSubsetMaterialEffectMap0AdditionalUVScale>,
     "u, v", kSubsetArguments, "", 0},
    {"getMeshSubsetMaterialEffectMap0AdditionalUVRotation",
     Guarded<GetMeshSubsetMaterialEffectMap0AdditionalUVRotation>, kRotationResults, kSubsetArguments, "", 0},
    {"getMeshSubsetMaterialEffectMap1AdditionalUVOffset", Guarded<GetMeshSubsetMaterialEffectMap1AdditionalUVOffset>,
     "u, v", kSubsetArguments, "", 0},
    {"getMeshSubsetMaterialEffectMap1AdditionalUVScale", Guarded<GetMeshSubsetMaterialEffectMap1AdditionalUVScale>,
     "u, v", kSubsetArguments, "", 0},
    {"getMeshSubsetMaterialEffectMap1AdditionalUVRotation",
     Guarded<GetMeshSubsetMaterialEffectMap1AdditionalUVRotation>, kRotationResults, kSubsetArguments, "", 0},
    // Effect map 0 movies.
    {"playMeshSubsetMaterialEffectMap0Movie", Guarded<PlayMeshSubsetMaterialEffectMap0Movie>, "", kSubsetArguments,
     "", 0},
    {"pauseMeshSubsetMaterialEffectMap0Movie", Guarded<PauseMeshSubsetMaterialEffectMap0Movie>, "", kSubsetArguments,
     "", 0},
    {"stopMeshSubsetMaterialEffectMap0Movie", Guarded<StopMeshSubsetMaterialEffectMap0Movie>, "", kSubsetArguments,
     "", 0},
    {"getMeshSubsetMaterialEffectMap0MovieBufferingProgress",
     Guarded<GetMeshSubsetMaterialEffectMap0MovieBufferingProgress>, "nProgress", kSubsetArguments, "", 0},
    {"getMeshSubsetMaterialEffectMap0MoviePlaybackProgress",
     Guarded<GetMeshSubsetMaterialEffectMap0MoviePlaybackProgress>, "nProgress", kSubsetArguments, "", 0},
    {"getMeshSubsetMaterialEffectMap0MoviePlaybackCursor", Guarded<GetMeshSubsetMaterialEffectMap0MoviePlaybackCursor>,
     "nCursor", kSubsetArguments, "", 0},
    {"setMeshSubsetMaterialEffectMap0MovieTransparentColor",
     Guarded<SetMeshSubsetMaterialEffectMap0MovieTransparentColor>, "",
     "hObject, nSubsetIndex, nRed, nGreen, nBlue, nTolerance", "", 0},
    // Light and projector masks, options.
    {"setMeshLightMaskBit", Guarded<SetMeshLightMaskBit>, "", "hObject, nBit, bValue", "", 0},
    {"getMeshLightMaskBit", Guarded<GetMeshLightMaskBit>, "bValue", "hObject, nBit", "", 0},
    {"setMeshProjectorMaskBit", Guarded<SetMeshProjectorMaskBit>, "", "hObject, nBit, bValue", "", 0},
    {"getMeshProjectorMaskBit", Guarded<GetMeshProjectorMaskBit>, "bValue", "hObject, nBit", "", 0},
    {"setMeshOption", Guarded<SetMeshOption>, "", "hObject, kOption, bEnable", "", 0},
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
    {"getMeshName", Guarded<GetMeshName>, "sName", "hObject", "", 0},
    {"getMeshTriangleCount", Guarded<GetMeshTriangleCount>, "nCount", "hObject", "", 0},
    {"getMeshVertexCount", Guarded<GetMeshVertexCount>, "nCount", "hObject", "", 0},
    // Skeleton.
    {"getSkeletonName", Guarded<GetSkeletonName>, "sName", "hObject", "", 0},
    {"getSkeletonJointCount", Guarded<GetSkeletonJointCount>, "nCount", "hObject", "", 0},
    {"getSkeletonJointNameAt", Guarded<GetSkeletonJointNameAt>, "sName", "hObject, iJointIndex", "", 0},
    {"createRuntimeMesh", Guarded<CreateRuntimeMesh>, "hMesh", "hObject, bCloneExisting", "", 0},
    {"getMesh", Guarded<GetMesh>, "hMesh", "hObject", "", 0},
    {"setMesh", Guarded<SetMesh>, "bOK", "hObject, hMesh", "", 0},
    // Skeleton joints.
    {"overrideSkeletonJointTranslation", Guarded<OverrideSkeletonJointTranslation>, "",
     "hObject, sJointName, tx, ty, tz, kSpace, nFactor", "", 0},
    {"overrideSkeletonJointRotation", Guarded<OverrideSkeletonJointRotation>, "",
     "hObject, sJointName, rx, ry, rz, kSpace, nFactor", "", 0},
    {"overrideSkeletonJointRotationQuaternion", Guarded<OverrideSkeletonJointRotationQuaternion>, "",
     "hObject, sJointName, qx, qy, qz, qw, kSpace, nFactor", "", 0},
    {"setSkeletonJointCustomScale", Guarded<SetSkeletonJointScale>, "", "hObject, sJointName, sx, sy, sz", "", 0},
    {"getSkeletonJointTranslation", Guarded<GetSkeletonJointTranslation>, "x, y, z", kJointSpaceArguments, "", 0},
    {"getSkeletonJointRotation", Guarded<GetSkeletonJointRotation>, "x, y, z", kJointSpaceArguments, "", 0},
    {"getSkeletonJointXAxis", Guarded<GetSkeletonJointXAxis>, "x, y, z", kJointSpaceArguments, "", 0},
    {"getSkeletonJointYAxis", Guarded<GetSkeletonJointYAxis>, "x, y, z", kJointSpaceArguments, "", 0},
    {"getSkeletonJointZAxis", Guarded<GetSkeletonJointZAxis>, "x, y, z", kJointSpaceArguments, "", 0},
    {"getSkeletonJointParentJointName", Guarded<GetSkeletonJointParentJointName>, "sParent",
     "hObject, sJointName", "", 0},
    {"setSkeletonJointInheritsParentUniformScale", Guarded<SetSkeletonJointInheritsParentUniformScale>, "",
     "hObject, sJointName, bInherits", "", 0},
    {"addSkeletonCloneModifier", Guarded<AddSkeletonCloneModifier>, "", "hObject, hMasterObject",
     "Call this function to link the transformations of the skeleton attached to the object with the ones of the "
     "specified master object.",
     0},
    // Curves.
    {"addCurve", Guarded<AddCurve>, "bOK", "hObject, kCurveType", "", 0},
    {"removeCurve", Guarded<RemoveCurve>, "", "hObject, nCurveIndex", "", 0},
    {"getCurveCount", Guarded<GetCurveCount>, "nCount", "hObject", "", 0},
    {"addCurvePoint", Guarded<AddCurvePoint>, "", "hObject, nCurveIndex, x, y, z", "", 0},
    {"removeCurvePoint", Guarded<RemoveCurvePoint>, "", "hObject, nCurveIndex, nPointIndex", "", 0},
    {"getCurvePointCount", Guarded<GetCurvePointCount>, "nCount", "hObject, nCurveIndex", "", 0},
    {"getCurvePoint", Guarded<GetCurvePoint>, "x, y, z", "hObject, nCurveIndex, nPointIndex", "", 0},
    {"setCurvePoint", Guarded<SetCurvePoint>, "", "hObject, nCurveIndex, nPointIndex, x, y, z", "", 0},
    {"setCurveStartColor", Guarded<SetCurveStartColor>, "", "hObject, nCurveIndex, nRed, nGreen, nBlue", "", 0},
    {"setCurveEndColor", Guarded<SetCurveEndColor>, "", "hObject, nCurveIndex, nRed, nGreen, nBlue", "", 0},
    {"setCurveStartOpacity", Guarded<SetCurveStartOpacity>, "", "hObject, nCurveIndex, nOpacity", "", 0},
    {"setCurveEndOpacity", Guarded<SetCurveEndOpacity>, "", "hObject, nCurveIndex, nOpacity", "", 0},
    {"getCurveStartColor", Guarded<GetCurveStartColor>, "r, g, b", "hObject, nCurveIndex", "", 0},
    {"getCurveEndColor", Guarded<GetCurveEndColor>, "r, g, b", "hObject, nCurveIndex", "", 0},
    {"evaluateCurve", Guarded<EvaluateCurve>, "x, y, z, r, g, b, a", "hObject, nCurveIndex, nFactor", "", 0},
    {"getCurveLength", Guarded<GetCurveLength>, "nLength", "hObject, nCurveIndex", "", 0},
    // Custom joint values.
    {"setSkeletonJointTranslation", Guarded<SetSkeletonJointTranslation>, "", "hObject, sJointName, tx, ty, tz", "",
     1},
    {"setSkeletonJointRotation", Guarded<SetSkeletonJointRotation>, "", "hObject, sJointName, rx, ry, rz", "", 1},
    {"setSkeletonJointUniformScale", Guarded<SetSkeletonJointUniformScale>, "", "hObject, sJointName, nScale", "", 1},
    {"setSkeletonJointScale", Guarded<SetSkeletonJointScale>, "", "hObject, sJointName, sx, sy, sz", "", 1},
    // Additional colours.
    {"setMeshSubsetAdditionalEmissive", Guarded<SetMeshSubsetAdditionalEmissive>, "", kAdditionalArguments, "", 1},
    {"setMeshSubsetAdditionalAmbient", Guarded<SetMeshSubsetAdditionalAmbient>, "", kAdditionalArguments, "", 1},
    {"setMeshSubsetAdditionalDiffuse", Guarded<SetMeshSubsetAdditionalDiffuse>, "", kAdditionalArguments, "", 1},
    {"setMeshAdditionalEmissive", Guarded<SetMeshAdditionalEmissive>, "", kMeshAdditionalArguments, "", 1},
    {"setMeshAdditionalAmbient", Guarded<SetMeshAdditionalAmbient>, "", kMeshAdditionalArguments, "", 1},
    {"setMeshAdditionalDiffuse", Guarded<SetMeshAdditionalDiffuse>, "", kMeshAdditionalArguments, "", 1},
    kScriptAPIFunctionEnd,
};

constexpr ScriptAPIConstant Constant(const char* name, float value) {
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

}  // namespace

AIScriptAPI_Shape::AIScriptAPI_Shape() : StaticScriptAPIPackage("shape", kFunctions, kConstants) {}

AIScriptAPI_Shape& AIScriptAPI_Shape::GetInstance() {
    static AIScriptAPI_Shape instance;
    return instance;
}

}  // namespace EngineCore
}  // namespace Nalvora
