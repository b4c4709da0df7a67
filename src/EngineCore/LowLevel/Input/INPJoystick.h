// The Linux joysticks behind the input device's first joypad records: one record per opened joystick device, its
// 8-byte event, and the small layer of system calls (open, the joystick ioctl requests, read, close) the scan and
// the per-frame read go through.
//
// The layer's system form makes the Linux calls; tests and the fuzz harness put scripted devices in its place
// (INPDevice::SetJoystickIO). Nothing here allocates. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Nalvora {
namespace EngineCore {

// One joystick slot; slot i drives joypad i of the input device.
struct JoystickDevice {
    static constexpr uint32_t kMaxButtons = 16;     // buttons beyond these are not read
    static constexpr uint32_t kAxisMapSize = 64;    // axis codes of the kernel's axis map
    static constexpr uint32_t kButtonMapSize = 512;  // button codes of the kernel's button map

    int fd = -1;               // open descriptor; -1 when the slot is not open (0 is a valid descriptor)
    uint32_t axisFlags = 0;    // bit c set when the joystick has the axis of code c, codes 0..6
    uint32_t axisCount = 0;    // axes reported, at most kAxisMapSize
    uint32_t buttonCount = 0;  // buttons reported, at most kMaxButtons
    uint16_t buttonMap[kButtonMapSize] = {};
    uint8_t axisMap[kAxisMapSize] = {};
};

// The kernel's joystick event, as read from the device.
struct JoystickEvent {
    enum : uint8_t { kTypeButton = 0x01, kTypeAxis = 0x02, kTypeInitial = 0x80 };
    uint32_t time;  // milliseconds; not read
    int16_t value;
    uint8_t type;
    uint8_t number;  // button or axis index
};
static_assert(sizeof(JoystickEvent) == 8, "the kernel's joystick events are 8 bytes");

// The system calls of the joysticks. Each answers as its Linux call does: -1 on failure with errno set.
class JoystickIO {
public:
    virtual ~JoystickIO() = default;
    // open(path, flags): a descriptor, or -1.
    virtual int Open(const char* path, int flags) = 0;
    // ioctl(fd, request, argument).
    virtual int Control(int fd, unsigned long request, void* argument) = 0;
    // read(fd, buffer, size): the bytes read, 0 at the end, -1 on failure (EAGAIN when no event waits).
    virtual long Read(int fd, void* buffer, size_t size) = 0;
    virtual void Close(int fd) = 0;

    // The Linux calls themselves.
    static JoystickIO& GetSystem();
};

// The names the description log prints: an axis code 0..30 or a button code 0x100..0x14E has its name (some
// are "?"); any other code is "?".
const char* GetJoystickAxisName(uint32_t code);
const char* GetJoystickButtonName(uint32_t code);

}  // namespace EngineCore
}  // namespace Nalvora
