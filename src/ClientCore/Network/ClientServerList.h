// The web servers the client talks to: the environment server that stores users' environments and the data
// server that receives user files, each a record of its host (address) and cookie (session text) kept by id
// (the CRC-32 of the host name).
//
// Memory contract: a member of the NetworkManager; the host table grows under tag 0 when a server is first
// asked for and keeps its storage until Clear. Main thread only.
#pragma once

#include <cstdint>

#include "EngineCore/LowLevel/Core/Text/HashTable.h"
#include "EngineCore/LowLevel/Core/Text/String.h"

namespace Nalvora {
namespace ClientCore {

using EngineCore::String;

// One server: its id (key), host or URL, port (-1: none), the cookie sent with its requests, and the name
// shown for it. A server is usable when its host is not empty.
struct ServerInfos {
    uint32_t id = 0;
    String host;
    int32_t port = -1;
    String cookie;
    String displayName;
};

class ClientServerList {
public:
    ClientServerList() : m_environmentServerID(0), m_dataServerID(0) {}

    // The record of the environment (data) server: null while its id is 0, otherwise the record of that id,
    // added empty when missing (null only when the table cannot grow).
    ServerInfos* GetCurrentServer() { return GetServer(m_environmentServerID); }
    ServerInfos* GetDataServer() { return GetServer(m_dataServerID); }

    // Server ids: 0 none (environments and user files stay on this machine).
    uint32_t GetEnvironmentServerID() const { return m_environmentServerID; }
    void SetEnvironmentServerID(uint32_t id) { m_environmentServerID = id; }
    uint32_t GetDataServerID() const { return m_dataServerID; }
    void SetDataServerID(uint32_t id) { m_dataServerID = id; }

    uint32_t GetHostCount() const { return m_webHosts.GetCount(); }
    // Both ids back to 0 and every record dropped.
    void Clear();

private:
    ServerInfos* GetServer(uint32_t id);

    EngineCore::IntegerHashTable<ServerInfos> m_webHosts;
    uint32_t m_environmentServerID;
    uint32_t m_dataServerID;
};

// True when the server exists and has an address.
inline bool IsServerUsable(const ServerInfos* server) { return server != nullptr && !server->host.IsEmpty(); }

}  // namespace ClientCore
}  // namespace Nalvora
