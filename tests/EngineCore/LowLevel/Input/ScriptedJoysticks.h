// Scripted joystick devices for the input device's joystick layer: paths that open, the answers of the joystick
// requests, queued events, and an unplug; every open, request and read is recorded.
#pragma once

#include <linux/joystick.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "EngineCore/LowLevel/Input/INPJoystick.h"

namespace JoystickTestSupport {

using Nalvora::EngineCore::JoystickEvent;
using Nalvora::EngineCore::JoystickIO;

// The counts and the maps are answered by separate requests and nothing keeps them in step, so a
// test that sets one has to set the other to match.
struct ScriptedJoystick {
    bool answers = true;  // false: every request fails (ENOTTY)
    std::string name = "Pad";
    uint8_t axes = 0;
    uint8_t buttons = 0;
    std::vector<uint8_t> axisMap;     // axis index -> code
    std::vector<uint16_t> buttonMap;  // button index -> code
    std::deque<JoystickEvent> events;
    bool unplugged = false;  // reads fail with ENODEV
};

// The record's own order puts the value ahead of type and number, unlike the parameters here; its
// first field is left at 0.
inline JoystickEvent Event(uint8_t type, uint8_t number, int16_t value) { return JoystickEvent{0, value, type, number}; }

class ScriptedJoystickIO : public JoystickIO {
public:
    // Descriptors are handed out from 0 on, in the order the paths open.
    ScriptedJoystick& Add(const std::string& path) { return m_devices[path]; }

    int Open(const char* path, int flags) override {
        // Recorded before the lookup, so tries on paths that do not exist count too.
        opens.push_back({path, flags});
        auto found = m_devices.find(path);
        if (found == m_devices.end()) {
            errno = ENOENT;
            return -1;
        }
        // Numbers are not reused after a close: a path opened again gets the next one.
        const int fd = m_nextFd++;
        // The pointer leads to the map's own entry, so changes a test makes to a pad after the
        // open take effect at the next request or read.
        m_open[fd] = &found->second;
        return fd;
    }
    int Control(int fd, unsigned long request, void* argument) override {
        ScriptedJoystick* device = Find(fd);
        if (device == nullptr || !device->answers) {
            errno = ENOTTY;
            return -1;
        }
        if (request == JSIOCGVERSION) {
            *static_cast<uint32_t*>(argument) = 0x020100;
        } else if (request == JSIOCGAXES) {
            *static_cast<uint8_t*>(argument) = device->axes;
        } else if (request == JSIOCGBUTTONS) {
            *static_cast<uint8_t*>(argument) = device->buttons;
        } else if (request == JSIOCGNAME(256)) {
            // strncpy fills the rest with zeros, so the caller's buffer must hold all 256 bytes.
            strncpy(static_cast<char*>(argument), device->name.c_str(), 256);
        } else if (request == JSIOCGAXMAP) {
            if (!device->axisMap.empty()) memcpy(argument, device->axisMap.data(), device->axisMap.size());
        } else if (request == JSIOCGBTNMAP) {
            // Codes are two bytes each: 20 buttons copy 40 bytes. The size comes from the map, not
            // from the button count.
            if (!device->buttonMap.empty()) memcpy(argument, device->buttonMap.data(), device->buttonMap.size() * 2);
        } else {
            errno = EINVAL;
            return -1;
        }
        return 0;
    }
    long Read(int fd, void* buffer, size_t size) override {
        // Counted before any check, so failed reads are included in what the tests compare.
        ++reads;
        ScriptedJoystick* device = Find(fd);
        if (device == nullptr) {
            errno = EBADF;
            return -1;
        }
        // Checked ahead of the queue: events still waiting at the unplug are not delivered.
        if (device->unplugged) {
            errno = ENODEV;
            return -1;
        }
        if (device->events.empty()) {
            errno = EAGAIN;
            return -1;
        }
        // A buffer that is too small fails here without taking the event off the queue.
        if (size < sizeof(JoystickEvent)) {
            errno = EINVAL;
            return -1;
        }
        memcpy(buffer, &device->events.front(), sizeof(JoystickEvent));
        device->events.pop_front();
        return sizeof(JoystickEvent);
    }
    void Close(int fd) override {
        closes.push_back(fd);
        // Only the descriptor goes. The scripted device stays and can be opened again, while a
        // read on the old number fails with EBADF.
        m_open.erase(fd);
    }

    struct OpenCall {
        std::string path;
        int flags;
    };
    std::vector<OpenCall> opens;
    std::vector<int> closes;
    int reads = 0;

private:
    ScriptedJoystick* Find(int fd) {
        auto found = m_open.find(fd);
        return found == m_open.end() ? nullptr : found->second;
    }

    std::map<std::string, ScriptedJoystick> m_devices;
    std::map<int, ScriptedJoystick*> m_open;
    int m_nextFd = 0;
};

}  // namespace JoystickTestSupport
