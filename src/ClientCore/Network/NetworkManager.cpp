// The network manager: its links and settings, the Kernel's network requests, the per-frame step with the
// server tables' reconciliation, and the URL, host-name and listening-socket functions.
#include "ClientCore/Network/NetworkManager.h"

#include <errno.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <new>

#include "ClientCore/Engine/ClientSession.h"
#include "ClientCore/Engine/ClientSystemInfo.h"
#include "ClientCore/Network/HTTP/HTTPConnectionManager.h"
#include "ClientCore/Network/KXBIN/KXBINConnectionManager.h"
#include "ClientCore/Network/KXBIN/KXBINRequest.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Core/Text/PrintableText.h"

namespace Nalvora {
namespace ClientCore {

using EngineCore::Kernel;
using EngineCore::Log;

namespace {

using EngineCore::kLogCategoryNetwork;
// How many finished connections may wait for an accept. Linux lowers it silently to the system's
// own limit when that is smaller.
constexpr int kListenBacklog = 1024;
// Messages a client connection sends to join or leave a session (target: every user).
constexpr uint32_t kMessageJoinSession = 1;
constexpr uint32_t kMessageLeaveSession = 2;
constexpr uint32_t kMessageTargetAll = 0xFFFFFFFFu;

// The manager's network state, or null.
Kernel::NetworkState* GetKernelNetworkState() {
    // Goes through the Kernel's singleton and not through m_kernel, so it also works from
    // functions without a manager. The answer may be null: a new caller tests it, or relies on a
    // caller that has, as UpdateConnectedServer does.
    Kernel* kernel = Kernel::GetInstance();
    return kernel != nullptr ? kernel->GetNetworkState() : nullptr;
}

// How long the destructor waits for a connection thread to end. A thread ends within a turn of its loop, which on a
// loaded machine (a TLS context made for each connection, a few threads to a processor) has taken over a second.
constexpr uint32_t kThreadStopMilliseconds = 5000;

template <typename T>
void DestroyPart(T*& part) {
    // The part is taken by reference so that the manager's own member turns null with the object.
    // A part that StopOrLeave gave up on is null by now, and its object is not freed here.
    EngineCore::Memory::Delete(EngineCore::kMemoryTagNetwork, part);
    part = nullptr;
}

// Asks the part's thread to stop and waits at most the limit, on the clock: a loaded machine lengthens each
// millisecond's sleep. A thread that is still running then is left to end alone with its part, which is never
// freed: the exit must not wait on it (false).
template <typename T>
bool StopOrLeave(T*& part, const char* name) {
    if (part == nullptr) return true;
    part->Stop();
    // Stop only asks; the loop polls about once a millisecond until the thread reports its end or
    // the limit passes.
    EngineCore::Timer waited;
    while (part->IsRunning()) {
        waited.Update();
        if (waited.GetElapsed() * 1000.0f >= static_cast<float>(kThreadStopMilliseconds)) break;
        usleep(1000);
    }
    // Asked once more after the loop, because the thread may have ended between the last poll and
    // the time check.
    if (!part->IsRunning()) return true;
    Log::WarningF(EngineCore::kLogCategoryNetwork, "%s did not stop within %u ms: left running", name,
                  kThreadStopMilliseconds);
    // With the caller's pointer gone, the DestroyPart that follows cannot free an object whose
    // thread still uses it.
    part = nullptr;
    return false;
}

// The decimal number at the start of the text (strtol; no digits give 0).
int32_t ReadPort(const char* text) { return static_cast<int32_t>(std::strtol(text, nullptr, 10)); }

// The five parts of a URL or of a reference to one: scheme ":" "//" authority path "?" query "#" fragment.
// A part that is absent is told from an empty one by its flag (the path is always present, maybe empty).
struct URLParts {
    String scheme;
    String authority;
    String path;
    String query;
    String fragment;
    bool hasScheme = false;
    bool hasAuthority = false;
    bool hasQuery = false;
    bool hasFragment = false;
};

// The first index at or after `from` holding one of the characters, or the length.
uint32_t FindAnyOf(const String& text, uint32_t from, const char* set) {
    const char* bytes = text.GetBuffer();
    // A zero byte within the text is passed over by its own test: strchr also finds the
    // terminating zero of the set, and would report that byte as a match.
    const uint32_t length = text.GetLength();
    while (from < length && (bytes[from] == 0 || std::strchr(set, bytes[from]) == nullptr)) ++from;
    return from;
}

void SplitURL(const String& url, URLParts& parts) {
    const char* text = url.GetBuffer();
    const uint32_t length = url.GetLength();
    uint32_t at = 0;
    parts.scheme = GetURLScheme(url);
    if (!parts.scheme.IsEmpty()) {
        parts.hasScheme = true;
        // Past the scheme and its ':', which GetURLScheme has checked but leaves out of its
        // answer.
        at = parts.scheme.GetLength() + 1;
    }
    if (at + 1 < length && text[at] == '/' && text[at + 1] == '/') {
        const uint32_t end = FindAnyOf(url, at + 2, "/?#");
        parts.hasAuthority = true;
        parts.authority = url.Mid(at + 2, end - at - 2);
        at = end;
    }
    const uint32_t pathEnd = FindAnyOf(url, at, "?#");
    parts.path = url.Mid(at, pathEnd - at);
    at = pathEnd;
    if (at < length && text[at] == '?') {
        // Only '#' ends a query, so a '?' or '/' inside it belongs to it.
        const uint32_t end = FindAnyOf(url, at + 1, "#");
        parts.hasQuery = true;
        parts.query = url.Mid(at + 1, end - at - 1);
        at = end;
    }
    if (at < length && text[at] == '#') {
        parts.hasFragment = true;
        parts.fragment = url.Mid(at + 1, length - at - 1);
    }
}

// The length is compared first, so that memcmp never reads past the bytes that are left.
bool StartsWith(const char* text, uint32_t length, const char* prefix) {
    const size_t prefixLength = std::strlen(prefix);
    return prefixLength <= length && std::memcmp(text, prefix, prefixLength) == 0;
}

// The path without its "." and ".." segments, each ".." taking away the segment before it.
String RemoveDotSegments(const String& path) {
    // Consumes the path from the left and builds the result in out. "/a/b/../c" moves "/a" and
    // "/b" over, then "/../" cuts out back to "/a", and "/c" makes it "/a/c". Each branch advances
    // i by at least one byte, which ends the loop.
    const char* in = path.GetBuffer();
    const uint32_t length = path.GetLength();
    String out;
    const auto dropLastSegment = [&out] {
        // Removes the last segment together with its '/': "/a/b" becomes "/a", and "/a" becomes
        // empty. On an empty output nothing is left to remove, so surplus ".." segments cannot
        // climb above the root.
        const uint32_t slash = out.FindLast("/");
        out = slash == String::kNotFound ? String() : out.Left(slash);
    };
    uint32_t i = 0;
    while (i < length) {
        const char* rest = in + i;
        const uint32_t left = length - i;
        if (StartsWith(rest, left, "../")) {
            i += 3;
        } else if (StartsWith(rest, left, "./") || StartsWith(rest, left, "/./")) {
            // For "/./" only two of the three bytes are skipped: the second '/' stays in the input
            // as the start of the next segment. The "/../" branch skips three of its four bytes
            // for the same reason.
            i += 2;
        } else if (left == 2 && StartsWith(rest, left, "/.")) {
            // A final "/." or "/.." names a directory, so the result keeps a closing '/': "/a/."
            // gives "/a/" and "/a/b/.." gives "/a/".
            out += "/";
            i = length;
        } else if (StartsWith(rest, left, "/../")) {
            dropLastSegment();
            i += 3;
        } else if (left == 3 && StartsWith(rest, left, "/..")) {
            dropLastSegment();
            out += "/";
            i = length;
        } else if ((left == 1 && rest[0] == '.') || (left == 2 && StartsWith(rest, left, ".."))) {
            // A path that is only "." or ".." at this point leaves nothing behind.
            i = length;
        } else {
            // The first segment, with the '/' before it, moves to the output.
            uint32_t end = i + (rest[0] == '/' ? 1 : 0);
            while (end < length && in[end] != '/') ++end;
            out.AppendBytes(end - i, rest);
            i = end;
        }
    }
    return out;
}

String JoinURL(const URLParts& parts) {
    String url;
    if (parts.hasScheme) {
        url += parts.scheme;
        url += ":";
    }
    if (parts.hasAuthority) {
        url += "//";
        url += parts.authority;
    }
    url += parts.path;
    if (parts.hasQuery) {
        url += "?";
        url += parts.query;
    }
    if (parts.hasFragment) {
        url += "#";
        url += parts.fragment;
    }
    return url;
}

}  // namespace

// Answers the scheme without its ':', or an empty text. Only the form is judged: "host:80" answers
// "host", and ResolveURL then takes such a text as absolute. The first byte is read before any
// length check, which for an empty text relies on the buffer's terminating zero. The casts matter
// because the character tests are undefined for negative values.
String GetURLScheme(const String& url) {
    const char* text = url.GetBuffer();
    const uint32_t length = url.GetLength();
    // A scheme is a letter, then letters, digits, '+', '-' or '.', ended by ':'.
    if (!std::isalpha(static_cast<unsigned char>(text[0]))) return String();
    uint32_t end = 1;
    while (end < length && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '+' ||
                            text[end] == '-' || text[end] == '.')) {
        ++end;
    }
    // The scan may also have stopped at the end of the text or at another character, as in
    // "a/b:c", where it stops at '/'; without the ':' right there it was no scheme.
    return end < length && text[end] == ':' ? url.Left(end) : String();
}

// The two connection managers are not made here but in Initialize, which can fail to get memory
// for either; that is why the other methods test m_http and m_kxbin before use.
NetworkManager::NetworkManager()
    : m_kernel(nullptr),
      m_http(nullptr),
      m_kxbin(nullptr),
      m_session(nullptr),
      m_connectionFailureCallback(nullptr),
      m_connectionFailureUserData(nullptr),
      m_cookiesEnabled(1),
      m_referer("localhost"),
      m_proxyPort(kDefaultProxyPort),
      m_socketTimeout(kDefaultSocketTimeout),
      m_resetting(false) {}

// The order matters: the Kernel's callbacks go first, so that no request reaches a manager that is
// being taken apart; then the threads are stopped, and only then are their objects freed. The
// session's link back is cleared last, so that it does not keep a pointer to a destroyed manager.
NetworkManager::~NetworkManager() {
    m_resetting = true;
    if (m_kernel != nullptr) RegisterKernelCallbacks(false);
    // Neither thread waits on the network, so both end at once; the wait for them is bounded all the same.
    StopOrLeave(m_http, "The HTTP worker");
    // Each wait has its own limit, so in the worst case the destructor takes about 2 x 5000 ms,
    // ten seconds.
    StopOrLeave(m_kxbin, "The KXBIN socket thread");
    DestroyPart(m_http);
    DestroyPart(m_kxbin);
    m_servers.Clear();
    if (m_session != nullptr) m_session->SetNetworkManager(nullptr);
    m_session = nullptr;
}

// Sets the links first, as the KXBIN manager's frame magic depends on the Kernel. A connection
// manager that already exists is kept. The answer is true even if one could not be allocated; its
// requests are then dropped by the null tests. A null Kernel is accepted and simply gets no
// callbacks.
bool NetworkManager::Initialize(Kernel* kernel, ClientSession* session) {
    m_kernel = kernel;
    m_session = session;
    if (m_http == nullptr) {
        m_http = EngineCore::Memory::New<HTTPConnectionManager>(EngineCore::kMemoryTagNetwork);
        if (m_http != nullptr) m_http->SetNetworkManager(this);
    }
    if (m_kxbin == nullptr) {
        m_kxbin = EngineCore::Memory::New<KXBINConnectionManager>(EngineCore::kMemoryTagNetwork, this);
        // A Kernel started in mode 0 writes the server magic; the player's (mode 1) writes the client's.
        const bool serverMode = m_kernel != nullptr && m_kernel->GetClientKind() == 0;
        if (m_kxbin != nullptr) {
            m_kxbin->SetFrameMagic(serverMode ? KXBINConnectionManager::kServerFrameMagic
                                              : KXBINConnectionManager::kClientFrameMagic);
        }
    }
    String host;
    int32_t port = 0;
    if (GetSystemSocksProxy(host, port)) {
        // A host of fewer than two characters counts as no proxy: the host is emptied and the port
        // set to -1. When the system reports no proxy setting at all, the values already held stay
        // as they are.
        if (host.GetLength() < 2) {
            m_proxyHost.Empty();
            m_proxyPort = -1;
        } else {
            Log::MessageF(EngineCore::kLogCategoryNone, "Socks Proxy Host : %s ", PrintableText(host).GetBuffer());
            Log::MessageF(EngineCore::kLogCategoryNone, "Socks Proxy Port : %i ", port);
            m_proxyHost = host;
            m_proxyPort = port;
        }
    }
    if (m_kernel != nullptr) RegisterKernelCallbacks(true);
    return true;
}

// Sets or clears all five callbacks in one place, so that a callback added here is also removed by
// the destructor. The manager travels as the user data, which the static handlers cast back.
// m_kernel must not be null.
void NetworkManager::RegisterKernelCallbacks(bool on) {
    void* self = on ? this : nullptr;
    m_kernel->SetOpenURLCallback(on ? &OnOpenURL : nullptr, self);
    m_kernel->SetCreateServerCallback(on ? &OnCreateServer : nullptr, self);
    m_kernel->SetSearchForServersCallback(on ? &OnSearchForServers : nullptr, self);
    m_kernel->SetAuthenticateCallback(on ? &OnAuthenticate : nullptr, self);
    m_kernel->SetDisconnectCallback(on ? &OnDisconnect : nullptr, self);
}

void NetworkManager::SetSocksProxy(const String& host, int32_t port) {
    m_proxyHost = host;
    m_proxyPort = port;
}

void NetworkManager::SetConnectionFailureCallback(ConnectionFailureCallback callback, void* userData) {
    m_connectionFailureCallback = callback;
    m_connectionFailureUserData = userData;
}

bool NetworkManager::ShouldRetryConnection() const {
    // Without a callback the answer is yes; with one, the callback decides each time it is asked.
    return m_connectionFailureCallback == nullptr || m_connectionFailureCallback(m_connectionFailureUserData);
}

void NetworkManager::SetPendingWarning(const String& warning) {
    // Only stores the text under the lock; Update logs it and resets the statuses. There is room
    // for one warning: a second one set before the next Update replaces the first.
    m_warningMutex.Lock();
    m_pendingWarning = warning;
    m_warningMutex.Unlock();
}

// --- Reset and the per-frame step ---

void NetworkManager::ResetNetworkState(bool keepRequests) {
    // Both the client's list and the Kernel's tables are emptied before the reconciliation. If one
    // side kept its servers, UpdateKernelServerInfos would see tables of different size and copy
    // them back to the other.
    m_resetting = true;
    m_servers.Clear();
    if (Kernel::NetworkState* state = GetKernelNetworkState()) {
        state->ClearServers();
        state->ResetWords();
    }
    UpdateKernelServerInfos();
    if (m_http != nullptr) m_http->CancelAll(keepRequests);
    if (m_kxbin != nullptr) m_kxbin->StopThread();
    m_resetting = !keepRequests;
}

void NetworkManager::Update() {
    // The connections are stepped first, so that the reconciliation after them passes on the state
    // they reach in this frame.
    if (m_kxbin != nullptr) m_kxbin->Update();
    if (m_http != nullptr) m_http->Update();
    if (m_kernel != nullptr && m_kernel->IsInitialized()) UpdateKernelServerInfos();
    // The frame never waits for a thread that is storing a warning: if the lock is taken, the
    // warning is picked up in a later frame.
    if (!m_warningMutex.TryLock()) return;
    String warning;
    if (!m_pendingWarning.IsEmpty()) {
        // Copied out and emptied under the lock, then logged after the unlock, so that the lock is
        // held briefly and each warning is reported once.
        warning = m_pendingWarning;
        m_pendingWarning.Empty();
    }
    m_warningMutex.Unlock();
    if (warning.IsEmpty()) return;
    Log::Warning(kLogCategoryNetwork, warning.GetBuffer());
    // A warning drops the server and the session to none. The reconciliation of this frame has
    // already run, so the Kernel sees the change with the next one.
    m_servers.serverStatus = kConnectionStatusNone;
    m_servers.sessionStatus = kConnectionStatusNone;
}

void NetworkManager::UpdateConnectedServer() {
    // The caller has tested the Kernel's state for null; it is not tested again here.
    Kernel::NetworkState& k = *GetKernelNetworkState();
    ClientServerList& l = m_servers;
    // While no session is joined, the Kernel's session table of the current server is matched to
    // the client's. Once the session is connected this is skipped, and only the ping delays below
    // are still copied.
    if (l.sessionStatus != kConnectionStatusConnected) {
        uint32_t serverIndex;
        uint32_t kernelIndex;
        if (!l.gameServers.Find(l.currentServerId, serverIndex) || !k.servers.Find(l.currentServerId, kernelIndex)) {
            return;
        }
        ServerInfos& server = l.gameServers.GetValueAt(serverIndex);
        Kernel::ServerInfos& kernelServer = k.servers.GetValueAt(kernelIndex);
        for (uint32_t i = 0; i < server.sessions.GetCount(); ++i) {
            const uint32_t id = server.sessions.GetKeyAt(i);
            uint32_t at;
            if (!kernelServer.sessions.Find(id, at)) {
                if (!kernelServer.sessions.InsertEmpty(id, at)) continue;
            }
            // Written for known sessions too, so that a changed name or user count reaches the
            // Kernel.
            kernelServer.sessions.GetValueAt(at).name = server.sessions.GetValueAt(i).name;
            kernelServer.sessions.GetValueAt(at).userCount = server.sessions.GetValueAt(i).userCount;
        }
        // Runs backwards because RemoveAt shifts the entries after the removed one: those have
        // been visited already, and the indices still to come stay valid.
        for (uint32_t i = kernelServer.sessions.GetCount(); i-- > 0;) {
            const uint32_t id = kernelServer.sessions.GetKeyAt(i);
            uint32_t at;
            if (server.sessions.Find(id, at)) continue;
            if (id == k.sessionId) {
                // The session the scripts asked for stays, and the client learns of it.
                if (server.sessions.InsertEmpty(id, at)) {
                    server.sessions.GetValueAt(at).name = kernelServer.sessions.GetValueAt(i).name;
                    server.sessions.GetValueAt(at).userCount = kernelServer.sessions.GetValueAt(i).userCount;
                }
                continue;
            }
            // The client no longer lists this session and the scripts did not ask for it.
            kernelServer.sessions.RemoveAt(i);
        }
        if (l.serverStatus != kConnectionStatusConnected) return;
    }
    uint32_t index;
    if (l.currentServerId != 0 && l.gameServers.Find(l.currentServerId, index)) {
        k.pingDelay = l.gameServers.GetValueAt(index).pingDelay;
        k.averagePingDelay = l.gameServers.GetValueAt(index).averagePingDelay;
    }
}

void NetworkManager::UpdateKernelServerInfos() {
    Kernel::NetworkState* state = GetKernelNetworkState();
    if (state == nullptr) return;
    Kernel::NetworkState& k = *state;
    ClientServerList& l = m_servers;
    // The network status goes one way, from client to Kernel: a value written only into the
    // Kernel's state is overwritten here.
    k.status = static_cast<int32_t>(l.networkStatus);

    // Servers one side knows and the other does not; only when the tables differ in size, and nothing is
    // ever removed here.
    if (l.gameServers.GetCount() < k.servers.GetCount()) {
        // The Kernel has more servers, so each one missing from the client's list is added there.
        // With A and B in the Kernel and only A in the client, B gets a record whose host and port
        // come from its name.
        for (uint32_t i = 0; i < k.servers.GetCount(); ++i) {
            const uint32_t id = k.servers.GetKeyAt(i);
            uint32_t at;
            if (l.gameServers.Find(id, at)) continue;
            ServerInfos* record = l.GetOrAddGameServer(id);
            if (record == nullptr) continue;
            const String& name = k.servers.GetValueAt(i).name;
            record->displayName = name;
            // A host that was already set to something other than the name is kept; only an empty
            // one, or one still equal to the unsplit name, is built again.
            if (record->host.IsEmpty() || record->host.Compare(name) == 0) {
                Log::MessageF(EngineCore::kLogCategoryNone, "----- BuildHostName %s - %s",
                              PrintableText(name).GetBuffer(), PrintableText(record->host).GetBuffer());
                BuildHostName(name, record->host, record->port);
            }
            // Marked as pending on both sides, so that the block for a requested server further
            // down connects in this same call if the Kernel's serverId differs from the client's
            // current one.
            k.serverStatus = kConnectionStatusPending;
            l.serverStatus = kConnectionStatusPending;
        }
    } else if (k.servers.GetCount() < l.gameServers.GetCount()) {
        for (uint32_t i = 0; i < l.gameServers.GetCount(); ++i) {
            const uint32_t id = l.gameServers.GetKeyAt(i);
            uint32_t at;
            if (k.servers.Find(id, at)) continue;
            if (!k.servers.InsertEmpty(id, at)) continue;
            // Only the name is copied; the sessions follow from UpdateConnectedServer once this
            // server is the current one and connected.
            k.servers.GetValueAt(at).name = l.gameServers.GetValueAt(i).displayName;
        }
    }

    // The environment server follows the Kernel's environment URL.
    const uint32_t environmentId = MakeServerID(k.environmentURL);
    if (environmentId != l.environmentServerId) {
        l.environmentServerId = environmentId;
        // A data server that was already set is left alone; only a missing one falls back to the
        // environment server.
        if (l.dataServerId == 0) l.dataServerId = environmentId;
        if (ServerInfos* server = l.GetCurrentServer()) {
            if (server->host.Compare(k.environmentURL) != 0) server->host = k.environmentURL;
            // The cookie belonged to the former address and is not kept for the new one.
            server->cookie.Empty();
        }
    }

    if (l.serverStatus == kConnectionStatusConnected) UpdateConnectedServer();

    // A server asked for by the scripts.
    if (k.serverStatus == kConnectionStatusPending && k.serverId != l.currentServerId) {
        // The requested id is adopted at once, so that Connect runs once per request: in the next
        // frame both ids are equal and the else branch copies the client's status to the Kernel
        // until the connection is made or fails.
        l.currentServerId = k.serverId;
        uint32_t index;
        if (k.serverId != 0 && l.gameServers.Find(k.serverId, index)) {
            l.serverStatus = kConnectionStatusPending;
            k.serverStatus = kConnectionStatusPending;
            const ServerInfos& server = l.gameServers.GetValueAt(index);
            if (m_kxbin != nullptr) m_kxbin->Connect(server.host, server.port);
        } else {
            // Id 0, or an id without a record, ends the request on both sides; otherwise the
            // Kernel would stay pending. The empty host with port -1 is the same call that
            // OnDisconnect makes.
            k.serverId = 0;
            l.currentServerId = 0;
            l.serverStatus = kConnectionStatusNone;
            k.serverStatus = kConnectionStatusNone;
            if (m_kxbin != nullptr) m_kxbin->Connect(String(), -1);
        }
    } else {
        k.serverStatus = l.serverStatus;
    }

    // A session asked for by the scripts; it waits while the server is not connected.
    if (k.sessionStatus == kConnectionStatusPending) {
        // The request was already taken up, so only its progress is copied back.
        if (k.sessionId == l.currentSessionId) {
            k.sessionStatus = l.sessionStatus;
        } else if (l.serverStatus == kConnectionStatusConnected) {
            // Adopting the id keeps the message from being sent again in the next frame. Id 0
            // means leaving: the status goes to none at once, while a join stays pending.
            l.currentSessionId = k.sessionId;
            const uint32_t status = k.sessionId != 0 ? kConnectionStatusPending : kConnectionStatusNone;
            l.sessionStatus = status;
            k.sessionStatus = status;
            KXBINRequest* connection = m_kxbin != nullptr ? m_kxbin->GetClientConnection() : nullptr;
            if (connection != nullptr) {
                connection->SendMessage(k.sessionId != 0 ? kMessageJoinSession : kMessageLeaveSession,
                                        kMessageTargetAll, 0, 0);
            }
        }
    } else {
        k.sessionStatus = l.sessionStatus;
    }
}

// --- The Kernel's requests ---

void NetworkManager::ForgetGameServers() {
    // Clears the Kernel's servers together with the client's, or the next reconciliation would
    // bring the forgotten ones back.
    m_servers.currentServerId = 0;
    m_servers.currentSessionId = 0;
    m_servers.serverStatus = kConnectionStatusNone;
    m_servers.sessionStatus = kConnectionStatusNone;
    m_servers.gameServers.Clear(true);
    if (Kernel::NetworkState* state = GetKernelNetworkState()) state->ClearServers();
}

void NetworkManager::OnOpenURL(const String& url, const String& target, void* userData) {
    NetworkManager* self = static_cast<NetworkManager*>(userData);
    if (self->m_http != nullptr) self->m_http->OpenURL(url, target);
}

void NetworkManager::OnCreateServer(uint16_t port, void* userData) {
    NetworkManager* self = static_cast<NetworkManager*>(userData);
    if (self->m_kxbin != nullptr) self->m_kxbin->CreateServer(port);
}

void NetworkManager::OnSearchForServers(uint16_t port, void* userData) {
    NetworkManager* self = static_cast<NetworkManager*>(userData);
    if (self->m_kxbin == nullptr) return;
    // The old servers go first, so that the list holds only what the new search finds. The pending
    // status is written to the Kernel at once and not left to the next Update.
    self->ForgetGameServers();
    self->m_servers.networkStatus = kNetworkStatusPending;
    if (Kernel::NetworkState* state = GetKernelNetworkState()) state->status = kNetworkStatusPending;
    self->m_kxbin->SearchForServers(port);
}

void NetworkManager::OnAuthenticate(const String& url, const String& login, const String& password,
                                    void* userData) {
    NetworkManager* self = static_cast<NetworkManager*>(userData);
    if (self->m_http == nullptr) return;
    // An empty url means the known authentication server; if its host is missing too, no request
    // is made.
    self->ForgetGameServers();
    ClientServerList& l = self->m_servers;
    String target = url;
    ServerInfos* server = l.GetAuthenticationServer();
    if (target.IsEmpty()) {
        if (server == nullptr || server->host.IsEmpty()) return;
        target = server->host;
    }
    // A password travels only over https.
    if (target.Find("https://", 0, String::kEnd, false) != 0) {
        Log::WarningF(kLogCategoryNetwork, "Log-in refused: '%s' is not an https address.",
                      PrintableText(target).GetBuffer());
        // Both sides drop to none, so that the scripts do not go on waiting for a log-in that was
        // never sent.
        l.networkStatus = kNetworkStatusNone;
        if (Kernel::NetworkState* state = GetKernelNetworkState()) state->status = kNetworkStatusNone;
        return;
    }
    if (server == nullptr) {
        // The first log-in to a given address makes that address the authentication server, which
        // a later call with an empty url then uses.
        l.authenticationServerId = MakeServerID(target);
        server = l.GetAuthenticationServer();
        if (server != nullptr) server->host = target;
    }
    l.networkStatus = kNetworkStatusPending;

    // Encoded, so that no '&' or '=' of a value adds a field.
    String encodedLogin = login;
    // Copies, because EncodeURL changes the text in place and the arguments are constant.
    String encodedPassword = password;
    encodedLogin.EncodeURL();
    encodedPassword.EncodeURL();
    // The fields have to be added before Post, which sends the request. The answer goes to the
    // network configuration callback with this manager as its user data, and that callback fills
    // the server list.
    self->m_http->AddPostValue(String::Wrap("LOGIN"), encodedLogin);
    self->m_http->AddPostValue(String::Wrap("PWD"), encodedPassword);
    const String cookie = server != nullptr ? server->cookie : String();
    self->m_http->Post(target, cookie, GetNetworkConfigurationCallback(), nullptr, self);
}

void NetworkManager::OnDisconnect(void* userData) {
    NetworkManager* self = static_cast<NetworkManager*>(userData);
    if (self->m_kxbin == nullptr) return;
    // The connection is dropped first, then both sides are emptied, and the reconciliation runs
    // last; servers left on one side would be copied to the other by it.
    self->m_kxbin->Connect(String(), -1);
    self->m_kxbin->SearchForServers(0xFFFFu);
    self->m_servers.Clear(false);
    if (Kernel::NetworkState* state = GetKernelNetworkState()) {
        state->ClearServers();
        state->serverId = 0;
        state->environmentURL.Empty();
    }
    self->UpdateKernelServerInfos();
}

// --- URLs ---

void NetworkManager::ApplySourcePage(const String& url) {
    if (m_http == nullptr || url.Find("http://", 0, String::kEnd, false) == String::kNotFound) return;
    const uint32_t slash = url.FindLast("/");
    const String page = slash == String::kNotFound ? url : url.Left(slash + 1);
    m_http->SetSourcePage(page);
    m_referer = page;
    Log::MessageF(EngineCore::kLogCategoryNone, "change Source Page to %s ", PrintableText(page).GetBuffer());
}

void NetworkManager::SetSourcePage(const String& url) {
    // Only the first page counts: once a source page is set, this does nothing, and only
    // ForceSourcePage replaces it.
    if (m_http != nullptr && m_http->GetSourcePage().IsEmpty()) ApplySourcePage(url);
}

void NetworkManager::ForceSourcePage(const String& url) { ApplySourcePage(url); }

String NetworkManager::MakeAbsoluteURL(const String& url, const String& base) const {
    // The given base goes first, then the source page. With neither, the url comes back unchanged,
    // so the answer is not always absolute.
    const String& root = !base.IsEmpty() ? base : (m_http != nullptr ? m_http->GetSourcePage() : base);
    return root.IsEmpty() ? url : ResolveURL(url, root);
}

// "host:1234" gives the host "host" and the port 1234; without a ':' the default server port is
// used, and "host:" gives port 0. The name and the host must be different Strings, because the
// host is written before the port is read from the name.
void NetworkManager::BuildHostName(const String& name, String& host, int32_t& port) {
    const uint32_t colon = name.Find(":");
    if (colon == String::kNotFound) {
        host = name;
        port = kDefaultServerPort;
        return;
    }
    host = name.Left(colon);
    port = ReadPort(name.GetBuffer() + colon + 1);
}

bool ParseURL(const String& url, String& host, int32_t& port, bool& secure) {
    secure = url.Find("https", 0, String::kEnd, false) == 0;
    const uint32_t scheme = url.Find("://");
    const uint32_t start = scheme == String::kNotFound ? 0 : scheme + 3;
    const uint32_t slash = url.Find("/", start);
    const bool noPath = slash == String::kNotFound;
    const uint32_t end = noPath ? url.GetLength() : slash;
    // A copy of its own, so the url is no longer needed once host is written.
    const String hostPart = url.Mid(start, end - start);
    const uint32_t colon = hostPart.Find(":");
    if (colon != String::kNotFound) {
        host = hostPart.Left(colon);
        port = ReadPort(hostPart.GetBuffer() + colon + 1);
    } else {
        host = hostPart;
        port = secure ? 443 : 80;
    }
    return noPath;
}

String ResolveURL(const String& reference, const String& base) {
    URLParts relative;
    SplitURL(reference, relative);
    if (relative.hasScheme) {
        // A reference with a scheme is complete, so nothing is taken from the base.
        relative.path = RemoveDotSegments(relative.path);
        if (relative.hasAuthority && relative.path.IsEmpty()) relative.path = "/";
        return JoinURL(relative);
    }
    URLParts target;
    SplitURL(base, target);
    if (relative.hasAuthority) {
        target.hasAuthority = true;
        target.authority = relative.authority;
        target.path = RemoveDotSegments(relative.path);
        target.hasQuery = relative.hasQuery;
        target.query = relative.query;
    } else if (relative.path.IsEmpty()) {
        // Without a path the base's path stays whole, its last segment included, and the base's
        // query stays unless the reference brings one.
        if (relative.hasQuery) {
            target.hasQuery = true;
            target.query = relative.query;
        }
    } else {
        if (relative.path.GetBuffer()[0] == '/') {
            target.path = RemoveDotSegments(relative.path);
        } else {
            // Merged with the base's path up to its last '/' ("/" for a base with a host and no path).
            const uint32_t slash = target.path.FindLast("/");
            String merged = target.hasAuthority && target.path.IsEmpty()
                                ? String("/")
                                : (slash == String::kNotFound ? String() : target.path.Left(slash + 1));
            // For the base path "/a/b" and the reference "../c" the merged text is "/a/../c",
            // which RemoveDotSegments turns into "/c".
            merged += relative.path;
            target.path = RemoveDotSegments(merged);
        }
        // Once the reference has a path, the base's query no longer applies, even if the reference
        // has none.
        target.hasQuery = relative.hasQuery;
        target.query = relative.query;
    }
    if (target.hasAuthority && target.path.IsEmpty()) target.path = "/";
    // The fragment comes from the reference alone; the base's is dropped even when everything else
    // is kept.
    target.hasFragment = relative.hasFragment;
    target.fragment = relative.fragment;
    return JoinURL(target);
}

String GetLocalHostName() {
    char name[256];
    // One byte less than the array is offered, because a name cut short may come without its zero;
    // the last byte then ends it. On failure the loopback address stands in for the name.
    if (gethostname(name, 255) != 0) return String("127.0.0.1");
    name[255] = 0;
    return String(name);
}

// Answers a blocking IPv4 socket that listens on every interface, or -1. The caller owns it and
// must close it. Each failure after its creation closes it here, and errno is logged before close,
// which could change it.
int32_t OpenListeningSocket(uint16_t port) {
    // Port 0 would make the system choose any free port, which nobody could then be told.
    if (port == 0) {
        Log::Warning(kLogCategoryNetwork, "Cannot create listener  : invalid port.");
        return -1;
    }
    // SOCK_CLOEXEC keeps the listener from being inherited by a program the process starts, which
    // would hold the port open.
    const int32_t s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (s < 0) {
        Log::WarningF(kLogCategoryNetwork, "Cannot create listener (error code : %d).", errno);
        return -1;
    }
    // Lets bind take the port again right after a restart, while old connections on it are still
    // in TIME_WAIT.
    const int one = 1;
    if (setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one)) != 0) {
        Log::WarningF(kLogCategoryNetwork, "Cannot setup listener (error code : %d).", errno);
        close(s);
        return -1;
    }
    sockaddr_in address;
    std::memset(&address, 0, sizeof(address));
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    if (bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        Log::WarningF(kLogCategoryNetwork, "Cannot bind listener (error code : %d).", errno);
        close(s);
        return -1;
    }
    if (listen(s, kListenBacklog) != 0) {
        Log::WarningF(kLogCategoryNetwork, "Cannot create listener (error code : %d).", errno);
        close(s);
        return -1;
    }
    return s;
}

}  // namespace ClientCore
}  // namespace Nalvora
