// The script package "network": log-in, the search for servers, a server of this player's own, the known
// servers and the choice of the current one. The scripts read and write the Kernel's network state; the
// requests go to the networking callbacks the client installed in the Kernel, and the client's network
// manager acts on the state in its next frame. No function touches a socket.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Network.h"

#include <lua.hpp>

#include "EngineCore/External/ScriptGuard.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Base/CRC32.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// A string argument as a String; a missing one is empty.
String StringArgument(lua_State* state, int index) {
    const char* text = ReadScriptString(state, index);
    return String(text != nullptr ? text : "");
}

// A port argument: the number truncated to an integer, its low 16 bits.
uint16_t PortArgument(lua_State* state, int index) {
    return static_cast<uint16_t>(static_cast<uint32_t>(ReadScriptInteger(state, index)) & 0xFFFFu);
}

// network.authenticate ( sURL, sLogin, sPassword ): the three go to the client's log-in callback only; the
// password is neither logged nor kept here.
int Authenticate(lua_State* state) {
    Kernel::GetInstance()->Authenticate(StringArgument(state, 1), StringArgument(state, 2), StringArgument(state, 3));
    return 0;
}

// network.disconnect ( ): status none, and the client leaves its server.
int Disconnect(lua_State*) {
    Kernel::GetInstance()->DisconnectFromServer();
    return 0;
}

// network.getStatus ( ): 0 none, 1 pending, 2 authenticated, 3 search finished.
int GetStatus(lua_State* state) {
    const Kernel::NetworkState* network = Kernel::GetInstance()->GetNetworkState();
    lua_pushnumber(state, network != nullptr ? network->status : 0);
    return 1;
}

// network.getServerCount ( ): the servers the Kernel knows.
int GetServerCount(lua_State* state) {
    const Kernel::NetworkState* network = Kernel::GetInstance()->GetNetworkState();
    lua_pushnumber(state, network != nullptr ? network->servers.GetCount() : 0);
    return 1;
}

// network.getServerNameAt ( nIndex ): "" out of range, -1 included.
int GetServerNameAt(lua_State* state) {
    const Kernel::NetworkState* network = Kernel::GetInstance()->GetNetworkState();
    uint32_t index = 0;
    if (network != nullptr && ReadScriptIndex(state, 1, network->servers.GetCount(), index)) {
        PushScriptString(state, network->servers.GetValueAt(index).name);
    } else {
        lua_pushstring(state, "");
    }
    return 1;
}

// network.setCurrentServer ( sName ): the server of that name becomes the current one, pending; a name the
// Kernel does not know is added (the client then finds it unknown and drops the request); "" leaves.
int SetCurrentServer(lua_State* state) {
    Kernel::NetworkState* network = Kernel::GetInstance()->GetNetworkState();
    if (network == nullptr) return 0;
    const char* name = ReadScriptString(state, 1);
    if (name == nullptr) name = "";
    const uint32_t key = name[0] != 0 ? CRC32::ComputeText(name, 0) : 0;
    network->serverId = key;
    uint32_t index;
    if (key != 0 && !network->servers.Find(key, index) && network->servers.InsertEmpty(key, index)) {
        network->servers.GetValueAt(index).name = String(name);
    }
    network->serverStatus = 1;
    return 0;
}

// network.getCurrentServer ( ): a server handle holding the current server's key; nil without one.
int GetCurrentServer(lua_State* state) {
    const Kernel::NetworkState* network = Kernel::GetInstance()->GetNetworkState();
    const uintptr_t key = network != nullptr ? network->serverId : 0;
    PushScriptHandle(state, kAIHandleKindServer, reinterpret_cast<void*>(key));
    return 1;
}

// network.createServer ( nPort ): no current server connection, then the client is asked to serve on the port.
int CreateServer(lua_State* state) {
    Kernel* kernel = Kernel::GetInstance();
    Kernel::NetworkState* network = kernel->GetNetworkState();
    if (network != nullptr) network->serverStatus = 0;
    kernel->CreateServer(PortArgument(state, 1));
    return 0;
}

// network.searchForServers ( nPort ): the client looks for servers on the port; no status changes here.
int SearchForServers(lua_State* state) {
    Kernel::GetInstance()->SearchForServers(PortArgument(state, 1));
    return 0;
}

const ScriptAPIFunction kFunctions[] = {
    {"authenticate", GuardedScriptFunction<Authenticate>, "", "sURL, sLogin, sPassword", "", 0},
    {"disconnect", GuardedScriptFunction<Disconnect>, "", "", "", 0},
    {"getStatus", GuardedScriptFunction<GetStatus>, "nStatus", "", "", 0},
    {"getServerCount", GuardedScriptFunction<GetServerCount>, "nCount", "", "", 0},
    {"getServerNameAt", GuardedScriptFunction<GetServerNameAt>, "sName", "nIndex", "", 0},
    {"setCurrentServer", GuardedScriptFunction<SetCurrentServer>, "", "sName", "", 0},
    {"getCurrentServer", GuardedScriptFunction<GetCurrentServer>, "hServer", "", "", 0},
    {"createServer", GuardedScriptFunction<CreateServer>, "", "nPort", "", 0},
    {"searchForServers", GuardedScriptFunction<SearchForServers>, "", "nPort", "", 0},
    kScriptAPIFunctionEnd,
};

// The network status values (kStatusNone is 0 here, unlike user.kStatusNone), and the default port.
const ScriptAPIConstant kConstants[] = {
    {"kStatusAuthenticated", Q3VX::AIVariable::Number(2.0f), 0},
    {"kStatusPending", Q3VX::AIVariable::Number(1.0f), 0},
    {"kStatusNone", Q3VX::AIVariable::Number(0.0f), 0},
    {"kStatusSearchFinished", Q3VX::AIVariable::Number(3.0f), 0},
    {"kDefaultServerPort", Q3VX::AIVariable::Number(5354.0f), 0},
    {"kBluetoothServerPort", Q3VX::AIVariable::Number(0.0f), 0},
    kScriptAPIConstantEnd,
};

}  // namespace

AIScriptAPI_Network::AIScriptAPI_Network() : StaticScriptAPIPackage("network", kFunctions, kConstants) {}

AIScriptAPI_Network& AIScriptAPI_Network::GetInstance() {
    static AIScriptAPI_Network instance;
    return instance;
}

}  // namespace EngineCore
}  // namespace Nalvora
