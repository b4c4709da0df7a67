// The engine's script API: the list of the script packages that every AI engine offers its AI models, in the
// packages' fixed order (ai first), and the reading of handle arguments that every package shares. The
// packages join the list as their subsystems are built.
//
// Memory contract: as ScriptAPI; the Kernel creates the API at start-up (tag 11) and destroys it at
// shut-down. Main thread only.
#pragma once

#include <cstdint>

#include "EngineCore/HighLevel/AI/API/ScriptAPI.h"

namespace Nalvora {
namespace EngineCore {

class AIScriptAPI : public ScriptAPI {
public:
    // Adds the package singletons.
    AIScriptAPI();
    ~AIScriptAPI() override {}

    // Whether the text of that length is the name of one of the 36 script packages, built yet or not.
    static bool IsPackageName(const char* name, uint32_t length);
};

// The handle argument at the stack index: true with the kind (the low byte of its entry's kind word) and the
// object when it is a light userdata naming an entry of the current game's handle table whose object is
// not null; false otherwise (not a handle, 0, past the count, no game, no AI engine).
bool GetScriptHandleArgument(lua_State* state, int index, uint32_t& kind, void*& object);

}  // namespace EngineCore
}  // namespace Nalvora
