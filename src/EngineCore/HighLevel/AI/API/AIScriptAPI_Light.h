// The script package "light": light objects. Its functions and constants join its tables as the package is built;
// until then each table holds only its end entry.
//
// A stateless singleton over static tables, made by InitScriptAPIPackages. Main thread only (inside AI calls).
#pragma once

#include "EngineCore/HighLevel/AI/API/ScriptAPI.h"

namespace Nalvora {
namespace EngineCore {

class AIScriptAPI_Light : public StaticScriptAPIPackage {
public:
    static AIScriptAPI_Light& GetInstance();

private:
    AIScriptAPI_Light();
};

}  // namespace EngineCore
}  // namespace Nalvora
