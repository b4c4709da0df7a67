// The script package "server": reads of the current server in the Kernel's network state, and the request for
// a session, which the client's network manager carries out in its next frame. A handle of another server
// gives 0, "" or nil.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Server.h"

#include "EngineCore/External/ScriptGuard.h"
#include "EngineCore/HighLevel/AI/AIMessageManager.h"
#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_EventArguments.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Base/CRC32.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// The network state when argument 1 is the current server's handle; null otherwise.
Kernel::NetworkState* CurrentServerState(lua_State* state) {
    Kernel::NetworkState* network = Kernel::GetInstance()->GetNetworkState();
    if (network == nullptr || ScriptNetworkKeyArgument(state, 1, kAIHandleKindServer) != network->serverId) {
        return nullptr;
    }
    return network;
}

// The current server's record when argument 1 is its handle and the Kernel lists it; null otherwise.
Kernel::ServerInfos* CurrentServerRecord(lua_State* state) {
    Kernel::NetworkState* network = CurrentServerState(state);
    uint32_t index;
    if (network == nullptr || !network->servers.Find(network->serverId, index)) return nullptr;
    return &network->servers.GetValueAt(index);
}

// The current server's session at the index of argument 2 (ascending key order); null otherwise.
const Kernel::SessionInfos* SessionAtArgument(lua_State* state) {
    const Kernel::ServerInfos* server = CurrentServerRecord(state);
    uint32_t index = 0;
    if (server == nullptr || !ReadScriptIndex(state, 2, server->sessions.GetCount(), index)) return nullptr;
    return &server->sessions.GetValueAt(index);
}

// server.getStatus ( hServer ): 0 none, 1 pending, 2 connected.
int GetStatus(lua_State* state) {
    const Kernel::NetworkState* network = CurrentServerState(state);
    lua_pushnumber(state, network != nullptr ? network->serverStatus : 0);
    return 1;
}

int GetName(lua_State* state) {
    const Kernel::ServerInfos* server = CurrentServerRecord(state);
    if (server != nullptr) {
        PushScriptString(state, server->name);
    } else {
        lua_pushstring(state, "");
    }
    return 1;
}

// server.getCurrentPingDelay ( hServer ), server.getAveragePingDelay ( hServer ): seconds, 0 otherwise.
int GetCurrentPingDelay(lua_State* state) {
    const Kernel::NetworkState* network = CurrentServerState(state);
    lua_pushnumber(state, network != nullptr ? network->pingDelay : 0.0f);
    return 1;
}

int GetAveragePingDelay(lua_State* state) {
    const Kernel::NetworkState* network = CurrentServerState(state);
    lua_pushnumber(state, network != nullptr ? network->averagePingDelay : 0.0f);
    return 1;
}

int GetSessionCount(lua_State* state) {
    const Kernel::ServerInfos* server = CurrentServerRecord(state);
    lua_pushnumber(state, server != nullptr ? server->sessions.GetCount() : 0);
    return 1;
}

// server.getSessionNameAt ( hServer, nIndex ): "" out of range, -1 included.
int GetSessionNameAt(lua_State* state) {
    const Kernel::SessionInfos* session = SessionAtArgument(state);
    if (session != nullptr) {
        PushScriptString(state, session->name);
    } else {
        lua_pushstring(state, "");
    }
    return 1;
}

int GetSessionUserCountAt(lua_State* state) {
    const Kernel::SessionInfos* session = SessionAtArgument(state);
    lua_pushnumber(state, session != nullptr ? session->userCount : 0);
    return 1;
}

// server.setCurrentSession ( hServer, sName ): the session of that name becomes the current one, pending,
// and joins the server's list when new; "" leaves the current session. Only with a current server.
int SetCurrentSession(lua_State* state) {
    const char* name = ReadScriptString(state, 2);
    if (name == nullptr) name = "";
    // No current server: the unresolved handle would match the key 0, but there is no server to join on.
    Kernel::NetworkState* network = CurrentServerState(state);
    if (network == nullptr || network->serverId == 0) {
        Log::Warning(kLogCategoryScripting, "You must connect to a server in order to create or connect to a session");
        return 0;
    }
    const uint32_t key = name[0] != 0 ? CRC32::ComputeText(name, 0) : 0;
    network->sessionId = key;
    network->sessionStatus = 1;
    uint32_t index;
    if (key == 0 || !network->servers.Find(network->serverId, index)) return 0;
    IntegerHashTable<Kernel::SessionInfos>& sessions = network->servers.GetValueAt(index).sessions;
    if (!sessions.Find(key, index) && sessions.InsertEmpty(key, index)) {
        sessions.GetValueAt(index).name = String(name);
    }
    return 0;
}

// server.getCurrentSession ( hServer ): a session handle holding the current session's key; nil without one.
int GetCurrentSession(lua_State* state) {
    const Kernel::NetworkState* network = CurrentServerState(state);
    const uintptr_t key = network != nullptr ? network->sessionId : 0;
    PushScriptHandle(state, kAIHandleKindSession, reinterpret_cast<void*>(key));
    return 1;
}

// server.sendEvent ( hServer, sAIModel, sEvent, ... ): the arguments are read as user.sendEvent reads them,
// with the same warnings, and nothing is sent: a server key is no user that a message could be addressed to.
int SendEvent(lua_State* state) {
    constexpr uint32_t kMaxValues = AIMessageManager::kMaxPendingArguments;
    AIVariable values[kMaxValues];
    EventArgumentSink sink(values, kMaxValues);
    MarshalEventArguments(LuaEventArguments(state), 4, sink, kQueuedEventWarningRules);
    return 0;
}

const ScriptAPIFunction kFunctions[] = {
    {"getStatus", GuardedScriptFunction<GetStatus>, "nStatus", "hServer", "", 0},
    {"getName", GuardedScriptFunction<GetName>, "sName", "hServer", "", 0},
    {"getCurrentPingDelay", GuardedScriptFunction<GetCurrentPingDelay>, "nDelay", "hServer", "", 0},
    {"getAveragePingDelay", GuardedScriptFunction<GetAveragePingDelay>, "nDelay", "hServer", "", 0},
    {"getSessionCount", GuardedScriptFunction<GetSessionCount>, "nCount", "hServer", "", 0},
    {"getSessionNameAt", GuardedScriptFunction<GetSessionNameAt>, "sName", "hServer, nIndex", "", 0},
    {"getSessionUserCountAt", GuardedScriptFunction<GetSessionUserCountAt>, "nCount", "hServer, nIndex", "", 0},
    {"setCurrentSession", GuardedScriptFunction<SetCurrentSession>, "", "hServer, sName", "", 0},
    {"getCurrentSession", GuardedScriptFunction<GetCurrentSession>, "hSession", "hServer", "", 0},
    {"sendEvent", GuardedScriptFunction<SendEvent>, "", "hServer, sAIModel, sEvent, ...", "", 1},
    kScriptAPIFunctionEnd,
};

const ScriptAPIConstant kConstants[] = {
    {"kStatusConnected", Q3VX::AIVariable::Number(2.0f), 0},
    {"kStatusPending", Q3VX::AIVariable::Number(1.0f), 0},
    {"kStatusNone", Q3VX::AIVariable::Number(0.0f), 0},
    kScriptAPIConstantEnd,
};

}  // namespace

uint32_t ScriptNetworkKeyArgument(lua_State* state, int index, AIHandleKind kind) {
    uint32_t found = 0;
    void* object = nullptr;
    if (!GetScriptHandleArgument(state, index, ScriptHandleKinds(kind), found, object)) return 0;
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(object));
}

AIScriptAPI_Server::AIScriptAPI_Server() : StaticScriptAPIPackage("server", kFunctions, kConstants) {}

AIScriptAPI_Server& AIScriptAPI_Server::GetInstance() {
    static AIScriptAPI_Server instance;
    return instance;
}

}  // namespace EngineCore
}  // namespace Nalvora
