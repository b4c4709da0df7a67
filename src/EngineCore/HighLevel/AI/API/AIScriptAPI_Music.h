// The script package "music": the scene's music. Its functions and constants join its tables as the package is
// built; until then each table holds only its end entry.
//
// A stateless singleton over static tables, made by InitScriptAPIPackages. Main thread only (inside AI calls).
#pragma once

#include "EngineCore/HighLevel/AI/API/ScriptAPI.h"

namespace Nalvora {
namespace EngineCore {

class AIScriptAPI_Music : public StaticScriptAPIPackage {
public:
    static AIScriptAPI_Music& GetInstance();

private:
    AIScriptAPI_Music();
};

}  // namespace EngineCore
}  // namespace Nalvora
