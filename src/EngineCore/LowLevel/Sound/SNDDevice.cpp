// The sound device's life.
#include "EngineCore/LowLevel/Sound/SNDDevice.h"

#include <cmath>
#include <cstring>

#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Sound/SNDMusic.h"
#include "EngineCore/Q3VX/NativePlugin.h"

namespace Nalvora {
namespace EngineCore {

SNDDevice::SNDDevice() : m_initialized(false), m_selectedBackend(kSNDBackendDefault) {}

SNDDevice::~SNDDevice() {
    Shutdown();
    m_captureMutex.Lock();
    m_captureBuffer.Clear(true);
    m_captureMutex.Unlock();
}

void SNDDevice::Shutdown() {
    StopRecording();
    StopAllChannels();
    m_initialized = false;
}

void SNDDevice::Reset() {
    StopRecording();
    StopAllChannels();
}

// --- Channels ---

namespace {

constexpr uint32_t kChannelSlotBits = 8;
constexpr uint32_t kChannelSlotMask = 0xFF;
// Serials stay below 2^23 so that an id is never negative.
constexpr uint32_t kChannelSerialLimit = 0x7FFFFF;
constexpr float kSmallestProgress = 0.000001f;

float ClampUnit(float value) { return value > 0.0f ? (value < 1.0f ? value : 1.0f) : 0.0f; }

}  // namespace

int32_t SNDDevice::PlayMusic(SNDMusic* music, float volume, bool looping, float priority, float initialProgress) {
    if (!m_initialized || m_suspended || music == nullptr || m_selectedBackend == kSNDBackendNone) return -1;
    uint32_t slot = 0;
    while (slot < kChannelCount && m_channels[slot].id != -1) ++slot;
    if (slot == kChannelCount) return -1;
    m_channelSerial = m_channelSerial % kChannelSerialLimit + 1;
    Channel& channel = m_channels[slot];
    channel.id = static_cast<int32_t>((m_channelSerial << kChannelSlotBits) | slot);
    channel.music = music;
    music->AddRef();
    channel.gain = volume * m_musicVolume;
    channel.priority = priority;
    channel.progress = initialProgress > kSmallestProgress ? ClampUnit(initialProgress) : 0.0f;
    channel.isLooping = looping;
    channel.isPaused = false;
    return channel.id;
}

const SNDDevice::Channel* SNDDevice::GetChannel(int32_t channel) const {
    const uint32_t index = static_cast<uint32_t>(channel) & kChannelSlotMask;
    if (channel < 0 || index >= kChannelCount) return nullptr;
    return m_channels[index].id == channel ? &m_channels[index] : nullptr;
}

bool SNDDevice::StopSound(int32_t channel) {
    Channel* slot = const_cast<Channel*>(GetChannel(channel));
    if (slot == nullptr) return false;
    if (slot->music != nullptr) slot->music->Release();
    *slot = Channel();
    return true;
}

bool SNDDevice::PauseSound(int32_t channel, bool paused) {
    Channel* slot = const_cast<Channel*>(GetChannel(channel));
    if (slot == nullptr) return false;
    slot->isPaused = paused;
    return true;
}

void SNDDevice::SetMusicChannelVolume(int32_t channel, float volume) {
    if (!m_initialized || m_suspended) return;
    Channel* slot = const_cast<Channel*>(GetChannel(channel));
    if (slot != nullptr) slot->gain = volume * m_musicVolume;
}

float SNDDevice::GetSoundPlaybackProgress(int32_t channel) const {
    const Channel* slot = GetChannel(channel);
    return slot != nullptr ? ClampUnit(slot->progress) : 0.0f;
}

uint32_t SNDDevice::GetPlayingChannelCount() const {
    uint32_t count = 0;
    for (const Channel& channel : m_channels) count += channel.id != -1 ? 1 : 0;
    return count;
}

void SNDDevice::StopAllChannels() {
    for (Channel& channel : m_channels) {
        if (channel.id != -1) StopSound(channel.id);
    }
}

// --- Reverb ---

void SNDDevice::SetReverbLevel(float level) {
    if (std::fabs(level - m_reverbLevel) >= kSmallestProgress) m_reverbLevel = level;
}

bool SNDDevice::SetReverbPreset(int32_t /*preset*/) { return false; }

// --- Microphone capture ---

void SNDDevice::SetMicrophoneRate(uint32_t rate) {
    if (!m_initialized || m_suspended) return;
    static const uint32_t kRates[] = {44100, 22050, 11025, 8000};
    m_microphoneRate = 5000;
    for (uint32_t supported : kRates) {
        if (rate >= supported) {
            m_microphoneRate = supported;
            break;
        }
    }
}

bool SNDDevice::StartDiffusion() {
    if (!m_initialized || m_suspended || m_recording) return false;
    LockCaptureBuffer();
    ClearCaptureBuffer();
    UnlockCaptureBuffer();
    m_recording = true;
    return true;
}

void SNDDevice::StopRecording() {
    if (!m_initialized || m_suspended || !m_recording) return;
    m_recording = false;
}

namespace {

float ClampGain(float gain) { return gain < 0.0f ? 0.0f : (gain > 1.0f ? 1.0f : gain); }

}  // namespace

void SNDDevice::SetMasterVolume(float gain) { m_masterVolume = ClampGain(gain); }

void SNDDevice::SetSoundVolume(float gain) { m_soundVolume = ClampGain(gain); }

void SNDDevice::SetMusicVolume(float gain) { m_musicVolume = ClampGain(gain); }

void SNDDevice::Update(const Vector3& position, const Vector3& forward, const Vector3& up) {
    m_listenerPosition = position;
    m_listenerForward = forward;
    m_listenerUp = up;
    ++m_updateCount;
}

// --- Plug-in audio backends ---

bool SNDDevice::RegisterPluginBackends(NativePlugin* plugin) {
    if (plugin == nullptr) return true;
    for (uint32_t i = 0; i < plugin->GetAudioBackendCount(); ++i) {
        AudioBackend* backend = plugin->GetAudioBackendAt(i);
        if (backend == nullptr) continue;
        const char* name = backend->GetName();
        if (name == nullptr) name = "";
        uint32_t slot = 0;
        while (slot < kPluginBackendSlotCount && m_pluginBackends[slot] != nullptr) ++slot;
        if (slot == kPluginBackendSlotCount) {
            Log::WarningF(kLogCategoryNone, "Failed to register audio backend: %s", name);
            continue;
        }
        m_pluginBackends[slot] = backend;
        if (m_activePluginBackend == nullptr) SelectPluginBackend(name);
        Log::MessageF(kLogCategoryNone, "Registered audio backend: %s", name);
    }
    return true;
}

void SNDDevice::UnregisterAllPluginBackends() {
    if (m_activePluginBackend != nullptr) m_activePluginBackend->Shutdown();
    m_activePluginBackend = nullptr;
    for (AudioBackend*& backend : m_pluginBackends) backend = nullptr;
}

bool SNDDevice::SelectPluginBackend(const char* name) {
    if (m_activePluginBackend != nullptr) m_activePluginBackend->Shutdown();
    m_activePluginBackend = nullptr;
    if (name == nullptr || name[0] == '\0') return true;
    for (AudioBackend* backend : m_pluginBackends) {
        if (backend == nullptr) continue;
        const char* own = backend->GetName();
        if (own == nullptr || std::strcmp(own, name) != 0) continue;
        if (backend->Init(this)) {
            m_activePluginBackend = backend;
            return true;
        }
    }
    return false;
}

uint32_t SNDDevice::GetPluginBackendCount() const {
    uint32_t count = 0;
    for (const AudioBackend* backend : m_pluginBackends) count += backend != nullptr ? 1 : 0;
    return count;
}

const char* SNDDevice::GetPluginBackendName(uint32_t index) const {
    if (index >= kPluginBackendSlotCount || m_pluginBackends[index] == nullptr) return "";
    const char* name = m_pluginBackends[index]->GetName();
    return name != nullptr ? name : "";
}

}  // namespace EngineCore
}  // namespace Nalvora
