// The input device's X11 poll: the window's state, the pointer and the keyboard of the frame read with four
// round trips, the window's button and key events since the last poll, the keyboard focus taken by a window that
// replaces another, the keycode and modifier tables built once per display, the character-to-key table, and the
// pointer warp.
//
// Every request of the poll waits for its reply, so an X error (a window destroyed under the poll) arrives
// before the call returns: the error trap turns it into a failed answer for that frame instead of the X
// library's default handler, which would end the process.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceX11.h"
#include "EngineCore/LowLevel/Input/INPDevice.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// The keysyms read through their keycodes and the code each sets. Home and Begin both set Home's code.
struct KeysymRow {
    KeySym keysym;
    uint8_t key;
};
constexpr KeysymRow kKeysymRows[] = {
    {XK_Shift_L, INPDevice::kKeyLShift},
    {XK_Shift_R, INPDevice::kKeyRShift},
    {XK_Control_L, INPDevice::kKeyLControl},
    {XK_Control_R, INPDevice::kKeyRControl},
    {XK_Alt_L, INPDevice::kKeyLAlt},
    {XK_Alt_R, INPDevice::kKeyRAlt},
    {XK_Up, INPDevice::kKeyUp},
    {XK_Down, INPDevice::kKeyDown},
    {XK_Right, INPDevice::kKeyRight},
    {XK_Left, INPDevice::kKeyLeft},
    {XK_Escape, INPDevice::kKeyEscape},
    {XK_Return, INPDevice::kKeyReturn},
    {XK_space, INPDevice::kKeySpace},
    {XK_Page_Up, INPDevice::kKeyPageUp},
    {XK_Page_Down, INPDevice::kKeyPageDown},
    {XK_Begin, INPDevice::kKeyHome},
    {XK_Home, INPDevice::kKeyHome},
    {XK_End, INPDevice::kKeyEnd},
    {XK_Insert, INPDevice::kKeyInsert},
    {XK_Delete, INPDevice::kKeyDelete},
    {XK_Tab, INPDevice::kKeyTab},
    {XK_BackSpace, INPDevice::kKeyBackspace},
    {XK_F1, 44},
    {XK_F2, 45},
    {XK_F3, 46},
    {XK_F4, 47},
    {XK_F5, 48},
    {XK_F6, 49},
    {XK_F7, 50},
    {XK_F8, 51},
    {XK_F9, 52},
    {XK_F10, 53},
    {XK_F11, 54},
    {XK_F12, 55},
    {XK_KP_1, 67},
    {XK_KP_2, 68},
    {XK_KP_3, 69},
    {XK_KP_4, 70},
    {XK_KP_5, 71},
    {XK_KP_6, 72},
    {XK_KP_7, 73},
    {XK_KP_8, 74},
    {XK_KP_9, 75},
    {XK_KP_0, 66},
};

// Meta_L, Meta_R, Mode_switch and ISO_Level3_Shift, in the order of the device's modifier keycodes.
constexpr KeySym kModifierKeysyms[] = {XK_Meta_L, XK_Meta_R, XK_Mode_switch, XK_ISO_Level3_Shift};
enum { kMetaL = 0, kMetaR = 1, kModeSwitch = 2, kLevel3Shift = 3 };

// The codes that the characters 0x21..0x7D set, from 0x21 on; kNoKey for ^ and for none.
constexpr uint8_t kCharacterKeys[0x7E - 0x21] = {
    78,  105, 94,  97,  114, 99,  103, 90,  91,  102, 101, 77,  100, 93,  95,   // ! " # $ % & ' ( ) * + , - . /
    56,  57,  58,  59,  60,  61,  62,  63,  64,  65,                           // 0..9
    79,  80,  81,  82,  83,  84,  85,                                          // : ; < = > ? @
    0,   1,   2,   3,   4,   5,   6,   7,   8,   9,   10,  11,  12,  13,  14,  // A..O
    15,  16,  17,  18,  19,  20,  21,  22,  23,  24,  25,                      // P..Z
    86,  96,  87,  255, 92,  104,                                              // [ \ ] ^ _ `
    0,   1,   2,   3,   4,   5,   6,   7,   8,   9,   10,  11,  12,  13,  14,  // a..o
    15,  16,  17,  18,  19,  20,  21,  22,  23,  24,  25,                      // p..z
    88,  106, 89,                                                              // { | }
};
// The window's size from XGetGeometry; false when the request fails.
bool ReadWindowSize(Display* display, Window window, unsigned int& width, unsigned int& height) {
    Window root;
    int x;
    int y;
    unsigned int border;
    unsigned int depth;
    return XGetGeometry(display, window, &root, &x, &y, &width, &height, &border, &depth) != 0;
}

// The window's events the poll asks for, added to those its owner asked for, and takes off the queue. Key
// releases tell the server's repeats of a host key held from new taps.
constexpr long kWindowEventMask = ButtonPressMask | ButtonReleaseMask | KeyPressMask | KeyReleaseMask;
constexpr long kReadEventMask = kWindowEventMask;

bool IsKeycodeDown(const char* keys, uint8_t keycode) {
    return keycode != 0 && ((static_cast<unsigned char>(keys[keycode >> 3]) >> (keycode & 7)) & 1u);
}

}  // namespace

uint8_t INPDevice::GetCharacterKey(uint8_t character) {
    if (character < 0x21 || character > 0x7D) return kNoKey;
    return kCharacterKeys[character - 0x21];
}

void INPDevice::BuildXTables() {
    Display* display = static_cast<Display*>(m_display);
    static_assert(sizeof(kKeysymRows) / sizeof(kKeysymRows[0]) == kKeysymRowCount, "one keycode per row");
    for (uint32_t i = 0; i < kKeysymRowCount; ++i) {
        m_rowKeycodes[i] = XKeysymToKeycode(display, kKeysymRows[i].keysym);
    }
    for (uint32_t i = 0; i < kModifierKeysymCount; ++i) {
        m_modifierKeycodes[i] = XKeysymToKeycode(display, kModifierKeysyms[i]);
    }
    m_altLMask = m_altRMask = m_metaLMask = m_metaRMask = m_modeSwitchMask = 0;
    if (XModifierKeymap* map = XGetModifierMapping(display)) {
        // Mod1..Mod5: the modifiers the Alt, Meta and Mode_switch keys may be bound to.
        for (int modifier = Mod1MapIndex; modifier <= Mod5MapIndex; ++modifier) {
            const unsigned int mask = 1u << modifier;
            for (int k = 0; k < map->max_keypermod; ++k) {
                const KeyCode keycode = map->modifiermap[modifier * map->max_keypermod + k];
                if (keycode == 0) continue;
                switch (XkbKeycodeToKeysym(display, keycode, 0, 0)) {
                    case XK_Meta_L: m_metaLMask = mask; break;
                    case XK_Meta_R: m_metaRMask = mask; break;
                    case XK_Alt_L: m_altLMask = mask; break;
                    case XK_Alt_R: m_altRMask = mask; break;
                    case XK_Mode_switch: m_modeSwitchMask = mask; break;
                    default: break;
                }
            }
        }
        XFreeModifiermap(map);
    }
    m_xTablesBuilt = true;
}

void INPDevice::Poll() {
    for (uint32_t i = 0; i < m_hostKeyCount; ++i) m_hostKeys[i].taps = 0;
    if (m_display == nullptr || m_window == 0) return;
    Display* display = static_cast<Display*>(m_display);
    m_mouseInside = false;
    m_mousePosition = Vector2();

    // No display given to the trap: each request below waits for its reply, so no error is still on its way
    // when the trap goes, and the frame needs no extra round trip.
    GFXXErrorTrap trap(nullptr);
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, m_window, &attributes) || trap.HasFailed()) return;
    const bool windowed = IsWindowed();
    if (windowed && attributes.map_state != IsViewable) {
        m_inputActive = false;
        return;
    }
    m_inputActive = true;
    const bool readsWindow = m_mousePresent || m_keyboardPresent;
    if (readsWindow && m_eventsWindow != m_window) {
        // The window tells of its button and key presses once it is asked to, in addition to what it was asked
        // for.
        XSelectInput(display, m_window, attributes.your_event_mask | kWindowEventMask);
        // The events the window left behind received after its last poll are dropped: read once it shows again,
        // they would come late. The host's keys among them still count: a second quick tap of Alt+Return reaches
        // the window that the first one's switch hides.
        XEvent stale;
        if (m_eventsWindow != 0) {
            while (XCheckWindowEvent(display, m_eventsWindow, kReadEventMask, &stale)) {
                if (stale.type != KeyPress && stale.type != KeyRelease) continue;
                if (m_keyboardPresent && m_hostKeyCount != 0) {
                    NoteHostKeyEvent(stale.type == KeyPress, stale.xkey.keycode, stale.xkey.state, stale.xkey.time);
                }
            }
        }
        m_eventsWindow = m_window;
    }
    if (m_keyboardFocusPending && attributes.map_state == IsViewable) {
        // A window that replaced another one (SetWindow) is where the user's keys go now. The focus that followed
        // the window hidden went back to the root or to the pointer: the window shown takes it, and keeps it until
        // something gives it to another window. No reply comes for the request: an error (the window hidden
        // meanwhile) reaches the trap through the requests after it.
        XSetInputFocus(display, m_window, RevertToPointerRoot, CurrentTime);
        m_keyboardFocusPending = false;
    }
    uint8_t heldButtons = static_cast<uint8_t>(m_mouseButtons & 7u);
    if (m_mousePresent) PollPointer(heldButtons);
    if (trap.HasFailed()) return;
    if (m_keyboardPresent) {
        if (!windowed || HasKeyboardFocus()) {
            PollKeyboard();
        } else {
            // Keys typed into another window are not this one's: none reads as down.
            for (uint32_t& word : m_keyDown) word = 0;
        }
    }
    // After the key map's round trip: every press the map shows has its event in the queue by now.
    if (readsWindow) ReadWindowEvents();
    if (m_mousePresent) ApplyWindowButtonEvent(heldButtons);
    if (m_keyboardPresent) TakeHostKeys();
    if (m_joypadsAvailable) ReadJoysticks();
}

void INPDevice::ReadWindowEvents() {
    Display* display = static_cast<Display*>(m_display);
    XEvent event;
    while (XCheckWindowEvent(display, m_window, kReadEventMask, &event)) {
        if (event.type == KeyPress || event.type == KeyRelease) {
            if (m_keyboardPresent && m_hostKeyCount != 0) {
                NoteHostKeyEvent(event.type == KeyPress, event.xkey.keycode, event.xkey.state, event.xkey.time);
            }
            continue;
        }
        if (!m_mousePresent || (event.type != ButtonPress && event.type != ButtonRelease)) continue;
        const bool press = event.type == ButtonPress;
        uint8_t button;
        switch (event.xbutton.button) {
            case Button1: button = 0; break;
            case Button3: button = 1; break;
            case Button2: button = 2; break;
            case Button4: m_wheelUp = m_wheelUp || press; continue;
            case Button5: m_wheelDown = m_wheelDown || press; continue;
            default: continue;
        }
        m_windowButtonEvents.Push(
            InputEvent{press ? InputEvent::kButtonDown : InputEvent::kButtonUp, button, 0.0f, 0.0f});
    }
}

void INPDevice::ApplyWindowButtonEvent(uint8_t heldButtons) {
    while (!m_windowButtonEvents.IsEmpty()) {
        const InputEvent event = m_windowButtonEvents.Peek();
        m_windowButtonEvents.Pop();
        const uint8_t bit = static_cast<uint8_t>(1u << event.button);
        const uint8_t buttons =
            event.kind == InputEvent::kButtonDown ? static_cast<uint8_t>(m_mouseButtons | bit)
                                                  : static_cast<uint8_t>(m_mouseButtons & ~bit);
        if (buttons == m_mouseButtons) continue;
        // One change per frame: a press and its release each get a frame, and the clicks after them wait.
        m_mouseButtons = buttons;
        return;
    }
    m_mouseButtons = static_cast<uint8_t>((m_mouseButtons & ~7u) | heldButtons);
}

unsigned int INPDevice::GetModifierMask(uint8_t modifier) const {
    switch (modifier) {
        case kKeyLAlt: return m_altLMask;
        case kKeyRAlt: return m_altRMask;
        case kKeyLShift:
        case kKeyRShift: return ShiftMask;
        case kKeyLControl:
        case kKeyRControl: return ControlMask;
        default: return 0;
    }
}

void INPDevice::NoteHostKeyEvent(bool press, unsigned int keycode, unsigned int state, unsigned long time) {
    // Two taps sent at once may carry the time of the first one's release too; the other keys' events between them
    // tell them from a repeat.
    const bool repeated = press && time != CurrentTime && keycode == m_releasedKeycode && time == m_releaseTime;
    m_releasedKeycode = press ? 0 : keycode;
    m_releaseTime = time;
    if (!m_xTablesBuilt) BuildXTables();
    for (uint32_t row = 0; row < kKeysymRowCount; ++row) {
        if (m_rowKeycodes[row] == 0 || m_rowKeycodes[row] != keycode) continue;
        const uint8_t key = kKeysymRows[row].key;
        for (uint32_t i = 0; i < m_hostKeyCount; ++i) {
            HostKey& pair = m_hostKeys[i];
            if (pair.key != key || !press) continue;
            const unsigned int mask = GetModifierMask(pair.modifier);
            if (mask == 0 || (state & mask) != mask) continue;
            m_hostKeyPressed[key >> 5] |= 1u << (key & 31);
            if (!repeated && pair.taps != UINT16_MAX) ++pair.taps;
        }
        return;
    }
}

bool INPDevice::HasKeyboardFocus() {
    Display* display = static_cast<Display*>(m_display);
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    if (focus == m_window) return true;
    // Without a window manager the keyboard goes to the window under the pointer.
    return focus == PointerRoot && (m_mouseInside || !m_mousePresent);
}

void INPDevice::PollPointer(uint8_t& heldButtons) {
    Display* display = static_cast<Display*>(m_display);
    unsigned int width;
    unsigned int height;
    if (!ReadWindowSize(display, m_window, width, height)) return;
    Window root;
    Window child;
    int rootX;
    int rootY;
    int windowX;
    int windowY;
    unsigned int mask;
    if (!XQueryPointer(display, m_window, &root, &child, &rootX, &rootY, &windowX, &windowY, &mask)) return;
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    const float inverseWidth = w < 1e-6f ? 0.0f : 1.0f / w;
    const float inverseHeight = h < 1e-6f ? 0.0f : 1.0f / h;
    m_mousePosition = Vector2(2.0f * windowX * inverseWidth - 1.0f, 1.0f - 2.0f * windowY * inverseHeight);
    m_mouseInside = windowX >= 0 && windowY >= 0 && windowX <= static_cast<int>(width) &&
                    windowY <= static_cast<int>(height);
    heldButtons = static_cast<uint8_t>(((mask & Button1Mask) ? 1u : 0u) | ((mask & Button3Mask) ? 2u : 0u) |
                                       ((mask & Button2Mask) ? 4u : 0u));
    m_wheelUp = (mask & Button4Mask) != 0;
    m_wheelDown = (mask & Button5Mask) != 0;
}

void INPDevice::PollKeyboard() {
    Display* display = static_cast<Display*>(m_display);
    char keys[32];
    XQueryKeymap(display, keys);
    if (!m_xTablesBuilt) BuildXTables();

    for (uint32_t& word : m_keyDown) word = 0;
    for (uint32_t i = 0; i < kKeysymRowCount; ++i) {
        if (IsKeycodeDown(keys, m_rowKeycodes[i])) SetKeyDown(kKeysymRows[i].key, true);
    }

    // The modifiers held, so that each key looks up the character it types now (Shift+1 types "!").
    XKeyEvent event = {};
    event.type = KeyPress;
    event.display = display;
    if (IsKeyDown(kKeyLShift) || IsKeyDown(kKeyRShift)) event.state |= ShiftMask;
    if (IsKeyDown(kKeyLControl) || IsKeyDown(kKeyRControl)) event.state |= ControlMask;
    if (IsKeyDown(kKeyLAlt)) event.state |= m_altLMask;
    if (IsKeyDown(kKeyRAlt)) event.state |= m_altRMask;
    if (IsKeycodeDown(keys, m_modifierKeycodes[kMetaL])) event.state |= m_metaLMask;
    if (IsKeycodeDown(keys, m_modifierKeycodes[kMetaR])) event.state |= m_metaRMask;
    if (IsKeycodeDown(keys, m_modifierKeycodes[kModeSwitch])) event.state |= m_modeSwitchMask;
    if (IsKeycodeDown(keys, m_modifierKeycodes[kLevel3Shift])) event.state |= m_modeSwitchMask;

    for (uint32_t byte = 0; byte < sizeof(keys); ++byte) {
        if (keys[byte] == 0) continue;
        for (uint32_t bit = 0; bit < 8; ++bit) {
            if (!((static_cast<unsigned char>(keys[byte]) >> bit) & 1u)) continue;
            event.keycode = byte * 8 + bit;
            char text[32];
            KeySym keysym;
            if (XLookupString(&event, text, sizeof(text), &keysym, nullptr) < 1) continue;
            const uint8_t key = GetCharacterKey(static_cast<uint8_t>(text[0]));
            if (key != kNoKey) SetKeyDown(key, true);
        }
    }
}

void INPDevice::SetMousePosition(const Vector2& position) {
    if (!m_mousePresent || !m_inputActive) return;
    if (m_display != nullptr && m_window != 0) {
        Display* display = static_cast<Display*>(m_display);
        // The warp has no reply: the trap waits for the server before it goes.
        GFXXErrorTrap trap(display);
        unsigned int width;
        unsigned int height;
        if (ReadWindowSize(display, m_window, width, height)) {
            const int targetX = static_cast<int>((0.5f * position.x + 0.5f) * width);
            const int targetY = static_cast<int>((1.0f - (0.5f * position.y + 0.5f)) * height);
            XWarpPointer(display, 0, m_window, 0, 0, width, height, targetX, targetY);
        }
    }
    m_mousePosition = position;
}

}  // namespace EngineCore
}  // namespace Nalvora
