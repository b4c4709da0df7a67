// A microphone for the sound tests: it refuses the rates the test lists and hands out the samples the test
// queued, as the OpenAL backend's capture source.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "EngineCore/LowLevel/Sound/SNDCaptureSource.h"

namespace SoundTestSupport {

class QueuedCaptureSource : public Nalvora::EngineCore::SNDCaptureSource {
public:
    bool Open(uint32_t rate, uint32_t) override {
        m_isOpen = std::find(refused.begin(), refused.end(), rate) == refused.end();
        return m_isOpen;
    }
    bool IsOpen() const override { return m_isOpen; }
    uint32_t GetAvailableSamples() override { return m_isOpen ? uint32_t(queued.size() - taken) : 0; }
    void CopySamples(int16_t* out, uint32_t count) override {
        std::copy(queued.begin() + long(taken), queued.begin() + long(taken + count), out);
        taken += count;
    }
    void Close() override { m_isOpen = false; }

    std::vector<uint32_t> refused;
    std::vector<int16_t> queued;
    size_t taken = 0;

private:
    bool m_isOpen = false;
};

}  // namespace SoundTestSupport
