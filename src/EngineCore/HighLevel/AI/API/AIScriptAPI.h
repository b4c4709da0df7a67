// The engine's script API: the list of the script packages that every AI engine offers its AI models, the
// package ai first. The packages join the list as their subsystems are built.
//
// Memory contract: as ScriptAPI; the Kernel creates the API at start-up (tag 11) and destroys it at
// shut-down. Main thread only.
#pragma once

#include "EngineCore/HighLevel/AI/API/ScriptAPI.h"

namespace Nalvora {
namespace EngineCore {

class AIScriptAPI : public ScriptAPI {
public:
    // Adds the package singletons.
    AIScriptAPI();
    ~AIScriptAPI() override {}
};

}  // namespace EngineCore
}  // namespace Nalvora
