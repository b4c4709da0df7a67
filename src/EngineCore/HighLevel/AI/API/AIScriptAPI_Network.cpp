// The script package "network": log-in, the search for servers, a server of this player's own, the known
// servers and the choice of the current one. The scripts read and write the Kernel's network state; the
// requests go to the networking callbacks the client installed in the Kernel, and the client's network
// manager acts on the state in its next frame. No function touches a socket. Plug-ins reach the same bodies
// through their natives.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Network.h"

#include <lua.hpp>

#include "EngineCore/External/ScriptGuard.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Server.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Base/CRC32.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Math/MathUtils.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// A string argument's text; "" for a missing one and for what is neither a string nor a number.
template <class Call>
const char* TextArgument(const Call& call, int index) {
    const char* text = call.Text(index);
    return text != nullptr ? text : "";
}

// The port of argument 1 truncated toward zero, as its low 16 bits: true when it lies in -1..65535. Two of them
// are requests of their own to the client: 0 stops its network thread and closes the local server or ends the
// search, 0xFFFF (-1) closes the local server. Any other number is refused with a warning naming it, since its
// low 16 bits would name an unrelated port (70000 would open 4464).
template <class Call>
bool PortArgument(const Call& call, uint16_t& port) {
    const int32_t number = static_cast<int32_t>(SaturatingTruncate(call.Number(1), INT32_MIN, INT32_MAX));
    if (number < -1 || number > 0xFFFF) {
        Log::WarningF(kLogCategoryScripting, "Port %d refused: a port lies in -1..65535", static_cast<int>(number));
        return false;
    }
    port = static_cast<uint16_t>(number);
    return true;
}

// network.authenticate ( sURL, sLogin, sPassword ): the three go to the client's log-in callback only; the
// password is neither logged nor kept here.
template <class Call>
int Authenticate(Call& call) {
    Kernel::GetInstance()->Authenticate(String(TextArgument(call, 1)), String(TextArgument(call, 2)),
                                        String(TextArgument(call, 3)));
    return call.ReturnNothing();
}

// network.disconnect ( ): status none, and the client leaves its server.
template <class Call>
int Disconnect(Call& call) {
    Kernel::GetInstance()->DisconnectFromServer();
    return call.ReturnNothing();
}

// network.getStatus ( ): 0 none, 1 pending, 2 authenticated, 3 search finished.
template <class Call>
int GetStatus(Call& call) {
    const Kernel::NetworkState* network = Kernel::GetInstance()->GetNetworkState();
    return call.ReturnNumber(network != nullptr ? static_cast<float>(network->status) : 0.0f);
}

// network.getServerCount ( ): the servers the Kernel knows.
template <class Call>
int GetServerCount(Call& call) {
    const Kernel::NetworkState* network = Kernel::GetInstance()->GetNetworkState();
    return call.ReturnUnsigned(network != nullptr ? network->servers.GetCount() : 0);
}

// network.getServerNameAt ( nIndex ): "" out of range, -1 included.
template <class Call>
int GetServerNameAt(Call& call) {
    const Kernel::NetworkState* network = Kernel::GetInstance()->GetNetworkState();
    uint32_t index = 0;
    if (network != nullptr && call.Index(1, network->servers.GetCount(), index)) {
        return call.ReturnString(network->servers.GetValueAt(index).name);
    }
    return call.ReturnString("");
}

// network.setCurrentServer ( sName ): the server of that name becomes the current one, pending; a name the
// Kernel does not know is added (the client then finds it unknown and drops the request); "" leaves.
template <class Call>
int SetCurrentServer(Call& call) {
    Kernel::NetworkState* network = Kernel::GetInstance()->GetNetworkState();
    if (network == nullptr) return call.ReturnNothing();
    const char* name = TextArgument(call, 1);
    const uint32_t key = name[0] != 0 ? CRC32::ComputeText(name, 0) : 0;
    network->serverId = key;
    uint32_t index;
    if (key != 0 && !network->servers.Find(key, index) && network->servers.InsertEmpty(key, index)) {
        network->servers.GetValueAt(index).name = String(name);
    }
    network->serverStatus = 1;
    return call.ReturnNothing();
}

// network.getCurrentServer ( ): a server handle holding the current server's key; nil without one.
template <class Call>
int GetCurrentServer(Call& call) {
    const Kernel::NetworkState* network = Kernel::GetInstance()->GetNetworkState();
    const uintptr_t key = network != nullptr ? network->serverId : 0;
    return call.ReturnHandle(kAIHandleKindServer, reinterpret_cast<void*>(key));
}

// network.createServer ( nPort ): no current server connection first, then the client is asked to serve on the
// port (without the client's callback the Kernel's warning, the server status reset all the same).
template <class Call>
int CreateServer(Call& call) {
    uint16_t port = 0;
    if (!PortArgument(call, port)) return call.ReturnNothing();
    Kernel* kernel = Kernel::GetInstance();
    if (Kernel::NetworkState* network = kernel->GetNetworkState()) network->serverStatus = 0;
    kernel->CreateServer(port);
    return call.ReturnNothing();
}

// network.searchForServers ( nPort ): the client looks for servers on the port; no status changes here.
template <class Call>
int SearchForServers(Call& call) {
    uint16_t port = 0;
    if (PortArgument(call, port)) Kernel::GetInstance()->SearchForServers(port);
    return call.ReturnNothing();
}

const ScriptAPIFunction kNetworkFunctions[] = {
    {"authenticate", Shared<Authenticate<ScriptCall>>, "", "sURL, sLogin, sPassword", "", 0},
    {"disconnect", Shared<Disconnect<ScriptCall>>, "", "", "", 0},
    {"getStatus", Shared<GetStatus<ScriptCall>>, "nStatus", "", "", 0},
    {"getServerCount", Shared<GetServerCount<ScriptCall>>, "nCount", "", "", 0},
    {"getServerNameAt", Shared<GetServerNameAt<ScriptCall>>, "sName", "nIndex", "", 0},
    {"setCurrentServer", Shared<SetCurrentServer<ScriptCall>>, "", "sName", "", 0},
    {"getCurrentServer", Shared<GetCurrentServer<ScriptCall>>, "hServer", "", "", 0},
    {"createServer", Shared<CreateServer<ScriptCall>>, "", "nPort", "", 0},
    {"searchForServers", Shared<SearchForServers<ScriptCall>>, "", "nPort", "", 0},
    kScriptAPIFunctionEnd,
};

// The network status values (kStatusNone is 0 here, unlike user.kStatusNone), and the default port.
const ScriptAPIConstant kNetworkConstants[] = {
    {"kStatusAuthenticated", Q3VX::AIVariable::Number(2.0f), 0},
    {"kStatusPending", Q3VX::AIVariable::Number(1.0f), 0},
    {"kStatusNone", Q3VX::AIVariable::Number(0.0f), 0},
    {"kStatusSearchFinished", Q3VX::AIVariable::Number(3.0f), 0},
    {"kDefaultServerPort", Q3VX::AIVariable::Number(5354.0f), 0},
    {"kBluetoothServerPort", Q3VX::AIVariable::Number(0.0f), 0},
    kScriptAPIConstantEnd,
};

// The package's natives by slot of the engine function table.
const ScriptAPINative kNetworkNatives[] = {
    {AISlot::kNetworkAuthenticate, Native<Authenticate<NativeCall>>},
    {AISlot::kNetworkDisconnect, Native<Disconnect<NativeCall>>},
    {AISlot::kNetworkGetStatus, Native<GetStatus<NativeCall>>},
    {AISlot::kNetworkGetServerCount, Native<GetServerCount<NativeCall>>},
    {AISlot::kNetworkGetServerNameAt, Native<GetServerNameAt<NativeCall>>},
    {AISlot::kNetworkSetCurrentServer, Native<SetCurrentServer<NativeCall>>},
    {AISlot::kNetworkGetCurrentServer, Native<GetCurrentServer<NativeCall>>},
    {AISlot::kNetworkCreateServer, Native<CreateServer<NativeCall>>},
    {AISlot::kNetworkSearchForServers, Native<SearchForServers<NativeCall>>},
    kScriptAPINativeEnd,
};

}  // namespace

AIScriptAPI_Network::AIScriptAPI_Network()
    : StaticScriptAPIPackage("network", kNetworkFunctions, kNetworkConstants, kNetworkNatives) {}

AIScriptAPI_Network& AIScriptAPI_Network::GetInstance() {
    static AIScriptAPI_Network instance;
    return instance;
}

}  // namespace EngineCore
}  // namespace Nalvora
