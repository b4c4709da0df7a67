// A microphone recording's encoding (SNDDevice::EncodeRecording over 10 s of mono samples at the microphone's
// 11025 Hz, quality 0.1) beside a bare libvorbisenc program doing the same: VBR set-up, the three headers
// flushed to pages, the samples fed in pieces and every page appended to one output reserved up front.
#include <ogg/ogg.h>
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "EngineCore/LowLevel/Sound/SNDDevice.h"
#include "PairedBench.h"

using namespace Nalvora::EngineCore;

namespace {

// Both sides encode the same synthesised samples at the same rate and quality, so these constants
// must stay common to them. The engine side keeps one device whose capture buffer is filled once,
// and each timed call encodes that recording. The reference side builds and tears down its whole
// libvorbis and Ogg state on every call, reusing only the output vector's storage. main reserves
// that storage and tries both sides once before timing, and deletes the device after the last run.
constexpr uint32_t kRate = 11025;
constexpr uint32_t kSamples = 10 * kRate;
constexpr float kQuality = 0.1f;
constexpr int kPieceSamples = 8192;

// A spoken-like signal: two tones whose loudness swells and fades.
const std::vector<int16_t>& Recorded() {
    static const std::vector<int16_t> samples = [] {
        std::vector<int16_t> made(kSamples);
        for (uint32_t i = 0; i < kSamples; ++i) {
            const double t = double(i) / kRate;
            const double envelope = 0.5 + 0.5 * std::sin(2.0 * 3.14159265358979 * 1.5 * t);
            const double value = envelope * (0.4 * std::sin(2.0 * 3.14159265358979 * 220.0 * t) +
                                             0.2 * std::sin(2.0 * 3.14159265358979 * 1375.0 * t));
            made[i] = int16_t(std::lround(32767.0 * value));
        }
        return made;
    }();
    return samples;
}

// The engine side: the device's capture buffer holds the recording, as when a recording stops.
SNDDevice& Device() {
    static SNDDevice* device = [] {
        auto* made = new SNDDevice();
        made->SetRecordingQuality(kQuality);
        made->LockCaptureBuffer();
        // AddData takes bytes, hence two per 16-bit sample: 220500 in all. The buffer is locked
        // around the change.
        made->GetCaptureBuffer()->AddData(kSamples * 2, Recorded().data());
        made->UnlockCaptureBuffer();
        return made;
    }();
    return *device;
}

// The reference side.
std::vector<unsigned char>& HandOutput() {
    static std::vector<unsigned char> output;
    return output;
}

size_t HandEncode() {
    std::vector<unsigned char>& out = HandOutput();
    // Keeps the capacity reserved in main, so appending pages does not normally reallocate.
    out.clear();
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, 1, kRate, kQuality) != 0) std::abort();
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_comment_add_tag(&comment, "ENCODER", "bench");
    vorbis_dsp_state dsp;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block block;
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, 1);
    ogg_page page;
    // A page only points into memory owned by the stream, so both its parts are copied out before
    // the next call on the stream can reuse it.
    auto append = [&out, &page] {
        out.insert(out.end(), page.header, page.header + page.header_len);
        out.insert(out.end(), page.body, page.body + page.body_len);
    };
    ogg_packet header, comments, codebooks;
    // The three header packets must enter the stream in this order, ahead of any audio. Flushing
    // them afterwards, rather than waiting for full pages, makes the audio begin on a page of its
    // own, as Ogg Vorbis requires.
    vorbis_analysis_headerout(&dsp, &comment, &header, &comments, &codebooks);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &comments);
    ogg_stream_packetin(&stream, &codebooks);
    while (ogg_stream_flush(&stream, &page) != 0) append();

    const int16_t* samples = Recorded().data();
    uint32_t written = 0;
    bool isEnded = false;
    while (!isEnded) {
        if (written < kSamples) {
            // 110250 samples make 13 pieces of 8192 and a last one of 3754.
            const int count = int(std::min<uint32_t>(kSamples - written, kPieceSamples));
            // A fresh buffer is requested for every piece, because the pointers serve only until
            // the matching vorbis_analysis_wrote.
            float** buffers = vorbis_analysis_buffer(&dsp, count);
            for (int i = 0; i < count; ++i) buffers[0][i] = float(samples[written + uint32_t(i)]) / 32768.0f;
            vorbis_analysis_wrote(&dsp, count);
            written += uint32_t(count);
        } else {
            // A count of zero marks the end of the input. libvorbis then releases its remaining
            // blocks and flags the last packet, which is what finally lets the outer loop stop.
            vorbis_analysis_wrote(&dsp, 0);
        }
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            // No packet is taken here: the block goes through the bitrate manager, which hands out
            // the packets in the loop below.
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet) != 0) {
                ogg_stream_packetin(&stream, &packet);
                // One packet may complete no page or several, so pages are drained until none is
                // ready. The packet carrying the end flag forces out the last page, so no closing
                // flush is needed.
                while (ogg_stream_pageout(&stream, &page) != 0) {
                    append();
                    isEnded = isEnded || ogg_page_eos(&page) != 0;
                }
            }
        }
    }
    // Torn down in reverse order of dependence: the block and the analysis state refer to info, so
    // info is cleared last.
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out.size();
}

}  // namespace

int main(int argc, char** argv) {
    PairedBench::Comparison comparison =
        PairedBench::AtMost("Recording to Ogg Vorbis", "10 s mono 11025 Hz, quality 0.1", "bare libvorbisenc loop", 1.1);
    comparison.batchSeconds = 0.05;
    comparison.budgetSeconds = 8.0;
    PairedBench::Add(comparison, [] {
        // Both the reservation and the trial runs happen before the sides are handed over, so
        // building the device and sizing the output are not timed.
        HandOutput().reserve(kSamples);
        if (!Device().EncodeRecording() || HandEncode() == 0) std::abort();
        return PairedBench::MakeSides(
            [] {
                if (!Device().EncodeRecording()) std::abort();
                benchmark::DoNotOptimize(Device().GetEncodedOutput().GetSize());
            },
            [] { benchmark::DoNotOptimize(HandEncode()); });
    });
    const int status = PairedBench::PairedMain(argc, argv);
    // The device was made with new and the timed sides use it, so it is deleted only after
    // PairedMain returns; Device() must not be used after this.
    delete &Device();
    return status;
}
