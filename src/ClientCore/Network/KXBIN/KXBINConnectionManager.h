// The player's KXBIN connections and the socket thread that moves their bytes. As a client it keeps a pair
// of connections to one server (control and AI messages, and voice); as a local server it listens, accepts
// connections and binds user ids to the connection carrying their traffic; and it searches the local
// network for servers. The socket thread probes, accepts, polls, receives, sends and keeps connections
// alive; the main thread's Update wraps accepted sockets and hands received frames to the engine without
// ever waiting for the thread. A local server holds at most GetMaxAcceptedConnections peers: the thread
// accepts and closes at once every one past it, and Update logs those refusals once per frame.
//
// Memory contract: one instance per NetworkManager, made by NetworkManager::Initialize (Memory::New,
// kMemoryTagNetwork) and destroyed with it; it owns its connections and listener (kMemoryTagNetwork). The
// tables and lists grow by the Array rule under kMemoryTagNetwork; the socket thread's poll set keeps its
// storage from one pass to the next.
//
// Threads: the socket thread holds the connection mutex for its whole pass over the connections, which never
// waits on the network (connects move on without blocking, probes wait in slices that see a stop); the main
// thread takes it blocking only to add or remove a connection or a user entry (the thread lets it in before
// its next pass), and only the main thread changes the list. Accepted sockets pass through a list under the
// accept mutex, which the main thread only try-locks; a found server passes the same way. Connect and
// StopThread rebuild the list only once the thread has ended. The status words the thread writes are atomic.
#pragma once

#include <poll.h>

#include <atomic>
#include <cstdint>

#include "EngineCore/LowLevel/Core/Base/Array.h"
#include "EngineCore/LowLevel/Core/Base/Buffer.h"
#include "EngineCore/LowLevel/Core/Base/Thread.h"
#include "EngineCore/LowLevel/Core/Text/HashTable.h"
#include "EngineCore/LowLevel/Core/Text/String.h"

namespace Nalvora {
namespace ClientCore {

using EngineCore::Buffer;
using EngineCore::CommandBuffer;
using EngineCore::String;

class KXBINRequest;
class NetworkManager;
class ClientServerList;

// The address of the first interface of the system's list whose address is IPv4, host order; 0xFFFFFFFF when
// there is none or the list cannot be read.
uint32_t GetFirstIPv4Address();

class KXBINConnectionManager : public EngineCore::Thread {
public:
    // Frame magics: a Kernel started in mode 0 writes "KMS3", any other (the player's) "KMN3"; both are read.
    static constexpr const char* kClientFrameMagic = "KMN3";
    static constexpr const char* kServerFrameMagic = "KMS3";
    // The host numbers a search probes, 127 left out.
    static constexpr int32_t kLastSearchHost = 246;
    static constexpr int32_t kSkippedSearchHost = 127;
    // Seconds between the pings that measure the delay to the server.
    static constexpr float kPingInterval = 10.0f;
    // Peers a local server holds at once unless "KXBINMaxConnections" says otherwise.
    static constexpr uint32_t kDefaultMaxAcceptedConnections = 256;
    // The one session a local server holds.
    static constexpr const char* kDefaultSessionName = "Default";
    // User ids, as the session tables keep them.
    typedef EngineCore::Array<uint32_t, EngineCore::kMemoryTagNetwork> UserList;
    // The local address the search starts from (GetFirstIPv4Address unless replaced).
    typedef uint32_t (*AddressQuery)();

    explicit KXBINConnectionManager(NetworkManager* networkManager);
    // Stops the thread and waits for it, then destroys the listener and every connection.
    ~KXBINConnectionManager() override;
    KXBINConnectionManager(const KXBINConnectionManager&) = delete;
    KXBINConnectionManager& operator=(const KXBINConnectionManager&) = delete;

    NetworkManager* GetNetworkManager() const { return m_networkManager; }
    // The 4-character magic at the head of every frame written.
    void SetFrameMagic(const String& magic) { m_frameMagic = magic; }
    const String& GetFrameMagic() const { return m_frameMagic; }
    // Set while a local server runs: this host's own connection is delivered in place.
    bool IsServerRunning() const { return m_serverRunning.load(); }
    void SetServerRunning(bool running) { m_serverRunning.store(running); }
    // Transport 1 (sockets) is the only one available.
    static bool IsTransportAvailable(int32_t transport) { return transport == 1; }
    uint32_t GetTransport() const { return m_transport; }

    // --- Client role (main thread) ---
    // Stops the thread, destroys every connection and empties the request tables, makes a new local pair
    // for the host and port. An empty host or port 0xFFFF disconnects: the listener goes, the server and
    // session statuses and ids become 0 and the thread stays stopped. Otherwise the thread starts.
    void Connect(const String& host, int32_t port);
    // Replaces the main connection (control and AI messages, channel bits 3) and the stream connection
    // (channel bits 4) by new ones this side opens; false when memory runs out.
    bool CreateLocalConnections();
    // Stops the thread, closes the listener and every connection, zeroes the server and session statuses
    // and ids, makes a new local pair and starts the thread again when it ran.
    void StopThread();
    // The main connection (null when there is none) and its protocol level (the server's, 0 without one).
    KXBINRequest* GetClientConnection() const { return m_clientConnection; }
    KXBINRequest* GetStreamConnection() const { return m_streamConnection; }
    uint8_t GetProtocolLevel() const;
    // Whether the main connection's connect is under way, read under the connection mutex (the socket thread
    // moves the connect on during its pass); false without a main connection.
    bool IsClientConnecting();
    // Starts the thread when the port is not -1 and it does not run.
    void EnsureRunning(int32_t port);

    // --- Local server (main thread) ---
    // Port 0xFFFF closes the listener (kept); 0 stops the thread first. Any other port listens and marks the
    // server connected and the session "Default" pending on both sides; false when it cannot listen.
    bool CreateServer(uint16_t port);
    KXBINRequest* GetListener() const { return m_listener.load(); }
    // Wraps an accepted socket into a connection (not client side); null when memory runs out.
    KXBINRequest* AddAcceptedConnection(int32_t socket);
    // Takes the connection out of every table and out of the list (it is not destroyed).
    void RemoveConnection(KXBINRequest* request);
    uint32_t GetConnectionCount() const { return m_connections.GetCount(); }
    KXBINRequest* GetConnectionAt(uint32_t index) const { return m_connections[index]; }
    // Socket thread side of an accept: the descriptor waits under the accept mutex for the next Update; a
    // peer past the limit is closed at once and counted as refused (false).
    bool AddAcceptedSocket(int32_t socket);
    // Held by the socket thread while it appends an accepted socket (tests hold it to defer one).
    EngineCore::Mutex& GetAcceptMutex() { return m_acceptMutex; }
    // The most peers a local server holds at once, accepted connections and sockets waiting to be wrapped
    // together (process-wide setting "KXBINMaxConnections"; 0 lifts the limit).
    static void SetMaxAcceptedConnections(uint32_t count) { s_maxAcceptedConnections.store(count); }
    static uint32_t GetMaxAcceptedConnections() { return s_maxAcceptedConnections.load(); }
    // Accepted connections in the list.
    uint32_t GetAcceptedConnectionCount() const { return m_acceptedConnections.load(); }

    // --- Search ---
    // Probes the hosts 1 to 246 of the local private network on the port, one per turn of the thread;
    // the first that answers a ping becomes a game server and ends the search (network status 3), as does
    // the last host. Port 0 stops the thread first.
    void SearchForServers(uint16_t port);
    int32_t GetSearchPort() const { return m_searchPort.load(); }
    int32_t GetSearchHostIndex() const { return m_searchHostIndex.load(); }
    // Reachability probes made so far.
    uint32_t GetProbeCount() const { return m_probeCount.load(); }
    // One turn of the search outside the socket loop: a network status other than pending (1) drops the
    // search (host index 1, port -1); with no search port the status becomes search finished (3); a host
    // index past 246 probes nothing; otherwise the next host is probed as the loop's turn does.
    void SearchStep();
    // Test seam: the search port and next host index, without starting the thread.
    void SetSearchForTests(int32_t port, int32_t hostIndex) {
        m_searchPort.store(port);
        m_searchHostIndex.store(hostIndex);
    }
    void SetAddressQuery(AddressQuery query) { m_addressQuery = query != nullptr ? query : &GetFirstIPv4Address; }
    // Whether a TCP connection to the address (host order) and port can be made: a non-blocking connect
    // waited for at most one second and judged by its socket error; false at once when the thread given is
    // asked to stop meanwhile.
    static bool IsReachable(uint32_t address, uint16_t port, const EngineCore::Thread* thread = nullptr);
    // Test seam: how long IsReachable waits for its connect, in milliseconds (0: the one second again).
    static void SetConnectProbeMillisecondsForTests(int milliseconds);

    // Asked by a connection's frame handling when the server dropped this player: the next Update
    // disconnects (not at once: that would destroy the connection whose frames are being handled).
    void RequestDisconnect() { m_disconnectRequested = true; }

    // --- Main thread, once per frame ---
    // Wraps the accepted sockets when the accept mutex is free, records a found server, removes closing
    // connections and processes the frames received on the others; rebuilds the local pair when the thread
    // stopped on a time-out while users were bound; logs the peers refused since the last frame.
    void Update();

    // --- Users (main thread) ---
    // Binds the id to the connection (or to none) in the request table, adding or replacing the entry; the
    // stream form in the stream table. A connection given gets channel bits 3 (respectively 7). True.
    bool SetUserRequest(KXBINRequest* request, uint32_t userID);
    bool SetUserStreamRequest(KXBINRequest* request, uint32_t userID);
    // Drops the id from both tables. True.
    bool RemoveUser(uint32_t userID);
    // The connection registered for the id, null when absent, none or closing.
    KXBINRequest* FindRequest(uint32_t userID);
    KXBINRequest* FindStreamRequest(uint32_t userID);
    // Whether the request table holds the id, with or without a connection.
    bool HasUser(uint32_t userID);
    // The id of the n-th entry (from 0, in id order) of the request table that points at the connection;
    // -1 when there is none.
    uint32_t GetRequestUserId(const KXBINRequest* request, uint32_t n) const;
    // Whether the id is registered for this connection, in the request or the stream table: what a peer on
    // an accepted connection may speak for.
    bool IsUserBoundTo(const KXBINRequest* request, uint32_t userID) const;
    // Binds the id to the connection unless another live connection holds it (then false).
    bool BindUser(KXBINRequest* request, uint32_t userID);
    // The first connection of the list whose peer name is the name (empty matches empty); null when none.
    KXBINRequest* FindRequestByPeerName(const String& name) const;

    // --- Sessions of the local server (only "Default" exists) ---
    // False for any other name; adds the id to the session (made when missing) unless there, and records
    // the session as the user's.
    bool AddUserToSession(const String& name, uint32_t userID);
    // False unless the name is "Default" and the session exists; the id leaves it (and the user's record),
    // and an emptied session is dropped.
    bool RemoveUserFromSession(const String& name, uint32_t userID);
    // Replaces out's content by the session's user ids; false for an unknown session.
    bool GetSessionUsers(const String& name, UserList& out) const;
    // The user's session name, empty when it has none.
    String GetUserSession(uint32_t userID) const;
    uint32_t GetSessionCount() const { return m_sessions.GetCount(); }
    const String& GetSessionName(uint32_t index) const { return m_sessions.GetKeyAt(index); }
    uint32_t GetSessionUserCount(const String& name) const;
    // Sends the code about the user to the accepted connections (channel bit 1 or 2, not closing) of every
    // user of the user's session; a user without a session addresses the users of the previous call.
    void SendToSession(int32_t kind, int32_t userID, int32_t data);
    // Appends the bytes to the send queue of every accepted connection with channel bit 4 that is not closing.
    void SendRawToStreamPeers(uint32_t size, const void* bytes);

    // --- Keep-alive ---
    void ResetPingTimer();
    float GetPingTimerSeconds() const;
    // Test seam: the ping timer as if it had run that long.
    void SetPingTimerSecondsForTests(float seconds);
    float GetLastPingDelay() const { return m_lastPingDelay.load(); }
    void SetLastPingDelay(float seconds) { m_lastPingDelay.store(seconds); }

    // --- Frames ---
    // The record at the messages' cursor (u16 size L, kind K, ...) becomes one frame appended to out: the
    // magic, 'M' for kind 17, 'B' for 34, 0 for others, L + 2, idA, idB and the record's L + 2 bytes. Kind 34
    // leaves the cursor at the record and answers false; other kinds move it past and answer true; a null out
    // only moves past. A record that passes the end of the messages writes nothing and answers false.
    bool WriteMessageFrame(CommandBuffer* messages, uint32_t idA, uint32_t idB, Buffer* out);
    // Scratch copy of the voice data a stream frame is written from.
    Buffer& GetStreamScratch() { return m_streamScratch; }

protected:
    // The run body of the transport: SocketLoop for transport 1, RunTransport2 to 4 for the others, 0 for any
    // other value.
    int Run() override;
    // The loop of transport 1 until a stop is requested.
    int SocketLoop();
    // The run bodies of transports 2, 3 and 4, which carry nothing: each returns 0 at once.
    virtual int RunTransport2() { return 0; }
    virtual int RunTransport3() { return 0; }
    virtual int RunTransport4() { return 0; }

private:
    typedef EngineCore::IntegerHashTable<KXBINRequest*, EngineCore::kMemoryTagNetwork> RequestTable;

    KXBINRequest* MakeRequest(bool clientSide);
    // Main thread: takes the connection mutex ahead of the socket thread's next pass.
    void LockConnections();
    void DestroyRequest(KXBINRequest* request);
    static KXBINRequest* FindIn(const RequestTable& table, uint32_t userID);
    // Requests the stop and waits (10 ms sleeps) until the thread has left its run.
    void StopAndWait();
    void DestroyListener();
    // Server and session status and ids back to 0 in the client's list, and in the Kernel's state (at once
    // when kernelToo, else by the next Update).
    void ClearServerStatus(bool kernelToo);
    // The client's server list while a search is pending (network status 1); otherwise the search is dropped
    // (host index 1, port -1) and null.
    ClientServerList* GetPendingSearchList();
    // One turn of the search, and the probe of one host.
    void SearchTurn();
    // The probe of the next host of the local private network (none on a public address); the host index
    // moves past it.
    void ProbeNextHost();
    void ProbeHost(uint32_t network);
    // The socket thread's accepts: every pending connection (up to a burst per turn), those past the limit
    // closed at once.
    void AcceptTurn(int32_t listener);
    // The socket thread's pass over the connections; answers whether a socket was serviced.
    void ConnectionsTurn();
    // The keep-alive of one connection with channel bit 1; false to leave it out of this turn.
    bool KeepAlive(KXBINRequest* request);
    void SleepIdle();
    // Socket thread: stops when nothing is left to do (no live connection, accepted socket, listener or
    // search); true when it did.
    bool StopIfIdle(bool live);
    // Main thread, after giving the thread work under the accept mutex: starts it unless it runs on.
    void WakeThread(bool running);

    NetworkManager* m_networkManager;
    // Made by the main thread while the socket thread may run.
    std::atomic<KXBINRequest*> m_listener;
    KXBINRequest* m_clientConnection;
    KXBINRequest* m_streamConnection;
    EngineCore::Array<KXBINRequest*, EngineCore::kMemoryTagNetwork> m_connections;
    EngineCore::Array<int32_t, EngineCore::kMemoryTagNetwork> m_acceptedSockets;
    // Main thread: the accepted sockets taken out under the accept mutex, wrapped after it.
    EngineCore::Array<int32_t, EngineCore::kMemoryTagNetwork> m_takenSockets;
    // Socket thread: the poll set of a pass and the connection of each entry.
    EngineCore::Array<pollfd, EngineCore::kMemoryTagNetwork> m_pollSet;
    EngineCore::Array<KXBINRequest*, EngineCore::kMemoryTagNetwork> m_polled;
    // Accepted connections in the list (main thread writes), sockets between the accept list and their
    // connection (while Update wraps them), and peers refused since Update last logged them.
    std::atomic<uint32_t> m_acceptedConnections{0};
    std::atomic<uint32_t> m_socketsInTransit{0};
    std::atomic<uint32_t> m_refusedPeers{0};
    // Main-thread callers waiting for the connection mutex: the socket thread lets them in first.
    std::atomic<uint32_t> m_mainWaiting{0};
    static std::atomic<uint32_t> s_maxAcceptedConnections;
    EngineCore::StringHashTable<UserList, EngineCore::kMemoryTagNetwork> m_sessions;
    RequestTable m_userRequests;
    RequestTable m_userStreamRequests;
    EngineCore::IntegerHashTable<String, EngineCore::kMemoryTagNetwork> m_userSessions;
    // The users SendToSession addressed last.
    UserList m_scratchUsers;
    EngineCore::Mutex m_connectionMutex;
    EngineCore::Mutex m_acceptMutex;
    std::atomic<int64_t> m_pingStart;
    std::atomic<float> m_lastPingDelay;
    std::atomic<bool> m_clearStatusOnExit;
    std::atomic<bool> m_serverRunning;
    std::atomic<int32_t> m_searchPort;
    std::atomic<int32_t> m_searchHostIndex;
    std::atomic<uint32_t> m_probeCount;
    // Set by the thread when a third time-out of the main connection stopped it.
    std::atomic<bool> m_stoppedOnTimeout{false};
    // Set by the thread when it cleared the list's status on exit: Update clears the Kernel's.
    std::atomic<bool> m_kernelStatusCleared{false};
    int32_t m_idleCount;
    bool m_disconnectRequested = false;
    uint32_t m_transport;
    Buffer m_streamScratch;
    String m_frameMagic;
    AddressQuery m_addressQuery;
    // A server the search found (under the accept mutex), for the main thread to record.
    String m_foundHost;
    int32_t m_foundPort;
    bool m_hasFoundServer;
};

// Replaces out's content by one 'N' frame carrying the data (data and out may be the same Buffer): the
// manager's magic, 'N', the payload length (data size + 8), idA, idB, the data size, the format word, the
// data. Nothing for a null manager or data. True.
bool WriteKXBINStreamFrame(KXBINConnectionManager* manager, const Buffer* data, uint32_t idA, uint32_t idB,
                           uint32_t format, Buffer& out);

}  // namespace ClientCore
}  // namespace Nalvora
