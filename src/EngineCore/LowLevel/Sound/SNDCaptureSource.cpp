// The microphone through OpenAL's capture device.
#include "EngineCore/LowLevel/Sound/SNDCaptureSource.h"

#include <AL/al.h>
#include <AL/alc.h>

namespace Nalvora {
namespace EngineCore {

namespace {

// Records 16-bit mono samples from the default OpenAL capture device into a ring the device keeps,
// from which the caller polls the count and copies samples out. The device pointer is the only
// state: null means closed, and the other calls then do nothing or return 0.
class OpenALCaptureSource : public SNDCaptureSource {
public:
    bool Open(uint32_t rate, uint32_t ringSamples) override {
        // Closes a device opened earlier, since overwriting its pointer would leave it capturing
        // with no way to close it.
        Close();
        const ALCchar* name = alcGetString(nullptr, ALC_CAPTURE_DEFAULT_DEVICE_SPECIFIER);
        m_device = alcCaptureOpenDevice(name, static_cast<ALCuint>(rate), AL_FORMAT_MONO16,
                                        static_cast<ALCsizei>(ringSamples));
        // The pointer stays null, so the caller can simply try again with another rate.
        if (m_device == nullptr) return false;
        alcCaptureStart(m_device);
        return true;
    }
    bool IsOpen() const override { return m_device != nullptr; }
    uint32_t GetAvailableSamples() override {
        if (m_device == nullptr) return 0;
        ALCint count = 0;
        alcGetIntegerv(m_device, ALC_CAPTURE_SAMPLES, 1, &count);
        return count > 0 ? static_cast<uint32_t>(count) : 0;
    }
    void CopySamples(int16_t* out, uint32_t count) override {
        if (m_device != nullptr && count != 0) alcCaptureSamples(m_device, out, static_cast<ALCsizei>(count));
    }
    void Close() override {
        if (m_device == nullptr) return;
        alcCaptureStop(m_device);
        alcCaptureCloseDevice(m_device);
        m_device = nullptr;
    }

private:
    ALCdevice* m_device = nullptr;
};

}  // namespace

SNDCaptureSource& SNDCaptureSource::GetDefault() {
    static OpenALCaptureSource source;
    return source;
}

}  // namespace EngineCore
}  // namespace Nalvora
