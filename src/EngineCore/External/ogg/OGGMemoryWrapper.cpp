// The Ogg allocation hooks over Memory, and the vorbisfile decoder over a memory block.
#include "EngineCore/External/ogg/OGGMemoryWrapper.h"

#include <soxr.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <numeric>

// The header's stdio callback tables are unused here.
#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

#include "EngineCore/External/LibraryMemoryBlock.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// The stereo gains of each decoded channel of the layouts with three to eight channels, in Vorbis order.
struct MixLayout {
    float left[8];
    float right[8];
};

constexpr float kSideLevel = 0.70710678f;  // -3 dB

// The layout scaled so that its left gains (and, the layouts being symmetric, its right ones) add up to 1.
constexpr MixLayout Normalized(MixLayout layout) {
    float sum = 0.0f;
    for (float gain : layout.left) sum += gain;
    for (float& gain : layout.left) gain /= sum;
    for (float& gain : layout.right) gain /= sum;
    return layout;
}

constexpr float kS = kSideLevel;
constexpr MixLayout kMixLayouts[] = {
    Normalized({{1, kS, 0}, {0, kS, 1}}),                                      // L C R
    Normalized({{1, 0, kS, 0}, {0, 1, 0, kS}}),                                // FL FR RL RR
    Normalized({{1, kS, 0, kS, 0}, {0, kS, 1, 0, kS}}),                        // FL C FR RL RR
    Normalized({{1, kS, 0, kS, 0, 0}, {0, kS, 1, 0, kS, 0}}),                  // + LFE
    Normalized({{1, kS, 0, kS, 0, 0.5f, 0}, {0, kS, 1, 0, kS, 0.5f, 0}}),      // FL C FR SL SR RC LFE
    Normalized({{1, kS, 0, kS, 0, kS, 0, 0}, {0, kS, 1, 0, kS, 0, kS, 0}}),    // FL C FR SL SR RL RR LFE
};
constexpr uint32_t kFirstMixedLayout = 3;

// Samples at the lower of a converted link's two rates that the resampler is given before a seek's target: its
// filter starts from silence, and settles within them.
constexpr uint64_t kSeekSettleSamples = 1024;

// The longest block Vorbis allows, in samples: how far back a seek that landed past its place is first retried.
constexpr uint64_t kLongestBlock = 8192;

// A decoded sample as a 16-bit one, scaled and rounded (halves up) as vorbisfile's own 16-bit output is.
void StorePCM16(float value, uint8_t* out) {
    const double scaled = std::floor(static_cast<double>(value * 32768.0f) + 0.5);
    // NaN fails both tests and is stored as 0.
    int32_t sample = 0;
    if (scaled >= 32767.0) {
        sample = 32767;
    } else if (scaled <= -32768.0) {
        sample = -32768;
    } else if (scaled == scaled) {
        sample = static_cast<int32_t>(scaled);
    }
    const uint16_t bits = static_cast<uint16_t>(static_cast<int16_t>(sample));
    out[0] = static_cast<uint8_t>(bits & 0xFF);  // little-endian
    out[1] = static_cast<uint8_t>(bits >> 8);
}

// Whether the links after the first of the `size` bytes at `data` can be read, their pages taken as libogg finds
// them (damaged ones skipped): isReadable(offset) answers for the link whose first page (a page that begins
// a stream, after pages that do not) lies at `offset`, and a later link must hold no page of a stream it did not
// begin (of its first kMaxLinkStreams streams: a link of more counts as damaged). False when libogg lacks memory.
template <typename IsReadable>
bool AreLaterLinksReadable(const uint8_t* data, uint32_t size, IsReadable isReadable) {
    constexpr uint32_t kFeedSize = 4096;
    constexpr uint32_t kMaxLinkStreams = 16;
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    uint32_t fed = 0;     // bytes handed to libogg
    uint32_t offset = 0;  // where the bytes libogg looks at next start
    bool isInLink = false;     // a page that begins no stream came since the last one that does
    bool isLaterLink = false;  // the pages belong to a link after the first
    uint32_t serials[kMaxLinkStreams];  // the streams the current link began
    uint32_t serialCount = 0;
    bool isRead = true;
    while (isRead) {
        ogg_page page;
        const long result = ogg_sync_pageseek(&sync, &page);
        if (result == 0) {
            if (fed == size) break;
            const uint32_t count = size - fed < kFeedSize ? size - fed : kFeedSize;
            char* buffer = ogg_sync_buffer(&sync, static_cast<long>(count));
            if (buffer == nullptr) {
                isRead = false;
                break;
            }
            std::memcpy(buffer, data + fed, count);
            ogg_sync_wrote(&sync, static_cast<long>(count));
            fed += count;
            continue;
        }
        if (result < 0) {
            offset += static_cast<uint32_t>(-result);  // bytes skipped
            continue;
        }
        const uint32_t serial = static_cast<uint32_t>(ogg_page_serialno(&page));
        if (ogg_page_bos(&page) != 0) {
            if (isInLink) {
                isLaterLink = true;
                isInLink = false;
                serialCount = 0;
                isRead = isReadable(offset);
            }
            if (serialCount < kMaxLinkStreams) serials[serialCount++] = serial;
        } else {
            isInLink = true;
            bool isBegun = false;
            for (uint32_t i = 0; i < serialCount; ++i) isBegun = isBegun || serials[i] == serial;
            if (isLaterLink) isRead = isBegun;
        }
        offset += static_cast<uint32_t>(result);
    }
    ogg_sync_clear(&sync);
    return isRead;
}

}  // namespace

void* OGGMemoryWrapper::Alloc(size_t size) {
    return LibraryMemoryBlock::Alloc(size, kMemoryTagSounds, __FILE__, __LINE__);
}

void* OGGMemoryWrapper::Calloc(size_t count, size_t size) {
    // The product is taken in 32 bits: one that does not fit is refused rather than wrapped to a small block.
    if (count == 0 || size == 0 || size > UINT32_MAX / count) return nullptr;
    const size_t total = count * size;
    void* block = LibraryMemoryBlock::Alloc(total, kMemoryTagSounds, __FILE__, __LINE__);
    if (block != nullptr) std::memset(block, 0, total);
    return block;
}

void* OGGMemoryWrapper::Realloc(void* block, size_t size) {
    if (size == 0) {
        LibraryMemoryBlock::Free(block, kMemoryTagSounds);
        return nullptr;
    }
    void* resized = LibraryMemoryBlock::Alloc(size, kMemoryTagSounds, __FILE__, __LINE__);
    if (resized == nullptr) return nullptr;
    if (block != nullptr) {
        const size_t oldSize = LibraryMemoryBlock::GetSize(block);
        MemoryCopy(resized, block, size < oldSize ? size : oldSize);
        LibraryMemoryBlock::Free(block, kMemoryTagSounds);
    }
    return resized;
}

void* OGGMemoryWrapper::Free(void* block) {
    LibraryMemoryBlock::Free(block, kMemoryTagSounds);
    return nullptr;
}

OGGMemoryStream::OGGMemoryStream()
    : m_data(nullptr), m_size(0), m_position(0), m_decoder(nullptr), m_info(nullptr), m_comment(nullptr) {}

OGGMemoryStream::~OGGMemoryStream() { Close(); }

bool OGGMemoryStream::Open(const void* data, uint32_t size) {
    Close();
    if (data == nullptr && size != 0) return false;
    m_decoder = static_cast<OggVorbis_File*>(Q3V_ALLOC(sizeof(OggVorbis_File), kMemoryTagSounds));
    if (m_decoder == nullptr) return false;
    std::memset(m_decoder, 0, sizeof(OggVorbis_File));  // Close may clear it even if the open fails early
    m_data = static_cast<const uint8_t*>(data);
    m_size = size;
    m_position = 0;
    // vorbisfile's scan of a chained stream refuses the stream when a later link's headers are refused or a
    // link seems to start at a page that begins no stream, and then loses what it had read of the links before
    // (their headers and serial numbers): each later link is read alone first, from its first page without
    // seeking, and a stream with one that does not open, or with a stray page, is refused before that scan.
    const ov_callbacks linkCallbacks = {ReadCallback, nullptr, CloseCallback, nullptr};
    const bool isChainReadable = AreLaterLinksReadable(m_data, m_size, [this, &linkCallbacks](uint32_t offset) {
        m_position = offset;
        OggVorbis_File link;
        const bool isOpened = ov_test_callbacks(this, &link, nullptr, 0, linkCallbacks) == 0;
        ov_clear(&link);  // also safe on the cleared record of a failed open
        return isOpened;
    });
    m_position = 0;
    if (!isChainReadable) return false;
    const ov_callbacks callbacks = {ReadCallback, SeekCallback, CloseCallback, TellCallback};
    if (ov_open_callbacks(this, m_decoder, nullptr, 0, callbacks) != 0) return false;
    m_info = ov_info(m_decoder, -1);
    m_comment = ov_comment(m_decoder, -1);
    if (m_info == nullptr || m_info->channels <= 0 || m_info->rate <= 0) {
        m_info = nullptr;
        return false;
    }
    m_outputChannels = m_info->channels > 2 ? 2 : static_cast<uint32_t>(m_info->channels);
    m_outputRate = static_cast<uint32_t>(m_info->rate);
    // vorbisfile leaves a chained stream it has just scanned at its second link: decoding starts over at the
    // first sample (a failed seek leaves the decoder where it stands, as before).
    if (ov_seekable(m_decoder) != 0) ov_pcm_seek(m_decoder, 0);
    ResetConversion(0, 0, 0, 0);
    return true;
}

void OGGMemoryStream::Close() {
    if (m_decoder != nullptr) {
        ov_clear(m_decoder);  // also safe on the cleared record of a failed open
        Memory::Free(m_decoder, sizeof(OggVorbis_File), kMemoryTagSounds);
    }
    m_data = nullptr;
    m_size = 0;
    m_position = 0;
    m_decoder = nullptr;
    m_info = nullptr;
    m_comment = nullptr;
    m_outputChannels = 0;
    m_outputRate = 0;
    ResetConversion(0, 0, 0, 0);
    soxr_delete(m_resampler);  // null does nothing
    m_resampler = nullptr;
    m_resamplerRate = 0;
    m_resamplerChannels = 0;
}

void OGGMemoryStream::ResetConversion(int32_t link, uint64_t sample, uint64_t linkOutput, uint64_t outputFrame) {
    const vorbis_info* info = m_decoder != nullptr ? ov_info(m_decoder, link) : nullptr;
    m_link = link;
    m_linkChannels = info != nullptr && info->channels > 0 ? static_cast<uint32_t>(info->channels) : 0;
    m_linkRate = info != nullptr && info->rate > 0 ? static_cast<uint32_t>(info->rate) : 0;
    m_sample = sample;
    m_linkEnd = UINT64_MAX;
    m_chunk = nullptr;
    m_chunkStart = sample;
    m_chunkFrames = 0;
    m_nextChunk = nullptr;
    m_nextFrames = 0;
    m_nextLink = -1;
    m_outputFrame = outputFrame;
    m_linkOutput = linkOutput;
    m_skip = 0;
    m_mixedFrames = 0;
    m_convertedStart = 0;
    m_convertedEnd = 0;
    m_lastOutput[0] = m_lastOutput[1] = 0.0f;
    if (m_linkRate == 0 || m_linkRate == m_outputRate) return;
    // The resampler of the last converted link serves again when the rates and channels match; a failed one
    // is left null, and the link reads as an error.
    if (m_resampler != nullptr && m_resamplerRate == m_linkRate && m_resamplerChannels == m_outputChannels &&
        soxr_clear(m_resampler) == nullptr) {
        return;
    }
    soxr_delete(m_resampler);
    m_resampler = soxr_create(m_linkRate, m_outputRate, m_outputChannels, nullptr, nullptr, nullptr, nullptr);
    m_resamplerRate = m_resampler != nullptr ? m_linkRate : 0;
    m_resamplerChannels = m_resampler != nullptr ? m_outputChannels : 0;
}

void OGGMemoryStream::MixDown(const float* const* channels, uint32_t channelCount, uint32_t index,
                              uint32_t outputChannels, float* out) {
    float left = 0.0f, right = 0.0f;
    if (channelCount == 1) {
        left = right = channels[0][index];
    } else if (channelCount == 2) {
        left = channels[0][index];
        right = channels[1][index];
    } else if (channelCount - kFirstMixedLayout < sizeof(kMixLayouts) / sizeof(kMixLayouts[0])) {
        const MixLayout& layout = kMixLayouts[channelCount - kFirstMixedLayout];
        for (uint32_t c = 0; c < channelCount; ++c) {
            const float value = channels[c][index];
            left += layout.left[c] * value;
            right += layout.right[c] * value;
        }
    } else {
        for (uint32_t c = 0; c < channelCount; ++c) left += channels[c][index];
        left = right = channelCount != 0 ? left / static_cast<float>(channelCount) : 0.0f;
    }
    if (outputChannels == 1) {
        out[0] = channelCount == 1 ? left : 0.5f * (left + right);
    } else {
        out[0] = left;
        out[1] = right;
    }
}

int32_t OGGMemoryStream::FetchInput() {
    for (;;) {
        if (m_sample >= m_linkEnd) return 0;
        const uint64_t chunkEnd = m_chunkStart + m_chunkFrames;
        if (m_sample < chunkEnd) return 1;
        // The held chunk is left behind: the decoder reuses its buffers.
        m_chunk = nullptr;
        m_chunkStart = chunkEnd;
        m_chunkFrames = 0;
        float** pcm = nullptr;
        int link = 0;
        const long got = ov_read_float(m_decoder, &pcm, std::numeric_limits<int>::max(), &link);
        if (got < 0) return -1;
        if (got == 0) {
            m_linkEnd = chunkEnd;
        } else if (link != m_link) {
            m_linkEnd = chunkEnd;
            m_nextChunk = pcm;
            m_nextFrames = static_cast<uint32_t>(got);
            m_nextLink = link;
        } else {
            m_chunk = pcm;
            m_chunkFrames = static_cast<uint32_t>(got);
        }
    }
}

bool OGGMemoryStream::NextLink() {
    if (m_nextLink < 0) return false;
    float** chunk = m_nextChunk;
    const uint32_t frames = m_nextFrames;
    ResetConversion(m_nextLink, 0, 0, m_outputFrame);
    if (m_linkChannels == 0 || m_linkRate == 0) {
        m_linkEnd = 0;  // a link of no format ends the stream
        return false;
    }
    m_chunk = chunk;
    m_chunkFrames = frames;
    return true;
}

int32_t OGGMemoryStream::Convert() {
    if (m_resampler == nullptr) return -1;
    const uint32_t channels = m_outputChannels;
    for (;;) {
        // A block of input, mixed down, as far as the link goes.
        while (m_mixedFrames < kConversionBlock) {
            const int32_t state = FetchInput();
            if (state < 0) return -1;
            if (state == 0) break;
            const uint64_t inChunk = m_chunkStart + m_chunkFrames - m_sample;
            const uint32_t room = kConversionBlock - m_mixedFrames;
            const uint32_t count = inChunk < room ? static_cast<uint32_t>(inChunk) : room;
            const uint32_t first = static_cast<uint32_t>(m_sample - m_chunkStart);
            for (uint32_t i = 0; i < count; ++i) {
                MixDown(m_chunk, m_linkChannels, first + i, channels, m_mixed + size_t(m_mixedFrames + i) * channels);
            }
            m_mixedFrames += count;
            m_sample += count;
        }
        const uint64_t linkFrames = m_linkEnd == UINT64_MAX ? UINT64_MAX : OutputFramesOf(m_linkEnd, m_linkRate);
        if (m_linkOutput >= linkFrames) return 0;
        // With the link's input all taken, the resampler is drained (no input).
        const bool draining = m_mixedFrames == 0;
        size_t used = 0, made = 0;
        if (soxr_process(m_resampler, draining ? nullptr : m_mixed, m_mixedFrames, &used, m_converted,
                         kConversionBlock, &made) != nullptr) {
            return -1;
        }
        if (used > m_mixedFrames) used = m_mixedFrames;
        if (used < m_mixedFrames) {
            std::memmove(m_mixed, m_mixed + used * channels, (m_mixedFrames - used) * channels * sizeof(float));
        }
        m_mixedFrames -= static_cast<uint32_t>(used);
        if (draining && made == 0) {
            // Drained a sample or so short of the link's share: its last output sample holds for the rest.
            const uint64_t missing = linkFrames - m_linkOutput;
            made = missing < kConversionBlock ? static_cast<size_t>(missing) : kConversionBlock;
            for (size_t i = 0; i < made * channels; ++i) m_converted[i] = m_lastOutput[i % channels];
        } else if (made == 0 && used == 0) {
            return -1;  // a resampler that takes and gives nothing would hold the read forever
        }
        // Only the link's share, less what a seek drops.
        if (made > linkFrames - m_linkOutput) made = static_cast<size_t>(linkFrames - m_linkOutput);
        if (made != 0) std::memcpy(m_lastOutput, m_converted + (made - 1) * channels, channels * sizeof(float));
        m_linkOutput += made;
        const uint64_t skipped = m_skip < made ? m_skip : made;
        m_skip -= skipped;
        m_convertedStart = static_cast<uint32_t>(skipped);
        m_convertedEnd = static_cast<uint32_t>(made);
        if (m_convertedStart < m_convertedEnd) return 1;
    }
}

uint64_t OGGMemoryStream::OutputFramesOf(uint64_t samples, uint32_t rate) const {
    if (rate == 0) return UINT64_MAX;
    // ceil(samples x output rate / rate): the output samples that fall before the link's end.
    const unsigned __int128 scaled = static_cast<unsigned __int128>(samples) * m_outputRate + rate - 1;
    const unsigned __int128 frames = scaled / rate;
    return frames >= UINT64_MAX ? UINT64_MAX : static_cast<uint64_t>(frames);
}

int32_t OGGMemoryStream::Read(void* buffer, int32_t length) {
    if (length <= 0) return 0;
    if (!IsOpen() || buffer == nullptr) return -1;
    uint8_t* bytes = static_cast<uint8_t*>(buffer);
    const uint32_t frameBytes = m_outputChannels * 2;
    // Whole sample frames only: a length that is not a whole number of them leaves the rest unfilled.
    const uint32_t wanted = static_cast<uint32_t>(length) / frameBytes;
    uint32_t delivered = 0;
    while (delivered < wanted) {
        uint8_t* out = bytes + size_t(delivered) * frameBytes;
        // A link at the output rate gives its samples as they are, one at another rate the resampler's output.
        // (A link of no rate has no samples and ends the stream.)
        const bool isAtOutputRate = m_linkRate == m_outputRate || m_linkRate == 0;
        if (isAtOutputRate || m_convertedStart == m_convertedEnd) {
            const int32_t state = isAtOutputRate ? FetchInput() : Convert();
            if (state < 0) {
                // What was delivered before the error is answered; the next read goes on after it.
                if (delivered != 0) break;
                return -1;
            }
            if (state == 0) {
                if (!NextLink()) break;
                continue;
            }
        }
        if (isAtOutputRate) {
            // Mixed down where the link's channels differ.
            const uint64_t inChunk = m_chunkStart + m_chunkFrames - m_sample;
            const uint32_t count = inChunk < wanted - delivered ? static_cast<uint32_t>(inChunk) : wanted - delivered;
            const uint32_t first = static_cast<uint32_t>(m_sample - m_chunkStart);
            if (m_linkChannels == m_outputChannels) {
                for (uint32_t c = 0; c < m_outputChannels; ++c) {
                    const float* in = m_chunk[c] + first;
                    uint8_t* sample = out + 2 * c;
                    for (uint32_t i = 0; i < count; ++i, sample += frameBytes) StorePCM16(in[i], sample);
                }
            } else {
                for (uint32_t i = 0; i < count; ++i, out += frameBytes) {
                    float frame[2];
                    MixDown(m_chunk, m_linkChannels, first + i, m_outputChannels, frame);
                    for (uint32_t c = 0; c < m_outputChannels; ++c) StorePCM16(frame[c], out + 2 * c);
                }
            }
            m_sample += count;
            m_outputFrame += count;
            delivered += count;
            continue;
        }
        const uint32_t ready = m_convertedEnd - m_convertedStart;
        const uint32_t count = ready < wanted - delivered ? ready : wanted - delivered;
        const float* in = m_converted + size_t(m_convertedStart) * m_outputChannels;
        for (uint32_t i = 0; i < count * m_outputChannels; ++i) StorePCM16(in[i], out + 2 * i);
        m_convertedStart += count;
        m_outputFrame += count;
        delivered += count;
    }
    return static_cast<int32_t>(delivered * frameBytes);
}

bool OGGMemoryStream::SeekPCMByte(uint32_t byteOffset) {
    if (!IsSeekable() || m_outputChannels == 0) return false;
    const uint64_t target = (byteOffset / m_outputChannels) / 2;
    const long links = ov_streams(m_decoder);
    uint64_t framesBefore = 0;
    ogg_int64_t samplesBefore = 0;
    for (long link = 0; link < links; ++link) {
        const vorbis_info* info = ov_info(m_decoder, static_cast<int>(link));
        const ogg_int64_t samples = ov_pcm_total(m_decoder, static_cast<int>(link));
        if (info == nullptr || info->rate <= 0 || samples < 0) return false;
        const uint32_t rate = static_cast<uint32_t>(info->rate);
        const uint64_t frames = OutputFramesOf(static_cast<uint64_t>(samples), rate);
        if (frames == UINT64_MAX) return false;
        // The stream's very end is a place too.
        if (target < framesBefore + frames || (link + 1 == links && target == framesBefore + frames)) {
            const uint64_t place = target - framesBefore;  // the link's output sample
            uint64_t sample = place;
            uint64_t linkOutput = place;
            if (rate != m_outputRate) {
                // A fresh resampler starts where an input and an output sample coincide (input sample
                // linkOutput x rate / output rate, a whole number), enough before the place for its filter to
                // settle; the output samples before the place are then dropped.
                const uint64_t common = std::gcd(uint64_t(rate), uint64_t(m_outputRate));
                const uint64_t outputStep = m_outputRate / common;
                const uint64_t lower = rate < m_outputRate ? rate : m_outputRate;
                const uint64_t settle = kSeekSettleSamples * m_outputRate / lower;
                linkOutput = place > settle ? (place - settle) / outputStep * outputStep : 0;
                sample = linkOutput / outputStep * (rate / common);
            }
            if (sample > static_cast<uint64_t>(samples)) sample = static_cast<uint64_t>(samples);
            // In a later link whose blocks are longer than the first link's, vorbisfile can land some samples
            // past the one asked, and says so through ov_pcm_tell. Such a seek is retried from further back (a
            // longest block, doubling, down to the link's start); the samples between where it lands and the
            // one asked are decoded and dropped by FetchInput.
            const ogg_int64_t asked = samplesBefore + static_cast<ogg_int64_t>(sample);
            ogg_int64_t from = asked;
            uint64_t back = kLongestBlock;
            ogg_int64_t landed = -1;
            for (;;) {
                if (ov_pcm_seek(m_decoder, from) != 0) {
                    landed = -1;
                    break;
                }
                landed = ov_pcm_tell(m_decoder);
                if ((landed >= samplesBefore && landed <= asked) || from == samplesBefore) break;
                from = back < sample ? asked - static_cast<ogg_int64_t>(back) : samplesBefore;
                back *= 2;
            }
            if (landed < samplesBefore || landed > asked) {
                // The decoder may have moved and dropped the buffers of the held chunk: nothing is read until a
                // rewind or a seek succeeds.
                ResetConversion(m_link, 0, 0, m_outputFrame);
                m_linkEnd = 0;
                return false;
            }
            ResetConversion(static_cast<int32_t>(link), sample, linkOutput, target);
            m_chunkStart = static_cast<uint64_t>(landed - samplesBefore);  // where the decoder stands
            m_skip = place - linkOutput;
            return true;
        }
        framesBefore += frames;
        samplesBefore += samples;
    }
    return false;
}

bool OGGMemoryStream::Rewind() {
    if (m_decoder == nullptr) return true;
    if (ov_seekable(m_decoder) == 0 || ov_pcm_seek(m_decoder, 0) != 0) return false;
    ResetConversion(0, 0, 0, 0);
    return true;
}

int32_t OGGMemoryStream::GetPCMByteSize() const {
    if (!IsSeekable()) return -1;
    // A stream's claimed length comes from each link's last page; one too long for the callers' 32-bit sizes
    // is answered as unknown rather than wrapped.
    uint64_t frames = 0;
    const long links = ov_streams(m_decoder);
    for (long link = 0; link < links; ++link) {
        const vorbis_info* info = ov_info(m_decoder, static_cast<int>(link));
        const ogg_int64_t samples = ov_pcm_total(m_decoder, static_cast<int>(link));
        if (info == nullptr || info->rate <= 0 || samples < 0) return -1;
        const uint64_t linkFrames = OutputFramesOf(static_cast<uint64_t>(samples), static_cast<uint32_t>(info->rate));
        if (linkFrames > uint64_t(std::numeric_limits<int32_t>::max())) return -1;
        frames += linkFrames;
    }
    const uint64_t bytes = frames * m_outputChannels * 2;
    if (bytes > uint64_t(std::numeric_limits<int32_t>::max())) return -1;
    return static_cast<int32_t>(bytes);
}

uint32_t OGGMemoryStream::GetPCMBytePosition() const {
    if (!IsSeekable()) return 0;
    const uint64_t bytes = m_outputFrame * m_outputChannels * 2;
    return bytes > std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max()
                                                         : static_cast<uint32_t>(bytes);
}

float OGGMemoryStream::GetTimePosition() const {
    if (!IsSeekable()) return 0.0f;
    return static_cast<float>(static_cast<double>(m_outputFrame) / m_outputRate);
}

float OGGMemoryStream::GetDuration() const {
    if (!IsSeekable()) return 0.0f;
    const double seconds = ov_time_total(m_decoder, -1);
    return seconds > 0.0 ? static_cast<float>(seconds) : 0.0f;
}

uint32_t OGGMemoryStream::GetChannelCount() const { return IsOpen() ? m_outputChannels : 0; }
uint32_t OGGMemoryStream::GetSampleRate() const { return IsOpen() ? m_outputRate : 0; }
int32_t OGGMemoryStream::GetUpperBitrate() const { return IsOpen() ? static_cast<int32_t>(m_info->bitrate_upper) : 0; }
int32_t OGGMemoryStream::GetNominalBitrate() const {
    return IsOpen() ? static_cast<int32_t>(m_info->bitrate_nominal) : 0;
}
int32_t OGGMemoryStream::GetLowerBitrate() const { return IsOpen() ? static_cast<int32_t>(m_info->bitrate_lower) : 0; }

bool OGGMemoryStream::IsSeekable() const { return IsOpen() && ov_seekable(m_decoder) != 0; }

size_t OGGMemoryStream::ReadCallback(void* destination, size_t size, size_t count, void* stream) {
    OGGMemoryStream* self = static_cast<OGGMemoryStream*>(stream);
    const size_t remaining = self->m_size - self->m_position;
    const size_t wanted = (count != 0 && size > SIZE_MAX / count) ? SIZE_MAX : size * count;
    const size_t copied = wanted < remaining ? wanted : remaining;
    MemoryCopy(destination, self->m_data + self->m_position, copied);
    self->m_position += static_cast<uint32_t>(copied);
    return copied;
}

int OGGMemoryStream::SeekCallback(void* stream, int64_t offset, int whence) {
    OGGMemoryStream* self = static_cast<OGGMemoryStream*>(stream);
    int64_t target;
    switch (whence) {
        case SEEK_SET: target = offset; break;
        case SEEK_CUR: target = static_cast<int64_t>(self->m_position) + offset; break;
        case SEEK_END: target = static_cast<int64_t>(self->m_size) + offset; break;
        default: return 0;
    }
    // Kept within the block: vorbisfile never asks for a place outside it, so a clamp only guards.
    if (target < 0) target = 0;
    if (target > static_cast<int64_t>(self->m_size)) target = self->m_size;
    self->m_position = static_cast<uint32_t>(target);
    return 0;
}

int OGGMemoryStream::CloseCallback(void*) { return 1; }

long OGGMemoryStream::TellCallback(void* stream) { return static_cast<OGGMemoryStream*>(stream)->m_position; }

}  // namespace EngineCore
}  // namespace Nalvora
