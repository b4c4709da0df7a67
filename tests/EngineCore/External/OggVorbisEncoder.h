// Test support: an Ogg Vorbis file encoded with libvorbisenc from a signal the caller computes, fed to the
// encoder in blocks of 1024 samples. The decoder gives back exactly `sampleCount` samples per channel.
#pragma once

#include <ogg/ogg.h>
#include <vorbis/vorbisenc.h>

#include <cstdint>
#include <vector>

namespace TestFixtures {

// `sample(channel, index)` is the signal in -1..1; quality is libvorbisenc's VBR quality (-0.1 to 1). An
// empty result when the encoder refuses the channels, rate or quality.
template <typename Signal>
std::vector<uint8_t> EncodeOggVorbis(int channels, long rate, long sampleCount, float quality, Signal sample,
                                     int serial = 1) {
    std::vector<uint8_t> out;
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, channels, rate, quality) != 0) {
        vorbis_info_clear(&info);
        return out;
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block block;
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, serial);
    auto append = [&out](const ogg_page& page) {
        out.insert(out.end(), page.header, page.header + page.header_len);
        out.insert(out.end(), page.body, page.body + page.body_len);
    };

    ogg_packet header, commentHeader, codeHeader;
    vorbis_analysis_headerout(&dsp, &comment, &header, &commentHeader, &codeHeader);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &commentHeader);
    ogg_stream_packetin(&stream, &codeHeader);
    ogg_page page;
    while (ogg_stream_flush(&stream, &page) != 0) append(page);

    long written = 0;
    bool isEnded = false;
    while (!isEnded) {
        const long count = sampleCount - written < 1024 ? sampleCount - written : 1024;
        if (count > 0) {
            float** buffers = vorbis_analysis_buffer(&dsp, static_cast<int>(count));
            for (int c = 0; c < channels; ++c) {
                for (long i = 0; i < count; ++i) buffers[c][i] = sample(c, written + i);
            }
            vorbis_analysis_wrote(&dsp, static_cast<int>(count));
            written += count;
        } else {
            // The end of the stream flushes the last packets.
            vorbis_analysis_wrote(&dsp, 0);
            isEnded = true;
        }
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet) != 0) {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page) != 0) append(page);
            }
        }
    }
    while (ogg_stream_flush(&stream, &page) != 0) append(page);

    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
}

}  // namespace TestFixtures
