// The input device: keyboard, mouse and joystick state, fed by the window system's events and read by the
// HUD and the scripts once per frame.
//
// The Kernel creates it at start-up and calls Update once per frame; the host hands it the X11 display and
// window and the window's place. This version keeps the key state that queued key events set; reading the
// window system's events joins it with the input subsystem. Main thread only.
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

    // --- Start and the host's window ---
    // Marks the device ready; true.
    bool Initialize() {
        m_initialized = true;
        return true;
    }
    bool IsInitialized() const { return m_initialized; }
    // The X11 display and window the device polls (a Display* and a window id, kept as they are).
    void SetDisplay(void* display) { m_display = display; }
    void* GetDisplay() const { return m_display; }
    void SetWindow(unsigned long window) { m_window = window; }
    unsigned long GetWindow() const { return m_window; }
    // The window's rectangle, which turns pointer positions into view coordinates; all 0 in full screen.
    void SetWindowRect(int16_t x, int16_t y, uint16_t width, uint16_t height);
    const int16_t* GetWindowRect() const { return m_windowRect; }
    // Whether the window has the input (the device's own poll keeps it; the client sets it in full screen).
    void SetWindowActive(bool active) { m_windowActive = active; }
    bool IsWindowActive() const { return m_windowActive; }
    void EnableMouse() { m_mouseEnabled = true; }
    void EnableKeyboard() { m_keyboardEnabled = true; }
    bool IsMouseEnabled() const { return m_mouseEnabled; }
    bool IsKeyboardEnabled() const { return m_keyboardEnabled; }
    // Opens the joystick devices; none is read in this version.
    void ScanJoysticks() {}

    // --- Keys (InputKeyCode: 35 Return, 47 F4, 112 left Alt, ...) ---
    static constexpr uint32_t kKeyCount = 256;
    enum : uint32_t {
        kKeyReturn = 35,
        kKeyF4 = 47,
        kKeyLeftAlt = 112,
    };
    // A key pressed (released false) or let go; codes outside the table are ignored.
    void PushKeyEvent(uint32_t key, bool released);
    bool IsKeyDown(uint32_t key) const { return key < kKeyCount && m_keysDown[key]; }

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
    void* m_display = nullptr;
    unsigned long m_window = 0;
    int16_t m_windowRect[4] = {0, 0, 0, 0};
    bool m_initialized = false;
    bool m_windowActive = true;
    bool m_mouseEnabled = false;
    bool m_keyboardEnabled = false;
    bool m_keysDown[kKeyCount] = {};
    int16_t m_screenRotation = 0;
    uint8_t m_maxJoypads = 8;
    bool m_homeButtonMenuAllowed = true;
};

}  // namespace EngineCore
}  // namespace Nalvora
