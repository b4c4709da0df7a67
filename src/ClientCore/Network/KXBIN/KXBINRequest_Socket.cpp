// A KXBIN connection's socket side (transport 1): host resolution, the connecting and listening sockets, the
// SOCKS 4 handshake, sends and receives. Transports 2 to 4 do nothing.
#include <arpa/inet.h>
#include <errno.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <initializer_list>

#include "ClientCore/Network/HTTP/HTTPFormat.h"
#include "ClientCore/Network/KXBIN/KXBINConnectionManager.h"
#include "ClientCore/Network/KXBIN/KXBINRequest.h"
#include "ClientCore/Network/NetworkManager.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"

namespace Nalvora {
namespace ClientCore {

using EngineCore::Log;

namespace {

constexpr int kLogCategoryNetwork = 116;
// Bytes the SOCKS reply is read into, and the least of them that decide.
constexpr uint32_t kProxyReplyArea = 16384;
constexpr uint32_t kProxyReplyNeeded = 4;

// The IPv4 address (network order) of a host: four dotted numbers as they are, any other name looked up.
bool ResolveAddress(const String& host, uint32_t& address) {
    if (host.IsEmpty()) return false;
    uint32_t start = 0;
    uint32_t end = 0;
    if (host.FindPattern("(%d+%.%d+%.%d+%.%d+)$", start, end) && start == 0) {
        const in_addr_t value = inet_addr(host.GetBuffer());
        if (value != INADDR_NONE) {
            address = value;
            return true;
        }
    }
    addrinfo hints;
    std::memset(&hints, 0, sizeof(hints));
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* result = nullptr;
    if (getaddrinfo(host.GetBuffer(), nullptr, &hints, &result) != 0 || result == nullptr) return false;
    address = reinterpret_cast<const sockaddr_in*>(result->ai_addr)->sin_addr.s_addr;
    freeaddrinfo(result);
    return true;
}

// Send time-out and linger of t seconds, a receive time-out of one microsecond.
void ApplyTimeouts(int32_t s, uint32_t seconds) {
    timeval send;
    send.tv_sec = time_t(seconds);
    send.tv_usec = 0;
    setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, &send, sizeof(send));
    timeval receive;
    receive.tv_sec = 0;
    receive.tv_usec = 1;
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &receive, sizeof(receive));
    linger lingerOption;
    lingerOption.l_onoff = 1;
    lingerOption.l_linger = int(seconds);
    setsockopt(s, SOL_SOCKET, SO_LINGER, &lingerOption, sizeof(lingerOption));
}

void SetNoDelay(int32_t s) {
    const int one = 1;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
}

void ShutAndClose(int32_t s) {
    shutdown(s, SHUT_RDWR);
    close(s);
}

}  // namespace

int32_t KXBINRequest::OpenConnectedSocket(bool throughProxy) {
    uint32_t address = 0;
    uint16_t port = m_port;
    if (throughProxy) {
        if (m_network == nullptr || m_network->GetProxyHost().IsEmpty()) return -1;
        if (!ResolveAddress(m_network->GetProxyHost(), address)) return -1;
        port = uint16_t(m_network->GetProxyPort());
    } else if (!ResolveAddress(m_host, address)) {
        return -1;
    }
    const int32_t s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (s < 0) return -1;
    SetNoDelay(s);
    ApplyTimeouts(s, GetSocketTimeout());
    sockaddr_in target;
    std::memset(&target, 0, sizeof(target));
    target.sin_family = AF_INET;
    target.sin_port = htons(port);
    target.sin_addr.s_addr = address;
    if (connect(s, reinterpret_cast<const sockaddr*>(&target), sizeof(target)) != 0 && errno != EINPROGRESS &&
        errno != EISCONN) {
        close(s);
        return -1;
    }
    if (throughProxy && !NegotiateProxy(s)) {
        ShutAndClose(s);
        return -1;
    }
    return s;
}

bool KXBINRequest::NegotiateProxy(int32_t s) {
    uint32_t target = 0xFFFFFFFFu;
    ResolveAddress(m_host, target);
    Buffer request;
    HTTPWriteSocks4Request(m_port, target, request);
    bool sent = false;
    for (int attempt = 0; attempt < 3 && !sent; ++attempt) {
        const ssize_t count = send(s, request.GetData(), request.GetSize(), MSG_NOSIGNAL);
        if (count == ssize_t(request.GetSize())) {
            sent = true;
        } else if (count < 0 && errno == EAGAIN) {
            usleep(attempt == 0 ? 0 : 10000);
        } else {
            return false;
        }
    }
    if (!sent) return false;
    // The reply is waited for at most the socket time-out; a proxy that stays silent has refused.
    static thread_local uint8_t reply[kProxyReplyArea];
    uint32_t size = 0;
    const int64_t deadline = KXBINNowMicroseconds() + int64_t(GetSocketTimeout()) * 1000000;
    while (size < kProxyReplyNeeded) {
        const int64_t left = deadline - KXBINNowMicroseconds();
        if (left <= 0) break;
        pollfd entry = {s, POLLIN, 0};
        const int ready = poll(&entry, 1, int(left / 1000) + 1);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        const ssize_t got = recv(s, reply + size, kProxyReplyArea - size, 0);
        if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == ETIMEDOUT)) continue;
        if (got <= 0) break;
        size += uint32_t(got);
    }
    if (size >= kProxyReplyNeeded && HTTPReadSocks4Reply(reply, size) == kHTTPSocksGranted) return true;
    if (m_network != nullptr) m_network->SetPendingWarning(String("Proxy NetworkRequest Denied"));
    return false;
}

void KXBINRequest::ApplyConnectFailure() {
    // Without a callback the socket thread keeps trying.
    const bool retry = m_network == nullptr || m_network->ShouldRetryConnection();
    m_connectFailed.store(!retry);
}

bool KXBINRequest::ConnectSocket(bool replace) {
    if (m_host.IsEmpty() || m_port == 0) {
        m_connectFailed.store(true);
        return false;
    }
    int32_t s = OpenConnectedSocket(false);
    if (s < 0) {
        if (!replace) CloseSocket();
        s = OpenConnectedSocket(true);
    }
    if (s < 0) {
        CloseSocket();
        ApplyConnectFailure();
        return false;
    }
    const int32_t old = m_socket.exchange(s);
    if (old >= 0 && old != s) ShutAndClose(old);
    m_connectFailed.store(false);
    m_error.store(false);
    return true;
}

bool KXBINRequest::Connect() { return m_transport == kTransportSockets && ConnectSocket(false); }

bool KXBINRequest::Reconnect() { return m_transport == kTransportSockets && ConnectSocket(true); }

void KXBINRequest::CloseSocket() {
    if (m_transport != kTransportSockets) return;
    const int32_t s = m_socket.exchange(-1);
    if (s >= 0) ShutAndClose(s);
}

bool KXBINRequest::Listen(int32_t port) {
    if (m_transport != kTransportSockets) return false;
    m_port = uint16_t(port);
    const int32_t s = OpenListeningSocket(m_port);
    if (s < 0) return false;
    ApplyTimeouts(s, GetSocketTimeout());
    SetNoDelay(s);
    m_host = GetLocalHostName();
    SetSocket(s);
    Log::MessageF(kLogCategoryNetwork, "Server created on port %d (hostname: %s).", int(m_port), m_host.GetBuffer());
    return true;
}

int32_t KXBINRequest::SendBuffer(const Buffer& buffer) {
    if (m_transport != kTransportSockets) return 0;
    if (buffer.IsEmpty()) return 0;
    const int32_t s = GetSocket();
    if (s < 0) {
        m_error.store(true);
        return -1;
    }
    // Never blocks: what the socket cannot take now stays queued for the next turn.
    const ssize_t sent = send(s, buffer.GetData(), buffer.GetSize(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent < 0) {
        if (errno != EAGAIN && errno != EWOULDBLOCK) m_error.store(true);
        return -1;
    }
    return int32_t(sent);
}

int32_t KXBINRequest::ReceiveBuffer(Buffer& buffer) {
    if (m_transport != kTransportSockets) return 0;
    const int32_t s = GetSocket();
    if (s < 0) {
        m_error.store(true);
        return -1;
    }
    int pending = 0;
    if (ioctl(s, FIONREAD, &pending) != 0 || pending <= 0) {
        // Readable with nothing pending: the peer has closed. A connection this side opens reconnects on
        // the next turn; an accepted one is given up (it has no time-out of its own to end it).
        char probe;
        if (recv(s, &probe, 1, MSG_PEEK | MSG_DONTWAIT) == 0) {
            if (m_clientSide) {
                CloseSocket();
            } else {
                MarkClosing();
            }
        }
        return 0;
    }
    if (buffer.GetCapacity() == buffer.GetSize() && !buffer.Reserve(buffer.GetCapacity() * 2 + 1024)) return 0;
    const uint32_t room = buffer.GetCapacity() - buffer.GetSize();
    const ssize_t got = recv(s, buffer.GetData() + buffer.GetSize(), room, 0);
    if (got > 0) {
        buffer.SetDataSize(buffer.GetSize() + uint32_t(got));
        if (buffer.GetSize() == buffer.GetCapacity()) buffer.Reserve(buffer.GetCapacity() * 2);
        return int32_t(got);
    }
    if (!m_error.load()) return 0;
    if (errno == EAGAIN || errno == ETIMEDOUT) {
        m_error.store(false);
        return 0;
    }
    return -1;
}

int32_t KXBINRequest::Receive() {
    if (!IsOpen()) {
        Connect();
        if (!IsOpen()) return 0;
    }
    const int32_t got = ReceiveBuffer(m_receive);
    if (m_error.load()) return 0;
    RouteReceivedBytes();
    if (got > 0) ResetTimers();
    return 1;
}

bool KXBINRequest::Flush() {
    if (!IsOpen()) {
        Connect();
        if (!IsOpen()) return false;
    }
    int32_t streamSent = 0;
    if (m_sendMutex.TryLock()) {
        for (Buffer* queue : {&m_outgoing, &m_streamQueue}) {
            if (queue->IsEmpty()) continue;
            const int32_t sent = SendBuffer(*queue);
            if (sent >= int32_t(queue->GetSize())) {
                queue->Clear(false);
            } else if (sent > 0) {
                queue->RemoveLeadingData(uint32_t(sent));
            }
            if (queue == &m_streamQueue) streamSent = sent;
        }
        m_sendMutex.Unlock();
    }
    if (!m_error.load() && streamSent > 0) ResetTimers();
    return !m_error.load();
}

}  // namespace ClientCore
}  // namespace Nalvora
