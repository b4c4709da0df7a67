// The video capture device: captures camera frames into pixel maps on its capture thread.
//
// The Kernel creates it at start-up; Shutdown closes the capture and releases its targets and may run
// several times; the destructor destroys the capture thread object. Main thread only.
#pragma once

namespace Nalvora {
namespace EngineCore {

class VIDDevice {
public:
    VIDDevice();
    ~VIDDevice();
    VIDDevice(const VIDDevice&) = delete;
    VIDDevice& operator=(const VIDDevice&) = delete;

    // Closes the capture and releases its targets; nothing when no capture is open.
    void Shutdown();
    bool IsCapturing() const { return m_capturing; }

private:
    bool m_capturing;
};

}  // namespace EngineCore
}  // namespace Nalvora
