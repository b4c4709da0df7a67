// Ogg Vorbis in memory: the allocation hooks for the Ogg, Vorbis and Theora libraries, and OGGMemoryStream,
// which decodes an Ogg Vorbis stream held whole in memory into 16-bit PCM of one format through vorbisfile.
//
// The hooks serve size-prefixed blocks counted by Memory under kMemoryTagSounds. The system's builds of
// those libraries call malloc directly and cannot be given them, so today only the engine calls them.
#pragma once

#include <cstddef>
#include <cstdint>

// The decoder's records, declared as vorbisfile and libvorbis define them.
struct OggVorbis_File;
struct vorbis_info;
struct vorbis_comment;
// The resampler's record, declared as libsoxr defines it.
struct soxr;

namespace Nalvora {
namespace EngineCore {

// malloc, calloc, realloc and free over Memory. Any thread.
class OGGMemoryWrapper {
public:
    // A block of `size` bytes; null for 0, for sizes Memory cannot count, and when the heap is exhausted.
    static void* Alloc(size_t size);
    // A zero-filled block of count * size bytes; null when the product is 0 or does not fit 32 bits.
    static void* Calloc(size_t count, size_t size);
    // Size 0 frees the block and answers null. Otherwise a new block keeping min(size, old size) bytes of
    // the old one, which is then freed; on failure null, and the old block stays valid and unchanged.
    static void* Realloc(void* block, size_t size);
    // Returns a block from these hooks (null does nothing); always answers null.
    static void* Free(void* block);
};

// Decoder of one Ogg Vorbis stream over a memory block the caller keeps alive while the stream is open.
//
// The stream is delivered in one output format: the first link's rate, and its channels mixed down to stereo
// when it has more than two (MixDown). Every link of a chained stream is decoded in its own format and
// converted to that one (its channels mixed; its rate changed by libsoxr, whose low-pass filter keeps what lies
// above the lower rate's Nyquist frequency from folding into the output), so that each link plays at its own
// speed. A link of `samples` input samples at `rate` gives ceil(samples x output rate / rate) output samples,
// and sizes, positions, seeks and rewinds count output samples.
//
// Memory: Open takes one decoder record (kMemoryTagSounds) that Close returns; vorbisfile's own buffers
// come from the C library, and so does the resampler, made when a link at another rate starts (reused by later
// ones at that rate, cleared at each link start and seek) and deleted by Close. Decoding allocates nothing
// else: the mix-down and the resampler's output pass through this object's own blocks. The decoder keeps this
// object's address as its data source, so an open stream must not be moved or copied. One thread at a time;
// no lock.
class OGGMemoryStream {
public:
    OGGMemoryStream();
    ~OGGMemoryStream();
    OGGMemoryStream(const OGGMemoryStream&) = delete;
    OGGMemoryStream& operator=(const OGGMemoryStream&) = delete;

    // --- Lifecycle ---
    // Opens the decoder on `size` bytes at `data`; a stream already open is closed first. False when the
    // record cannot be allocated or the bytes are not an Ogg Vorbis stream (a chain with a later link whose
    // headers cannot be read, or with a page of a stream its link did not begin, among them); the record of a
    // failed open is kept until Close.
    bool Open(const void* data, uint32_t size);
    // Releases the decoder and returns to the state of construction; harmless on a stream never opened.
    void Close();

    // --- Decoding (16-bit signed little-endian samples of the output format, channels interleaved) ---
    // Fills up to `length` bytes with whole sample frames; answers the bytes delivered (short only at the end
    // of the stream or by less than a frame, 0 at the end and for length <= 0), or -1 on a decoding error,
    // a hole in the data, or a stream that is not open.
    int32_t Read(void* buffer, int32_t length);
    // Moves to the output sample of a PCM byte offset ((offset / channels) / 2); true when the next read starts
    // on that sample. False past the end or on a stream that cannot seek, changing nothing; false too when the
    // decoder cannot reach the sample, and reads then give nothing until a rewind or a seek succeeds.
    bool SeekPCMByte(uint32_t byteOffset);
    // Back to the first sample. True when nothing was ever opened; else whether the seek succeeded.
    bool Rewind();

    // --- Queries (each answers its closed value when the stream is not open) ---
    // Decoded size of the whole stream in bytes of the output format; -1 when closed, not seekable, or beyond
    // 32 bits.
    int32_t GetPCMByteSize() const;
    // Byte offset of the next sample to deliver; 0 when closed or not seekable.
    uint32_t GetPCMBytePosition() const;
    // Seconds delivered, at the output rate.
    float GetTimePosition() const;
    float GetDuration() const;
    // The output format: 1 or 2 channels, the first link's rate.
    uint32_t GetChannelCount() const;
    uint32_t GetSampleRate() const;
    // Bits per second as the first link's header states them; -1 or 0 where it leaves one unset.
    int32_t GetUpperBitrate() const;
    int32_t GetNominalBitrate() const;
    int32_t GetLowerBitrate() const;
    bool IsSeekable() const;
    bool IsOpen() const { return m_info != nullptr; }

    // --- vorbisfile's data source over the block (the last argument is the stream) ---
    // Copies up to size * count bytes from the read position and advances it; answers the bytes copied.
    static size_t ReadCallback(void* destination, size_t size, size_t count, void* stream);
    // whence 0: from the start, 1: from the position, 2: from the end; the position is kept within the
    // block and other whence values change nothing. Always answers 0.
    static int SeekCallback(void* stream, int64_t offset, int whence);
    static int CloseCallback(void* stream);
    static long TellCallback(void* stream);

    // --- The mix-down ---
    // Frame `index` of `channelCount` decoded channels (Vorbis order: L R; L C R; FL FR RL RR; FL C FR RL RR;
    // + LFE; FL C FR SL SR RC LFE; FL C FR SL SR RL RR LFE) as `outputChannels` (1 or 2) values in `out`: one
    // or two channels are copied, averaged or doubled; more are mixed to stereo (centre and surrounds at
    // -3 dB, LFE left out, scaled so that a full-scale input cannot clip; above eight, every channel into both
    // sides), then averaged for mono.
    static void MixDown(const float* const* channels, uint32_t channelCount, uint32_t index, uint32_t outputChannels,
                        float* out);

private:
    // Frames of a block of the resampler's input or output.
    static constexpr uint32_t kConversionBlock = 256;

    // Back to input sample `sample` of `link` after a seek or at a link's start, with `outputFrame` output
    // samples before it; a link at another rate gets a fresh resampler, whose next output is the link's output
    // sample `linkOutput`.
    void ResetConversion(int32_t link, uint64_t sample, uint64_t linkOutput, uint64_t outputFrame);
    // Makes the current link's input sample m_sample available in the held chunk, decoding further chunks:
    // 1 when it is, 0 where the link's input ends, -1 on a decoding error or a hole in the data.
    int32_t FetchInput();
    // Moves on to the link whose first chunk was decoded when the current one's end was found; false at the
    // end of the stream.
    bool NextLink();
    // Fills m_converted with the current link's next output samples through the resampler (after dropping
    // those a seek skips): 1 when some are there, 0 when the link has given all of its output, -1 on a
    // decoding error, a hole in the data, or a resampler that failed.
    int32_t Convert();
    // Output samples of a link of `samples` input samples at `rate`; UINT64_MAX when beyond reason.
    uint64_t OutputFramesOf(uint64_t samples, uint32_t rate) const;

    const uint8_t* m_data;
    uint32_t m_size;
    uint32_t m_position;
    OggVorbis_File* m_decoder;
    vorbis_info* m_info;
    vorbis_comment* m_comment;

    // The output format.
    uint32_t m_outputChannels = 0;
    uint32_t m_outputRate = 0;
    uint64_t m_outputFrame = 0;  // output samples delivered since the start
    // The link being delivered, its format, and its next input sample to deliver or to hand to the resampler.
    int32_t m_link = 0;
    uint32_t m_linkChannels = 0;
    uint32_t m_linkRate = 0;
    uint64_t m_sample = 0;
    uint64_t m_linkEnd = UINT64_MAX;  // the link's input samples; unknown until the next chunk shows its end
    // The decoded chunk held (the decoder's buffers, valid until its next call): input samples m_chunkStart to
    // m_chunkStart + m_chunkFrames of the link.
    float** m_chunk = nullptr;
    uint64_t m_chunkStart = 0;
    uint32_t m_chunkFrames = 0;
    // A chunk of the next link, decoded while the current one's end was sought; link -1: none.
    float** m_nextChunk = nullptr;
    uint32_t m_nextFrames = 0;
    int32_t m_nextLink = -1;

    // The conversion of a link at another rate: the resampler (its input rate and channels), the link's output
    // sample it gives next, and how many of its next ones a seek drops.
    soxr* m_resampler = nullptr;
    uint32_t m_resamplerRate = 0;
    uint32_t m_resamplerChannels = 0;
    uint64_t m_linkOutput = 0;
    uint64_t m_skip = 0;
    // Input mixed down and not yet taken by the resampler; its output not yet delivered (frames
    // m_convertedStart to m_convertedEnd), and the last of it, which holds where the resampler ends short of
    // the link's share.
    float m_mixed[kConversionBlock * 2] = {};
    uint32_t m_mixedFrames = 0;
    float m_converted[kConversionBlock * 2] = {};
    uint32_t m_convertedStart = 0;
    uint32_t m_convertedEnd = 0;
    float m_lastOutput[2] = {0.0f, 0.0f};
};

}  // namespace EngineCore
}  // namespace Nalvora
