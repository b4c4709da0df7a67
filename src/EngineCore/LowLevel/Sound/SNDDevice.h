// The sound device: the audio backend that plays sounds, music and voices, with its converter thread.
//
// The Kernel creates it at start-up with no backend chosen; the host chooses and initializes the backend.
// Shutdown closes the backend and the voice state and may run several times; the destructor also stops the
// converter thread. Main thread only.
//
// Native plug-ins may bring audio backends of their own: the device keeps up to eight of them in its
// plug-in slots, and at most one is the active plug-in backend. The objects belong to their plug-in; the
// game empties the slots before it unloads the plug-ins.
//
// Microphone: the device keeps the capture side of a diffusion (its rate, whether it runs, and the capture
// buffer of 16-bit mono samples under its own mutex). No capture device is opened on this platform: the
// buffer is fed by whatever captures, on any thread, under LockCaptureBuffer; everything else of the
// capture side runs on the main thread.
//
// Channels: a fixed table of kChannelCount slots, no allocation. A channel id holds the slot in its low 8
// bits and a running serial above, so an id of a channel that was stopped (and whose slot may play another
// music since) is stale and every operation ignores it. This version produces no sound: a channel keeps the
// music (one reference), its gain, pause state and progress for the callers that drive it.
#pragma once

#include <cstdint>

#include "EngineCore/LowLevel/Core/Base/Buffer.h"
#include "EngineCore/LowLevel/Core/Base/Thread.h"
#include "EngineCore/LowLevel/Core/Math/MathTypes.h"

namespace Nalvora {
namespace EngineCore {

// Audio backends the host can choose before the device is initialized.
enum SNDBackend : int32_t {
    kSNDBackendNone = 0,     // no audio: the device runs silent
    kSNDBackendDefault = 1,  // the platform's audio library
};

class NativePlugin;
class SNDMusic;

class SNDDevice {
public:
    static constexpr uint32_t kPluginBackendSlotCount = 8;
    static constexpr uint32_t kChannelCount = 32;

    // What the backend offers, filled at initialization (tests may change it).
    struct Capabilities {
        // 2 or more: several music streams play at once, so a crossfade plays both musics.
        int32_t musicStream = 2;
    };

    // One playing channel of the table.
    struct Channel {
        int32_t id = -1;            // -1: the slot is free
        SNDMusic* music = nullptr;  // one reference while the channel plays
        float gain = 0.0f;          // the volume asked for times the music gain
        float priority = 0.0f;
        float progress = 0.0f;      // 0..1 of the music
        bool isLooping = false;
        bool isPaused = false;
    };

    // An audio backend, in the slot order that is the contract with the plug-in libraries that bring their
    // own (there is no virtual destructor: backends are never deleted through this interface). The playing,
    // streaming and capture operations follow Shutdown when the device plays through its backends.
    class AudioBackend {
    public:
        // A name for the log.
        virtual const char* GetName() = 0;
        // Opens the output for the device; false leaves the backend unused.
        virtual bool Init(SNDDevice* device) = 0;
        // Stops everything and closes the output.
        virtual bool Shutdown() = 0;

    protected:
        ~AudioBackend() = default;
    };

    // No backend chosen.
    SNDDevice();
    // Shuts the backend down when needed, stops the converter thread and frees the buffers.
    ~SNDDevice();
    SNDDevice(const SNDDevice&) = delete;
    SNDDevice& operator=(const SNDDevice&) = delete;

    // Frees the analyser and voice state and shuts the backend down; nothing when none is open.
    void Shutdown();
    bool IsInitialized() const { return m_initialized; }

    // The backend that initialization opens (kSNDBackendDefault until the host chooses).
    void SelectBackend(int32_t backend) { m_selectedBackend = backend; }
    int32_t GetSelectedBackend() const { return m_selectedBackend; }
    // Opens the chosen backend once; the device runs silent until the audio backends join it. True.
    bool Initialize() {
        m_initialized = true;
        return true;
    }
    // Gains 0..1 of the sounds and of the music (clamped).
    void SetSoundVolume(float gain);
    void SetMusicVolume(float gain);
    float GetSoundVolume() const { return m_soundVolume; }
    float GetMusicVolume() const { return m_musicVolume; }

    // --- The running game's controls ---
    // Ends recording and stops every channel.
    void Reset();
    // Silences all sound (or lets it play again); the channels keep their state.
    void Mute(bool mute) { m_muted = mute; }
    bool IsMuted() const { return m_muted; }
    // Suspends (or resumes) the audio device, as when the game is paused.
    void Suspend(bool suspend) { m_suspended = suspend; }
    bool IsSuspended() const { return m_suspended; }
    // Gain 0..1 applied to everything; values outside are clamped.
    void SetMasterVolume(float gain);
    float GetMasterVolume() const { return m_masterVolume; }
    void EnableSpatialization(bool enable) { m_spatialization = enable; }
    bool IsSpatializationEnabled() const { return m_spatialization; }
    // The per-frame step: places the listener (position, forward and up directions) and moves the channels on.
    void Update(const Vector3& position, const Vector3& forward, const Vector3& up);
    const Vector3& GetListenerPosition() const { return m_listenerPosition; }
    const Vector3& GetListenerForward() const { return m_listenerForward; }
    const Vector3& GetListenerUp() const { return m_listenerUp; }
    // Frames stepped since construction.
    uint32_t GetUpdateCount() const { return m_updateCount; }
    // The device's native handle for native plug-ins: none on this platform.
    void* GetNativeHandle() const { return nullptr; }

    // --- Channels ---
    // Starts the music on a free channel at volume x the music gain, from initialProgress (0..1) when that
    // is above 0.000001; its id, or -1 when the device is not initialized, is suspended, has no backend,
    // the music is null or every channel plays.
    int32_t PlayMusic(SNDMusic* music, float volume, bool looping, float priority, float initialProgress);
    // Stops the channel and frees its slot; false for a stale id.
    bool StopSound(int32_t channel);
    // Pauses or resumes the channel; false for a stale id.
    bool PauseSound(int32_t channel, bool paused);
    // The channel's gain becomes volume x the music gain, while initialized and not suspended.
    void SetMusicChannelVolume(int32_t channel, float volume);
    // 0..1; 0 for a stale id.
    float GetSoundPlaybackProgress(int32_t channel) const;
    // The channel of a current id; null for a stale one.
    const Channel* GetChannel(int32_t channel) const;
    uint32_t GetPlayingChannelCount() const;
    // Stops every channel.
    void StopAllChannels();

    // --- Reverb and capabilities ---
    // Kept when it differs by 0.000001 or more from the last level.
    void SetReverbLevel(float level);
    float GetReverbLevel() const { return m_reverbLevel; }
    // The backend of this platform offers no presets: false.
    bool SetReverbPreset(int32_t preset);
    const Capabilities& GetCapabilities() const { return m_capabilities; }
    Capabilities& GetCapabilities() { return m_capabilities; }

    // --- Microphone capture ---
    // Only while initialized and not suspended: 44100 for rates from 44100 up, 22050 from 22050, 11025 from
    // 11025, 8000 from 8000, 5000 below.
    void SetMicrophoneRate(uint32_t rate);
    uint32_t GetMicrophoneRate() const { return m_microphoneRate; }
    // Microphone samples are always mono.
    static uint32_t GetMicrophoneChannelCount() { return 1; }
    // Starts a diffusion with an empty capture buffer; false unless initialized, not suspended and not
    // already recording.
    bool StartDiffusion();
    // Ends a recording or diffusion (only while initialized and not suspended); the captured bytes stay
    // until they are read or cleared.
    void StopRecording();
    bool IsRecording() const { return m_recording; }
    bool IsDiffusing() const { return m_recording; }
    // The capture buffer is read and fed only between these two calls.
    void LockCaptureBuffer() { m_captureMutex.Lock(); }
    void UnlockCaptureBuffer() { m_captureMutex.Unlock(); }
    Buffer* GetCaptureBuffer() { return &m_captureBuffer; }
    // Size 0, storage kept; under the lock.
    void ClearCaptureBuffer() { m_captureBuffer.Clear(false); }

    // --- Plug-in audio backends ---
    // Puts each non-null backend of the plug-in (the count asked again at each turn) into the first free
    // slot ("Registered audio backend: %s"; with every slot taken "Failed to register audio backend: %s"
    // and the backend is left out); the first one while none is active is selected. True.
    bool RegisterPluginBackends(NativePlugin* plugin);
    // Shuts the active plug-in backend down, then empties every slot.
    void UnregisterAllPluginBackends();
    // Null or "": no active plug-in backend (the active one shut down). Otherwise the active one is shut
    // down and the slots whose backend has that name are tried in order until one opens; false when none
    // did.
    bool SelectPluginBackend(const char* name);
    uint32_t GetPluginBackendCount() const;
    // The name of the backend in the slot; "" for an empty slot or an index past the last.
    const char* GetPluginBackendName(uint32_t index) const;
    AudioBackend* GetActivePluginBackend() const { return m_activePluginBackend; }

private:
    bool m_initialized;
    int32_t m_selectedBackend;
    bool m_muted = false;
    bool m_suspended = false;
    bool m_spatialization = true;
    float m_masterVolume = 1.0f;
    float m_soundVolume = 1.0f;
    float m_musicVolume = 1.0f;
    uint32_t m_updateCount = 0;
    Vector3 m_listenerPosition;
    Vector3 m_listenerForward = Vector3(0.0f, 0.0f, -1.0f);
    Vector3 m_listenerUp = Vector3(0.0f, 1.0f, 0.0f);
    AudioBackend* m_pluginBackends[kPluginBackendSlotCount] = {};
    AudioBackend* m_activePluginBackend = nullptr;
    bool m_recording = false;
    uint32_t m_microphoneRate = 11025;
    Mutex m_captureMutex;
    Buffer m_captureBuffer;
    Channel m_channels[kChannelCount];
    uint32_t m_channelSerial = 0;
    float m_reverbLevel = 0.0f;
    Capabilities m_capabilities;
};

}  // namespace EngineCore
}  // namespace Nalvora
