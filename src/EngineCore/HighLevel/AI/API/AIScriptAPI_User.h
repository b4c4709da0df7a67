// The script package "user": users of the game by handle (kind 3): identity, their AI models with their
// variables and states, events to them, their view, cameras, scene, scene preloading and local sound source,
// and their environments. 61 functions; 18 constants (clear modes, environment statuses and results).
//
// A stateless singleton over static tables, made by InitScriptAPIPackages. Main thread only (inside AI calls).
#pragma once

#include "EngineCore/HighLevel/AI/API/ScriptAPI.h"

namespace Nalvora {
namespace EngineCore {

class AIScriptAPI_User : public StaticScriptAPIPackage {
public:
    static AIScriptAPI_User& GetInstance();

private:
    AIScriptAPI_User();
};

// user.deleteEnvironment for plug-ins: a native without a slot of the function table.
int Native_user_deleteEnvironment(int argumentCount, const Q3VX::AIVariable* arguments, Q3VX::AIVariable* results);

}  // namespace EngineCore
}  // namespace Nalvora
