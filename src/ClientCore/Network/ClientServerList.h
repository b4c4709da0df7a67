// What the client knows about servers: the KXBIN game servers (found, created or configured), the web hosts
// it talks to with their cookies, the three configured web servers (environment, authentication, data) and
// the status of the network, of the current server and of the current session. Every id is the CRC-32 of a
// text: a web host's name, a game server's name, a session's name.
//
// Memory contract: a member of the NetworkManager; the tables grow under tag 0 and keep their storage until
// Clear. Main thread only (the KXBIN socket thread hands found servers to the main thread's update).
#pragma once

#include <atomic>
#include <cstdint>

#include "EngineCore/LowLevel/Core/Text/HashTable.h"
#include "EngineCore/LowLevel/Core/Text/String.h"

namespace Nalvora {
namespace ClientCore {

using EngineCore::String;

// Status values shared with the Kernel's network state and the scripts.
enum : uint32_t {
    kNetworkStatusNone = 0,
    kNetworkStatusPending = 1,
    kNetworkStatusAuthenticated = 2,
    kNetworkStatusSearchFinished = 3,
    // Server and session status.
    kConnectionStatusNone = 0,
    kConnectionStatusPending = 1,
    kConnectionStatusConnected = 2,
};

// The KXBIN port of a server named without one.
constexpr int32_t kDefaultServerPort = 5354;

struct SessionInfos {
    String name;
    uint32_t userCount = 0;
};

// One server: its id (key), host or URL, KXBIN port (-1: none), the cookie sent with a web host's requests
// (a game server's session name), the name the scripts see, a game server's sessions and ping delays.
struct ServerInfos {
    uint32_t id = 0;
    String host;
    int32_t port = -1;
    String cookie;
    String displayName;
    EngineCore::IntegerHashTable<SessionInfos> sessions;
    float pingDelay = 0.0f;
    float averagePingDelay = 0.0f;
};

typedef EngineCore::IntegerHashTable<ServerInfos> ServerTable;

class ClientServerList {
public:
    ClientServerList() = default;
    ClientServerList(const ClientServerList&) = delete;
    ClientServerList& operator=(const ClientServerList&) = delete;

    // The web-host record of the environment (authentication, data) server: null while its id is 0,
    // otherwise the record of that id, added empty when missing (null only when the table cannot grow).
    ServerInfos* GetCurrentServer() { return GetWebHost(environmentServerId); }
    ServerInfos* GetAuthenticationServer() { return GetWebHost(authenticationServerId); }
    ServerInfos* GetDataServer() { return GetWebHost(dataServerId); }

    // The web host of that name (or id), or null.
    ServerInfos* FindHost(const String& host);
    ServerInfos* FindHostById(uint32_t id);
    // The record of the host with the cookie, added when missing. A host's cookie stays its own: a new host
    // with an empty cookie starts with an empty jar, whatever its neighbours in the domain hold.
    ServerInfos* AddHost(const String& host, const String& cookie);
    uint32_t GetHostCount() const { return webHosts.GetCount(); }
    ServerInfos& GetHostAt(uint32_t index) { return webHosts.GetValueAt(index); }

    // The game server of the id, added empty (with its id) when missing; null only when the table cannot
    // grow.
    ServerInfos* GetOrAddGameServer(uint32_t id);

    // Server ids (0: none; environments and user files then stay on this machine).
    uint32_t GetEnvironmentServerID() const { return environmentServerId; }
    void SetEnvironmentServerID(uint32_t id) { environmentServerId = id; }
    uint32_t GetDataServerID() const { return dataServerId; }
    void SetDataServerID(uint32_t id) { dataServerId = id; }

    // Statuses and ids back to 0 (the current session id too when asked) and both tables emptied.
    void Clear(bool clearSession = true);

    ServerTable gameServers;
    ServerTable webHosts;
    uint32_t environmentServerId = 0;
    uint32_t authenticationServerId = 0;
    uint32_t dataServerId = 0;
    // Written by the main thread and by the KXBIN socket thread (a search's end, a connection's end).
    std::atomic<uint32_t> networkStatus{kNetworkStatusNone};
    std::atomic<uint32_t> currentServerId{0};
    std::atomic<uint32_t> serverStatus{kConnectionStatusNone};
    std::atomic<uint32_t> currentSessionId{0};
    std::atomic<uint32_t> sessionStatus{kConnectionStatusNone};

private:
    ServerInfos* GetWebHost(uint32_t id);
};

// True when the server exists and has an address.
inline bool IsServerUsable(const ServerInfos* server) { return server != nullptr && !server->host.IsEmpty(); }

// The id of a text: its CRC-32, 0 for the empty text.
uint32_t MakeServerID(const String& text);

}  // namespace ClientCore
}  // namespace Nalvora
