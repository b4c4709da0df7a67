// Arbitrary bytes handed to the OpenAL backend's CreateSampleBuffer on OpenAL's null output: first as a sound
// file image (the WAVE and AU walks before freealut, the conversion of the WAVE images freealut cannot read,
// the 0xFF branch, the error lines), then as raw PCM with a channel count and rate taken from the first bytes.
// A buffer that is made is measured and destroyed.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>

#include "EngineCore/LowLevel/Sound/AudioBackend_OpenAL.h"
#include "FuzzSupport.h"

using namespace Nalvora::EngineCore;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSupport::QuietLog();
    setenv("ALSOFT_DRIVERS", "null", 0);
    SNDDevice::Capabilities capabilities = {};
    if (!AudioBackend_OpenAL::GetInstance().Init(capabilities)) std::abort();
    std::atexit([] { AudioBackend_OpenAL::GetInstance().Shutdown(); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    AudioBackend_OpenAL& backend = AudioBackend_OpenAL::GetInstance();
    uint32_t handle = 0;
    if (backend.CreateSampleBuffer(handle, data, static_cast<uint32_t>(size), false, 0, 0)) {
        backend.GetSampleDuration(handle);
        backend.DestroySampleBuffer(handle);
    }
    if (size >= 3) {
        const uint32_t channels = data[0] & 3;
        const uint32_t rate = (uint32_t(data[1]) << 8 | data[2]) * 2;
        if (backend.CreateSampleBuffer(handle, data + 3, static_cast<uint32_t>(size - 3), true, channels, rate)) {
            backend.GetSampleDuration(handle);
            backend.DestroySampleBuffer(handle);
        }
    }
    return 0;
}
