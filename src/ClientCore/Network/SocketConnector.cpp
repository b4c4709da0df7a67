// Non-blocking TCP connections: name look-ups on a capped set of detached helper threads, the connect, and the
// SOCKS 4 proxy's CONNECT handshake.
#include "ClientCore/Network/SocketConnector.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <strings.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <new>

#include "ClientCore/Network/HTTP/HTTPFormat.h"
#include "ClientCore/Network/NetworkManager.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Core/Base/Thread.h"

namespace Nalvora {
namespace ClientCore {

namespace {

std::atomic<SocketConnector::Resolver> g_resolver{nullptr};

// The states of a look-up: under way, then what it found.
enum LookupState : int32_t {
    kLookupPending = 0,
    kLookupFound = 1,
    // The resolver answered that the name has no (IPv4) address: asking again gives the same answer.
    kLookupNoAddress = 2,
    // The resolver could not answer (a name server that did not reply, a temporary failure): a later try may.
    kLookupFailed = 3,
};

LookupState ResolveName(const char* name, uint32_t& address) {
    addrinfo hints;
    std::memset(&hints, 0, sizeof(hints));
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* result = nullptr;
    const int error = getaddrinfo(name, nullptr, &hints, &result);
    if (error != 0 || result == nullptr) {
        const bool isDefinitive = error == EAI_NONAME || error == EAI_NODATA || error == EAI_ADDRFAMILY;
        return isDefinitive ? kLookupNoAddress : kLookupFailed;
    }
    address = reinterpret_cast<const sockaddr_in*>(result->ai_addr)->sin_addr.s_addr;
    freeaddrinfo(result);
    return kLookupFound;
}

}  // namespace

// One look-up, shared by the connectors asking for its name and the helper resolving it. Every field but the
// result is guarded by the table's mutex; the helper writes the address, then publishes the state.
struct SocketConnector::Lookup {
    // The look-ups in flight: those waiting for a helper, in arrival order, and those being resolved.
    struct Table {
        EngineCore::Mutex mutex;
        Lookup* waitingHead = nullptr;
        Lookup* waitingTail = nullptr;
        Lookup* resolving[kMaxLookupHelpers] = {};
        uint32_t helperCount = 0;
    };

    Lookup* next = nullptr;
    // Connectors holding it; the block goes when none does and neither the queue nor a helper has it.
    uint32_t holders = 1;
    bool isWaiting = false;
    bool isResolving = false;
    uint32_t address = 0;
    // A LookupState.
    std::atomic<int32_t> state{kLookupPending};
    char name[kMaxNameLength + 1] = {};

    static Table& GetTable() {
        // Never destroyed: a helper still in the resolver at exit locks it afterwards.
        static Table* table = new Table();
        return *table;
    }

    // The look-up of the name, shared when one is waiting or being resolved, else queued (and a helper started
    // while fewer than the cap run); null without memory. The caller holds one reference.
    static Lookup* Acquire(const String& name) {
        Table& table = GetTable();
        table.mutex.Lock();
        Lookup* lookup = Find(table, name);
        if (lookup != nullptr) {
            ++lookup->holders;
            table.mutex.Unlock();
            return lookup;
        }
        lookup = EngineCore::Memory::New<Lookup>(EngineCore::kMemoryTagNetwork);
        if (lookup == nullptr) {
            table.mutex.Unlock();
            return nullptr;
        }
        std::memcpy(lookup->name, name.GetBuffer(), name.GetLength());
        lookup->isWaiting = true;
        if (table.waitingTail != nullptr) {
            table.waitingTail->next = lookup;
        } else {
            table.waitingHead = lookup;
        }
        table.waitingTail = lookup;
        if (table.helperCount < kMaxLookupHelpers) {
            if (StartHelper()) {
                ++table.helperCount;
            } else if (table.helperCount == 0) {
                // No helper to take it, now or later: the look-up has failed.
                Unlink(table, lookup);
                lookup->state.store(kLookupFailed, std::memory_order_release);
            }
        }
        table.mutex.Unlock();
        return lookup;
    }

    // Drops a reference without waiting: a waiting look-up nobody holds leaves the queue; one being resolved
    // is freed by its helper.
    static void Release(Lookup* lookup) {
        Table& table = GetTable();
        table.mutex.Lock();
        if (--lookup->holders == 0 && !lookup->isResolving) {
            if (lookup->isWaiting) Unlink(table, lookup);
            EngineCore::Memory::Delete(EngineCore::kMemoryTagNetwork, lookup);
        }
        table.mutex.Unlock();
    }

    static uint32_t GetHelperCount() {
        Table& table = GetTable();
        table.mutex.Lock();
        const uint32_t count = table.helperCount;
        table.mutex.Unlock();
        return count;
    }

private:
    static bool IsNamed(const Lookup* lookup, const String& name) {
        return std::strlen(lookup->name) == name.GetLength() &&
               std::memcmp(lookup->name, name.GetBuffer(), name.GetLength()) == 0;
    }

    // A look-up of the name still under way (table locked).
    static Lookup* Find(Table& table, const String& name) {
        for (Lookup* lookup : table.resolving) {
            if (lookup != nullptr && lookup->state.load(std::memory_order_relaxed) == kLookupPending &&
                IsNamed(lookup, name)) {
                return lookup;
            }
        }
        for (Lookup* lookup = table.waitingHead; lookup != nullptr; lookup = lookup->next) {
            if (IsNamed(lookup, name)) return lookup;
        }
        return nullptr;
    }

    // Takes a waiting look-up out of the queue (table locked).
    static void Unlink(Table& table, Lookup* lookup) {
        Lookup* previous = nullptr;
        for (Lookup* at = table.waitingHead; at != nullptr; previous = at, at = at->next) {
            if (at != lookup) continue;
            (previous != nullptr ? previous->next : table.waitingHead) = at->next;
            if (table.waitingTail == at) table.waitingTail = previous;
            break;
        }
        lookup->next = nullptr;
        lookup->isWaiting = false;
    }

    static bool StartHelper() {
        pthread_attr_t attributes;
        pthread_attr_init(&attributes);
        pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
        pthread_t thread;
        const bool isStarted = pthread_create(&thread, &attributes, &Lookup::RunHelper, nullptr) == 0;
        pthread_attr_destroy(&attributes);
        return isStarted;
    }

    // The helper: resolves the waiting look-ups one after the other, and ends when none is left.
    static void* RunHelper(void*) {
        pthread_setname_np(pthread_self(), "NameLookup");
        Table& table = GetTable();
        table.mutex.Lock();
        for (;;) {
            Lookup* lookup = table.waitingHead;
            if (lookup == nullptr) break;
            Unlink(table, lookup);
            lookup->isResolving = true;
            uint32_t slot = 0;
            while (table.resolving[slot] != nullptr) ++slot;
            table.resolving[slot] = lookup;
            table.mutex.Unlock();

            // The name does not change once queued: read without the lock.
            uint32_t address = 0;
            const Resolver resolver = g_resolver.load(std::memory_order_acquire);
            LookupState found = kLookupFound;
            if (resolver != nullptr) {
                if (!resolver(lookup->name, address)) found = kLookupNoAddress;
            } else {
                found = ResolveName(lookup->name, address);
            }
            lookup->address = address;
            lookup->state.store(found, std::memory_order_release);

            table.mutex.Lock();
            table.resolving[slot] = nullptr;
            lookup->isResolving = false;
            if (lookup->holders == 0) EngineCore::Memory::Delete(EngineCore::kMemoryTagNetwork, lookup);
        }
        --table.helperCount;
        table.mutex.Unlock();
        return nullptr;
    }
};

void SocketConnector::SetResolverForTests(Resolver resolver) { g_resolver.store(resolver, std::memory_order_release); }

uint32_t SocketConnector::GetLookupHelperCount() { return Lookup::GetHelperCount(); }

bool SocketConnector::ParseNumericHost(const String& host, uint32_t& address) {
    const char* text = host.GetBuffer();
    if (host.IsEmpty()) return false;
    if (strcasecmp(text, "localhost") == 0) {
        address = htonl(INADDR_LOOPBACK);
        return true;
    }
    uint32_t dots = 0;
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c == '.') {
            ++dots;
        } else if (*c < '0' || *c > '9') {
            return false;
        }
    }
    if (dots != 3) return false;
    const in_addr_t value = inet_addr(text);
    if (value == INADDR_NONE) return false;
    address = value;
    return true;
}

// --- Stages ---

int64_t SocketConnector::NowMilliseconds() const {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void SocketConnector::StartStage(Stage stage) {
    const uint32_t seconds = m_network != nullptr ? m_network->GetSocketTimeout() : NetworkManager::kDefaultSocketTimeout;
    m_stage = stage;
    m_stageDeadline = NowMilliseconds() + int64_t(seconds) * 1000;
}

bool SocketConnector::IsStageLate() const { return NowMilliseconds() > m_stageDeadline; }

SocketConnector::Result SocketConnector::Begin(const String& host, uint16_t port, NetworkManager* network,
                                               bool mayUseProxy) {
    Reset();
    m_network = network;
    m_host = host;
    m_port = port;
    m_mayUseProxy = mayUseProxy;
    m_targetAddress = 0xFFFFFFFFu;
    m_failure = kFailureNone;
    m_failureError = 0;
    if (host.IsEmpty() || port == 0) return Fail();
    m_result = kConnectorPending;
    StartStage(kStageTargetLookup);
    uint32_t address = 0;
    if (StartLookup(host, address)) {
        m_targetAddress = address;
        if (StartConnect(address, port)) {
            StartStage(kStageTargetConnect);
        } else {
            NoteTargetFailure(kFailureOther);
            FallBack();
        }
    }
    return Step();
}

SocketConnector::Result SocketConnector::Step() {
    while (m_result == kConnectorPending) {
        switch (m_stage) {
            case kStageTargetLookup:
            case kStageProxyLookup: {
                bool found = false;
                bool isDefinitive = false;
                uint32_t address = 0;
                const bool isLookedUp = PollLookup(found, isDefinitive, address);
                if (!isLookedUp) {
                    if (!IsStageLate()) return m_result;
                    // The helper finishes alone.
                    DropLookup();
                }
                const bool isTarget = m_stage == kStageTargetLookup;
                if (isTarget && found) m_targetAddress = address;
                const uint16_t port = isTarget ? m_port : uint16_t(m_network->GetProxyPort());
                if (found && StartConnect(address, port)) {
                    StartStage(isTarget ? kStageTargetConnect : kStageProxyConnect);
                } else if (isTarget) {
                    const Failure lookupFailure = isDefinitive ? kFailureNameNotFound : kFailureLookupFailed;
                    NoteTargetFailure(!isLookedUp ? kFailureTimedOut : found ? kFailureOther : lookupFailure);
                    FallBack();
                } else {
                    return Fail();
                }
                break;
            }
            case kStageTargetConnect:
            case kStageProxyConnect: {
                const int32_t state = CheckConnect();
                if (state == 0 && !IsStageLate()) return m_result;
                const bool isTarget = m_stage == kStageTargetConnect;
                if (state > 0 && isTarget) {
                    m_stage = kStageNone;
                    m_result = kConnectorConnected;
                } else if (state > 0 && SendProxyRequest()) {
                    StartStage(kStageProxyReply);
                } else if (isTarget) {
                    NoteTargetFailure(state == 0 ? kFailureTimedOut : kFailureOther);
                    CloseSocket();
                    FallBack();
                } else {
                    return Fail();
                }
                break;
            }
            case kStageProxyReply: {
                const int32_t state = ReadProxyReply();
                if (state == 0 && !IsStageLate()) return m_result;
                if (state > 0) {
                    m_stage = kStageNone;
                    m_result = kConnectorConnected;
                    break;
                }
                // A proxy that stays silent has refused.
                m_network->SetPendingWarning(String("Proxy NetworkRequest Denied"));
                return Fail();
            }
            default:
                return Fail();
        }
    }
    return m_result;
}

SocketConnector::Result SocketConnector::FallBack() {
    if (!m_mayUseProxy || m_network == nullptr || m_network->GetProxyHost().IsEmpty()) return Fail();
    StartStage(kStageProxyLookup);
    uint32_t address = 0;
    if (!StartLookup(m_network->GetProxyHost(), address)) return m_result;
    if (StartConnect(address, uint16_t(m_network->GetProxyPort()))) {
        StartStage(kStageProxyConnect);
        return m_result;
    }
    return Fail();
}

void SocketConnector::NoteTargetFailure(Failure failure) {
    m_failure = failure;
    m_failureError = failure == kFailureOther ? m_connectError : 0;
    if (failure == kFailureOther && m_connectError == ECONNREFUSED) {
        m_failure = kFailureRefused;
        m_failureError = 0;
    }
}

SocketConnector::Result SocketConnector::Fail() {
    if (m_failure == kFailureNone) m_failure = kFailureOther;
    CloseSocket();
    DropLookup();
    m_stage = kStageNone;
    m_result = kConnectorFailed;
    return m_result;
}

short SocketConnector::GetEvents() const {
    if (m_stage == kStageTargetConnect || m_stage == kStageProxyConnect) return POLLOUT;
    return m_stage == kStageProxyReply ? POLLIN : 0;
}

int32_t SocketConnector::TakeSocket() {
    if (m_result != kConnectorConnected) return -1;
    const int32_t s = m_socket;
    m_socket = -1;
    m_result = kConnectorIdle;
    return s;
}

void SocketConnector::Reset() {
    CloseSocket();
    DropLookup();
    m_stage = kStageNone;
    m_result = kConnectorIdle;
}

// --- Look-ups ---

bool SocketConnector::StartLookup(const String& name, uint32_t& address) {
    DropLookup();
    if (ParseNumericHost(name, address)) return true;
    if (name.GetLength() > kMaxNameLength) return false;
    // Null without memory: PollLookup then reports the name not found.
    m_lookup = Lookup::Acquire(name);
    return false;
}

bool SocketConnector::PollLookup(bool& found, bool& isDefinitive, uint32_t& address) {
    // A numeric name was read at once, a name too long fails at once (no resolver knows it): both leave no
    // look-up.
    if (m_lookup == nullptr) {
        found = false;
        isDefinitive = true;
        return true;
    }
    const int32_t state = m_lookup->state.load(std::memory_order_acquire);
    if (state == kLookupPending) return false;
    found = state == kLookupFound;
    isDefinitive = state != kLookupFailed;
    address = m_lookup->address;
    DropLookup();
    return true;
}

void SocketConnector::DropLookup() {
    if (m_lookup == nullptr) return;
    Lookup::Release(m_lookup);
    m_lookup = nullptr;
}

// --- Sockets ---

bool SocketConnector::StartConnect(uint32_t address, uint16_t port) {
    CloseSocket();
    m_connectError = 0;
    const int32_t s = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
    if (s < 0) {
        m_connectError = errno;
        return false;
    }
    const int one = 1;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    sockaddr_in target;
    std::memset(&target, 0, sizeof(target));
    target.sin_family = AF_INET;
    target.sin_port = htons(port);
    target.sin_addr.s_addr = address;
    if (connect(s, reinterpret_cast<const sockaddr*>(&target), sizeof(target)) != 0 && errno != EINPROGRESS) {
        m_connectError = errno;
        close(s);
        return false;
    }
    m_socket = s;
    return true;
}

int32_t SocketConnector::CheckConnect() {
    if (m_socket < 0) return -1;
    pollfd entry = {m_socket, POLLOUT, 0};
    if (poll(&entry, 1, 0) <= 0) return 0;
    int error = 0;
    socklen_t size = sizeof(error);
    if (getsockopt(m_socket, SOL_SOCKET, SO_ERROR, &error, &size) != 0) error = errno;
    m_connectError = error;
    return error == 0 ? 1 : -1;
}

bool SocketConnector::SendProxyRequest() {
    Buffer request;
    HTTPWriteSocks4Request(m_port, m_targetAddress, request);
    m_replySize = 0;
    // A fresh connection's send buffer takes the few bytes whole.
    return send(m_socket, request.GetData(), request.GetSize(), MSG_NOSIGNAL | MSG_DONTWAIT) == ssize_t(request.GetSize());
}

int32_t SocketConnector::ReadProxyReply() {
    // The reply is read to its last byte and no further: what follows belongs to the connection.
    while (m_replySize < sizeof(m_reply)) {
        const ssize_t got = recv(m_socket, m_reply + m_replySize, sizeof(m_reply) - m_replySize, MSG_DONTWAIT);
        if (got > 0) {
            m_replySize += uint32_t(got);
            continue;
        }
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            // A refusal needs no more bytes.
            return HTTPReadSocks4Reply(m_reply, m_replySize) == kHTTPSocksDenied ? -1 : 0;
        }
        break;
    }
    return HTTPReadSocks4Reply(m_reply, m_replySize) == kHTTPSocksGranted ? 1 : -1;
}

void SocketConnector::CloseSocket() {
    if (m_socket < 0) return;
    close(m_socket);
    m_socket = -1;
}

}  // namespace ClientCore
}  // namespace Nalvora
