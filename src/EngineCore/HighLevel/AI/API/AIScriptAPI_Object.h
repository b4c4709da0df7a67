// The script package "object": scene objects by handle (kind 2): their transforms in global, parent and local
// space, identity and type, hierarchy, per-object settings, visibility and activity, world bounds, animation
// and sound banks, and its AI models with their events, variables and states. 25 constants: the spaces, the
// object types, the controller types and the transform options.
//
// A stateless singleton over static tables, made by InitScriptAPIPackages. Main thread only (inside AI calls).
#pragma once

#include "EngineCore/HighLevel/AI/API/ScriptAPI.h"

namespace Nalvora {
namespace EngineCore {

// The natives plug-ins only have: a reference keeps an object alive across AI calls (see AIEngine's retained
// objects); a value that is no live reference resolves to nil and releases nothing.
int Native_object_acquireReference(int argumentCount, const Q3VX::AIVariable* arguments, Q3VX::AIVariable* results);
int Native_object_getHandleFromReference(int argumentCount, const Q3VX::AIVariable* arguments,
                                         Q3VX::AIVariable* results);
int Native_object_releaseReference(int argumentCount, const Q3VX::AIVariable* arguments, Q3VX::AIVariable* results);

// Natives that run the body of their script function of the same name: turns toward targets and axes, the
// object's AI models and their variables and states, and events for them. interpolateTranslation and
// interpolateRotation are in no slot of the table.
int Native_object_getDirection(int argumentCount, const Q3VX::AIVariable* arguments, Q3VX::AIVariable* results);
int Native_object_getXAxis(int argumentCount, const Q3VX::AIVariable* arguments, Q3VX::AIVariable* results);
int Native_object_getYAxis(int argumentCount, const Q3VX::AIVariable* arguments, Q3VX::AIVariable* results);
int Native_object_getZAxis(int argumentCount, const Q3VX::AIVariable* arguments, Q3VX::AIVariable* results);
int Native_object_matchTranslation(int argumentCount, const Q3VX::AIVariable* arguments, Q3VX::AIVariable* results);
int Native_object_matchRotation(int argumentCount, const Q3VX::AIVariable* arguments, Q3VX::AIVariable* results);
int Native_object_rotateTo(int argumentCount, const Q3VX::AIVariable* arguments, Q3VX::AIVariable* results);
int Native_object_rotateToAxisAngle(int argumentCount, const Q3VX::AIVariable* arguments, Q3VX::AIVariable* results);
int Native_object_rotateToQuaternion(int argumentCount, const Q3VX::AIVariable* arguments, Q3VX::AIVariable* results);
int Native_object_interpolateTranslation(int argumentCount, const Q3VX::AIVariable* arguments,
                                         Q3VX::AIVariable* results);
int Native_object_interpolateRotation(int argumentCount, const Q3VX::AIVariable* arguments, Q3VX::AIVariable* results);
int Native_object_addAIModel(int argumentCount, const Q3VX::AIVariable* arguments, Q3VX::AIVariable* results);
int Native_object_removeAIModel(int argumentCount, const Q3VX::AIVariable* arguments, Q3VX::AIVariable* results);
int Native_object_enableAIModel(int argumentCount, const Q3VX::AIVariable* arguments, Q3VX::AIVariable* results);
int Native_object_hasAIModel(int argumentCount, const Q3VX::AIVariable* arguments, Q3VX::AIVariable* results);
int Native_object_hasAIEventHandler(int argumentCount, const Q3VX::AIVariable* arguments, Q3VX::AIVariable* results);
int Native_object_getAIVariable(int argumentCount, const Q3VX::AIVariable* arguments, Q3VX::AIVariable* results);
int Native_object_setAIVariable(int argumentCount, const Q3VX::AIVariable* arguments, Q3VX::AIVariable* results);
int Native_object_getAIState(int argumentCount, const Q3VX::AIVariable* arguments, Q3VX::AIVariable* results);
int Native_object_sendEvent(int argumentCount, const Q3VX::AIVariable* arguments, Q3VX::AIVariable* results);
int Native_object_postEvent(int argumentCount, const Q3VX::AIVariable* arguments, Q3VX::AIVariable* results);
int Native_object_sendEventImmediate(int argumentCount, const Q3VX::AIVariable* arguments, Q3VX::AIVariable* results);

class AIScriptAPI_Object : public StaticScriptAPIPackage {
public:
    static AIScriptAPI_Object& GetInstance();

private:
    AIScriptAPI_Object();
};

}  // namespace EngineCore
}  // namespace Nalvora
