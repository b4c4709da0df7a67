// Arbitrary bytes as received voice: cut into 'N' frame payloads (a 2-byte length before each) that one
// connection plays through the sound device on OpenAL's null output, and as a whole decoded as a voice
// bitstream by a stream paced in turns whose length the first byte chooses. Nothing may be read past a
// payload or the bitstream, index the step table outside its entries, or reserve what a frame announces.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "ClientCore/Network/KXBIN/KXBINRequest.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"
#include "EngineCore/LowLevel/Sound/SNDVoiceStream.h"
#include "FuzzSupport.h"

using namespace Nalvora::EngineCore;
using Nalvora::ClientCore::KXBINRequest;

namespace {

SNDDevice* g_device = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSupport::QuietLog();
    setenv("ALSOFT_DRIVERS", "null", 1);
    g_device = new SNDDevice();
    g_device->Initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16)) return 0;
    {
        KXBINRequest connection(nullptr, false);
        connection.SetSoundDevice(g_device);
        size_t at = 0;
        while (at + 2 <= size) {
            const size_t length = size_t(data[at]) | size_t(data[at + 1]) << 8;
            at += 2;
            const size_t taken = length < size - at ? length : size - at;
            connection.ProcessStreamFrames(uint32_t(taken), data + at);
            at += taken;
        }
    }

    SNDVoiceStream decoder;
    decoder.SetChannelCount(1);
    decoder.SetSampleRate(8000);
    if (!decoder.SetupDecoder(true)) std::abort();
    decoder.Lock();
    decoder.GetInput().AddData(uint32_t(size), data);
    decoder.Unlock();
    const float turn = size != 0 ? float(data[0] + 1) * 0.0005f : 0.001f;
    for (int i = 0; i < 64; ++i) {
        decoder.AdvanceClock(turn);
        decoder.DecodeADPCM();
        if (decoder.GetStepIndex() > SNDVoiceStream::kADPCMLastStepIndex) std::abort();
        decoder.LockOutput();
        decoder.ConsumeOutput(decoder.GetOutput().GetSize() / 2);
        decoder.UnlockOutput();
    }
    decoder.Close(*g_device);
    return 0;
}
