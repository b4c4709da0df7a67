// The sound device's life.
#include "EngineCore/LowLevel/Sound/SNDDevice.h"

namespace Nalvora {
namespace EngineCore {

SNDDevice::SNDDevice() : m_initialized(false), m_selectedBackend(kSNDBackendDefault) {}

SNDDevice::~SNDDevice() { Shutdown(); }

void SNDDevice::Shutdown() { m_initialized = false; }

void SNDDevice::Reset() {
    // No channel plays and nothing records before a backend is open.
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

}  // namespace EngineCore
}  // namespace Nalvora
