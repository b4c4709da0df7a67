// The script package "object": its function and constant tables in the package's order, and the argument readers
// that its functions share (the functions are in AIScriptAPI_ObjectTransforms.cpp,
// AIScriptAPI_ObjectHierarchy.cpp and AIScriptAPI_ObjectAI.cpp).
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Object.h"

#include <lua.hpp>

#include "EngineCore/External/ScriptGuard.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_ObjectFunctions.h"
#include "EngineCore/HighLevel/Object/Object.h"

namespace Nalvora {
namespace EngineCore {

namespace ObjectPackage {

void MarkChanged(Object& object) { object.MarkTransformChanged(true, true); }

}  // namespace ObjectPackage

namespace {

using namespace ObjectPackage;

template <int (*Function)(lua_State*)>
constexpr lua_CFunction Guarded = GuardedScriptFunction<Function>;

constexpr const char* kDeprecated = "Deprecated : do not use";

const ScriptAPIFunction kFunctions[] = {
    // Identity, hierarchy and settings.
    {"getHashCode", Guarded<GetHashCode>, "sHashCode", "hObject", "", 0},
    {"isEqualTo", Guarded<IsEqualTo>, "bYes", "hObject, hOtherObject", "", 0},
    {"isKindOf", Guarded<IsKindOf>, "bYes", "hObject, kType", "", 0},
    {"hasController", Guarded<HasController>, "bYes", "hObject, kControllerType", "", 0},
    {"getScene", Guarded<GetScene>, "hScene", "hObject", "", 0},
    {"getParent", Guarded<GetParent>, "hObject", "hObject", "", 0},
    {"setParent", Guarded<SetParent>, "", "hObject, hParent, bKeepGlobalTransform", "", 0},
    {"getModelName", Guarded<GetModelName>, "sName", "hObject", "", 0},
    {"getChildCount", Guarded<GetChildCount>, "nCount", "hObject", "", 0},
    {"getChildAt", Guarded<GetChildAt>, "hObject", "hObject, nIndex", "", 0},
    {"enableDistanceClipping", Guarded<EnableDistanceClipping>, "", "hObject, bEnable", "", 0},
    {"setDistanceClippingThresholds", Guarded<SetDistanceClippingThresholds>, "",
     "hObject, nInDistance, nOutDistance", "", 0},
    {"setDistanceClippingFadeTime", Guarded<SetDistanceClippingFadeTime>, "", "hObject, nTime", "", 0},
    {"enableDistanceActivation", Guarded<EnableDistanceActivation>, "", "hObject, bEnable", "", 0},
    {"setDistanceActivationThresholds", Guarded<SetDistanceActivationThresholds>, "",
     "hObject, nInDistance, nOutDistance", "", 0},
    {"enableFrustumActivation", Guarded<EnableFrustumActivation>, "", "hObject, bEnable", "", 0},
    {"enableZoneActivation", Guarded<EnableZoneActivation>, "", "hObject, bEnable", "", 0},
    {"setCanBeReflected", Guarded<SetCanBeReflected>, "", "hObject, bCan", "", 0},
    {"setCanBeRefracted", Guarded<SetCanBeRefracted>, "", "hObject, bCan", "", 0},
    {"setCanBeOccluded", Guarded<SetCanBeOccluded>, "", "hObject, bCan", "", 0},
    {"canBeReflected", Guarded<CanBeReflected>, "bCan", "hObject", "", 0},
    {"canBeRefracted", Guarded<CanBeRefracted>, "bCan", "hObject", "", 0},
    {"canBeOccluded", Guarded<CanBeOccluded>, "bCan", "hObject", "", 0},
    // Events.
    {"sendEvent", Guarded<SendEvent>, "", "hObject, sAIModelName, sEventName, ...", "", 0},
    {"sendEventImmediate", Guarded<SendEventImmediate>, "...", "hObject, sAIModelName, sEventName, ...", "", 0},
    {"postEvent", Guarded<PostEvent>, "", "hObject, nDelay, sAIModelName, sEventName, ...", "", 0},
    // Transforms.
    {"setTransformOption", Guarded<SetTransformOption>, "bOK", "hObject, kTransformOption, bEnable", "", 0},
    {"getTransformOption", Guarded<GetTransformOption>, "bEnabled", "hObject, kTransformOption", "", 0},
    {"bindTransformToParentSkeletonJoint", Guarded<BindTransformToParentSkeletonJoint>, "bOK",
     "hObject, sJointName", "", 0},
    {"unbindTransformFromParentSkeletonJoint", Guarded<UnbindTransformFromParentSkeletonJoint>, "", "hObject", "",
     0},
    {"getTranslation", Guarded<GetTranslation>, "x, y, z", "hObject, kSpace", "", 0},
    {"getRotation", Guarded<GetRotation>, "x, y, z", "hObject, kSpace", "", 0},
    {"getRotationQuaternion", Guarded<GetRotationQuaternion>, "x, y, z, w", "hObject, kSpace", "", 0},
    {"getScale", Guarded<GetScale>, "x, y, z", "hObject", "", 0},
    {"getDirection", Guarded<GetDirection>, "x, y, z", "hObject, kSpace", "", 0},
    {"getXAxis", Guarded<GetXAxis>, "x, y, z", "hObject, kSpace", "", 0},
    {"getYAxis", Guarded<GetYAxis>, "x, y, z", "hObject, kSpace", "", 0},
    {"getZAxis", Guarded<GetZAxis>, "x, y, z", "hObject, kSpace", "", 0},
    {"resetTranslation", Guarded<ResetTranslation>, "", "hObject, kSpace", "", 0},
    {"matchTranslation", Guarded<MatchTranslation>, "", "hObject, hOtherObject, kSpace", "", 0},
    {"setTranslation", Guarded<SetTranslation>, "", "hObject, nTx, nTy, nTz, kSpace", "", 0},
    {"translate", Guarded<Translate>, "", "hObject, nTx, nTy, nTz, kSpace", "", 0},
    {"translateTo", Guarded<TranslateTo>, "", "hObject, nTx, nTy, nTz, kSpace, nFactor", "", 0},
    {"resetRotation", Guarded<ResetRotation>, "", "hObject, kSpace", "", 0},
    {"matchRotation", Guarded<MatchRotation>, "", "hObject, hOtherObject, kSpace", "", 0},
    {"setRotation", Guarded<SetRotation>, "", "hObject, nRx, nRy, nRz, kSpace", "", 0},
    {"setRotationYPR", Guarded<SetRotationYPR>, "", "hObject, nYaw, nPitch, nRoll, kSpace", "", 0},
    {"setRotationAxisAngle", Guarded<SetRotationAxisAngle>, "", "hObject, nAxisX, nAxisY, nAxisZ, nAngle, kSpace",
     "", 0},
    {"setRotationQuaternion", Guarded<SetRotationQuaternion>, "", "hObject, nQuatX, nQuatY, nQuatZ, nQuatW, kSpace",
     "", 0},
    {"rotate", Guarded<Rotate>, "", "hObject, nRx, nRy, nRz, kSpace", "", 0},
    {"rotateYPR", Guarded<RotateYPR>, "", "hObject, nYaw, nPitch, nRoll, kSpace", "", 0},
    {"rotateAxisAngle", Guarded<RotateAxisAngle>, "", "hObject, nAxisX, nAxisY, nAxisZ, nAngle, kSpace", "", 0},
    {"rotateQuaternion", Guarded<RotateQuaternion>, "", "hObject, nQuatX, nQuatY, nQuatZ, nQuatW, kSpace", "", 0},
    {"rotateTo", Guarded<RotateTo>, "", "hObject, nRx, nRy, nRz, kSpace, nFactor", "", 0},
    {"rotateToYPR", Guarded<RotateToYPR>, "", "hObject, nYaw, nPitch, nRoll, kSpace, nFactor", "", 0},
    {"rotateToAxisAngle", Guarded<RotateToAxisAngle>, "",
     "hObject, nAxisX, nAxisY, nAxisZ, nAngle, kSpace, nFactor", "", 0},
    {"rotateToQuaternion", Guarded<RotateToQuaternion>, "",
     "hObject, nQuatX, nQuatY, nQuatZ, nQuatW, kSpace, nFactor", "", 0},
    {"rotateAround", Guarded<RotateAround>, "", "hObject, nPx, nPy, nPz, nRx, nRy, nRz, kSpace", "", 0},
    // The factor is not read: the same turn as rotateAround.
    {"rotateAroundTo", Guarded<RotateAround>, "", "hObject, nPx, nPy, nPz, nRx, nRy, nRz, kSpace, nFactor", "", 1},
    {"lookAt", Guarded<LookAt>, "", "hObject, nPx, nPy, nPz, kSpace, nFactor", "", 0},
    {"lookAtWithUp", Guarded<LookAtWithUp>, "", "hObject, nPx, nPy, nPz, nUx, nUy, nUz, kSpace, nFactor", "", 0},
    {"setUniformScale", Guarded<SetUniformScale>, "", "hObject, nScale", "", 0},
    {"setScale", Guarded<SetScale>, "", "hObject, nSx, nSy, nSz", "", 0},
    // Visibility, activity and bounds.
    {"setVisible", Guarded<SetVisible>, "", "hObject, bVisible", "", 0},
    {"isVisible", Guarded<IsVisible>, "bVisible", "hObject", "", 0},
    {"isActive", Guarded<IsActive>, "bActive", "hObject", "", 0},
    {"forceInactive", Guarded<ForceInactive>, "", "hObject, bForce, bRecursive", "", 0},
    {"getDistanceToObject", Guarded<GetDistanceToObject>, "nDistance", "hObject, hOtherObject", "", 0},
    {"getBoundingSphereRadius", Guarded<GetBoundingSphereRadius>, "nRadius", "hObject", "", 0},
    {"getBoundingSphereCenter", Guarded<GetBoundingSphereCenter>, "x, y, z", "hObject", "", 0},
    {"getBoundingBoxMin", Guarded<GetBoundingBoxMin>, "x, y, z", "hObject", "", 0},
    {"getBoundingBoxMax", Guarded<GetBoundingBoxMax>, "x, y, z", "hObject", "", 0},
    // AI models, their variables and states.
    {"addAIModel", Guarded<AddAIModel>, "bOK", "hObject, sAIModel", "", 0},
    {"removeAIModel", Guarded<RemoveAIModel>, "", "hObject, sAIModel", "", 0},
    {"enableAIModel", Guarded<EnableAIModel>, "", "hObject, sAIModel, bEnable", "", 0},
    {"getAIModelCount", Guarded<GetAIModelCount>, "nCount", "hObject", "", 0},
    {"getAIModelNameAt", Guarded<GetAIModelNameAt>, "sName", "hObject, nIndex", "", 0},
    {"hasAIModel", Guarded<HasAIModel>, "bYes", "hObject, sAIModel", "", 0},
    {"hasAIEventHandler", Guarded<HasAIEventHandler>, "bYes", "hObject, sAIModel, sHandler", "", 0},
    {"getAIVariable", Guarded<GetAIVariable>, "vValue", "hObject, sAIModel, sVariable", "", 0},
    {"setAIVariable", Guarded<SetAIVariable>, "bOK", "hObject, sAIModel, sVariable, vValue", "", 0},
    {"getAIState", Guarded<GetAIState>, "sState", "hObject, sAIModel", "", 0},
    {"setReceivesCustomAIEventsWhenInactive", Guarded<SetReceivesCustomAIEventsWhenInactive>, "",
     "hObject, bReceives", "", 0},
    {"getReceivesCustomAIEventsWhenInactive", Guarded<GetReceivesCustomAIEventsWhenInactive>, "bReceives",
     "hObject", "", 0},
    // Banks.
    {"setSoundBank", Guarded<SetSoundBank>, "bOK", "hObject, sSoundBank", "", 0},
    {"setAnimBank", Guarded<SetAnimBank>, "bOK", "hObject, sAnimBank", "", 0},
    // Conversions between spaces, and the older interpolation entries.
    {"transformVector", Guarded<TransformVector>, "x, y, z", "hObject, nVx, nVy, nVz, kSrcSpace, kDstSpace", "", 0},
    {"transformPoint", Guarded<TransformPoint>, "x, y, z", "hObject, nPx, nPy, nPz, kSrcSpace, kDstSpace", "", 0},
    {"interpolateTranslation", Guarded<InterpolateTranslation>, "", "", kDeprecated, 1},
    {"interpolateRotation", Guarded<InterpolateRotation>, "", "", kDeprecated, 1},
    kScriptAPIFunctionEnd,
};

constexpr ScriptAPIConstant Constant(const char* name, float value, uint32_t flag = 0) {
    return {name, Q3VX::AIVariable::Number(value), flag};
}

const ScriptAPIConstant kConstants[] = {
    Constant("kGlobalSpace", 0),
    Constant("kParentSpace", 1),
    Constant("kLocalSpace", 2),
    Constant("kTypeDummy", 0),
    Constant("kTypeCamera", 1),
    Constant("kTypeGroup", 2),
    Constant("kTypeLight", 4),
    Constant("kTypeSfx", 8),
    Constant("kTypeShape", 16),
    Constant("kTypeSensor", 32),
    Constant("kTypeOccluder", 64, 1),
    Constant("kTypeCollider", 128),
    Constant("kTypeReflector", 256),
    Constant("kTypeProjector", 512),
    Constant("kControllerTypeAny", 0),
    Constant("kControllerTypeAI", 1),
    Constant("kControllerTypeAnimation", 2),
    Constant("kControllerTypeDynamics", 3),
    Constant("kControllerTypeNavigation", 4),
    Constant("kControllerTypeSound", 5),
    Constant("kTransformOptionInheritsParentTranslation", 0),
    Constant("kTransformOptionInheritsParentRotation", 1),
    Constant("kTransformOptionInheritsParentScale", 2),
    Constant("kTransformOptionTranslationAffectedByParentRotation", 3),
    Constant("kTransformOptionTranslationAffectedByParentScale", 4),
    kScriptAPIConstantEnd,
};

}  // namespace

AIScriptAPI_Object::AIScriptAPI_Object() : StaticScriptAPIPackage("object", kFunctions, kConstants) {}

AIScriptAPI_Object& AIScriptAPI_Object::GetInstance() {
    static AIScriptAPI_Object instance;
    return instance;
}

}  // namespace EngineCore
}  // namespace Nalvora
