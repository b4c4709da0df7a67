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

    // --- Settings the game options write ---
    // Rotation of the screen in degrees (0, 90, 180 or -90), applied to pointer input.
    void SetScreenRotation(int16_t degrees) { m_screenRotation = degrees; }
    int16_t GetScreenRotation() const { return m_screenRotation; }
    // How many joypads are read (0..255).
    void SetMaxJoypads(uint8_t count) { m_maxJoypads = count; }
    uint8_t GetMaxJoypads() const { return m_maxJoypads; }
    void SetHomeButtonMenuAllowed(bool allowed) { m_homeButtonMenuAllowed = allowed; }
    bool IsHomeButtonMenuAllowed() const { return m_homeButtonMenuAllowed; }

private:
    uint32_t m_updateCount;
    int16_t m_screenRotation = 0;
    uint8_t m_maxJoypads = 8;
    bool m_homeButtonMenuAllowed = true;
};

}  // namespace EngineCore
}  // namespace Nalvora
