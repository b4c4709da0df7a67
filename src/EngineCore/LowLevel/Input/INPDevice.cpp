// The input device's life, its per-frame step, the queries of its snapshot, the settings and the injection of a
// host's own events.
#include "EngineCore/LowLevel/Input/INPDevice.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// A joypad button counts as down above this value.
constexpr float kButtonThreshold = 1e-6f;

// Stands in for a motion reading while a joypad's sensors are off, and is what ResetJoypad writes
// into each motion slot.
const Vector3 kRestingMotion(0.0f, 0.0f, 1.0f);

// The upper three bits of the index choose the word and the lower five the bit: key 47 is bit 15
// of word 1. An 8-bit index ends at word 7, so the eight-word key maps need no range check.
bool IsBitSet(const uint32_t* bits, uint8_t index) { return (bits[index >> 5] >> (index & 31)) & 1u; }

void SetBit(uint32_t* bits, uint8_t index, bool on) {
    const uint32_t mask = 1u << (index & 31);
    if (on) {
        bits[index >> 5] |= mask;
    } else {
        bits[index >> 5] &= ~mask;
    }
}

// Indices of 8 and above are dropped here, so callers may pass a button number unchecked.
void SetByteBit(uint8_t& bits, uint8_t index, bool on) {
    if (index >= 8) return;
    const uint8_t mask = static_cast<uint8_t>(1u << index);
    bits = on ? static_cast<uint8_t>(bits | mask) : static_cast<uint8_t>(bits & ~mask);
}

}  // namespace

INPDevice::INPDevice()
    : m_inputEvents(kQueueCapacity), m_keyEvents(kQueueCapacity), m_windowButtonEvents(kQueueCapacity) {
    // The joypad records have no initialisers of their own, so both flags are needed here to give
    // each field a defined value before a query can read it.
    ResetAllJoypads(true, true);
    Initialize();
}

INPDevice::~INPDevice() {
    if (m_initialized) Shutdown();
}

bool INPDevice::Initialize() {
    m_initialized = true;
    return m_initialized;
}

bool INPDevice::Shutdown() {
    DisableKeyboard();
    DisableMouse();
    CloseJoysticks();
    m_joypadsAvailable = false;
    return true;
}

void INPDevice::SetDisplay(void* display) {
    // Keycodes, modifier masks and the event selection belong to one display, so a different one
    // makes them stale. Passing the same display again costs nothing and keeps them.
    if (display != m_display) {
        m_xTablesBuilt = false;
        m_eventsWindow = 0;
        m_keyboardFocusPending = false;
    }
    m_display = display;
}

void INPDevice::SetWindow(unsigned long window) {
    // The first window given does not ask for the focus, since m_window is still 0 then. Going
    // from A to B sets the flag, and going back to A before a poll leaves it set.
    if (window != m_window && m_window != 0) m_keyboardFocusPending = true;
    m_window = window;
}

void INPDevice::SetWindowRect(int16_t, int16_t, uint16_t width, uint16_t height) {
    m_windowWidth = width;
    m_windowHeight = height;
}

// Also turns the key event queue off, so a host that wants queued keys must call
// EnableKeyEventQueue after this, not before.
bool INPDevice::EnableKeyboard() {
    m_keyboardPresent = true;
    m_keyEventQueueEnabled = false;
    return true;
}

void INPDevice::DisableKeyboard() {
    m_keyboardPresent = false;
    m_keyEventQueueEnabled = false;
}

bool INPDevice::EnableMouse() {
    m_mousePresent = true;
    m_wheelSupported = true;
    return true;
}

void INPDevice::DisableMouse() {
    m_mousePresent = false;
    m_wheelSupported = false;
}

// --- The per-frame step ---

void INPDevice::Update() {
    // Cleared before the poll and the queued events, since either may set the wheel for this
    // frame. A wheel turn is thus seen for one frame only.
    m_wheelUp = false;
    m_wheelDown = false;
    Poll();
    // Runs after the poll, so a position pushed by the host replaces the one polled in the same
    // frame.
    ApplyInputEvents();
    // From here until the next Update, PopKeyEvent may change each key once.
    for (uint32_t& word : m_keyChanged) word = 0;
}

// Drains moves and wheel events freely but stops after a button event. With move, down, move, up
// queued, the first frame applies the first move and the press, the next frame the second move and
// the release.
void INPDevice::ApplyInputEvents() {
    while (!m_inputEvents.IsEmpty()) {
        const InputEvent event = m_inputEvents.Peek();
        m_inputEvents.Pop();
        switch (event.kind) {
            case InputEvent::kMove:
                m_mousePosition = Vector2(event.x, event.y);
                continue;
            case InputEvent::kWheel:
                // Both flags are written by each wheel event, so the last one in a frame wins: a
                // delta of 1 followed by -1 reads as down only.
                m_wheelUp = event.y > 0.0f;
                m_wheelDown = event.y < 0.0f;
                continue;
            case InputEvent::kButtonDown:
            case InputEvent::kButtonUp:
                SetByteBit(m_mouseButtons, event.button, event.kind == InputEvent::kButtonDown);
                return;  // one button event per frame: a press and its release each get a frame
            default:
                return;
        }
    }
}

// --- Queries ---

bool INPDevice::IsKeyDown(uint8_t key) const { return m_keyboardPresent && IsBitSet(m_keyDown, key); }

// Known pairs are looked for before the limit is checked, so giving one again succeeds even when
// the table is full.
bool INPDevice::AddHostKey(uint8_t modifier, uint8_t key) {
    for (uint32_t i = 0; i < m_hostKeyCount; ++i) {
        if (m_hostKeys[i].modifier == modifier && m_hostKeys[i].key == key) return true;
    }
    if (m_hostKeyCount == kMaxHostKeys) return false;
    m_hostKeys[m_hostKeyCount++] = HostKey{modifier, key, 0};
    return true;
}

bool INPDevice::IsHostKeyDown(uint8_t key) const { return m_keyboardPresent && IsBitSet(m_hostKeyDown, key); }

uint32_t INPDevice::GetHostKeyTaps(uint8_t key) const {
    uint32_t taps = 0;
    for (uint32_t i = 0; m_keyboardPresent && i < m_hostKeyCount; ++i) {
        // Takes the largest count instead of the sum, because a key may be paired with several
        // modifiers: two pairs that each hold 1 for the same press give 1, not 2.
        if (m_hostKeys[i].key == key && m_hostKeys[i].taps > taps) taps = m_hostKeys[i].taps;
    }
    return taps;
}

void INPDevice::TakeHostKeys() {
    // Decided on the key map as polled, so that two pairs sharing a key agree. A press event read this poll takes
    // the key whatever the map says: released already (a tap), or still down once the modifier went first.
    uint32_t taken[kKeyCount / 32] = {};
    for (uint32_t i = 0; i < m_hostKeyCount; ++i) {
        const HostKey& pair = m_hostKeys[i];
        // The modifier is needed only to begin: a key that was the host's at the last poll stays
        // so until it is released. Letting go of Alt before Return therefore does not hand Return
        // to the games.
        const bool held = IsBitSet(m_keyDown, pair.key) &&
                          (IsBitSet(m_hostKeyDown, pair.key) || IsBitSet(m_keyDown, pair.modifier));
        if (held || IsBitSet(m_hostKeyPressed, pair.key)) SetBit(taken, pair.key, true);
    }
    for (uint32_t i = 0; i < m_hostKeyCount; ++i) {
        HostKey& pair = m_hostKeys[i];
        // Covers a key newly taken for which no press event was counted. m_hostKeyDown must still
        // hold the previous poll's keys here, or a key kept down would count again at each poll.
        if (pair.taps == 0 && IsBitSet(taken, pair.key) && !IsBitSet(m_hostKeyDown, pair.key)) pair.taps = 1;
    }
    // The maps change only now, after both passes have read them. Clearing the pressed marks
    // limits a key already released to this one poll.
    for (uint32_t w = 0; w < kKeyCount / 32; ++w) {
        m_hostKeyDown[w] = taken[w];
        m_keyDown[w] &= ~taken[w];
        m_hostKeyPressed[w] = 0;
    }
}

bool INPDevice::IsMouseButtonDown(uint8_t button) const {
    if (button >= 8) return false;
    // The two sets are kept apart and never merged, so turning the virtual mouse off shows the
    // real buttons as they are by then.
    const uint8_t bits = m_virtualMouseEnabled ? m_virtualMouseButtons : m_mouseButtons;
    return (bits >> button) & 1u;
}

uint8_t INPDevice::GetJoypadType(uint8_t n) const { return IsJoypadReadable(n) ? m_joypads[n].type : 0; }

bool INPDevice::IsJoypadExtensionAttached(uint8_t n) const {
    return IsJoypadReadable(n) && m_joypads[n].extensionAttached;
}

float INPDevice::GetJoypadBatteryLevel(uint8_t n) const {
    // ResetJoypad sets the battery to 255, so without the type check an empty slot would report a
    // full battery.
    if (!IsJoypadReadable(n) || m_joypads[n].type == kJoypadTypeNone) return 0.0f;
    return m_joypads[n].battery / 255.0f;
}

bool INPDevice::IsJoypadButtonDown(uint8_t n, uint8_t button) const {
    // An unreadable joypad or a button index above 31 yields 0, which lies below the threshold and
    // so reads as up.
    return GetJoypadButtonValue(n, button) > kButtonThreshold;
}

float INPDevice::GetJoypadButtonValue(uint8_t n, uint8_t button) const {
    if (!IsJoypadReadable(n) || button >= 32) return 0.0f;
    return m_joypads[n].buttons[button];
}

Vector2 INPDevice::GetJoypadStickAxis(uint8_t n, uint8_t stick) const {
    if (!IsJoypadReadable(n) || stick > 3) return Vector2();
    return m_joypads[n].sticks[stick];
}

Vector3 INPDevice::GetJoypadMotionVector(uint8_t n, uint8_t index) const {
    if (!IsJoypadReadable(n) || index > 3 || !m_joypads[n].motionSensorsOn) return kRestingMotion;
    return m_joypads[n].motion[index];
}

JoypadIRPoint INPDevice::GetJoypadIRPoint(uint8_t n, uint8_t part, uint8_t index) const {
    if (!IsJoypadReadable(n) || part != 0 || index > 3) return JoypadIRPoint{0.0f, 0.0f, -1.0f};
    return m_joypads[n].irPoints[index];
}

Vector2 INPDevice::GetJoypadIRPointer(uint8_t n, uint8_t part) const {
    if (!IsJoypadReadable(n) || part != 0) return Vector2();
    return m_joypads[n].irPointer;
}

// --- Settings ---

bool INPDevice::EnableVirtualMouse() {
    m_virtualMouseEnabled = true;
    return true;
}

void INPDevice::SetVirtualMouseButtonDown(uint8_t button, bool down) {
    // The modulo comes first, then SetByteBit's limit: button 33 changes bit 1, while button 40
    // becomes 8 and changes nothing.
    SetByteBit(m_virtualMouseButtons, static_cast<uint8_t>(button % 32), down);
}

bool INPDevice::SetJoypadVibrationsMagnitude(uint8_t n, float magnitude) {
    if (n >= kMaxJoypadCount) return false;
    JoypadState& joypad = m_joypads[n];
    if (!joypad.vibrationSupported) return false;
    // Only a different magnitude raises the changed flag, but true is returned either way, as it
    // tells that the joypad vibrates.
    if (joypad.vibrationMagnitude != magnitude) {
        joypad.vibrationMagnitude = magnitude;
        joypad.vibrationChanged = true;
    }
    return true;
}

// --- Injection ---

Vector2 INPDevice::Rotate(float x, float y) const {
    // With y up, 90 turns counter-clockwise: (1, 0) becomes (0, 1). 450 and -270 are the same
    // turn. Angles not listed, such as 45, leave the point as it is.
    switch (m_screenRotation) {
        case 90:
        case 450:
        case -270:
            return Vector2(-y, x);
        case 270:
        case -90:
        case -450:
            return Vector2(y, -x);
        case 180:
        case -180:
        case 540:
            return Vector2(-x, -y);
        default:
            return Vector2(x, y);
    }
}

void INPDevice::PushMouseMoveEvent(const Vector2& position) {
    if (m_inputEvents.IsFull()) return;
    const Vector2 turned = Rotate(position.x, position.y);
    // The edges count as inside. This flag changes at once, while the position waits for
    // ApplyInputEvents; a position outside is still queued, unclamped.
    m_mouseInside = turned.x >= -1.0f && turned.x <= 1.0f && turned.y >= -1.0f && turned.y <= 1.0f;
    m_inputEvents.Push(InputEvent{InputEvent::kMove, 0, turned.x, turned.y});
}

void INPDevice::PushMouseButtonEvent(uint8_t button, bool down) {
    m_inputEvents.Push(InputEvent{down ? InputEvent::kButtonDown : InputEvent::kButtonUp, button, 0.0f, 0.0f});
}

void INPDevice::PushMouseWheelEvent(int32_t value, float delta) {
    m_inputEvents.Push(InputEvent{InputEvent::kWheel, 0, static_cast<float>(value), delta});
}

bool INPDevice::PushKeyEvent(const KeyEvent* event) { return event != nullptr && m_keyEvents.Push(*event); }

const KeyEvent* INPDevice::PopKeyEvent() {
    if (!m_keyEventQueueEnabled || m_keyEvents.IsEmpty()) return nullptr;
    const KeyEvent& event = m_keyEvents.Peek();
    // A blocked event also holds back those behind it, which keeps the order. With A down, A up, B
    // down queued, the first call returns A down and the next null; after Update the other two
    // follow.
    if (IsBitSet(m_keyChanged, event.key)) return nullptr;
    SetBit(m_keyDown, event.key, event.pressed != 0);
    SetBit(m_keyChanged, event.key, true);
    // Copied before the slot is popped, since the caller gets a pointer that must outlive the
    // queue entry.
    m_lastKeyEvent = event;
    m_keyEvents.Pop();
    return &m_lastKeyEvent;
}

// Pointer events pushed by the host stay in m_inputEvents and still apply at later updates. The
// result is a constant, not a sign of failure.
bool INPDevice::ResetKeyboardState() {
    m_mouseButtons = 0;
    // Changes still waiting would otherwise be applied to the buttons just cleared.
    m_windowButtonEvents.Clear();
    for (uint32_t& word : m_keyDown) word = 0;
    m_keyEvents.Clear();
    return false;
}

void INPDevice::SetKeyDown(uint8_t key, bool down) { SetBit(m_keyDown, key, down); }

void INPDevice::SetTouchPoint(uint8_t n, uint8_t state, uint8_t tapCount, const Vector2* position) {
    if (n >= kTouchPointCount) return;
    TouchPoint& point = m_touchPoints[n];
    point.state = state;
    point.tapCount = tapCount;
    // Without a position the record keeps its last one, so a host can report a release by state
    // and tap count alone.
    if (position != nullptr) {
        const Vector2 turned = Rotate(position->x, position->y);
        point.x = turned.x;
        point.y = turned.y;
    }
}

void INPDevice::SetJoypadType(uint8_t n, uint8_t type) {
    if (n < kMaxJoypadCount) m_joypads[n].type = type;
}

void INPDevice::SetJoypadButtonValue(uint8_t n, uint8_t button, float value) {
    if (n < kMaxJoypadCount && button < 32) m_joypads[n].buttons[button] = value;
}

void INPDevice::SetJoypadStickAxis(uint8_t n, uint8_t stick, const Vector2* axis) {
    if (n < kMaxJoypadCount && stick <= 3 && axis != nullptr) m_joypads[n].sticks[stick] = *axis;
}

void INPDevice::SetJoypadMotionVector(uint8_t n, uint8_t index, const Vector3* motion) {
    if (n >= kMaxJoypadCount || index > 3 || motion == nullptr) return;
    const Vector2 turned = Rotate(motion->x, motion->y);
    m_joypads[n].motion[index] = Vector3(turned.x, turned.y, motion->z);
}

// The flags work independently: clearing the state alone keeps the type, and clearing the type
// alone keeps the sticks and buttons.
void INPDevice::ResetJoypad(uint8_t n, bool clearType, bool clearState) {
    if (n >= kMaxJoypadCount) return;
    JoypadState& joypad = m_joypads[n];
    if (clearType) joypad.type = kJoypadTypeNone;
    if (!clearState) return;
    joypad.battery = 255;
    joypad.extensionAttached = false;
    for (JoypadIRPoint& point : joypad.irPoints) point = JoypadIRPoint{0.0f, 0.0f, -1.0f};
    joypad.irPointer = Vector2();
    joypad.motionSensorsOn = false;
    // Support is dropped with the state, so a host must call SetJoypadVibrationSupported again
    // after such a reset before a magnitude is accepted.
    joypad.vibrationSupported = false;
    joypad.vibrationChanged = false;
    joypad.vibrationMagnitude = 0.0f;
    for (Vector3& motion : joypad.motion) motion = kRestingMotion;
    for (Vector2& stick : joypad.sticks) stick = Vector2();
    for (float& value : joypad.buttons) value = 0.0f;
}

void INPDevice::ResetAllJoypads(bool clearType, bool clearState) {
    for (uint8_t n = 0; n < kMaxJoypadCount; ++n) ResetJoypad(n, clearType, clearState);
}

}  // namespace EngineCore
}  // namespace Nalvora
