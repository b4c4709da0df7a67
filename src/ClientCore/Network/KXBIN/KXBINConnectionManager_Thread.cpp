// The KXBIN socket thread: the LAN search, the listener's accepts, and the pass over the connections with
// their connects, keep-alive, select, receives and sends.
#include <arpa/inet.h>
#include <errno.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "ClientCore/Network/KXBIN/KXBINConnectionManager.h"
#include "ClientCore/Network/KXBIN/KXBINRequest.h"
#include "ClientCore/Network/NetworkManager.h"

namespace Nalvora {
namespace ClientCore {

namespace {

constexpr int32_t kMaxIdleMilliseconds = 10;
constexpr long kSelectMicroseconds = 100;
constexpr int kProbeMilliseconds = 1000;
// While no ping delay is known, the measuring ping is sent at most this often.
constexpr float kFirstPingInterval = 1.0f;

void SetTimeouts(int32_t s, time_t sendSeconds, suseconds_t receiveMicroseconds, int lingerSeconds) {
    timeval send = {sendSeconds, 0};
    setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, &send, sizeof(send));
    timeval receive = {receiveMicroseconds / 1000000, receiveMicroseconds % 1000000};
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &receive, sizeof(receive));
    linger lingerOption = {1, lingerSeconds};
    setsockopt(s, SOL_SOCKET, SO_LINGER, &lingerOption, sizeof(lingerOption));
}

sockaddr_in MakeAddress(uint32_t address, uint16_t port) {
    sockaddr_in target;
    std::memset(&target, 0, sizeof(target));
    target.sin_family = AF_INET;
    target.sin_port = htons(port);
    target.sin_addr.s_addr = htonl(address);
    return target;
}

bool IsPrivateNetwork(uint32_t address) {
    return (address >> 24) == 127 || (address >> 24) == 10 || (address & 0xFFF00000u) == 0xAC100000u ||
           (address & 0xFFFF0000u) == 0xC0A80000u;
}

}  // namespace

uint32_t GetFirstIPv4Address() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return 0xFFFFFFFFu;
    uint32_t address = 0xFFFFFFFFu;
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) continue;
        address = ntohl(reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr.s_addr);
        break;
    }
    freeifaddrs(list);
    return address;
}

bool KXBINConnectionManager::IsReachable(uint32_t address, uint16_t port) {
    const int32_t s = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
    if (s < 0) return false;
    SetTimeouts(s, 1, 0, 1);
    const sockaddr_in target = MakeAddress(address, port);
    bool reachable = false;
    if (connect(s, reinterpret_cast<const sockaddr*>(&target), sizeof(target)) == 0 || errno == EISCONN) {
        reachable = true;
    } else if (errno == EINPROGRESS || errno == EAGAIN) {
        // A connect under way is judged by its outcome, waited for at most a second.
        pollfd entry = {s, POLLOUT, 0};
        if (poll(&entry, 1, kProbeMilliseconds) > 0) {
            int error = 0;
            socklen_t size = sizeof(error);
            reachable = getsockopt(s, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
        }
    }
    shutdown(s, SHUT_RDWR);
    close(s);
    return reachable;
}

int KXBINConnectionManager::Run() {
    switch (m_transport) {
        case KXBINRequest::kTransportSockets: return SocketLoop();
        case 2: return RunTransport2();
        case 3: return RunTransport3();
        case 4: return RunTransport4();
        default: return 0;
    }
}

void KXBINConnectionManager::SleepIdle() {
    if (m_idleCount > 0) usleep(useconds_t(m_idleCount) * 1000);
}

int KXBINConnectionManager::SocketLoop() {
    m_idleCount = 0;
    while (!IsStopRequested()) {
        if (m_searchPort.load() != -1) {
            SearchTurn();
            if (IsStopRequested()) break;
        }
        if (KXBINRequest* listener = m_listener.load()) {
            if (!listener->IsOpen()) {
                Stop();
                break;
            }
            const int32_t s = listener->GetSocket();
            fd_set read;
            fd_set failed;
            FD_ZERO(&read);
            FD_ZERO(&failed);
            FD_SET(s, &read);
            FD_SET(s, &failed);
            timeval wait = {0, kSelectMicroseconds};
            if (select(s + 1, &read, nullptr, &failed, &wait) > 0 && !FD_ISSET(s, &failed) && FD_ISSET(s, &read)) {
                const int32_t accepted = accept4(s, nullptr, nullptr, SOCK_CLOEXEC);
                if (accepted >= 0) AddAcceptedSocket(accepted);
            }
        }
        ConnectionsTurn();
    }
    if (m_clearStatusOnExit.load()) ClearServerStatus(false);
    return 0;
}

bool KXBINConnectionManager::StopIfIdle(bool live) {
    // Decided under the accept mutex, under which the main thread gives the thread new work.
    m_acceptMutex.Lock();
    const bool idle = !live && m_acceptedSockets.GetCount() == 0 && m_listener.load() == nullptr &&
                      m_searchPort.load() == -1 && !m_serverRunning.load();
    if (idle) Stop();
    m_acceptMutex.Unlock();
    return idle;
}

ClientServerList* KXBINConnectionManager::GetPendingSearchList() {
    ClientServerList* list = m_networkManager != nullptr ? &m_networkManager->GetClientServerList() : nullptr;
    if (list != nullptr && list->networkStatus == kNetworkStatusPending) return list;
    m_searchHostIndex.store(1);
    m_searchPort.store(-1);
    return nullptr;
}

void KXBINConnectionManager::SearchTurn() {
    ClientServerList* list = GetPendingSearchList();
    if (list == nullptr) return;
    if (m_searchHostIndex.load() > kLastSearchHost) {
        m_searchPort.store(-1);
        list->networkStatus = kNetworkStatusSearchFinished;
        return;
    }
    ProbeNextHost();
}

void KXBINConnectionManager::SearchStep() {
    ClientServerList* list = GetPendingSearchList();
    if (list == nullptr) return;
    if (m_searchPort.load() == -1) {
        list->networkStatus = kNetworkStatusSearchFinished;
        return;
    }
    if (m_searchHostIndex.load() > kLastSearchHost) return;
    ProbeNextHost();
}

void KXBINConnectionManager::ProbeNextHost() {
    const int32_t index = m_searchHostIndex.load();
    uint32_t local = m_addressQuery();
    // An address of 0 stands for the loopback network.
    if (local == 0) local = 0x7F000000u;
    // Only the private networks are searched.
    if (IsPrivateNetwork(local)) {
        const int32_t host = index == kSkippedSearchHost ? kSkippedSearchHost + 1 : index;
        m_searchHostIndex.store(host);
        ProbeHost((local & 0xFFFFFF00u) | uint32_t(host));
    }
    m_searchHostIndex.fetch_add(1);
}

void KXBINConnectionManager::ProbeHost(uint32_t address) {
    const int32_t port = m_searchPort.load();
    if (port < 0) return;
    m_probeCount.fetch_add(1);
    if (!IsReachable(address, uint16_t(port))) return;

    // A server answers a ping: one control frame about no user in particular.
    const int32_t s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (s < 0) return;
    const uint32_t timeout = m_networkManager != nullptr ? m_networkManager->GetSocketTimeout()
                                                         : NetworkManager::kDefaultSocketTimeout;
    SetTimeouts(s, time_t(timeout), 1, 1);
    const sockaddr_in target = MakeAddress(address, uint16_t(port));
    bool answered = false;
    if (connect(s, reinterpret_cast<const sockaddr*>(&target), sizeof(target)) == 0) {
        uint8_t ping[KXBINRequest::kFrameHeaderSize];
        const uint32_t fields[3] = {0, KXBINRequest::kNoUser, KXBINRequest::kCodePing};
        std::memcpy(ping, m_frameMagic.GetLength() >= 4 ? m_frameMagic.GetBuffer() : kClientFrameMagic, 4);
        ping[4] = 'S';
        std::memcpy(ping + 5, fields, sizeof(fields));
        if (send(s, ping, sizeof(ping), MSG_NOSIGNAL) == ssize_t(sizeof(ping))) {
            // The answer is waited for at most a second: the receive time-out alone would not wait at all.
            pollfd entry = {s, POLLIN, 0};
            uint8_t answer[sizeof(ping)];
            answered = poll(&entry, 1, kProbeMilliseconds) > 0 && recv(s, answer, sizeof(answer), 0) > 0;
        }
    }
    shutdown(s, SHUT_RDWR);
    close(s);
    if (!answered) return;

    in_addr dotted;
    dotted.s_addr = htonl(address);
    char name[INET_ADDRSTRLEN];
    if (inet_ntop(AF_INET, &dotted, name, sizeof(name)) == nullptr) return;
    // The main thread records it among the game servers (Update); the search ends here.
    m_acceptMutex.Lock();
    m_foundHost = String(name);
    m_foundPort = port;
    m_hasFoundServer = true;
    m_acceptMutex.Unlock();
    m_searchPort.store(-1);
}

bool KXBINConnectionManager::KeepAlive(KXBINRequest* request) {
    if (request->IsOpen() && !request->IsPingSent()) {
        request->ResetTimers();
        request->RequestSends(KXBINRequest::kSendPing);
        request->SetPingSent(true);
        request->ResetPingTimer();
        return !request->IsClosing();
    }
    if (request->GetPingTimerSeconds() < float(request->GetSocketTimeout())) return false;
    const uint32_t retries = request->AddRetry();
    if (retries <= 2) {
        if (request->IsClientSide() && !m_serverRunning.load() && request->Reconnect()) {
            request->RequestSends(KXBINRequest::kSendRejoin);
            // The new socket gets a whole time-out period before the next retry is counted.
            request->ResetTimers();
            request->SetPingSent(true);
        } else {
            request->ResetPingTimer();
            request->ResetTimers();
        }
    } else {
        request->MarkClosing();
        if (!m_serverRunning.load()) {
            m_stoppedOnTimeout.store(true);
            Stop();
        }
    }
    return true;
}

void KXBINConnectionManager::ConnectionsTurn() {
    m_acceptMutex.Lock();
    const bool acceptedWaiting = m_acceptedSockets.GetCount() > 0;
    m_acceptMutex.Unlock();
    m_connectionMutex.Lock();
    if (acceptedWaiting || m_connections.GetCount() == 0) {
        m_connectionMutex.Unlock();
        if (StopIfIdle(false)) return;
        if (m_idleCount < kMaxIdleMilliseconds) ++m_idleCount;
        SleepIdle();
        return;
    }

    fd_set read;
    fd_set write;
    fd_set failed;
    FD_ZERO(&read);
    FD_ZERO(&write);
    FD_ZERO(&failed);
    int32_t maxFd = 0;
    // Whether any connection has somewhere to go: an accepted one, or one with a remote host.
    bool live = false;
    const bool serverRunning = m_serverRunning.load();
    for (uint32_t i = 0; i < m_connections.GetCount() && !IsStopRequested(); ++i) {
        KXBINRequest* request = m_connections[i];
        if (request == nullptr || request->IsClosing()) continue;
        const uint8_t channels = request->GetState();
        if (!request->IsClientSide()) live = true;
        if (request->IsClientSide()) {
            if (!request->HasRemoteHost() || serverRunning) continue;
            live = true;
            if (!request->IsOpen() && (channels & KXBINRequest::kChannelStream) != 0 && !request->HasQueuedBytes()) continue;
            if (!request->IsOpen() && !request->IsPingSent()) {
                request->Connect();
                if ((channels & KXBINRequest::kChannelControl) != 0 && request->IsOpen() && !request->IsClosing()) {
                    request->RequestSends(KXBINRequest::kSendAnnounce);
                }
            }
        }
        if ((channels & KXBINRequest::kChannelControl) != 0 && request->IsTimedOut() && !KeepAlive(request)) continue;
        if (request->IsClosing() || !request->IsOpen()) continue;
        if (!serverRunning && request->IsClientSide()) {
            const float sincePing = GetPingTimerSeconds();
            if (sincePing > kPingInterval || (m_lastPingDelay.load() < 0.0f && sincePing > kFirstPingInterval)) {
                request->RequestSends(KXBINRequest::kSendPing);
            }
        }
        const int32_t s = request->GetSocket();
        if (s < 0) continue;
        FD_SET(s, &read);
        FD_SET(s, &failed);
        // Only a socket with bytes to send waits for writability: an idle one is always writable.
        if (request->HasQueuedBytes()) FD_SET(s, &write);
        if (s + 1 > maxFd) maxFd = s + 1;
    }

    if (maxFd < 1) {
        if (!StopIfIdle(live) && m_idleCount < kMaxIdleMilliseconds) ++m_idleCount;
        m_connectionMutex.Unlock();
        SleepIdle();
        return;
    }

    timeval wait = {0, kSelectMicroseconds};
    bool serviced = false;
    if (select(maxFd, &read, &write, &failed, &wait) > 0) {
        for (uint32_t i = 0; i < m_connections.GetCount() && !IsStopRequested(); ++i) {
            KXBINRequest* request = m_connections[i];
            if (request == nullptr || request->IsClosing() || !request->IsOpen()) continue;
            const int32_t s = request->GetSocket();
            if (s < 0 || s >= maxFd || FD_ISSET(s, &failed)) continue;
            if (!FD_ISSET(s, &read) && !FD_ISSET(s, &write)) continue;
            serviced = true;
            request->Receive();
            request->Flush();
        }
    }
    if (serviced) {
        m_idleCount = 0;
    } else if (m_idleCount < kMaxIdleMilliseconds) {
        ++m_idleCount;
    }
    m_connectionMutex.Unlock();
    SleepIdle();
}

}  // namespace ClientCore
}  // namespace Nalvora
