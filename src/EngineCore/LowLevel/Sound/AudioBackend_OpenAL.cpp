// The OpenAL backend's session (initialization, shutdown, suspend), its sound sources and channels, its
// sample buffers and the microphone capture.
#include "EngineCore/LowLevel/Sound/AudioBackend_OpenAL.h"

#include <AL/alut.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Sound/AudioBackend_OpenAL_State.h"
#include "EngineCore/LowLevel/Sound/SNDCaptureSource.h"
#include "EngineCore/LowLevel/Sound/SNDSound.h"

namespace Nalvora {
namespace EngineCore {

using namespace OpenALBackend;

namespace {

// At or below this a rolloff counts as none: PlaySound and SetChannelRolloff then make the source
// listener-relative, so distance stops mattering.
constexpr float kSmallestRolloff = 1e-6f;
// The floor of SetChannelPitch, 1/32 of normal speed, so that a pitch of zero or below never
// reaches OpenAL.
constexpr float kSmallestPitch = 0.03125f;
// Looked at only after a buffer could not be made, to add a hint to the log; it plays no part in
// choosing a decoder.
constexpr uint8_t kMP3FrameStart = 0xFF;
const char kDashes[] = "--------------------------------------------";
// EnableCapture tries these in order once the asked rate is refused; the first is also what it
// asks for when the caller names no rate.
const uint32_t kCaptureFallbackRates[] = {44100, 22050, 11025, 8000, 5000};
constexpr uint32_t kVAGOutputPerByte = 8;
constexpr ALsizei kVAGRate = 44100;

// A driver string may be null, which must not reach a %s of the log.
const char* OrUnknown(const char* text) { return text != nullptr && text[0] != '\0' ? text : "Unknown"; }
const char* YesNo(bool value) { return value ? "Yes" : "No"; }

// Stops a source and takes its queue away; a source that still holds buffers is replaced by a new name.
void Silence(SourceEntry& entry) {
    // The flag has to go as well as the sound: PlaySound passes over a source marked as looping
    // and IsChannelPlaying reports it as playing, so a stopped source that kept it would stay
    // taken.
    alSourcei(entry.name, AL_LOOPING, AL_FALSE);
    alSourceStop(entry.name);
    alSourceRewind(entry.name);
    ALint queued = 0;
    alGetSourcei(entry.name, AL_BUFFERS_QUEUED, &queued);
    if (queued > 0) {
        // The channel number stays the same while the AL name behind it changes, so a name from
        // GetSourceName must not be kept across a stop.
        alDeleteSources(1, &entry.name);
        // Drops any error of the deletion, so that the check below judges alGenSources alone.
        alGetError();
        ALuint name = 0;
        alGenSources(1, &name);
        // When no new source can be had, the slot stays in the table with name 0 and is marked
        // unusable; UsableSource then answers null for its channel and PlaySound passes it over.
        entry.isUsable = alGetError() == AL_NO_ERROR && name != 0;
        entry.name = entry.isUsable ? name : 0;
    }
    // Comes after the source has stopped and given up its queue. The entry keeps its stream
    // pointer here; PlaySound clears it when it takes the source for a sound.
    if (entry.stream != nullptr) ResetStream(*entry.stream);
}

// A VAG image decoded to 16-bit mono at 44100 Hz (the rate in its header is not read); 0 when it cannot be
// decoded or holds no sample.
ALuint CreateVAGBuffer(const void* data, uint32_t size, ALenum& error) {
    // Each 16-byte block gives 56 bytes: 8 bytes per image byte are room enough.
    const uint64_t wanted = uint64_t(size) * kVAGOutputPerByte;
    // OpenAL takes the length as a signed 32-bit value. The product is formed in 64 bits because
    // 0x20000000 bytes times 8 would wrap to 0 in 32 and pass this test.
    if (wanted > INT_MAX) {
        error = AL_INVALID_VALUE;
        return 0;
    }
    const uint32_t capacity = static_cast<uint32_t>(wanted);
    void* output = Memory::Alloc(capacity, kMemoryTagSounds, __FILE__, __LINE__);
    if (output == nullptr) {
        error = ALUT_ERROR_OUT_OF_MEMORY;
        return 0;
    }
    uint32_t length = 0;
    ALuint handle = 0;
    if (SNDDevice::DecompressVAG(data, size, capacity, output, length) && length != 0) {
        // Clears an older error, which the check after alGenBuffers would otherwise take for its
        // own.
        alGetError();
        alGenBuffers(1, &handle);
        if (alGetError() == AL_NO_ERROR && handle != 0) {
            alBufferData(handle, AL_FORMAT_MONO16, output, static_cast<ALsizei>(length), kVAGRate);
            error = alGetError();
            if (error != AL_NO_ERROR) {
                // A buffer that received no samples is deleted here, since the 0 returned leaves
                // the caller nothing to delete.
                alDeleteBuffers(1, &handle);
                handle = 0;
            }
        } else {
            error = ALUT_ERROR_GEN_BUFFERS;
            handle = 0;
        }
    } else {
        error = ALUT_ERROR_CORRUPT_OR_TRUNCATED_DATA;
    }
    // Reached whether or not the decoding worked. alBufferData has copied the samples by now, and
    // the size given back is the allocated capacity, not the decoded length.
    Memory::Free(output, capacity, kMemoryTagSounds);
    return handle;
}

// The warning of each known ALUT and AL error code.
struct DriverErrorText {
    ALenum code;
    const char* text;
};
// ALUT and AL codes occupy separate number ranges, so one table can serve both without an entry
// hiding another.
const DriverErrorText kDriverErrorTexts[] = {
    {ALUT_ERROR_OUT_OF_MEMORY, "SND Driver Error : ALUT ran out of memory."},
    {ALUT_ERROR_INVALID_OPERATION, "SND Driver Error : ALUT has not been initialised."},
    {ALUT_ERROR_NO_CURRENT_CONTEXT, "SND Driver Error : There is no current AL context."},
    {ALUT_ERROR_AL_ERROR_ON_ENTRY,
     "SND Driver Error : There was already an AL error on entry to alutCreateBufferFromFileImage."},
    {ALUT_ERROR_ALC_ERROR_ON_ENTRY,
     "SND Driver Error : There was already an ALC error on entry to alutCreateBufferFromFileImage."},
    {ALUT_ERROR_GEN_BUFFERS, "SND Driver Error : There was an error generating an AL buffer."},
    {ALUT_ERROR_BUFFER_DATA, "SND Driver Error : There was an error passing buffer data to AL."},
    {ALUT_ERROR_UNSUPPORTED_FILE_TYPE, "SND Driver Error : Unsupported file type."},
    {ALUT_ERROR_UNSUPPORTED_FILE_SUBTYPE, "SND Driver Error : Unsupported mode within an otherwise usable file type."},
    {ALUT_ERROR_CORRUPT_OR_TRUNCATED_DATA, "SND Driver Error : The sound data was corrupt or truncated."},
    {AL_INVALID_NAME, "SND Driver Error : AL_INVALID_NAME"},
    {AL_INVALID_ENUM, "SND Driver Error : AL_INVALID_ENUM"},
    {AL_INVALID_VALUE, "SND Driver Error : AL_INVALID_VALUE"},
    {AL_INVALID_OPERATION, "SND Driver Error : AL_INVALID_OPERATION"},
    {AL_OUT_OF_MEMORY, "SND Driver Error : AL_OUT_OF_MEMORY"},
};

void LogDriverError(ALenum code) {
    for (const DriverErrorText& known : kDriverErrorTexts) {
        if (known.code == code) {
            Log::Warning(kLogCategoryDebug, known.text);
            return;
        }
    }
    // A code that the table lacks is still logged, as its decimal number.
    Log::WarningF(kLogCategoryDebug, "SND Driver Error : %d", static_cast<int>(code));
}

// Raw 16-bit PCM in the OpenAL format into a new buffer; 0 (with the AL error in `error`) when OpenAL refuses it.
ALuint CreateRawBuffer(const void* data, uint32_t size, ALenum format, uint32_t rate, ALenum& error) {
    // OpenAL keeps an error until it is read, so one left by earlier calls is dropped before the
    // new buffer is judged.
    alGetError();
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    error = alGetError();
    if (error != AL_NO_ERROR || !alIsBuffer(buffer)) return 0;
    // The cast of the size cannot turn negative: CreateSampleBuffer and CreateConvertedWaveBuffer
    // both refuse more than INT_MAX bytes before they call this.
    alBufferData(buffer, format, data, static_cast<ALsizei>(size), static_cast<ALsizei>(rate));
    error = alGetError();
    if (error == AL_NO_ERROR) return buffer;
    // The error was read before this deletion, so the caller still gets the reason why
    // alBufferData failed.
    alDeleteBuffers(1, &buffer);
    return 0;
}

// Bounded reads over a file image, little- or big-endian.
class ImageReader {
public:
    ImageReader(const uint8_t* data, uint32_t size) : m_data(data), m_size(size) {}
    bool Skip(uint32_t count) {
        // m_position never passes m_size, so the subtraction cannot wrap. Comparing against the
        // remainder, rather than adding count to the position, also holds for a chunk length such
        // as 0xFFFFFFFF taken straight from the image.
        if (count > m_size - m_position) return false;
        m_position += count;
        return true;
    }
    // On failure neither the value nor the position changes. The bytes are put together by shifts,
    // so the result depends neither on alignment nor on the host's byte order: 24 00 00 00 read
    // little-endian gives 36.
    bool Read32(uint32_t& value, bool isBigEndian) {
        if (m_size - m_position < 4) return false;
        const uint8_t* b = m_data + m_position;
        value = isBigEndian ? uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3]
                            : uint32_t(b[3]) << 24 | uint32_t(b[2]) << 16 | uint32_t(b[1]) << 8 | b[0];
        m_position += 4;
        return true;
    }
    // Little-endian only, as WAVE fields are. The result is 32 bits wide with a clear upper half,
    // so sizes can be multiplied without casts.
    bool Read16(uint32_t& value) {
        if (m_size - m_position < 2) return false;
        value = uint32_t(m_data[m_position]) | uint32_t(m_data[m_position + 1]) << 8;
        m_position += 2;
        return true;
    }
    uint32_t GetRemaining() const { return m_size - m_position; }
    // Points into the image and does not advance; whoever reads through it checks GetRemaining
    // first.
    const uint8_t* GetPosition() const { return m_data + m_position; }

private:
    const uint8_t* m_data;
    uint32_t m_size;
    uint32_t m_position = 0;
};

// Chunk names are read big-endian so that the hex digits follow the order of the letters in the
// image, while the lengths beside them are little-endian.
constexpr uint32_t kWaveRIFF = 0x52494646;  // "RIFF", read big-endian
constexpr uint32_t kWaveRF64 = 0x52463634;  // "RF64": sizes past 32 bits are in the "ds64" chunk
constexpr uint32_t kWaveDS64 = 0x64733634;
constexpr uint32_t kWaveWAVE = 0x57415645;
constexpr uint32_t kWaveFormat = 0x666D7420;
constexpr uint32_t kWaveData = 0x64617461;
constexpr uint32_t kAUMagic = 0x2E736E64;  // ".snd"
constexpr uint32_t kAUHeaderBytes = 24;
// Not an error but a sign to CreateSampleBuffer that the image does not start as a WAVE and may be
// tried as AU. It differs from the ALUT codes that ReadWaveImage returns otherwise.
constexpr uint32_t kNotWave = 0xFFFFFFFFu;
// The format chunk: tag, channels, rate, byte rate, block size, bits; the extensible format adds its
// extension size (22 or more), valid bits, channel mask and a sub-format GUID whose first 4 bytes are the tag
// of the samples and the other 12 these.
constexpr uint32_t kWaveFormatBytes = 16;
constexpr uint32_t kWaveExtensibleTag = 0xFFFE;
// The 16 basic bytes, 2 for the extension size, 2 for the valid bits, 4 for the channel mask and
// 16 for the GUID.
constexpr uint32_t kWaveExtensibleBytes = 40;
const uint8_t kWaveSubFormatTail[12] = {0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
// A data chunk of this size or 0 was written before its length was known: it runs to the end of the image.
constexpr uint32_t kWaveSizeUnknown = 0xFFFFFFFFu;
// Also the last index of the format table in Format16For; raising it needs more entries there.
constexpr uint32_t kWaveMaxChannels = 8;
// The "ds64" chunk: RIFF size, data size and sample count (64 bits each, low half first), then a table of
// other chunks' sizes, which is not read.
constexpr uint32_t kWaveDS64Bytes = 28;

// freealut's memory reader does not keep every read of an AU image within the image, so an image goes to it
// only when its header (read here with bounds) stays inside and names data it can decode. The answer is an
// ALUT error code, or ALUT_ERROR_NO_ERROR.
ALenum CheckAUImage(ImageReader& image) {
    // The caller has already read the magic, so these five fields end at byte 24, the smallest
    // offset allowed.
    uint32_t offset = 0, length = 0, encoding = 0, rate = 0, channels = 0;
    // The order of the tests matters: the offset is compared with 24 before 24 is taken from it,
    // and the length is compared with what remains after the skip. An offset of 32 skips 8 bytes
    // of annotation. A length of 0xFFFFFFFF, which AU uses for an unknown size, exceeds what
    // remains and is refused as truncated.
    if (!image.Read32(offset, true) || !image.Read32(length, true) || !image.Read32(encoding, true) ||
        !image.Read32(rate, true) || !image.Read32(channels, true) || offset < kAUHeaderBytes ||
        !image.Skip(offset - kAUHeaderBytes) || length > image.GetRemaining()) {
        return ALUT_ERROR_CORRUPT_OR_TRUNCATED_DATA;
    }
    // In the AU format these are 8-bit mu-law, 8-bit linear, 16-bit linear and 8-bit A-law.
    const bool isKnownEncoding = encoding == 1 || encoding == 2 || encoding == 3 || encoding == 27;
    return isKnownEncoding && rate != 0 && (channels == 1 || channels == 2) ? ALUT_ERROR_NO_ERROR
                                                                             : ALUT_ERROR_UNSUPPORTED_FILE_SUBTYPE;
}

// A WAVE image that freealut cannot take as it is, converted to 16-bit PCM; 0 (with the error) on failure.
ALuint CreateConvertedWaveBuffer(const AudioBackend_OpenAL::WaveImage& wave, ALenum& error) {
    const ALenum format = Format16For(wave.channelCount);
    // The size after conversion, which can be larger or smaller than in the image: 1000 stereo
    // frames take 6000 bytes at 24 bits and 4000 here, while 8-bit samples double. Hence the
    // 64-bit product and a limit check of its own.
    const uint64_t bytes = uint64_t(wave.frameCount) * wave.channelCount * sizeof(int16_t);
    if (format == 0) {
        error = ALUT_ERROR_UNSUPPORTED_FILE_SUBTYPE;
        return 0;
    }
    if (bytes == 0 || bytes > INT_MAX) {
        // No bytes means that the data chunk held not even one whole frame.
        error = bytes == 0 ? ALUT_ERROR_CORRUPT_OR_TRUNCATED_DATA : AL_INVALID_VALUE;
        return 0;
    }
    int16_t* pcm = static_cast<int16_t*>(Memory::Alloc(uint32_t(bytes), kMemoryTagSounds, __FILE__, __LINE__));
    if (pcm == nullptr) {
        error = ALUT_ERROR_OUT_OF_MEMORY;
        return 0;
    }
    AudioBackend_OpenAL::ConvertWaveSamples(wave, pcm);
    const ALuint handle = CreateRawBuffer(pcm, uint32_t(bytes), format, wave.rate, error);
    // OpenAL holds its own copy by now, so the converted samples go on success and on failure
    // alike.
    Memory::Free(pcm, uint32_t(bytes), kMemoryTagSounds);
    return handle;
}

int16_t ClampTo16(double value) {
    // Must come first: a NaN fails both comparisons below and would reach lrint, whose result for
    // it is unspecified.
    if (std::isnan(value)) return 0;
    if (value <= -32768.0) return -32768;
    // A full-scale float of 1.0 arrives as 32768 and ends here as 32767. Infinities are caught by
    // these two limits as well, so lrint sees only values that fit 16 bits.
    if (value >= 32767.0) return 32767;
    return static_cast<int16_t>(std::lrint(value));
}

}  // namespace

namespace OpenALBackend {

State& GetState() {
    // Built at the first call, so its users do not depend on the order in which static objects of
    // different source files are constructed.
    static State state;
    return state;
}

// Mono and stereo are part of core OpenAL; wider layouts come from an extension and are looked up
// by name at run time, which needs a current context. The answer 0 means that no format exists for
// the count, as for 3 and 5 channels, and callers must test for it.
ALenum Format16For(uint32_t channelCount) {
    if (channelCount == 1) return AL_FORMAT_MONO16;
    if (channelCount == 2) return AL_FORMAT_STEREO16;
    static const char* const kMultiChannel[] = {nullptr, nullptr, nullptr, nullptr, "AL_FORMAT_QUAD16", nullptr,
                                                "AL_FORMAT_51CHN16", "AL_FORMAT_61CHN16", "AL_FORMAT_71CHN16"};
    // The bound is tested before the table is indexed.
    if (channelCount > kWaveMaxChannels || kMultiChannel[channelCount] == nullptr) return 0;
    if (!alIsExtensionPresent("AL_EXT_MCFORMATS")) return 0;
    const ALenum format = alGetEnumValue(kMultiChannel[channelCount]);
    // An unknown name's -1 is turned into the 0 that callers test for.
    return format == -1 ? 0 : format;
}

// A channel is an index into the source table. The -1 that PlaySound returns on failure gives null
// here, so the channel methods can be handed it unchecked.
SourceEntry* UsableSource(int32_t channel) {
    State& state = GetState();
    if (channel < 0 || static_cast<uint32_t>(channel) >= state.sourceCount) return nullptr;
    SourceEntry& entry = state.sources[channel];
    return entry.isUsable ? &entry : nullptr;
}

}  // namespace OpenALBackend

AudioBackend_OpenAL& AudioBackend_OpenAL::GetInstance() {
    static AudioBackend_OpenAL backend;
    return backend;
}

// --- WAVE images ---

uint32_t AudioBackend_OpenAL::ReadWaveImage(const uint8_t* data, uint32_t size, WaveImage& wave) {
    // Emptied first, so that samples stays null until a data chunk is reached; CreateSampleBuffer
    // relies on that to tell a WAVE from other images. Nothing is copied: samples will point into
    // the caller's image, which must outlive the result.
    wave = WaveImage();
    ImageReader image(data, size);
    uint32_t magic = 0, length = 0;
    // An image of fewer than 4 bytes ends here as corrupt rather than as kNotWave, so it is not
    // tried as AU.
    if (!image.Read32(magic, true)) return ALUT_ERROR_CORRUPT_OR_TRUNCATED_DATA;
    if (magic != kWaveRIFF && magic != kWaveRF64) return kNotWave;
    const bool isRF64 = magic == kWaveRF64;
    // The RIFF length is not read: a streaming writer leaves it unknown.
    if (!image.Read32(length, false) || !image.Read32(magic, true)) return ALUT_ERROR_CORRUPT_OR_TRUNCATED_DATA;
    if (magic != kWaveWAVE) return ALUT_ERROR_UNSUPPORTED_FILE_SUBTYPE;
    bool hasFormat = false;
    uint32_t tag = 0, frameBytes = 0, align = 0;
    bool isExtensible = false;
    // The data size of an RF64 image's "ds64" chunk; 0 while none was read (or the writer left it unknown).
    uint64_t longDataSize = 0;
    // Ends at the data chunk or at the first read that fails. Each turn consumes at least the 8
    // bytes of a chunk header, so it cannot run forever.
    for (;;) {
        if (!image.Read32(magic, true) || !image.Read32(length, false)) return ALUT_ERROR_CORRUPT_OR_TRUNCATED_DATA;
        if (magic == kWaveData) {
            // The format has to come before the data. This also keeps the division below from a
            // zero frame size, since an accepted format has at least one channel and 8 bits.
            if (!hasFormat) return ALUT_ERROR_CORRUPT_OR_TRUNCATED_DATA;
            uint64_t dataSize = length;
            // RF64 marks its 32-bit length as unknown and keeps the real one in the "ds64" chunk.
            // Without that chunk longDataSize is 0, so the data runs to the end of the image.
            if (isRF64 && length == kWaveSizeUnknown) dataSize = longDataSize;
            const bool isSizeKnown = dataSize != 0 && dataSize != kWaveSizeUnknown;
            if (!isSizeKnown) dataSize = image.GetRemaining();
            // Refuses a size beyond the image and thereby brings the 64-bit value into 32 bits for
            // the cast below.
            if (dataSize > image.GetRemaining()) return ALUT_ERROR_CORRUPT_OR_TRUNCATED_DATA;
            wave.samples = image.GetPosition();
            // Only whole frames count: 1003 bytes of 16-bit stereo give 250 frames, and the last 3
            // bytes are dropped.
            wave.frameCount = static_cast<uint32_t>(dataSize) / frameBytes;
            // freealut reads none of RF64: those images are converted here.
            wave.isPlain = isSizeKnown && !isRF64 && !isExtensible && wave.channelCount <= 2 &&
                           (tag == kWaveEncodingMuLaw || (tag == kWaveEncodingPCM && wave.bitsPerSample <= 16));
            // What is converted here is read in frames of the block size; mu-law is freealut's alone.
            if (!wave.isPlain && (tag == kWaveEncodingMuLaw || align != frameBytes)) {
                return ALUT_ERROR_UNSUPPORTED_FILE_SUBTYPE;
            }
            return ALUT_ERROR_NO_ERROR;
        }
        if (isRF64 && magic == kWaveDS64) {
            constexpr uint32_t kRIFFSizeBytes = 8, kDataSizeBytes = 8;
            uint32_t dataLow = 0, dataHigh = 0;
            // The length test comes first so that the last subtraction cannot wrap. With a length
            // of 28, 8 bytes are skipped and 8 read, and the final skip of 12 lands on the end of
            // the chunk.
            if (length < kWaveDS64Bytes || !image.Skip(kRIFFSizeBytes) || !image.Read32(dataLow, false) ||
                !image.Read32(dataHigh, false) || !image.Skip(length - kRIFFSizeBytes - kDataSizeBytes)) {
                return ALUT_ERROR_CORRUPT_OR_TRUNCATED_DATA;
            }
            longDataSize = uint64_t(dataHigh) << 32 | dataLow;
        } else if (magic != kWaveFormat) {
            if (!image.Skip(length)) return ALUT_ERROR_CORRUPT_OR_TRUNCATED_DATA;
        } else {
            uint32_t channels = 0, byteRate = 0, bits = 0;
            // The operands follow the order of the fields in the chunk and must keep it, as each
            // read moves the position. The byte rate is read only to step over it.
            if (length < kWaveFormatBytes || !image.Read16(tag) || !image.Read16(channels) ||
                !image.Read32(wave.rate, false) || !image.Read32(byteRate, false) || !image.Read16(align) ||
                !image.Read16(bits)) {
                return ALUT_ERROR_CORRUPT_OR_TRUNCATED_DATA;
            }
            uint32_t skipped = length - kWaveFormatBytes;
            // Noted now because the tag itself is overwritten below by the one in the sub-format
            // GUID, while isPlain still needs to know that the header was extensible.
            isExtensible = tag == kWaveExtensibleTag;
            if (isExtensible) {
                // These three are read only to step over them: samples with 20 valid bits in a
                // 24-bit container are taken as 24-bit, and channels keep the order of the image.
                uint32_t extension = 0, validBits = 0, mask = 0;
                if (length < kWaveExtensibleBytes) return ALUT_ERROR_UNSUPPORTED_FILE_SUBTYPE;
                if (!image.Read16(extension) || !image.Read16(validBits) || !image.Read32(mask, false) ||
                    !image.Read32(tag, false) || image.GetRemaining() < sizeof(kWaveSubFormatTail)) {
                    return ALUT_ERROR_CORRUPT_OR_TRUNCATED_DATA;
                }
                // Compares without advancing, so these 12 bytes are still unread and belong to the
                // skip below.
                if (std::memcmp(image.GetPosition(), kWaveSubFormatTail, sizeof(kWaveSubFormatTail)) != 0) {
                    return ALUT_ERROR_UNSUPPORTED_FILE_SUBTYPE;
                }
                // 28 of the 40 bytes have been consumed here, so a chunk of exactly 40 leaves the
                // 12 GUID bytes to skip.
                skipped = length - (kWaveExtensibleBytes - static_cast<uint32_t>(sizeof(kWaveSubFormatTail)));
            }
            if (!image.Skip(skipped)) return ALUT_ERROR_CORRUPT_OR_TRUNCATED_DATA;
            const bool isPCM = tag == kWaveEncodingPCM && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
            const bool isFloat = tag == kWaveEncodingFloat && (bits == 32 || bits == 64);
            const bool isMuLaw = tag == kWaveEncodingMuLaw && bits == 8 && channels <= 2;
            // Worked out from the fields rather than taken from the block size, so the two can be
            // compared at the data chunk. 16-bit stereo gives 4.
            frameBytes = channels * (bits / 8);
            if (!(isPCM || isFloat || isMuLaw) || wave.rate == 0 || channels == 0 || channels > kWaveMaxChannels) {
                return ALUT_ERROR_UNSUPPORTED_FILE_SUBTYPE;
            }
            // The tag here is already the resolved one, so an extensible PCM image is stored as
            // plain PCM. A later format chunk would replace these values.
            wave.encoding = tag;
            wave.channelCount = channels;
            wave.bitsPerSample = bits;
            hasFormat = true;
        }
        // An odd chunk is padded; an image that ends here has no data chunk.
        if ((length & 1) != 0 && !image.Skip(1)) return ALUT_ERROR_CORRUPT_OR_TRUNCATED_DATA;
    }
}

void AudioBackend_OpenAL::ConvertWaveSamples(const WaveImage& wave, int16_t* out) {
    // For an image from ReadWaveImage this cannot overflow, as each sample takes at least one byte
    // of an image whose size fits 32 bits. The output must have room for this many values; they
    // keep the interleaving of the input.
    const uint32_t count = wave.frameCount * wave.channelCount;
    const uint8_t* in = wave.samples;
    // The input step per sample. Integer samples wider than 16 bits lose their low bytes without
    // rounding: the 24-bit bytes 56 34 12 become 0x1234. Mu-law must not come here, as its single
    // byte would be read as linear; ReadWaveImage refuses such images unless they are plain.
    const uint32_t width = wave.bitsPerSample / 8;
    for (uint32_t i = 0; i < count; ++i, in += width) {
        if (wave.encoding == kWaveEncodingFloat) {
            uint64_t bits = 0;
            // Gathers the little-endian bytes by shifts, which works for unaligned input and on a
            // host of either byte order.
            for (uint32_t b = 0; b < width; ++b) bits |= uint64_t(in[b]) << (8 * b);
            double value = 0.0;
            if (width == 4) {
                float single = 0.0f;
                const uint32_t low = static_cast<uint32_t>(bits);
                // Copying the bits reinterprets them as a float without breaking the aliasing
                // rules.
                std::memcpy(&single, &low, sizeof(single));
                value = single;
            } else {
                std::memcpy(&value, &bits, sizeof(value));
            }
            // Full scale is 1.0: 0.5 becomes 16384, and louder samples are clamped rather than
            // wrapped.
            out[i] = ClampTo16(value * 32768.0);
        } else if (width == 1) {
            // 8-bit WAVE samples are unsigned around 128: 0 becomes -32768, 128 becomes 0 and 255
            // becomes 32512.
            out[i] = static_cast<int16_t>((int32_t(in[0]) - 128) * 256);
        } else {
            // The top two bytes of a little-endian signed sample.
            out[i] = static_cast<int16_t>(uint16_t(in[width - 2]) | uint16_t(in[width - 1]) << 8);
        }
    }
}

// --- Session ---

bool AudioBackend_OpenAL::Init(SNDDevice::Capabilities& capabilities) {
    State& state = GetState();
    // Opens the default device and makes its context current, which the AL calls below depend on.
    if (!alutInit(nullptr, nullptr)) {
        Log::Warning(kLogCategorySound, "OpenAL could not be initialized.");
        return false;
    }
    alGetError();
    state.context = alcGetCurrentContext();
    state.device = state.context != nullptr ? alcGetContextsDevice(state.context) : nullptr;
    const char* vendor = reinterpret_cast<const char*>(alGetString(AL_VENDOR));
    const char* renderer = reinterpret_cast<const char*>(alGetString(AL_RENDERER));
    const char* version = reinterpret_cast<const char*>(alGetString(AL_VERSION));
    const char* output = alcGetString(nullptr, ALC_DEFAULT_DEVICE_SPECIFIER);

    capabilities.maxMusicStreams = 2;
    capabilities.isSuspendSupported = false;
    capabilities.isMusicFromMemory = true;
    capabilities.decodesCompressedSamples = false;
    capabilities.hasEFX = false;
    capabilities.hasASA = false;
    capabilities.isCaptureSupported = alcIsExtensionPresent(state.device, "ALC_EXT_CAPTURE") == ALC_TRUE;
    capabilities.hasEAX20 = alIsExtensionPresent("EAX2.0") == AL_TRUE;
    capabilities.hasEAX30 = alIsExtensionPresent("EAX3.0") == AL_TRUE;
    capabilities.hasEAX40 = alIsExtensionPresent("EAX4.0") == AL_TRUE;
    capabilities.hasEAX50 = alIsExtensionPresent("EAX5.0") == AL_TRUE;
    // Kept in the state as well, because EnableCapture checks it long after the caller's
    // capabilities are out of reach.
    state.isCaptureSupported = capabilities.isCaptureSupported;

    Log::Message(kLogCategorySound, kDashes);
    Log::MessageF(kLogCategorySound, "SND Driver Vendor : %s", OrUnknown(vendor));
    Log::MessageF(kLogCategorySound, "SND Driver : %s", OrUnknown(renderer));
    Log::MessageF(kLogCategorySound, "SND Driver Version : %s", OrUnknown(version));
    Log::MessageF(kLogCategorySound, "SND Output default specifier : %s", OrUnknown(output));
    if (capabilities.isCaptureSupported) {
        Log::MessageF(kLogCategorySound, "SND Capture default specifier : %s",
                      OrUnknown(alcGetString(nullptr, ALC_CAPTURE_DEFAULT_DEVICE_SPECIFIER)));
    }
    Log::Message(kLogCategorySound, kDashes);
    Log::MessageF(kLogCategorySound, "SND ASA Support : %s", YesNo(capabilities.hasASA));
    Log::MessageF(kLogCategorySound, "SND EFX Support : %s", YesNo(capabilities.hasEFX));
    Log::MessageF(kLogCategorySound, "SND EAX 2.0 Support : %s", YesNo(capabilities.hasEAX20));
    Log::MessageF(kLogCategorySound, "SND EAX 3.0 Support : %s", YesNo(capabilities.hasEAX30));
    Log::MessageF(kLogCategorySound, "SND EAX 4.0 Support : %s", YesNo(capabilities.hasEAX40));
    Log::MessageF(kLogCategorySound, "SND EAX 5.0 Support : %s", YesNo(capabilities.hasEAX50));

    // Marks every slot unusable without deleting any AL source, so a previous session must have
    // gone through Shutdown first.
    std::memset(state.sources, 0, sizeof(state.sources));
    DiscardStreams();
    state.sourceCount = 0;
    state.nextSearchIndex = kSoundSourceStart;
    // OpenAL has no query in its core for how many sources it can give, so they are created until
    // one is refused or the table is full. If the 33rd request fails, sourceCount is 32. Fewer
    // sources than the table holds do not make Init fail.
    while (state.sourceCount < kMaxSourceCount) {
        ALuint name = 0;
        alGenSources(1, &name);
        if (alGetError() != AL_NO_ERROR) break;
        state.sources[state.sourceCount].name = name;
        state.sources[state.sourceCount].isUsable = true;
        ++state.sourceCount;
    }
    return true;
}

bool AudioBackend_OpenAL::Shutdown() {
    State& state = GetState();
    // The order matters: sources are silenced while they exist, deleted while the context is
    // current, and only then does alutExit take the context away.
    StopAll();
    for (uint32_t i = 0; i < state.sourceCount; ++i) {
        SourceEntry& entry = state.sources[i];
        if (entry.isUsable) alDeleteSources(1, &entry.name);
        entry.isUsable = false;
    }
    // From here on UsableSource answers null for any channel, so late channel calls do nothing.
    state.sourceCount = 0;
    // ALUT checks for an AL error pending on entry, so one left by the deletions is cleared first.
    alGetError();
    if (alutExit()) {
        Log::Message(kLogCategorySound, "OpenAL did successfully shut down.");
    } else {
        Log::Warning(kLogCategorySound, "OpenAL failed to shut down properly.");
    }
    // A Suspend that comes after this finds no context and does not touch the destroyed one.
    state.context = nullptr;
    state.device = nullptr;
    return true;
}

void AudioBackend_OpenAL::Suspend(bool on) {
    State& state = GetState();
    alGetError();
    if (on) {
        // The context is detached before it is suspended, and made current again before it is
        // processed on resume. In between no context is current, so sound calls have nothing to
        // act on.
        alcMakeContextCurrent(nullptr);
        if (state.context != nullptr) alcSuspendContext(state.context);
    } else {
        alcMakeContextCurrent(state.context);
        if (state.context != nullptr) alcProcessContext(state.context);
    }
}

uint32_t AudioBackend_OpenAL::GetSourceCount() const { return GetState().sourceCount; }

uint32_t AudioBackend_OpenAL::GetSourceName(int32_t channel) const {
    const SourceEntry* entry = UsableSource(channel);
    return entry != nullptr ? entry->name : 0;
}

// --- Sounds ---

int32_t AudioBackend_OpenAL::PlaySound(SNDSound* sound, float gain, bool loop, float priority, float startProgress,
                                       bool /*spatialized*/, const Vector3* position, const Vector3* velocity,
                                       float rolloffFactor, float referenceDistance) {
    State& state = GetState();
    if (sound == nullptr) return -1;
    // A free source wins at once. The candidate is the busy source to take over when both passes
    // find none free.
    int32_t found = -1;
    int32_t candidate = -1;
    // Free sources are searched from where the last one was found, then from the first sound source.
    auto search = [&](uint32_t begin, uint32_t end) {
        for (uint32_t i = begin; i < end && found < 0; ++i) {
            SourceEntry& entry = state.sources[i];
            if (!entry.isUsable) continue;
            ALint looping = 0;
            alGetSourcei(entry.name, AL_LOOPING, &looping);
            // A looping source is neither free nor a candidate, whatever its priority: only a stop
            // or clearing its loop flag makes it available.
            if (looping == AL_TRUE) continue;
            ALint sourceState = 0;
            alGetSourcei(entry.name, AL_SOURCE_STATE, &sourceState);
            if (sourceState == AL_INITIAL || sourceState == AL_STOPPED) {
                found = static_cast<int32_t>(i);
            } else if (priority >= entry.priority) {
                const SourceEntry* best = candidate >= 0 ? &state.sources[candidate] : nullptr;
                // Both tests must hold to replace the candidate. One with priority 2 and serial 10
                // gives way to (2, 7) or (1, 7), but not to (1, 12), which started later.
                if (best == nullptr || (entry.priority <= best->priority && entry.playSerial < best->playSerial)) {
                    candidate = static_cast<int32_t>(i);
                }
            }
        }
    };
    // Slots below kSoundSourceStart are never handed out here. Starting after the last find
    // spreads the sounds over the sources and usually meets a free one early.
    const uint32_t start = std::max(state.nextSearchIndex, kSoundSourceStart);
    search(start, state.sourceCount);
    // Covers the part that the first pass left out, keeping its candidate. The minimum guards
    // against a start beyond the number of sources.
    if (found < 0) search(kSoundSourceStart, std::min(start, state.sourceCount));
    if (found < 0) {
        if (candidate < 0) return -1;
        Silence(state.sources[candidate]);
        // Silence may have failed to replace the source, in which case there is nothing to play
        // on.
        if (!state.sources[candidate].isUsable) return -1;
        found = candidate;
    }
    state.nextSearchIndex = static_cast<uint32_t>(found) + 1 >= state.sourceCount ? kSoundSourceStart
                                                                                  : static_cast<uint32_t>(found) + 1;

    SourceEntry& entry = state.sources[found];
    entry.priority = priority;
    // A lower serial means an earlier start, which is what the search compares among busy sources.
    entry.playSerial = state.playSerial++;
    // Cuts the tie to a stream, so that a later Silence of this sound does not reset it.
    entry.stream = nullptr;
    const Vector3 zero;
    const Vector3& place = position != nullptr ? *position : zero;
    const Vector3& speed = velocity != nullptr ? *velocity : zero;
    // Read only now, because Silence may have given the slot a new name.
    const ALuint name = entry.name;
    alSource3f(name, AL_POSITION, place.x, place.y, place.z);
    alSource3f(name, AL_VELOCITY, speed.x, speed.y, speed.z);
    // With no rolloff the position counts from the listener, so a sound without a position plays
    // right at it. SetChannelRolloff applies the same rule; the two must agree.
    alSourcei(name, AL_SOURCE_RELATIVE, rolloffFactor <= kSmallestRolloff ? AL_TRUE : AL_FALSE);
    alSourcef(name, AL_ROLLOFF_FACTOR, rolloffFactor);
    alSourcef(name, AL_REFERENCE_DISTANCE, referenceDistance);
    // OpenAL accepts a new buffer only on a source that is neither playing nor paused, which the
    // search or Silence has seen to. It must come before the start offset, which refers to the
    // attached buffer.
    alSourcei(name, AL_BUFFER, static_cast<ALint>(sound->GetSampleBuffer()));
    alSourcei(name, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
    alSourcef(name, AL_GAIN, gain);
    // A reused source keeps the settings of its last sound, so even the default pitch has to be
    // written.
    alSourcef(name, AL_PITCH, 1.0f);
    // Progress is a fraction of the length: 0.25 of an 8-second sound starts at 2 seconds.
    alSourcef(name, AL_SEC_OFFSET, startProgress * sound->GetDuration());
    alSourcePlay(name);
    return found;
}

// --- Channels ---

void AudioBackend_OpenAL::SetChannelPosition(int32_t channel, const Vector3* position) {
    SourceEntry* entry = UsableSource(channel);
    if (entry != nullptr && position != nullptr) alSource3f(entry->name, AL_POSITION, position->x, position->y, position->z);
}

void AudioBackend_OpenAL::SetChannelVelocity(int32_t channel, const Vector3* velocity) {
    SourceEntry* entry = UsableSource(channel);
    if (entry != nullptr && velocity != nullptr) alSource3f(entry->name, AL_VELOCITY, velocity->x, velocity->y, velocity->z);
}

void AudioBackend_OpenAL::SetChannelRolloff(int32_t channel, float factor) {
    SourceEntry* entry = UsableSource(channel);
    if (entry == nullptr) return;
    alSourcef(entry->name, AL_ROLLOFF_FACTOR, factor);
    alSourcei(entry->name, AL_SOURCE_RELATIVE, factor <= kSmallestRolloff ? AL_TRUE : AL_FALSE);
}

void AudioBackend_OpenAL::SetChannelRefDistance(int32_t channel, float distance) {
    SourceEntry* entry = UsableSource(channel);
    if (entry != nullptr) alSourcef(entry->name, AL_REFERENCE_DISTANCE, distance);
}

bool AudioBackend_OpenAL::IsChannelPlaying(int32_t channel) {
    SourceEntry* entry = UsableSource(channel);
    if (entry == nullptr) return false;
    ALint looping = 0;
    alGetSourcei(entry->name, AL_LOOPING, &looping);
    // The loop flag alone decides, before the source state is asked; PlaySound likewise treats
    // such a source as taken. A paused channel counts as playing too.
    if (looping == AL_TRUE) return true;
    ALint sourceState = 0;
    alGetSourcei(entry->name, AL_SOURCE_STATE, &sourceState);
    return sourceState == AL_PLAYING || sourceState == AL_PAUSED;
}

bool AudioBackend_OpenAL::IsChannelPaused(int32_t channel) {
    SourceEntry* entry = UsableSource(channel);
    if (entry == nullptr) return false;
    ALint sourceState = 0;
    alGetSourcei(entry->name, AL_SOURCE_STATE, &sourceState);
    return sourceState == AL_PAUSED;
}

void AudioBackend_OpenAL::SetChannelProgress(int32_t channel, float progress) {
    // Also validates the channel, which is why the table can be indexed directly below.
    if (!IsChannelPlaying(channel)) return;
    const ALuint name = GetState().sources[channel].name;
    ALint buffer = 0;
    alGetSourcei(name, AL_BUFFER, &buffer);
    ALint size = 0;
    if (buffer != 0) alGetBufferi(static_cast<ALuint>(buffer), AL_SIZE, &size);
    const float fraction = std::min(std::max(progress, 0.0f), 1.0f);
    // A float holds 24 bits of precision, so a large size can round up: 16777219 becomes 16777220.
    // The minimum brings it back. Without a buffer the size, and so the offset, is 0.
    alSourcei(name, AL_BYTE_OFFSET, std::min(static_cast<ALint>(static_cast<float>(size) * fraction), size));
}

bool AudioBackend_OpenAL::PauseAll(bool pause) {
    State& state = GetState();
    for (uint32_t i = 0; i < state.sourceCount; ++i) {
        const SourceEntry& entry = state.sources[i];
        if (!entry.isUsable) continue;
        if (pause) {
            alSourcePause(entry.name);
            continue;
        }
        ALint sourceState = 0;
        alGetSourcei(entry.name, AL_SOURCE_STATE, &sourceState);
        // Only paused sources are resumed, because alSourcePlay would start a stopped source again
        // and throw a playing one back to its beginning.
        if (sourceState == AL_PAUSED) alSourcePlay(entry.name);
    }
    return true;
}

bool AudioBackend_OpenAL::PauseChannel(int32_t channel, bool pause) {
    SourceEntry* entry = UsableSource(channel);
    if (entry == nullptr) return false;
    if (pause) {
        alSourcePause(entry->name);
    } else {
        // Called whatever the state, unlike in PauseAll: a paused channel goes on, while a stopped
        // or playing one starts from the beginning.
        alSourcePlay(entry->name);
    }
    return true;
}

bool AudioBackend_OpenAL::StopAll() {
    State& state = GetState();
    // Takes in every slot, including those below kSoundSourceStart that PlaySound leaves alone.
    for (uint32_t i = 0; i < state.sourceCount; ++i) StopChannel(static_cast<int32_t>(i));
    return true;
}

bool AudioBackend_OpenAL::StopChannel(int32_t channel) {
    SourceEntry* entry = UsableSource(channel);
    if (entry == nullptr) return false;
    Silence(*entry);
    return true;
}

// Scales the listener, so the gains of the single channels are kept.
void AudioBackend_OpenAL::SetMasterVolume(float gain) { alListenerf(AL_GAIN, gain); }

void AudioBackend_OpenAL::SetAllChannelsVolume(float gain) {
    State& state = GetState();
    for (uint32_t i = 0; i < state.sourceCount; ++i) {
        // Overwrites each channel's own gain, in contrast to SetMasterVolume; the earlier values
        // are not remembered.
        if (state.sources[i].isUsable) alSourcef(state.sources[i].name, AL_GAIN, gain);
    }
}

void AudioBackend_OpenAL::SetChannelVolume(int32_t channel, float gain) {
    SourceEntry* entry = UsableSource(channel);
    if (entry != nullptr) alSourcef(entry->name, AL_GAIN, gain);
}

void AudioBackend_OpenAL::SetChannelPitch(int32_t channel, float pitch) {
    SourceEntry* entry = UsableSource(channel);
    if (entry != nullptr) alSourcef(entry->name, AL_PITCH, std::max(pitch, kSmallestPitch));
}

void AudioBackend_OpenAL::SetChannelLooping(int32_t channel, bool loop) {
    SourceEntry* entry = UsableSource(channel);
    if (entry != nullptr) alSourcei(entry->name, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
}

// --- Sample buffers ---

bool AudioBackend_OpenAL::CreateSampleBuffer(uint32_t& handle, const void* data, uint32_t size, bool isRawPCM,
                                             uint32_t channelCount, uint32_t rate) {
    // Cleared first, so that every failure leaves the caller with 0, the handle that
    // DestroySampleBuffer ignores.
    handle = 0;
    if (data == nullptr || size == 0) return false;
    ALenum error = AL_NO_ERROR;
    // OpenAL and freealut take sizes as signed values, so larger data is refused before any branch
    // casts it.
    if (size > static_cast<uint32_t>(INT_MAX)) {
        error = AL_INVALID_VALUE;
    } else if (isRawPCM) {
        // Samples go to OpenAL only in the format of their own channel count.
        const ALenum format = Format16For(channelCount);
        if (format == 0) {
            error = AL_INVALID_ENUM;
        } else {
            handle = CreateRawBuffer(data, size, format, rate, error);
        }
    } else if (size >= 4 && std::memcmp(data, "VAGp", 4) == 0) {
        handle = CreateVAGBuffer(data, size, error);
    } else {
        // freealut reads the magic alone and refuses what is neither WAVE nor AU; its memory reader does not
        // keep every read within the image, so a WAVE or AU image goes to it only when the walk here (with
        // bounds) stays inside and ends on data it decodes.
        const uint8_t* image = static_cast<const uint8_t*>(data);
        WaveImage wave;
        const uint32_t waveResult = ReadWaveImage(image, size, wave);
        if (waveResult != kNotWave) {
            error = static_cast<ALenum>(waveResult);
        } else {
            ImageReader reader(image, size);
            uint32_t magic = 0;
            // An image that is neither WAVE nor AU passes without an error on purpose: it goes on
            // to freealut, which then names the reason for the refusal.
            error = reader.Read32(magic, true) && magic == kAUMagic ? CheckAUImage(reader) : ALUT_ERROR_NO_ERROR;
        }
        // samples is set only for a WAVE. A plain WAVE, a checked AU and an unknown image all take
        // the other branch.
        if (error == ALUT_ERROR_NO_ERROR && wave.samples != nullptr && !wave.isPlain) {
            handle = CreateConvertedWaveBuffer(wave, error);
        } else if (error == ALUT_ERROR_NO_ERROR) {
            // freealut refuses to start while an AL error is pending, so an old one must not be
            // left in place.
            alGetError();
            handle = alutCreateBufferFromFileImage(data, static_cast<ALsizei>(size));
            if (handle == 0) {
                error = alutGetError();
                // The ALUT error is the more precise one; the AL error is asked only when ALUT
                // reports nothing.
                if (error == ALUT_ERROR_NO_ERROR) error = alGetError();
            }
        }
    }
    if (handle != 0) return true;
    // The first byte exists, as empty data was refused at the top. The hint is logged in addition
    // to the driver error, not in its place.
    if (static_cast<const uint8_t*>(data)[0] == kMP3FrameStart) {
        Log::Warning(kLogCategorySound, "MP3 files not supported anymore. Use OGG Vorbis instead.");
    }
    LogDriverError(error);
    return false;
}

void AudioBackend_OpenAL::DestroySampleBuffer(uint32_t handle) {
    if (handle == 0) return;
    State& state = GetState();
    // OpenAL refuses to delete a buffer that a source still holds, so it is detached from each one
    // first, and the source is stopped before that because its buffer cannot be changed while it
    // plays.
    for (uint32_t i = 0; i < state.sourceCount; ++i) {
        const SourceEntry& entry = state.sources[i];
        if (!entry.isUsable) continue;
        ALint buffer = 0;
        alGetSourcei(entry.name, AL_BUFFER, &buffer);
        if (static_cast<uint32_t>(buffer) != handle) continue;
        alSourceStop(entry.name);
        alSourcei(entry.name, AL_BUFFER, 0);
    }
    const ALuint name = handle;
    alDeleteBuffers(1, &name);
}

float AudioBackend_OpenAL::GetSampleDuration(uint32_t handle) {
    ALint frequency = 0, size = 0, bits = 0, channels = 0;
    alGetBufferi(handle, AL_FREQUENCY, &frequency);
    alGetBufferi(handle, AL_SIZE, &size);
    alGetBufferi(handle, AL_BITS, &bits);
    alGetBufferi(handle, AL_CHANNELS, &channels);
    // An invalid handle leaves the values at 0, which gives a duration of 0; its error is dropped
    // so that it does not show up in a later check.
    alGetError();
    // Besides failed queries this keeps the divisors from zero, as fewer than 8 bits would make
    // bits / 8 vanish.
    if (frequency <= 0 || size <= 0 || bits < 8 || channels <= 0) return 0.0f;
    // Bytes over bytes per sample, channels and rate: 176400 bytes of 16-bit stereo at 44100 Hz
    // last 1 second.
    return static_cast<float>(size) / static_cast<float>(bits / 8) / static_cast<float>(channels) /
           static_cast<float>(frequency);
}

// --- Capture ---

void AudioBackend_OpenAL::SetCaptureSource(SNDCaptureSource* source) { GetState().capture = source; }

bool AudioBackend_OpenAL::EnableCapture(bool on, uint32_t* rate) {
    State& state = GetState();
    if (!state.isCaptureSupported) return false;
    // Without a source set through SetCaptureSource the default one records. GetCapturedSamples
    // makes the same choice.
    SNDCaptureSource& capture = state.capture != nullptr ? *state.capture : SNDCaptureSource::GetDefault();
    // Closed in either case, so enabling while a capture runs restarts it, possibly at another
    // rate.
    capture.Close();
    state.captureSamples.Clear(true);
    if (!on) return true;
    const uint32_t asked = rate != nullptr ? *rate : kCaptureFallbackRates[0];
    bool isOpen = capture.Open(asked, kCaptureRingSamples);
    for (uint32_t i = 0; !isOpen && i < sizeof(kCaptureFallbackRates) / sizeof(kCaptureFallbackRates[0]); ++i) {
        isOpen = capture.Open(kCaptureFallbackRates[i], kCaptureRingSamples);
        // Written only when a fallback is used: asking for 48000 and getting 44100 leaves 44100 in
        // the caller's variable. Callers must read it back to interpret the samples; if nothing
        // opens, it keeps the asked value.
        if (isOpen && rate != nullptr) *rate = kCaptureFallbackRates[i];
    }
    return isOpen;
}

bool AudioBackend_OpenAL::GetCapturedSamples(uint32_t& byteCount, const uint8_t*& data) {
    State& state = GetState();
    SNDCaptureSource& capture = state.capture != nullptr ? *state.capture : SNDCaptureSource::GetDefault();
    if (!capture.IsOpen()) return false;
    // Takes at most one ring's worth of samples per call, which bounds the buffer below.
    const uint32_t available = std::min(capture.GetAvailableSamples(), kCaptureRingSamples);
    if (available == 0) return false;
    const uint32_t bytes = available * static_cast<uint32_t>(sizeof(int16_t));
    // On any false answer the caller's two outputs are left as they were.
    if (!state.captureSamples.Reserve(bytes) || !state.captureSamples.SetDataSize(bytes)) return false;
    capture.CopySamples(reinterpret_cast<int16_t*>(state.captureSamples.GetData()), available);
    byteCount = bytes;
    // The data stays in the backend's own buffer and is not the caller's to free. The next call
    // writes over it from the start, so it has to be used or copied before then.
    data = state.captureSamples.GetData();
    return true;
}

// Empties only the buffer handed out by GetCapturedSamples; the capture itself goes on.
void AudioBackend_OpenAL::ClearCapturedSamples() { GetState().captureSamples.SetDataSize(0); }

// --- Reverb ---

bool AudioBackend_OpenAL::SetReverbPreset(int32_t /*preset*/) { return false; }

void AudioBackend_OpenAL::SetReverbLevel(float /*level*/) {}

}  // namespace EngineCore
}  // namespace Nalvora
