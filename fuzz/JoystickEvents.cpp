// Drives the input device's joystick scan and per-frame read through a joystick layer whose every answer comes
// from the input: which paths open, what each joystick request writes (unterminated names and out-of-range
// counts and codes included) and the event stream (whole events, short reads, EAGAIN, ENODEV). The joypad
// records must stay within their ranges after every frame.
#include <fcntl.h>
#include <linux/joystick.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "EngineCore/LowLevel/Input/INPDevice.h"
#include "FuzzSupport.h"

using namespace Nalvora::EngineCore;

// The harness's names, its entry points too, in a namespace of its own: the test build compiles it in one unit
// with other harnesses.
namespace JoystickEventsHarness {

// Reads the input byte by byte; 0 past its end.
struct Reader {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    bool More() const { return at < size; }
    uint8_t Next() { return at < size ? data[at++] : 0; }
    // Copies up to count bytes into out; the rest stays as it was.
    void Copy(void* out, size_t count) {
        const size_t n = count < size - at ? count : size - at;
        memcpy(out, data + at, n);
        at += n;
    }
};

class FuzzJoystickIO : public JoystickIO {
public:
    explicit FuzzJoystickIO(Reader& in) : m_in(in) {
        const uint8_t low = in.Next();
        m_openMask = static_cast<uint16_t>(low | in.Next() << 8);
    }

    // The n-th path tried opens when bit n of the mask is set; descriptors count from 0.
    int Open(const char*, int) override {
        const bool opens = m_opens < 16 && ((m_openMask >> m_opens) & 1u);
        ++m_opens;
        if (!opens) {
            errno = ENOENT;
            return -1;
        }
        ++m_openCount;
        return m_nextFd++;
    }
    int Control(int, unsigned long request, void* argument) override {
        if (m_in.Next() & 1) {
            errno = ENOTTY;
            return -1;
        }
        if (request == JSIOCGVERSION) {
            m_in.Copy(argument, 4);
        } else if (request == JSIOCGAXES || request == JSIOCGBUTTONS) {
            m_in.Copy(argument, 1);
        } else if (request == JSIOCGNAME(256)) {
            m_in.Copy(argument, 256);
        } else if (request == JSIOCGAXMAP) {
            m_in.Copy(argument, JoystickDevice::kAxisMapSize);
        } else if (request == JSIOCGBTNMAP) {
            m_in.Copy(argument, JoystickDevice::kButtonMapSize * 2);
        } else {
            abort();  // a request the joysticks never make
        }
        return 0;
    }
    long Read(int, void* buffer, size_t size) override {
        if (size != sizeof(JoystickEvent)) abort();
        if (!m_in.More()) {
            errno = EAGAIN;
            return -1;
        }
        const uint8_t op = m_in.Next();
        switch (op & 3) {
            case 0: errno = EAGAIN; return -1;
            case 1: errno = ENODEV; return -1;
            case 2: {  // a short read
                const size_t n = (op >> 2) % sizeof(JoystickEvent);
                m_in.Copy(buffer, n);
                return static_cast<long>(n);
            }
            default: memset(buffer, 0, size); m_in.Copy(buffer, size); return static_cast<long>(size);
        }
    }
    void Close(int) override { --m_openCount; }

    int GetOpenCount() const { return m_openCount; }

private:
    Reader& m_in;
    uint16_t m_openMask = 0;
    int m_opens = 0;
    int m_openCount = 0;
    int m_nextFd = 0;
};

void CheckRecords(const INPDevice& input) {
    for (uint8_t n = 0; n < INPDevice::kMaxJoypadCount; ++n) {
        for (uint8_t stick = 0; stick < 4; ++stick) {
            const Vector2 axis = input.GetJoypadStickAxis(n, stick);
            if (!(axis.x >= -1.0f && axis.x <= 1.0f && axis.y >= -1.0f && axis.y <= 1.0f)) abort();
        }
        for (uint8_t b = 0; b < 32; ++b) {
            const float value = input.GetJoypadButtonValue(n, b);
            if (value != 0.0f && value != 1.0f) abort();
            if (b >= JoystickDevice::kMaxButtons && value != 0.0f) abort();
        }
        const JoystickDevice& joystick = input.GetJoystick(n);
        if (joystick.buttonCount > JoystickDevice::kMaxButtons || joystick.axisCount > JoystickDevice::kAxisMapSize)
            abort();
    }
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSupport::QuietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0x10000) return 0;
    Reader in{data, size};
    FuzzJoystickIO io(in);
    {
        INPDevice input;
        input.SetJoystickIO(&io);
        input.ScanJoysticks();
        for (int frame = 0; frame < 64 && in.More(); ++frame) {
            input.ReadJoysticks();
            CheckRecords(input);
        }
    }
    if (io.GetOpenCount() != 0) abort();  // the device's shutdown closes every joystick it opened
    return 0;
}

}  // namespace JoystickEventsHarness
