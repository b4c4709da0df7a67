// A KXBIN connection's main-thread processing of received frames: keep-alive control frames, AI messages
// handed to the game's queue, and voice frames played through the connection's voice stream.
#include <cstring>
#include <new>

#include "ClientCore/Engine/ClientSession.h"
#include "ClientCore/Network/KXBIN/KXBINConnectionManager.h"
#include "ClientCore/Network/KXBIN/KXBINRequest.h"
#include "ClientCore/Network/NetworkManager.h"
#include "EngineCore/HighLevel/AI/AIMessageManager.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"
#include "EngineCore/LowLevel/Sound/SNDVoiceStream.h"

namespace Nalvora {
namespace ClientCore {

// --- Control frames ---

void KXBINRequest::ProcessControlFrames() {
    const uint8_t* data = m_controlProcessing.GetData();
    const uint32_t size = m_controlProcessing.GetSize();
    const bool serverRunning = m_manager != nullptr && m_manager->IsServerRunning();
    KXBINFrame frame;
    uint32_t position = 0;
    while (FindFrame(data, size, position, frame) == kKXBINFrameFound) {
        position = frame.end;
        m_activityStart.store(KXBINNowMicroseconds());
        if (frame.letter != 'S' && frame.letter != 'T' && frame.letter != 'Y') continue;
        // A request to the local server, or a reply or notice to this client.
        const bool request = serverRunning && frame.letter != 'Y';
        switch (frame.b) {
            case kCodePing:
                ResetTimers();
                SendMessage(kCodePong, frame.a, 0, request ? 1 : 0);
                break;
            case kCodePong:
                if (!request && m_manager != nullptr) {
                    const float delay = m_manager->GetPingTimerSeconds();
                    m_manager->SetLastPingDelay(delay);
                    ClientServerList* servers = m_network != nullptr ? &m_network->GetClientServerList() : nullptr;
                    uint32_t index;
                    if (servers != nullptr && servers->currentServerId != 0 &&
                        servers->gameServers.Find(servers->currentServerId, index)) {
                        ServerInfos& server = servers->gameServers.GetValueAt(index);
                        server.pingDelay = delay;
                        server.averagePingDelay = (server.averagePingDelay + delay) * 0.5f;
                    }
                }
                m_retryCount.store(0);
                ResetTimers();
                break;
            default:
                break;
        }
    }
    m_controlProcessing.Clear(false);
    m_controlProcessing.SetCursor(0);
}

// --- AI messages ---

void KXBINRequest::ProcessMessageFrames() {
    ClientSession* session = m_network != nullptr ? m_network->GetClientSession() : nullptr;
    EngineCore::Game* game = session != nullptr ? session->GetGame() : nullptr;
    EngineCore::AIMessageManager* messages = game != nullptr ? game->GetMessageManager() : nullptr;
    if (messages == nullptr) return;
    messages->AppendPeerMessages(m_messageProcessing.GetData(), m_messageProcessing.GetSize());
    m_messageProcessing.Clear(false);
    m_messageProcessing.SetCursor(0);
}

// --- Received voice ---

void KXBINRequest::ProcessStreamFrames() {
    const uint8_t* data = m_streamProcessing.GetData();
    const uint32_t size = m_streamProcessing.GetSize();
    KXBINFrame frame;
    uint32_t position = 0;
    bool seen = false;
    uint32_t sender = kNoUser;
    while (FindFrame(data, size, position, frame) == kKXBINFrameFound) {
        position = frame.end;
        if (frame.letter != 'N') continue;
        seen = true;
        sender = frame.a;
        ProcessStreamFrames(frame.length, data + frame.start + kFrameHeaderSize);
    }
    m_streamProcessing.Clear(false);
    if (seen && m_manager != nullptr) m_manager->SetUserStreamRequest(this, sender);
}

// --- Received voice ---

EngineCore::SNDDevice* KXBINRequest::GetSoundDevice() const {
    if (m_soundDevice != nullptr) return m_soundDevice;
    EngineCore::Kernel* kernel = EngineCore::Kernel::GetInstance();
    return kernel != nullptr ? kernel->GetSoundDevice() : nullptr;
}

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

bool KXBINRequest::ProcessStreamFrames(uint32_t size, const void* payload) {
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
    if (m_voiceRegistered && stream->GetSampleRate() == rate && stream->GetChannelCount() == channels) {
        stream->Lock();
        stream->CompactInput();
        Buffer& input = stream->GetInput();
        const bool fits = uint64_t(input.GetSize()) + count <= kVoiceMaxPendingInput;
        const bool added = fits && input.AddData(count, data);
        stream->Unlock();
        return added;
    }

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
