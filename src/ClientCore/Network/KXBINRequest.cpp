// A KXBIN connection's state and the frames it queues.
#include "ClientCore/Network/KXBINRequest.h"

#include <cstring>
#include <new>

#include "ClientCore/Engine/ClientSession.h"
#include "ClientCore/Network/KXBINConnectionManager.h"
#include "ClientCore/Network/NetworkManager.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"
#include "EngineCore/LowLevel/Sound/SNDVoiceStream.h"

namespace Nalvora {
namespace ClientCore {

namespace {

// Queues outgoing bytes for one connection and feeds received voice to a sound stream. SendMessage
// picks a letter and payload from the protocol levels and the session's game, WriteControlFrame
// frames them, and Queue appends the result under the send mutex. Frames built elsewhere enter
// through QueueMessage or QueueFrame, the latter choosing its buffer by whether a local server
// runs. On the receiving side, ProcessStreamFrames checks a voice payload, creates the stream on
// first use and registers it with the sound device; DestroyVoiceStream undoes this when the
// connection is destroyed.
void AppendU32(Buffer& buffer, uint32_t value) { buffer.AddData(sizeof(value), &value); }

}  // namespace

// Both levels start at 0, below the 2 that SendMessage needs for its newer letters, so unflagged
// messages go out as 'S' until a server level is set.
KXBINRequest::KXBINRequest(KXBINConnectionManager* manager, bool clientSide)
    : m_manager(manager),
      m_clientSide(clientSide),
      m_closing(false),
      m_flag(0),
      m_state(0),
      m_serverLevel(0),
      m_clientLevel(0) {}

KXBINRequest::~KXBINRequest() { DestroyVoiceStream(); }

// --- Received voice ---

EngineCore::SNDDevice* KXBINRequest::GetSoundDevice() const {
    // A device set on the connection itself takes precedence over the Kernel's.
    if (m_soundDevice != nullptr) return m_soundDevice;
    EngineCore::Kernel* kernel = EngineCore::Kernel::GetInstance();
    return kernel != nullptr ? kernel->GetSoundDevice() : nullptr;
}

// Takes the stream off the device before closing and freeing it, so the device is not left with a
// pointer to freed memory. Without a device it is just destroyed and freed. A second call finds
// null and does nothing.
void KXBINRequest::DestroyVoiceStream() {
    using EngineCore::SNDVoiceStream;
    SNDVoiceStream* stream = m_voiceStream;
    if (stream == nullptr) return;
    m_voiceStream = nullptr;
    m_voiceRegistered = false;
    EngineCore::SNDDevice* device = GetSoundDevice();
    if (device != nullptr) {
        device->RemoveVoiceStream(stream);
        stream->Close(*device);
    }
    stream->~SNDVoiceStream();
    EngineCore::Memory::Free(stream, sizeof(SNDVoiceStream));
}

// Answers true when the data was taken or the frame was empty, and false when it was refused or
// dropped. Refused data is not kept for later.
bool KXBINRequest::ProcessStreamFrames(uint32_t size, const void* payload) {
    using EngineCore::SNDVoiceStream;
    // This size test also keeps the subtraction below from wrapping.
    if (payload == nullptr || size < kVoicePayloadHeaderSize) return false;
    const uint8_t* bytes = static_cast<const uint8_t*>(payload);
    uint32_t count;
    uint32_t format;
    std::memcpy(&count, bytes, sizeof(count));
    std::memcpy(&format, bytes + 4, sizeof(format));
    // Every field comes from the peer: the count must lie inside the frame, the format be one we play.
    if (count > size - kVoicePayloadHeaderSize) return false;
    // An empty frame is accepted before its format is looked at, and creates no stream.
    if (count == 0) return true;
    // Channels are in the high half and the rate in the low half: 0x00013E80 is one channel at
    // 16000 Hz.
    const uint32_t channels = format >> 16;
    const uint32_t rate = format & 0xFFFF;
    if (channels < 1 || channels > 2 || rate < kVoiceMinRate || rate > kVoiceMaxRate) return false;
    EngineCore::SNDDevice* device = GetSoundDevice();
    if (device == nullptr) return false;
    const uint8_t* data = bytes + kVoicePayloadHeaderSize;

    if (m_voiceStream == nullptr) {
        void* block = EngineCore::Memory::Alloc(sizeof(SNDVoiceStream), EngineCore::kMemoryTagNetwork, __FILE__, __LINE__);
        if (block == nullptr) return false;
        m_voiceStream = new (block) SNDVoiceStream();
    }
    SNDVoiceStream* stream = m_voiceStream;
    // The usual case: the stream is already playing this format, so the data is just appended
    // under its lock. Anything else, such as a first frame, a new format or an earlier refusal,
    // goes through the setup below.
    if (m_voiceRegistered && stream->GetSampleRate() == rate && stream->GetChannelCount() == channels) {
        stream->Lock();
        // Compacted first, so that the limit is tested against the input size left afterwards.
        stream->CompactInput();
        Buffer& input = stream->GetInput();
        // Added in 64 bits: in 32 bits, 0xFFFFFFF0 + 0x20 would wrap to 0x10 and pass the limit.
        const bool fits = uint64_t(input.GetSize()) + count <= kVoiceMaxPendingInput;
        const bool added = fits && input.AddData(count, data);
        stream->Unlock();
        return added;
    }

    // The stream leaves the device before its format changes, so the device does not play it half
    // configured.
    if (m_voiceRegistered) device->RemoveVoiceStream(stream);
    m_voiceRegistered = false;
    stream->SetDirection(SNDVoiceStream::kDirectionDecode | SNDVoiceStream::kDirectionMixed);
    // The narrowing casts lose nothing: channels is 1 or 2 here and the rate was masked to 16
    // bits.
    stream->SetChannelCount(uint8_t(channels));
    stream->SetSampleRate(uint16_t(rate));
    stream->Lock();
    // Bytes of the former format would decode as noise in the new one.
    stream->GetInput().Clear(false);
    const bool added = count <= kVoiceMaxPendingInput && stream->GetInput().AddData(count, data);
    stream->Unlock();
    // The stream object is kept but unregistered, so the next frame goes through the setup again.
    if (!added) return false;
    m_voiceRegistered = device->AddVoiceStream(stream);
    if (!m_voiceRegistered) {
        // The device refused it (no stream of its own left): the frame is dropped, the next one tries again.
        stream->Lock();
        stream->GetInput().Clear(false);
        stream->Unlock();
    }
    return m_voiceRegistered;
}

// Refuses new bytes once the connection is closing; a null pointer is accepted only with size 0.
// The mutex is the one the copy methods take and Flush tries, so a reader never sees a
// half-appended block.
bool KXBINRequest::Queue(Buffer& buffer, uint32_t size, const void* bytes) {
    if (m_closing || (size > 0 && bytes == nullptr)) return false;
    m_sendMutex.Lock();
    const bool added = buffer.AddData(size, bytes);
    m_sendMutex.Unlock();
    return added;
}

bool KXBINRequest::QueueSend(uint32_t size, const void* bytes) { return Queue(m_sendBuffer, size, bytes); }

bool KXBINRequest::QueueMessage(uint32_t size, const void* bytes) { return Queue(m_messageBuffer, size, bytes); }

// With a local server running, the header is stripped and the payload goes to the relay buffer: a
// 185-byte voice frame leaves 168 bytes. Otherwise the frame is queued whole with the messages. A
// frame shorter than its header is refused only in the server case.
bool KXBINRequest::QueueFrame(uint32_t size, const void* bytes) {
    if (m_manager != nullptr && m_manager->IsServerRunning()) {
        if (size < kFrameHeaderSize) return false;
        return Queue(m_relayBuffer, size - kFrameHeaderSize, static_cast<const uint8_t*>(bytes) + kFrameHeaderSize);
    }
    return Queue(m_messageBuffer, size, bytes);
}

// Builds the frame in a local buffer and queues it with one call, so bytes queued by another
// thread cannot land inside it. A 4-byte payload makes a 21-byte frame.
bool KXBINRequest::WriteControlFrame(char letter, uint32_t userID, uint32_t code, uint32_t size,
                                     const void* payload) {
    Buffer frame;
    const String magic = m_manager != nullptr ? m_manager->GetFrameMagic() : String(KXBINConnectionManager::kClientFrameMagic);
    if (!frame.Reserve(kFrameHeaderSize + size)) return false;
    frame.AddData(4, magic.GetLength() >= 4 ? magic.GetBuffer() : KXBINConnectionManager::kClientFrameMagic);
    frame.AddData(1, &letter);
    AppendU32(frame, size);
    AppendU32(frame, userID);
    AppendU32(frame, code);
    if (size > 0) frame.AddData(size, payload);
    return QueueSend(frame.GetSize(), frame.GetData());
}

bool KXBINRequest::SendMessage(uint32_t code, uint32_t userID, uint32_t data, uint32_t flag) {
    (void)data;
    if (m_closing) return false;
    const bool serverRunning = m_manager != nullptr && m_manager->IsServerRunning();
    // A reply needs the flag and the serving side: an accepted connection, or a local server
    // running.
    const bool reply = flag != 0 && (!m_clientSide || serverRunning);
    // Replies go by the client's level, other messages by the server's: a reply at client level 2
    // is 'Y', while a message at server level 1 is 'S'.
    char letter = reply ? (m_clientLevel >= 2 ? 'Y' : 'S') : (m_serverLevel >= 2 ? 'T' : 'S');
    const NetworkManager* network = m_manager != nullptr ? m_manager->GetNetworkManager() : nullptr;
    const ClientSession* session = network != nullptr ? network->GetClientSession() : nullptr;
    const uint32_t gameID = session != nullptr ? session->GetGameID() : 0;
    const EngineCore::Game* game = session != nullptr ? session->GetGame() : nullptr;
    const EngineCore::GamePlayer* user = game != nullptr ? game->GetPlayer(userID) : nullptr;
    switch (code) {
        case kCodeScene: {
            // A missing session, game or player is not an error: scene 0 is sent.
            const uint32_t sceneID = user != nullptr ? user->GetSceneID() : 0;
            return WriteControlFrame(letter, userID, code, sizeof(sceneID), &sceneID);
        }
        case kCodeDiffusionList: {
            // u32 0, the count, the ids.
            Buffer payload;
            // Two ids give 4 + 4 + 8 = 16 payload bytes; an unknown user gives 8, with a count of
            // 0.
            const uint32_t count = user != nullptr ? user->GetDiffusionListCount() : 0;
            AppendU32(payload, 0);
            AppendU32(payload, count);
            for (uint32_t i = 0; i < count; ++i) AppendU32(payload, user->GetDiffusionListUserAt(i));
            return WriteControlFrame(letter, userID, code, payload.GetSize(), payload.GetData());
        }
        case kCodeLeave:
        case kCodeNoScene:
        case kCodePing:
        case kCodePong:
            return WriteControlFrame(letter, userID, code, 0, nullptr);
        case kCodeUserIDRequest:
        case kCodeAdditionalUserIDRequest: {
            // User id requests: always "T", never to a level-1 server.
            if (m_serverLevel == 1) return false;
            // A byte of 2, then the game id, copied with memcpy because it starts at the odd
            // offset 1. Without a session the id is 0.
            uint8_t payload[5] = {2, 0, 0, 0, 0};
            std::memcpy(payload + 1, &gameID, sizeof(gameID));
            return WriteControlFrame('T', userID, code, sizeof(payload), payload);
        }
        default:
            return false;
    }
}

// Copies under the send mutex, so the caller gets a consistent snapshot and the queue keeps its
// bytes.
void KXBINRequest::CopySendBuffer(Buffer& out) {
    m_sendMutex.Lock();
    out = m_sendBuffer;
    m_sendMutex.Unlock();
}

void KXBINRequest::CopyMessageBuffer(Buffer& out) {
    m_sendMutex.Lock();
    out = m_messageBuffer;
    m_sendMutex.Unlock();
}

// These bytes have no frame headers, since QueueFrame removed them.
void KXBINRequest::CopyRelayBuffer(Buffer& out) {
    m_sendMutex.Lock();
    out = m_relayBuffer;
    m_sendMutex.Unlock();
}

}  // namespace ClientCore
}  // namespace Nalvora
