// The movie resource: creation, opening from the pack or from outside it, the playback flags, the frame
// texture and the per-draw step that shows the newest picture.
#include "EngineCore/LowLevel/Movie/MOVMovie.h"

#include <cstring>
#include <new>

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Core/System/FileUtils.h"
#include "EngineCore/LowLevel/Core/Text/PrintableText.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Movie/MOVPlayer.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// An Ogg page header: capture pattern, version, header type, granule position (8), serial number (4),
// sequence number (4), checksum (4), segment count; the segment table follows.
constexpr uint8_t kOggCapturePattern[4] = {'O', 'g', 'g', 'S'};
constexpr uint32_t kOggVersionOffset = 4;
constexpr uint32_t kOggHeaderTypeOffset = 5;
// The offset is the sum of the fields before it: 4 pattern + 1 version + 1 type + 8 granule + 4
// serial + 4 sequence + 4 checksum = 26. The count byte itself makes the fixed header 27 bytes.
constexpr uint32_t kOggSegmentCountOffset = 26;
constexpr uint32_t kOggPageHeaderSize = 27;
constexpr uint8_t kOggBeginsStream = 0x02;

constexpr char kPathCheckContext[] = "MOVMovie: external movie";

// Changes ASCII capitals only, whatever the locale, which is enough for comparing a file
// extension.
char ToLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Formats 7 to 10 store alpha first.
uint32_t AlphaOffsetOf(uint32_t format) { return (format >= 7 && format <= 10) ? 0 : 3; }

}  // namespace

bool MOVMovie::Create(Resource** out) {
    return CreateResourceOf<MOVMovie>(out, kMemoryTagMovies, "Not enough memory to allocate movie");
}

// Judges as many header fields as have arrived, so a file still loading is refused on its first
// wrong byte and otherwise reported as incomplete. No bytes at all also count as incomplete.
MOVMovie::StreamStart MOVMovie::CheckStreamStart(const uint8_t* bytes, uint32_t size) {
    const uint32_t patternBytes = size < sizeof(kOggCapturePattern) ? size : sizeof(kOggCapturePattern);
    // With fewer than 4 bytes only that part of the pattern is compared: "Og" passes, "OX" is
    // refused. The zero test keeps memcmp from being called without bytes.
    if (patternBytes > 0 && std::memcmp(bytes, kOggCapturePattern, patternBytes) != 0) return kStreamRefused;
    if (size > kOggVersionOffset && bytes[kOggVersionOffset] != 0) return kStreamRefused;
    if (size > kOggHeaderTypeOffset && (bytes[kOggHeaderTypeOffset] & kOggBeginsStream) == 0) return kStreamRefused;
    if (size < kOggPageHeaderSize) return kStreamIncomplete;
    // The size is at least 27 here, so the subtraction cannot wrap. A page with 1 segment needs 28
    // bytes: at 27 the difference is 0, below 1, and the header is incomplete.
    if (size - kOggPageHeaderSize < bytes[kOggSegmentCountOffset]) return kStreamIncomplete;
    return kStreamStart;
}

// Doubles from 1 until the size is reached: 640 gives 1024, 512 stays 512, 0 gives 1.
uint16_t MOVMovie::GetTextureSize(uint16_t size) {
    uint32_t power = 1;
    while (power < size) power <<= 1;
    // A size above 32768 takes the loop to 65536, which does not fit the 16-bit result, so the
    // answer is capped at 32768.
    return power > 0x8000u ? 0x8000u : static_cast<uint16_t>(power);
}

MOVMovie::MOVMovie()
    : Resource(kResourceTypeMovie),
      m_flags(kInitialFlags),
      m_clock(0.0f),
      m_frameRate(0.0f),
      m_framePeriod(0.0f),
      m_lastUploadClock(0.0f),
      m_audioLead(0.0f),
      m_leadCountdown(0),
      m_pictureWidth(0),
      m_pictureHeight(0),
      m_pictureLeft(0),
      m_pictureTop(0),
      m_chromaShiftX(1),
      m_chromaShiftY(1),
      m_textureWidth(0),
      m_textureHeight(0),
      m_texture(nullptr),
      m_frameBuffer(nullptr),
      m_frameBufferBytes(0),
      m_isFrameDecoded(0),
      m_isFrameConverted(0),
      m_colorKey(0),
      m_decoderKind(kMOVDecoderNone),
      m_isSyncReady(false),
      m_isTheoraInfoReady(false),
      m_isVorbisInfoReady(false),
      m_isTheoraDecoderReady(false),
      m_isVorbisDecoderReady(false),
      m_theoraHeaderCount(0),
      m_vorbisHeaderCount(0),
      m_headersStarted(0),
      m_audioChannelCount(0),
      m_audioSampleRate(0),
      m_frameRateNumerator(0),
      m_frameRateDenominator(0),
      m_readOffset(0),
      m_frameReady(0),
      m_isPictureConverted(true),
      m_hasDecoderPicture(false),
      m_framesDecoded(0),
      m_videoTime(0.0),
      m_bytesConsumed(0),
      m_postProcessingMaximum(0),
      m_postProcessingLevel(0),
      m_postProcessingStep(0),
      m_isAudioStreamActive(false),
      m_hasSoundStream(false),
      m_isSoundDecoded(false),
      m_isDataEnded(false),
      m_audioTime(0.0),
      m_playbackProgressForTests(-1.0f) {
    // The library structures are plain C and have no constructors. Zeroing leaves no stray
    // pointers in them, but does not initialise them for their libraries; the m_is...Ready members
    // record that.
    std::memset(&m_packet, 0, sizeof(m_packet));
    std::memset(&m_oggSync, 0, sizeof(m_oggSync));
    std::memset(&m_page, 0, sizeof(m_page));
    std::memset(&m_vorbisStream, 0, sizeof(m_vorbisStream));
    std::memset(&m_theoraStream, 0, sizeof(m_theoraStream));
    std::memset(&m_theoraInfo, 0, sizeof(m_theoraInfo));
    std::memset(&m_theoraComment, 0, sizeof(m_theoraComment));
    std::memset(&m_theoraDecoder, 0, sizeof(m_theoraDecoder));
    std::memset(&m_vorbisInfo, 0, sizeof(m_vorbisInfo));
    std::memset(&m_vorbisDSP, 0, sizeof(m_vorbisDSP));
    std::memset(&m_vorbisBlock, 0, sizeof(m_vorbisBlock));
    std::memset(&m_vorbisComment, 0, sizeof(m_vorbisComment));
}

MOVMovie::~MOVMovie() {
    CloseSoundStream();
    // Returns after the movie thread's current turn: from then on nothing else touches this movie.
    RemoveFromPlayer();
    // CloseStream keeps the file open while an opening is pending, so the flag has to go first for
    // the file to be closed.
    SetFlags(0, kOpenPending);
    CloseStream();
    DestroyFrameTexture();
}

// --- Resource operations ---

bool MOVMovie::Load() {
    SetLocked(true);
    m_decoderKind = kMOVDecoderOggTheora;
    bool isLoaded = OpenStream(String());
    if (isLoaded) {
        // A size of 0 means the headers have not been read yet. The load still succeeds, without a
        // texture, and GetTexture makes it later through ReopenStream.
        if (m_pictureWidth != 0 && m_pictureHeight != 0) isLoaded = CreateFrameTexture();
        if (isLoaded) SetModified(false);
    } else {
        // With no decoder kind, the decoding steps do nothing and the progress queries answer 0.
        m_decoderKind = kMOVDecoderNone;
        Log::WarningF(kLogCategoryLoadSave, "Error while opening movie '%s'", PrintableText(GetName()).GetBuffer());
    }
    SetLocked(false);
    return isLoaded;
}

bool MOVMovie::LoadAndNotify() {
    // The same teardown as the destructor, in the same order: the sound device and the movie
    // thread let go of the movie before its stream and frame buffer are taken away.
    CloseSoundStream();
    RemoveFromPlayer();
    SetFlags(0, kOpenPending);
    CloseStream();
    DestroyFrameTexture();
    if (!Load()) return false;
    return OnLoaded();
}

bool MOVMovie::Save(const String& /*targetPath*/) { return false; }

// --- Opening ---

bool MOVMovie::OpenExternal(const String& name) {
    const uint32_t length = name.GetLength();
    const char* text = name.GetBuffer();
    // The length test comes first because length - 4 would wrap for shorter names. ".ogg" is the
    // shortest name that passes, with its dot at index 0.
    if (length <= 3 || text[length - 4] != '.') return false;
    if (ToLower(text[length - 3]) != 'o' || ToLower(text[length - 2]) != 'g' || ToLower(text[length - 1]) != 'g') {
        Log::WarningF(kLogCategoryLoadSave, "Error while opening movie '%s' : unsupported file extension.",
                      PrintableText(text).GetBuffer());
        return false;
    }
    String path;
    if (FileUtils::IsFileURI(name)) {
        path = FileUtils::StripFileURI(name);
    } else {
        // A name from a script or a pack: it stays under the data root.
        if (!FileUtils::IsSafeRelativePath(name, kPathCheckContext)) {
            Log::WarningF(kLogCategoryLoadSave, "Error while opening movie '%s'", PrintableText(text).GetBuffer());
            return false;
        }
        path = Kernel::GetInstance()->GetHomePath();
        path += name;
    }
    m_decoderKind = kMOVDecoderOggTheora;
    // Kept before the opening because ReopenStream and Rewind open from this member, also when the
    // first attempt only waits for data. A failed opening clears it again.
    m_externalPath = path;
    if (!OpenStream(path)) {
        m_decoderKind = kMOVDecoderNone;
        m_externalPath = String();
        Log::WarningF(kLogCategoryLoadSave, "Error while opening movie '%s'", PrintableText(text).GetBuffer());
        return false;
    }
    if (m_pictureWidth == 0 || m_pictureHeight == 0) return true;
    return CreateFrameTexture();
}

bool MOVMovie::ReopenStream() {
    if (!OpenStream(m_externalPath)) return false;
    // A successful OpenStream may still be waiting for data, so the pending flag is checked as
    // well as the size before the texture is made.
    if (m_pictureWidth != 0 && m_pictureHeight != 0 && (GetFlags() & kOpenPending) == 0) CreateFrameTexture();
    return true;
}

// --- Playback ---

void MOVMovie::SetFlags(uint32_t set, uint32_t clear) {
    uint32_t flags = m_flags.load(std::memory_order_relaxed);
    // Both the main thread and the movie thread change flags. A failed exchange reloads the
    // current value into flags and the new value is computed from it, so no other change is lost.
    // A bit in both masks ends clear. Pausing a new movie: 0x41 with set 0x01 and clear 0x40 gives
    // 0x01.
    while (!m_flags.compare_exchange_weak(flags, (flags | set) & ~clear, std::memory_order_acq_rel)) {
    }
}

bool MOVMovie::Play() {
    // A rewind asked by Stop stays set, so Play after Stop starts from the beginning at the next
    // GetTexture.
    SetFlags(0, kPaused | kNotStarted);
    return true;
}

// Clearing kNotStarted matters: otherwise the next GetTexture would take the movie for one nobody
// touched and start it.
void MOVMovie::Pause() { SetFlags(kPaused, kNotStarted); }

// Only flags change here. The stream is closed and opened again by the next GetTexture, on the
// main thread.
void MOVMovie::Stop() { SetFlags(kPaused | kRewind, kNotStarted); }

// The colour key and the alpha bytes are changed with the movie held: the movie thread reads the key and writes
// whole pixels while it converts.
void MOVMovie::SetTransparentColor(uint32_t key) {
    m_movieMutex.Lock();
    m_colorKey = key;
    SetFlags(kColorKey, 0);
    m_movieMutex.Unlock();
}

void MOVMovie::ClearTransparentColor() {
    m_movieMutex.Lock();
    SetFlags(0, kColorKey);
    // Conversion writes colour bytes only, so pixels the key made transparent would stay so
    // without this pass. Alpha lies at bytes 0, 4, 8 for formats 7 to 10 and at 3, 7, 11
    // otherwise.
    if (m_frameBuffer != nullptr && m_texture != nullptr && m_texture->GetBytesPerPixel() == 4) {
        const uint32_t alpha = AlphaOffsetOf(m_texture->GetFormat());
        for (uint32_t i = alpha; i < m_frameBufferBytes; i += 4) m_frameBuffer[i] = 255;
    }
    m_movieMutex.Unlock();
}

void MOVMovie::AdvanceClock(float seconds) {
    // The load and the store are two separate steps, so the caller must hold the movie. Rewind
    // resets the clock under the same mutex and its 0 could otherwise be overwritten.
    m_clock.store(m_clock.load(std::memory_order_relaxed) + seconds, std::memory_order_release);
}

void MOVMovie::ResumeAfterBuffering() {
    // The sound's time is set before the flag is cleared, so the clock does not run again with the
    // old one.
    m_audioTime = m_videoTime.load(std::memory_order_acquire);
    SetFlags(0, kBuffering);
}

// --- The player and the sound device ---

void MOVMovie::OpenSoundStream() {
    SNDDevice* sound = Kernel::GetInstance()->GetSoundDevice();
    // Set only when the device accepted the movie. Otherwise the end of the movie would wait for
    // samples that nobody takes.
    if (sound != nullptr && sound->OpenMovieStream(this)) m_hasSoundStream.store(true, std::memory_order_release);
}

void MOVMovie::CloseSoundStream() {
    SNDDevice* sound = Kernel::GetInstance()->GetSoundDevice();
    // Called whether or not a stream was opened, as on a first LoadAndNotify.
    if (sound != nullptr) sound->CloseMovieStream(this);
    m_hasSoundStream.store(false, std::memory_order_release);
}

void MOVMovie::AddToPlayer() {
    MOVPlayer* player = Kernel::GetInstance()->GetMoviePlayer();
    if (player != nullptr) player->AddMovie(this);
}

void MOVMovie::RemoveFromPlayer() {
    MOVPlayer* player = Kernel::GetInstance()->GetMoviePlayer();
    if (player != nullptr) player->RemoveMovie(this);
}

// --- The frame texture ---

bool MOVMovie::CreateFrameTexture() {
    m_textureWidth = GetTextureSize(m_pictureWidth);
    m_textureHeight = GetTextureSize(m_pictureHeight);

    // A texture from an earlier opening is given up here, so callers should take the pointer from
    // GetTexture again rather than keep it.
    if (m_texture != nullptr) m_texture->Release();
    ResourceFactory* factory = GetResourceFactory();
    m_texture = factory != nullptr ? static_cast<GFXTexture*>(factory->CreateTemporaryResource(kResourceTypeTexture))
                                   : nullptr;
    if (m_texture == nullptr) return false;
    if (!m_texture->Create(m_textureWidth, m_textureHeight, 1, 1, 0, 0, nullptr, 0, 1)) return false;

    // The free needs the size the buffer was allocated with, so it must come before
    // m_frameBufferBytes is computed anew.
    if (m_frameBuffer != nullptr) Memory::Free(m_frameBuffer, m_frameBufferBytes, kMemoryTagMovies);
    m_frameBuffer = nullptr;
    // A 640 x 480 picture has a 1024 x 512 texture: 2,097,152 bytes at 4 bytes per pixel.
    m_frameBufferBytes = uint32_t(m_textureWidth) * m_textureHeight * m_texture->GetBytesPerPixel();
    if (m_frameBufferBytes != 0) {
        m_frameBuffer = static_cast<uint8_t*>(Memory::Alloc(m_frameBufferBytes, kMemoryTagMovies, __FILE__, __LINE__));
        if (m_frameBuffer == nullptr) {
            m_frameBufferBytes = 0;
            // Texture and buffer exist together or not at all after this failure, and GetTexture
            // answers null.
            m_texture->Release();
            m_texture = nullptr;
            return false;
        }
    }
    // The blank picture is uploaded before the movie joins the player. From AddToPlayer on, the
    // movie thread may write the frame buffer, and this upload does not go through the converted
    // flag.
    BlankFrame();
    AddToPlayer();
    OpenSoundStream();
    return true;
}

// The movie must have left the player first, since the movie thread converts into this buffer.
void MOVMovie::DestroyFrameTexture() {
    if (m_texture != nullptr) m_texture->Release();
    m_texture = nullptr;
    if (m_frameBuffer != nullptr) Memory::Free(m_frameBuffer, m_frameBufferBytes, kMemoryTagMovies);
    m_frameBuffer = nullptr;
    m_frameBufferBytes = 0;
}

void MOVMovie::BlankFrame() {
    if (m_frameBuffer == nullptr || m_texture == nullptr) return;
    // Zero bytes are black, and enough for 3-byte formats. With 4 bytes they would also be fully
    // transparent, so the alpha bytes are then set to 255.
    std::memset(m_frameBuffer, 0, m_frameBufferBytes);
    if (m_texture->GetBytesPerPixel() == 4) {
        const uint32_t alpha = AlphaOffsetOf(m_texture->GetFormat());
        for (uint32_t i = alpha; i < m_frameBufferBytes; i += 4) m_frameBuffer[i] = 255;
    }
    UploadFrame();
}

void MOVMovie::UploadFrame() {
    if (m_frameBuffer == nullptr || m_texture == nullptr) return;
    // Sends the whole texture area, including the columns and rows beyond the picture.
    m_texture->Upload(m_frameBuffer, 0, 0, 0, m_textureWidth, m_textureHeight, 1, 1);
}

// --- The per-draw step ---

void MOVMovie::Rewind() {
    // Held to the end of the reopening, so the movie thread cannot decode from a stream that is
    // being replaced. The existing texture and frame buffer are reused.
    m_movieMutex.Lock();
    m_clock.store(0.0f, std::memory_order_release);
    m_lastUploadClock = 0.0f;
    m_audioLead = 0.0f;
    m_leadCountdown = 0;
    m_frameRate.store(0.0f, std::memory_order_release);
    m_framePeriod = 0.0f;
    // Drops both handover flags, so a picture from before the rewind is not uploaded after it.
    m_isFrameDecoded.store(0, std::memory_order_release);
    m_isFrameConverted.store(0, std::memory_order_release);
    if (m_decoderKind == kMOVDecoderOggTheora) {
        // The sound device lets go before CloseStream empties the sample queue, and kOpenPending
        // is cleared so that CloseStream really closes the file.
        CloseSoundStream();
        SetFlags(0, kOpenPending | kBuffering);
        CloseStream();
        if (OpenStream(m_externalPath)) {
            // A stopped movie shows black. A running one keeps its last picture until the first
            // new one is uploaded.
            if (GetFlags() & kPaused) BlankFrame();
            AddToPlayer();
            OpenSoundStream();
        }
    }
    m_movieMutex.Unlock();
    // Cleared even when the reopening failed, so one Stop causes one attempt and not one per draw.
    SetFlags(0, kRewind);
}

GFXTexture* MOVMovie::GetTexture() {
    if (GetFlags() & kRewind) {
        Rewind();
    } else {
        if (GetFlags() & kNotStarted) SetFlags(0, kPaused | kNotStarted);
        // Retried on each draw while the data is missing, but not while paused: flags 0x10 retry,
        // 0x11 do not.
        if ((GetFlags() & (kPaused | kOpenPending)) == kOpenPending) {
            m_movieMutex.Lock();
            ReopenStream();
            m_movieMutex.Unlock();
        }
    }
    // The clock stands in these states, so waiting for a frame period to pass would never end. A
    // converted picture is shown at once instead.
    if (GetFlags() & (kPaused | kBuffering)) {
        if (m_isFrameConverted.load(std::memory_order_acquire)) {
            UploadFrame();
            m_isFrameConverted.store(0, std::memory_order_release);
            m_lastUploadClock = GetClock();
        }
        return m_texture;
    }
    const float clock = GetClock();
    // A frame period to the slack: a clock summed turn by turn may fall a rounding short of a whole period.
    if (m_isFrameConverted.load(std::memory_order_acquire) &&
        clock - m_lastUploadClock >= m_framePeriod * (1.0f - kFrameTimeSlack)) {
        // With a period of 0.04 s and a slack of 1/16, the upload is due from 0.0375 s after the
        // last one.
        UploadFrame();
        // Clearing the flag hands the buffer back to the movie thread, so it must follow the
        // upload; earlier, the next picture could overwrite this one while it is read.
        m_isFrameConverted.store(0, std::memory_order_release);
        // Uses the value read before the due test, because the movie thread may have advanced the
        // clock since.
        m_lastUploadClock = clock;
    }
    return m_texture;
}

// --- Progress ---

float MOVMovie::GetBufferingProgress() {
    return m_decoderKind == kMOVDecoderOggTheora ? GetOggBufferingProgress() : 0.0f;
}

float MOVMovie::GetPlaybackProgress() {
    if (m_playbackProgressForTests >= 0.0f) return m_playbackProgressForTests;
    return m_decoderKind == kMOVDecoderOggTheora ? GetOggPlaybackProgress() : 0.0f;
}

float MOVMovie::GetPlaybackCursor() const {
    return m_decoderKind == kMOVDecoderOggTheora ? static_cast<float>(GetVideoTime()) : 0.0f;
}

// --- The movie thread's steps ---

void MOVMovie::DecodeAudio() {
    if (m_decoderKind == kMOVDecoderOggTheora) DecodeVorbisSamples();
}

void MOVMovie::DecodeVideo() {
    const bool isDecoded = m_decoderKind == kMOVDecoderOggTheora && DecodeTheoraFrame();
    // Stored on failure too, so a result from an earlier turn does not remain set.
    m_isFrameDecoded.store(isDecoded ? 1 : 0, std::memory_order_release);
}

void MOVMovie::ConvertFrame() {
    if (!m_isFrameDecoded.load(std::memory_order_acquire) || m_isFrameConverted.load(std::memory_order_acquire)) {
        // A picture decoded while the previous one waits for its upload is dropped.
        m_isFrameDecoded.store(0, std::memory_order_release);
        return;
    }
    const bool isConverted = m_decoderKind == kMOVDecoderOggTheora && ConvertYUVFrame();
    // Set only on success; a dropped or failed picture leaves the member as it was.
    if (isConverted) m_isPictureConverted = true;
    m_isFrameDecoded.store(0, std::memory_order_release);
    // Stored last, with release order: the main thread that sees the flag also sees the finished
    // pixels. On failure it stays clear and nothing is uploaded.
    m_isFrameConverted.store(isConverted ? 1 : 0, std::memory_order_release);
}

// --- Sound track ---

void MOVMovie::ClearAudioSamples() {
    m_audioSamples.Clear(false);
    m_isAudioStreamActive.store(false, std::memory_order_release);
}

int16_t MOVMovie::ToPCM16(float value) {
    // Values out of range are cut before scaling, because converting a float that does not fit
    // int16_t is undefined.
    if (value > 1.0f) return 32767;
    if (value < -1.0f) return -32767;
    const float scaled = value * 32767.0f;
    // The cast truncates toward zero, so half a step is added away from zero first: 0.5 scales to
    // 16383.5 and gives 16384, and -0.5 gives -16384.
    return static_cast<int16_t>(scaled >= 0.0f ? scaled + 0.5f : scaled - 0.5f);
}

void MOVMovie::SetAudioFormat(uint32_t headerCount, int32_t channelCount, int32_t sampleRate) {
    m_vorbisHeaderCount = headerCount;
    m_audioChannelCount = channelCount;
    m_audioSampleRate = sampleRate;
}

bool MOVMovie::QueueAudioSamples(const int16_t* samples, uint32_t count) {
    LockAudioSamples();
    // Keeps the byte count within 32 bits: 2,147,483,648 samples would wrap to 0 bytes and seem to
    // succeed. Such a count is refused before AddData is called.
    const bool isQueued = count <= UINT32_MAX / sizeof(int16_t) &&
                          m_audioSamples.AddData(count * static_cast<uint32_t>(sizeof(int16_t)), samples);
    // An empty append succeeds but does not mark the stream active. The flag changes under the
    // lock, together with the queue it describes.
    if (isQueued && count != 0) m_isAudioStreamActive.store(true, std::memory_order_release);
    UnlockAudioSamples();
    return isQueued;
}

}  // namespace EngineCore
}  // namespace Nalvora
