// A frame source standing in for a camera behind the video capture device's platform layer: it opens when told
// to, reports the frame size it is given and hands out the frame it holds when one is waiting.
#pragma once

#include <cstring>
#include <vector>

#include "EngineCore/LowLevel/Video/VIDDeviceThread.h"

namespace VideoTestSupport {

class ScriptedFrameSource : public Nalvora::EngineCore::VIDFrameSource {
public:
    bool Open(uint8_t device, uint16_t width, uint16_t height, uint8_t rate) override {
        ++opens;
        openedWith = {device, width, height, rate};
        isOpen = opensSucceed;
        return opensSucceed;
    }
    void Close() override {
        ++closes;
        isOpen = false;
    }
    bool GetFrameSize(uint16_t& w, uint16_t& h) override {
        w = width;
        h = height;
        return width != 0 || height != 0;
    }
    bool ReadFrame(uint8_t* pixels) override {
        ++reads;
        if (!frameWaiting) return false;
        memcpy(pixels, frame.data(), frame.size());
        frameWaiting = false;
        return true;
    }

    // A new frame of that size whose pixel (x, y) is the bytes x, y, seed, 255.
    void Deliver(uint16_t w, uint16_t h, uint8_t seed) {
        width = w;
        height = h;
        frame.assign(static_cast<size_t>(w) * h * 4, 0);
        for (uint32_t y = 0; y < h; ++y) {
            for (uint32_t x = 0; x < w; ++x) {
                uint8_t* p = &frame[(static_cast<size_t>(y) * w + x) * 4];
                p[0] = static_cast<uint8_t>(x);
                p[1] = static_cast<uint8_t>(y);
                p[2] = seed;
                p[3] = 255;
            }
        }
        frameWaiting = true;
    }

    struct Request {
        uint8_t device;
        uint16_t width;
        uint16_t height;
        uint8_t rate;
    };
    bool opensSucceed = true;
    bool isOpen = false;
    int opens = 0;
    int closes = 0;
    int reads = 0;
    Request openedWith = {};
    uint16_t width = 0;
    uint16_t height = 0;
    std::vector<uint8_t> frame;
    bool frameWaiting = false;
};

}  // namespace VideoTestSupport
