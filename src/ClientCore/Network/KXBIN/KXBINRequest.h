// One KXBIN connection: a TCP connection this side opens to a server (client side), one a local server's
// listener accepted, the listener itself, or the local client connection of this host's own user while it
// runs the local server (that one never touches a socket: its frames are delivered in place). It owns the
// socket and every buffer a frame passes through between the manager's socket thread and the main thread:
// the receive buffer, two alternating input sets, the main thread's processing buffers and the two outgoing
// queues.
//
// Frames: a 17-byte header (4-character magic "KMN3" or "KMS3", kind letter, payload length L, ids A and B,
// little-endian) and L payload bytes. Every frame read comes from another machine: the splitter takes the
// earliest magic, bounds every length by kMaxFramePayload and by what is buffered, and a frame whose parts do
// not fit its L closes the connection.
//
// Memory contract: made and destroyed by its KXBINConnectionManager (or by a test; Memory::New,
// kMemoryTagNetwork). The buffers grow as bytes and frames pass (the receive buffer by doubling, from nothing,
// so that an idle peer costs little) and keep their storage until the connection goes. The voice stream is made
// by the first voice frame played.
//
// Threads: the socket thread connects (never waiting), receives (into the input set the switch selects, under
// that set's mutex) and flushes; the main thread hands the other set over with try-locks only, processes, queues and
// closes. The send mutex guards both outgoing queues (writers lock it, Flush only tries). Timers, levels,
// flags and the socket are atomics, read by both threads.
#pragma once

#include <atomic>
#include <cstdint>

#include "ClientCore/Network/SocketConnector.h"
#include "EngineCore/LowLevel/Core/Base/Array.h"
#include "EngineCore/LowLevel/Core/Base/Buffer.h"
#include "EngineCore/LowLevel/Core/Base/Thread.h"
#include "EngineCore/LowLevel/Core/Math/MathTypes.h"
#include "EngineCore/LowLevel/Core/Text/String.h"

namespace Nalvora {
namespace EngineCore {
class GamePlayer;
class SNDDevice;
class SNDVoiceStream;
}  // namespace EngineCore
namespace ClientCore {

using EngineCore::Buffer;
using EngineCore::CommandBuffer;
using EngineCore::String;

class KXBINConnectionManager;
class NetworkManager;

// The header of one frame found in a byte buffer: where it starts and ends, its letter, L, A and B.
struct KXBINFrame {
    uint32_t start = 0;
    uint32_t end = 0;
    uint8_t letter = 0;
    uint32_t length = 0;
    uint32_t a = 0;
    uint32_t b = 0;
};

enum KXBINFrameScan : int32_t {
    // No magic: the bytes before `start` (all but a possible magic's beginning) can go.
    kKXBINFrameNone = 0,
    // A magic at `start` whose header or payload is not all there yet: keep it for the next reception.
    kKXBINFrameIncomplete = 1,
    // A whole frame between `start` and `end`.
    kKXBINFrameFound = 2,
    // A frame at `start` whose L passes kMaxFramePayload or whose parts do not fit L: the peer is broken.
    kKXBINFrameInvalid = 3,
};

// Monotonic microseconds: the clock of the connections' timers.
int64_t KXBINNowMicroseconds();

class KXBINRequest {
public:
    // Channel bits.
    enum : uint8_t {
        kChannelControl = 0x1,
        kChannelMessages = 0x2,
        kChannelStream = 0x4,
    };
    // Control codes.
    enum : uint32_t {
        kCodeJoin = 1,
        kCodeLeave = 2,
        kCodeHello = 4,
        kCodeScene = 16,
        kCodeNoScene = 32,
        kCodeDiffusionList = 64,
        kCodePing = 256,
        kCodePong = 512,
        kCodeRefusal = 1024,
        kCodeUserIDRequest = 0x1000,
        kCodeAdditionalUserIDRequest = 0x4000,
    };
    // Transports: 1 is BSD sockets; 2 to 4 have no implementation here and do nothing.
    enum : uint32_t {
        kTransportSockets = 1,
    };
    // Bytes of a frame header: magic, kind letter, payload length, id A, id B.
    static constexpr uint32_t kFrameHeaderSize = 17;
    // The longest payload a frame may announce; a longer one closes the connection.
    static constexpr uint32_t kMaxFramePayload = 1u << 20;
    // The head of an AI message record ('M', 'B', 'C' payloads): 16-bit size of the rest, kind byte, 32-bit
    // target. Delivery rewrites the kind and target in place, so a shorter payload closes the connection.
    static constexpr uint32_t kMessageRecordHeadSize = 7;
    static constexpr uint32_t kMessageRecordKindOffset = 2;
    static constexpr uint32_t kMessageRecordTargetOffset = 3;
    // Received frames the main thread has not taken yet past which the socket is left unread (the peer then
    // waits): a peer that sends faster than the frames are handled holds at most this much in memory.
    static constexpr uint32_t kMaxPendingInput = 1u << 20;
    // The byte that marks an assigned user id in hello and user id replies ('U').
    static constexpr uint8_t kUserIDMark = 0x55;
    static constexpr uint32_t kNoUser = 0xFFFFFFFFu;

    // A connection of the manager (which may be null for a bare connection): clientSide for one this side
    // opens, clear for one a local server accepted. The network manager is the manager's.
    KXBINRequest(KXBINConnectionManager* manager, bool clientSide);
    // Close, then the voice stream removed from the sound device, closed and freed.
    ~KXBINRequest();
    KXBINRequest(const KXBINRequest&) = delete;
    KXBINRequest& operator=(const KXBINRequest&) = delete;

    KXBINConnectionManager* GetManager() const { return m_manager; }
    NetworkManager* GetNetworkManager() const { return m_network; }
    void SetNetworkManager(NetworkManager* network) { m_network = network; }
    bool IsClientSide() const { return m_clientSide; }
    void SetClientSide(bool clientSide) { m_clientSide = clientSide; }
    uint32_t GetTransport() const { return m_transport; }
    void SetTransport(uint32_t transport) { m_transport = transport; }
    // Open: a socket, or a peer name of more than one character (transports without sockets).
    bool IsOpen() const { return m_socket.load(std::memory_order_acquire) >= 0 || m_peerName.GetLength() > 1; }
    // Closing: given up by the socket thread, or nothing to connect to.
    bool IsClosing() const { return m_closing.load() || m_connectFailed.load(); }
    // Marks the connection given up; the manager's next update removes it.
    void MarkClosing() { m_closing.store(true); }
    bool HasError() const { return m_error.load(); }
    int32_t GetSocket() const { return m_socket.load(std::memory_order_acquire); }
    void SetSocket(int32_t socket) { m_socket.store(socket, std::memory_order_release); }
    const String& GetHost() const { return m_host; }
    uint16_t GetPort() const { return m_port; }
    uint8_t GetFlag() const { return m_flag; }
    void SetFlag(uint8_t flag) { m_flag = flag; }
    // The channel bits (control 1, AI messages 2, voice 4).
    uint8_t GetState() const { return m_state.load(); }
    void SetState(uint8_t state) { m_state.store(state); }
    // Protocol levels: 0 no handshake yet, 1 old peer ("S" frames), 2 current.
    uint8_t GetServerLevel() const { return m_serverLevel.load(); }
    uint8_t GetClientLevel() const { return m_clientLevel.load(); }
    void SetLevels(uint8_t serverLevel, uint8_t clientLevel) {
        m_serverLevel.store(serverLevel);
        m_clientLevel.store(clientLevel);
    }
    const String& GetPeerName() const { return m_peerName; }
    void SetPeerName(const String& name) { m_peerName = name; }

    // --- Keep-alive (both threads) ---
    bool IsPingSent() const { return m_pingSent.load(); }
    void SetPingSent(bool sent) { m_pingSent.store(sent); }
    uint32_t GetRetryCount() const { return m_retryCount.load(); }
    uint32_t AddRetry() { return m_retryCount.fetch_add(1) + 1; }
    // The activity timer passed the network manager's socket time-out (5 s without one).
    bool IsTimedOut() const;
    // Both timers restarted and the ping-sent flag cleared.
    void ResetTimers();
    void ResetPingTimer();
    float GetPingTimerSeconds() const;
    // False for port 0xFFFF or the host "LocalHost" (exactly); true otherwise, an empty host included.
    bool HasRemoteHost() const;
    // The socket time-out in seconds: the network manager's, 5 without one.
    uint32_t GetSocketTimeout() const;

    // Frames about the game's users are built on the main thread: the socket thread asks for them here and
    // the manager's Update sends them (announce: 0x1000 and 4; rejoin: 0x1000, 4, 1 and 16; ping: 256).
    enum : uint32_t {
        kSendAnnounce = 0x1,
        kSendRejoin = 0x2,
        kSendPing = 0x4,
    };
    void RequestSends(uint32_t sends) { m_pendingSends.fetch_or(sends); }
    uint32_t TakePendingSends() { return m_pendingSends.exchange(0); }

    // --- Host and life ---
    // Logs the change; the same host and port only forgive the failures (connect-failed and retries cleared,
    // ping timer restarted) and keep the socket. Another host first leaves as Close does.
    void SetHost(const String& host, int32_t port);
    // Leaves cleanly: with a network manager, its session and game and an open connection, one leave frame
    // per user of the game's player list (client side only) joins the outgoing queue, the connection leaves
    // the manager's tables, the outgoing queue is sent once and the socket closed.
    void Close();

    // --- Per transport (transport 1 sockets; others do nothing and answer 0) ---
    // Listens on the port (its low 16 bits; 0 is refused with a warning); the host becomes the machine's name.
    bool Listen(int32_t port);
    // Connects to the host, directly, else through the network manager's SOCKS 4 proxy, without ever waiting:
    // each call moves a connection under way on by what the socket allows now (SocketConnector) and answers
    // whether the connection is open. Nothing to connect to (empty host, port 0) marks the connection failed;
    // another failure marks it so unless the network manager's connection-failure callback asks to keep trying.
    // The sends given when a connection begins are asked for (RequestSends) once it opens.
    bool Connect(uint32_t sendsOnOpen = 0);
    // The same with a fresh socket that replaces the open one once it is connected (the old one stays meanwhile);
    // false only when the attempt failed at once.
    bool Reconnect(uint32_t sendsOnOpen = 0);
    // A connection (or reconnection) is under way.
    bool IsConnecting() const { return m_connector.IsPending(); }
    void CloseSocket();
    // One send of the whole buffer: bytes sent, -1 on failure (the error flag is set unless it would block).
    int32_t SendBuffer(const Buffer& buffer);
    // What the socket holds (FIONREAD) into the buffer's free room: bytes read, 0 or -1.
    int32_t ReceiveBuffer(Buffer& buffer);

    // --- Socket thread ---
    // Reads what the socket holds and routes its frames into the written input set; 0 when not open, in
    // error or while the input is full, else 1. A frame breaking the bounds marks the connection closing.
    int32_t Receive();
    // Connects when not open; then, when the send mutex is free, sends the outgoing queue and the stream
    // queue once each (what went leaves its queue). False on a send error.
    bool Flush();
    // The bytes read and not yet routed.
    Buffer& GetReceiveBuffer() { return m_receive; }
    // The input set being written holds kMaxPendingInput bytes or more: Receive reads nothing until the main
    // thread has taken it.
    bool IsInputFull();
    // Routes the whole frames at the front of the receive buffer into the written input set and drops them
    // (and any bytes before a magic); false when a frame breaks the bounds (the buffer is then emptied).
    bool RouteReceivedBytes();

    // --- Frames ---
    // The next frame of data[from, size): the earliest "KMN3" or "KMS3" (whichever the manager writes),
    // its header read, bounded by kMaxFramePayload and by the buffered bytes; a voice frame's byte count and a
    // message record's size must fit its L, and a message record must hold its whole head (size, kind, target).
    static KXBINFrameScan FindFrame(const uint8_t* data, uint32_t size, uint32_t from, KXBINFrame& frame);
    // Routes the whole frames of source[from...) by letter: control frames whole to control, voice frames
    // whole to stream, AI message frames whole to messages (a null destination drops them); the main thread
    // routes each kind further when it processes it. Answers the end of
    // the last whole frame (from when none; bytes before a magic count as read), sets invalid when a frame
    // breaks the bounds.
    uint32_t RouteFrames(const Buffer& source, uint32_t from, CommandBuffer* messages, CommandBuffer* control,
                         Buffer* stream, bool& invalid);
    // Appends the frames of the code to out; true when out grew. Nothing without a network manager, its
    // KXBIN manager and session. Target -1 without reply: the frames for every local user of the game's
    // table; with reply: for the game's default user. extra is the old id of a user id reply.
    bool WriteMessageFrames(uint32_t code, uint32_t target, uint32_t extra, Buffer& out, bool reply);
    // Builds the code's frames and queues them (delivered in place for this host's own connection while it
    // runs the local server); false when nothing was written.
    bool SendMessage(uint32_t code, uint32_t target, uint32_t extra, uint32_t reply);
    // A ping for the local users, no reply form.
    void SendPing() { SendMessage(kCodePing, kNoUser, 0, 0); }

    // --- Queuing (any thread); false for a closing connection or when memory runs out ---
    // Voice frames: onto the stream queue, or the stream processing buffer for this host's own connection
    // while it runs the local server.
    bool QueueSend(uint32_t size, const void* bytes);
    // A whole AI message frame onto the outgoing queue.
    bool QueueMessage(uint32_t size, const void* bytes);
    // A built frame: onto the outgoing queue, or, for this host's own connection while it runs the local
    // server, onto the message processing buffer (routed there as if received).
    bool QueueFrame(uint32_t size, const void* bytes);
    // The same for a frame a server sends a client: to an old (level-1) client, field B of the queued copy becomes
    // the first user id registered for this connection (-1 when none).
    bool QueueAddressedFrame(uint32_t size, const void* bytes);
    // Copies of the outgoing queue and of the stream queue, under the send mutex.
    void CopySendBuffer(Buffer& out);
    void CopyStreamQueue(Buffer& out);
    // Whether either outgoing queue holds bytes (false while another thread holds the send mutex).
    bool HasQueuedBytes();

    // --- Hand-over (main thread; never waits) ---
    // Each moves what the socket thread received of its kind into the kind's processing buffer and answers
    // whether that buffer holds bytes.
    bool HasControlFrames();
    bool HasMessageFrames();
    bool HasStreamFrames();
    CommandBuffer& GetControlFrames() { return m_controlProcessing; }
    CommandBuffer& GetMessageFrames() { return m_messageProcessing; }
    Buffer& GetStreamFrames() { return m_streamProcessing; }
    // Which input set the socket thread writes (1: A, 0: B).
    uint8_t GetInputSwitch() const { return m_inputSwitch.load(); }

    // --- Processing (main thread, KXBINRequest_Session.cpp and KXBINRequest_Process.cpp) ---
    // The session protocol: every control frame handled as a request (to a running local server, letters
    // "S" and "T") or as a reply or notice. On an accepted connection a frame about a user not registered for
    // it is dropped, except hello and user id requests, which bind their user unless another connection
    // holds it; a hello or user id request with another application's game id gets no answer. A session
    // list or diffusion list that passes its frame drops the frame and closes an accepted connection.
    void ProcessControlFrames();
    // The AI message frames: "M" to a local addressee or forwarded to the addressee's connection by a local
    // server; "B" (users of one scene) and "C" (every user) relayed by a local server to its other clients
    // and delivered to the local users, rewritten as messages to each. On an accepted connection only frames
    // from a user registered for it pass. What is delivered joins the game's message queue.
    void ProcessMessageFrames();
    // The whole voice frames of the stream processing buffer (a frame not all there stays for later): a local
    // server forwards each along its sender's diffusion list; the sender is played when a local user hears
    // it, with gains from where the sender's sound source lies from the first local user. The last sender's
    // stream connection becomes this one. On an accepted connection only registered senders pass.
    void ProcessStreamFrames();
    // Voice gains (16.16) of a source for a listener at a place facing along an X axis: attenuation by the
    // distance (clamped to reference..1000), panned by the source's side; each clamped to 0.2..1.
    static void ComputeVoiceGains(const EngineCore::Vector3& source, float referenceDistance, float rolloffFactor,
                                  const EngineCore::Vector3& listener, const EngineCore::Vector3& xAxis,
                                  int32_t& first, int32_t& second);
    // The same for a sender heard by a listening user (sound source, else active camera, else main camera);
    // 65536 each when the sender has no sound source or no listener object exists.
    static void ComputeVoiceGains(const EngineCore::GamePlayer* sender, const EngineCore::GamePlayer* listener,
                                  int32_t& first, int32_t& second);

    // --- Received voice (main thread) ---
    // Bounds of what a peer's voice frame may announce, and of what its connection may play.
    static constexpr uint32_t kVoicePayloadHeaderSize = 8;  // 32-bit byte count, 32-bit format word
    static constexpr uint32_t kVoiceMinRate = 5000;
    static constexpr uint32_t kVoiceMaxRate = 48000;
    // Unconverted bytes a connection's voice stream may hold; a frame beyond it is dropped.
    static constexpr uint32_t kVoiceMaxPendingInput = 256 * 1024;
    // Plays the payload of one received 'N' frame (32-bit byte count R, 32-bit format word
    // (channel count << 16) | rate, then R bytes of voice data) through the connection's one voice stream,
    // created at the first frame (kMemoryTagNetwork) and registered with the sound device as a mixed
    // decoding stream. Same format: the bytes join its input. Another format: the stream is unregistered,
    // its old input dropped, and registered again with the new one. A payload whose count exceeds its bytes,
    // whose format announces other than 1 or 2 channels or a rate outside 5000..48000 Hz, that would take
    // the stream past kVoiceMaxPendingInput, or that the device refuses (no free stream of its own) is
    // dropped: false. R = 0 plays nothing: true.
    // With gains, a stream of the same format takes them with the bytes (a new format keeps its own).
    bool ProcessStreamFrames(uint32_t size, const void* payload, const int32_t* gains = nullptr);
    EngineCore::SNDVoiceStream* GetVoiceStream() const { return m_voiceStream; }
    // The device voices play on (the Kernel's when none is set).
    void SetSoundDevice(EngineCore::SNDDevice* device) { m_soundDevice = device; }

private:
    struct InputSet {
        CommandBuffer messages;
        CommandBuffer control;
        Buffer stream;
        EngineCore::Mutex mutex;
    };
    enum InputKind { kInputControl, kInputMessages, kInputStream };

    EngineCore::SNDDevice* GetSoundDevice() const;
    void DestroyVoiceStream();
    bool Queue(Buffer& buffer, uint32_t size, const void* bytes);
    bool IsLocalDelivery() const;
    static Buffer& InputOf(InputSet& set, InputKind kind);
    Buffer& ProcessingOf(InputKind kind);
    bool HasFrames(InputKind kind);
    bool MoveInput(InputSet& set, InputKind kind);
    // Appends one control frame header and payload.
    void AppendControlFrame(Buffer& out, uint8_t letter, uint32_t a, uint32_t code, uint32_t size,
                            const void* payload);
    bool WriteCodeFrames(uint32_t code, uint32_t target, uint32_t extra, Buffer& out, bool reply);
    // Session protocol steps (KXBINRequest_Process.cpp): one control frame (false: it broke its bounds).
    bool HandleControlFrame(const KXBINFrame& frame, const uint8_t* payload, bool request);
    bool HandleHelloReply(const uint8_t* payload, uint32_t size);
    bool AcceptsGameID(uint32_t gameID) const;
    // One message frame from the processing buffer; payloads to deliver go to m_messageDelivery.
    void RouteMessageFrame(const KXBINFrame& frame, const uint8_t* bytes);
    void RelayFrame(uint32_t size, const uint8_t* bytes);
    void DeliverRewritten(const uint8_t* bytes, const KXBINFrame& frame, uint32_t userID);
    void AppendHelloReply(Buffer& out, uint8_t letter, uint32_t target);
    // Socket side (KXBINRequest_Socket.cpp).
    // Begins a connection (fresh: even while one is open) unless one is under way, and moves it on.
    bool ConnectSocket(bool fresh, uint32_t sendsOnOpen);
    void ApplyConnectFailure();

    KXBINConnectionManager* m_manager;
    NetworkManager* m_network;
    std::atomic<bool> m_pingSent;
    bool m_clientSide;
    std::atomic<uint8_t> m_state;
    std::atomic<uint8_t> m_serverLevel;
    std::atomic<uint8_t> m_clientLevel;
    uint8_t m_flag;
    Buffer m_receive;
    // Monotonic microseconds at which each timer last started.
    std::atomic<int64_t> m_activityStart;
    std::atomic<int64_t> m_pingStart;
    std::atomic<uint32_t> m_retryCount;
    std::atomic<uint32_t> m_pendingSends{0};
    CommandBuffer m_controlProcessing;
    CommandBuffer m_messageProcessing;
    Buffer m_streamProcessing;
    Buffer m_frameScratch;
    // Main thread: the control frame being handled, the records to deliver, a session's users.
    Buffer m_controlFrame;
    Buffer m_messageFrame;
    CommandBuffer m_messageDelivery;
    EngineCore::Array<uint32_t, EngineCore::kMemoryTagNetwork> m_sessionUsers;
    InputSet m_inputs[2];
    std::atomic<uint8_t> m_inputSwitch;
    EngineCore::Mutex m_sendMutex;
    Buffer m_outgoing;
    Buffer m_streamQueue;
    String m_host;
    uint16_t m_port;
    uint32_t m_transport;
    String m_peerName;
    std::atomic<int32_t> m_socket;
    std::atomic<bool> m_error;
    std::atomic<bool> m_closing;
    std::atomic<bool> m_connectFailed;
    // Socket thread: the connection under way and what to ask for once it opens.
    SocketConnector m_connector;
    uint32_t m_sendsOnOpen = 0;
    EngineCore::SNDDevice* m_soundDevice = nullptr;
    EngineCore::SNDVoiceStream* m_voiceStream = nullptr;
    bool m_voiceRegistered = false;
};

}  // namespace ClientCore
}  // namespace Nalvora
