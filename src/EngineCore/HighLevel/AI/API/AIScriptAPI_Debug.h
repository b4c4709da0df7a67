// The script package "debug": debug drawing and engine statistics. Its functions and constants join its tables as
// the package is built; until then each table holds only its end entry.
//
// A stateless singleton over static tables, made by InitScriptAPIPackages. Main thread only (inside AI calls).
#pragma once

#include "EngineCore/HighLevel/AI/API/ScriptAPI.h"

namespace Nalvora {
namespace EngineCore {

class AIScriptAPI_Debug : public StaticScriptAPIPackage {
public:
    static AIScriptAPI_Debug& GetInstance();

private:
    AIScriptAPI_Debug();
};

}  // namespace EngineCore
}  // namespace Nalvora
