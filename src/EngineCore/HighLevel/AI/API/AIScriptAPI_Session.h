// The script package "session": the status and name of the current server's current session (2 functions,
// 3 constants). Only the current session's handle reads anything.
//
// A stateless singleton over static tables, made by InitScriptAPIPackages. Main thread only (inside AI calls).
#pragma once

#include "EngineCore/HighLevel/AI/API/ScriptAPI.h"

namespace Nalvora {
namespace EngineCore {

class AIScriptAPI_Session : public StaticScriptAPIPackage {
public:
    static AIScriptAPI_Session& GetInstance();

private:
    AIScriptAPI_Session();
};

}  // namespace EngineCore
}  // namespace Nalvora
