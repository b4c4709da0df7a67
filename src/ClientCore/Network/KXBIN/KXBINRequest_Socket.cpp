// A KXBIN connection's socket side (transport 1): connecting (through SocketConnector, never waiting), the
// listening socket, sends and receives. Transports 2 to 4 do nothing.
#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <initializer_list>

#include "ClientCore/Network/KXBIN/KXBINConnectionManager.h"
#include "ClientCore/Network/KXBIN/KXBINRequest.h"
#include "ClientCore/Network/NetworkManager.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Text/PrintableText.h"

namespace Nalvora {
namespace ClientCore {

using EngineCore::Log;

namespace {

using EngineCore::kLogCategoryNetwork;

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

// The linger the sockets are given (accepted ones inherit it from the listener) would make close wait for a peer
// that does not acknowledge: it is dropped first, and what is queued still goes out after the close.
void ShutAndClose(int32_t s) {
    const linger off = {0, 0};
    setsockopt(s, SOL_SOCKET, SO_LINGER, &off, sizeof(off));
    shutdown(s, SHUT_RDWR);
    close(s);
}

}  // namespace

void KXBINRequest::ApplyConnectFailure() {
    // Without a callback the socket thread keeps trying.
    const bool retry = m_network == nullptr || m_network->ShouldRetryConnection();
    m_connectFailed.store(!retry);
}

bool KXBINRequest::ConnectSocket(bool fresh, uint32_t sendsOnOpen) {
    if (m_host.IsEmpty() || m_port == 0) {
        m_connectFailed.store(true);
        return false;
    }
    SocketConnector::Result result;
    if (m_connector.IsPending()) {
        result = m_connector.Step();
    } else {
        if (!fresh && IsOpen()) return true;
        m_sendsOnOpen = sendsOnOpen;
        result = m_connector.Begin(m_host, m_port, m_network, true);
    }
    if (result == SocketConnector::kConnectorPending) return !fresh && IsOpen();
    if (result != SocketConnector::kConnectorConnected) {
        m_connector.Reset();
        CloseSocket();
        ApplyConnectFailure();
        return false;
    }
    // The rest of the connection's life reads and writes a blocking socket within its time-outs.
    const int32_t s = m_connector.TakeSocket();
    const int flags = fcntl(s, F_GETFL, 0);
    if (flags >= 0) fcntl(s, F_SETFL, flags & ~O_NONBLOCK);
    ApplyTimeouts(s, GetSocketTimeout());
    const int32_t old = m_socket.exchange(s);
    if (old >= 0 && old != s) ShutAndClose(old);
    m_connectFailed.store(false);
    m_error.store(false);
    if (m_sendsOnOpen != 0 && !IsClosing()) RequestSends(m_sendsOnOpen);
    m_sendsOnOpen = 0;
    return true;
}

bool KXBINRequest::Connect(uint32_t sendsOnOpen) {
    return m_transport == kTransportSockets && ConnectSocket(false, sendsOnOpen);
}

bool KXBINRequest::Reconnect(uint32_t sendsOnOpen) {
    if (m_transport != kTransportSockets) return false;
    ConnectSocket(true, sendsOnOpen);
    return m_connector.IsPending() || IsOpen();
}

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
    Log::MessageF(kLogCategoryNetwork, "Server created on port %d (hostname: %s).", int(m_port),
                  PrintableText(m_host).GetBuffer());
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
        // Readable with nothing pending: the peer has closed (or reset the connection). A connection this side
        // opens reconnects on the next turn; an accepted one is given up (it has no time-out of its own to end it).
        char probe;
        const ssize_t peeked = recv(s, &probe, 1, MSG_PEEK | MSG_DONTWAIT);
        if (peeked == 0 || (peeked < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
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
    if (IsInputFull()) return 0;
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
