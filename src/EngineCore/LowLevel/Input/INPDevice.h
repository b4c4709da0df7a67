// The input device: one snapshot per frame of the keyboard, the pointer, the joypads and the touch points, read
// by every user's HUD and by the scripts, so that all of them see the same input in a frame.
//
// The Kernel creates the one device at start-up and calls Update once per frame before any game runs. Update
// polls the X11 keyboard and pointer of the window the client hands over (INPDevice_X11.cpp), reads the window's
// button and key press events, and drains a queue of pointer events that a host delivering its own events
// pushes; a second queue carries such a host's key events, which the HUD pops while the queue is enabled. The
// window's button presses and releases wait in a third queue and are handed out one change per frame, so that
// every click counts, however many come within one frame. Keys the host keeps for itself while a modifier is
// held (the player's Alt+Return and Alt+F4) are taken out of the snapshot the games read, also when they were
// pressed and released between two polls (their press event says so), and each of their taps is counted. When the
// window polled changes (the switches to full screen and back), the window shown takes the keyboard focus.
//
// Memory contract: the three queues (64 slots each, category 0) are allocated by the constructor and freed by the
// destructor; nothing else is allocated, so Update and the queries never touch the heap. The X11 look-up tables
// (keycodes of the keysyms the poll reads, modifier masks) are built once per display.
// Main thread only; no locks.
#pragma once

#include <cstdint>

#include "EngineCore/LowLevel/Core/Base/Queue.h"
#include "EngineCore/LowLevel/Core/Math/MathTypes.h"
#include "EngineCore/LowLevel/Input/INPJoystick.h"

namespace Nalvora {
namespace EngineCore {

// A pointer event pushed by a host: kind 0 move (x, y the position), 1 button down and 2 button up (button the
// index), 3 wheel (y the delta; x the value the host passed, never read).
struct InputEvent {
    enum : uint8_t { kMove = 0, kButtonDown = 1, kButtonUp = 2, kWheel = 3 };
    uint8_t kind;
    uint8_t button;
    float x;
    float y;
};

// A key event pushed by a host: the UCS-2 character typed (0 for none), the key code and whether it is pressed.
struct KeyEvent {
    uint16_t character;
    uint8_t key;
    uint8_t pressed;
};

// One touch record: tap count (0 while the touch is not down), a state the host stores, the position.
struct TouchPoint {
    uint8_t tapCount;
    uint8_t state;
    float x;
    float y;
};

// An infrared point of a joypad; size -1 when not seen.
struct JoypadIRPoint {
    float x;
    float y;
    float size;
};

// One joypad: its type, battery (0..255), sticks (-1..1), motion vectors, analog buttons (0..1; down above
// 1e-6), IR points and pointer, and the vibration state.
struct JoypadState {
    uint8_t type;
    uint8_t battery;
    bool extensionAttached;
    Vector2 sticks[4];
    Vector3 motion[4];
    float buttons[32];
    JoypadIRPoint irPoints[4];
    Vector2 irPointer;
    bool motionSensorsOn;
    bool vibrationSupported;
    bool vibrationChanged;
    float vibrationMagnitude;
};

class INPDevice {
public:
    // --- Key codes (InputKeyCode), as the scripts' input package names them ---
    static constexpr uint32_t kKeyCount = 256;
    enum : uint8_t {
        kKeyA = 0,  // .. kKeyZ = 25, from the characters typed
        kKeyZ = 25,
        kKeyLControl = 26,
        kKeyRControl = 27,
        kKeyLShift = 28,
        kKeyRShift = 29,
        kKeyUp = 30,
        kKeyDown = 31,
        kKeyRight = 32,
        kKeyLeft = 33,
        kKeyEscape = 34,
        kKeyReturn = 35,
        kKeySpace = 36,
        kKeyPageUp = 37,
        kKeyPageDown = 38,
        kKeyHome = 39,
        kKeyEnd = 40,
        kKeyInsert = 41,
        kKeyDelete = 42,
        kKeyTab = 43,
        kKeyF1 = 44,  // .. kKeyF12 = 55
        kKeyF4 = 47,
        kKeyF12 = 55,
        kKey0 = 56,  // .. kKey9 = 65, from the characters typed
        kKey9 = 65,
        kKeyBackspace = 76,  // 66..75: the keypad digits; 77..97, 99..106, 114: other characters
        kKeyLAlt = 112,
        kKeyRAlt = 113,
        kKeyMenu = 115,
    };
    // The code a typed character sets, or kNoKey (characters outside 0x21..0x7D, and ^).
    static constexpr uint8_t kNoKey = 0xFF;
    static uint8_t GetCharacterKey(uint8_t character);

    // --- Joypad types ---
    enum : uint8_t {
        kJoypadTypeNone = 0,
        kJoypadTypeStandard = 1,
        kJoypadTypeWiimote = 2,
        kJoypadTypePhone = 3,
        kJoypadTypePSP = 4,
        kJoypadTypePS3 = 5,
        kJoypadTypeXbox360 = 6,
    };
    static constexpr uint8_t kMaxJoypadCount = 8;
    static constexpr uint8_t kTouchPointCount = 8;
    static constexpr uint32_t kQueueCapacity = 64;

    // Clears every field, allocates the two queues and initialises the device.
    INPDevice();
    // Shuts the device down when it is initialised; the queues go with it.
    ~INPDevice();
    INPDevice(const INPDevice&) = delete;
    INPDevice& operator=(const INPDevice&) = delete;

    // --- Life cycle and the host's window ---
    // Marks the device initialised and forgets the joysticks; true.
    bool Initialize();
    // Turns the keyboard, its key queue and the mouse off and closes the joysticks; true.
    bool Shutdown();
    bool IsInitialized() const { return m_initialized; }
    // The X11 display (a Display*) and window the poll reads; without either the poll does nothing. A new
    // display has its look-up tables built again at the next poll.
    void SetDisplay(void* display);
    void* GetDisplay() const { return m_display; }
    // A window that replaces the one polled (full screen and back) takes the keyboard focus at the first poll that
    // finds it viewable, also when the switches between two polls bring the same window back.
    void SetWindow(unsigned long window);
    unsigned long GetWindow() const { return m_window; }
    // The player window's rectangle in windowed mode, all 0 in full screen; only whether the size is 0 matters
    // (in windowed mode a window that is not viewable stops the poll, and the keyboard is read only while the
    // window has the input focus).
    void SetWindowRect(int16_t x, int16_t y, uint16_t width, uint16_t height);
    // A window's rectangle was given (windowed mode), not the full screen's zeros.
    bool IsWindowed() const { return m_windowWidth != 0 || m_windowHeight != 0; }
    bool EnableKeyboard();
    void DisableKeyboard();
    bool EnableMouse();
    void DisableMouse();
    // Opens the Linux joysticks once ("/dev/input/js0".."7", else "/dev/js0".."7", non-blocking), types their
    // joypads standard and logs their description; answers whether joypads are available (true at once when
    // they already are). Joysticks plugged in later are not seen (INPDevice_Joysticks.cpp).
    bool ScanJoysticks();
    // Closes every open joystick and clears the joypads' availability.
    void CloseJoysticks();
    // The poll's joystick step, when joypads are available: reads every queued event of each open joystick into
    // its joypad's sticks and buttons; never waits. An unplugged joystick keeps its last values.
    void ReadJoysticks();
    // Test seam: the system calls the joysticks go through (null restores the Linux calls). Change it only while
    // no joystick is open.
    void SetJoystickIO(JoystickIO* io);
    // Joystick slot n (n at most 7).
    const JoystickDevice& GetJoystick(uint8_t n) const { return m_joysticks[n < kMaxJoypadCount ? n : 0]; }
    void ScanDevices() {}

    // --- Keys the host acts on itself ---
    // While `modifier` is held, `key` belongs to the host (the player's Alt+Return and Alt+F4): from the poll
    // that sees both down, or that reads the key's press event made while the modifier was held, until the key
    // is released, IsKeyDown answers false for it, so that neither the HUD nor the scripts see it, and
    // IsHostKeyDown true (for that one poll when the key was already released: a tap between two polls). The
    // press events are read for Alt, Shift and Control as modifiers. At most kMaxHostKeys pairs; a pair given
    // again is kept once. False when the pairs are full.
    static constexpr uint32_t kMaxHostKeys = 4;
    bool AddHostKey(uint8_t modifier, uint8_t key);
    bool IsHostKeyDown(uint8_t key) const;
    // The taps of a host key the last poll read, for a host that acts once per tap: each press event of the key
    // made with its modifier held counts (two taps between two polls count two), also one the window that a
    // switch to full screen or back hid received; the server's repeats of a key held count none. A key the key
    // map alone shows newly the host's (its press reached no window the poll reads) counts one. 0 for other keys
    // and without a keyboard.
    uint32_t GetHostKeyTaps(uint8_t key) const;

    // --- The per-frame step ---
    // Clears the wheel, polls X11, applies the queued pointer events (up to the first button event) and forgets
    // which keys the key queue changed this frame.
    void Update();
    // The X11 part of Update: window state, pointer and keyboard of the frame, then the window's events since the
    // last poll: its button presses and releases queued, of which one change is applied per frame (a press and
    // release between two polls read as a press for one frame and a release for the next; with none queued the
    // buttons are those held), and the host keys' presses and taps; the host's keys taken out.
    void Poll();

    // --- Queries ---
    bool IsMouseAvailable() const { return m_mousePresent; }
    bool IsKeyboardAvailable() const { return m_keyboardPresent; }
    bool IsKeyEventQueueEnabled() const { return m_keyEventQueueEnabled; }
    bool AreJoypadsAvailable() const { return m_joypadsAvailable; }
    bool IsMultiTouchEnabled() const { return m_multiTouchEnabled; }
    bool IsMultiTouchSupported() const { return false; }
    bool IsVirtualMouseEnabled() const { return m_virtualMouseEnabled; }
    // True with the virtual mouse on.
    bool IsMouseInside() const { return m_virtualMouseEnabled || m_mouseInside; }
    // False while the window is not viewable in windowed mode.
    bool IsInputActive() const { return m_inputActive; }
    // False while no keyboard is present.
    bool IsKeyDown(uint8_t key) const;
    // -1..1 with y up; the virtual mouse's while it is on.
    Vector2 GetMousePosition() const { return m_virtualMouseEnabled ? m_virtualMousePosition : m_mousePosition; }
    // Bit 0 left, 1 right, 2 middle; the virtual mouse's while it is on.
    bool IsMouseButtonDown(uint8_t button) const;
    bool IsWheelUp() const { return m_wheelSupported && m_wheelUp; }
    bool IsWheelDown() const { return m_wheelSupported && m_wheelDown; }
    // Touch record n; the eight records lie one after another. Null past the last.
    const TouchPoint* GetTouchPoint(uint8_t n) const { return n < kTouchPointCount ? &m_touchPoints[n] : nullptr; }
    // The joypad queries answer their default without joypads, for n above 7 and for indices past a record.
    uint8_t GetJoypadType(uint8_t n) const;
    bool IsJoypadExtensionAttached(uint8_t n) const;
    // battery / 255 for a joypad with a type, else 0.
    float GetJoypadBatteryLevel(uint8_t n) const;
    bool IsJoypadButtonDown(uint8_t n, uint8_t button) const;
    float GetJoypadButtonValue(uint8_t n, uint8_t button) const;
    Vector2 GetJoypadStickAxis(uint8_t n, uint8_t stick) const;
    // (0, 0, 1) unless the motion sensors are on.
    Vector3 GetJoypadMotionVector(uint8_t n, uint8_t index) const;
    JoypadIRPoint GetJoypadIRPoint(uint8_t n, uint8_t part, uint8_t index) const;
    Vector2 GetJoypadIRPointer(uint8_t n, uint8_t part) const;

    // --- Settings ---
    // Degrees by which pushed pointer, touch and motion input is turned (0, 90, 180, -90 ...).
    void SetScreenRotation(int16_t degrees) { m_screenRotation = degrees; }
    int16_t GetScreenRotation() const { return m_screenRotation; }
    // Stores min(count, 8).
    void SetMaxJoypads(uint8_t count) { m_maxJoypads = count < kMaxJoypadCount ? count : kMaxJoypadCount; }
    uint8_t GetMaxJoypads() const { return m_maxJoypads; }
    void SetHomeButtonMenuAllowed(bool allowed) { m_homeButtonMenuAllowed = allowed; }
    bool IsHomeButtonMenuAllowed() const { return m_homeButtonMenuAllowed; }
    void SetInputActive(bool active) { m_inputActive = active; }
    bool EnableVirtualMouse();
    void DisableVirtualMouse() { m_virtualMouseEnabled = false; }
    // Stored as given: no clamping, no rotation.
    void SetVirtualMousePosition(const Vector2& position) { m_virtualMousePosition = position; }
    // Bit (button mod 32) of the one-byte set: buttons 8..31 set nothing.
    void SetVirtualMouseButtonDown(uint8_t button, bool down);
    // Moves the real pointer there (with a mouse, while the input is active) and takes it as the position.
    void SetMousePosition(const Vector2& position);
    // Stores a changed magnitude when joypad n vibrates; answers whether it does (false for n above 7).
    bool SetJoypadVibrationsMagnitude(uint8_t n, float magnitude);
    // The stored magnitude of joypad n (0 for n above 7).
    float GetJoypadVibrationsMagnitude(uint8_t n) const {
        return n < kMaxJoypadCount ? m_joypads[n].vibrationMagnitude : 0.0f;
    }
    void EnableJoypadMotionSensors(uint8_t, bool) {}
    void EnableJoypadIRMotionSensors(uint8_t, bool) {}
    void EnableMultiTouch(bool) {}

    // --- Injection by a host that receives events itself ---
    // Turns the position by the screen rotation, takes whether it lies in -1..1 as the pointer's inside state
    // and queues it; a full queue drops it and changes nothing.
    void PushMouseMoveEvent(const Vector2& position);
    void PushMouseButtonEvent(uint8_t button, bool down);
    void PushMouseWheelEvent(int32_t value, float delta);
    void SetMouseInside(bool inside) { m_mouseInside = inside; }
    // False for no event or a full queue.
    bool PushKeyEvent(const KeyEvent* event);
    // The oldest queued key event, applied to the key map, or null: queue off or empty, or its key already
    // changed this frame (it waits for the next). The event stays valid until the next call.
    const KeyEvent* PopKeyEvent();
    void ClearKeyEvents() { m_keyEvents.Clear(); }
    void EnableKeyEventQueue() { m_keyEventQueueEnabled = true; }
    void DisableKeyEventQueue() { m_keyEventQueueEnabled = false; }
    // Clears the mouse buttons (with the window's changes still queued), the key map and the key queue; false.
    bool ResetKeyboardState();
    void SetKeyDown(uint8_t key, bool down);
    // Ignored for n above 7; the position is turned by the screen rotation.
    void SetTouchPoint(uint8_t n, uint8_t state, uint8_t tapCount, const Vector2* position);
    // Each ignores n above 7 and indices past the record.
    void SetJoypadType(uint8_t n, uint8_t type);
    void SetJoypadButtonValue(uint8_t n, uint8_t button, float value);
    void SetJoypadStickAxis(uint8_t n, uint8_t stick, const Vector2* axis);
    // x and y turned by the screen rotation, z kept.
    void SetJoypadMotionVector(uint8_t n, uint8_t index, const Vector3* motion);
    void ResetJoypad(uint8_t n, bool clearType, bool clearState);
    // For a host that reads joypads itself: whether the joypad records are answered, and whether joypad n
    // (ignored above 7) takes a vibration magnitude.
    void SetJoypadsAvailable(bool available) { m_joypadsAvailable = available; }
    void SetJoypadVibrationSupported(uint8_t n, bool supported) {
        if (n < kMaxJoypadCount) m_joypads[n].vibrationSupported = supported;
    }
    void ResetAllJoypads(bool clearType, bool clearState);

private:
    // The keysyms the poll reads through their keycodes (INPDevice_X11.cpp), and the modifier keysyms.
    static constexpr uint32_t kKeysymRowCount = 44;
    static constexpr uint32_t kModifierKeysymCount = 4;  // Meta_L, Meta_R, Mode_switch, ISO_Level3_Shift

    bool IsJoypadReadable(uint8_t n) const { return m_joypadsAvailable && n < kMaxJoypadCount; }
    Vector2 Rotate(float x, float y) const;
    void ApplyInputEvents();
    void BuildXTables();
    // The pointer's position and whether it is inside; `heldButtons` gets the buttons held (bits 0..2), and the
    // wheel the state of its buttons.
    void PollPointer(uint8_t& heldButtons);
    // The window's button and key events since the last poll, taken off the connection's queue, where nothing
    // else reads them: presses and releases of the three buttons go into the button queue (a full queue drops
    // the newest), a wheel press sets the wheel for this frame, and a host key's press made with its modifier
    // held marks it pressed and counts a tap (NoteHostKeyEvent).
    void ReadWindowEvents();
    // The first queued button change that changes a button is applied (those that change nothing go with it);
    // with none, the buttons are those held.
    void ApplyWindowButtonEvent(uint8_t heldButtons);
    // A press or release event of the keycode with the modifier state and server time (every key event the window
    // brings comes here, in order): a press made with a host key's modifier held marks the key pressed and, unless
    // it is the server's repeat of a key held (a press right after the key's release, of the same time), counts a
    // tap.
    void NoteHostKeyEvent(bool press, unsigned int keycode, unsigned int state, unsigned long time);
    // The modifier state mask of a modifier key code (Alt, Shift, Control); 0 for others.
    unsigned int GetModifierMask(uint8_t modifier) const;
    // In windowed mode: whether the window has the keyboard (it holds the input focus, or the focus follows the
    // pointer and the pointer is in the window).
    bool HasKeyboardFocus();
    void PollKeyboard();
    // The host's keys of this poll: taken out of the key map; a key newly taken without a tap counts one.
    void TakeHostKeys();
    bool OpenJoysticks(const char* pathFormat);
    void DescribeJoystick(uint8_t n);
    void ApplyJoystickEvent(uint8_t n, const JoystickEvent& event);

    // Flags, in the order the per-frame code reads them.
    bool m_initialized = false;
    bool m_mousePresent = false;
    bool m_keyboardPresent = false;
    bool m_keyEventQueueEnabled = false;
    bool m_joypadsAvailable = false;
    bool m_multiTouchEnabled = false;
    bool m_virtualMouseEnabled = false;
    bool m_mouseInside = false;
    bool m_inputActive = true;
    bool m_wheelSupported = false;
    bool m_wheelUp = false;
    bool m_wheelDown = false;
    uint8_t m_maxJoypads = kMaxJoypadCount;
    bool m_homeButtonMenuAllowed = true;
    int16_t m_screenRotation = 0;
    uint8_t m_mouseButtons = 0;
    uint8_t m_virtualMouseButtons = 0;
    uint32_t m_keyDown[kKeyCount / 32] = {};
    uint32_t m_keyChanged[kKeyCount / 32] = {};
    uint32_t m_hostKeyDown[kKeyCount / 32] = {};
    uint32_t m_hostKeyPressed[kKeyCount / 32] = {};  // host keys whose press event came since the last poll
    struct HostKey {
        uint8_t modifier;
        uint8_t key;
        uint16_t taps;  // counted since the start of the last poll
    };
    HostKey m_hostKeys[kMaxHostKeys] = {};
    uint32_t m_hostKeyCount = 0;
    Vector2 m_mousePosition;
    Vector2 m_virtualMousePosition;
    KeyEvent m_lastKeyEvent = {};
    TouchPoint m_touchPoints[kTouchPointCount] = {};
    JoypadState m_joypads[kMaxJoypadCount];
    Queue<InputEvent> m_inputEvents;
    Queue<KeyEvent> m_keyEvents;
    Queue<InputEvent> m_windowButtonEvents;  // the window's button presses and releases not applied yet

    // The window system's side.
    void* m_display = nullptr;
    unsigned long m_window = 0;
    unsigned long m_eventsWindow = 0;  // the window whose button and key events are selected
    bool m_keyboardFocusPending = false;  // the window polled changed: it takes the focus once viewable
    // The last key event read, when it was a release (keycode 0 after a press): the server repeats a key held as its
    // release and a press of the same time, the one right after the other.
    unsigned int m_releasedKeycode = 0;
    unsigned long m_releaseTime = 0;
    uint16_t m_windowWidth = 0;
    uint16_t m_windowHeight = 0;
    bool m_xTablesBuilt = false;
    uint8_t m_rowKeycodes[kKeysymRowCount] = {};
    uint8_t m_modifierKeycodes[kModifierKeysymCount] = {};
    unsigned int m_altLMask = 0;
    unsigned int m_altRMask = 0;
    unsigned int m_metaLMask = 0;
    unsigned int m_metaRMask = 0;
    unsigned int m_modeSwitchMask = 0;

    // The joysticks' side.
    JoystickIO* m_joystickIO = &JoystickIO::GetSystem();
    JoystickDevice m_joysticks[kMaxJoypadCount];
};

// Colour fades of a packed colour of four bytes (each a channel 0..255) by t in 0..1.
uint32_t FadeColorToWhite(uint32_t color, float t);
uint32_t FadeColorToBlack(uint32_t color, float t);

}  // namespace EngineCore
}  // namespace Nalvora
