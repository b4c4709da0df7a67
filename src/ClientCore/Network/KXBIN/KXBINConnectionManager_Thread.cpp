// The KXBIN socket thread: the LAN search, the listener's accepts, and the pass over the connections with
// their connects, keep-alive, poll, receives and sends.
#include <arpa/inet.h>
#include <errno.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "ClientCore/Network/KXBIN/KXBINConnectionManager.h"
#include "ClientCore/Network/KXBIN/KXBINRequest.h"
#include "ClientCore/Network/NetworkManager.h"

namespace Nalvora {
namespace ClientCore {

namespace {

constexpr int32_t kMaxIdleMilliseconds = 10;
constexpr uint32_t kYieldMicroseconds = 20;
constexpr int kProbeMilliseconds = 1000;
// The wait of a reachability probe's connect: kProbeMilliseconds unless a test set another.
std::atomic<int> g_connectProbeMilliseconds{kProbeMilliseconds};
// Connections one turn accepts at most, so that a crowd of peers does not hold the other work.
constexpr int kAcceptBurst = 64;
// While no ping delay is known, the measuring ping is sent at most this often.
constexpr float kFirstPingInterval = 1.0f;

// Slices of the probes' waits, between which a stop request is seen.
constexpr int kWaitSliceMilliseconds = 50;

// A non-blocking probe socket connecting to the target (under way or done); -1 when the connect failed at once.
// It closes without lingering, so that a peer that never acknowledges holds nothing.
int32_t OpenProbe(const sockaddr_in& target) {
    const int32_t s = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
    if (s < 0) return -1;
    if (connect(s, reinterpret_cast<const sockaddr*>(&target), sizeof(target)) != 0 && errno != EINPROGRESS &&
        errno != EAGAIN && errno != EISCONN) {
        close(s);
        return -1;
    }
    return s;
}

// Waits at most the milliseconds, in slices, for the events on the socket; false when they did not come, or at
// once when the thread (if given) is asked to stop.
bool WaitForSocket(int32_t s, short events, int milliseconds, const EngineCore::Thread* thread) {
    for (int waited = 0; waited < milliseconds; waited += kWaitSliceMilliseconds) {
        if (thread != nullptr && thread->IsStopRequested()) return false;
        pollfd entry = {s, events, 0};
        const int slice = milliseconds - waited < kWaitSliceMilliseconds ? milliseconds - waited : kWaitSliceMilliseconds;
        const int ready = poll(&entry, 1, slice);
        if (ready > 0) return true;
        if (ready < 0 && errno != EINTR) return false;
    }
    return false;
}

// Whether the probe's connect, waited for at most the milliseconds, succeeded.
bool IsConnected(int32_t s, int milliseconds, const EngineCore::Thread* thread) {
    if (!WaitForSocket(s, POLLOUT, milliseconds, thread)) return false;
    int error = 0;
    socklen_t size = sizeof(error);
    return getsockopt(s, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
}

void CloseProbe(int32_t s) {
    shutdown(s, SHUT_RDWR);
    close(s);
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

bool KXBINConnectionManager::IsReachable(uint32_t address, uint16_t port, const EngineCore::Thread* thread) {
    const int32_t s = OpenProbe(MakeAddress(address, port));
    if (s < 0) return false;
    const bool reachable = IsConnected(s, g_connectProbeMilliseconds.load(), thread);
    CloseProbe(s);
    return reachable;
}

void KXBINConnectionManager::SetConnectProbeMillisecondsForTests(int milliseconds) {
    g_connectProbeMilliseconds.store(milliseconds > 0 ? milliseconds : kProbeMilliseconds);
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
            AcceptTurn(listener->GetSocket());
        }
        ConnectionsTurn();
    }
    if (m_clearStatusOnExit.load()) ClearServerStatus(false);
    return 0;
}

void KXBINConnectionManager::AcceptTurn(int32_t listener) {
    for (int taken = 0; taken < kAcceptBurst; ++taken) {
        pollfd entry = {listener, POLLIN, 0};
        if (poll(&entry, 1, 0) <= 0 || (entry.revents & POLLIN) == 0) return;
        // Out of descriptors, the peer stays in the backlog until one is free: the idle sleep paces the retries.
        const int32_t accepted = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (accepted < 0) return;
        AddAcceptedSocket(accepted);
    }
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
    if (!IsReachable(address, uint16_t(port), this)) return;

    // A server answers a ping: one control frame about no user in particular.
    const int32_t s = OpenProbe(MakeAddress(address, uint16_t(port)));
    if (s < 0) return;
    const uint32_t timeout = m_networkManager != nullptr ? m_networkManager->GetSocketTimeout()
                                                         : NetworkManager::kDefaultSocketTimeout;
    bool answered = false;
    if (IsConnected(s, int(timeout) * 1000, this)) {
        uint8_t ping[KXBINRequest::kFrameHeaderSize];
        const uint32_t fields[3] = {0, KXBINRequest::kNoUser, KXBINRequest::kCodePing};
        std::memcpy(ping, m_frameMagic.GetLength() >= 4 ? m_frameMagic.GetBuffer() : kClientFrameMagic, 4);
        ping[4] = 'S';
        std::memcpy(ping + 5, fields, sizeof(fields));
        if (send(s, ping, sizeof(ping), MSG_NOSIGNAL) == ssize_t(sizeof(ping))) {
            // The answer is waited for at most a second.
            uint8_t answer[sizeof(ping)];
            answered = WaitForSocket(s, POLLIN, kProbeMilliseconds, this) && recv(s, answer, sizeof(answer), MSG_DONTWAIT) > 0;
        }
    }
    CloseProbe(s);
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
        if (request->IsClientSide() && !m_serverRunning.load() && request->Reconnect(KXBINRequest::kSendRejoin)) {
            // The new socket gets a whole time-out period before the next retry is counted; it rejoins once open.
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
    // A main thread waiting for the connections goes first: the thread would otherwise take the lock again
    // before the waiter wakes, pass after pass, and hold up its frame.
    while (m_mainWaiting.load() > 0 && !IsStopRequested()) usleep(kYieldMicroseconds);
    m_connectionMutex.Lock();
    if (acceptedWaiting || m_connections.GetCount() == 0) {
        m_connectionMutex.Unlock();
        if (StopIfIdle(false)) return;
        if (m_idleCount < kMaxIdleMilliseconds) ++m_idleCount;
        SleepIdle();
        return;
    }

    m_pollSet.RemoveAll(false);
    m_polled.RemoveAll(false);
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
            // A connection under way is moved on each pass; the control connection announces its users once open.
            if (request->IsConnecting() || (!request->IsOpen() && !request->IsPingSent())) {
                request->Connect((channels & KXBINRequest::kChannelControl) != 0 ? uint32_t(KXBINRequest::kSendAnnounce) : 0u);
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
        // Only a socket with bytes to send waits for writability: an idle one is always writable. One whose
        // received frames wait for the main thread is not read. Urgent data (POLLPRI) leaves the socket out of
        // the turn.
        const bool isReadable = !request->IsInputFull();
        const short events = short((isReadable ? POLLIN : 0) | POLLPRI | (request->HasQueuedBytes() ? POLLOUT : 0));
        if (m_pollSet.Add(pollfd{s, events, 0}) == EngineCore::Array<pollfd>::kInvalidIndex) continue;
        if (m_polled.Add(request) == EngineCore::Array<KXBINRequest*>::kInvalidIndex) m_pollSet.RemoveAt(m_pollSet.GetCount() - 1);
    }

    if (m_pollSet.IsEmpty()) {
        if (!StopIfIdle(live) && m_idleCount < kMaxIdleMilliseconds) ++m_idleCount;
        m_connectionMutex.Unlock();
        SleepIdle();
        return;
    }

    bool serviced = false;
    if (poll(m_pollSet.GetItems(), m_pollSet.GetCount(), 0) > 0) {
        for (uint32_t i = 0; i < m_pollSet.GetCount() && !IsStopRequested(); ++i) {
            const pollfd& entry = m_pollSet[i];
            KXBINRequest* request = m_polled[i];
            if ((entry.revents & (POLLIN | POLLOUT | POLLERR | POLLHUP)) == 0 || (entry.revents & POLLPRI) != 0) continue;
            if (request->IsClosing() || !request->IsOpen() || request->GetSocket() != entry.fd) continue;
            // A socket left unread while its frames wait is no work done: the thread idles meanwhile.
            if ((entry.events & POLLIN) == 0 && (entry.revents & POLLOUT) == 0) continue;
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
