// The script package "log": scripts write lines to the engine log in the scripting category at its three levels
// and switch the whole engine log on and off.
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
