// The script package "session": reads of the current session in the Kernel's network state, for scripts and
// plug-ins alike. A handle of another session or no current server gives 0 or ""; a bad handle reads as the key
// 0, the current session's while a server is current without one.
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
template <class Call>
const Kernel::NetworkState* SessionState(const Call& call) {
    return NetworkPackage::CurrentSessionState(call.Key(1, kAIHandleKindSession));
}

// session.getStatus ( hSession ): 0 none, 1 pending, 2 connected.
template <class Call>
int GetStatus(Call& call) {
    const Kernel::NetworkState* network = SessionState(call);
    return call.ReturnUnsigned(network != nullptr ? network->sessionStatus : 0);
}

// session.getName ( hSession ): the name the current server lists for it; "" when either is not listed.
template <class Call>
int GetName(Call& call) {
    const Kernel::NetworkState* network = SessionState(call);
    uint32_t server;
    uint32_t session;
    if (network != nullptr && network->servers.Find(network->serverId, server) &&
        network->servers.GetValueAt(server).sessions.Find(network->sessionId, session)) {
        return call.ReturnString(network->servers.GetValueAt(server).sessions.GetValueAt(session).name);
    }
    return call.ReturnString("");
}

const ScriptAPIFunction kSessionFunctions[] = {
    {"getStatus", Shared<GetStatus<ScriptCall>>, "nStatus", "hSession", "", 0},
    {"getName", Shared<GetName<ScriptCall>>, "sName", "hSession", "", 0},
    kScriptAPIFunctionEnd,
};

const ScriptAPIConstant kSessionConstants[] = {
    {"kStatusConnected", Q3VX::AIVariable::Number(2.0f), 0},
    {"kStatusPending", Q3VX::AIVariable::Number(1.0f), 0},
    {"kStatusNone", Q3VX::AIVariable::Number(0.0f), 0},
    kScriptAPIConstantEnd,
};

// The package's natives by slot of the engine function table.
const ScriptAPINative kSessionNatives[] = {
    {AISlot::kSessionGetStatus, Native<GetStatus<NativeCall>>},
    {AISlot::kSessionGetName, Native<GetName<NativeCall>>},
    kScriptAPINativeEnd,
};

}  // namespace

AIScriptAPI_Session::AIScriptAPI_Session()
    : StaticScriptAPIPackage("session", kSessionFunctions, kSessionConstants, kSessionNatives) {}

AIScriptAPI_Session& AIScriptAPI_Session::GetInstance() {
    static AIScriptAPI_Session instance;
    return instance;
}

}  // namespace EngineCore
}  // namespace Nalvora
