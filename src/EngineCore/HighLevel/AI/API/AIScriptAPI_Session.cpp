// The script package "session": reads of the current session in the Kernel's network state. A handle of
// another session, or no current server, gives 0 or "".
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Session.h"

#include <lua.hpp>

#include "EngineCore/External/ScriptGuard.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Server.h"
#include "EngineCore/Kernel/Kernel.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// The network state when argument 1 is the current session's handle and a server is current; null otherwise.
const Kernel::NetworkState* CurrentSessionState(lua_State* state) {
    const Kernel::NetworkState* network = Kernel::GetInstance()->GetNetworkState();
    if (network == nullptr || network->serverId == 0 ||
        ScriptNetworkKeyArgument(state, 1, kAIHandleKindSession) != network->sessionId) {
        return nullptr;
    }
    return network;
}

// session.getStatus ( hSession ): 0 none, 1 pending, 2 connected.
int GetStatus(lua_State* state) {
    const Kernel::NetworkState* network = CurrentSessionState(state);
    lua_pushnumber(state, network != nullptr ? network->sessionStatus : 0);
    return 1;
}

// session.getName ( hSession ): the name the current server lists for it; "" when either is not listed.
int GetName(lua_State* state) {
    const Kernel::NetworkState* network = CurrentSessionState(state);
    uint32_t server;
    uint32_t session;
    if (network != nullptr && network->servers.Find(network->serverId, server) &&
        network->servers.GetValueAt(server).sessions.Find(network->sessionId, session)) {
        PushScriptString(state, network->servers.GetValueAt(server).sessions.GetValueAt(session).name);
    } else {
        lua_pushstring(state, "");
    }
    return 1;
}

const ScriptAPIFunction kFunctions[] = {
    {"getStatus", GuardedScriptFunction<GetStatus>, "nStatus", "hSession", "", 0},
    {"getName", GuardedScriptFunction<GetName>, "sName", "hSession", "", 0},
    kScriptAPIFunctionEnd,
};

const ScriptAPIConstant kConstants[] = {
    {"kStatusConnected", Q3VX::AIVariable::Number(2.0f), 0},
    {"kStatusPending", Q3VX::AIVariable::Number(1.0f), 0},
    {"kStatusNone", Q3VX::AIVariable::Number(0.0f), 0},
    kScriptAPIConstantEnd,
};

}  // namespace

AIScriptAPI_Session::AIScriptAPI_Session() : StaticScriptAPIPackage("session", kFunctions, kConstants) {}

AIScriptAPI_Session& AIScriptAPI_Session::GetInstance() {
    static AIScriptAPI_Session instance;
    return instance;
}

}  // namespace EngineCore
}  // namespace Nalvora
