// The KXBIN connections on the main thread: connecting and disconnecting, the local server, the user and
// session tables, the per-frame update and the frame writers.
#include "ClientCore/Network/KXBIN/KXBINConnectionManager.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <initializer_list>
#include <new>

#include "ClientCore/Engine/ClientSession.h"
#include "ClientCore/Network/KXBIN/KXBINRequest.h"
#include "ClientCore/Network/NetworkManager.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Base/CRC32.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"

namespace Nalvora {
namespace ClientCore {

using namespace EngineCore;

namespace {

// The lists answer with this value when Find has no match or Add has failed, so every index they
// return is compared with it before use.
constexpr uint32_t kInvalidIndex = 0xFFFFFFFFu;
constexpr uint32_t kStopPollMicroseconds = 10000;

// Copies the four bytes as they lie in memory, so the word goes out in the machine's own byte
// order.
void AppendU32(Buffer& buffer, uint32_t value) { buffer.AddData(sizeof(value), &value); }

// Exactly four bytes are written whatever the string holds: a longer magic is cut to its first
// four characters, and a shorter one is replaced by the client magic. The fields after it
// therefore keep their offsets in the frame.
void AppendMagic(Buffer& buffer, const String& magic) {
    buffer.AddData(4, magic.GetLength() >= 4 ? magic.GetBuffer() : KXBINConnectionManager::kClientFrameMagic);
}

Kernel::NetworkState* GetKernelNetworkState() {
    Kernel* kernel = Kernel::GetInstance();
    return kernel != nullptr ? kernel->GetNetworkState() : nullptr;
}

}  // namespace

std::atomic<uint32_t> KXBINConnectionManager::s_maxAcceptedConnections{kDefaultMaxAcceptedConnections};

// Construction neither opens a connection nor starts the thread: both local connections stay null
// until Connect, StopThread or CreateServer makes them, which is why the methods here test them
// for null.
KXBINConnectionManager::KXBINConnectionManager(NetworkManager* networkManager)
    : m_networkManager(networkManager),
      m_listener(nullptr),
      m_clientConnection(nullptr),
      m_streamConnection(nullptr),
      m_pingStart(KXBINNowMicroseconds()),
      m_lastPingDelay(-1.0f),
      m_clearStatusOnExit(true),
      m_serverRunning(false),
      m_searchPort(-1),
      m_searchHostIndex(0),
      m_probeCount(0),
      m_idleCount(0),
      m_transport(KXBINRequest::kTransportSockets),
      m_frameMagic(kClientFrameMagic),
      m_addressQuery(&GetFirstIPv4Address),
      m_foundPort(-1),
      m_hasFoundServer(false) {
    SetName("KXBIN sockets");
}

KXBINConnectionManager::~KXBINConnectionManager() {
    // The thread must have ended before anything is freed, since it walks the same connections and
    // uses the listener.
    StopAndWait();
    DestroyListener();
    while (m_connections.GetCount() > 0) {
        KXBINRequest* request = m_connections[0];
        LockConnections();
        // The entry leaves the list before its object is deleted, so the list never holds a dead
        // pointer. The user tables are not touched here because they are destroyed with the
        // manager.
        m_connections.RemoveAt(0);
        m_connectionMutex.Unlock();
        DestroyRequest(request);
    }
    m_clientConnection = nullptr;
    m_streamConnection = nullptr;
    // These descriptors were accepted but never wrapped by Update, so no connection owns them and
    // the manager has to close them itself.
    for (int32_t socket : m_acceptedSockets) close(socket);
}

// --- Connections ---

KXBINRequest* KXBINConnectionManager::MakeRequest(bool clientSide) {
    KXBINRequest* request = Memory::New<KXBINRequest>(kMemoryTagNetwork, this, clientSide);
    if (request == nullptr) return nullptr;
    request->SetTransport(m_transport);
    LockConnections();
    // From here on the list owns the request. If the list cannot grow, the request is deleted at
    // once and the caller gets null, so a request handed out is always one the list holds.
    const bool added = m_connections.Add(request) != kInvalidIndex;
    m_connectionMutex.Unlock();
    if (!added) {
        DestroyRequest(request);
        return nullptr;
    }
    // Only connections opened by a peer count towards the limit. The matching decrement is in
    // RemoveConnection; the listener is made in CreateServer without passing through here and is
    // not counted.
    if (!clientSide) m_acceptedConnections.fetch_add(1);
    return request;
}

// The counter goes up before the blocking lock and down once the lock is held, so it is above zero
// exactly while a caller is waiting. A caller must release m_connectionMutex itself and must not
// already hold it.
void KXBINConnectionManager::LockConnections() {
    m_mainWaiting.fetch_add(1);
    m_connectionMutex.Lock();
    m_mainWaiting.fetch_sub(1);
}

// Deletes the object and clears whichever local pointer named it, so neither is left dangling. It
// does not touch the list or the user tables: a request that was added to them has to be taken out
// first, normally by RemoveConnection.
void KXBINConnectionManager::DestroyRequest(KXBINRequest* request) {
    if (request == nullptr) return;
    if (request == m_clientConnection) m_clientConnection = nullptr;
    if (request == m_streamConnection) m_streamConnection = nullptr;
    Memory::Delete(kMemoryTagNetwork, request);
}

void KXBINConnectionManager::RemoveConnection(KXBINRequest* request) {
    if (request == nullptr) return;
    // The user tables change only on this thread: they are walked without the lock, which is taken for each
    // change (the session object may send frames meanwhile).
    ClientSession* session = m_networkManager != nullptr ? m_networkManager->GetClientSession() : nullptr;
    // One connection can carry several users, so the whole table is searched. With ids 5 and 9
    // both on this request, the first round drops 5 and starts again from 0, and the next one
    // drops 9. Each round removes the entry it found, which is what brings the loop to its end.
    for (uint32_t i = 0; i < m_userRequests.GetCount();) {
        if (m_userRequests.GetValueAt(i) != request) {
            ++i;
            continue;
        }
        const uint32_t userID = m_userRequests.GetKeyAt(i);
        // A copy of the name is kept because the session record it comes from may be gone after
        // the calls below.
        const String name = GetUserSession(userID);
        // The others of the session are told while the user still belongs to it.
        if (m_serverRunning.load() && !name.IsEmpty()) SendToSession(KXBINRequest::kCodeLeave, int32_t(userID), 0);
        if (session != nullptr) session->RemoveUser(userID);
        if (name.EqualsText(kDefaultSessionName)) RemoveUserFromSession(name, userID);
        LockConnections();
        uint32_t index;
        // The id is looked up again rather than removed at i, because the calls above may have
        // moved or already removed the entry.
        if (m_userRequests.Find(userID, index)) m_userRequests.RemoveAt(index);
        m_connectionMutex.Unlock();
        // The table may have changed under the calls above: start over (entries of other connections stay).
        i = 0;
    }
    LockConnections();
    // Walking from the end keeps the positions still to be visited unchanged when an entry is
    // removed.
    for (uint32_t i = m_userStreamRequests.GetCount(); i-- > 0;) {
        if (m_userStreamRequests.GetValueAt(i) == request) m_userStreamRequests.RemoveAt(i);
    }
    const uint32_t index = m_connections.Find(request);
    if (index != kInvalidIndex) m_connections.RemoveAt(index);
    m_connectionMutex.Unlock();
    // The count drops only when this call really took the request out of the list. A second call
    // for the same request finds no index, so the count is not lowered twice.
    if (index != kInvalidIndex && !request->IsClientSide()) m_acceptedConnections.fetch_sub(1);
}

bool KXBINConnectionManager::CreateLocalConnections() {
    // The braces hold copies of both pointers, so DestroyRequest can set the members to null
    // during the loop without disturbing it.
    for (KXBINRequest* request : {m_clientConnection, m_streamConnection}) {
        if (request == nullptr) continue;
        RemoveConnection(request);
        DestroyRequest(request);
    }
    m_clientConnection = MakeRequest(true);
    if (m_clientConnection == nullptr) return false;
    m_clientConnection->SetState(KXBINRequest::kChannelControl | KXBINRequest::kChannelMessages);
    // If this second allocation fails, the main connection made above stays in place and in the
    // list, although the answer is false.
    m_streamConnection = MakeRequest(true);
    if (m_streamConnection == nullptr) return false;
    m_streamConnection->SetState(KXBINRequest::kChannelStream);
    return true;
}

uint8_t KXBINConnectionManager::GetProtocolLevel() const {
    return m_clientConnection != nullptr ? m_clientConnection->GetServerLevel() : 0;
}

bool KXBINConnectionManager::IsClientConnecting() {
    if (m_clientConnection == nullptr) return false;
    LockConnections();
    const bool isConnecting = m_clientConnection->IsConnecting();
    m_connectionMutex.Unlock();
    return isConnecting;
}

KXBINRequest* KXBINConnectionManager::AddAcceptedConnection(int32_t socket) {
    KXBINRequest* request = MakeRequest(false);
    // On success the connection takes over the descriptor. When null is returned the socket still
    // belongs to the caller, and Update closes it.
    if (request != nullptr) request->SetSocket(socket);
    return request;
}

bool KXBINConnectionManager::AddAcceptedSocket(int32_t socket) {
    // An accepted socket inherits the listener's linger, which would make its close wait on the peer.
    const linger off = {0, 0};
    setsockopt(socket, SOL_SOCKET, SO_LINGER, &off, sizeof(off));
    // The limit is read once, so the whole decision uses one value even if the setting changes
    // meanwhile.
    const uint32_t limit = GetMaxAcceptedConnections();
    m_acceptMutex.Lock();
    // Under the accept mutex the three counts cannot miss a socket that Update is moving between them.
    const uint64_t held = uint64_t(m_acceptedSockets.GetCount()) + m_socketsInTransit.load() + m_acceptedConnections.load();
    // With a limit of 256, 3 sockets waiting, 2 in transit and 251 connections add up to 256, so
    // the next peer is refused, while at 255 it is kept. A socket the list has no room for takes
    // the same refusal path.
    const bool isKept = (limit == 0 || held < limit) && m_acceptedSockets.Add(socket) != kInvalidIndex;
    m_acceptMutex.Unlock();
    if (isKept) return true;
    // False means the descriptor is already closed, so the caller must not use or close it again.
    close(socket);
    m_refusedPeers.fetch_add(1);
    return false;
}

void KXBINConnectionManager::StopAndWait() {
    if (!IsRunning()) return;
    StopAndWaitUntilIdle(kStopPollMicroseconds);
}

void KXBINConnectionManager::DestroyListener() {
    m_serverRunning.store(false);
    // The pointer is swapped for null before the object is closed and deleted, so a later load
    // finds no listener. The callers stop the thread first, because a pointer it had loaded
    // earlier would otherwise outlive the object.
    KXBINRequest* listener = m_listener.exchange(nullptr);
    if (listener == nullptr) return;
    listener->CloseSocket();
    Memory::Delete(kMemoryTagNetwork, listener);
}

void KXBINConnectionManager::ClearServerStatus(bool kernelToo) {
    if (m_networkManager != nullptr) {
        ClientServerList& list = m_networkManager->GetClientServerList();
        list.serverStatus = kConnectionStatusNone;
        list.sessionStatus = kConnectionStatusNone;
        list.currentServerId = 0;
        list.currentSessionId = 0;
    }
    // The Kernel's words belong to the main thread: the socket thread leaves them to the next Update.
    if (!kernelToo) {
        m_kernelStatusCleared.store(true);
        return;
    }
    if (Kernel::NetworkState* state = GetKernelNetworkState()) {
        state->serverStatus = 0;
        state->sessionStatus = 0;
        state->serverId = 0;
        state->sessionId = 0;
    }
}

void KXBINConnectionManager::EnsureRunning(int32_t port) {
    if (port != -1 && !IsRunning()) EnsureStarted();
}

void KXBINConnectionManager::Connect(const String& host, int32_t port) {
    // The flag is down only for the length of this stop and goes up again right after, so that
    // later stops find it set.
    m_clearStatusOnExit.store(false);
    StopAndWait();
    m_clearStatusOnExit.store(true);
    // The count is read afresh each round because Close may already have shortened the list.
    // RemoveConnection then changes nothing for the entries that are gone, and DestroyRequest
    // still frees the object.
    while (m_connections.GetCount() > 0) {
        KXBINRequest* request = m_connections[m_connections.GetCount() - 1];
        // An open connection leaves the list itself as it closes.
        request->Close();
        RemoveConnection(request);
        DestroyRequest(request);
    }
    LockConnections();
    m_connections.Clear();
    // RemoveConnection drops only the entries that point at its request, so ids bound to no
    // connection are still in the tables until they are cleared here.
    m_userRequests.Clear(true);
    m_userStreamRequests.Clear(true);
    m_connectionMutex.Unlock();
    CreateLocalConnections();
    if (m_clientConnection != nullptr) m_clientConnection->SetHost(host, port);
    if (m_streamConnection != nullptr) m_streamConnection->SetHost(host, port);
    // The mask makes -1 and 0xFFFF the same disconnect request, since -1 & 0xFFFF is 0xFFFF. The
    // local pair has been made by now, so both connections exist even while disconnected.
    if (host.IsEmpty() || (port & 0xFFFF) == 0xFFFF) {
        DestroyListener();
        ClearServerStatus(true);
        Stop();
        return;
    }
    // A run that has been asked to stop cannot be relied on to pick up the new pair, so it is
    // waited for and replaced by a fresh one.
    if (!IsRunning() || IsStopRequested()) {
        StopAndWait();
        Start();
    }
}

void KXBINConnectionManager::StopThread() {
    // This has to be read before the stop, after which it would be false. Update calls this method
    // only when the thread is not running, so that path makes the new pair without starting the
    // thread.
    const bool ran = IsRunning();
    StopAndWait();
    // This lowers the server flag before the connections are removed, so RemoveConnection sends no
    // leave messages to peers that are about to go as well.
    DestroyListener();
    ClearServerStatus(true);
    while (m_connections.GetCount() > 0) {
        KXBINRequest* request = m_connections[0];
        RemoveConnection(request);
        DestroyRequest(request);
    }
    LockConnections();
    m_userRequests.Clear(true);
    m_userStreamRequests.Clear(true);
    m_connectionMutex.Unlock();
    m_clientConnection = nullptr;
    m_streamConnection = nullptr;
    CreateLocalConnections();
    if (ran) Start();
}

// --- Local server ---

bool KXBINConnectionManager::CreateServer(uint16_t port) {
    if (port == 0) {
        StopAndWait();
        // Port 0 continues as 0xFFFF, so both values share the closing path below and differ only
        // in the wait for the thread.
        port = 0xFFFF;
    }
    if (port == 0xFFFF) {
        m_serverRunning.store(false);
        // Only the socket is closed. The object stays published in m_listener, and the next call
        // with a real port listens on it again.
        if (KXBINRequest* listener = m_listener.load()) listener->CloseSocket();
        ClearServerStatus(true);
        return true;
    }
    KXBINRequest* listener = m_listener.load();
    if (listener != nullptr) {
        listener->CloseSocket();
    } else {
        listener = Memory::New<KXBINRequest>(kMemoryTagNetwork, this, false);
        if (listener == nullptr) return false;
        listener->SetTransport(m_transport);
    }
    if (!listener->Listen(port)) {
        // A null m_listener means the listener was made in this call and nobody else owns it, so
        // it is freed. One that was already published stays, without being listened on, for a
        // later attempt.
        if (m_listener.load() == nullptr) Memory::Delete(kMemoryTagNetwork, listener);
        return false;
    }
    // The listener is published and the state of the thread read under one hold of the mutex, so
    // the answer passed to WakeThread belongs to the same moment as the new work.
    m_acceptMutex.Lock();
    m_listener.store(listener);
    const bool running = IsRunning() && !IsStopRequested();
    m_acceptMutex.Unlock();
    if (m_networkManager != nullptr) {
        m_serverRunning.store(true);
        String name = listener->GetHost();
        String number;
        // The server is known by host and port together: on port 5000 the name is the listener's
        // host text followed by :5000, and the server id is derived from that whole text.
        number.Format(":%u", unsigned(port));
        name += number.GetBuffer();
        const uint32_t serverId = MakeServerID(name);
        const uint32_t sessionId = CRC32::ComputeText(kDefaultSessionName, 0);
        ClientServerList& list = m_networkManager->GetClientServerList();
        if (ServerInfos* record = list.GetOrAddGameServer(serverId)) {
            record->displayName = name;
            record->cookie = String(kDefaultSessionName);
            uint32_t at;
            // Find sets the position when the session exists, otherwise InsertEmpty makes the
            // entry and sets it. Listening again under the same name thus reuses the record, and a
            // failed insertion only skips the naming.
            if (record->sessions.Find(sessionId, at) || record->sessions.InsertEmpty(sessionId, at)) {
                record->sessions.GetValueAt(at).name = String(kDefaultSessionName);
            }
        }
        list.serverStatus = kConnectionStatusConnected;
        list.sessionStatus = kConnectionStatusPending;
        list.currentServerId = serverId;
        list.currentSessionId = sessionId;
        // The Kernel keeps its own copy of the server table and status words, so the same ids and
        // names are written there to keep both sides in agreement.
        if (Kernel::NetworkState* state = GetKernelNetworkState()) {
            uint32_t at;
            if (state->servers.Find(serverId, at) || state->servers.InsertEmpty(serverId, at)) {
                Kernel::ServerInfos& server = state->servers.GetValueAt(at);
                server.name = name;
                uint32_t sessionAt;
                if (server.sessions.Find(sessionId, sessionAt) || server.sessions.InsertEmpty(sessionId, sessionAt)) {
                    server.sessions.GetValueAt(sessionAt).name = String(kDefaultSessionName);
                }
            }
            state->serverStatus = kConnectionStatusConnected;
            state->sessionStatus = kConnectionStatusPending;
            state->serverId = serverId;
            state->sessionId = sessionId;
        }
        if (m_clientConnection == nullptr) CreateLocalConnections();
        if (m_clientConnection != nullptr) {
            m_clientConnection->SetLevels(2, 2);
            const ClientSession* session = m_networkManager->GetClientSession();
            const Game* game = session != nullptr ? session->GetGame() : nullptr;
            if (game != nullptr) m_clientConnection->SendMessage(KXBINRequest::kCodeUserIDRequest, game->GetLocalUserID(), 0, 0);
        }
        if (m_streamConnection != nullptr) m_streamConnection->SetLevels(2, 2);
    }
    WakeThread(running);
    return true;
}

// --- Search ---

void KXBINConnectionManager::WakeThread(bool running) {
    // A thread that runs on finds the new work on its next turn, so nothing has to be done for it.
    if (running) return;
    // A thread that has just found nothing to do is let finish, then started afresh.
    StopAndWait();
    Start();
}

void KXBINConnectionManager::SearchForServers(uint16_t port) {
    if (port == 0) StopAndWait();
    m_acceptMutex.Lock();
    m_searchPort.store(port);
    m_searchHostIndex.store(1);
    const bool running = IsRunning() && !IsStopRequested();
    m_acceptMutex.Unlock();
    if (m_transport == KXBINRequest::kTransportSockets) WakeThread(running);
}

// --- Per frame ---

void KXBINConnectionManager::Update() {
    // Sockets the thread accepted wait, when it holds the mutex, for the next frame.
    // They are wrapped once the accept mutex is released: the socket thread takes it while it holds the
    // connection mutex, which wrapping takes.
    m_takenSockets.RemoveAll(false);
    // The main thread must not wait for the socket thread here, so a failed try leaves the sockets
    // and any found server where they are until the next call.
    if (m_acceptMutex.TryLock()) {
        for (int32_t socket : m_acceptedSockets) {
            if (m_takenSockets.Add(socket) == kInvalidIndex) close(socket);
        }
        m_acceptedSockets.RemoveAll(false);
        // Set before the mutex is released, so sockets that left the waiting list are still
        // counted: 4 waiting become 4 in transit, and the sum AddAcceptedSocket takes does not dip
        // in between.
        m_socketsInTransit.store(m_takenSockets.GetCount());
        String foundHost;
        int32_t foundPort = -1;
        const bool found = m_hasFoundServer;
        if (found) {
            foundHost = m_foundHost;
            foundPort = m_foundPort;
            m_hasFoundServer = false;
        }
        m_acceptMutex.Unlock();
        if (found && m_networkManager != nullptr) {
            // The server the search found joins the game servers here, where the main thread owns them;
            // only then does the search read as finished.
            ClientServerList& list = m_networkManager->GetClientServerList();
            const uint32_t id = MakeServerID(foundHost);
            uint32_t at;
            // A server that is already listed keeps its record unchanged; only a new one is filled
            // in.
            if (!list.gameServers.Find(id, at)) {
                if (ServerInfos* record = list.GetOrAddGameServer(id)) {
                    record->host = foundHost;
                    record->port = foundPort;
                    record->displayName = foundHost;
                    record->cookie = String(kDefaultSessionName);
                }
            }
            list.networkStatus = kNetworkStatusSearchFinished;
        }
    }
    for (int32_t socket : m_takenSockets) {
        if (AddAcceptedConnection(socket) == nullptr) close(socket);
    }
    m_takenSockets.RemoveAll(false);
    // Cleared only after the last socket is wrapped. Until then a wrapped socket counts both as in
    // transit and as a connection, so the limit can briefly be judged too strictly but never too
    // loosely.
    m_socketsInTransit.store(0);
    // One line a frame however many peers came: a crowd cannot flood the log.
    if (const uint32_t refused = m_refusedPeers.exchange(0)) {
        Log::WarningF(kLogCategoryNetwork, "KXBIN server: %u connection(s) refused past the limit of %u peers",
                      refused, GetMaxAcceptedConnections());
    }

    for (uint32_t i = 0; i < m_connections.GetCount();) {
        KXBINRequest* request = m_connections[i];
        if (request->IsClosing()) {
            // The index is not advanced after a removal, because the next connection has moved
            // into this position.
            RemoveConnection(request);
            DestroyRequest(request);
            continue;
        }
        const uint32_t sends = request->TakePendingSends();
        // Both flags ask for the id request and the hello, and a rejoin adds the join and scene
        // messages. A rejoin alone therefore sends four messages in the order id request, hello,
        // join, scene.
        if ((sends & (KXBINRequest::kSendAnnounce | KXBINRequest::kSendRejoin)) != 0) {
            request->SendMessage(KXBINRequest::kCodeUserIDRequest, KXBINRequest::kNoUser, 0, 0);
            request->SendMessage(KXBINRequest::kCodeHello, KXBINRequest::kNoUser, 0, 0);
        }
        if ((sends & KXBINRequest::kSendRejoin) != 0) {
            request->SendMessage(KXBINRequest::kCodeJoin, KXBINRequest::kNoUser, 0, 0);
            request->SendMessage(KXBINRequest::kCodeScene, KXBINRequest::kNoUser, 0, 0);
        }
        if ((sends & KXBINRequest::kSendPing) != 0) request->SendPing();
        if (request->HasControlFrames()) request->ProcessControlFrames();
        if (request->HasMessageFrames()) request->ProcessMessageFrames();
        if (request->HasStreamFrames()) request->ProcessStreamFrames();
        ++i;
    }

    if (m_kernelStatusCleared.exchange(false)) ClearServerStatus(true);
    if (m_disconnectRequested) {
        // The flag is lowered before Connect so that the request is served once. This waits until
        // the loop has ended because Connect destroys every connection the loop walks.
        m_disconnectRequested = false;
        Connect(String(), 0xFFFF);
        return;
    }

    // A client connection that timed out a third time stopped the thread: with users still bound, the
    // local pair is made again.
    if (!IsRunning() && m_stoppedOnTimeout.exchange(false) && m_userRequests.GetCount() > 0) StopThread();
}

// --- Users ---

bool KXBINConnectionManager::SetUserRequest(KXBINRequest* request, uint32_t userID) {
    if (request != nullptr) request->SetState(KXBINRequest::kChannelControl | KXBINRequest::kChannelMessages);
    LockConnections();
    uint32_t index;
    if (m_userRequests.Find(userID, index)) {
        // The request may be null, which keeps the id known without a connection: HasUser then
        // answers true while FindRequest answers null.
        m_userRequests.GetValueAt(index) = request;
    } else {
        m_userRequests.Add(userID, request);
    }
    m_connectionMutex.Unlock();
    return true;
}

bool KXBINConnectionManager::SetUserStreamRequest(KXBINRequest* request, uint32_t userID) {
    if (request != nullptr) {
        // All three channels are switched on, so a connection bound here also receives what
        // SendRawToStreamPeers sends.
        request->SetState(KXBINRequest::kChannelControl | KXBINRequest::kChannelMessages | KXBINRequest::kChannelStream);
    }
    LockConnections();
    uint32_t index;
    if (m_userStreamRequests.Find(userID, index)) {
        m_userStreamRequests.GetValueAt(index) = request;
    } else {
        m_userStreamRequests.Add(userID, request);
    }
    m_connectionMutex.Unlock();
    return true;
}

bool KXBINConnectionManager::RemoveUser(uint32_t userID) {
    LockConnections();
    // Only the two connection tables are changed. The user's session membership stays until
    // RemoveUserFromSession is called.
    m_userRequests.Remove(userID);
    m_connectionMutex.Unlock();
    LockConnections();
    m_userStreamRequests.Remove(userID);
    m_connectionMutex.Unlock();
    return true;
}

KXBINRequest* KXBINConnectionManager::FindIn(const RequestTable& table, uint32_t userID) {
    uint32_t index;
    if (!table.Find(userID, index)) return nullptr;
    KXBINRequest* request = table.GetValueAt(index);
    // A closing connection reads as absent, so nothing more is sent to it and BindUser can give
    // its id to another connection before Update removes it.
    return request != nullptr && !request->IsClosing() ? request : nullptr;
}

// The readers take no lock: only the main thread changes the user tables and the socket thread never reads
// them, so a frame does not wait for a pass over the connections (which may hold a connect).
KXBINRequest* KXBINConnectionManager::FindRequest(uint32_t userID) { return FindIn(m_userRequests, userID); }

KXBINRequest* KXBINConnectionManager::FindStreamRequest(uint32_t userID) { return FindIn(m_userStreamRequests, userID); }

bool KXBINConnectionManager::HasUser(uint32_t userID) {
    uint32_t index;
    return m_userRequests.Find(userID, index);
}

uint32_t KXBINConnectionManager::GetRequestUserId(const KXBINRequest* request, uint32_t n) const {
    for (uint32_t i = 0; i < m_userRequests.GetCount(); ++i) {
        // Only matches count down n. With ids 3 and 8 on this request and 5 on another, n = 0
        // gives 3, n = 1 gives 8 and n = 2 gives kNoUser.
        if (m_userRequests.GetValueAt(i) != request) continue;
        if (n == 0) return m_userRequests.GetKeyAt(i);
        --n;
    }
    return KXBINRequest::kNoUser;
}

bool KXBINConnectionManager::IsUserBoundTo(const KXBINRequest* request, uint32_t userID) const {
    uint32_t index;
    // Without this test a null request would match every id that is bound to no connection.
    if (request == nullptr) return false;
    if (m_userRequests.Find(userID, index) && m_userRequests.GetValueAt(index) == request) return true;
    return m_userStreamRequests.Find(userID, index) && m_userStreamRequests.GetValueAt(index) == request;
}

bool KXBINConnectionManager::BindUser(KXBINRequest* request, uint32_t userID) {
    const KXBINRequest* holder = FindIn(m_userRequests, userID);
    // The id is refused only while a different live connection holds it. Binding it again to the
    // same connection succeeds.
    if (holder != nullptr && holder != request) return false;
    return SetUserRequest(request, userID);
}

KXBINRequest* KXBINConnectionManager::FindRequestByPeerName(const String& name) const {
    for (KXBINRequest* request : m_connections) {
        if (request != nullptr && request->GetPeerName().Compare(name) == 0) return request;
    }
    return nullptr;
}

// --- Sessions ---

bool KXBINConnectionManager::AddUserToSession(const String& name, uint32_t userID) {
    if (!name.EqualsText(kDefaultSessionName)) return false;
    uint32_t index;
    if (!m_sessions.Find(name, index) && !m_sessions.InsertEmpty(name, index)) return false;
    UserList& users = m_sessions.GetValueAt(index);
    if (users.Find(userID) == kInvalidIndex) users.Add(userID);
    uint32_t at;
    // Membership is kept both ways, from session to ids and from id to session name, and the two
    // must change together because SendToSession starts from the id and then reads the list.
    if (m_userSessions.Find(userID, at) || m_userSessions.InsertEmpty(userID, at)) m_userSessions.GetValueAt(at) = name;
    return true;
}

bool KXBINConnectionManager::RemoveUserFromSession(const String& name, uint32_t userID) {
    uint32_t index;
    if (!name.EqualsText(kDefaultSessionName) || !m_sessions.Find(name, index)) return false;
    UserList& users = m_sessions.GetValueAt(index);
    const uint32_t at = users.Find(userID);
    if (at != kInvalidIndex) users.RemoveAt(at);
    m_userSessions.Remove(userID);
    // The index is still valid because m_sessions has not changed since the lookup. The users
    // reference must not be used after this line.
    if (users.GetCount() == 0) m_sessions.RemoveAt(index);
    return true;
}

bool KXBINConnectionManager::GetSessionUsers(const String& name, UserList& out) const {
    // The output is emptied before the lookup, so an unknown session leaves an empty list and not
    // the old one.
    out.RemoveAll(false);
    uint32_t index;
    if (!m_sessions.Find(name, index)) return false;
    const UserList& users = m_sessions.GetValueAt(index);
    for (uint32_t id : users) out.Add(id);
    return true;
}

String KXBINConnectionManager::GetUserSession(uint32_t userID) const {
    uint32_t index;
    return m_userSessions.Find(userID, index) ? m_userSessions.GetValueAt(index) : String();
}

uint32_t KXBINConnectionManager::GetSessionUserCount(const String& name) const {
    uint32_t index;
    return m_sessions.Find(name, index) ? m_sessions.GetValueAt(index).GetCount() : 0;
}

void KXBINConnectionManager::SendToSession(int32_t kind, int32_t userID, int32_t data) {
    if (userID != -1) {
        uint32_t index;
        if (m_userSessions.Find(uint32_t(userID), index)) GetSessionUsers(m_userSessions.GetValueAt(index), m_scratchUsers);
    }
    for (uint32_t i = 0; i < m_scratchUsers.GetCount(); ++i) {
        // Ids in the list may have no live connection and are passed over. The send is made per
        // user, so a connection carrying two users of the session gets the message twice.
        KXBINRequest* request = FindIn(m_userRequests, m_scratchUsers[i]);
        if (request == nullptr || request->IsClientSide()) continue;
        if ((request->GetState() & (KXBINRequest::kChannelControl | KXBINRequest::kChannelMessages)) == 0) continue;
        request->SendMessage(uint32_t(kind), uint32_t(userID), uint32_t(data), 1);
    }
}

void KXBINConnectionManager::SendRawToStreamPeers(uint32_t size, const void* bytes) {
    for (KXBINRequest* request : m_connections) {
        if (request == nullptr || request->IsClosing() || request->IsClientSide()) continue;
        // This walk goes over connections, not users, so each peer gets the bytes once however
        // many ids it carries.
        if ((request->GetState() & KXBINRequest::kChannelStream) != 0) request->QueueSend(size, bytes);
    }
}

// --- Keep-alive ---

void KXBINConnectionManager::ResetPingTimer() { m_pingStart.store(KXBINNowMicroseconds()); }

void KXBINConnectionManager::SetPingTimerSecondsForTests(float seconds) {
    // Moves the start into the past: 2.5 seconds puts it 2,500,000 microseconds before now, and
    // GetPingTimerSeconds then reads about 2.5.
    m_pingStart.store(KXBINNowMicroseconds() - int64_t(seconds * 1e6f));
}

float KXBINConnectionManager::GetPingTimerSeconds() const {
    // The subtraction is done on 64-bit integers and only the small difference becomes a float,
    // which could not hold a large microsecond count exactly.
    return float(KXBINNowMicroseconds() - m_pingStart.load()) * 1e-6f;
}

// --- Frames ---

bool KXBINConnectionManager::WriteMessageFrame(CommandBuffer* messages, uint32_t idA, uint32_t idB, Buffer* out) {
    if (messages == nullptr) return true;
    const uint32_t start = messages->GetCursor();
    // Three bytes are the least a record can have: two for its size and one for its kind.
    if (messages->GetRemainingSize() < 3) return false;
    const uint8_t* record = messages->GetData() + start;
    uint16_t size;
    // The record can start at an odd address, so the size is copied out instead of being read
    // through a uint16_t pointer.
    std::memcpy(&size, record, sizeof(size));
    // The stored size leaves out its own two bytes: a stored 10 means 12 bytes in all. Widening
    // first keeps the largest value, 65535, from wrapping, as it becomes 65537.
    const uint32_t total = uint32_t(size) + 2;
    if (total > messages->GetRemainingSize()) return false;
    const uint8_t kind = record[2];
    if (out != nullptr) {
        const char letter = kind == 17 ? 'M' : kind == 34 ? 'B' : 0;
        // Room for the whole frame is reserved before the first byte is added, so a failure leaves
        // out's content and the cursor as they were. The fields ahead of the record take 4 + 1 + 4
        // + 4 + 4 = 17 bytes, so a 12-byte record makes a 29-byte frame.
        if (!out->Reserve(out->GetSize() + KXBINRequest::kFrameHeaderSize + total)) return false;
        AppendMagic(*out, m_frameMagic);
        out->AddData(1, &letter);
        AppendU32(*out, total);
        AppendU32(*out, idA);
        AppendU32(*out, idB);
        out->AddData(total, record);
        // The frame has been written although the answer is false, so a caller has to look at out
        // to tell this case from a failure. It must also move the cursor itself, or the next call
        // writes the same record again.
        if (kind == 34) return false;
    }
    messages->SetCursor(start + total);
    return true;
}

// Each call overwrites the manager's single scratch buffer, so calls on one manager must not
// overlap, and data must not be that scratch buffer itself.
bool WriteKXBINStreamFrame(KXBINConnectionManager* manager, const Buffer* data, uint32_t idA, uint32_t idB,
                           uint32_t format, Buffer& out) {
    if (manager == nullptr || data == nullptr) return true;
    Buffer& scratch = manager->GetStreamScratch();
    scratch.Clear(false);
    // The copy comes before out is cleared because data and out may be the same Buffer, whose
    // bytes would otherwise be lost.
    scratch.AddData(data->GetSize(), data->GetData());
    out.Clear(false);
    // The answer is true here too, with out left empty, so a caller that needs to know whether a
    // frame was made has to check out's size.
    if (!out.Reserve(KXBINRequest::kFrameHeaderSize + 8 + scratch.GetSize())) return true;
    AppendMagic(out, manager->GetFrameMagic());
    const char letter = 'N';
    out.AddData(1, &letter);
    // The 8 covers the data size and format words that follow the two ids; the ids belong to the
    // header. For 100 bytes of voice the length is 108 and the whole frame is 17 + 108 = 125
    // bytes.
    AppendU32(out, scratch.GetSize() + 8);
    AppendU32(out, idA);
    AppendU32(out, idB);
    AppendU32(out, scratch.GetSize());
    AppendU32(out, format);
    out.AddData(scratch.GetSize(), scratch.GetData());
    return true;
}

}  // namespace ClientCore
}  // namespace Nalvora
