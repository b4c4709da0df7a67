// The script package "system": the machine, its clock, files and the client. Its functions and constants join its
// tables as the package is built; until then each table holds only its end entry.
//
// A stateless singleton over static tables, made by InitScriptAPIPackages. Main thread only (inside AI calls).
#pragma once

#include "EngineCore/HighLevel/AI/API/ScriptAPI.h"

namespace Nalvora {
namespace EngineCore {

class AIScriptAPI_System : public StaticScriptAPIPackage {
public:
    static AIScriptAPI_System& GetInstance();

private:
    AIScriptAPI_System();
};

}  // namespace EngineCore
}  // namespace Nalvora
