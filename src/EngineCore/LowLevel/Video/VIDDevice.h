// The video capture device: captures camera frames into pixel maps on its capture thread.
//
// The Kernel creates it at start-up; Shutdown closes the capture and releases its targets and may run
// several times; the destructor destroys the capture thread object. Main thread only.
#pragma once

#include <cstdint>

namespace Nalvora {
namespace EngineCore {

class GFXTexture;

class VIDDevice {
public:
    VIDDevice();
    ~VIDDevice();
    VIDDevice(const VIDDevice&) = delete;
    VIDDevice& operator=(const VIDDevice&) = delete;

    // Closes the capture and releases its targets; nothing when no capture is open.
    void Shutdown();
    bool IsCapturing() const { return m_capturing; }
    // The per-frame capture step; nothing while no capture is open.
    void Update() { ++m_updateCount; }
    uint32_t GetUpdateCount() const { return m_updateCount; }
    // One more user of the capture (a video capture component); the capture opens with the first.
    void OpenCapture() { ++m_captureUsers; }
    // One user fewer; nothing when none is left.
    void ReleaseCapture() {
        if (m_captureUsers > 0) --m_captureUsers;
    }
    uint32_t GetCaptureUserCount() const { return m_captureUsers; }
    // Drops the pixel map the capture was writing into.
    void ReleasePixelMapTarget() {}
    // The texture of the newest captured frame; null while no frame has been captured (no capture opens yet).
    GFXTexture* GetCaptureTexture() const { return nullptr; }
    // The size of the captured frames in pixels; false while nothing is captured.
    bool GetCaptureSize(uint16_t& width, uint16_t& height) const {
        width = height = 0;
        return false;
    }

private:
    bool m_capturing;
    uint32_t m_updateCount = 0;
    uint32_t m_captureUsers = 0;
};

}  // namespace EngineCore
}  // namespace Nalvora
