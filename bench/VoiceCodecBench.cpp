// The voice codec beside libsndfile's IMA ADPCM (WAV) on 10 s of mono 16-bit samples at 11025 Hz: encoding
// through the gain stage and quantizer (the encoder's spectral noise-floor stage is left out: libsndfile has
// none), and decoding through the paced decoder asked for the whole stretch at once, beside libsndfile
// writing and reading the same samples in memory. Both sides' time per 10 s is compared (work / reference).
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "EngineCore/LowLevel/Sound/SNDVoiceStream.h"
#include "PairedBench.h"

using namespace Nalvora::EngineCore;

namespace {

// Both codecs work from one synthesised sample buffer, and their buffers, encoder and decoder sit
// in function-local statics built on first use, which keeps set-up out of the timed calls. The
// reference side passes its WAV through one shared memory file: HandEncode refills it and
// HandDecode reads it back, so an encode must come before a decode. The engine decoder holds its
// own codes, loaded once, and is reset for each run. main runs each operation once to check its
// result before handing it to PairedBench.
constexpr uint32_t kRate = 11025;
constexpr uint32_t kSamples = 10 * kRate;

const std::vector<int16_t>& Voice() {
    static const std::vector<int16_t> samples = [] {
        std::vector<int16_t> made(kSamples);
        for (uint32_t i = 0; i < kSamples; ++i) {
            const double t = double(i) / kRate;
            const double envelope = 0.5 + 0.5 * std::sin(2.0 * 3.14159265358979 * 1.5 * t);
            // The tone amplitudes add up to at most 0.4 + 0.2 = 0.6 and the envelope stays within
            // 0 to 1, so no sample exceeds about 19660 and the narrowing to int16_t cannot
            // overflow.
            made[i] = int16_t(std::lround(32767.0 * envelope *
                                          (0.4 * std::sin(2.0 * 3.14159265358979 * 220.0 * t) +
                                           0.2 * std::sin(2.0 * 3.14159265358979 * 1375.0 * t))));
        }
        return made;
    }();
    return samples;
}

// --- libsndfile on a memory file ---

struct MemoryFile {
    std::vector<unsigned char> bytes;
    sf_count_t position = 0;
};

sf_count_t Length(void* user) { return sf_count_t(static_cast<MemoryFile*>(user)->bytes.size()); }
sf_count_t Seek(sf_count_t offset, int whence, void* user) {
    MemoryFile* file = static_cast<MemoryFile*>(user);
    const sf_count_t base = whence == SEEK_SET ? 0 : (whence == SEEK_CUR ? file->position : sf_count_t(file->bytes.size()));
    // A target before the start is clamped to 0, while one past the end is kept; a later Write
    // there grows the file across the gap.
    file->position = std::max<sf_count_t>(0, base + offset);
    return file->position;
}
sf_count_t Read(void* to, sf_count_t count, void* user) {
    MemoryFile* file = static_cast<MemoryFile*>(user);
    // Zero at or past the end, and a short read near it: with 12 bytes and position 10, a request
    // for 5 yields 2.
    const sf_count_t left = std::max<sf_count_t>(0, sf_count_t(file->bytes.size()) - file->position);
    const sf_count_t taken = std::min(count, left);
    std::memcpy(to, file->bytes.data() + file->position, size_t(taken));
    file->position += taken;
    return taken;
}
sf_count_t Write(const void* from, sf_count_t count, void* user) {
    MemoryFile* file = static_cast<MemoryFile*>(user);
    const size_t end = size_t(file->position + count);
    // Grows only when the write passes the end, so going back to rewrite the header leaves later
    // bytes in place. Writing 5 bytes at position 10 of a 12-byte file makes it 15 bytes long.
    if (end > file->bytes.size()) file->bytes.resize(end);
    std::memcpy(file->bytes.data() + file->position, from, size_t(count));
    file->position += count;
    return count;
}
sf_count_t Tell(void* user) { return static_cast<MemoryFile*>(user)->position; }

// Filled by position, so the order must stay that of SF_VIRTUAL_IO's fields: length, seek, read,
// write, tell.
SF_VIRTUAL_IO g_io = {Length, Seek, Read, Write, Tell};

MemoryFile& Encoded() {
    static MemoryFile file;
    return file;
}

size_t HandEncode() {
    MemoryFile& file = Encoded();
    // Clearing keeps the vector's capacity, so repeated runs need not grow the file from nothing
    // again.
    file.bytes.clear();
    file.position = 0;
    SF_INFO info = {};
    info.samplerate = kRate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM;
    SNDFILE* out = sf_open_virtual(&g_io, SFM_WRITE, &info, &file);
    if (out == nullptr) std::abort();
    sf_write_short(out, Voice().data(), kSamples);
    // Closing writes out the last partial block and the final header, so the size is taken only
    // afterwards.
    sf_close(out);
    return file.bytes.size();
}

std::vector<int16_t>& HandDecoded() {
    // The slack past kSamples leaves room for samples that come from padding in the last ADPCM
    // block.
    static std::vector<int16_t> samples(kSamples + 2048);
    return samples;
}

sf_count_t HandDecode() {
    MemoryFile& file = Encoded();
    file.position = 0;
    // libsndfile expects a zeroed format when reading a file that describes itself; it fills the
    // rest from the WAV header.
    SF_INFO info = {};
    SNDFILE* in = sf_open_virtual(&g_io, SFM_READ, &info, &file);
    if (in == nullptr) std::abort();
    const sf_count_t read = sf_read_short(in, HandDecoded().data(), sf_count_t(HandDecoded().size()));
    sf_close(in);
    return read;
}

// --- The voice codec ---

SNDVoiceStream& Encoder() {
    static SNDVoiceStream* stream = [] {
        auto* made = new SNDVoiceStream();
        made->SetChannelCount(1);
        made->SetSampleRate(kRate);
        made->SetQuality(0.1f);
        if (!made->SetupEncoder(true)) std::abort();
        return made;
    }();
    return *stream;
}

std::vector<uint8_t>& Bits() {
    // One byte per two samples plus a margin that grows with the length: 55125 + 4 * (215 + 2) + 1
    // = 55994 bytes for 110250 samples.
    static std::vector<uint8_t> bits(kSamples / 2 + 4 * (kSamples / 512 + 2) + 1);
    return bits;
}

uint32_t EngineEncode() {
    // The samples are passed as bytes, but the count is in samples, not bytes.
    return Encoder().QuantizeADPCM(reinterpret_cast<const uint8_t*>(Voice().data()), kSamples, Bits().data());
}

// A decoder holding 11 s of codes, asked each time for the first 10 s.
SNDVoiceStream& Decoder() {
    static SNDVoiceStream* stream = [] {
        auto* made = new SNDVoiceStream();
        made->SetChannelCount(1);
        made->SetSampleRate(kRate);
        if (!made->SetupDecoder(true)) std::abort();
        SNDVoiceStream encoder;
        encoder.SetChannelCount(1);
        encoder.SetSampleRate(kRate);
        encoder.SetQuality(0.1f);
        encoder.SetupEncoder(true);
        std::vector<uint8_t> bits(Bits().size() * 2);
        uint32_t size = encoder.QuantizeADPCM(reinterpret_cast<const uint8_t*>(Voice().data()), kSamples, bits.data());
        // The same encoder goes on with one more second, appended right after the first codes, so
        // the decoder's input extends beyond the 10 s it is asked for.
        size += encoder.QuantizeADPCM(reinterpret_cast<const uint8_t*>(Voice().data()), kRate, bits.data() + size);
        made->Lock();
        made->GetInput().AddData(size, bits.data());
        made->Unlock();
        made->Decode();  // the first step only looks at what waits
        return made;
    }();
    return *stream;
}

uint32_t EngineDecode() {
    SNDVoiceStream& decoder = Decoder();
    // The input is filled only once, so every run has to start over from its first code before the
    // clock moves on by 10 s.
    decoder.ResetADPCM();
    decoder.AdvanceClock(float(kSamples) / float(kRate));
    decoder.Decode();
    decoder.LockOutput();
    const uint32_t produced = decoder.GetOutput().GetSize() / 2;
    // Emptying the output keeps this run's samples out of the next run's count.
    decoder.ConsumeOutput(decoder.GetOutput().GetSize());
    decoder.UnlockOutput();
    return produced;
}

}  // namespace

int main(int argc, char** argv) {
    PairedBench::Comparison encode =
        PairedBench::AtMost("Voice codec encode", "10 s mono 11025 Hz", "libsndfile IMA ADPCM", 1.0);
    PairedBench::Add(encode, [] {
        if (EngineEncode() == 0 || HandEncode() == 0) std::abort();
        return PairedBench::MakeSides([] { benchmark::DoNotOptimize(EngineEncode()); },
                                      [] { benchmark::DoNotOptimize(HandEncode()); });
    });
    PairedBench::Comparison decode =
        PairedBench::AtMost("Voice codec decode", "10 s mono 11025 Hz", "libsndfile IMA ADPCM", 1.0);
    PairedBench::Add(decode, [] {
        // Fills the shared memory file first, since HandDecode has nothing to open until an encode
        // has run.
        HandEncode();
        // The engine may come up to two samples short (110248 is enough), while libsndfile must
        // return all 110250.
        if (EngineDecode() < kSamples - 2 || HandDecode() < sf_count_t(kSamples)) std::abort();
        return PairedBench::MakeSides([] { benchmark::DoNotOptimize(EngineDecode()); },
                                      [] { benchmark::DoNotOptimize(HandDecode()); });
    });
    return PairedBench::PairedMain(argc, argv);
}
