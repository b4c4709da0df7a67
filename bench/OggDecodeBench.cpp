// The background decode of a sound's Ogg Vorbis file (SNDDevice::OGGDecompressor::Run over 10 s of mono sound
// at 44100 Hz, run on the calling thread) beside a bare vorbisfile program doing the same: open the stream over
// the same memory and ov_read it whole into a block sized from its header.
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "EngineCore/LowLevel/Sound/SNDDevice.h"
#include "EngineCore/LowLevel/Sound/SoundTestSupport.h"
#include "PairedBench.h"
#include "VorbisMemoryFile.h"

using namespace Nalvora::EngineCore;

namespace {

constexpr uint32_t kRate = 44100;
constexpr uint32_t kSamples = 10 * kRate;

const SoundTestSupport::Bytes& Sound() {
    static const SoundTestSupport::Bytes sound = SoundTestSupport::EncodeOggSine(kRate, kSamples);
    return sound;
}

// The engine side: a decompressor holding its copy of the file and its output block, as a loading sound makes
// it.
SNDDevice::OGGDecompressor& Decompressor() {
    static SNDDevice::OGGDecompressor* decompressor = [] {
        auto* made = new SNDDevice::OGGDecompressor();
        uint32_t channels = 0, rate = 0, bytes = 0;
        float duration = 0.0f;
        if (!SNDDevice::GetOggInfo(Sound().data(), uint32_t(Sound().size()), channels, rate, duration, bytes)) {
            std::abort();
        }
        made->SetFormat(channels, rate);
        if (!made->SetInput(Sound().data(), uint32_t(Sound().size())) || !made->AllocateOutput(bytes + 128)) {
            std::abort();
        }
        return made;
    }();
    return *decompressor;
}

// The reference side: vorbisfile over the same bytes in memory.
using VorbisMemoryFile::MemoryFile;

std::vector<char>& HandOutput() {
    static std::vector<char> output(kSamples * 2 + 128);
    return output;
}

uint32_t HandDecode() {
    MemoryFile file = {Sound().data(), Sound().size(), 0};
    const ov_callbacks callbacks = VorbisMemoryFile::Callbacks();
    OggVorbis_File vorbis;
    if (ov_open_callbacks(&file, &vorbis, nullptr, 0, callbacks) != 0) std::abort();
    const long total = long(ov_pcm_total(&vorbis, -1)) * ov_info(&vorbis, -1)->channels * 2;
    std::vector<char>& output = HandOutput();
    long length = 0;
    while (length < total) {
        int section = 0;
        const long got = ov_read(&vorbis, output.data() + length, int(total - length), 0, 2, 1, &section);
        if (got <= 0) break;
        length += got;
    }
    ov_clear(&vorbis);
    return uint32_t(length);
}

}  // namespace

int main(int argc, char** argv) {
    PairedBench::Comparison comparison =
        PairedBench::AtMost("Ogg Vorbis sound decode", "10 s mono 44100 Hz", "bare ov_read loop (vorbisfile)", 1.05);
    comparison.batchSeconds = 0.02;
    comparison.budgetSeconds = 6.0;
    PairedBench::Add(comparison, [] {
        Decompressor();
        if (HandDecode() != kSamples * 2) std::abort();
        return PairedBench::MakeSides(
            [] {
                Decompressor().Run();
                benchmark::DoNotOptimize(Decompressor().GetOutputLength());
            },
            [] { benchmark::DoNotOptimize(HandDecode()); });
    });
    const int status = PairedBench::PairedMain(argc, argv);
    if (Decompressor().GetOutputLength() != kSamples * 2) return 1;
    delete &Decompressor();
    return status;
}
