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

class AIScriptAPI_Object : public StaticScriptAPIPackage {
public:
    static AIScriptAPI_Object& GetInstance();

private:
    AIScriptAPI_Object();
};

}  // namespace EngineCore
}  // namespace Nalvora
