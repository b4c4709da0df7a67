// A voice stream's settings and the handling of its input and output buffers.
#include "EngineCore/LowLevel/Sound/SNDVoiceStream.h"

namespace Nalvora {
namespace EngineCore {

void SNDVoiceStream::SetChannelCount(uint8_t count) {
    m_channelCount = count;
    m_output.channelCount = count;
}

void SNDVoiceStream::SetSampleRate(uint16_t rate) {
    m_rate = rate;
    m_output.rate = rate;
}

void SNDVoiceStream::CompactInput() {
    const uint32_t size = m_input.GetSize();
    if (m_inputPosition < size) {
        m_input.RemoveLeadingData(m_inputPosition);
        m_inputPosition = 0;
    } else {
        m_inputPosition -= size;
        m_input.Clear(false);
    }
}

void SNDVoiceStream::ConsumeOutput(uint32_t position) {
    Buffer& output = m_output.data;
    if (position < output.GetSize()) {
        output.RemoveLeadingData(position);
    } else {
        output.Clear(false);
    }
}

void SNDVoiceStream::Close(SNDDevice& device) {
    device.RemoveVoiceStream(this);
    m_inputPosition = 0;
    Lock();
    m_input.Clear(true);
    Unlock();
    LockOutput();
    m_output.data.Clear(true);
    UnlockOutput();
}

}  // namespace EngineCore
}  // namespace Nalvora
