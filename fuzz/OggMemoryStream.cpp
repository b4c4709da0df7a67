// Opens arbitrary bytes as an Ogg Vorbis stream held in memory, asks every query, decodes up to 1 MiB of
// samples, seeks to seven places across what it decoded and reads after each, rewinds and decodes again.
#include <cstddef>
#include <cstdint>

#include "EngineCore/External/ogg/OGGMemoryWrapper.h"
#include "FuzzSupport.h"

using namespace Nalvora::EngineCore;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSupport::QuietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    OGGMemoryStream stream;
    if (!stream.Open(data, static_cast<uint32_t>(size))) return 0;
    stream.GetPCMByteSize();
    stream.GetDuration();
    stream.GetChannelCount();
    stream.GetSampleRate();
    stream.GetNominalBitrate();
    static char samples[4096];
    int32_t total = 0;
    for (int32_t read; total < (1 << 20) && (read = stream.Read(samples, sizeof(samples))) > 0;) total += read;
    stream.GetTimePosition();
    stream.GetPCMBytePosition();
    // A failed seek is followed by a read too: the stream must not read the buffers the decoder dropped.
    for (int64_t eighth = 1; eighth < 8; ++eighth) {
        stream.SeekPCMByte(static_cast<uint32_t>(total * eighth / 8));
        stream.Read(samples, sizeof(samples));
    }
    stream.Rewind();
    stream.Read(samples, sizeof(samples));
    stream.Close();
    return 0;
}
