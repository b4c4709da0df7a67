// The sound device's encoders: microphone recordings to Ogg Vorbis (libvorbisenc), and 16-bit mono PCM to
// and from VAG (four-bit ADPCM in 16-byte blocks of 28 samples with one of five prediction filters).
#include <ogg/ogg.h>
#include <sys/random.h>
#include <vorbis/vorbisenc.h>

#include <cmath>
#include <cstring>
#include <ctime>

#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// --- Ogg Vorbis ---

// Capture bytes handed to the encoder at a time.
constexpr uint32_t kVorbisPieceBytes = 16384;
// The most the encoded output reserves up front.
constexpr uint32_t kLargestOutputReserve = 67108864;
const char kEncoderTag[] = "ENCODER";
const char kEncoderName[] = "Tavrin/Olvik3D";

// A stream serial number from the system's random source, without touching the C library's generator
// that other code may have seeded.
int NewStreamSerial() {
    uint32_t serial = 0;
    // GRND_NONBLOCK makes the call fail instead of waiting when the system has no randomness
    // ready. The clock then supplies the number.
    if (getrandom(&serial, sizeof(serial), GRND_NONBLOCK) != static_cast<ssize_t>(sizeof(serial))) {
        timespec now = {};
        clock_gettime(CLOCK_REALTIME, &now);
        serial = static_cast<uint32_t>(now.tv_nsec) ^ static_cast<uint32_t>(now.tv_sec) * 2654435761u;
    }
    // Clearing the top bit keeps the serial from being negative as an int.
    return static_cast<int>(serial & 0x7FFFFFFF);
}

// --- VAG ---

constexpr uint32_t kVAGHeaderSize = 48;
constexpr uint32_t kVAGPreambleSize = 64;  // the header and the silent first block
// Two header bytes and 14 data bytes, each holding two four-bit samples, give the 28 samples of a
// block.
constexpr uint32_t kVAGBlockSize = 16;
constexpr uint32_t kVAGBlockSamples = 28;
// Being a multiple of 28, a full chunk needs no padding; only the last one can.
constexpr uint32_t kVAGChunkSamples = 3584;  // 128 blocks
constexpr uint32_t kVAGVersion = 0x20;
constexpr uint32_t kVAGRate = 44100;
constexpr uint8_t kVAGFlagLast = 1;
constexpr uint8_t kVAGFlagEnd = 7;
constexpr uint32_t kVAGFilterCount = 5;
// Larger than a residual of clamped 16-bit samples can be, so the first filter tried replaces it.
constexpr double kVAGSmallestStart = 1e10;
// A block whose best residual stays within this is written with filter 0.
constexpr double kVAGQuietResidual = 7.0;

// Prediction filters: coefficients of the previous sample and of the one before it.
const double kVAGFilters[kVAGFilterCount][2] = {
    {0.0, 0.0},
    {60.0 / 64.0, 0.0},
    {115.0 / 64.0, -52.0 / 64.0},
    {98.0 / 64.0, -55.0 / 64.0},
    {122.0 / 64.0, -60.0 / 64.0},
};

// The predictor search's last two clamped samples: they carry over from one compression to the next.
double s_searchPrevious = 0.0;
double s_searchBeforePrevious = 0.0;

// The VAG header is big-endian whatever the host is: 44100, or 0xAC44, is written as 00 00 AC 44.
void WriteBigEndian32(uint8_t* at, uint32_t value) {
    at[0] = static_cast<uint8_t>(value >> 24);
    at[1] = static_cast<uint8_t>(value >> 16);
    at[2] = static_cast<uint8_t>(value >> 8);
    at[3] = static_cast<uint8_t>(value);
}

uint32_t ReadLittle32(const uint8_t* at) {
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

uint32_t ReadLittle16(const uint8_t* at) { return uint32_t(at[0]) | uint32_t(at[1]) << 8; }

// Chooses a block's filter: the one whose largest residual is smallest (the first on a tie), filter 0 once
// the smallest is quiet enough. Gives the residuals of the choice and the smallest largest residual.
uint32_t FindPredictor(const int16_t* samples, double residuals[kVAGBlockSamples], double& smallest) {
    // The residuals of each filter are kept until the choice is made, so the winner's can be
    // copied out without a second pass.
    double all[kVAGFilterCount][kVAGBlockSamples];
    double previousAtEnd = s_searchPrevious;
    double beforePreviousAtEnd = s_searchBeforePrevious;
    uint32_t choice = 0;
    smallest = kVAGSmallestStart;
    for (uint32_t filter = 0; filter < kVAGFilterCount; ++filter) {
        // Each filter starts from the same two samples that ended the previous block, which makes
        // their largest residuals comparable.
        double previous = s_searchPrevious;
        double beforePrevious = s_searchBeforePrevious;
        double largest = 0.0;
        for (uint32_t i = 0; i < kVAGBlockSamples; ++i) {
            double sample = samples[i];
            // Clamped before it is predicted and before it enters the history, so later
            // predictions use the clamped value too.
            sample = sample < -30720.0 ? -30720.0 : (sample > 30719.0 ? 30719.0 : sample);
            // With a sample of 1000 after one of 800, filter 1 predicts 800 * 60 / 64 = 750 and
            // leaves 250, where filter 0 leaves the full 1000.
            const double residual =
                sample - previous * kVAGFilters[filter][0] - beforePrevious * kVAGFilters[filter][1];
            all[filter][i] = residual;
            if (std::fabs(residual) > largest) largest = std::fabs(residual);
            beforePrevious = previous;
            previous = sample;
        }
        // The history holds samples and not residuals, so it ends the same for each filter, and it
        // does not matter which pass set these values last.
        previousAtEnd = previous;
        beforePreviousAtEnd = beforePrevious;
        // The strict comparison keeps the lower filter number on a tie.
        if (largest < smallest) {
            smallest = largest;
            choice = filter;
        }
        if (smallest <= kVAGQuietResidual) {
            // Filter 0 was worked out in the first pass, so its residuals are there to copy
            // whichever pass ends the loop.
            choice = 0;
            break;
        }
    }
    s_searchPrevious = previousAtEnd;
    s_searchBeforePrevious = beforePreviousAtEnd;
    std::memcpy(residuals, all[choice], sizeof(all[choice]));
    return choice;
}

// The smallest shift that keeps the largest residual's top bit within the four-bit range; 12 for silence.
uint32_t FindShift(double largest) {
    const int32_t m = static_cast<int32_t>(largest);
    for (uint32_t shift = 0; shift < 12; ++shift) {
        const int32_t mask = 0x4000 >> shift;
        // Adding an eighth of the mask moves a value just under a power of two up to it. A largest
        // residual of 1000 passes shifts 0 to 3 and stops at 4, where 1000 + 128 has the bit 1024.
        // One of 6 or less matches no shift and gets 12.
        if ((m + (mask >> 3)) & mask) return shift;
    }
    return 12;
}

// Quantises one block's residuals against the packer's last two quantisation values.
void PackBlock(const double residuals[kVAGBlockSamples], uint32_t filter, uint32_t shift, double& previous,
               double& beforePrevious, uint8_t* out) {
    int32_t quantised[kVAGBlockSamples];
    for (uint32_t i = 0; i < kVAGBlockSamples; ++i) {
        // The decoder predicts from its own output, which is off by the errors of the last two
        // samples. Taking the filtered errors away here cancels that drift, so previous and
        // beforePrevious hold errors, not samples.
        const double s0 = residuals[i] - previous * kVAGFilters[filter][0] - beforePrevious * kVAGFilters[filter][1];
        // Adding 0x800 and clearing the low 12 bits rounds to the nearest four-bit step. With s0
        // at 1000 and shift 4, 16000 + 2048 = 18048 becomes 16384, which is the nibble 4.
        int32_t q = (static_cast<int32_t>(s0 * static_cast<double>(1 << shift)) + 0x800) & static_cast<int32_t>(0xFFFFF000);
        // Rounding can reach 32768, whose top four bits would be read back as -8. Held at 32767,
        // the value packs as 7.
        q = q < -32768 ? -32768 : (q > 32767 ? 32767 : q);
        quantised[i] = q;
        beforePrevious = previous;
        // The decoded value less the wanted one. In the example, 16384 >> 4 is 1024, so an error
        // of 24 goes on to the next sample.
        previous = static_cast<double>(q >> shift) - s0;
    }
    for (uint32_t i = 0; i < kVAGBlockSamples; i += 2) {
        // The earlier sample takes the low half of the byte and the later one the high half, the
        // order in which DecompressVAG reads them.
        out[i / 2] = static_cast<uint8_t>(((quantised[i] >> 12) & 0xF) | (((quantised[i + 1] >> 12) & 0xF) << 4));
    }
}

}  // namespace

// --- Ogg Vorbis ---

bool SNDDevice::EncodeRecording() {
    // An odd last byte is half a sample and is left out.
    const uint32_t captureBytes = m_captureBuffer.GetSize() & ~1u;
    m_encodedOutput.Clear(false);
    const double estimate = static_cast<double>(captureBytes) * static_cast<double>(m_recordingQuality);
    // The comparison is made in double, before the conversion, so a long recording cannot overflow
    // the 32-bit size. This only reserves room; the output still grows as pages are appended.
    m_encodedOutput.Reserve(estimate < kLargestOutputReserve ? static_cast<uint32_t>(estimate) : kLargestOutputReserve);

    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, 1, static_cast<long>(m_microphoneRate), m_recordingQuality) != 0) {
        // Only the info structure exists at this point, so it is all there is to clear.
        vorbis_info_clear(&info);
        return false;
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_comment_add_tag(&comment, kEncoderTag, kEncoderName);
    vorbis_dsp_state dsp;
    // Each structure is built on the one before it: the analysis state on the info, the block on
    // the analysis state. The clearing at the end therefore runs the other way round.
    vorbis_analysis_init(&dsp, &info);
    vorbis_block block;
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, NewStreamSerial());

    // The three header packets come first, on pages of their own.
    ogg_packet identification, comments, codebooks;
    vorbis_analysis_headerout(&dsp, &comment, &identification, &comments, &codebooks);
    // Vorbis decoders need identification, comments and codebooks in exactly this order before any
    // audio.
    ogg_stream_packetin(&stream, &identification);
    ogg_stream_packetin(&stream, &comments);
    ogg_stream_packetin(&stream, &codebooks);
    ogg_page page;
    // A page only points into the stream's own memory, which the next call on the stream may
    // reuse, so its header and body are appended at once.
    auto appendPage = [this, &page]() {
        AppendGrowing(m_encodedOutput, static_cast<uint32_t>(page.header_len), page.header);
        AppendGrowing(m_encodedOutput, static_cast<uint32_t>(page.body_len), page.body);
    };
    while (ogg_stream_flush(&stream, &page) != 0) appendPage();

    const uint8_t* bytes = m_captureBuffer.GetData();
    uint32_t position = 0;
    bool isEnded = false;
    bool isInputEnded = false;
    // Each turn hands the encoder one piece of input, or the end mark when none is left, and then
    // drains whatever blocks, packets and pages have become ready. An empty recording goes
    // straight to the end mark.
    while (!isEnded) {
        const uint32_t remaining = captureBytes - position;
        if (remaining != 0) {
            const uint32_t pieceBytes = remaining < kVorbisPieceBytes ? remaining : kVorbisPieceBytes;
            const int count = static_cast<int>(pieceBytes / 2);
            // Asked for anew for each piece, because libvorbis may move its buffer as it grows.
            float** channels = vorbis_analysis_buffer(&dsp, count);
            for (int i = 0; i < count; ++i) {
                const uint8_t* at = bytes + position + 2 * static_cast<uint32_t>(i);
                // The sample is put together byte by byte as little-endian, then scaled to the
                // range from -1 up to just below 1: the bytes 00 80 give -32768 and so -1.0.
                channels[0][i] = static_cast<float>(static_cast<int16_t>(uint16_t(at[0]) | uint16_t(at[1]) << 8)) / 32768.0f;
            }
            vorbis_analysis_wrote(&dsp, count);
            position += pieceBytes;
        } else {
            // A count of 0 is how libvorbis is told that the input has ended. Without it the last
            // blocks and the end-of-stream mark would not come out.
            vorbis_analysis_wrote(&dsp, 0);
            isInputEnded = true;
        }
        while (!isEnded && vorbis_analysis_blockout(&dsp, &block) == 1) {
            // The packet argument is null because the packets are fetched from the bitrate manager
            // by the two calls that follow.
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (!isEnded && vorbis_bitrate_flushpacket(&dsp, &packet) != 0) {
                ogg_stream_packetin(&stream, &packet);
                while (!isEnded && ogg_stream_pageout(&stream, &page) != 0) {
                    appendPage();
                    // The page carrying the end-of-stream mark stops all the loops around it.
                    isEnded = ogg_page_eos(&page) != 0;
                }
            }
        }
        // The end of input releases the last packet with the end-of-stream mark; should a page still wait,
        // it is flushed rather than waited for.
        if (isInputEnded && !isEnded) {
            while (ogg_stream_flush(&stream, &page) != 0) appendPage();
            // Set even if no page carried the mark, so the end of input is not announced a second
            // time.
            isEnded = true;
        }
    }

    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return true;
}

// --- VAG ---

uint32_t SNDDevice::GetVAGSize(uint32_t sampleCount) {
    // Rounds up to whole blocks, in 64 bits so that adding 27 cannot wrap. 100 samples need 4
    // blocks, and with the preamble and the end block 64 + 16 * 5 = 144 bytes; no samples at all
    // still take 80.
    const uint64_t blocks = (uint64_t(sampleCount) + kVAGBlockSamples - 1) / kVAGBlockSamples;
    const uint64_t size = kVAGPreambleSize + kVAGBlockSize * (blocks + 1);
    return size <= UINT32_MAX ? static_cast<uint32_t>(size) : UINT32_MAX;
}

bool SNDDevice::CompressVAG(const void* pcm, uint32_t byteCount, uint32_t capacity, void* output,
                            uint32_t& outputSize, uint32_t channelCount, uint32_t rate) {
    if (rate != kVAGRate) {
        Log::Warning(kLogCategoryNone, "SNDDevice::CompressVAG failed : only 44100Hz sampling rate supported");
        return false;
    }
    if (channelCount != 1) {
        Log::Warning(kLogCategoryNone, "SNDDevice::CompressVAG failed : only mono samples supported");
        return false;
    }
    const uint32_t sampleCount = byteCount / 2;
    // This one check covers every write below, so the loops test no bounds. A null pcm is accepted
    // when there are no samples to read.
    if (output == nullptr || (pcm == nullptr && sampleCount != 0) || capacity < GetVAGSize(sampleCount)) {
        Log::Warning(kLogCategoryNone, "SNDDevice::CompressVAG failed : output too small");
        return false;
    }
    Log::MessageF(kLogCategoryNone, "Compressing audio data to VAG (channels:%d, frequency:%dHz, size:%d)", 1,
                  static_cast<int>(kVAGRate), static_cast<int>(byteCount));

    uint8_t* out = static_cast<uint8_t*>(output);
    const uint8_t* in = static_cast<const uint8_t*>(pcm);
    const uint32_t blockCount = (sampleCount + kVAGBlockSamples - 1) / kVAGBlockSamples;
    // Clears the silent first block and the header fields that are not set below.
    std::memset(out, 0, kVAGPreambleSize);
    std::memcpy(out, "VAGp", 4);
    WriteBigEndian32(out + 4, kVAGVersion);
    // The length field covers what follows the 48-byte header: the silent block, the sample blocks
    // and the end block. For 100 samples that is 16 * 6 = 96, the 144 bytes of the file less 48.
    WriteBigEndian32(out + 12, kVAGBlockSize * (blockCount + 2));
    WriteBigEndian32(out + 16, kVAGRate);
    uint32_t written = kVAGPreambleSize;

    // The packer's errors start from zero in each call, matching the decoder, which also begins
    // with an empty history.
    double packerPrevious = 0.0;
    double packerBeforePrevious = 0.0;
    // Signed, because a partly filled last block takes it below zero: 16 samples left become -12.
    int64_t remaining = sampleCount;
    uint8_t flags = 0;
    uint8_t lastHeader = 0;
    int16_t chunk[kVAGChunkSamples];
    for (uint32_t first = 0; first < sampleCount; first += kVAGChunkSamples) {
        const uint32_t count = sampleCount - first < kVAGChunkSamples ? sampleCount - first : kVAGChunkSamples;
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t* at = in + 2 * (first + i);
            chunk[i] = static_cast<int16_t>(uint16_t(at[0]) | uint16_t(at[1]) << 8);
        }
        // Rounds the chunk up to whole blocks, and the gap is filled with silence: 100 samples
        // become 112, the last 12 of them zero.
        const uint32_t padded = (count + kVAGBlockSamples - 1) / kVAGBlockSamples * kVAGBlockSamples;
        for (uint32_t i = count; i < padded; ++i) chunk[i] = 0;

        for (uint32_t start = 0; start < padded; start += kVAGBlockSamples) {
            double residuals[kVAGBlockSamples];
            double largest = 0.0;
            const uint32_t filter = FindPredictor(chunk + start, residuals, largest);
            const uint32_t shift = FindShift(largest);
            uint8_t* block = out + written;
            lastHeader = static_cast<uint8_t>((filter << 4) | shift);
            block[0] = lastHeader;
            block[1] = flags;
            PackBlock(residuals, filter, shift, packerPrevious, packerBeforePrevious, block + 2);
            written += kVAGBlockSize;
            remaining -= kVAGBlockSamples;
            // Takes effect in the header of the following block. With 100 samples, 16 remain after
            // the third block, so the fourth is written with the flag.
            if (remaining < kVAGBlockSamples) flags = kVAGFlagLast;
        }
    }

    uint8_t* end = out + written;
    std::memset(end, 0, kVAGBlockSize);
    // The end block repeats the filter and shift of the last sample block but carries no samples.
    // DecompressVAG stops at its flag.
    end[0] = lastHeader;
    end[1] = kVAGFlagEnd;
    written += kVAGBlockSize;
    outputSize = written;
    return true;
}

bool SNDDevice::CompressVAG(const void* wave, uint32_t waveSize, uint32_t capacity, void* output,
                            uint32_t& outputSize) {
    const uint8_t* image = static_cast<const uint8_t*>(wave);
    // "RIFF", its length, "WAVE", "fmt ", the format chunk's length.
    if (image == nullptr || waveSize < 20 || std::memcmp(image, "RIFF", 4) != 0 ||
        std::memcmp(image + 8, "WAVE", 4) != 0 || std::memcmp(image + 12, "fmt", 3) != 0) {
        Log::Warning(kLogCategoryNone, "SNDDevice::CompressVAG failed : not a wave file");
        return false;
    }
    // Held in 64 bits so that adding the chunk's offset to a huge length read from the file cannot
    // wrap past the check below.
    const uint64_t formatLength = ReadLittle32(image + 16);
    // The format chunk's fields up to the bits per sample lie inside the chunk and the chunk inside the image.
    if (formatLength < 16 || 20 + formatLength > waveSize) {
        Log::Warning(kLogCategoryNone, "SNDDevice::CompressVAG failed : not a wave file");
        return false;
    }
    if (ReadLittle16(image + 20) != 1) {
        Log::Warning(kLogCategoryNone, "SNDDevice::CompressVAG failed : no PCM data");
        return false;
    }
    if (ReadLittle16(image + 22) != 1) {
        Log::Warning(kLogCategoryNone, "SNDDevice::CompressVAG failed : only mono audio data supported");
        return false;
    }
    if (ReadLittle16(image + 34) != 16) {
        Log::Warning(kLogCategoryNone, "SNDDevice::CompressVAG failed : only 16 bit audio data supported");
        return false;
    }
    // The data chunk is expected right behind the format chunk; a file with another chunk between
    // them is refused. With a 16-byte format chunk it begins at 36 and its samples at 44.
    const uint64_t dataChunk = 20 + formatLength;
    if (dataChunk + 8 > waveSize || std::memcmp(image + dataChunk, "data", 4) != 0) {
        Log::Warning(kLogCategoryNone, "SNDDevice::CompressVAG failed : no data chunk");
        return false;
    }
    const uint32_t rate = ReadLittle32(image + 24);
    const uint64_t present = waveSize - (dataChunk + 8);
    uint64_t dataLength = ReadLittle32(image + dataChunk + 4);
    // A length that claims more than the image holds is cut to the bytes present, so the file is
    // compressed as far as it goes.
    if (dataLength > present) dataLength = present;
    // The rate is not tested here; the overload for raw samples refuses anything but 44100.
    return CompressVAG(image + dataChunk + 8, static_cast<uint32_t>(dataLength), capacity, output, outputSize, 1,
                       rate);
}

bool SNDDevice::DecompressVAG(const void* vag, uint32_t vagSize, uint32_t capacity, void* output,
                              uint32_t& outputSize) {
    outputSize = 0;
    if (vag == nullptr || output == nullptr) return true;
    const uint8_t* image = static_cast<const uint8_t*>(vag);
    uint8_t* out = static_cast<uint8_t*>(output);
    double previous = 0.0;
    double beforePrevious = 0.0;
    uint32_t length = 0;
    // Starts past the header and the silent block without looking at either, and ends when no
    // whole block is left.
    for (uint64_t at = kVAGPreambleSize; at + kVAGBlockSize <= vagSize; at += kVAGBlockSize) {
        const uint8_t* block = image + at;
        if (block[1] == kVAGFlagEnd) break;
        const uint32_t shift = block[0] & 0xF;
        const uint32_t filter = block[0] >> 4;
        // The header's upper half can name filters up to 15 while the table holds five, so
        // decoding ends here with what it has so far.
        if (filter >= kVAGFilterCount) break;
        for (uint32_t i = 0; i < kVAGBlockSamples; ++i) {
            // length does not exceed capacity, so the subtraction cannot wrap. A full output ends
            // the decoding with success and the length reached.
            if (capacity - length < 2) {
                outputSize = length;
                return true;
            }
            const uint32_t nibble = (block[2 + i / 2] >> ((i & 1) * 4)) & 0xF;
            // Moving the nibble to the top of a 16-bit value gives it its sign before the shift
            // scales it down. At shift 4, nibble 4 gives 16384 >> 4 = 1024 and nibble 12 gives
            // -1024.
            const int32_t scaled = static_cast<int16_t>(static_cast<uint16_t>(nibble << 12)) >> shift;
            double sample = scaled + previous * kVAGFilters[filter][0] + beforePrevious * kVAGFilters[filter][1];
            beforePrevious = previous;
            // The history takes the value before it is rounded and limited, so rounding errors do
            // not build up in the prediction.
            previous = sample;
            // Out-of-range values only wrap to 16 bits; keep the conversion to an integer defined.
            sample += 0.5;
            sample = sample < -2147483648.0 ? -2147483648.0 : (sample > 2147483647.0 ? 2147483647.0 : sample);
            const uint32_t value = static_cast<uint32_t>(static_cast<int32_t>(sample));
            out[length] = static_cast<uint8_t>(value & 0xFF);
            out[length + 1] = static_cast<uint8_t>((value >> 8) & 0xFF);
            length += 2;
        }
    }
    outputSize = length;
    return true;
}

}  // namespace EngineCore
}  // namespace Nalvora
