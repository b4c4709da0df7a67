// The script package "input": input bindings, joypads, the virtual mouse and touches, with the joypad, event,
// destination and key constants.
//
// A stateless singleton over static tables, made by InitScriptAPIPackages. Main thread only (inside AI calls).
#pragma once

#include "EngineCore/HighLevel/AI/API/ScriptAPI.h"

namespace Nalvora {
namespace EngineCore {

class AIScriptAPI_Input : public StaticScriptAPIPackage {
public:
    static AIScriptAPI_Input& GetInstance();

private:
    AIScriptAPI_Input();
};

}  // namespace EngineCore
}  // namespace Nalvora
