// The video capture device's platform layer: opens a camera, reports its frame size and copies its newest frame,
// and converts camera pixel formats into R, G, B bytes.
//
// On this platform no camera is captured: opening fails, the frame size is 0 x 0 and no frame arrives, and the
// thread is never started (its Run would idle until stopped). A test may put a frame source in the camera's place
// (SetFrameSource). The frame mutex and buffer are kept for a layer that captures on its thread; nothing here
// allocates. Main thread only.
#pragma once

#include <cstdint>

#include "EngineCore/LowLevel/Core/Base/Buffer.h"
#include "EngineCore/LowLevel/Core/Base/Thread.h"

namespace Nalvora {
namespace EngineCore {

// What stands in for a camera: frames of 32-bit pixels, rows of the frame's width from the top.
class VIDFrameSource {
public:
    virtual ~VIDFrameSource() = default;
    virtual bool Open(uint8_t device, uint16_t width, uint16_t height, uint8_t rate) = 0;
    virtual void Close() = 0;
    virtual bool GetFrameSize(uint16_t& width, uint16_t& height) = 0;
    // Copies the newest frame into the pixels (room for the frame size the source reports); false when no new
    // frame waits.
    virtual bool ReadFrame(uint8_t* pixels) = 0;
};

class VIDDeviceThread : public Thread {
public:
    // Named "VIDDeviceThread"; closed, flip on, not started.
    VIDDeviceThread();
    // Stops the thread and waits until it has left Run.
    ~VIDDeviceThread() override;

    // --- The camera ---
    // True at once when already open; else opens the device (never on this platform) and keeps the result.
    bool Open(uint8_t device, uint16_t width, uint16_t height, uint8_t rate);
    // Closes an open device.
    void Close();
    bool IsOpen() const { return m_open; }
    // The current frame size; 0 x 0 and false while nothing is captured.
    bool GetFrameSize(uint16_t& width, uint16_t& height) const;
    // Copies the newest frame as 32-bit pixels into the buffer; false when none is new, when the device is not
    // open or when the frame needs more than capacity bytes.
    bool ReadFrame(uint8_t* buffer, uint32_t capacity);
    // The horizontal flip the frames are delivered with.
    void SetFlip(bool flip) { m_flip = flip; }
    bool GetFlip() const { return m_flip; }
    // Called by a capturing layer when its camera delivered a frame; does nothing here.
    void OnFrame() {}

    // Test seam: the frame source that stands in for the camera (null: none, as on this platform). Change it only
    // while the device is closed.
    void SetFrameSource(VIDFrameSource* source) { m_source = source; }

    // --- Frame converters ---
    // Each converts whole rows of rowWidth pixels from the length bytes of the source into R, G, B bytes, 3 per
    // pixel (RGB) or 4 per pixel with the fourth byte left as it is (RGBX). Without flags the rows go in order,
    // left to right; flip takes them from the last to the first, mirror reverses each row, both turn the frame
    // by 180 degrees. YUY2 (pairs of pixels in Y0, U, Y1, V, studio range) converts only with flip set (alone or
    // with mirror) and needs an even row width; otherwise it writes nothing.
    static void ConvertYUY2ToRGBX(const uint8_t* source, uint32_t length, uint8_t* destination, bool mirror,
                                  bool flip, uint32_t rowWidth);
    static void ConvertRGB565ToRGB(const uint8_t* source, uint32_t length, uint8_t* destination, bool mirror,
                                   bool flip, uint32_t rowWidth);
    static void ConvertRGB565ToRGBX(const uint8_t* source, uint32_t length, uint8_t* destination, bool mirror,
                                    bool flip, uint32_t rowWidth);
    static void ConvertBGRToRGB(const uint8_t* source, uint32_t length, uint8_t* destination, bool mirror, bool flip,
                                uint32_t rowWidth);
    static void ConvertBGRToRGBX(const uint8_t* source, uint32_t length, uint8_t* destination, bool mirror,
                                 bool flip, uint32_t rowWidth);

protected:
    // Idles in turns of 100 ms, serving pause requests, until stopped.
    int Run() override;

private:
    bool OpenDevice(uint8_t device, uint16_t width, uint16_t height, uint8_t rate);
    void CloseDevice();

    bool m_open = false;
    bool m_flip = true;
    Timer m_timer;
    Mutex m_frameMutex;
    Buffer m_frame;
    VIDFrameSource* m_source = nullptr;
};

}  // namespace EngineCore
}  // namespace Nalvora
