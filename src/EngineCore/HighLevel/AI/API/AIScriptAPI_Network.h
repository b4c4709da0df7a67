// The script package "network": servers, log-in and the network status. Its functions and constants join its tables
// as the package is built; until then each table holds only its end entry.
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
