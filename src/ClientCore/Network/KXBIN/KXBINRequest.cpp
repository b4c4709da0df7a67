// A KXBIN connection: its life and host, the frame splitter and router, the control frame writers, the
// outgoing queues and the hand-over of received frames to the main thread.
#include "ClientCore/Network/KXBIN/KXBINRequest.h"

#include <time.h>

#include <cstring>
#include <new>

#include "ClientCore/Engine/ClientSession.h"
#include "ClientCore/Network/KXBIN/KXBINConnectionManager.h"
#include "ClientCore/Network/NetworkDocuments.h"
#include "ClientCore/Network/NetworkManager.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Text/PrintableText.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"
#include "EngineCore/LowLevel/Sound/SNDVoiceStream.h"

namespace Nalvora {
namespace ClientCore {

using EngineCore::Game;
using EngineCore::GamePlayer;
using EngineCore::Kernel;

namespace {

// Values go out in the host's own byte order and ReadU32 takes them back the same way, so both
// ends of a connection must share that order.
void AppendU32(Buffer& buffer, uint32_t value) { buffer.AddData(sizeof(value), &value); }

// Copied rather than cast: the header's numbers lie at offsets 5, 9 and 13, which are not aligned
// for a uint32_t.
uint32_t ReadU32(const uint8_t* bytes) {
    uint32_t value;
    std::memcpy(&value, bytes, sizeof(value));
    return value;
}

// Reads four bytes, so the caller must make sure that p + 3 is still inside the data; FindFrame
// does this with its keep limit.
bool IsMagicAt(const uint8_t* p) { return p[0] == 'K' && p[1] == 'M' && (p[2] == 'N' || p[2] == 'S') && p[3] == '3'; }

}  // namespace

// The monotonic clock does not jump when the wall clock is set, so time-outs measured as
// differences stay right. The value only has meaning against another one from here.
int64_t KXBINNowMicroseconds() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

// A new connection has no socket and no remote host: "LocalHost" and port 0xFFFF are the marks
// HasRemoteHost tests. Levels of 0 mean that no handshake has told the peer's level yet, and an
// input switch of 1 makes the socket thread fill m_inputs[0] first.
KXBINRequest::KXBINRequest(KXBINConnectionManager* manager, bool clientSide)
    : m_manager(manager),
      m_network(manager != nullptr ? manager->GetNetworkManager() : nullptr),
      m_pingSent(false),
      m_clientSide(clientSide),
      m_state(0),
      m_serverLevel(0),
      m_clientLevel(0),
      m_flag(0),
      m_activityStart(KXBINNowMicroseconds()),
      m_pingStart(KXBINNowMicroseconds()),
      m_retryCount(0),
      m_inputSwitch(1),
      m_host("LocalHost"),
      m_port(0xFFFF),
      m_transport(kTransportSockets),
      m_socket(-1),
      m_error(false),
      m_closing(false),
      m_connectFailed(false) {}

KXBINRequest::~KXBINRequest() {
    Close();
    DestroyVoiceStream();
}

// --- Keep-alive ---

uint32_t KXBINRequest::GetSocketTimeout() const {
    return m_network != nullptr ? m_network->GetSocketTimeout() : NetworkManager::kDefaultSocketTimeout;
}

// The product is taken in 64 bits so that a long time-out cannot overflow. The limit itself is
// still in time: with 5 seconds, 5000000 microseconds is not timed out and 5000001 is.
bool KXBINRequest::IsTimedOut() const {
    const int64_t elapsed = KXBINNowMicroseconds() - m_activityStart.load();
    return elapsed > int64_t(GetSocketTimeout()) * 1000000;
}

// Clearing the ping flag makes the next time-out send a fresh ping instead of counting a retry.
// KeepAlive therefore sets the flag after calling this; the other way round it would be lost.
void KXBINRequest::ResetTimers() {
    const int64_t now = KXBINNowMicroseconds();
    m_activityStart.store(now);
    m_pingStart.store(now);
    m_pingSent.store(false);
}

// Leaves the activity clock and the ping flag alone, so a time-out already reached still stands.
void KXBINRequest::ResetPingTimer() { m_pingStart.store(KXBINNowMicroseconds()); }

float KXBINRequest::GetPingTimerSeconds() const {
    return float(KXBINNowMicroseconds() - m_pingStart.load()) * 1e-6f;
}

// Either mark alone is enough to mean "none": port 65535 counts as unset even with a real host
// name.
bool KXBINRequest::HasRemoteHost() const { return m_port != 0xFFFF && !m_host.EqualsText("LocalHost"); }

// --- Host and life ---

void KXBINRequest::SetHost(const String& host, int32_t port) {
    // The narrowing turns a port of -1 into 0xFFFF, which HasRemoteHost reads as no remote host.
    const uint16_t newPort = uint16_t(port);
    EngineCore::Log::MessageF(EngineCore::kLogCategoryNone, "Connected ( %s ) :SetHost %s:%i->%s:%i",
                              IsOpen() ? "true" : "false", PrintableText(m_host).GetBuffer(), int(m_port),
                              PrintableText(host).GetBuffer(), int(newPort));
    // Setting the same host and port again keeps an open connection; only the failure flag, the
    // retries and the ping timer below start afresh.
    if (host.Compare(m_host) != 0 || newPort != m_port) {
        // Closed before the fields change, so the leave frames still go to the old peer.
        if (IsOpen()) Close();
        m_host = host;
        m_port = newPort;
    }
    m_connectFailed.store(false);
    m_retryCount.store(0);
    ResetPingTimer();
}

// The order matters: the leave frames are queued, the manager lets go of the connection, the queue
// is sent, and only then does the socket go. A closed connection passes through harmlessly up to
// the open check, so a second call does little.
void KXBINRequest::Close() {
    m_connector.Reset();
    // This and the connector's reset come before the open check, so they also take effect on a
    // connection that never opened.
    m_sendsOnOpen = 0;
    if (!IsOpen()) return;
    ClientSession* session = m_network != nullptr ? m_network->GetClientSession() : nullptr;
    Game* game = session != nullptr ? session->GetGame() : nullptr;
    if (game != nullptr) {
        if (m_clientSide) {
            // Built in a local buffer, so that the send lock is held for one append and not for
            // the walk over the players.
            Buffer leaves;
            for (uint32_t i = 0; i < game->GetPlayerCount(); ++i) {
                const GamePlayer* user = game->GetPlayerAt(i);
                // Each player of the game gets its own leave frame, in the request form, which
                // follows the server's level.
                if (user != nullptr) WriteCodeFrames(kCodeLeave, user->GetUserID(), 0, leaves, false);
            }
            m_sendMutex.Lock();
            m_outgoing.AppendBuffer(leaves);
            m_sendMutex.Unlock();
        }
        if (m_manager != nullptr) m_manager->RemoveConnection(this);
    }
    // The socket goes whatever the game: a connection without one would keep its descriptor open.
    m_sendMutex.Lock();
    // The last send for m_outgoing, the leave frames included; whatever it still holds afterwards
    // is dropped. The stream queue is not sent here.
    if (!m_outgoing.IsEmpty()) SendBuffer(m_outgoing);
    m_outgoing.Clear(false);
    m_sendMutex.Unlock();
    CloseSocket();
}

// --- Frames ---

KXBINFrameScan KXBINRequest::FindFrame(const uint8_t* data, uint32_t size, uint32_t from, KXBINFrame& frame) {
    // Every position before the last three bytes may start a magic; those three may start one cut short.
    const uint32_t keep = size > 3 ? size - 3 : 0;
    // The scan jumps from one 'K' to the next and checks the whole magic there, so stray bytes
    // between frames are skipped.
    uint32_t at = from;
    for (;;) {
        // Staying below keep lets IsMagicAt read four bytes: with 10 bytes keep is 7, and the last
        // candidate, 6, reads 6 to 9.
        const void* found = at < keep ? std::memchr(data + at, 'K', keep - at) : nullptr;
        if (found == nullptr) {
            // The tail that may hold a cut magic is left for the next receive: of 10 bytes without
            // one, 7 to 9 stay. When from is already past keep, it wins, so that consumed bytes
            // are not offered again.
            frame.start = keep > from ? keep : from;
            return kKXBINFrameNone;
        }
        at = uint32_t(static_cast<const uint8_t*>(found) - data);
        if (IsMagicAt(data + at)) break;
        ++at;
    }
    // Set before the incomplete returns below: the caller keeps the bytes from here on and tries
    // the same frame again when more have come.
    frame.start = at;
    if (size - at < kFrameHeaderSize) return kKXBINFrameIncomplete;
    const uint8_t* header = data + at;
    // After the four magic bytes come the letter at 4, the payload length at 5, and two more
    // numbers at 9 and 13.
    frame.letter = header[4];
    frame.length = ReadU32(header + 5);
    frame.a = ReadU32(header + 9);
    frame.b = ReadU32(header + 13);
    // Tested before completeness: otherwise a peer announcing a huge length would make the receive
    // buffer grow while the frame is waited for.
    if (frame.length > kMaxFramePayload) return kKXBINFrameInvalid;
    // Both below 2^21: the sum cannot wrap.
    const uint64_t end = uint64_t(at) + kFrameHeaderSize + frame.length;
    if (end > size) return kKXBINFrameIncomplete;
    frame.end = uint32_t(end);
    const uint8_t* payload = header + kFrameHeaderSize;
    switch (frame.letter) {
        // The length is tested before the payload is read, and the subtraction cannot wrap after
        // that test. With the two numbers taking 8 bytes, a payload of 20 allows an R of at most
        // 12.
        case 'N':
            // u32 R, u32 format, R bytes.
            if (frame.length < kVoicePayloadHeaderSize || ReadU32(payload) > frame.length - kVoicePayloadHeaderSize) {
                return kKXBINFrameInvalid;
            }
            break;
        case 'M':
        case 'B':
        case 'C': {
            // u16 size of the rest, kind, target, ...: the record's own size covers its kind and target, and
            // fits L.
            if (frame.length < kMessageRecordHeadSize) return kKXBINFrameInvalid;
            uint16_t recordSize;
            std::memcpy(&recordSize, payload, sizeof(recordSize));
            // The 2 is the size field itself, which the record's size leaves out: a record size of
            // 10 needs 12 payload bytes. Widening first keeps 65535 + 2 from wrapping.
            if (uint32_t(recordSize) + 2 < kMessageRecordHeadSize || uint32_t(recordSize) + 2 > frame.length) {
                return kKXBINFrameInvalid;
            }
            break;
        }
        // Control frames and unknown letters are checked for their length only, not for what the
        // payload holds.
        default:
            break;
    }
    return kKXBINFrameFound;
}

// Copies each whole frame, header included, to the buffer its letter selects, and returns how far
// the source is used up. It takes no lock: RouteReceivedBytes holds the input set's mutex around
// it, while SendMessage passes the main thread's own buffers.
uint32_t KXBINRequest::RouteFrames(const Buffer& source, uint32_t from, CommandBuffer* messages,
                                   CommandBuffer* control, Buffer* stream, bool& invalid) {
    invalid = false;
    const uint8_t* data = source.GetData();
    const uint32_t size = source.GetSize();
    uint32_t position = from;
    KXBINFrame frame;
    for (;;) {
        const KXBINFrameScan scan = FindFrame(data, size, position, frame);
        // For a cut frame this is its magic, for none the start of the possible tail; everything
        // before it can be removed.
        if (scan == kKXBINFrameNone || scan == kKXBINFrameIncomplete) return frame.start;
        if (scan == kKXBINFrameInvalid) {
            // Frames routed before the bad one stay in their buffers; the position returned is the
            // end of the last good one.
            invalid = true;
            return position;
        }
        const uint8_t* bytes = data + frame.start;
        const uint32_t whole = frame.end - frame.start;
        Buffer* target = nullptr;
        switch (frame.letter) {
            case 'S':
            case 'T':
            case 'Y':
                // A control frame proves that the peer is alive: the retries start over, and
                // clearing the ping flag ends the time-out handling of KeepAlive. The voice and
                // message letters do not do this.
                m_retryCount.store(0);
                ResetTimers();
                target = control;
                break;
            case 'N':
                target = stream;
                break;
            case 'M':
            case 'B':
            case 'C':
                target = messages;
                break;
            default:
                break;
        }
        // Room by doubling: a burst of small frames is appended in linear time.
        if (target != nullptr && ReserveAppendRoom(*target, whole)) target->AddData(whole, bytes);
        // A frame with an unknown letter is stepped over whole, so the splitting stays in step
        // with the stream.
        position = frame.end;
    }
}

// Looks at the set the socket thread is filling. While this is true, ConnectionsTurn does not ask
// for POLLIN, so the bytes wait in the system's socket buffer until the main thread takes frames.
// The three sizes are added in 64 bits so that the sum cannot wrap.
bool KXBINRequest::IsInputFull() {
    InputSet& set = m_inputs[m_inputSwitch.load() == 1 ? 0 : 1];
    set.mutex.Lock();
    const uint64_t pending = uint64_t(set.control.GetSize()) + set.messages.GetSize() + set.stream.GetSize();
    set.mutex.Unlock();
    return pending >= kMaxPendingInput;
}

bool KXBINRequest::RouteReceivedBytes() {
    InputSet& set = m_inputs[m_inputSwitch.load() == 1 ? 0 : 1];
    bool invalid = false;
    set.mutex.Lock();
    // Starts at 0 because the used bytes are removed below after each pass, so a leftover always
    // begins the buffer.
    const uint32_t end = RouteFrames(m_receive, 0, &set.messages, &set.control, &set.stream, invalid);
    set.mutex.Unlock();
    if (invalid) {
        // A peer that announces more than a frame may hold, or parts that do not fit, is not trusted again.
        m_receive.Clear(false);
        // ConnectionsTurn skips a closing connection from now on; the good frames routed before
        // remain in the input set.
        MarkClosing();
        return false;
    }
    // With 100 bytes received and whole frames up to 80, the last 20 move to the front and the
    // next receive completes them.
    if (end >= m_receive.GetSize()) {
        m_receive.Clear(false);
    } else if (end > 0) {
        m_receive.RemoveLeadingData(end);
    }
    return true;
}

// Writes a 17-byte header and the payload: a frame without payload is 17 bytes, one with a single
// number 21. The payload may be null when the size is 0.
void KXBINRequest::AppendControlFrame(Buffer& out, uint8_t letter, uint32_t a, uint32_t code, uint32_t size,
                                      const void* payload) {
    const bool own = m_manager != nullptr && m_manager->GetFrameMagic().GetLength() >= 4;
    // Just the first four bytes of the manager's magic are used; a shorter one gives way to the
    // client magic.
    out.AddData(4, own ? m_manager->GetFrameMagic().GetBuffer() : KXBINConnectionManager::kClientFrameMagic);
    out.AddData(1, &letter);
    AppendU32(out, size);
    AppendU32(out, a);
    AppendU32(out, code);
    if (size > 0) out.AddData(size, payload);
}

// The payload is the session count, then for each session the name's length with its zero, the
// name, the zero and the user count. A three-letter name takes 4 + 3 + 1 + 4 = 12 bytes. The
// manager must not be null.
void KXBINRequest::AppendHelloReply(Buffer& out, uint8_t letter, uint32_t target) {
    Buffer payload;
    const uint32_t count = m_manager->GetSessionCount();
    AppendU32(payload, count);
    for (uint32_t i = 0; i < count; ++i) {
        const String& name = m_manager->GetSessionName(i);
        AppendU32(payload, name.GetLength() + 1);
        payload.AddData(name.GetLength(), name.GetBuffer());
        const uint8_t zero = 0;
        payload.AddData(1, &zero);
        AppendU32(payload, m_manager->GetSessionUserCount(name));
    }
    // Clients below level 2, including those whose level is still unknown, get the id as 5 more
    // bytes: the mark and the number.
    if (m_clientLevel.load() < 2) {
        payload.AddData(1, &kUserIDMark);
        AppendU32(payload, target);
    }
    AppendControlFrame(out, letter, target, kCodeHello, payload.GetSize(), payload.GetData());
}

// Appends the frames for one code and one user, and reports whether the buffer grew. A case that
// breaks off early writes nothing, so it returns false and SendMessage queues nothing.
bool KXBINRequest::WriteCodeFrames(uint32_t code, uint32_t target, uint32_t extra, Buffer& out, bool reply) {
    const uint32_t before = out.GetSize();
    const ClientSession* session = m_network != nullptr ? m_network->GetClientSession() : nullptr;
    const uint32_t gameID = session != nullptr ? session->GetGameID() : 0;
    const Game* game = session != nullptr ? session->GetGame() : nullptr;
    const GamePlayer* user = game != nullptr ? game->GetPlayer(target) : nullptr;
    // A reply follows the client's level and a request the server's: at level 2 they carry 'Y' and
    // 'T', at other levels, 0 included, 'S'.
    const uint8_t letter = reply ? (m_clientLevel.load() == 2 ? 'Y' : 'S') : (m_serverLevel.load() == 2 ? 'T' : 'S');
    switch (code) {
        case kCodeJoin: {
            // Only with a current server and session whose name is known and not empty.
            const Kernel::NetworkState* state = Kernel::GetInstance()->GetNetworkState();
            if (state == nullptr || state->serverId == 0 || state->sessionId == 0) break;
            uint32_t serverIndex;
            uint32_t sessionIndex;
            if (!state->servers.Find(state->serverId, serverIndex)) break;
            const Kernel::ServerInfos& server = state->servers.GetValueAt(serverIndex);
            if (!server.sessions.Find(state->sessionId, sessionIndex)) break;
            const String& name = server.sessions.GetValueAt(sessionIndex).name;
            if (name.IsEmpty()) break;
            Buffer payload;
            AppendU32(payload, gameID);
            // The length counts the closing zero, which is copied along with the name: "abc" is
            // announced as 4.
            AppendU32(payload, name.GetLength() + 1);
            payload.AddData(name.GetLength() + 1, name.GetBuffer());
            AppendControlFrame(out, letter, target, code, payload.GetSize(), payload.GetData());
            // A join reply is thus two frames in one buffer, the hello reply second.
            if (reply) AppendHelloReply(out, letter, target);
            break;
        }
        case kCodePing:
            // ConnectionsTurn measures its ping interval on the manager's timer, so the next
            // regular ping counts from this one. Unlike most cases, this one needs a manager.
            m_manager->ResetPingTimer();
            AppendControlFrame(out, letter, target, code, 0, nullptr);
            break;
        case kCodeLeave:
        case kCodeNoScene:
        case kCodePong:
            AppendControlFrame(out, letter, target, code, 0, nullptr);
            break;
        case kCodeHello:
            // The two directions differ: the reply lists the sessions, the request carries the
            // game id alone.
            if (reply) {
                AppendHelloReply(out, letter, target);
            } else {
                AppendControlFrame(out, letter, target, code, sizeof(gameID), &gameID);
            }
            break;
        case kCodeScene: {
            // An unknown user is sent as scene 0, so the frame still goes out.
            const uint32_t sceneID = user != nullptr ? user->GetSceneID() : 0;
            AppendControlFrame(out, letter, target, code, sizeof(sceneID), &sceneID);
            break;
        }
        case kCodeDiffusionList: {
            // u32 0, the count, the ids.
            Buffer payload;
            // An unknown user gives an empty list: 8 payload bytes, two zeros.
            const uint32_t count = user != nullptr ? user->GetDiffusionListCount() : 0;
            AppendU32(payload, 0);
            AppendU32(payload, count);
            for (uint32_t i = 0; i < count; ++i) AppendU32(payload, user->GetDiffusionListUserAt(i));
            AppendControlFrame(out, letter, target, code, payload.GetSize(), payload.GetData());
            break;
        }
        case kCodeUserIDRequest:
        case kCodeAdditionalUserIDRequest:
            // Requests are always "T" and never go to a level-1 server; replies always "Y", never to a level-1
            // client.
            if (reply) {
                if (m_clientLevel.load() == 1) break;
                // The 10 bytes are the 2, the mark, extra at offset 2 and target at offset 6.
                uint8_t payload[10] = {2, kUserIDMark};
                std::memcpy(payload + 2, &extra, 4);
                std::memcpy(payload + 6, &target, 4);
                // The header names extra for the first request and target for the additional one;
                // the payload carries both either way.
                AppendControlFrame(out, 'Y', code == kCodeUserIDRequest ? extra : target, code, sizeof(payload), payload);
            } else {
                if (m_serverLevel.load() == 1) break;
                uint8_t payload[5] = {2};
                std::memcpy(payload + 1, &gameID, 4);
                AppendControlFrame(out, 'T', target, code, sizeof(payload), payload);
            }
            break;
        default:
            // A refusal (1024) and unknown codes have no layout: nothing is transmitted.
            break;
    }
    return out.GetSize() > before;
}

// Settles the target and the form before WriteCodeFrames. Leaving without a manager or session
// also protects the cases there that use the manager unchecked.
bool KXBINRequest::WriteMessageFrames(uint32_t code, uint32_t target, uint32_t extra, Buffer& out, bool reply) {
    const ClientSession* session = m_network != nullptr ? m_network->GetClientSession() : nullptr;
    if (m_manager == nullptr || session == nullptr) return false;
    // A client-side connection writes replies only while this host runs the server; otherwise it
    // falls back to the request form.
    const bool replyForm = reply && (!m_clientSide || m_manager->IsServerRunning());
    const Game* game = session->GetGame();
    // For a request, no user means every local player, with one call for each; for a reply it
    // means the game's local user, or 0 without a game.
    if (target == kNoUser) {
        if (!reply) {
            bool written = false;
            for (uint32_t i = 0; game != nullptr && i < game->GetPlayerCount(); ++i) {
                const GamePlayer* user = game->GetPlayerAt(i);
                if (user != nullptr && user->IsLocal()) {
                    // The call stands left of the ||, so it runs for each player even after an
                    // earlier one has written something.
                    written = WriteCodeFrames(code, user->GetUserID(), extra, out, false) || written;
                }
            }
            return written;
        }
        target = game != nullptr ? game->GetLocalUserID() : 0;
    }
    return WriteCodeFrames(code, target, extra, out, replyForm);
}

// The frames are built in a scratch buffer that has no lock here, so two calls on one connection
// must not overlap.
bool KXBINRequest::SendMessage(uint32_t code, uint32_t target, uint32_t extra, uint32_t reply) {
    if (m_closing.load()) return false;
    m_frameScratch.Clear(false);
    if (!WriteMessageFrames(code, target, extra, m_frameScratch, reply != 0)) return false;
    if (IsLocalDelivery()) {
        // This host's own user: its frames never leave the process (main thread only).
        bool invalid = false;
        RouteFrames(m_frameScratch, 0, &m_messageProcessing, &m_controlProcessing, &m_streamProcessing, invalid);
        return true;
    }
    // The lock covers the append alone, and the frames of one call stay together in the queue.
    m_sendMutex.Lock();
    const bool added = m_outgoing.AppendBuffer(m_frameScratch);
    m_sendMutex.Unlock();
    return added;
}

// --- Queuing ---

bool KXBINRequest::IsLocalDelivery() const { return m_clientSide && m_manager != nullptr && m_manager->IsServerRunning(); }

// The buffer must be one that m_sendMutex guards. A null pointer is accepted only with a size of
// 0.
bool KXBINRequest::Queue(Buffer& buffer, uint32_t size, const void* bytes) {
    if (m_closing.load() || (size > 0 && bytes == nullptr)) return false;
    m_sendMutex.Lock();
    const bool added = buffer.AddData(size, bytes);
    m_sendMutex.Unlock();
    return added;
}

// Stream bytes have a queue of their own, apart from m_outgoing. In local delivery they go
// straight to the main thread's processing buffer without a lock, so that path belongs to the main
// thread.
bool KXBINRequest::QueueSend(uint32_t size, const void* bytes) {
    if (IsLocalDelivery()) {
        if (m_closing.load() || (size > 0 && bytes == nullptr)) return false;
        return m_streamProcessing.AddData(size, bytes);
    }
    return Queue(m_streamQueue, size, bytes);
}

bool KXBINRequest::QueueMessage(uint32_t size, const void* bytes) { return Queue(m_outgoing, size, bytes); }

// In local delivery the bytes land among the messages whatever their letter, since they do not
// pass through RouteFrames.
bool KXBINRequest::QueueFrame(uint32_t size, const void* bytes) {
    if (IsLocalDelivery()) {
        if (m_closing.load() || size < kFrameHeaderSize || bytes == nullptr) return false;
        return m_messageProcessing.AddData(size, bytes);
    }
    return Queue(m_outgoing, size, bytes);
}

bool KXBINRequest::QueueAddressedFrame(uint32_t size, const void* bytes) {
    // Only a client known to speak the old protocol reads its own id there (before a handshake nothing is known).
    if (IsLocalDelivery() || m_clientLevel.load() != 1 || size < kFrameHeaderSize || bytes == nullptr) {
        return QueueFrame(size, bytes);
    }
    if (m_closing.load()) return false;
    // Looked up before the send lock is taken, so the manager is not called while it is held.
    const uint32_t userID = m_manager != nullptr ? m_manager->GetRequestUserId(this, 0) : kNoUser;
    m_sendMutex.Lock();
    // Taken under the same lock as the append, so no other frame can slip in between and shift the
    // place to patch.
    const uint32_t at = m_outgoing.GetSize();
    const bool added = m_outgoing.AddData(size, bytes);
    // Offset 13 is past the magic (4), the letter (1), the length (4) and the first number (4).
    // The queued copy is changed, not the caller's bytes, so the same frame can go to other
    // connections.
    if (added) std::memcpy(m_outgoing.GetData() + at + 13, &userID, sizeof(userID));
    m_sendMutex.Unlock();
    return added;
}

void KXBINRequest::CopySendBuffer(Buffer& out) {
    m_sendMutex.Lock();
    out = m_outgoing;
    m_sendMutex.Unlock();
}

void KXBINRequest::CopyStreamQueue(Buffer& out) {
    m_sendMutex.Lock();
    out = m_streamQueue;
    m_sendMutex.Unlock();
}

// False can also mean that another thread holds the lock. ConnectionsTurn then leaves out POLLOUT
// and asks again on its next pass, rather than waiting here.
bool KXBINRequest::HasQueuedBytes() {
    if (!m_sendMutex.TryLock()) return false;
    const bool queued = !m_outgoing.IsEmpty() || !m_streamQueue.IsEmpty();
    m_sendMutex.Unlock();
    return queued;
}

// --- Hand-over ---

Buffer& KXBINRequest::InputOf(InputSet& set, InputKind kind) {
    return kind == kInputControl ? static_cast<Buffer&>(set.control)
                                 : kind == kInputMessages ? static_cast<Buffer&>(set.messages) : set.stream;
}

Buffer& KXBINRequest::ProcessingOf(InputKind kind) {
    return kind == kInputControl ? static_cast<Buffer&>(m_controlProcessing)
                                 : kind == kInputMessages ? static_cast<Buffer&>(m_messageProcessing) : m_streamProcessing;
}

// The caller must hold the set's mutex. Appending keeps frames not yet processed ahead of the new
// ones.
bool KXBINRequest::MoveInput(InputSet& set, InputKind kind) {
    Buffer& input = InputOf(set, kind);
    if (input.IsEmpty()) return false;
    ProcessingOf(kind).AppendBuffer(input);
    input.Clear(false);
    return true;
}

bool KXBINRequest::HasFrames(InputKind kind) {
    // The socket thread writes set A while the switch is 1, B while it is 0; this thread reads the other,
    // and takes either lock only when it is free.
    const uint8_t written = m_inputSwitch.load();
    InputSet& writing = m_inputs[written == 1 ? 0 : 1];
    InputSet& reading = m_inputs[written == 1 ? 1 : 0];
    if (reading.mutex.TryLock()) {
        MoveInput(reading, kind);
        // The sets may change roles only when all three kinds are taken, or newer frames could
        // overtake older ones. One kind left unread therefore holds back the others: if stream
        // frames are never asked for, the messages in the other set stay there.
        const bool drained = reading.control.IsEmpty() && reading.messages.IsEmpty() && reading.stream.IsEmpty();
        reading.mutex.Unlock();
        // The first lock is already released, so this thread never holds both. If the socket
        // thread is busy writing, the switch waits for a later call.
        if (drained && writing.mutex.TryLock()) {
            if (!writing.control.IsEmpty() || !writing.messages.IsEmpty() || !writing.stream.IsEmpty()) {
                // The socket thread turns to the drained set; what it left here is taken at once.
                m_inputSwitch.store(written == 1 ? 0 : 1);
                // Taken under the lock that also covered the switch. Just the asked kind moves;
                // the others stay in this set, which the next call reads first.
                MoveInput(writing, kind);
            }
            writing.mutex.Unlock();
        }
    }
    // Also true for frames left from an earlier call or put there by local delivery, even when
    // neither lock was free.
    return !ProcessingOf(kind).IsEmpty();
}

bool KXBINRequest::HasControlFrames() { return HasFrames(kInputControl); }

bool KXBINRequest::HasMessageFrames() { return HasFrames(kInputMessages); }

bool KXBINRequest::HasStreamFrames() { return HasFrames(kInputStream); }

}  // namespace ClientCore
}  // namespace Nalvora
