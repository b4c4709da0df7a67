// The script package "server": the current game server, its ping delays and sessions, and the choice of the
// current session (10 functions, 3 constants). A server handle (and a session handle) holds the CRC-32 key of
// the name, not an address; only the current server's handle reads anything.
//
// A stateless singleton over static tables, made by InitScriptAPIPackages. Main thread only (inside AI calls).
#pragma once

#include <cstdint>

#include <lua.hpp>

#include "EngineCore/HighLevel/AI/AIEngine.h"
#include "EngineCore/HighLevel/AI/API/ScriptAPI.h"

namespace Nalvora {
namespace EngineCore {

class AIScriptAPI_Server : public StaticScriptAPIPackage {
public:
    static AIScriptAPI_Server& GetInstance();

private:
    AIScriptAPI_Server();
};

// The key a server or session handle argument holds: 0 for one that does not resolve as that kind (which
// equals the current key while there is none).
uint32_t ScriptNetworkKeyArgument(lua_State* state, int index, AIHandleKind kind);

}  // namespace EngineCore
}  // namespace Nalvora
