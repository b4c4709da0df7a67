// The client's network front: it owns the HTTP client, the KXBIN connection manager and the table of known
// servers; keeps the settings every connection reads (proxy, socket time-out, referring page, cookie switch,
// connection-failure callback); answers the scripts' five network requests made through the Kernel (open a
// URL, create a server, search for servers, log in, disconnect); and runs the per-frame network step. It also
// offers the URL and host-name functions the HTTP and KXBIN code share.
//
// Memory contract: one instance, made by ClientEngine::Init (Memory::New, kMemoryTagNetwork) and destroyed by the
// client engine after the client session. Initialize makes the KXBIN and HTTP connection managers
// (kMemoryTagNetwork), destroyed with this manager, which waits at most a second for each one's thread (one still
// running then is left to end alone with its manager, never freed); before Initialize their accessors answer
// null, which every caller tests. The server list is a member. Main thread only; the connection threads read the settings and write
// the pending warning.
#pragma once

#include <cstdint>

#include "ClientCore/Network/ClientServerList.h"
#include "EngineCore/LowLevel/Core/Base/Thread.h"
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

// Splits a URL into its host, port (the one written after the host, else 443 for "https", else 80) and
// whether it is secure ("https" at its start, in any case). Answers true when the URL has no path after its
// host (the caller then appends '/').
bool ParseURL(const String& url, String& host, int32_t& port, bool& secure);
// The scheme the URL starts with ("http" of "http://h/"): a letter, then letters, digits, '+', '-' or '.', up to
// the first ':'; empty when the text starts with no scheme.
String GetURLScheme(const String& url);
// The URL a reference names, read against a base URL as RFC 3986 (section 5.2) resolves it: a reference with
// a scheme stands alone, "//host" keeps the base's scheme, "/path" its host, a relative path is merged with
// the base's path up to its last '/', a query alone replaces the base's query; "." and ".." segments are
// removed and the fragment is the reference's. A URL with a host and no path gets the path "/".
String ResolveURL(const String& reference, const String& base);
// The machine's host name, or "127.0.0.1" when it has none.
String GetLocalHostName();
// A TCP socket listening on every local address at the port (address reuse on, backlog 1024), or -1 after
// a warning (category 116) naming the step that failed; port 0 is refused as an invalid port.
int32_t OpenListeningSocket(uint16_t port);

class NetworkManager {
public:
    // Seconds a socket waits before it gives up, until the client option 56 changes it.
    static constexpr uint32_t kDefaultSocketTimeout = 5;
    static constexpr int32_t kDefaultProxyPort = 1080;

    // Asked when a connection attempt fails: true to let it try again.
    typedef bool (*ConnectionFailureCallback)(void* userData);

    NetworkManager();
    ~NetworkManager();
    NetworkManager(const NetworkManager&) = delete;
    NetworkManager& operator=(const NetworkManager&) = delete;

    // Links the manager to the Kernel and the session, makes the HTTP client and the KXBIN connection manager
    // (frame magic "KMN3", or "KMS3" for a Kernel started in mode 0), takes the system's proxy when it offers
    // one and registers the five network requests with the Kernel. A part that memory cannot hold stays null
    // and what needs it does nothing. True.
    bool Initialize(EngineCore::Kernel* kernel, ClientSession* session);
    // Leaves the network: every status, id and table of both sides back to none, every HTTP request dropped
    // and the KXBIN connections closed. The HTTP client treats running requests as timed out unless asked to
    // keep them.
    void ResetNetworkState(bool keepRequests);
    // The per-frame network step.
    void Update();
    // Keeps the server list and the Kernel's network state in step and carries the scripts' server and
    // session requests to the KXBIN connection manager.
    void UpdateKernelServerInfos();

    // --- The Kernel's network requests (user data: the manager) ---
    static void OnOpenURL(const String& url, const String& target, void* userData);
    static void OnCreateServer(uint16_t port, void* userData);
    static void OnSearchForServers(uint16_t port, void* userData);
    // Posts the log-in to the URL (or the known authentication server) over https only, the answer going to
    // the network configuration handler. A plain http target is refused with a warning and status 0.
    static void OnAuthenticate(const String& url, const String& login, const String& password, void* userData);
    static void OnDisconnect(void* userData);

    // --- URLs ---
    // The first http page location names the source page (up to its last '/'), which becomes the referer;
    // later ones are ignored. ForceSourcePage replaces it whatever it was.
    void SetSourcePage(const String& url);
    void ForceSourcePage(const String& url);
    // The URL resolved against the base (ResolveURL), or against the source page when the base is empty; the
    // URL as it is when both are empty.
    String MakeAbsoluteURL(const String& url, const String& base) const;
    // "host[:port]" into host and port (5354 without ':', 0 without digits after it).
    static void BuildHostName(const String& name, String& host, int32_t& port);

    // --- Links and settings ---
    void SetClientSession(ClientSession* session) { m_session = session; }
    ClientSession* GetClientSession() const { return m_session; }
    EngineCore::Kernel* GetKernel() const { return m_kernel; }
    // The client type; not 0 makes HTTP requests carry the per-host cookies.
    void SetClientType(int32_t type) { m_cookiesEnabled = type; }
    int32_t GetClientType() const { return m_cookiesEnabled; }
    bool AreCookiesEnabled() const { return m_cookiesEnabled != 0; }
    void SetSocketTimeout(uint32_t seconds) { m_socketTimeout = seconds; }
    uint32_t GetSocketTimeout() const { return m_socketTimeout; }
    // True unless the manager is being reset or destroyed.
    bool IsActive() const { return !m_resetting; }
    // The SOCKS 4 proxy that plain connections fall back on (an empty host: none).
    void SetSocksProxy(const String& host, int32_t port);
    const String& GetProxyHost() const { return m_proxyHost; }
    int32_t GetProxyPort() const { return m_proxyPort; }
    const String& GetReferer() const { return m_referer; }
    void SetConnectionFailureCallback(ConnectionFailureCallback callback, void* userData);
    // The callback's answer, true without one.
    bool ShouldRetryConnection() const;
    // A warning from a connection thread, logged once by the next Update (which also drops the server and
    // session status).
    void SetPendingWarning(const String& warning);

    ClientServerList& GetClientServerList() { return m_servers; }

    // --- Connection managers (null until Initialize makes them) ---
    HTTPConnectionManager* GetHTTPConnectionManager() const { return m_http; }
    KXBINConnectionManager* GetKXBINConnectionManager() const { return m_kxbin; }

private:
    void RegisterKernelCallbacks(bool on);
    // No current server or session, and no game server on either side.
    void ForgetGameServers();
    void ApplySourcePage(const String& url);
    // Step 5 of the update: the sessions of the connected server and its ping delays.
    void UpdateConnectedServer();

    EngineCore::Kernel* m_kernel;
    HTTPConnectionManager* m_http;
    KXBINConnectionManager* m_kxbin;
    ClientSession* m_session;
    ConnectionFailureCallback m_connectionFailureCallback;
    void* m_connectionFailureUserData;
    int32_t m_cookiesEnabled;
    ClientServerList m_servers;
    String m_referer;
    String m_proxyHost;
    int32_t m_proxyPort;
    uint32_t m_socketTimeout;
    bool m_resetting;
    EngineCore::Mutex m_warningMutex;
    String m_pendingWarning;
};

}  // namespace ClientCore
}  // namespace Nalvora
