// The script package "input": input bindings, joypads, the virtual mouse and touches, with the joypad, event,
// destination and key constants.
//
// A stateless singleton over static tables, made by InitScriptAPIPackages. Main thread only (inside AI calls).
#pragma once

#include "EngineCore/HighLevel/AI/API/ScriptAPI.h"

namespace Nalvora {
namespace EngineCore {

// Natives without a slot, which plug-ins cannot reach: input.bindEvent's (its script function has no slot either),
// and one without a script function that reads a user handle and a text (a number formatted into the string pool)
// and does nothing with them.
int Native_input_bindEvent(int argumentCount, const Q3VX::AIVariable* arguments, Q3VX::AIVariable* results);
int Native_input_readUserAndText(int argumentCount, const Q3VX::AIVariable* arguments, Q3VX::AIVariable* results);

class AIScriptAPI_Input : public StaticScriptAPIPackage {
public:
    static AIScriptAPI_Input& GetInstance();

private:
    AIScriptAPI_Input();
};

}  // namespace EngineCore
}  // namespace Nalvora
