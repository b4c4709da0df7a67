// The script package "network": servers, log-in and the network status. Its table holds, so far, the known
// servers and the choice of the current one; the other functions and the constants join it as it is built.
//
// A stateless singleton over static tables, made by InitScriptAPIPackages. Main thread only (inside AI calls).
#pragma once

#include "EngineCore/HighLevel/AI/API/ScriptAPI.h"

namespace Nalvora {
namespace EngineCore {

class AIScriptAPI_Network : public StaticScriptAPIPackage {
public:
    static AIScriptAPI_Network& GetInstance();

private:
    AIScriptAPI_Network();
};

}  // namespace EngineCore
}  // namespace Nalvora
