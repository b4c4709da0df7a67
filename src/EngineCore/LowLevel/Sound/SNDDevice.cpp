// The sound device's life, gains, channel ids and the operations it forwards to its backend.
#include "EngineCore/LowLevel/Sound/SNDDevice.h"

#include <unistd.h>

#include <algorithm>

#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Base/LogNotice.h"
#include "EngineCore/LowLevel/Sound/AudioBackend_OpenAL.h"
#include "EngineCore/LowLevel/Sound/SNDConverterThread.h"
#include "EngineCore/LowLevel/Sound/SNDSound.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// An id holds the slot in bits 0 to 7 and the serial in bits 8 to 27. The highest id is 0xFFFFFFF,
// so an issued id is never negative and -1 stays free to mean none.
constexpr uint32_t kChannelSlotBits = 8;
// The mask is kChannelCount - 1: whatever non-negative id a caller passes, the masked slot indexes
// m_channelIds within its 256 entries.
constexpr int32_t kChannelSlotMask = 0xFF;
constexpr uint32_t kChannelSerialMask = 0xFFFFF;  // 2^20 - 1
// Floor for the divisor in ComputeSpatializationDistance, so that a gain of 0 gives a very large
// distance and not a division by zero.
constexpr float kSmallestGain = 1e-6f;
constexpr useconds_t kBackgroundLoadPollMicroseconds = 1000;

float ClampUnit(float value) { return std::min(std::max(value, 0.0f), 1.0f); }

// Holds the stream mutex for a scope.
class StreamLock {
public:
    // Locks on construction and unlocks on every way out of the scope, so the early returns in the
    // methods below cannot leave the mutex held.
    explicit StreamLock(Mutex& mutex) : m_mutex(mutex) { m_mutex.Lock(); }
    ~StreamLock() { m_mutex.Unlock(); }
    // A copy would unlock the same mutex a second time.
    StreamLock(const StreamLock&) = delete;
    StreamLock& operator=(const StreamLock&) = delete;

private:
    Mutex& m_mutex;
};

}  // namespace

SNDDevice::SNDDevice()
    : m_capabilities(),
      m_selectedBackend(kSNDBackendDefault),
      m_enabled(false),
      m_hasOpenFailed(false),
      m_isSilenceReported(false),
      m_suspended(false),
      m_recording(false),
      m_spatialization(true),
      m_muted(false),
      m_masterGain(0.5f),
      m_musicGain(1.0f),
      m_soundGain(1.0f),
      m_channelSerial(1),
      m_microphoneRate(11025),
      m_activityLevel(0.0f),
      m_spectrumBandCount(kMaxSpectrumBands),
      m_recordingQuality(0.1f),
      m_spectrumLevels(),
      m_voiceStream(nullptr),
      m_analyser(nullptr),
      m_analyserInput(nullptr),
      m_backend(&AudioBackend_OpenAL::GetInstance()),
      m_activePluginBackend(nullptr),
      m_pluginBackends() {
    // The id table has no initializer above; this fills it with -1 before anything can look up an
    // id.
    FreeAllIds();
}

SNDDevice::~SNDDevice() {
    // Returns at once when the device is not enabled, so the steps after it free the analyser, the
    // voice stream and the converter for a device that never opened too.
    Shutdown();
    EnableSpectrumAnalyzer(false);
    DestroyVoiceStream();
    DestroyConverterThread();
    m_captureMutex.Lock();
    m_captureBuffer.Clear(true);
    m_captureMutex.Unlock();
}

// --- Lifecycle and selection ---

bool SNDDevice::SelectBackend(int32_t index) {
    // Init has already run on the current backend, and Shutdown must later reach that same one.
    if (m_enabled) return false;
    switch (index) {
        case kSNDBackendNone:
            m_backend = nullptr;
            break;
        case kSNDBackendDefault:
            m_backend = &AudioBackend_OpenAL::GetInstance();
            break;
        default:
            return index == m_selectedBackend;
    }
    m_selectedBackend = index;
    return true;
}

void SNDDevice::Initialize() {
    if (m_enabled || m_backend == nullptr) return;
    m_enabled = m_backend->Init(m_capabilities);
    // Stays set after a later success; ReportSilence then keeps quiet because it tests m_enabled
    // first. With no backend selected Initialize returns earlier, so a chosen silence is not
    // recorded as a failure.
    if (!m_enabled) m_hasOpenFailed = true;
}

void SNDDevice::ReportSilence() {
    if (m_enabled || !m_hasOpenFailed || m_isSilenceReported) return;
    m_isSilenceReported = true;
    LogNotice(kLogCategorySound, "No sound device could be opened: the game runs without sound");
}

void SNDDevice::Suspend(bool on) {
    if (!m_enabled || !m_capabilities.isSuspendSupported || on == m_suspended) return;
    if (on) {
        // The flag goes up before the backend is suspended and, below, comes down only after it
        // has resumed, so IsReady refuses operations for the whole time between.
        m_suspended = true;
        if (m_backend != nullptr) m_backend->Suspend(true);
    } else {
        if (m_backend != nullptr) m_backend->Suspend(false);
        m_suspended = false;
    }
    Log::Message(kLogCategorySound, on ? "Audio device suspended" : "Audio device resumed");
}

void SNDDevice::Mute(bool on) {
    if (!m_enabled || m_suspended || on == m_muted) return;
    m_muted = on;
    // m_masterGain is left alone by muting, which is how the former volume comes back. A volume
    // set meanwhile counts too: mute, SetMasterVolume(0.8), unmute sends 0.8.
    if (m_backend != nullptr) m_backend->SetMasterVolume(on ? 0.0f : m_masterGain);
}

void SNDDevice::Update(const Vector3& position, const Vector3& forward, const Vector3& up) {
    if (!m_enabled || m_suspended) return;
    // Held until the captured samples are collected as well, so the whole frame step excludes a
    // PCM stream being opened or closed by the converter thread.
    StreamLock lock(m_streamMutex);
    if (m_backend == nullptr) return;
    m_backend->Update(position, forward, up);
    CollectCapturedSamples();
}

int32_t SNDDevice::Reset() {
    // The recording ends while the microphone is still open; capture is closed only two steps
    // further down.
    if (m_enabled && !m_suspended && m_recording) StopRecording();
    // Called without the stream mutex, which StopAllSounds takes itself.
    if (m_enabled && !m_suspended) StopAllSounds();
    if (IsReady()) m_backend->EnableCapture(false, &m_microphoneRate);
    if (IsReady()) {
        m_backend->SetReverbPreset(0);
        m_backend->SetReverbLevel(0.0f);
    }
    return 0;
}

bool SNDDevice::Shutdown() {
    if (!m_enabled) return true;
    // While suspended the recording and capture steps are skipped, but the backend is still shut
    // down below.
    if (!m_suspended) {
        StopRecording();
        if (m_backend != nullptr) m_backend->EnableCapture(false, &m_microphoneRate);
    }
    // The converter thread closes its mix output while the backend still runs.
    if (m_converter != nullptr) m_converter->Shutdown();
    if (m_backend != nullptr) m_backend->Shutdown();
    // The serial is not reset, so ids handed out before the shutdown do not match those issued
    // after a new Initialize.
    FreeAllIds();
    EnableSpectrumAnalyzer(false);
    DestroyVoiceStream();
    // Cleared last: operations used by the steps above, such as ClosePCMStream, do nothing once
    // the device is no longer enabled.
    m_enabled = false;
    return true;
}

// --- Gains ---

void SNDDevice::SetMasterVolume(float gain) {
    if (!m_enabled || m_suspended) return;
    // Stored even while muted; only the call to the backend waits for Mute(false).
    m_masterGain = ClampUnit(gain);
    if (!m_muted && m_backend != nullptr) m_backend->SetMasterVolume(m_masterGain);
}

// Only stores the gain. It takes effect where it is multiplied in, in PlaySound and
// SetSoundChannelVolume, and unlike the master volume it can be changed while suspended.
void SNDDevice::SetSoundVolume(float gain) {
    if (m_enabled) m_soundGain = ClampUnit(gain);
}

void SNDDevice::SetMusicVolume(float gain) {
    if (m_enabled) m_musicGain = ClampUnit(gain);
}

// --- Channel ids ---

int32_t SNDDevice::IssueId(int32_t slot) {
    // Passes on the backend's refusal as -1, and keeps out slots of 256 or more, which would spill
    // into the serial bits and index past the table.
    if (slot < 0 || slot >= static_cast<int32_t>(kChannelCount)) return -1;
    // With serial 1, slot 5 gives (1 << 8) | 5 = 261; the next sound on that slot, with serial 2,
    // gives 517. The counter runs on past 20 bits and only its low 20 enter the id.
    const int32_t id = static_cast<int32_t>(((m_channelSerial & kChannelSerialMask) << kChannelSlotBits) |
                                            static_cast<uint32_t>(slot));
    // Overwriting the entry is what makes the slot's previous id stale, even if that sound was
    // never stopped through the device.
    m_channelIds[slot] = id;
    ++m_channelSerial;
    return id;
}

// Compares the whole id with the slot's entry. After 517 replaced 261 on slot 5, id 261 still
// masks to 5 but no longer matches, and the answer is -1. A slot of 0 or more also means that the
// device is ready, so callers use m_backend without testing it again.
int32_t SNDDevice::CurrentSlot(int32_t id) const {
    if (id < 0 || !IsReady()) return -1;
    const int32_t slot = id & kChannelSlotMask;
    return m_channelIds[slot] == id ? slot : -1;
}

void SNDDevice::FreeAllIds() {
    // -1 matches no lookup, since CurrentSlot turns negative ids away before it reads the table.
    for (int32_t& id : m_channelIds) id = -1;
}

// --- Starting sounds and music ---

int32_t SNDDevice::PlaySound(SNDSound* sound, float volume, bool loop, float priority, float startProgress,
                             bool spatialized, const Vector3* position, const Vector3* velocity,
                             float rolloffFactor, float referenceDistance) {
    if (!m_enabled || sound == nullptr || m_suspended) return -1;
    // Playing never starts before the sample buffer exists.
    if (sound->IsLoadingInBackground()) {
        while (!sound->FinishBackgroundLoad()) usleep(kBackgroundLoadPollMicroseconds);
    }
    if (m_backend == nullptr) return -1;
    // The sound gain is multiplied in once, at the start: volume 0.8 with a sound gain of 0.5
    // reaches the backend as 0.4. With spatialization off both vectors go as null, which the
    // backend takes as zero.
    const int32_t slot = m_backend->PlaySound(sound, volume * m_soundGain, loop, priority, startProgress, spatialized,
                                              m_spatialization ? position : nullptr,
                                              m_spatialization ? velocity : nullptr, rolloffFactor, referenceDistance);
    return IssueId(slot);
}

int32_t SNDDevice::PlayMusic(SNDMusic* music, float volume, bool loop, float priority, float startProgress) {
    if (!IsReady() || music == nullptr) return -1;
    // Musics play from the backend's stream table, so the lock covers the start and lasts until
    // the id is in the table.
    StreamLock lock(m_streamMutex);
    return IssueId(m_backend->PlayMusic(music, volume * m_musicGain, loop, priority, startProgress));
}

// --- Channel operations ---

bool SNDDevice::IsSoundPlaying(int32_t id) {
    const int32_t slot = CurrentSlot(id);
    return slot >= 0 && m_backend->IsChannelPlaying(slot);
}

bool SNDDevice::IsSoundPaused(int32_t id) {
    const int32_t slot = CurrentSlot(id);
    return slot >= 0 && m_backend->IsChannelPaused(slot);
}

float SNDDevice::GetSoundPlaybackProgress(int32_t id) {
    const int32_t slot = CurrentSlot(id);
    if (slot < 0) return 0.0f;
    StreamLock lock(m_streamMutex);
    return m_backend->GetChannelProgress(slot);
}

void SNDDevice::SetSoundPlaybackProgress(int32_t id, float progress) {
    const int32_t slot = CurrentSlot(id);
    if (slot >= 0) m_backend->SetChannelProgress(slot, progress);
}

bool SNDDevice::PauseSound(int32_t id, bool pause) {
    const int32_t slot = CurrentSlot(id);
    return slot >= 0 && m_backend->PauseChannel(slot, pause);
}

bool SNDDevice::StopSound(int32_t id) {
    const int32_t slot = CurrentSlot(id);
    if (slot < 0) return false;
    StreamLock lock(m_streamMutex);
    // When the backend refuses, the entry stays and the id remains current, so the caller can try
    // again.
    if (!m_backend->StopChannel(slot)) return false;
    m_channelIds[slot] = -1;
    return true;
}

void SNDDevice::SetSoundChannelVolume(int32_t id, float volume) {
    const int32_t slot = CurrentSlot(id);
    // Takes the caller's own volume, not the product sent earlier, and applies the sound gain in
    // force now. A music id belongs in SetMusicChannelVolume, since the id itself does not tell
    // the two apart.
    if (slot >= 0) m_backend->SetChannelVolume(slot, volume * m_soundGain);
}

void SNDDevice::SetMusicChannelVolume(int32_t id, float volume) {
    const int32_t slot = CurrentSlot(id);
    if (slot >= 0) m_backend->SetChannelVolume(slot, volume * m_musicGain);
}

void SNDDevice::SetSoundPitch(int32_t id, float pitch) {
    const int32_t slot = CurrentSlot(id);
    if (slot >= 0) m_backend->SetChannelPitch(slot, pitch);
}

void SNDDevice::SetSoundLooping(int32_t id, bool loop) {
    const int32_t slot = CurrentSlot(id);
    if (slot >= 0) m_backend->SetChannelLooping(slot, loop);
}

void SNDDevice::SetSoundPosition(int32_t id, const Vector3* position) {
    // Spatialization off is treated like a stale id: the call is dropped, not kept for later, so
    // the caller must send the value again after switching it on.
    const int32_t slot = m_spatialization ? CurrentSlot(id) : -1;
    if (slot >= 0) m_backend->SetChannelPosition(slot, position);
}

void SNDDevice::SetSoundVelocity(int32_t id, const Vector3* velocity) {
    const int32_t slot = m_spatialization ? CurrentSlot(id) : -1;
    if (slot >= 0) m_backend->SetChannelVelocity(slot, velocity);
}

void SNDDevice::SetSoundRolloffFactor(int32_t id, float factor) {
    const int32_t slot = m_spatialization ? CurrentSlot(id) : -1;
    if (slot >= 0) m_backend->SetChannelRolloff(slot, factor);
}

void SNDDevice::SetSoundReferenceDistance(int32_t id, float distance) {
    const int32_t slot = m_spatialization ? CurrentSlot(id) : -1;
    if (slot >= 0) m_backend->SetChannelRefDistance(slot, distance);
}

// --- Device-wide and stream operations ---

bool SNDDevice::PauseAllSounds(bool pause) { return IsReady() && m_backend->PauseAll(pause); }

bool SNDDevice::StopAllSounds() {
    if (!IsReady()) return false;
    StreamLock lock(m_streamMutex);
    // The ids are freed only when the backend reports success; otherwise they all stay usable.
    if (!m_backend->StopAll()) return false;
    FreeAllIds();
    return true;
}

void SNDDevice::SetAllSoundsVolume(float gain) {
    if (IsReady()) m_backend->SetAllChannelsVolume(gain);
}

bool SNDDevice::SetReverbPreset(int32_t preset) { return IsReady() && m_backend->SetReverbPreset(preset); }

void SNDDevice::SetReverbLevel(float level) {
    if (IsReady()) m_backend->SetReverbLevel(level);
}

bool SNDDevice::OpenMovieStream(MOVMovie* movie) {
    if (!IsReady() || movie == nullptr) return false;
    StreamLock lock(m_streamMutex);
    return m_backend->OpenMovieStream(movie);
}

void SNDDevice::CloseMovieStream(MOVMovie* movie) {
    if (!IsReady() || movie == nullptr) return;
    StreamLock lock(m_streamMutex);
    m_backend->CloseMovieStream(movie);
}

float SNDDevice::GetMovieStreamTime(MOVMovie* movie) {
    if (!IsReady()) return 0.0f;
    StreamLock lock(m_streamMutex);
    return m_backend->GetMovieStreamTime(movie);
}

// Callable from the converter thread, so the lock here is what keeps the backend's stream table
// from changing during Update on the main thread.
bool SNDDevice::OpenPCMStream(PCMSource* source) {
    if (!IsReady()) return false;
    StreamLock lock(m_streamMutex);
    return m_backend->OpenPCMStream(source);
}

void SNDDevice::ClosePCMStream(PCMSource* source) {
    if (!IsReady()) return;
    StreamLock lock(m_streamMutex);
    m_backend->ClosePCMStream(source);
}

// A call refused because the device is not ready leaves the handle as the caller passed it; the
// backend's 0 on failure covers only calls that reach it. Callers must go by the result.
bool SNDDevice::CreateSampleBuffer(uint32_t& handle, const char* /*name*/, const void* data, uint32_t size,
                                   bool isRawPCM, uint32_t channelCount, uint32_t rate) {
    if (!IsReady()) return false;
    return m_backend->CreateSampleBuffer(handle, data, size, isRawPCM, channelCount, rate);
}

void SNDDevice::DestroySampleBuffer(uint32_t handle) {
    if (IsReady()) m_backend->DestroySampleBuffer(handle);
}

float SNDDevice::GetSampleDuration(uint32_t handle) {
    return IsReady() ? m_backend->GetSampleDuration(handle) : 0.0f;
}

bool SNDDevice::OpenMusicStream(uint32_t& handle, const char* /*name*/, const void* data, uint32_t size) {
    if (!IsReady()) return false;
    StreamLock lock(m_streamMutex);
    // The bytes are handed on, not copied here, so the caller's image must stay alive until
    // CloseMusicStream.
    return m_backend->OpenMusicStream(handle, data, size);
}

void SNDDevice::CloseMusicStream(uint32_t handle) {
    if (!IsReady()) return;
    StreamLock lock(m_streamMutex);
    m_backend->CloseMusicStream(handle);
}

float SNDDevice::GetMusicDuration(uint32_t handle) {
    if (!IsReady()) return 0.0f;
    StreamLock lock(m_streamMutex);
    return m_backend->GetMusicDuration(handle);
}

float SNDDevice::GetMusicPosition(uint32_t handle) {
    if (!IsReady()) return 0.0f;
    StreamLock lock(m_streamMutex);
    return m_backend->GetMusicPosition(handle);
}

// --- Spatialization ---

float SNDDevice::ComputeSpatializationGain(float distance, float rolloffFactor, float referenceDistance) {
    // Distances inside the reference distance count as 0 beyond it, which gives full gain there.
    const float beyond = std::max(distance, referenceDistance) - referenceDistance;
    // With reference 10, rolloff 2 and distance 30, beyond is 20 and the gain 10 / (10 + 40) =
    // 0.2. The reference distance must be above 0.
    return std::min(1.0f, referenceDistance / (referenceDistance + rolloffFactor * beyond));
}

float SNDDevice::ComputeSpatializationDistance(float gain, float rolloffFactor, float referenceDistance) {
    // Solves the gain formula for the distance: gain 0.2 with reference 10 and rolloff 2 gives 10
    // + (50 - 10) / 2 = 30. The rolloff factor must not be 0, as the gain then stays 1 at every
    // distance and no single answer exists.
    return referenceDistance + (referenceDistance / std::max(gain, kSmallestGain) - referenceDistance) / rolloffFactor;
}

}  // namespace EngineCore
}  // namespace Nalvora
