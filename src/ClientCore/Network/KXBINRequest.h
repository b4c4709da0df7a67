// One KXBIN connection: its side (opened here or accepted), its channel bits, the protocol levels of its
// peer relationship, its closing state and the bytes queued for its peer: the outgoing stream (control and
// voice frames), the AI message frames, and, for a local server, the relayed records.
//
// Memory contract: made and destroyed by its KXBINConnectionManager (Memory::Alloc, kMemoryTagNetwork). The
// three send buffers grow as frames are queued and keep their storage until the connection goes. The socket
// side (connect, listen, receive, flush) belongs to the networking subsystem; this version keeps what is
// queued. The send buffers are guarded by the connection's send mutex, the rest is main-thread only.
#pragma once

#include <cstdint>

#include "EngineCore/LowLevel/Core/Base/Buffer.h"
#include "EngineCore/LowLevel/Core/Base/Thread.h"
#include "EngineCore/LowLevel/Core/Text/String.h"

namespace Nalvora {
namespace EngineCore {
class SNDDevice;
class SNDVoiceStream;
}  // namespace EngineCore
namespace ClientCore {

using EngineCore::Buffer;
using EngineCore::String;

class KXBINConnectionManager;

class KXBINRequest {
public:
    // Channel bits.
    enum : uint8_t {
        kChannelControl = 0x1,
        kChannelMessages = 0x2,
        kChannelStream = 0x4,
    };
    // Control codes this side writes.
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
    // Bytes of a frame header: magic, kind letter, payload length, id A, id B.
    static constexpr uint32_t kFrameHeaderSize = 17;

    // A connection of the manager: clientSide for one this side opens, clear for one a local server accepted.
    KXBINRequest(KXBINConnectionManager* manager, bool clientSide);
    // Removes, closes and frees the connection's voice stream.
    ~KXBINRequest();
    KXBINRequest(const KXBINRequest&) = delete;
    KXBINRequest& operator=(const KXBINRequest&) = delete;

    KXBINConnectionManager* GetManager() const { return m_manager; }
    bool IsClientSide() const { return m_clientSide; }
    // Closing or closed: it takes no more frames.
    bool IsClosing() const { return m_closing; }
    void Close() { m_closing = true; }
    uint8_t GetFlag() const { return m_flag; }
    void SetFlag(uint8_t flag) { m_flag = flag; }
    // The channel bits (control 1, AI messages 2, voice 4).
    uint8_t GetState() const { return m_state; }
    void SetState(uint8_t state) { m_state = state; }
    // Protocol levels: 0 no handshake yet, 1 old peer ("S" frames), 2 current.
    uint8_t GetServerLevel() const { return m_serverLevel; }
    uint8_t GetClientLevel() const { return m_clientLevel; }
    void SetLevels(uint8_t serverLevel, uint8_t clientLevel) {
        m_serverLevel = serverLevel;
        m_clientLevel = clientLevel;
    }
    const String& GetPeerName() const { return m_peerName; }
    void SetPeerName(const String& name) { m_peerName = name; }

    // --- Queuing, under the send mutex; false for a closing connection or when memory runs out ---
    // Raw bytes (whole frames) onto the outgoing stream.
    bool QueueSend(uint32_t size, const void* bytes);
    // An AI message frame onto the message buffer.
    bool QueueMessage(uint32_t size, const void* bytes);
    // A frame for the peers: onto the message buffer, or for a local server its record (the frame without
    // its 17-byte header) onto the relay buffer.
    bool QueueFrame(uint32_t size, const void* bytes);
    // Writes the control frame of the code about the user onto the outgoing stream (flag set: a reply is
    // asked for). Codes without a layout here write nothing and answer false.
    bool SendMessage(uint32_t code, uint32_t userID, uint32_t data, uint32_t flag);

    // --- What is queued (the networking subsystem sends it; tests read it) ---
    // Each copies the bytes under the send mutex.
    void CopySendBuffer(Buffer& out);
    void CopyMessageBuffer(Buffer& out);
    void CopyRelayBuffer(Buffer& out);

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
    bool ProcessStreamFrames(uint32_t size, const void* payload);
    EngineCore::SNDVoiceStream* GetVoiceStream() const { return m_voiceStream; }
    // The device voices play on (the Kernel's when none is set).
    void SetSoundDevice(EngineCore::SNDDevice* device) { m_soundDevice = device; }

private:
    EngineCore::SNDDevice* GetSoundDevice() const;
    void DestroyVoiceStream();
    bool Queue(Buffer& buffer, uint32_t size, const void* bytes);
    // Appends one control frame with the payload to the outgoing stream.
    bool WriteControlFrame(char letter, uint32_t userID, uint32_t code, uint32_t size, const void* payload);

    KXBINConnectionManager* m_manager;
    bool m_clientSide;
    bool m_closing;
    uint8_t m_flag;
    uint8_t m_state;
    uint8_t m_serverLevel;
    uint8_t m_clientLevel;
    String m_peerName;
    EngineCore::Mutex m_sendMutex;
    Buffer m_sendBuffer;
    Buffer m_messageBuffer;
    Buffer m_relayBuffer;
    EngineCore::SNDDevice* m_soundDevice = nullptr;
    EngineCore::SNDVoiceStream* m_voiceStream = nullptr;
    bool m_voiceRegistered = false;
};

}  // namespace ClientCore
}  // namespace Nalvora
