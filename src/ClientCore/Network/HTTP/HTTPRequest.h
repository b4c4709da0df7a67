// One transfer of the HTTP client: its URL and connection target, the request bytes it sends, the response it
// receives and hands to its owner's data callback, suspension and resumption with a byte range, the time-out
// rule, and the socket layer under it (direct TCP, a SOCKS 4 proxy for plain HTTP, TLS with the server's
// certificate chain and host name verified, and a listening socket).
//
// Memory contract: made by the factories with Memory::New (kMemoryTagNetwork) and destroyed with Destroy.
// The raw buffer holds the request text, reserves kRawCapacity bytes once connected (a queued request costs
// little) and doubles when a read fills it; the response body grows by what arrives (or starts with storage the
// manager recycled), is emptied when the callback consumes it and keeps its storage until the request is
// suspended or destroyed.
// Threads: Connect, OnWritable and OnReadable run on the manager's worker while it holds the manager's mutex;
// none of them waits on the network (the connection and the TLS handshake move on by non-blocking steps after
// the worker's poll, a name is looked up on a helper thread). Everything else runs on the main thread, under
// that mutex while the request sits in a channel.
#pragma once

#include <cstdint>

#include "ClientCore/Network/HTTP/HTTPFormat.h"
#include "ClientCore/Network/NetworkDocuments.h"
#include "ClientCore/Network/SocketConnector.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Core/Base/Thread.h"

typedef struct ssl_st SSL;
typedef struct ssl_ctx_st SSL_CTX;

namespace Nalvora {
namespace ClientCore {

class NetworkManager;

// Asked whether a transfer should be suspended, or abandoned.
typedef bool (*HTTPStateQuery)(void* context1, void* context2);
// Told why a transfer failed, once, before its refusal is delivered (the data callback's contexts).
typedef void (*HTTPFailureNote)(const char* reason, void* context1, void* context2);

// Answers of a data callback beyond those of NetworkDocuments.h.
enum : int32_t {
    kHTTPDataKeep = -1,
    kHTTPDataSuspend = -256,
};

// The owner's callbacks of a request with their contexts.
struct HTTPRequestCallbacks {
    HTTPDataCallback data = nullptr;
    void* dataContext1 = nullptr;
    void* dataContext2 = nullptr;
    // With the data contexts; null: not told.
    HTTPFailureNote failure = nullptr;
    // Asked, with the data contexts, when a resumed transfer starts over from its first byte (the server sent the
    // whole of a version the bytes delivered cannot be joined to): the owner drops what it kept and answers true.
    // False, or null, fails the transfer with its reason instead.
    HTTPStateQuery restart = nullptr;
    HTTPStateQuery suspendQuery = nullptr;
    void* suspendContext1 = nullptr;
    void* suspendContext2 = nullptr;
    HTTPStateQuery cancelQuery = nullptr;
    void* cancelContext1 = nullptr;
    void* cancelContext2 = nullptr;
};

class HTTPRequest {
public:
    // Bytes the raw buffer reserves once connected.
    static constexpr uint32_t kRawCapacity = 1u << 20;
    // Largest piece one plain send writes.
    static constexpr uint32_t kSendChunk = 16384;
    // Unconsumed body bytes beyond which the socket is left unread until the owner takes them. The owner takes
    // them once a frame, so this bounds a transfer at 60 times as many bytes a second: 32 MiB lets a loopback
    // download run at the speed of its copies rather than wait for the frames.
    static constexpr uint32_t kMaxPendingBody = 32u << 20;
    // A response header larger than this fails the transfer.
    static constexpr uint32_t kMaxHeaderSize = 65536;

    // --- Factories (null when memory runs out or, for GET and POST, without network manager) ---
    static HTTPRequest* CreateGet(const String& url, const String& cookie, NetworkManager* network,
                                  bool hostLineEnds, bool ownSockets);
    static HTTPRequest* CreatePost(const String& url, const String& cookie, const Buffer& body,
                                   NetworkManager* network, bool hostLineEnds, bool ownSockets);
    static HTTPRequest* CreateUpload(const String& url, const String& cookie, const Buffer& fileData,
                                     const String& fileName, NetworkManager* network, bool hostLineEnds);
    // Closes the socket and frees the request (null does nothing).
    static void Destroy(HTTPRequest* request);

    HTTPRequest(const HTTPRequest&) = delete;
    HTTPRequest& operator=(const HTTPRequest&) = delete;

    // --- Main thread ---
    // The host, port and TLS switch to connect to; clears the failed flag.
    void SetTarget(const String& host, int32_t port, bool secure);
    void SetCallbacks(const HTTPRequestCallbacks& callbacks) { m_callbacks = callbacks; }
    const HTTPRequestCallbacks& GetCallbacks() const { return m_callbacks; }
    // Offers the response body to the data callback; true when that ends the delivery (the callback answered
    // 0 or -2, or there is no callback and a header is present).
    bool Deliver();
    // Suspends (socket closed, header and unconsumed body dropped, request text rebuilt) or releases the
    // transfer. When bytes were delivered, the request asks for the rest with a range and If-Range when the answer
    // named a validator, else for the whole body again (the transfer then starts over).
    void Suspend(bool on);
    // Asked when a suspended request reaches the head of the queue: whether it may start now.
    bool CheckResume();
    // Takes every field of the other request but its channel and redirect mark; its connection (socket and
    // TLS session, made or in its handshake) moves here, so that only one request closes it; a connection still
    // being made does not. The timer restarts.
    void CopyFrom(HTTPRequest& other);
    // Updates the timer: true after the socket time-out without activity (twice that before a header).
    bool TimedOut();
    void RestartTimer() { m_timer.Reset(); }
    // The clock of the waits the peer alone decides: the connection (look-up, connect, proxy, TLS handshake)
    // from the start, and the response header from the moment the request is sent. A limit of 0 is none.
    void StartResponseClock() { m_waitTimer.Reset(); }
    bool IsPastResponseLimit(uint32_t seconds);
    // Why the request failed, for its user to read: a resumed answer that could not be taken ("the server
    // answered a resume from byte 0 instead of 5000"), the server's refusing status ("the server answered 404 Not
    // Found") or its redirect without a Location ("the server answered 302 Found without a Location"), the
    // connection closed before the answer or short of its length ("the connection closed after 600 of 1000
    // bytes"), a refused certificate or failed handshake, why no connection could be made (a refused one that
    // was retried says for how long), else `otherwise` when given, else "the transfer failed".
    String DescribeFailure(const char* otherwise);
    bool IsCancelRequested() const;
    bool IsDone() const { return m_finished || m_failed; }
    // The body holds kMaxPendingBody unconsumed bytes: reading waits for the owner.
    bool IsBodyFull() const;

    // --- Worker (under the manager's mutex) ---
    // Connects directly, else through the SOCKS proxy (plain HTTP only), then runs the TLS handshake of a
    // secure request, never waiting: each call moves the connection on by what its socket allows now and
    // answers whether it is ready for the request. False with the failed flag set, unless the network manager
    // allows a retry, when no connection could be made; a name the resolver says has no address, a TLS handshake
    // or verification failure always sets it.
    bool Connect();
    // The connection (and its TLS handshake) is done.
    bool IsConnected() const { return m_socket >= 0 && !m_isHandshaking; }
    // While connecting: the socket to poll (-1 while a name is looked up) and the events Connect waits for.
    int32_t GetPollSocket() const { return m_socket >= 0 ? m_socket : m_connector.GetSocket(); }
    short GetConnectEvents() const { return m_socket >= 0 ? m_tlsEvents : m_connector.GetEvents(); }
    bool IsConnecting() const { return m_connector.IsPending() || m_isHandshaking; }
    // Sends what is pending; false on a socket error.
    bool OnWritable();
    // Reads what arrived; answers whether the response is complete. The end of the connection completes a
    // response without Content-Length and fails one that stopped short of its length.
    bool OnReadable();
    // TLS holds decrypted bytes not read yet (the socket may not show them).
    bool HasDecryptedBytes() const;
    // TLS shut-down, shutdown and close of the socket.
    void Close();
    // Close, then Connect's first step (call Connect until it answers). False while connecting, on a failure and
    // on platforms other than sockets (1).
    bool Reconnect();
    // A listening TCP socket on every local address at the port (backlog 1024) becomes the request's socket,
    // and the connect host the machine's name; the outcome is logged (category 116, failures as warnings).
    // False for port 0, on platforms other than sockets (1) and when the socket cannot listen.
    bool Listen(uint16_t port);

    // --- State ---
    HTTPRequestKind GetKind() const { return m_kind; }
    const String& GetURL() const { return m_url; }
    const String& GetHost() const { return m_host; }
    const String& GetConnectHost() const { return m_connectHost; }
    int32_t GetPort() const { return m_port; }
    bool IsSecure() const { return m_secure; }
    const String& GetHeaderLines() const { return m_headerLines; }
    const Buffer& GetRaw() const { return m_raw; }
    const String& GetResponseHeader() const { return m_responseHeader; }
    const String& GetCookies() const { return m_cookies; }
    int32_t GetSocket() const { return m_socket; }
    bool HasSendPending() const { return m_sendPending; }
    bool IsOwnSockets() const { return m_ownSockets; }
    bool IsSuspended() const { return m_suspended; }
    bool IsFailed() const { return m_failed; }
    bool IsFinished() const { return m_finished; }
    uint64_t GetDelivered() const { return m_delivered; }

    // Test seam: authority certificates (PEM) trusted for HTTPS beside the system's store; null or 0 removes
    // them. The texts are copied.
    static void SetTestTrustAnchors(const char* const* pemTexts, uint32_t count);

private:
    friend class HTTPConnectionManager;
    friend class EngineCore::Memory;  // Allocate makes requests through Memory::New

    explicit HTTPRequest(NetworkManager* network);
    ~HTTPRequest();
    static HTTPRequest* Allocate(NetworkManager* network);
    // Kind, URL and target from the URL; false when memory runs out.
    void SetURL(HTTPRequestKind kind, const String& url);
    // The request text (GET or POST with its body) with the header lines and resume line, into raw.
    bool WriteRequestText();
    // Reads the fields of a header that has just arrived; checks a resumed answer.
    void OnHeader();
    // The answer to a request sent after bytes were delivered: joined (a 206 of the same version from the byte
    // asked for, or a 200 of it whose first bytes are skipped), started over (a 200 of another version, or of one
    // no validator vouches for), else failed with its reason. A joined answer is held to the whole body's length
    // known for its version (the answer before it gave it, else the 206's Content-Range total): every length it
    // gives must be that one, and one without Content-Length takes it as its own.
    void JudgeResumedAnswer();
    // Takes the resumption of the request that was redirected to this one: the same bytes are asked for with the
    // same validator, so that the answer is judged as the resumed answer it is.
    void CarryResume(const HTTPRequest& redirected);
    // Appends received body bytes, dropping those a resumed "200 OK" repeats.
    void AppendBody(const uint8_t* bytes, uint32_t size);
    // The body length the callback is told (the whole body's for a resumed transfer).
    uint64_t GetReportedLength() const;

    // Socket layer (HTTPRequest_Socket.cpp).
    // The TLS state over the connected socket, verifying the server's chain and name.
    bool StartTLS();
    // One step of the handshake: true once done; false while it waits (m_tlsEvents) or when it failed.
    bool StepTLS();
    int32_t SendBytes(const uint8_t* bytes, uint32_t size);
    // Reads into the free space after `size` bytes of the buffer; -1 on error, 0 at the end of the
    // connection, -2 when nothing is available yet.
    int32_t ReceiveBytes(uint8_t* bytes, uint32_t size);

    HTTPRequestKind m_kind;
    String m_url;
    String m_host;
    String m_headerLines;
    String m_resumeLine;
    Buffer m_body;
    String m_uploadFileName;
    HTTPRequestCallbacks m_callbacks;
    String m_responseHeader;
    Buffer m_responseBody;
    // Lengths and counts of a body are 64-bit: a body may pass 4 GiB.
    uint64_t m_contentLength;
    String m_cookies;
    bool m_noContentLength;
    bool m_complete;
    bool m_suspended;
    bool m_statusAccepted;
    bool m_gotData;
    bool m_redirectChecked;
    uint64_t m_transferred;
    uint64_t m_delivered;
    EngineCore::Timer m_timer;
    int32_t m_lastResult;
    int32_t m_channel;
    uint32_t m_serverId;
    bool m_sendPending;
    Buffer m_raw;
    NetworkManager* m_network;
    String m_connectHost;
    int32_t m_port;
    int32_t m_platform;
    bool m_secure;
    int32_t m_socket;
    bool m_socketError;
    bool m_finished;
    bool m_failed;
    bool m_ownSockets;
    SSL* m_ssl;
    SSL_CTX* m_sslContext;
    // Redirects followed to reach this request.
    uint32_t m_redirectCount;
    // Body bytes asked to be skipped by the Range line of this connection (0: a whole body).
    uint64_t m_resumeOffset;
    // Bytes of a resumed "200 OK" body still to drop.
    uint64_t m_skipRemaining;
    // The connection ended before its Content-Length, or after a header that was refused.
    bool m_truncated;
    // Added to the Content-Length the callback is told: the bytes a "206 Partial Content" answer skipped.
    uint64_t m_lengthBase;
    // What the answer whose bytes were delivered said of its version (HTTPReadResumeValidator; empty: nothing)
    // and the whole body's length (0 unknown): a resumed answer is joined to those bytes only when both agree.
    String m_resumeValidator;
    uint64_t m_resumeTotal = 0;
    // Why a resumed answer was not taken (empty: none was refused), for DescribeFailure.
    String m_resumeFailure;
    // The transfer starts over from its first byte: set by the answer's header, cleared once the owner has been
    // asked to drop what it kept, before any byte of the answer is delivered.
    bool m_isRestarted = false;
    // Request bytes already sent from raw.
    uint32_t m_sendOffset;
    // The connection under way, the TLS handshake under way and the events it waits for.
    SocketConnector m_connector;
    bool m_isHandshaking = false;
    short m_tlsEvents = 0;
    // Main thread: cancelled while the worker held the mutex; the next update ends it without a callback.
    bool m_cancelled = false;
    EngineCore::Timer m_waitTimer;
    // Why the last attempt to connect failed (none once connected) with the socket's error number, the clock
    // from the first failed attempt, and a failure of the TLS handshake (a static text), for DescribeFailure.
    SocketConnector::Failure m_connectFailure = SocketConnector::kFailureNone;
    int32_t m_connectFailureError = 0;
    EngineCore::Timer m_retryTimer;
    const char* m_tlsFailure = nullptr;
};

}  // namespace ClientCore
}  // namespace Nalvora
