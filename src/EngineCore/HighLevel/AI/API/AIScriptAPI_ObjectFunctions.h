// The object package's functions, kept by concern outside its table's file (AIScriptAPI_Object.cpp): transforms
// (AIScriptAPI_ObjectTransforms.cpp) and identity, hierarchy and state (AIScriptAPI_ObjectHierarchy.cpp), with
// the routines they share. The functions plug-ins reach too are templates over the call, instantiated for
// ScriptCall and NativeCall (AIScriptAPI_Call.h) in their own files. Every function takes an object handle first;
// a handle that names no object (another kind included) gives the function's default. Main thread only (inside AI
// calls).
#pragma once

#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Call.h"
#include "EngineCore/LowLevel/Core/Math/Transform.h"

namespace Nalvora {
namespace EngineCore {

class AIVariable;
class LuaEventArguments;
class Object;

namespace ObjectPackage {

// Tells the object, its ancestors and its descendants that the placement changed.
void MarkChanged(Object& object);

// --- Transforms ---
template <class Call>
int SetTransformOption(Call& call);
template <class Call>
int GetTransformOption(Call& call);
template <class Call>
int BindTransformToParentSkeletonJoint(Call& call);
template <class Call>
int UnbindTransformFromParentSkeletonJoint(Call& call);
template <class Call>
int GetTranslation(Call& call);
template <class Call>
int GetRotation(Call& call);
template <class Call>
int GetRotationQuaternion(Call& call);
template <class Call>
int GetScale(Call& call);
template <class Call>
int GetDirection(Call& call);
template <class Call>
int GetXAxis(Call& call);
template <class Call>
int GetYAxis(Call& call);
template <class Call>
int GetZAxis(Call& call);
template <class Call>
int ResetTranslation(Call& call);
template <class Call>
int MatchTranslation(Call& call);
template <class Call>
int SetTranslation(Call& call);
template <class Call>
int Translate(Call& call);
template <class Call>
int TranslateTo(Call& call);
template <class Call>
int ResetRotation(Call& call);
template <class Call>
int MatchRotation(Call& call);
template <class Call>
int SetRotation(Call& call);
template <class Call>
int SetRotationYPR(Call& call);
template <class Call>
int SetRotationAxisAngle(Call& call);
template <class Call>
int SetRotationQuaternion(Call& call);
template <class Call>
int Rotate(Call& call);
template <class Call>
int RotateYPR(Call& call);
template <class Call>
int RotateAxisAngle(Call& call);
template <class Call>
int RotateQuaternion(Call& call);
template <class Call>
int RotateTo(Call& call);
template <class Call>
int RotateToYPR(Call& call);
template <class Call>
int RotateToAxisAngle(Call& call);
template <class Call>
int RotateToQuaternion(Call& call);
template <class Call>
int RotateAround(Call& call);
template <class Call>
int LookAt(Call& call);
template <class Call>
int LookAtWithUp(Call& call);
template <class Call>
int SetUniformScale(Call& call);
template <class Call>
int SetScale(Call& call);
template <class Call>
int TransformVector(Call& call);
template <class Call>
int TransformPoint(Call& call);
template <class Call>
int InterpolateTranslation(Call& call);
template <class Call>
int InterpolateRotation(Call& call);
// The placement getters, which plug-ins call on many objects each frame: their natives are made in the
// transforms' file, with the body inlined (getTranslation's with a fast path of its own).
}  // namespace ObjectPackage
template <>
int NativeEntry<ObjectPackage::GetTranslation<NativeCall>>(int, const Q3VX::AIVariable*,
                                                                          Q3VX::AIVariable*);
extern template int NativeEntry<ObjectPackage::GetRotation<NativeCall>>(int, const Q3VX::AIVariable*,
                                                                                       Q3VX::AIVariable*);
extern template int NativeEntry<ObjectPackage::GetRotationQuaternion<NativeCall>>(
    int, const Q3VX::AIVariable*, Q3VX::AIVariable*);
extern template int NativeEntry<ObjectPackage::GetScale<NativeCall>>(int, const Q3VX::AIVariable*,
                                                                                    Q3VX::AIVariable*);
namespace ObjectPackage {

// --- Identity, hierarchy and state ---
template <class Call>
int GetHashCode(Call& call);
template <class Call>
int IsEqualTo(Call& call);
template <class Call>
int IsKindOf(Call& call);
template <class Call>
int HasController(Call& call);
template <class Call>
int GetScene(Call& call);
template <class Call>
int GetParent(Call& call);
template <class Call>
int SetParent(Call& call);
template <class Call>
int GetModelName(Call& call);
template <class Call>
int GetChildCount(Call& call);
template <class Call>
int GetChildAt(Call& call);
template <class Call>
int EnableDistanceClipping(Call& call);
template <class Call>
int SetDistanceClippingThresholds(Call& call);
template <class Call>
int SetDistanceClippingFadeTime(Call& call);
template <class Call>
int EnableDistanceActivation(Call& call);
template <class Call>
int SetDistanceActivationThresholds(Call& call);
template <class Call>
int EnableFrustumActivation(Call& call);
template <class Call>
int EnableZoneActivation(Call& call);
template <class Call>
int SetCanBeReflected(Call& call);
template <class Call>
int SetCanBeRefracted(Call& call);
template <class Call>
int SetCanBeOccluded(Call& call);
template <class Call>
int CanBeReflected(Call& call);
template <class Call>
int CanBeRefracted(Call& call);
template <class Call>
int CanBeOccluded(Call& call);
template <class Call>
int SetVisible(Call& call);
template <class Call>
int IsVisible(Call& call);
template <class Call>
int IsActive(Call& call);
template <class Call>
int ForceInactive(Call& call);
template <class Call>
int GetDistanceToObject(Call& call);
template <class Call>
int GetBoundingSphereRadius(Call& call);
template <class Call>
int GetBoundingSphereCenter(Call& call);
template <class Call>
int GetBoundingBoxMin(Call& call);
template <class Call>
int GetBoundingBoxMax(Call& call);
template <class Call>
int SetSoundBank(Call& call);
template <class Call>
int SetAnimBank(Call& call);

// --- Events and AI models (AIScriptAPI_ObjectAI.cpp) ---
template <class Call>
int SendEvent(Call& call);
template <class Call>
int SendEventImmediate(Call& call);
template <class Call>
int PostEvent(Call& call);
template <class Call>
int AddAIModel(Call& call);
template <class Call>
int RemoveAIModel(Call& call);
template <class Call>
int EnableAIModel(Call& call);
template <class Call>
int GetAIModelCount(Call& call);
template <class Call>
int GetAIModelNameAt(Call& call);
template <class Call>
int HasAIModel(Call& call);
template <class Call>
int HasAIEventHandler(Call& call);
template <class Call>
int GetAIVariable(Call& call);
template <class Call>
int SetAIVariable(Call& call);
template <class Call>
int GetAIState(Call& call);
template <class Call>
int SetReceivesCustomAIEventsWhenInactive(Call& call);
template <class Call>
int GetReceivesCustomAIEventsWhenInactive(Call& call);

}  // namespace ObjectPackage
}  // namespace EngineCore
}  // namespace Nalvora
