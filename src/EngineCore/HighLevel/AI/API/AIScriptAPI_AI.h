// The script package "ai": what the generated glue of every AI model calls to reach the running instance
// (its variables, its owner object or user), to send and post it events and state changes through the
// game's message queue, and to call native plug-in functions by their wrapper number.
//
// A stateless singleton over a static function table; the first package of the engine's list, registered
// whole in every Lua state. Main thread only (inside AI calls).
#pragma once

#include "EngineCore/HighLevel/AI/API/ScriptAPI.h"

namespace Nalvora {
namespace EngineCore {

class AIEngine;
class AIMessageManager;
class AIModelInstance;
class AIVariable;

class AIScriptAPI_AI : public StaticScriptAPIPackage {
public:
    // Arguments a native plug-in function receives and results it may give at most.
    static constexpr int kMaxNativeArguments = 32;
    static constexpr int kMaxNativeResults = 32;

    static AIScriptAPI_AI& GetInstance();

private:
    AIScriptAPI_AI();
};

// The current game's AI engine and AI message queue; null without a current game.
AIEngine* CurrentGameAIEngine();
AIMessageManager* CurrentGameMessageManager();

// Assigns the script value at the position to the variable when it suits the variable's type, as ai.setget
// does; true when the variable was assigned.
bool AssignScriptValueMatching(lua_State* state, int index, AIVariable& variable);

// Closes the manager's pending arguments into a message of the object kind (its user kind for an instance
// that a user owns) for the instance's AI model (which it must have) on its owner, sent this frame or posted
// after the delay. An instance without an owner addresses nobody: the arguments are dropped. Shared by the
// ai package and its forms for native plug-ins.
void SendToInstanceOwner(AIMessageManager& manager, const AIModelInstance& instance, uint8_t objectKind,
                         bool isPosted, float delay);

}  // namespace EngineCore
}  // namespace Nalvora
