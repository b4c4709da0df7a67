// The sound device: the audio backend that plays sounds, music and voices, with its converter thread.
//
// The Kernel creates it at start-up with no backend chosen; the host chooses and initializes the backend.
// Shutdown closes the backend and the voice state and may run several times; the destructor also stops the
// converter thread. Main thread only.
#pragma once

namespace Nalvora {
namespace EngineCore {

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

private:
    bool m_initialized;
};

}  // namespace EngineCore
}  // namespace Nalvora
