// The script package "network": the known servers and the choice of the current one. The scripts read and
// write the Kernel's network state; the client's network manager acts on it in its next frame.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Network.h"

#include <lua.hpp>

#include "EngineCore/External/ScriptGuard.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Base/CRC32.h"

namespace Nalvora {
namespace EngineCore {

namespace {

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

const ScriptAPIFunction kFunctions[] = {
    {"getServerCount", GuardedScriptFunction<GetServerCount>, "nCount", "", "", 0},
    {"getServerNameAt", GuardedScriptFunction<GetServerNameAt>, "sName", "nIndex", "", 0},
    {"setCurrentServer", GuardedScriptFunction<SetCurrentServer>, "", "sName", "", 0},
    kScriptAPIFunctionEnd,
};

}  // namespace

AIScriptAPI_Network::AIScriptAPI_Network() : StaticScriptAPIPackage("network", kFunctions, kScriptAPINoConstants) {}

AIScriptAPI_Network& AIScriptAPI_Network::GetInstance() {
    static AIScriptAPI_Network instance;
    return instance;
}

}  // namespace EngineCore
}  // namespace Nalvora
