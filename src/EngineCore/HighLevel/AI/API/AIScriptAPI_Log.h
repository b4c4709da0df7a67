// The script package "log": scripts write lines to the engine log in the scripting category. This version
// holds message; warning, error, enable and isEnabled join it with the rest of the package.
//
// A stateless singleton over a static function table. Main thread only (inside AI calls).
#pragma once

#include "EngineCore/HighLevel/AI/API/ScriptAPI.h"

namespace Nalvora {
namespace EngineCore {

class AIScriptAPI_Log : public StaticScriptAPIPackage {
public:
    static AIScriptAPI_Log& GetInstance();

private:
    AIScriptAPI_Log();
};

}  // namespace EngineCore
}  // namespace Nalvora
