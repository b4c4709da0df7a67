// The script package "string": text functions. Its functions and constants join its tables as the package is built;
// until then each table holds only its end entry.
//
// A stateless singleton over static tables, made by InitScriptAPIPackages. Main thread only (inside AI calls).
#pragma once

#include "EngineCore/HighLevel/AI/API/ScriptAPI.h"

namespace Nalvora {
namespace EngineCore {

class AIScriptAPI_String : public StaticScriptAPIPackage {
public:
    static AIScriptAPI_String& GetInstance();

private:
    AIScriptAPI_String();
};

}  // namespace EngineCore
}  // namespace Nalvora
