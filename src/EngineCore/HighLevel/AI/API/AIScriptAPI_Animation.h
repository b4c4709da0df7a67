// The script package "animation": the eight blend layers of an object's animation controller, its playback
// switches and object channel, and the clips of its bank.
//
// A stateless singleton over static tables, made by InitScriptAPIPackages. Main thread only (inside AI calls).
#pragma once

#include "EngineCore/HighLevel/AI/API/ScriptAPI.h"

namespace Nalvora {
namespace EngineCore {

class AIScriptAPI_Animation : public StaticScriptAPIPackage {
public:
    static AIScriptAPI_Animation& GetInstance();

private:
    AIScriptAPI_Animation();
};

}  // namespace EngineCore
}  // namespace Nalvora
