// The script package "navigation": paths over the scene's navigation mesh. Its functions and constants join its
// tables as the package is built; until then each table holds only its end entry.
//
// A stateless singleton over static tables, made by InitScriptAPIPackages. Main thread only (inside AI calls).
#pragma once

#include "EngineCore/HighLevel/AI/API/ScriptAPI.h"

namespace Nalvora {
namespace EngineCore {

class AIScriptAPI_Navigation : public StaticScriptAPIPackage {
public:
    static AIScriptAPI_Navigation& GetInstance();

private:
    AIScriptAPI_Navigation();
};

}  // namespace EngineCore
}  // namespace Nalvora
