// The client's network services: its client type, socket time-out and proxy settings, the session it
// reports to, and (as the networking subsystem fills it in) the HTTP and KXBIN connection managers.
//
// Memory contract: one instance, made by ClientEngine::Init (Memory::Alloc, tag 0) and destroyed by the
// client engine after the client session. Initialize makes the KXBIN and HTTP connection managers
// (kMemoryTagNetwork), destroyed with this manager; before it their accessors answer null, which every caller
// tests. The server list is a member. Main thread only.
#pragma once

#include <cstdint>

#include "ClientCore/Network/ClientServerList.h"
#include "EngineCore/LowLevel/Core/Text/String.h"

namespace Nalvora {
namespace EngineCore {
class Kernel;
}
namespace ClientCore {

using EngineCore::String;

class ClientSession;
class HTTPConnectionManager;
class KXBINConnectionManager;

class NetworkManager {
public:
    // Seconds a socket waits before it gives up, until the configuration or game option 56 changes it.
    static constexpr uint32_t kDefaultSocketTimeout = 5;

    NetworkManager();
    ~NetworkManager();
    NetworkManager(const NetworkManager&) = delete;
    NetworkManager& operator=(const NetworkManager&) = delete;

    // Links the manager to the Kernel and the session, makes the KXBIN connection manager (frame magic
    // "KMN3") and takes the system's proxy when it offers one. False only when memory runs out.
    bool Initialize(EngineCore::Kernel* kernel, ClientSession* session);
    // Clears the Kernel's network state and closes every KXBIN connection; the manager is active again when
    // the flag is clear.
    void ResetNetworkState(bool flag);
    // The per-frame network step.
    void Update();
    // Brings the server list in step with the Kernel's network state: when the Kernel's environment URL
    // names another server than the list's environment server, that server (and the data server while none
    // is set) becomes the URL's, with the URL as its address and no cookie.
    void UpdateKernelServerInfos();

    // --- Links and settings ---
    void SetClientSession(ClientSession* session) { m_session = session; }
    ClientSession* GetClientSession() const { return m_session; }
    EngineCore::Kernel* GetKernel() const { return m_kernel; }
    void SetClientType(int32_t type) { m_clientType = type; }
    int32_t GetClientType() const { return m_clientType; }
    void SetSocketTimeout(uint32_t seconds) { m_socketTimeout = seconds; }
    uint32_t GetSocketTimeout() const { return m_socketTimeout; }
    bool IsActive() const { return m_active; }
    const String& GetProxyHost() const { return m_proxyHost; }
    int32_t GetProxyPort() const { return m_proxyPort; }

    ClientServerList& GetClientServerList() { return m_servers; }

    // --- Connection managers (null until Initialize makes them) ---
    HTTPConnectionManager* GetHTTPConnectionManager() const { return m_http; }
    KXBINConnectionManager* GetKXBINConnectionManager() const { return m_kxbin; }

private:
    EngineCore::Kernel* m_kernel;
    ClientSession* m_session;
    HTTPConnectionManager* m_http;
    KXBINConnectionManager* m_kxbin;
    ClientServerList m_servers;
    String m_proxyHost;
    int32_t m_proxyPort;
    int32_t m_clientType;
    uint32_t m_socketTimeout;
    bool m_active;
};

}  // namespace ClientCore
}  // namespace Nalvora
