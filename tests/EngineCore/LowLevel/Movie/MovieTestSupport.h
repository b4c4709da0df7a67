// Helpers of the movie tests: Ogg pages laid out by hand and movie files made by a generator of the tests' own
// (libtheora's encoder, libvorbisenc and libogg).
#pragma once

#include <ogg/ogg.h>
#include <theora/theoraenc.h>
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <vector>

namespace MovieTestSupport {

// One Ogg page: "OggS", version, header type, granule position, serial number, sequence number, checksum
// (left 0: nothing checks it yet), the segment count and table, then the body (below 255 bytes).
inline std::string OggPage(uint8_t headerType, const std::string& body, uint8_t version = 0) {
    std::string page("OggS", 4);
    page += static_cast<char>(version);
    page += static_cast<char>(headerType);
    page += std::string(8, '\0');                 // granule position
    page += std::string("\x34\x12\x00\x00", 4);  // serial number
    page += std::string(4, '\0');                 // sequence number
    page += std::string(4, '\0');                 // checksum
    page += '\x01';
    page += static_cast<char>(body.size());
    return page + body;
}

// A colour of a generated picture.
struct YUV {
    uint8_t y, u, v;
};
// Video-range colours: as the movie converts them, red, green and blue at full strength, clamped.
constexpr YUV kRed = {76, 85, 255};
constexpr YUV kGreen = {150, 44, 21};
constexpr YUV kBlue = {29, 255, 107};
constexpr YUV kGrey = {128, 128, 128};

// What the generator makes.
struct MovieRecipe {
    uint32_t width = 32;
    uint32_t height = 32;
    uint32_t fpsNumerator = 25;
    uint32_t fpsDenominator = 1;
    // Written into the video header instead of the real numerator (the encoder needs a valid one).
    int64_t headerFpsNumerator = -1;
    uint32_t frames = 10;
    bool hasVideo = true;
    // The colour of the top and the bottom half of frame i.
    std::function<YUV(uint32_t)> top = [](uint32_t) { return kGrey; };
    std::function<YUV(uint32_t)> bottom = [](uint32_t) { return kGrey; };
    // A sine of this frequency, or no sound track when 0.
    float toneHz = 0.0f;
    uint32_t sampleRate = 22050;
    // Seconds of sound, when longer than the pictures (the rest follows the last frame's packets).
    double soundSeconds = 0.0;
    // Every video packet on a page of its own (the last page then holds the last frame alone).
    bool pagePerFrame = false;
    // Video packets the decoder refuses (their first bit marks a header, which a frame's never does), ahead of
    // the first frame's: each takes a frame's place in time.
    uint32_t refusedFrames = 0;
};

inline void AppendPage(std::string& out, const ogg_page& page) {
    out.append(reinterpret_cast<const char*>(page.header), static_cast<size_t>(page.header_len));
    out.append(reinterpret_cast<const char*>(page.body), static_cast<size_t>(page.body_len));
}

inline void FlushPages(std::string& out, ogg_stream_state& stream) {
    ogg_page page;
    while (ogg_stream_flush(&stream, &page) != 0) AppendPage(out, page);
}

inline void WritePages(std::string& out, ogg_stream_state& stream) {
    ogg_page page;
    while (ogg_stream_pageout(&stream, &page) != 0) AppendPage(out, page);
}

// An Ogg file of the recipe: a Theora stream (serial 1) and a Vorbis stream (serial 2) interleaved frame by frame.
inline std::string GenerateMovie(const MovieRecipe& recipe) {
    std::string out;
    ogg_stream_state video, audio;
    ogg_stream_init(&video, 1);
    ogg_stream_init(&audio, 2);

    th_info info;
    th_info_init(&info);
    info.frame_width = (recipe.width + 15) & ~15u;
    info.frame_height = (recipe.height + 15) & ~15u;
    info.pic_width = recipe.width;
    info.pic_height = recipe.height;
    info.pic_x = 0;
    info.pic_y = 0;
    info.colorspace = TH_CS_UNSPECIFIED;
    info.pixel_fmt = TH_PF_420;
    info.target_bitrate = 0;
    info.quality = 48;
    info.fps_numerator = recipe.fpsNumerator;
    info.fps_denominator = recipe.fpsDenominator;
    info.keyframe_granule_shift = 6;
    th_enc_ctx* encoder = recipe.hasVideo ? th_encode_alloc(&info) : nullptr;
    th_comment comment;
    th_comment_init(&comment);

    vorbis_info vorbisInfo;
    vorbis_comment vorbisComment;
    vorbis_dsp_state dsp;
    vorbis_block block;
    const bool hasAudio = recipe.toneHz > 0.0f;
    if (hasAudio) {
        vorbis_info_init(&vorbisInfo);
        vorbis_encode_init_vbr(&vorbisInfo, 1, static_cast<long>(recipe.sampleRate), 0.4f);
        vorbis_comment_init(&vorbisComment);
        vorbis_analysis_init(&dsp, &vorbisInfo);
        vorbis_block_init(&dsp, &block);
    }

    // The first page of each stream holds its identification header alone.
    ogg_packet packet;
    std::vector<ogg_packet> laterVideoHeaders;
    std::vector<std::string> videoHeaderBytes;
    if (encoder != nullptr) {
        bool isFirst = true;
        while (th_encode_flushheader(encoder, &comment, &packet) > 0) {
            std::string bytes(reinterpret_cast<const char*>(packet.packet), static_cast<size_t>(packet.bytes));
            if (isFirst && recipe.headerFpsNumerator >= 0) {
                const uint32_t n = static_cast<uint32_t>(recipe.headerFpsNumerator);
                bytes[22] = static_cast<char>(n >> 24);
                bytes[23] = static_cast<char>(n >> 16);
                bytes[24] = static_cast<char>(n >> 8);
                bytes[25] = static_cast<char>(n);
            }
            videoHeaderBytes.push_back(bytes);
            laterVideoHeaders.push_back(packet);
            isFirst = false;
        }
        for (size_t i = 0; i < laterVideoHeaders.size(); ++i) {
            laterVideoHeaders[i].packet = reinterpret_cast<unsigned char*>(&videoHeaderBytes[i][0]);
        }
        ogg_stream_packetin(&video, &laterVideoHeaders[0]);
        FlushPages(out, video);
    }
    ogg_packet vorbisHeaders[3];
    if (hasAudio) {
        vorbis_analysis_headerout(&dsp, &vorbisComment, &vorbisHeaders[0], &vorbisHeaders[1], &vorbisHeaders[2]);
        ogg_stream_packetin(&audio, &vorbisHeaders[0]);
        FlushPages(out, audio);
    }
    for (size_t i = 1; i < laterVideoHeaders.size(); ++i) ogg_stream_packetin(&video, &laterVideoHeaders[i]);
    if (encoder != nullptr) FlushPages(out, video);
    if (hasAudio) {
        ogg_stream_packetin(&audio, &vorbisHeaders[1]);
        ogg_stream_packetin(&audio, &vorbisHeaders[2]);
        FlushPages(out, audio);
    }

    for (uint32_t i = 0; i < recipe.refusedFrames && encoder != nullptr; ++i) {
        unsigned char refused[8] = {0x80};
        ogg_packet junk = {};
        junk.packet = refused;
        junk.bytes = sizeof(refused);
        junk.granulepos = -1;
        ogg_stream_packetin(&video, &junk);
    }
    const uint32_t chromaWidth = info.frame_width / 2, chromaHeight = info.frame_height / 2;
    std::vector<uint8_t> y(info.frame_width * info.frame_height), u(chromaWidth * chromaHeight),
        v(chromaWidth * chromaHeight);
    uint64_t samplesDone = 0;
    const double fps = static_cast<double>(recipe.fpsNumerator) / recipe.fpsDenominator;
    for (uint32_t frame = 0; frame < recipe.frames; ++frame) {
        if (hasAudio) {
            uint64_t target = static_cast<uint64_t>((frame + 1) / fps * recipe.sampleRate);
            if (frame + 1 == recipe.frames) {
                target = std::max(target, static_cast<uint64_t>(recipe.soundSeconds * recipe.sampleRate));
            }
            const int count = static_cast<int>(target - samplesDone);
            if (count > 0) {
                float** buffer = vorbis_analysis_buffer(&dsp, count);
                for (int i = 0; i < count; ++i) {
                    const double t = static_cast<double>(samplesDone + i) / recipe.sampleRate;
                    buffer[0][i] = static_cast<float>(0.5 * std::sin(2.0 * M_PI * recipe.toneHz * t));
                }
                vorbis_analysis_wrote(&dsp, count);
                samplesDone = target;
            }
            if (frame + 1 == recipe.frames) vorbis_analysis_wrote(&dsp, 0);
            while (vorbis_analysis_blockout(&dsp, &block) == 1) {
                vorbis_analysis(&block, nullptr);
                vorbis_bitrate_addblock(&block);
                while (vorbis_bitrate_flushpacket(&dsp, &packet) == 1) ogg_stream_packetin(&audio, &packet);
            }
            WritePages(out, audio);
        }
        if (encoder != nullptr) {
            const YUV top = recipe.top(frame), bottom = recipe.bottom(frame);
            for (uint32_t row = 0; row < info.frame_height; ++row) {
                const YUV c = row < recipe.height / 2 ? top : bottom;
                std::memset(&y[row * info.frame_width], c.y, info.frame_width);
                if (row % 2 == 0) {
                    std::memset(&u[(row / 2) * chromaWidth], c.u, chromaWidth);
                    std::memset(&v[(row / 2) * chromaWidth], c.v, chromaWidth);
                }
            }
            th_ycbcr_buffer planes;
            planes[0] = {static_cast<int>(info.frame_width), static_cast<int>(info.frame_height),
                         static_cast<int>(info.frame_width), y.data()};
            planes[1] = {static_cast<int>(chromaWidth), static_cast<int>(chromaHeight), static_cast<int>(chromaWidth),
                         u.data()};
            planes[2] = {static_cast<int>(chromaWidth), static_cast<int>(chromaHeight), static_cast<int>(chromaWidth),
                         v.data()};
            th_encode_ycbcr_in(encoder, planes);
            while (th_encode_packetout(encoder, frame + 1 == recipe.frames, &packet) > 0) {
                ogg_stream_packetin(&video, &packet);
            }
            if (recipe.pagePerFrame) {
                FlushPages(out, video);
            } else {
                WritePages(out, video);
            }
        }
    }
    if (hasAudio) FlushPages(out, audio);
    if (encoder != nullptr) FlushPages(out, video);

    if (hasAudio) {
        vorbis_block_clear(&block);
        vorbis_dsp_clear(&dsp);
        vorbis_comment_clear(&vorbisComment);
        vorbis_info_clear(&vorbisInfo);
    }
    th_comment_clear(&comment);
    if (encoder != nullptr) th_encode_free(encoder);
    th_info_clear(&info);
    ogg_stream_clear(&video);
    ogg_stream_clear(&audio);
    return out;
}

// A small movie: 32 x 32 at 25 frames per second, 10 grey frames.
inline std::string MovieFile() { return GenerateMovie(MovieRecipe()); }

}  // namespace MovieTestSupport
