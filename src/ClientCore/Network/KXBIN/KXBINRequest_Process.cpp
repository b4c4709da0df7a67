// A KXBIN connection's main-thread processing of received AI message and voice frames: messages delivered to
// local users, forwarded and relayed by a local server; voice forwarded along diffusion lists and played
// through the connection's voice stream with gains from where its speaker stands.
#include <cmath>
#include <cstring>
#include <new>

#include "ClientCore/Engine/ClientSession.h"
#include "ClientCore/Network/KXBIN/KXBINConnectionManager.h"
#include "ClientCore/Network/KXBIN/KXBINRequest.h"
#include "ClientCore/Network/NetworkManager.h"
#include "EngineCore/HighLevel/AI/AIMessageManager.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"
#include "EngineCore/LowLevel/Sound/SNDVoiceStream.h"

namespace Nalvora {
namespace ClientCore {

using EngineCore::Game;
using EngineCore::GamePlayer;
using EngineCore::Object;
using EngineCore::SNDVoiceStream;
using EngineCore::Vector3;

namespace {

uint32_t ReadFrameU32(const uint8_t* bytes) {
    uint32_t value;
    std::memcpy(&value, bytes, sizeof(value));
    return value;
}

constexpr uint8_t kRecordKindUser = 17;
// Below this squared distance the source sits on the listener: no side.
constexpr float kVoiceMinSquaredDistance = 1e-10f;
constexpr float kVoiceMaxDistance = 1000.0f;
constexpr float kVoiceMinGain = 0.2f;

// Picks where the local player hears from: its own sound source object first, then the active
// camera, then the main camera. Null when there is no listener, and callers must expect it.
const Object* ListenerObject(const GamePlayer* listener) {
    if (listener == nullptr) return nullptr;
    if (const Object* source = listener->GetLocalSoundSourceObject()) return source;
    if (const Object* camera = listener->GetActiveCamera()) return camera;
    return listener->GetMainCamera();
}

// Limits a gain to 0.2 through 1.0 and scales it to the stream's integer unit. The negated
// comparison also catches NaN, which fails an ordered test and so becomes the minimum. Example:
// 1.6 gives kUnitGain itself, 0.05 gives a fifth of it.
int32_t FixedGain(float gain) {
    if (!(gain > kVoiceMinGain)) gain = kVoiceMinGain;
    if (gain > 1.0f) gain = 1.0f;
    return int32_t(gain * float(SNDVoiceStream::kUnitGain));
}

}  // namespace

// --- AI messages ---

void KXBINRequest::RelayFrame(uint32_t size, const uint8_t* bytes) {
    for (uint32_t i = 0; i < m_manager->GetConnectionCount(); ++i) {
        KXBINRequest* other = m_manager->GetConnectionAt(i);
        if (other == nullptr || other == this || other->IsClosing() || other->IsClientSide()) continue;
        if ((other->GetState() & kChannelMessages) == 0) continue;
        other->QueueAddressedFrame(size, bytes);
    }
}

// Appends one copy of the payload to the delivery batch and readdresses that copy to userID. The
// received bytes stay as they were, so one broadcast can be appended again for each local user it
// reaches.
void KXBINRequest::DeliverRewritten(const uint8_t* bytes, const KXBINFrame& frame, uint32_t userID) {
    // FindFrame refuses a shorter payload; the rewrite stays inside the appended copy whatever the caller.
    if (frame.length < kMessageRecordHeadSize) return;
    // The record is found again by its offset after the append, so the rewrite holds even if
    // AddData moves the storage.
    const uint32_t at = m_messageDelivery.GetSize();
    if (!m_messageDelivery.AddData(frame.length, bytes + kFrameHeaderSize)) return;
    uint8_t* record = m_messageDelivery.GetData() + at;
    record[kMessageRecordKindOffset] = kRecordKindUser;
    std::memcpy(record + kMessageRecordTargetOffset, &userID, sizeof(userID));
}

// Sends one copied-out frame to its destinations: 'M' to the user in frame.b, 'B' and 'C' to
// several. Local deliveries are merely collected in m_messageDelivery; ProcessMessageFrames hands
// them over afterwards. Network, manager and session are used without null tests, relying on that
// caller's checks.
void KXBINRequest::RouteMessageFrame(const KXBINFrame& frame, const uint8_t* bytes) {
    const ClientSession* session = m_network->GetClientSession();
    const Game* game = session->GetGame();
    const bool serverRunning = m_manager->IsServerRunning();
    const uint32_t whole = frame.end - frame.start;
    switch (frame.letter) {
        case 'M': {
            const GamePlayer* addressee = frame.b != kNoUser && game != nullptr ? game->GetPlayer(frame.b) : nullptr;
            if (addressee != nullptr && addressee->IsLocal()) {
                m_messageDelivery.AddData(frame.length, bytes + kFrameHeaderSize);
                break;
            }
            KXBINRequest* target = serverRunning ? m_manager->FindRequest(frame.b) : nullptr;
            if (target == nullptr || target == this) break;
            // Forwarded unchanged; this host's own connection routes it as if received.
            if (target->IsClientSide()) {
                target->QueueFrame(whole, bytes);
            } else {
                target->QueueMessage(whole, bytes);
            }
            break;
        }
        case 'B':
        case 'C': {
            // Frames this host's own users sent were already queued to every client by the session object.
            const bool relays = serverRunning && !IsLocalDelivery() && (frame.letter == 'B' || !m_clientSide);
            if (relays) RelayFrame(whole, bytes);
            if (game == nullptr) break;
            // Otherwise frame.b is a scene to match. Example: a 'B' frame with b = 7 reaches the
            // local users in scene 7 when the server level is 2, but all local users while the
            // level is 0 or 1.
            const bool everyone = frame.letter == 'C' || m_serverLevel.load() < 2;
            // Remote users hear it on their own machines (the relay above): only local users get it here.
            for (uint32_t i = 0; i < game->GetLocalPlayerCount(); ++i) {
                const GamePlayer* user = game->GetLocalPlayerAt(i);
                if (user != nullptr && (everyone || user->GetSceneID() == frame.b)) {
                    DeliverRewritten(bytes, frame, user->GetUserID());
                }
            }
            break;
        }
        default:
            break;
    }
}

// Walks the received buffer, routes each accepted frame, then passes the collected records to the
// message manager in one call. If the connection manager or the message manager is missing, the
// received bytes are discarded unprocessed.
void KXBINRequest::ProcessMessageFrames() {
    ClientSession* session = m_network != nullptr ? m_network->GetClientSession() : nullptr;
    EngineCore::Game* game = session != nullptr ? session->GetGame() : nullptr;
    EngineCore::AIMessageManager* messages = game != nullptr ? game->GetMessageManager() : nullptr;
    if (m_manager != nullptr && messages != nullptr) {
        m_messageDelivery.Clear(false);
        KXBINFrame frame;
        uint32_t position = 0;
        // A frame forwarded to this host's own connection may land in this buffer: each is copied out first.
        while (FindFrame(m_messageProcessing.GetData(), m_messageProcessing.GetSize(), position, frame) == kKXBINFrameFound) {
            position = frame.end;
            // A peer of the local server sends only as its own users.
            if (!m_clientSide && !m_manager->IsUserBoundTo(this, frame.a)) continue;
            m_messageFrame.Clear(false);
            m_messageFrame.AddData(frame.end - frame.start, m_messageProcessing.GetData() + frame.start);
            RouteMessageFrame(frame, m_messageFrame.GetData());
        }
        if (!m_messageDelivery.IsEmpty()) messages->AppendPeerMessages(m_messageDelivery.GetData(), m_messageDelivery.GetSize());
        m_messageDelivery.Clear(false);
    }
    m_messageProcessing.Clear(false);
    m_messageProcessing.SetCursor(0);
}

// --- Received voice ---

void KXBINRequest::ComputeVoiceGains(const Vector3& source, float referenceDistance, float rolloffFactor,
                                     const Vector3& listener, const Vector3& xAxis, int32_t& first, int32_t& second) {
    const Vector3 d = source - listener;
    const float squared = d.GetSquaredLength();
    const float distance = sqrtf(squared);
    float clamped = distance > referenceDistance ? distance : referenceDistance;
    if (clamped > kVoiceMaxDistance) clamped = kVoiceMaxDistance;
    // Inverse-distance attenuation, with the distance held between the reference distance and
    // 1000. Example: reference 10, rolloff 1 and distance 40 give a denominator of 10 + 1 * 30 =
    // 40 and g = 0.25; a speaker nearer than 10 gives g = 1.
    const float denominator = referenceDistance + rolloffFactor * (clamped - referenceDistance);
    // A zero reference distance and rolloff leave nothing to attenuate by.
    const float g = denominator > 0.0f ? referenceDistance / denominator : 1.0f;
    // The zero vector avoids dividing by a distance of about zero and leads to p = 0, so both
    // sides get the same gain.
    const Vector3 n = squared > kVoiceMinSquaredDistance ? d * (1.0f / distance) : Vector3(0.0f, 0.0f, 0.0f);
    const float s = Dot(n, xAxis);
    // Squares the side value but keeps its sign. With s = 0.5 and g = 0.25, p is 0.25: the first
    // gain is 0.75 * 0.25 = 0.1875, raised to the floor of 0.2, and the second is 1.25 * 0.25 =
    // 0.3125.
    const float p = s * fabsf(s);
    first = FixedGain((1.0f - p) * g);
    second = FixedGain((1.0f + p) * g);
}

// Finds the positions for the calculation above. Both gains start at unity, so a speaker without a
// sound source object, or a player with nothing to listen from, gets unattenuated voice on both
// sides.
void KXBINRequest::ComputeVoiceGains(const GamePlayer* sender, const GamePlayer* listener, int32_t& first,
                                     int32_t& second) {
    first = SNDVoiceStream::kUnitGain;
    second = SNDVoiceStream::kUnitGain;
    const Object* source = sender != nullptr ? sender->GetLocalSoundSourceObject() : nullptr;
    const Object* heard = ListenerObject(listener);
    if (source == nullptr || heard == nullptr) return;
    const EngineCore::Transform& from = source->GetTransform();
    const EngineCore::Transform& at = heard->GetTransform();
    ComputeVoiceGains(from.GetTranslation(EngineCore::kGlobalSpace), sender->GetLocalSoundSourceReferenceDistance(),
                      sender->GetLocalSoundSourceRolloffFactor(), at.GetTranslation(EngineCore::kGlobalSpace),
                      at.GetXAxis(EngineCore::kGlobalSpace), first, second);
}

// Scans the voice buffer, forwards accepted 'N' frames along the speaker's diffusion list when the
// server runs here, and plays those meant for this machine through the overload below. A frame cut
// off at the end of the buffer waits there for more data.
void KXBINRequest::ProcessStreamFrames() {
    ClientSession* session = m_network != nullptr ? m_network->GetClientSession() : nullptr;
    if (m_manager == nullptr || session == nullptr) {
        m_streamProcessing.Clear(false);
        return;
    }
    const Game* game = session->GetGame();
    const bool serverRunning = m_manager->IsServerRunning();
    KXBINFrame frame;
    uint32_t position = 0;
    bool seen = false;
    uint32_t sender = kNoUser;
    for (;;) {
        const KXBINFrameScan scan = FindFrame(m_streamProcessing.GetData(), m_streamProcessing.GetSize(), position, frame);
        if (scan == kKXBINFrameIncomplete) {
            position = frame.start;
            break;
        }
        if (scan == kKXBINFrameNone) {
            position = m_streamProcessing.GetSize();
            break;
        }
        // After an invalid frame the rest of the buffer is discarded, as no later frame boundary
        // can be relied on. An accepted peer is closed for it; this host's own client connection
        // stays open.
        if (scan == kKXBINFrameInvalid) {
            position = m_streamProcessing.GetSize();
            if (!m_clientSide) MarkClosing();
            break;
        }
        position = frame.end;
        if (frame.letter != 'N') continue;
        // A peer of the local server speaks only as its own users.
        if (!m_clientSide && !m_manager->IsUserBoundTo(this, frame.a)) continue;
        seen = true;
        sender = frame.a;
        // Points straight into the receive buffer, without the copy the message path makes. The
        // buffer must therefore stay untouched until the loop is over, which is why it is trimmed
        // after it.
        const uint8_t* bytes = m_streamProcessing.GetData() + frame.start;
        const GamePlayer* speaker = game != nullptr ? game->GetPlayer(frame.a) : nullptr;
        if (serverRunning) {
            if (speaker == nullptr || speaker->GetDiffusionListCount() == 0) continue;
            // Local listeners are merely noted here, so the frame is played once after the loop
            // however many local users are on the list.
            bool heardHere = false;
            for (uint32_t i = 0; i < speaker->GetDiffusionListCount(); ++i) {
                const uint32_t id = speaker->GetDiffusionListUserAt(i);
                const GamePlayer* listener = game->GetPlayer(id);
                if (listener != nullptr && listener->IsLocal()) {
                    heardHere = true;
                    continue;
                }
                KXBINRequest* target = m_manager->FindStreamRequest(id);
                if (target == nullptr) target = m_manager->FindRequest(id);
                if (target != nullptr && target != this) target->QueueSend(frame.end - frame.start, bytes);
            }
            if (!heardHere) continue;
        }
        // A frame announcing zero voice bytes is not played, though the loop above has already
        // forwarded it. A speaker that was found implies a game, which is why the next call uses
        // game unchecked.
        if (speaker == nullptr || ReadFrameU32(bytes + kFrameHeaderSize) == 0) continue;
        int32_t gains[2];
        ComputeVoiceGains(speaker, game->GetLocalPlayerCount() > 0 ? game->GetLocalPlayerAt(0) : nullptr, gains[0],
                          gains[1]);
        ProcessStreamFrames(frame.length, bytes + kFrameHeaderSize, gains);
    }
    if (position >= m_streamProcessing.GetSize()) {
        m_streamProcessing.Clear(false);
    } else if (position > 0) {
        m_streamProcessing.RemoveLeadingData(position);
    }
    if (seen) {
        // The connection keeps the channels it had for its users' control and messages, and carries voice.
        const uint8_t kept = GetState() & (kChannelControl | kChannelMessages);
        m_manager->SetUserStreamRequest(this, sender);
        SetState(kept != 0 ? uint8_t(kept | kChannelStream) : uint8_t(kChannelStream));
    }
}

EngineCore::SNDDevice* KXBINRequest::GetSoundDevice() const {
    if (m_soundDevice != nullptr) return m_soundDevice;
    EngineCore::Kernel* kernel = EngineCore::Kernel::GetInstance();
    return kernel != nullptr ? kernel->GetSoundDevice() : nullptr;
}

// Takes the stream out of service before freeing it: the device must let go of it first, or it
// could go on using deleted memory. Clearing the members makes a second call do nothing.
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
    EngineCore::Memory::Delete(EngineCore::kMemoryTagNetwork, stream);
}

// Checks one voice payload (u32 byte count, u32 format, then the data after the header) and queues
// its data on the connection's stream. True means the data was queued or there was none; false
// means the frame was dropped.
bool KXBINRequest::ProcessStreamFrames(uint32_t size, const void* payload, const int32_t* gains) {
    using EngineCore::SNDVoiceStream;
    if (payload == nullptr || size < kVoicePayloadHeaderSize) return false;
    const uint8_t* bytes = static_cast<const uint8_t*>(payload);
    uint32_t count;
    uint32_t format;
    std::memcpy(&count, bytes, sizeof(count));
    std::memcpy(&format, bytes + 4, sizeof(format));
    // Every field comes from the peer: the count must lie inside the frame, the format be one we play.
    if (count > size - kVoicePayloadHeaderSize) return false;
    if (count == 0) return true;
    // Channels are in the upper 16 bits, the sample rate in the lower. Example: 0x00025622 means 2
    // channels at 22050. The mask keeps the rate within 16 bits, so the narrowing casts below lose
    // nothing.
    const uint32_t channels = format >> 16;
    const uint32_t rate = format & 0xFFFF;
    if (channels < 1 || channels > 2 || rate < kVoiceMinRate || rate > kVoiceMaxRate) return false;
    EngineCore::SNDDevice* device = GetSoundDevice();
    if (device == nullptr) return false;
    const uint8_t* data = bytes + kVoicePayloadHeaderSize;

    if (m_voiceStream == nullptr) {
        m_voiceStream = EngineCore::Memory::New<SNDVoiceStream>(EngineCore::kMemoryTagNetwork);
        if (m_voiceStream == nullptr) return false;
    }
    SNDVoiceStream* stream = m_voiceStream;
    if (m_voiceRegistered && stream->GetSampleRate() == rate && stream->GetChannelCount() == channels) {
        stream->Lock();
        if (gains != nullptr) stream->SetGains(gains[0], gains[1]);
        stream->CompactInput();
        Buffer& input = stream->GetInput();
        // The sum is made in 64 bits so it cannot wrap. When the backlog would pass the limit, the
        // new frame is dropped and the queued bytes stay.
        const bool fits = uint64_t(input.GetSize()) + count <= kVoiceMaxPendingInput;
        const bool added = fits && input.AddData(count, data);
        stream->Unlock();
        return added;
    }

    // First frame or changed format: a registered stream leaves the device before its settings
    // change and is added again afterwards. The flag stays false until that succeeds, so a failure
    // on the way brings the next frame back here.
    if (m_voiceRegistered) device->RemoveVoiceStream(stream);
    m_voiceRegistered = false;
    stream->SetDirection(SNDVoiceStream::kDirectionDecode | SNDVoiceStream::kDirectionMixed);
    stream->SetChannelCount(uint8_t(channels));
    stream->SetSampleRate(uint16_t(rate));
    stream->Lock();
    // Bytes of the former format would decode as noise in the new one.
    stream->GetInput().Clear(false);
    const bool added = count <= kVoiceMaxPendingInput && stream->GetInput().AddData(count, data);
    stream->Unlock();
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

}  // namespace ClientCore
}  // namespace Nalvora
