// A TCP connection to a host made without ever blocking its caller, for the HTTP client's requests and the KXBIN
// connections: the host's IPv4 address, a non-blocking connect, and, when that fails and a SOCKS 4 proxy is set,
// the same to the proxy followed by its CONNECT handshake. Step moves it on by what the look-up and the socket
// allow at once; the owner calls it again when the socket shows GetEvents (or on its next turn). Each stage ends
// within the network manager's socket time-out: a look-up, a connect or a proxy reply that does not come in time
// fails the stage.
//
// Names: four dotted numbers and "localhost" are read at once; any other name is looked up (getaddrinfo, which can
// block for many seconds) by a detached helper thread ("NameLookup"), which Step polls. At most kMaxLookupHelpers
// helpers run in the process; each resolves one name at a time and takes the next waiting look-up until none is
// left, then ends. A look-up of a name already waiting or being resolved shares that look-up; past the cap, new
// names wait their turn in arrival order, within the stage's time limit like any look-up. A connector dropped
// before its look-up ends (Reset, destruction) lets it go: a waiting look-up nobody holds leaves the queue at
// once, one being resolved is left to its helper, and the block is freed by whichever lets go last, so that
// neither a cancel nor a shutdown ever waits for the resolver.
//
// Memory contract: a look-up holds one block (Memory::New, kMemoryTagNetwork) shared by the connectors asking
// for its name and its helper; the table of look-ups in flight is made once and lives as long as the process
// (a helper may outlive every connector). Threads: the owner's thread calls everything; the table's mutex is
// held only to queue, share, take or drop a look-up, never across the resolver.
#pragma once

#include <cstdint>

#include "EngineCore/LowLevel/Core/Text/String.h"

namespace Nalvora {
namespace ClientCore {

using EngineCore::String;

class NetworkManager;

class SocketConnector {
public:
    enum Result : int32_t {
        // Nothing begun (or Reset since).
        kConnectorIdle = 0,
        // Under way: call Step again.
        kConnectorPending = 1,
        // TakeSocket hands over the connected socket (non-blocking, TCP_NODELAY set).
        kConnectorConnected = 2,
        // No connection could be made: the host did not resolve or answer, and the proxy (if any) refused or
        // failed ("Proxy NetworkRequest Denied" is then the network manager's pending warning).
        kConnectorFailed = 3,
    };
    // Why the direct connection to the host failed (kConnectorFailed), for its user to read.
    enum Failure : int32_t {
        kFailureNone = 0,
        // The resolver answered that the host's name has no address.
        kFailureNameNotFound = 1,
        // The host refused the connection (nothing listens on the port).
        kFailureRefused = 2,
        // The look-up or the connect did not end within the time-out.
        kFailureTimedOut = 3,
        // Another error of the socket (GetFailureError names it).
        kFailureOther = 4,
        // The resolver could not answer for the name (a temporary failure, a name server that did not reply).
        kFailureLookupFailed = 5,
    };
    // The longest host name looked up; a longer one fails.
    static constexpr uint32_t kMaxNameLength = 255;
    // Helper threads resolving names at once, process-wide.
    static constexpr uint32_t kMaxLookupHelpers = 8;
    // What a helper calls to find a name's IPv4 address (network order); false when there is none (the answer
    // of a resolver that knows the name has no address).
    typedef bool (*Resolver)(const char* name, uint32_t& networkOrderAddress);

    SocketConnector() = default;
    // Closes a socket under way and lets a look-up go.
    ~SocketConnector() { Reset(); }
    SocketConnector(const SocketConnector&) = delete;
    SocketConnector& operator=(const SocketConnector&) = delete;

    // Starts a connection to the host and port (dropping one under way): directly, and when that fails and
    // `mayUseProxy` is set, through the network manager's SOCKS 4 proxy (none without a manager or proxy host).
    // The stages' time limit is the manager's socket time-out (5 s without one). Answers as Step.
    Result Begin(const String& host, uint16_t port, NetworkManager* network, bool mayUseProxy);
    Result Step();
    Result GetResult() const { return m_result; }
    // Why the last Begin's direct connection failed (kFailureNone until it has), and the socket's error number
    // for kFailureOther (0 when none); kept through Reset until the next Begin.
    Failure GetFailure() const { return m_failure; }
    int32_t GetFailureError() const { return m_failureError; }
    bool IsPending() const { return m_result == kConnectorPending; }
    // The socket being connected (or connected), -1 when none: what the owner polls for GetEvents.
    int32_t GetSocket() const { return m_socket; }
    // POLLOUT while a connect is under way, POLLIN while the proxy's reply is awaited, 0 while a name is looked
    // up (nothing to poll).
    short GetEvents() const;
    // The connected socket, which the connector no longer owns; -1 unless connected. The connector is idle after.
    int32_t TakeSocket();
    // Closes a socket under way, drops a look-up; idle.
    void Reset();

    // The IPv4 address (network order) of four dotted numbers or "localhost" (any case); false for any other text.
    static bool ParseNumericHost(const String& host, uint32_t& networkOrderAddress);
    // Test seam: the function look-ups call instead of getaddrinfo (null restores it).
    static void SetResolverForTests(Resolver resolver);
    // Helper threads alive, process-wide (at most kMaxLookupHelpers).
    static uint32_t GetLookupHelperCount();

private:
    enum Stage : int32_t {
        kStageNone,
        kStageTargetLookup,
        kStageTargetConnect,
        kStageProxyLookup,
        kStageProxyConnect,
        kStageProxyReply,
    };
    struct Lookup;

    // Starts the look-up of the name (numeric names are read at once): true when the address is known now.
    bool StartLookup(const String& name, uint32_t& address);
    // Whether the look-up has ended; found holds whether it found the address and, when not, isDefinitive
    // whether the resolver answered that there is none (rather than failing to answer).
    bool PollLookup(bool& found, bool& isDefinitive, uint32_t& address);
    void DropLookup();
    // A non-blocking socket connecting to the address; false when the connect failed at once.
    bool StartConnect(uint32_t address, uint16_t port);
    // 1 connected, 0 still under way, -1 failed (m_connectError says why).
    int32_t CheckConnect();
    // Records why the direct connection failed: the connect's error, or the look-up's.
    void NoteTargetFailure(Failure failure);
    // The direct connection failed: the proxy's turn, or the end.
    Result FallBack();
    // Sends the SOCKS 4 CONNECT request on the connected proxy socket.
    bool SendProxyRequest();
    // Reads the proxy's reply: 1 granted, 0 more to come, -1 refused or broken.
    int32_t ReadProxyReply();
    Result Fail();
    void CloseSocket();
    int64_t NowMilliseconds() const;
    void StartStage(Stage stage);
    bool IsStageLate() const;

    NetworkManager* m_network = nullptr;
    String m_host;
    uint16_t m_port = 0;
    bool m_mayUseProxy = false;
    Stage m_stage = kStageNone;
    Result m_result = kConnectorIdle;
    int32_t m_socket = -1;
    int64_t m_stageDeadline = 0;
    // The target's address (network order), 0xFFFFFFFF while unknown: the proxy is told it.
    uint32_t m_targetAddress = 0xFFFFFFFFu;
    Lookup* m_lookup = nullptr;
    // The error number of the last connect that failed.
    int32_t m_connectError = 0;
    Failure m_failure = kFailureNone;
    int32_t m_failureError = 0;
    uint8_t m_reply[8] = {};
    uint32_t m_replySize = 0;
};

}  // namespace ClientCore
}  // namespace Nalvora
