// The object package's functions, kept by concern outside its table's file (AIScriptAPI_Object.cpp): transforms
// (AIScriptAPI_ObjectTransforms.cpp) and identity, hierarchy and state (AIScriptAPI_ObjectHierarchy.cpp), with
// the argument readers they share. Every function takes an object handle first; a handle that names no object
// (another kind included) gives the function's default. Main thread only (inside AI calls).
#pragma once

#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/LowLevel/Core/Math/Transform.h"

namespace Nalvora {
namespace EngineCore {

class Object;

namespace ObjectPackage {

// The object of the handle argument, or null for no handle, a stale one or one of another kind.
inline Object* ObjectArgument(lua_State* state, int index) {
    return GetScriptHandleObject<Object>(state, index, kAIHandleKindObject);
}
// A space argument truncated toward zero (NaN gives 0). The transform tells only 0, 1 and 2 apart, so every
// other value passes on as one value that is none of them.
constexpr TransformSpace kOtherSpace = static_cast<TransformSpace>(3);
inline TransformSpace SpaceArgument(lua_State* state, int index) {
    const float number = ReadScriptNumber(state, index);
    if (number != number) return kGlobalSpace;
    return number > -1.0f && number < 3.0f ? static_cast<TransformSpace>(static_cast<int>(number)) : kOtherSpace;
}
// Tells the object, its ancestors and its descendants that the placement changed.
void MarkChanged(Object& object);

// --- Transforms ---
int SetTransformOption(lua_State* state);
int GetTransformOption(lua_State* state);
int BindTransformToParentSkeletonJoint(lua_State* state);
int UnbindTransformFromParentSkeletonJoint(lua_State* state);
int GetTranslation(lua_State* state);
int GetRotation(lua_State* state);
int GetRotationQuaternion(lua_State* state);
int GetScale(lua_State* state);
int GetDirection(lua_State* state);
int GetXAxis(lua_State* state);
int GetYAxis(lua_State* state);
int GetZAxis(lua_State* state);
int ResetTranslation(lua_State* state);
int MatchTranslation(lua_State* state);
int SetTranslation(lua_State* state);
int Translate(lua_State* state);
int TranslateTo(lua_State* state);
int ResetRotation(lua_State* state);
int MatchRotation(lua_State* state);
int SetRotation(lua_State* state);
int SetRotationYPR(lua_State* state);
int SetRotationAxisAngle(lua_State* state);
int SetRotationQuaternion(lua_State* state);
int Rotate(lua_State* state);
int RotateYPR(lua_State* state);
int RotateAxisAngle(lua_State* state);
int RotateQuaternion(lua_State* state);
int RotateTo(lua_State* state);
int RotateToYPR(lua_State* state);
int RotateToAxisAngle(lua_State* state);
int RotateToQuaternion(lua_State* state);
int RotateAround(lua_State* state);
int LookAt(lua_State* state);
int LookAtWithUp(lua_State* state);
int SetUniformScale(lua_State* state);
int SetScale(lua_State* state);
int TransformVector(lua_State* state);
int TransformPoint(lua_State* state);
int InterpolateTranslation(lua_State* state);
int InterpolateRotation(lua_State* state);

// --- Identity, hierarchy and state ---
int GetHashCode(lua_State* state);
int IsEqualTo(lua_State* state);
int IsKindOf(lua_State* state);
int HasController(lua_State* state);
int GetScene(lua_State* state);
int GetParent(lua_State* state);
int SetParent(lua_State* state);
int GetModelName(lua_State* state);
int GetChildCount(lua_State* state);
int GetChildAt(lua_State* state);
int EnableDistanceClipping(lua_State* state);
int SetDistanceClippingThresholds(lua_State* state);
int SetDistanceClippingFadeTime(lua_State* state);
int EnableDistanceActivation(lua_State* state);
int SetDistanceActivationThresholds(lua_State* state);
int EnableFrustumActivation(lua_State* state);
int EnableZoneActivation(lua_State* state);
int SetCanBeReflected(lua_State* state);
int SetCanBeRefracted(lua_State* state);
int SetCanBeOccluded(lua_State* state);
int CanBeReflected(lua_State* state);
int CanBeRefracted(lua_State* state);
int CanBeOccluded(lua_State* state);
int SetVisible(lua_State* state);
int IsVisible(lua_State* state);
int IsActive(lua_State* state);
int ForceInactive(lua_State* state);
int GetDistanceToObject(lua_State* state);
int GetBoundingSphereRadius(lua_State* state);
int GetBoundingSphereCenter(lua_State* state);
int GetBoundingBoxMin(lua_State* state);
int GetBoundingBoxMax(lua_State* state);
int SetSoundBank(lua_State* state);
int SetAnimBank(lua_State* state);

// --- Events and AI models (AIScriptAPI_ObjectAI.cpp) ---
int SendEvent(lua_State* state);
int SendEventImmediate(lua_State* state);
int PostEvent(lua_State* state);
int AddAIModel(lua_State* state);
int RemoveAIModel(lua_State* state);
int EnableAIModel(lua_State* state);
int GetAIModelCount(lua_State* state);
int GetAIModelNameAt(lua_State* state);
int HasAIModel(lua_State* state);
int HasAIEventHandler(lua_State* state);
int GetAIVariable(lua_State* state);
int SetAIVariable(lua_State* state);
int GetAIState(lua_State* state);
int SetReceivesCustomAIEventsWhenInactive(lua_State* state);
int GetReceivesCustomAIEventsWhenInactive(lua_State* state);

}  // namespace ObjectPackage
}  // namespace EngineCore
}  // namespace Nalvora
