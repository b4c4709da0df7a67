// The sound device: the audio backend that plays sounds, music and voices, with its converter thread.
//
// The Kernel creates it at start-up with no backend chosen; the host chooses and initializes the backend.
// Shutdown closes the backend and the voice state and may run several times; the destructor also stops the
// converter thread. Main thread only.
#pragma once

#include <cstdint>

#include "EngineCore/LowLevel/Core/Math/MathTypes.h"

namespace Nalvora {
namespace EngineCore {

// Audio backends the host can choose before the device is initialized.
enum SNDBackend : int32_t {
    kSNDBackendNone = 0,     // no audio: the device runs silent
    kSNDBackendDefault = 1,  // the platform's audio library
};

class SNDDevice {
public:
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
};

}  // namespace EngineCore
}  // namespace Nalvora
