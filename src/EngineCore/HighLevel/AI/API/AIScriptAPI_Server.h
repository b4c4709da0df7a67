// The script package "server": the current game server, its ping delays and sessions, and the choice of the
// current session (10 functions, 3 constants). A server handle (and a session handle) holds the CRC-32 key of
// the name, not an address; only the current server's handle reads anything.
//
// A stateless singleton over static tables, made by InitScriptAPIPackages. Main thread only (inside AI calls).
#pragma once

#include <cstdint>

#include <lua.hpp>

#include "EngineCore/HighLevel/AI/AIEngine.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_ObjectFunctions.h"
#include "EngineCore/HighLevel/AI/API/ScriptAPI.h"
#include "EngineCore/Kernel/Kernel.h"

namespace Nalvora {
namespace EngineCore {

class AIScriptAPI_Server : public StaticScriptAPIPackage {
public:
    static AIScriptAPI_Server& GetInstance();

private:
    AIScriptAPI_Server();
};

// --- What the network, server and session packages share (one body over the call for a script function and its
// native) ---
//
// A server or session handle is read as the key it holds (the call's Key): 0 for an argument that does not resolve
// as a handle of that kind. A bad server handle therefore names the current server while there is none (key 0),
// and a bad session handle the current session while a server is current without one.
namespace NetworkPackage {

// The Kernel's network state when the key is the current server's (0 while none is current); null otherwise.
Kernel::NetworkState* CurrentServerState(uint32_t serverKey);
// The network state when the key names the current session and a server is current; null otherwise.
const Kernel::NetworkState* CurrentSessionState(uint32_t sessionKey);

}  // namespace NetworkPackage

}  // namespace EngineCore
}  // namespace Nalvora
