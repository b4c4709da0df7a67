// The script package "network": log-in, the network status, the search for servers, a server of this player's
// own, the known servers and the choice of the current one (9 functions, 6 constants).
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
