// The input device's Linux joysticks: the scan that opens and describes them, the per-frame read of their events
// into the joypad records, and the system form of the layer of calls both go through.
#include <fcntl.h>
#include <linux/joystick.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Input/INPDevice.h"

namespace Nalvora {
namespace EngineCore {

namespace {

static_assert(sizeof(js_event) == sizeof(JoystickEvent), "the event record matches the kernel's");
static_assert(JoystickDevice::kAxisMapSize == ABS_CNT, "one axis code per kernel axis");
static_assert(JoystickDevice::kButtonMapSize == KEY_MAX - BTN_MISC + 1, "one button code per kernel button");

constexpr uint32_t kNameSize = 256;
// The axes the joypad records take: X, Y, Z, Rx, Ry, Rz and Throttle.
constexpr uint32_t kSupportedAxisCodes = 7;
// A joystick whose axes are exactly X, Y, Z and Rz: its Rz axis drives the right stick's y.
constexpr uint32_t kAxisSetXYZRz = 0x27;

const char* const kAxisNames[31] = {
    "X",     "Y",     "Z",     "Rx",    "Ry",    "Rz",    "Throttle", "Rudder", "Wheel", "Gas", "Brake",
    "?",     "?",     "?",     "?",     "?",     "Hat0X", "Hat0Y",    "Hat1X",  "Hat1Y", "Hat2X", "Hat2Y",
    "Hat3X", "Hat3Y", "?",     "?",     "?",     "?",     "?",        "?",      "?",
};

// Button names from code 0x100 on, one for each code up to 0x14E (checked below, so that no entry is left null).
const char* const kButtonNames[] = {
    "Btn0", "Btn1", "Btn2", "Btn3", "Btn4", "Btn5", "Btn6", "Btn7", "Btn8", "Btn9",  // 0x100
    "?", "?", "?", "?", "?", "?",                                                    // 0x10A
    "LeftBtn", "RightBtn", "MiddleBtn", "SideBtn", "ExtraBtn", "ForwardBtn", "BackBtn", "TaskBtn",  // 0x110
    "?", "?", "?", "?", "?", "?", "?", "?",                                                         // 0x118
    "Trigger", "ThumbBtn", "ThumbBtn2", "TopBtn", "TopBtn2", "PinkieBtn", "BaseBtn", "BaseBtn2",    // 0x120
    "BaseBtn3", "BaseBtn4", "BaseBtn5", "BaseBtn6", "BtnDead", "BtnA", "BtnB", "BtnC",              // 0x128
    "BtnX", "BtnY", "BtnZ", "BtnTL", "BtnTR", "BtnTL2", "BtnTR2", "BtnSelect",                      // 0x130
    "BtnStart", "BtnMode", "BtnThumbL", "BtnThumbR",                                                // 0x138
    "?", "?", "?", "?",                                                                             // 0x13C
    "?", "?", "?", "?", "?", "?", "?", "?", "?", "?", "?", "?", "?",                                // 0x140
    "WheelBtn", "Gear up",                                                                          // 0x14D
};
static_assert(sizeof(kButtonNames) / sizeof(kButtonNames[0]) == 0x14F - 0x100, "a name for each code to 0x14E");

class SystemJoystickIO : public JoystickIO {
public:
    int Open(const char* path, int flags) override { return open(path, flags); }
    int Control(int fd, unsigned long request, void* argument) override { return ioctl(fd, request, argument); }
    long Read(int fd, void* buffer, size_t size) override { return static_cast<long>(read(fd, buffer, size)); }
    void Close(int fd) override { close(fd); }
};

float AxisValue(int16_t value) {
    const float v = value / 32767.0f;
    return v < -1.0f ? -1.0f : v;  // -32768 would give slightly below -1
}

}  // namespace

JoystickIO& JoystickIO::GetSystem() {
    static SystemJoystickIO io;
    return io;
}

const char* GetJoystickAxisName(uint32_t code) {
    return code < sizeof(kAxisNames) / sizeof(kAxisNames[0]) ? kAxisNames[code] : "?";
}

const char* GetJoystickButtonName(uint32_t code) {
    if (code < 0x100 || code - 0x100 >= sizeof(kButtonNames) / sizeof(kButtonNames[0])) return "?";
    return kButtonNames[code - 0x100];
}

void INPDevice::SetJoystickIO(JoystickIO* io) { m_joystickIO = io != nullptr ? io : &JoystickIO::GetSystem(); }

bool INPDevice::ScanJoysticks() {
    if (m_joypadsAvailable) return true;
    // Slots a host left open when it turned the joypads off are opened afresh.
    CloseJoysticks();
    bool found = OpenJoysticks("/dev/input/js%i");
    if (!found) found = OpenJoysticks("/dev/js%i");
    m_joypadsAvailable = found;
    if (!found) return false;
    for (uint8_t n = 0; n < kMaxJoypadCount; ++n) {
        if (m_joysticks[n].fd >= 0) DescribeJoystick(n);
    }
    return m_joypadsAvailable;
}

bool INPDevice::OpenJoysticks(const char* pathFormat) {
    bool found = false;
    for (uint8_t n = 0; n < kMaxJoypadCount; ++n) {
        char path[32];
        snprintf(path, sizeof(path), pathFormat, n);
        const int fd = m_joystickIO->Open(path, O_RDONLY | O_NONBLOCK);
        m_joysticks[n].fd = fd >= 0 ? fd : -1;
        found = found || fd >= 0;
    }
    return found;
}

void INPDevice::DescribeJoystick(uint8_t n) {
    JoystickDevice& joystick = m_joysticks[n];
    char name[kNameSize] = "unknown";
    uint32_t version = 0;
    uint8_t axes = 0;
    uint8_t buttons = 0;
    memset(joystick.axisMap, 0, sizeof(joystick.axisMap));
    memset(joystick.buttonMap, 0, sizeof(joystick.buttonMap));
    // A request that fails leaves its answer as prepared: the name "unknown", the counts 0.
    m_joystickIO->Control(joystick.fd, JSIOCGVERSION, &version);
    m_joystickIO->Control(joystick.fd, JSIOCGAXES, &axes);
    m_joystickIO->Control(joystick.fd, JSIOCGBUTTONS, &buttons);
    m_joystickIO->Control(joystick.fd, JSIOCGNAME(kNameSize), name);
    m_joystickIO->Control(joystick.fd, JSIOCGAXMAP, joystick.axisMap);
    m_joystickIO->Control(joystick.fd, JSIOCGBTNMAP, joystick.buttonMap);
    name[kNameSize - 1] = '\0';

    SetJoypadType(n, kJoypadTypeStandard);
    joystick.axisFlags = 0;
    joystick.axisCount = axes < JoystickDevice::kAxisMapSize ? axes : JoystickDevice::kAxisMapSize;
    joystick.buttonCount = buttons < JoystickDevice::kMaxButtons ? buttons : JoystickDevice::kMaxButtons;
    Log::MessageF(0, "INPDevice : --> inputs name : %s", name);
    Log::MessageF(0, "INPDevice : --> axis count : %i", static_cast<int>(joystick.axisCount));
    Log::MessageF(0, "INPDevice : --> button count : %i", static_cast<int>(joystick.buttonCount));
    for (uint32_t a = 0; a < joystick.axisCount; ++a) {
        const uint32_t code = joystick.axisMap[a];
        if (code < kSupportedAxisCodes) joystick.axisFlags |= 1u << code;
        Log::MessageF(0, "INPDevice : --> Axis found : %s%s", GetJoystickAxisName(code),
                      code < kSupportedAxisCodes ? "" : "(not supported)");
    }
    // Every reported button is listed, the ones past those read marked.
    for (uint32_t b = 0; b < buttons; ++b) {
        Log::MessageF(0, "INPDevice : --> Button %i found : %s%s", static_cast<int>(b),
                      GetJoystickButtonName(joystick.buttonMap[b]),
                      b < JoystickDevice::kMaxButtons ? "" : "(not supported)");
    }
}

void INPDevice::CloseJoysticks() {
    for (JoystickDevice& joystick : m_joysticks) {
        if (joystick.fd >= 0) m_joystickIO->Close(joystick.fd);
        joystick.fd = -1;
    }
    m_joypadsAvailable = false;
}

void INPDevice::ReadJoysticks() {
    if (!m_joypadsAvailable) return;
    for (uint8_t n = 0; n < kMaxJoypadCount; ++n) {
        const int fd = m_joysticks[n].fd;
        if (fd < 0) continue;
        // The descriptor is non-blocking: an empty queue (EAGAIN) or an unplugged device (ENODEV) ends the slot's
        // reading for this frame, and its joypad keeps its values.
        JoystickEvent event;
        while (m_joystickIO->Read(fd, &event, sizeof(event)) == static_cast<long>(sizeof(event))) {
            ApplyJoystickEvent(n, event);
        }
    }
}

void INPDevice::ApplyJoystickEvent(uint8_t n, const JoystickEvent& event) {
    const JoystickDevice& joystick = m_joysticks[n];
    JoypadState& joypad = m_joypads[n];
    if (event.type & JoystickEvent::kTypeButton) {
        if (event.number < joystick.buttonCount) joypad.buttons[event.number] = event.value > 0 ? 1.0f : 0.0f;
        return;
    }
    if (!(event.type & JoystickEvent::kTypeAxis) || event.number >= joystick.axisCount) return;
    // The kernel's y grows downward; the joypad's grows upward.
    const float v = AxisValue(event.value);
    switch (joystick.axisMap[event.number]) {
        case ABS_X: joypad.sticks[0].x = v; break;
        case ABS_Y: joypad.sticks[0].y = -v; break;
        case ABS_Z:
        case ABS_RX: joypad.sticks[1].x = v; break;
        case ABS_RY: joypad.sticks[1].y = -v; break;
        case ABS_RZ:
            if (joystick.axisFlags == kAxisSetXYZRz) {
                joypad.sticks[1].y = -v;
            } else {
                joypad.sticks[1].x = v;
            }
            break;
        case ABS_THROTTLE: joypad.sticks[1].y = -v; break;
        default: break;
    }
}

}  // namespace EngineCore
}  // namespace Nalvora
