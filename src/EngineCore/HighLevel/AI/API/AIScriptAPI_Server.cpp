// The script package "server": reads of the current server in the Kernel's network state, and the request for
// a session, which the client's network manager carries out in its next frame. A handle of another server gives
// 0, "" or nil, and so does a bad handle while a server is current. The reads are plug-in natives too, sharing
// their script twins' bodies.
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

using NetworkPackage::CurrentServerState;

// The network state when argument 1 is the current server's handle; null otherwise.
template <class Call>
Kernel::NetworkState* ServerState(const Call& call) {
    return CurrentServerState(call.Key(1, kAIHandleKindServer));
}

// The current server's record when argument 1 is its handle and the Kernel lists it; null otherwise.
template <class Call>
const Kernel::ServerInfos* ServerRecord(const Call& call) {
    const Kernel::NetworkState* network = ServerState(call);
    uint32_t index;
    if (network == nullptr || !network->servers.Find(network->serverId, index)) return nullptr;
    return &network->servers.GetValueAt(index);
}

// The current server's session at the index of argument 2 (ascending key order); null otherwise.
template <class Call>
const Kernel::SessionInfos* SessionAt(const Call& call) {
    const Kernel::ServerInfos* server = ServerRecord(call);
    uint32_t index = 0;
    if (server == nullptr || !call.Index(2, server->sessions.GetCount(), index)) return nullptr;
    return &server->sessions.GetValueAt(index);
}

// server.getStatus ( hServer ): 0 none, 1 pending, 2 connected.
template <class Call>
int GetStatus(Call& call) {
    const Kernel::NetworkState* network = ServerState(call);
    return call.ReturnUnsigned(network != nullptr ? network->serverStatus : 0);
}

template <class Call>
int GetName(Call& call) {
    const Kernel::ServerInfos* server = ServerRecord(call);
    return server != nullptr ? call.ReturnString(server->name) : call.ReturnString("");
}

// server.getCurrentPingDelay ( hServer ), server.getAveragePingDelay ( hServer ): seconds, 0 otherwise.
template <class Call>
int GetCurrentPingDelay(Call& call) {
    const Kernel::NetworkState* network = ServerState(call);
    return call.ReturnNumber(network != nullptr ? network->pingDelay : 0.0f);
}

template <class Call>
int GetAveragePingDelay(Call& call) {
    const Kernel::NetworkState* network = ServerState(call);
    return call.ReturnNumber(network != nullptr ? network->averagePingDelay : 0.0f);
}

template <class Call>
int GetSessionCount(Call& call) {
    const Kernel::ServerInfos* server = ServerRecord(call);
    return call.ReturnUnsigned(server != nullptr ? server->sessions.GetCount() : 0);
}

// server.getSessionNameAt ( hServer, nIndex ): "" out of range, -1 included.
template <class Call>
int GetSessionNameAt(Call& call) {
    const Kernel::SessionInfos* session = SessionAt(call);
    return session != nullptr ? call.ReturnString(session->name) : call.ReturnString("");
}

template <class Call>
int GetSessionUserCountAt(Call& call) {
    const Kernel::SessionInfos* session = SessionAt(call);
    return call.ReturnUnsigned(session != nullptr ? session->userCount : 0);
}

// server.setCurrentSession ( hServer, sName ): the session of that name becomes the current one, pending,
// and joins the server's list when new; "" leaves the current session. Only with a current server.
template <class Call>
int SetCurrentSession(Call& call) {
    const char* name = call.Text(2);
    if (name == nullptr) name = "";
    Kernel::NetworkState* network = CurrentServerState(call.Key(1, kAIHandleKindServer));
    if (network == nullptr) {
        Log::Warning(kLogCategoryScripting, "You must connect to a server in order to create or connect to a session");
        return call.ReturnNothing();
    }
    const uint32_t key = name[0] != 0 ? CRC32::ComputeText(name, 0) : 0;
    network->sessionId = key;
    network->sessionStatus = 1;
    uint32_t index;
    if (key == 0 || !network->servers.Find(network->serverId, index)) return call.ReturnNothing();
    IntegerHashTable<Kernel::SessionInfos>& sessions = network->servers.GetValueAt(index).sessions;
    if (!sessions.Find(key, index) && sessions.InsertEmpty(key, index)) {
        sessions.GetValueAt(index).name = String(name);
    }
    return call.ReturnNothing();
}

// server.getCurrentSession ( hServer ): a session handle holding the current session's key; nil without one.
template <class Call>
int GetCurrentSession(Call& call) {
    const Kernel::NetworkState* network = ServerState(call);
    const uintptr_t key = network != nullptr ? network->sessionId : 0;
    return call.ReturnHandle(kAIHandleKindSession, reinterpret_cast<void*>(key));
}

// server.sendEvent ( hServer, sAIModel, sEvent, ... ): with a server handle whose key is not 0, the arguments are
// read as user.sendEvent reads them, with the same warnings; without one nothing happens. Nothing is sent either
// way: a server key is no user that a message could be addressed to (a local user whose id equals the key would
// receive it).
template <class Call>
int SendEvent(Call& call) {
    if (call.Key(1, kAIHandleKindServer) == 0) return call.ReturnNothing();
    constexpr uint32_t kMaxValues = AIMessageManager::kMaxPendingArguments;
    AIVariable values[kMaxValues];
    EventArgumentSink sink(values, kMaxValues);
    MarshalEventArguments(call.Arguments(), 4, sink, kQueuedEventWarningRules);
    return call.ReturnNothing();
}

const ScriptAPIFunction kServerFunctions[] = {
    {"getStatus", Shared<GetStatus<ScriptCall>>, "nStatus", "hServer", "", 0},
    {"getName", Shared<GetName<ScriptCall>>, "sName", "hServer", "", 0},
    {"getCurrentPingDelay", Shared<GetCurrentPingDelay<ScriptCall>>, "nDelay", "hServer", "", 0},
    {"getAveragePingDelay", Shared<GetAveragePingDelay<ScriptCall>>, "nDelay", "hServer", "", 0},
    {"getSessionCount", Shared<GetSessionCount<ScriptCall>>, "nCount", "hServer", "", 0},
    {"getSessionNameAt", Shared<GetSessionNameAt<ScriptCall>>, "sName", "hServer, nIndex", "", 0},
    {"getSessionUserCountAt", Shared<GetSessionUserCountAt<ScriptCall>>, "nCount", "hServer, nIndex", "", 0},
    {"setCurrentSession", Shared<SetCurrentSession<ScriptCall>>, "", "hServer, sName", "", 0},
    {"getCurrentSession", Shared<GetCurrentSession<ScriptCall>>, "hSession", "hServer", "", 0},
    {"sendEvent", Shared<SendEvent<ScriptCall>>, "", "hServer, sAIModel, sEvent, ...", "", 1},
    kScriptAPIFunctionEnd,
};

const ScriptAPIConstant kServerConstants[] = {
    {"kStatusConnected", Q3VX::AIVariable::Number(2.0f), 0},
    {"kStatusPending", Q3VX::AIVariable::Number(1.0f), 0},
    {"kStatusNone", Q3VX::AIVariable::Number(0.0f), 0},
    kScriptAPIConstantEnd,
};

// The package's natives by slot of the engine function table.
const ScriptAPINative kServerNatives[] = {
    {AISlot::kServerGetStatus, Native<GetStatus<NativeCall>>},
    {AISlot::kServerGetName, Native<GetName<NativeCall>>},
    {AISlot::kServerGetCurrentPingDelay, Native<GetCurrentPingDelay<NativeCall>>},
    {AISlot::kServerGetAveragePingDelay, Native<GetAveragePingDelay<NativeCall>>},
    {AISlot::kServerGetSessionCount, Native<GetSessionCount<NativeCall>>},
    {AISlot::kServerGetSessionNameAt, Native<GetSessionNameAt<NativeCall>>},
    {AISlot::kServerGetSessionUserCountAt, Native<GetSessionUserCountAt<NativeCall>>},
    {AISlot::kServerSetCurrentSession, Native<SetCurrentSession<NativeCall>>},
    {AISlot::kServerGetCurrentSession, Native<GetCurrentSession<NativeCall>>},
    {AISlot::kServerSendEvent, Native<SendEvent<NativeCall>>},
    kScriptAPINativeEnd,
};

// The object a handle holds, as the key it stands for.
uint32_t KeyOf(void* object) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(object)); }

}  // namespace

uint32_t ScriptCall::Key(int index, AIHandleKind kind) const {
    uint32_t found = 0;
    void* object = nullptr;
    return GetScriptHandleArgument(m_state, index, ScriptHandleKinds(kind), found, object) ? KeyOf(object) : 0;
}

uint32_t NativeCall::Key(int position, AIHandleKind kind) const {
    uint32_t found = 0;
    void* object = nullptr;
    return m_arguments.ReadHandle(Position(position), ScriptHandleKinds(kind), found, object) ? KeyOf(object) : 0;
}

namespace NetworkPackage {

Kernel::NetworkState* CurrentServerState(uint32_t serverKey) {
    Kernel::NetworkState* network = Kernel::GetInstance()->GetNetworkState();
    return network != nullptr && serverKey == network->serverId ? network : nullptr;
}

const Kernel::NetworkState* CurrentSessionState(uint32_t sessionKey) {
    const Kernel::NetworkState* network = Kernel::GetInstance()->GetNetworkState();
    return network != nullptr && network->serverId != 0 && sessionKey == network->sessionId ? network : nullptr;
}

}  // namespace NetworkPackage

AIScriptAPI_Server::AIScriptAPI_Server()
    : StaticScriptAPIPackage("server", kServerFunctions, kServerConstants, kServerNatives) {}

AIScriptAPI_Server& AIScriptAPI_Server::GetInstance() {
    static AIScriptAPI_Server instance;
    return instance;
}

}  // namespace EngineCore
}  // namespace Nalvora
