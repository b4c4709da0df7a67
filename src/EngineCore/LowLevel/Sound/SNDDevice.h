// The sound device: the audio backend that plays sounds, music and voices, with its converter thread.
//
// The Kernel creates it at start-up with no backend chosen; the host chooses and initializes the backend.
// Shutdown closes the backend and the voice state and may run several times; the destructor also stops the
// converter thread. Main thread only.
#pragma once

#include <cstdint>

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

private:
    bool m_initialized;
    int32_t m_selectedBackend;
};

}  // namespace EngineCore
}  // namespace Nalvora
