// The script package "table": arrays of script values. Its functions and constants join its tables as the package is
// built; until then each table holds only its end entry.
//
// A stateless singleton over static tables, made by InitScriptAPIPackages. Main thread only (inside AI calls).
#pragma once

#include "EngineCore/HighLevel/AI/API/ScriptAPI.h"

namespace Nalvora {
namespace EngineCore {

class AIScriptAPI_Table : public StaticScriptAPIPackage {
public:
    static AIScriptAPI_Table& GetInstance();

private:
    AIScriptAPI_Table();
};

}  // namespace EngineCore
}  // namespace Nalvora
