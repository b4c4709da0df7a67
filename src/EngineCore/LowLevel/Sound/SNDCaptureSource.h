// Where the OpenAL backend takes microphone samples from: open at a rate, count the samples waiting, copy
// them out, close. The production form (GetDefault) is OpenAL's capture device; tests hand the backend a
// source of their own (AudioBackend_OpenAL::SetCaptureSource), since no machine here has a microphone.
//
// Samples are 16-bit mono. Main thread only (the backend's capture runs there).
#pragma once

#include <cstdint>

namespace Nalvora {
namespace EngineCore {

class SNDCaptureSource {
public:
    // The OpenAL capture device (ALC_CAPTURE_DEFAULT_DEVICE_SPECIFIER); a static object.
    static SNDCaptureSource& GetDefault();

    virtual ~SNDCaptureSource() {}
    // Opens the default capture device at the rate with a ring of ringSamples samples and starts capturing;
    // false when the device refuses that rate.
    virtual bool Open(uint32_t rate, uint32_t ringSamples) = 0;
    virtual bool IsOpen() const = 0;
    // Samples captured and not yet copied; 0 when closed.
    virtual uint32_t GetAvailableSamples() = 0;
    // Copies count samples (at most GetAvailableSamples) and drops them from the device.
    virtual void CopySamples(int16_t* out, uint32_t count) = 0;
    // Stops capturing and closes the device; nothing when closed.
    virtual void Close() = 0;
};

}  // namespace EngineCore
}  // namespace Nalvora
