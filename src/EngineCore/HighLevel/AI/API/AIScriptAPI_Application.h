// The script package "application": the running game as a whole. This version holds getTotalFrameTime and
// quit; the rest of the package (users, options, frame timing, resources, the current user) joins it with
// the subsystems it reaches.
//
// A stateless singleton over a static function table. Main thread only (inside AI calls).
#pragma once

#include "EngineCore/HighLevel/AI/API/ScriptAPI.h"

namespace Nalvora {
namespace EngineCore {

class AIScriptAPI_Application : public StaticScriptAPIPackage {
public:
    static AIScriptAPI_Application& GetInstance();

private:
    AIScriptAPI_Application();
};

}  // namespace EngineCore
}  // namespace Nalvora
