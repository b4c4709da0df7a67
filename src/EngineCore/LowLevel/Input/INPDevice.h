// The input device: keyboard, mouse and joystick state, fed by the window system's events and read by the
// HUD and the scripts once per frame.
//
// The Kernel creates it at start-up and calls Update once per frame; the host hands it the window. Main
// thread only.
#pragma once

#include <cstdint>

namespace Nalvora {
namespace EngineCore {

class INPDevice {
public:
    INPDevice();
    // Frees the event queues.
    ~INPDevice();
    INPDevice(const INPDevice&) = delete;
    INPDevice& operator=(const INPDevice&) = delete;

    // The per-frame step: polls the window system's keyboard and mouse and processes the event queues.
    // Without a window there is nothing to poll.
    void Update();
    // Frames stepped since construction.
    uint32_t GetUpdateCount() const { return m_updateCount; }

private:
    uint32_t m_updateCount;
};

}  // namespace EngineCore
}  // namespace Nalvora
