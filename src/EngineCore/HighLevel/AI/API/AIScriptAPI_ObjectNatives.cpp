// The object natives that turn objects toward targets, read their axes, and reach their AI models, variables
// and events: each runs the body of its script function of the same name (AIScriptAPI_ObjectTransforms.cpp,
// AIScriptAPI_ObjectAI.cpp) on the plug-in's arguments. interpolateTranslation and interpolateRotation have a
// body but no slot.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Object.h"

#include "EngineCore/HighLevel/AI/API/AIScriptAPI_ObjectFunctions.h"

namespace Nalvora {
namespace EngineCore {

using namespace ObjectPackage;

// --- Transforms ---

int Native_object_getDirection(int argumentCount, const Q3VX::AIVariable* arguments, Q3VX::AIVariable* results) {
    // The body is a template defined in AIScriptAPI_ObjectTransforms.cpp, so this call links
    // through the explicit NativeCall instantiation at the end of that file; another transform
    // native written this way needs its own line there. The result is the Z axis with its sign
    // turned: an axis of (0, 0, 1) in the space of argument 2 is returned as -1 in z.
    return NativeEntry<GetDirection<NativeCall>>(argumentCount, arguments, results);
}

int Native_object_getXAxis(int argumentCount, const Q3VX::AIVariable* arguments, Q3VX::AIVariable* results) {
    // Three numbers come back, the axis as the transform gives it in the space of argument 2. A
    // handle that resolves to no object gives three zeros, which is no valid direction.
    return NativeEntry<GetXAxis<NativeCall>>(argumentCount, arguments, results);
}

int Native_object_getYAxis(int argumentCount, const Q3VX::AIVariable* arguments, Q3VX::AIVariable* results) {
    return NativeEntry<GetYAxis<NativeCall>>(argumentCount, arguments, results);
}

int Native_object_getZAxis(int argumentCount, const Q3VX::AIVariable* arguments, Q3VX::AIVariable* results) {
    // This is the opposite of what getDirection returns for the same object and space.
    return NativeEntry<GetZAxis<NativeCall>>(argumentCount, arguments, results);
}

// Argument 3 names one space for both the read and the write. In parent space the bare numbers are
// carried over, so two objects under different parents can still stand at different global places.
int Native_object_matchTranslation(int argumentCount, const Q3VX::AIVariable* arguments, Q3VX::AIVariable* results) {
    return NativeEntry<MatchTranslation<NativeCall>>(argumentCount, arguments, results);
}

// The same steps as matchTranslation with the rotation: nothing changes unless both handles
// resolve.
int Native_object_matchRotation(int argumentCount, const Q3VX::AIVariable* arguments, Q3VX::AIVariable* results) {
    return NativeEntry<MatchRotation<NativeCall>>(argumentCount, arguments, results);
}

int Native_object_rotateTo(int argumentCount, const Q3VX::AIVariable* arguments, Q3VX::AIVariable* results) {
    // Euler degrees are read from arguments 2 to 4, the space from 5 and the factor from 6.
    return NativeEntry<RotateTo<NativeCall>>(argumentCount, arguments, results);
}

int Native_object_rotateToAxisAngle(int argumentCount, const Q3VX::AIVariable* arguments, Q3VX::AIVariable* results) {
    // The extra angle moves the tail along by one: axis in 2 to 4, angle in degrees in 5, space in
    // 6, factor in 7.
    return NativeEntry<RotateToAxisAngle<NativeCall>>(argumentCount, arguments, results);
}

int Native_object_rotateToQuaternion(int argumentCount, const Q3VX::AIVariable* arguments, Q3VX::AIVariable* results) {
    // The four components fill arguments 2 to 5, so space and factor sit at 6 and 7 as for the
    // axis-angle form.
    return NativeEntry<RotateToQuaternion<NativeCall>>(argumentCount, arguments, results);
}

int Native_object_interpolateTranslation(int argumentCount, const Q3VX::AIVariable* arguments,
                                         Q3VX::AIVariable* results) {
    // Both ends come from the arguments, 2 to 4 and 6 to 8; argument 5 is never read, the space is
    // 9 and the factor 10.
    return NativeEntry<InterpolateTranslation<NativeCall>>(argumentCount, arguments, results);
}

int Native_object_interpolateRotation(int argumentCount, const Q3VX::AIVariable* arguments, Q3VX::AIVariable* results) {
    // It has the layout of interpolateTranslation, with Euler degrees in both triples.
    return NativeEntry<InterpolateRotation<NativeCall>>(argumentCount, arguments, results);
}

// --- AI models, variables and states ---

int Native_object_addAIModel(int argumentCount, const Q3VX::AIVariable* arguments, Q3VX::AIVariable* results) {
    return NativeEntry<AddAIModel<NativeCall>>(argumentCount, arguments, results);
}

int Native_object_removeAIModel(int argumentCount, const Q3VX::AIVariable* arguments, Q3VX::AIVariable* results) {
    return NativeEntry<RemoveAIModel<NativeCall>>(argumentCount, arguments, results);
}

int Native_object_enableAIModel(int argumentCount, const Q3VX::AIVariable* arguments, Q3VX::AIVariable* results) {
    return NativeEntry<EnableAIModel<NativeCall>>(argumentCount, arguments, results);
}

int Native_object_hasAIModel(int argumentCount, const Q3VX::AIVariable* arguments, Q3VX::AIVariable* results) {
    return NativeEntry<HasAIModel<NativeCall>>(argumentCount, arguments, results);
}

int Native_object_hasAIEventHandler(int argumentCount, const Q3VX::AIVariable* arguments, Q3VX::AIVariable* results) {
    return NativeEntry<HasAIEventHandler<NativeCall>>(argumentCount, arguments, results);
}

int Native_object_getAIVariable(int argumentCount, const Q3VX::AIVariable* arguments, Q3VX::AIVariable* results) {
    return NativeEntry<GetAIVariable<NativeCall>>(argumentCount, arguments, results);
}

int Native_object_setAIVariable(int argumentCount, const Q3VX::AIVariable* arguments, Q3VX::AIVariable* results) {
    return NativeEntry<SetAIVariable<NativeCall>>(argumentCount, arguments, results);
}

int Native_object_getAIState(int argumentCount, const Q3VX::AIVariable* arguments, Q3VX::AIVariable* results) {
    return NativeEntry<GetAIState<NativeCall>>(argumentCount, arguments, results);
}

// --- Events ---

int Native_object_sendEvent(int argumentCount, const Q3VX::AIVariable* arguments, Q3VX::AIVariable* results) {
    return NativeEntry<SendEvent<NativeCall>>(argumentCount, arguments, results);
}

int Native_object_postEvent(int argumentCount, const Q3VX::AIVariable* arguments, Q3VX::AIVariable* results) {
    return NativeEntry<PostEvent<NativeCall>>(argumentCount, arguments, results);
}

int Native_object_sendEventImmediate(int argumentCount, const Q3VX::AIVariable* arguments, Q3VX::AIVariable* results) {
    return NativeEntry<SendEventImmediate<NativeCall>>(argumentCount, arguments, results);
}

}  // namespace EngineCore
}  // namespace Nalvora
