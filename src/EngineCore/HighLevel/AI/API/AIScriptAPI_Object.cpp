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

// Binds the script names of the object package, and the slots that plug-ins call, to shared C++
// bodies. A body is a template over the kind of call: the function table takes its ScriptCall form
// and the native table its NativeCall form, directly or through a Native_object function, so a
// change to one body alters both routes. GetInstance builds the one package object, whose
// constructor hands the tables to the base class, and nothing here writes to them afterwards.
// MarkChanged stands apart from that path: it has external linkage, unlike the tables, and passes
// true for both arguments of MarkTransformChanged.
void MarkChanged(Object& object) { object.MarkTransformChanged(true, true); }

}  // namespace ObjectPackage

namespace {

using namespace ObjectPackage;

// The note text in the fifth field of the two interpolation rows, where the other rows hold an
// empty string. Those two rows leave their result and argument texts empty as well, so this note
// is the only text they carry besides the name. They still hold a function pointer, which keeps
// both names bound for scripts that use them. The note and the number in the last field are set
// separately: rotateAroundTo has a 1 there too, but no note. The second const fixes the pointer
// itself, not just the characters.
constexpr const char* kDeprecated = "Deprecated : do not use";

// A row holds the script name, the function, the result text, the argument text, a note and a
// number. Nothing ties the texts to the body, which reads its arguments by position from 1, so the
// two must be changed together: postEvent lists hObject, nDelay, sAIModelName, sEventName, and
// PostEvent reads object 1, number 2, model 3 and event 4, while sendEvent has no delay and uses 2
// and 3. A body defined in another source file also needs its explicit ScriptCall instantiation
// there, or the row fails to link. The end row must stay last, since no length is passed on.
const ScriptAPIFunction kObjectFunctions[] = {
    // Identity, hierarchy and settings.
    {"getHashCode", Shared<GetHashCode<ScriptCall>>, "sHashCode", "hObject", "", 0},
    {"isEqualTo", Shared<IsEqualTo<ScriptCall>>, "bYes", "hObject, hOtherObject", "", 0},
    {"isKindOf", Shared<IsKindOf<ScriptCall>>, "bYes", "hObject, kType", "", 0},
    {"hasController", Shared<HasController<ScriptCall>>, "bYes", "hObject, kControllerType", "", 0},
    {"getScene", Shared<GetScene<ScriptCall>>, "hScene", "hObject", "", 0},
    {"getParent", Shared<GetParent<ScriptCall>>, "hObject", "hObject", "", 0},
    {"setParent", Shared<SetParent<ScriptCall>>, "", "hObject, hParent, bKeepGlobalTransform", "", 0},
    {"getModelName", Shared<GetModelName<ScriptCall>>, "sName", "hObject", "", 0},
    {"getChildCount", Shared<GetChildCount<ScriptCall>>, "nCount", "hObject", "", 0},
    {"getChildAt", Shared<GetChildAt<ScriptCall>>, "hObject", "hObject, nIndex", "", 0},
    {"enableDistanceClipping", Shared<EnableDistanceClipping<ScriptCall>>, "", "hObject, bEnable", "", 0},
    {"setDistanceClippingThresholds", Shared<SetDistanceClippingThresholds<ScriptCall>>, "",
     "hObject, nInDistance, nOutDistance", "", 0},
    {"setDistanceClippingFadeTime", Shared<SetDistanceClippingFadeTime<ScriptCall>>, "", "hObject, nTime", "", 0},
    {"enableDistanceActivation", Shared<EnableDistanceActivation<ScriptCall>>, "", "hObject, bEnable", "", 0},
    {"setDistanceActivationThresholds", Shared<SetDistanceActivationThresholds<ScriptCall>>, "",
     "hObject, nInDistance, nOutDistance", "", 0},
    {"enableFrustumActivation", Shared<EnableFrustumActivation<ScriptCall>>, "", "hObject, bEnable", "", 0},
    {"enableZoneActivation", Shared<EnableZoneActivation<ScriptCall>>, "", "hObject, bEnable", "", 0},
    {"setCanBeReflected", Shared<SetCanBeReflected<ScriptCall>>, "", "hObject, bCan", "", 0},
    {"setCanBeRefracted", Shared<SetCanBeRefracted<ScriptCall>>, "", "hObject, bCan", "", 0},
    {"setCanBeOccluded", Shared<SetCanBeOccluded<ScriptCall>>, "", "hObject, bCan", "", 0},
    {"canBeReflected", Shared<CanBeReflected<ScriptCall>>, "bCan", "hObject", "", 0},
    {"canBeRefracted", Shared<CanBeRefracted<ScriptCall>>, "bCan", "hObject", "", 0},
    {"canBeOccluded", Shared<CanBeOccluded<ScriptCall>>, "bCan", "hObject", "", 0},
    // Events.
    {"sendEvent", Shared<SendEvent<ScriptCall>>, "", "hObject, sAIModelName, sEventName, ...", "", 0},
    {"sendEventImmediate", Shared<SendEventImmediate<ScriptCall>>, "...", "hObject, sAIModelName, sEventName, ...", "",
     0},
    {"postEvent", Shared<PostEvent<ScriptCall>>, "", "hObject, nDelay, sAIModelName, sEventName, ...", "", 0},
    // Transforms.
    {"setTransformOption", Shared<SetTransformOption<ScriptCall>>, "bOK", "hObject, kTransformOption, bEnable", "", 0},
    {"getTransformOption", Shared<GetTransformOption<ScriptCall>>, "bEnabled", "hObject, kTransformOption", "", 0},
    {"bindTransformToParentSkeletonJoint", Shared<BindTransformToParentSkeletonJoint<ScriptCall>>, "bOK",
     "hObject, sJointName", "", 0},
    {"unbindTransformFromParentSkeletonJoint", Shared<UnbindTransformFromParentSkeletonJoint<ScriptCall>>, "", "hObject", "",
     0},
    {"getTranslation", Shared<GetTranslation<ScriptCall>>, "x, y, z", "hObject, kSpace", "", 0},
    {"getRotation", Shared<GetRotation<ScriptCall>>, "x, y, z", "hObject, kSpace", "", 0},
    {"getRotationQuaternion", Shared<GetRotationQuaternion<ScriptCall>>, "x, y, z, w", "hObject, kSpace", "", 0},
    {"getScale", Shared<GetScale<ScriptCall>>, "x, y, z", "hObject", "", 0},
    {"getDirection", Shared<GetDirection<ScriptCall>>, "x, y, z", "hObject, kSpace", "", 0},
    {"getXAxis", Shared<GetXAxis<ScriptCall>>, "x, y, z", "hObject, kSpace", "", 0},
    {"getYAxis", Shared<GetYAxis<ScriptCall>>, "x, y, z", "hObject, kSpace", "", 0},
    {"getZAxis", Shared<GetZAxis<ScriptCall>>, "x, y, z", "hObject, kSpace", "", 0},
    {"resetTranslation", Shared<ResetTranslation<ScriptCall>>, "", "hObject, kSpace", "", 0},
    {"matchTranslation", Shared<MatchTranslation<ScriptCall>>, "", "hObject, hOtherObject, kSpace", "", 0},
    {"setTranslation", Shared<SetTranslation<ScriptCall>>, "", "hObject, nTx, nTy, nTz, kSpace", "", 0},
    {"translate", Shared<Translate<ScriptCall>>, "", "hObject, nTx, nTy, nTz, kSpace", "", 0},
    {"translateTo", Shared<TranslateTo<ScriptCall>>, "", "hObject, nTx, nTy, nTz, kSpace, nFactor", "", 0},
    {"resetRotation", Shared<ResetRotation<ScriptCall>>, "", "hObject, kSpace", "", 0},
    {"matchRotation", Shared<MatchRotation<ScriptCall>>, "", "hObject, hOtherObject, kSpace", "", 0},
    {"setRotation", Shared<SetRotation<ScriptCall>>, "", "hObject, nRx, nRy, nRz, kSpace", "", 0},
    {"setRotationYPR", Shared<SetRotationYPR<ScriptCall>>, "", "hObject, nYaw, nPitch, nRoll, kSpace", "", 0},
    {"setRotationAxisAngle", Shared<SetRotationAxisAngle<ScriptCall>>, "", "hObject, nAxisX, nAxisY, nAxisZ, nAngle, kSpace",
     "", 0},
    {"setRotationQuaternion", Shared<SetRotationQuaternion<ScriptCall>>, "", "hObject, nQuatX, nQuatY, nQuatZ, nQuatW, kSpace",
     "", 0},
    {"rotate", Shared<Rotate<ScriptCall>>, "", "hObject, nRx, nRy, nRz, kSpace", "", 0},
    {"rotateYPR", Shared<RotateYPR<ScriptCall>>, "", "hObject, nYaw, nPitch, nRoll, kSpace", "", 0},
    {"rotateAxisAngle", Shared<RotateAxisAngle<ScriptCall>>, "", "hObject, nAxisX, nAxisY, nAxisZ, nAngle, kSpace", "", 0},
    {"rotateQuaternion", Shared<RotateQuaternion<ScriptCall>>, "", "hObject, nQuatX, nQuatY, nQuatZ, nQuatW, kSpace", "", 0},
    {"rotateTo", Shared<RotateTo<ScriptCall>>, "", "hObject, nRx, nRy, nRz, kSpace, nFactor", "", 0},
    {"rotateToYPR", Shared<RotateToYPR<ScriptCall>>, "", "hObject, nYaw, nPitch, nRoll, kSpace, nFactor", "", 0},
    {"rotateToAxisAngle", Shared<RotateToAxisAngle<ScriptCall>>, "",
     "hObject, nAxisX, nAxisY, nAxisZ, nAngle, kSpace, nFactor", "", 0},
    {"rotateToQuaternion", Shared<RotateToQuaternion<ScriptCall>>, "",
     "hObject, nQuatX, nQuatY, nQuatZ, nQuatW, kSpace, nFactor", "", 0},
    {"rotateAround", Shared<RotateAround<ScriptCall>>, "", "hObject, nPx, nPy, nPz, nRx, nRy, nRz, kSpace", "", 0},
    // The factor is not read: the same turn as rotateAround.
    {"rotateAroundTo", Shared<RotateAround<ScriptCall>>, "", "hObject, nPx, nPy, nPz, nRx, nRy, nRz, kSpace, nFactor", "", 1},
    {"lookAt", Shared<LookAt<ScriptCall>>, "", "hObject, nPx, nPy, nPz, kSpace, nFactor", "", 0},
    {"lookAtWithUp", Shared<LookAtWithUp<ScriptCall>>, "", "hObject, nPx, nPy, nPz, nUx, nUy, nUz, kSpace, nFactor", "", 0},
    {"setUniformScale", Shared<SetUniformScale<ScriptCall>>, "", "hObject, nScale", "", 0},
    {"setScale", Shared<SetScale<ScriptCall>>, "", "hObject, nSx, nSy, nSz", "", 0},
    // Visibility, activity and bounds.
    {"setVisible", Shared<SetVisible<ScriptCall>>, "", "hObject, bVisible", "", 0},
    {"isVisible", Shared<IsVisible<ScriptCall>>, "bVisible", "hObject", "", 0},
    {"isActive", Shared<IsActive<ScriptCall>>, "bActive", "hObject", "", 0},
    {"forceInactive", Shared<ForceInactive<ScriptCall>>, "", "hObject, bForce, bRecursive", "", 0},
    {"getDistanceToObject", Shared<GetDistanceToObject<ScriptCall>>, "nDistance", "hObject, hOtherObject", "", 0},
    {"getBoundingSphereRadius", Shared<GetBoundingSphereRadius<ScriptCall>>, "nRadius", "hObject", "", 0},
    {"getBoundingSphereCenter", Shared<GetBoundingSphereCenter<ScriptCall>>, "x, y, z", "hObject", "", 0},
    {"getBoundingBoxMin", Shared<GetBoundingBoxMin<ScriptCall>>, "x, y, z", "hObject", "", 0},
    {"getBoundingBoxMax", Shared<GetBoundingBoxMax<ScriptCall>>, "x, y, z", "hObject", "", 0},
    // AI models, their variables and states.
    {"addAIModel", Shared<AddAIModel<ScriptCall>>, "bOK", "hObject, sAIModel", "", 0},
    {"removeAIModel", Shared<RemoveAIModel<ScriptCall>>, "", "hObject, sAIModel", "", 0},
    {"enableAIModel", Shared<EnableAIModel<ScriptCall>>, "", "hObject, sAIModel, bEnable", "", 0},
    {"getAIModelCount", Shared<GetAIModelCount<ScriptCall>>, "nCount", "hObject", "", 0},
    {"getAIModelNameAt", Shared<GetAIModelNameAt<ScriptCall>>, "sName", "hObject, nIndex", "", 0},
    {"hasAIModel", Shared<HasAIModel<ScriptCall>>, "bYes", "hObject, sAIModel", "", 0},
    {"hasAIEventHandler", Shared<HasAIEventHandler<ScriptCall>>, "bYes", "hObject, sAIModel, sHandler", "", 0},
    {"getAIVariable", Shared<GetAIVariable<ScriptCall>>, "vValue", "hObject, sAIModel, sVariable", "", 0},
    {"setAIVariable", Shared<SetAIVariable<ScriptCall>>, "bOK", "hObject, sAIModel, sVariable, vValue", "", 0},
    {"getAIState", Shared<GetAIState<ScriptCall>>, "sState", "hObject, sAIModel", "", 0},
    {"setReceivesCustomAIEventsWhenInactive", Shared<SetReceivesCustomAIEventsWhenInactive<ScriptCall>>, "",
     "hObject, bReceives", "", 0},
    {"getReceivesCustomAIEventsWhenInactive", Shared<GetReceivesCustomAIEventsWhenInactive<ScriptCall>>, "bReceives",
     "hObject", "", 0},
    // Banks.
    {"setSoundBank", Shared<SetSoundBank<ScriptCall>>, "bOK", "hObject, sSoundBank", "", 0},
    {"setAnimBank", Shared<SetAnimBank<ScriptCall>>, "bOK", "hObject, sAnimBank", "", 0},
    // Conversions between spaces, and the older interpolation entries.
    {"transformVector", Shared<TransformVector<ScriptCall>>, "x, y, z", "hObject, nVx, nVy, nVz, kSrcSpace, kDstSpace", "", 0},
    {"transformPoint", Shared<TransformPoint<ScriptCall>>, "x, y, z", "hObject, nPx, nPy, nPz, kSrcSpace, kDstSpace", "", 0},
    {"interpolateTranslation", Shared<InterpolateTranslation<ScriptCall>>, "", "", kDeprecated, 1},
    {"interpolateRotation", Shared<InterpolateRotation<ScriptCall>>, "", "", kDeprecated, 1},
    kScriptAPIFunctionEnd,
};

// Makes one row of the constant table, so that the rows below can be written as a name and a plain
// number. The flag defaults to 0 and is given only where it differs, which in this table is
// kTypeOccluder with 1. Values travel as float, which holds whole numbers exactly up to 16777216;
// the largest one here is 512, so none is rounded, but a much larger bit pattern with many digits
// could be. Being constexpr, the function can be evaluated at compile time when its arguments are
// constants.
constexpr ScriptAPIConstant Constant(const char* name, float value, uint32_t flag = 0) {
    // The braces fill the entry by position, so name, value and flag must keep the order of the
    // members of ScriptAPIConstant. The integer in a row has already become a float when it was
    // passed as the parameter, and Number then wraps it as a script variable of the number kind.
    // For kTypeOccluder the call with 64 and 1 gives the name, the number 64.0 and the flag 1; for
    // kTypeDummy the call with 0 alone gives the number 0.0 and the default flag 0.
    return {name, Q3VX::AIVariable::Number(value), flag};
}

// Four groups share one table, and a value is unique only inside its group: kLocalSpace,
// kTypeGroup, kControllerTypeAnimation and kTransformOptionInheritsParentScale are all 2, so a
// body can't tell from the number that a constant of the wrong group was passed. The object types
// from kTypeCamera to kTypeProjector are powers of two, each with its own bit, so that kTypeShape
// plus kTypeCollider is 16 + 128 = 144 and can still be taken apart. kTypeDummy is 0 and has no
// bit to test. The other groups count up by one and can't be combined like that. New rows go
// before the end row.
const ScriptAPIConstant kObjectConstants[] = {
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

// The natives by slot: each runs the body of its script function of the same name, read from the plug-in's
// arguments; the three reference functions are for plug-ins only.
const ScriptAPINative kObjectNatives[] = {
    {AISlot::kObjectGetHashCode, Native<GetHashCode<NativeCall>>},
    {AISlot::kObjectIsEqualTo, Native<IsEqualTo<NativeCall>>},
    {AISlot::kObjectIsKindOf, Native<IsKindOf<NativeCall>>},
    {AISlot::kObjectHasController, Native<HasController<NativeCall>>},
    {AISlot::kObjectGetScene, Native<GetScene<NativeCall>>},
    {AISlot::kObjectGetParent, Native<GetParent<NativeCall>>},
    {AISlot::kObjectSetParent, Native<SetParent<NativeCall>>},
    {AISlot::kObjectGetModelName, Native<GetModelName<NativeCall>>},
    {AISlot::kObjectEnableDistanceClipping, Native<EnableDistanceClipping<NativeCall>>},
    {AISlot::kObjectSetDistanceClippingThresholds, Native<SetDistanceClippingThresholds<NativeCall>>},
    {AISlot::kObjectSetDistanceClippingFadeTime, Native<SetDistanceClippingFadeTime<NativeCall>>},
    {AISlot::kObjectSetCanBeReflected, Native<SetCanBeReflected<NativeCall>>},
    {AISlot::kObjectSetCanBeRefracted, Native<SetCanBeRefracted<NativeCall>>},
    {AISlot::kObjectCanBeReflected, Native<CanBeReflected<NativeCall>>},
    {AISlot::kObjectCanBeRefracted, Native<CanBeRefracted<NativeCall>>},
    {AISlot::kObjectSetTransformOption, Native<SetTransformOption<NativeCall>>},
    {AISlot::kObjectGetTransformOption, Native<GetTransformOption<NativeCall>>},
    {AISlot::kObjectGetTranslation, Native<GetTranslation<NativeCall>>},
    {AISlot::kObjectGetRotation, Native<GetRotation<NativeCall>>},
    {AISlot::kObjectGetScale, Native<GetScale<NativeCall>>},
    {AISlot::kObjectResetTranslation, Native<ResetTranslation<NativeCall>>},
    {AISlot::kObjectSetTranslation, Native<SetTranslation<NativeCall>>},
    {AISlot::kObjectTranslate, Native<Translate<NativeCall>>},
    {AISlot::kObjectTranslateTo, Native<TranslateTo<NativeCall>>},
    {AISlot::kObjectResetRotation, Native<ResetRotation<NativeCall>>},
    {AISlot::kObjectSetRotation, Native<SetRotation<NativeCall>>},
    {AISlot::kObjectSetRotationYPR, Native<SetRotationYPR<NativeCall>>},
    {AISlot::kObjectSetRotationAxisAngle, Native<SetRotationAxisAngle<NativeCall>>},
    {AISlot::kObjectRotate, Native<Rotate<NativeCall>>},
    {AISlot::kObjectRotateYPR, Native<RotateYPR<NativeCall>>},
    {AISlot::kObjectRotateAxisAngle, Native<RotateAxisAngle<NativeCall>>},
    {AISlot::kObjectRotateToYPR, Native<RotateToYPR<NativeCall>>},
    {AISlot::kObjectRotateAround, Native<RotateAround<NativeCall>>},
    {AISlot::kObjectLookAt, Native<LookAt<NativeCall>>},
    {AISlot::kObjectLookAtWithUp, Native<LookAtWithUp<NativeCall>>},
    {AISlot::kObjectSetUniformScale, Native<SetUniformScale<NativeCall>>},
    {AISlot::kObjectSetScale, Native<SetScale<NativeCall>>},
    {AISlot::kObjectIsActive, Native<IsActive<NativeCall>>},
    {AISlot::kObjectSetVisible, Native<SetVisible<NativeCall>>},
    {AISlot::kObjectIsVisible, Native<IsVisible<NativeCall>>},
    {AISlot::kObjectGetDistanceToObject, Native<GetDistanceToObject<NativeCall>>},
    {AISlot::kObjectGetBoundingSphereRadius, Native<GetBoundingSphereRadius<NativeCall>>},
    {AISlot::kObjectGetBoundingSphereCenter, Native<GetBoundingSphereCenter<NativeCall>>},
    {AISlot::kObjectGetBoundingBoxMin, Native<GetBoundingBoxMin<NativeCall>>},
    {AISlot::kObjectGetBoundingBoxMax, Native<GetBoundingBoxMax<NativeCall>>},
    {AISlot::kObjectGetAIModelCount, Native<GetAIModelCount<NativeCall>>},
    {AISlot::kObjectGetAIModelNameAt, Native<GetAIModelNameAt<NativeCall>>},
    {AISlot::kObjectSetSoundBank, Native<SetSoundBank<NativeCall>>},
    {AISlot::kObjectSetAnimBank, Native<SetAnimBank<NativeCall>>},
    {AISlot::kObjectTransformVector, Native<TransformVector<NativeCall>>},
    {AISlot::kObjectTransformPoint, Native<TransformPoint<NativeCall>>},
    {AISlot::kObjectGetChildCount, Native<GetChildCount<NativeCall>>},
    {AISlot::kObjectGetChildAt, Native<GetChildAt<NativeCall>>},
    {AISlot::kObjectEnableDistanceActivation, Native<EnableDistanceActivation<NativeCall>>},
    {AISlot::kObjectSetDistanceActivationThresholds, Native<SetDistanceActivationThresholds<NativeCall>>},
    {AISlot::kObjectEnableFrustumActivation, Native<EnableFrustumActivation<NativeCall>>},
    {AISlot::kObjectBindTransformToParentSkeletonJoint, Native<BindTransformToParentSkeletonJoint<NativeCall>>},
    {AISlot::kObjectUnbindTransformFromParentSkeletonJoint, Native<UnbindTransformFromParentSkeletonJoint<NativeCall>>},
    {AISlot::kObjectAcquireReference, Native_object_acquireReference},
    {AISlot::kObjectGetHandleFromReference, Native_object_getHandleFromReference},
    {AISlot::kObjectReleaseReference, Native_object_releaseReference},
    {AISlot::kObjectForceInactive, Native<ForceInactive<NativeCall>>},
    {AISlot::kObjectSetCanBeOccluded, Native<SetCanBeOccluded<NativeCall>>},
    {AISlot::kObjectCanBeOccluded, Native<CanBeOccluded<NativeCall>>},
    {AISlot::kObjectSetRotationQuaternion, Native<SetRotationQuaternion<NativeCall>>},
    {AISlot::kObjectGetRotationQuaternion, Native<GetRotationQuaternion<NativeCall>>},
    {AISlot::kObjectRotateQuaternion, Native<RotateQuaternion<NativeCall>>},
    {AISlot::kObjectSetReceivesCustomAIEventsWhenInactive, Native<SetReceivesCustomAIEventsWhenInactive<NativeCall>>},
    {AISlot::kObjectGetReceivesCustomAIEventsWhenInactive, Native<GetReceivesCustomAIEventsWhenInactive<NativeCall>>},
    {AISlot::kObjectEnableZoneActivation, Native<EnableZoneActivation<NativeCall>>},
    // Turns toward targets, axes, AI models, variables and events (AIScriptAPI_ObjectNatives.cpp).
    {AISlot::kObjectSendEvent, Native_object_sendEvent},
    {AISlot::kObjectPostEvent, Native_object_postEvent},
    {AISlot::kObjectGetDirection, Native_object_getDirection},
    {AISlot::kObjectGetXAxis, Native_object_getXAxis},
    {AISlot::kObjectGetYAxis, Native_object_getYAxis},
    {AISlot::kObjectGetZAxis, Native_object_getZAxis},
    {AISlot::kObjectMatchTranslation, Native_object_matchTranslation},
    {AISlot::kObjectMatchRotation, Native_object_matchRotation},
    {AISlot::kObjectRotateTo, Native_object_rotateTo},
    {AISlot::kObjectRotateToAxisAngle, Native_object_rotateToAxisAngle},
    {AISlot::kObjectAddAIModel, Native_object_addAIModel},
    {AISlot::kObjectRemoveAIModel, Native_object_removeAIModel},
    {AISlot::kObjectHasAIModel, Native_object_hasAIModel},
    {AISlot::kObjectHasAIEventHandler, Native_object_hasAIEventHandler},
    {AISlot::kObjectGetAIVariable, Native_object_getAIVariable},
    {AISlot::kObjectSetAIVariable, Native_object_setAIVariable},
    {AISlot::kObjectGetAIState, Native_object_getAIState},
    {AISlot::kObjectSendEventImmediate, Native_object_sendEventImmediate},
    {AISlot::kObjectRotateToQuaternion, Native_object_rotateToQuaternion},
    {AISlot::kObjectEnableAIModel, Native_object_enableAIModel},
    kScriptAPINativeEnd,
};

}  // namespace

// The base class gets the package name and the three tables; this class adds no work of its own.
// The tables have static storage, so they stay valid for as long as the package can be used.
// Functions and natives are separate lists, and adding to one doesn't extend the other:
// rotateAroundTo and the two interpolation functions have a script row but no native row, and the
// three reference functions have the reverse. A native row names its slot, so its place in the
// list doesn't choose the slot, whereas a function that plug-ins should reach needs a row there in
// addition to its script row.
AIScriptAPI_Object::AIScriptAPI_Object()
    : StaticScriptAPIPackage("object", kObjectFunctions, kObjectConstants, kObjectNatives) {}

// The only way to get the package, because the constructor is private. The first call builds it
// and later calls return the same object, so callers share one instance and must not delete it.
// The reference isn't const, so whatever a caller changes through the base class is seen by the
// others too. The call takes no arguments and has no result that stands for failure, so there is
// nothing for the caller to test.
AIScriptAPI_Object& AIScriptAPI_Object::GetInstance() {
    // A static local is constructed when control first reaches this line, not at program start,
    // and later calls skip the construction. The language guards that first construction against
    // concurrent callers, but this covers nothing done with the object afterwards. It is destroyed
    // at program exit, in reverse order of construction among static objects, so the destructor of
    // a static object that was completed earlier runs later and must not use the package.
    static AIScriptAPI_Object instance;
    // Returning a reference is valid here because the object is static and outlives the call; with
    // an ordinary local it would dangle. A caller that stores the result should bind it to a
    // reference, since a variable declared with plain auto would ask for a copy of the package
    // instead of the shared one.
    return instance;
}

}  // namespace EngineCore
}  // namespace Nalvora
