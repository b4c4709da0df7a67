// The script package "application": the running game as a whole (name, users, overlay movie, options, frame
// timing, resources, view size, screenshots, plug-ins) and the current user (scene, AI models, cameras,
// environment).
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
