// A movie: the resource of kind 16, an Ogg file with one Theora video stream and optionally one Vorbis sound
// stream, from the "Movies/" folder of the resources or from a file outside the pack. The movie thread
// (MOVPlayerThread) advances its clock and decodes it; the main thread shows its newest picture through
// GetTexture, a power-of-two texture, and the sound device's movie stream plays its sound.
//
// Memory contract: made by Create with Memory::New<MOVMovie> under kMemoryTagMovies, given back by the last Release
// with Memory::Delete under the same tag. The frame buffer (texture width x height x bytes per pixel, kMemoryTagMovies)
// and the frame texture are made once per opening and reused for every picture; the PCM queue reserves one second of
// samples when the stream opens and grows as a Buffer does. The Ogg, Vorbis and Theora libraries keep their own state
// with the C library's allocator. The open file is a File whose content the file layer may still be filling (a movie is
// a streamed kind); it is closed by CloseStream, a reload and the destructor. A class derived from this one overrides
// Release with its own size.
//
// Threads: Play, Pause, Stop, the colour key, the progress queries, the openings, GetTexture and the
// destruction run on the main thread. The movie thread runs TryLock, DecodeAudio, DecodeVideo, ConvertFrame and
// Unlock, and reads the flags, the frame rate, the clock and the video time. The flags, the clock, the frame
// rate, the video time, the read offset, the bytes consumed and the two handover flags are atomics. The
// picture is handed over without a lock: the movie thread writes the frame buffer only while *frame converted*
// is clear and then sets it (release); the main thread uploads only while it is set (acquire) and then clears
// it. The PCM queue is guarded by LockAudioSamples (the movie thread appends, the sound device's update takes
// all of it). The file manager's worker extends the open file under the File's lock, which the decoder takes
// around every read of the file's content.
#pragma once

#include <ogg/ogg.h>
#include <theora/theora.h>
#include <vorbis/codec.h>

#include <atomic>
#include <cstdint>

#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/LowLevel/Core/Base/Buffer.h"
#include "EngineCore/LowLevel/Core/Base/Thread.h"
#include "EngineCore/LowLevel/Core/Files/File.h"
#include "EngineCore/LowLevel/Core/Text/String.h"

namespace Nalvora {
namespace EngineCore {

class GFXTexture;

// What decodes a movie: nothing, or the Ogg Theora decoder with Vorbis sound.
enum MOVDecoderKind : uint32_t {
    kMOVDecoderNone = 0,
    kMOVDecoderOggTheora = 1,
};

class MOVMovie : public Resource {
public:
    // Playback flags.
    enum Flag : uint32_t {
        kPaused      = 0x01,  // the clock does not advance (Pause, Stop, the end of the data)
        kRewind      = 0x02,  // asked by Stop: the next GetTexture starts the movie over
        kBuffering   = 0x04,  // data is missing or the video lags: the clock stands, frames show at once
        kOpenPending = 0x10,  // the file's data has not arrived yet (or its headers are incomplete while it
                              // still arrives); GetTexture retries the opening
        kColorKey    = 0x20,  // the colour key pass runs on every converted picture
        kNotStarted  = 0x40,  // never played, paused or stopped: the first GetTexture starts it
    };
    static constexpr uint32_t kInitialFlags = kPaused | kNotStarted;

    // How the bytes at the start of a file stand as the start of an Ogg stream.
    enum StreamStart {
        kStreamStart,       // a complete page header (with its segment table) that begins a stream
        kStreamIncomplete,  // nothing contradicts it yet, but the header is not all there
        kStreamRefused,     // not an Ogg page, a page of another version, or a page that begins no stream
    };

    // Where a picture is converted to: rows of `stride` bytes, row 0 first in memory, `bytesPerPixel` 3 or 4,
    // in the byte order of texture format `format`.
    struct PixelTarget {
        uint8_t* pixels;
        uint32_t stride;
        uint32_t bytesPerPixel;
        uint32_t format;
    };
    // A decoded picture: a luma plane and two chroma planes with one sample for 2^chromaShiftX columns and
    // 2^chromaShiftY rows of luma (4:2:0: 1 and 1; 4:2:2: 1 and 0; 4:4:4: 0 and 0), rows top first. The picture
    // is the region of `width` x `height` luma samples from column `left` and row `top` of the planes.
    struct YUVPicture {
        const uint8_t* y;
        const uint8_t* u;
        const uint8_t* v;
        int32_t yStride;
        int32_t uvStride;
        uint32_t left;
        uint32_t top;
        uint32_t width;
        uint32_t height;
        uint32_t chromaShiftX;
        uint32_t chromaShiftY;
    };

    static constexpr uint32_t kChunkSize = 16384;  // the most bytes handed to the Ogg layer at a time

    // The creator the factory calls for kResourceTypeMovie: a new movie in out and true; on failure out is
    // null, "Not enough memory to allocate movie" is logged and the answer is false.
    static bool Create(Resource** out);
    // Checks the first page header of an Ogg stream ("OggS", version 0, the begin-of-stream bit, then the
    // segment count and table); reads nothing beyond `size` bytes.
    static StreamStart CheckStreamStart(const uint8_t* bytes, uint32_t size);
    // The smallest power of two at or above the size (1 and powers of two are kept).
    static uint16_t GetTextureSize(uint16_t size);
    // Converts the picture into the target's first columns and rows with the video-range BT.601 colours
    // (luma 16..235), bottom row first: target row k receives picture row height - 1 - k. Colour bytes only;
    // alpha is kept.
    static void ConvertYUV(const YUVPicture& picture, const PixelTarget& target);
    // Sets the alpha byte of the first `width` x `height` pixels of a 4-byte target to 0 where red, green
    // and blue lie within the key's tolerance (key: red << 24 | green << 16 | blue << 8 | tolerance), else
    // 255. Nothing for targets of 3 bytes per pixel.
    static void ApplyColorKey(uint32_t key, uint32_t width, uint32_t height, const PixelTarget& target);

    // Kind 16, not started and paused, no stream.
    MOVMovie();
    // Closes the sound stream, leaves the player's list, closes the stream, frees the texture and buffers.
    ~MOVMovie() override;

    uint32_t Release() override { return ReleaseObject(this, kMemoryTagMovies); }

    // --- Resource operations ---
    // Opens the resource's own file ("Movies/" + name + ".ogg" under the resources) and reads its headers;
    // makes the frame texture when the picture size is known. False, with the warning "Error while opening
    // movie '%s'" (the name), when the file cannot be opened or holds no movie; true also when the opening
    // waits for the file's data.
    bool Load() override;
    // Closes the sound stream, leaves the player's list, closes the stream, drops the texture, then Load;
    // OnLoaded when that worked.
    bool LoadAndNotify() override;
    // A movie has no saved form: false, nothing written.
    bool Save(const String& targetPath) override;

    // --- Opening a file outside the pack ---
    // The name must end in '.' and a three-letter extension (otherwise false, nothing logged), and that
    // extension must be "ogg" in any case (otherwise "Error while opening movie '%s' : unsupported file
    // extension."). A "file://" URL opens the path after those 7 characters (the caller names the file); any
    // other name must be a safe relative path and is joined to the data root. A file that cannot be opened or
    // holds no movie logs "Error while opening movie '%s'" and answers false.
    bool OpenExternal(const String& name);
    // The path opened by OpenExternal; empty for a movie of the pack.
    const String& GetExternalPath() const { return m_externalPath; }
    bool IsStreamOpen() const { return m_file.IsOpen(); }
    MOVDecoderKind GetDecoderKind() const { return m_decoderKind; }

    // --- Playback ---
    // Starts or resumes the movie: clears kPaused and kNotStarted. True.
    bool Play();
    // Sets kPaused, clears kNotStarted.
    void Pause();
    // Pauses the movie and asks for a rewind: sets kPaused and kRewind, clears kNotStarted.
    void Stop();
    uint32_t GetFlags() const { return m_flags.load(std::memory_order_acquire); }
    // Stores the colour key (red << 24 | green << 16 | blue << 8 | tolerance) and sets kColorKey.
    void SetTransparentColor(uint32_t key);
    // Clears kColorKey and makes every pixel of a 4-byte frame buffer opaque again (shown at the next upload).
    void ClearTransparentColor();
    uint32_t GetTransparentColor() const { return m_colorKey; }

    // --- The picture (main thread) ---
    // The per-draw step: runs an asked rewind, starts a movie nobody started, retries a pending opening and
    // uploads a converted picture when it is due (at once while paused or buffering, otherwise when a frame
    // period has passed on the movie clock since the last upload). The texture, or null while none was made.
    GFXTexture* GetTexture();
    // The rewind of GetTexture: clocks to 0, the stream opened again from its start, black while paused.
    void Rewind();
    // Size of the movie's pictures in pixels: the picture region of the stream header, inside the coded frame
    // (0 while no stream is open).
    uint16_t GetFrameWidth() const { return m_pictureWidth; }
    uint16_t GetFrameHeight() const { return m_pictureHeight; }
    uint16_t GetTextureWidth() const { return m_textureWidth; }
    uint16_t GetTextureHeight() const { return m_textureHeight; }
    // The CPU copy of the picture (texture width x height x bytes per pixel), null while none was made. The
    // movie thread converts into it while it holds the movie (TryLock).
    const uint8_t* GetFrameBuffer() const { return m_frameBuffer; }

    // --- Progress (decoder kind 1; 0 for other kinds) ---
    // How much of the file has arrived: 1 for a complete file, else the buffer's fill, at most 0.99.
    float GetBufferingProgress();
    // Bytes of the streams consumed over the file's size: at most 0.99 until the end of a complete file, then 1.
    float GetPlaybackProgress();
    // The time of the last picture the video step dealt with, in seconds.
    float GetPlaybackCursor() const;
    float GetClock() const { return m_clock.load(std::memory_order_acquire); }
    float GetFrameRate() const { return m_frameRate.load(std::memory_order_acquire); }
    double GetVideoTime() const { return m_videoTime.load(std::memory_order_acquire); }

    // --- Sound track (the queue under the audio sample lock) ---
    // Header packets of the Vorbis stream read (0: no sound track).
    uint32_t GetVorbisHeaderCount() const { return m_vorbisHeaderCount; }
    // Samples are queued and not yet taken.
    bool IsAudioStreamActive() const { return m_isAudioStreamActive.load(std::memory_order_acquire); }
    // 0 when no Vorbis stream is open.
    int32_t GetAudioChannelCount() const { return m_audioChannelCount; }
    int32_t GetAudioSampleRate() const { return m_audioSampleRate; }
    int32_t GetAudioBitrateUpper() const { return m_vorbisHeaderCount > 0 ? int32_t(m_vorbisInfo.bitrate_upper) : 0; }
    int32_t GetAudioBitrateNominal() const {
        return m_vorbisHeaderCount > 0 ? int32_t(m_vorbisInfo.bitrate_nominal) : 0;
    }
    int32_t GetAudioBitrateLower() const { return m_vorbisHeaderCount > 0 ? int32_t(m_vorbisInfo.bitrate_lower) : 0; }
    void LockAudioSamples() { m_audioSampleMutex.Lock(); }
    void UnlockAudioSamples() { m_audioSampleMutex.Unlock(); }
    // The queued interleaved 16-bit samples; under the lock.
    const int16_t* GetAudioSamples() const { return reinterpret_cast<const int16_t*>(m_audioSamples.GetData()); }
    uint32_t GetAudioSampleCount() const { return m_audioSamples.GetSize() / sizeof(int16_t); }
    // Empties the queue (its storage is kept) and clears the active flag; under the lock.
    void ClearAudioSamples();
    // A decoded sample as queued: above 1 gives 32767, below -1 gives -32767, else value x 32767 rounded.
    static int16_t ToPCM16(float value);

    // --- The movie thread's steps (each with the movie held through TryLock) ---
    bool TryLock() { return m_movieMutex.TryLock(); }
    void Unlock() { m_movieMutex.Unlock(); }
    // Advances the clock by the elapsed seconds.
    void AdvanceClock(float seconds);
    // Decodes sound up to the clock plus the audio lead into the PCM queue (kind 1).
    void DecodeAudio();
    // Decodes the picture that is due on the clock; its result becomes *frame decoded* (kind 1).
    void DecodeVideo();
    // Converts a decoded picture into the frame buffer unless the previous one waits for its upload.
    void ConvertFrame();
    // After buffering: the sound restarts at the video's time.
    void ResumeAfterBuffering();

protected:
    // For movie kinds of the tests: the Vorbis stream's header count, channels and rate.
    void SetAudioFormat(uint32_t headerCount, int32_t channelCount, int32_t sampleRate);
    // For movie kinds of the tests: appends samples under the lock and marks the stream active; false when
    // memory is short.
    bool QueueAudioSamples(const int16_t* samples, uint32_t count);
    // Test seam: a playback progress answered instead of the decoder's (negative: none).
    void SetPlaybackProgressForTests(float progress) { m_playbackProgressForTests = progress; }

private:
    // --- Set-up (MOVMovie.cpp) ---
    // The frame texture and buffer for the picture size, opaque black, uploaded; then the movie joins the
    // player and the sound device opens its stream. False when the texture or the buffer cannot be made.
    bool CreateFrameTexture();
    void DestroyFrameTexture();
    // Opaque black in the whole frame buffer, uploaded.
    void BlankFrame();
    void UploadFrame();
    // The sound device's movie stream, when a sound device exists.
    void OpenSoundStream();
    void CloseSoundStream();
    void AddToPlayer();
    void RemoveFromPlayer();
    // Opens the stream from the external path or the resource's file; on success with a known picture size
    // makes the frame texture.
    bool ReopenStream();
    void SetFlags(uint32_t set, uint32_t clear);

    // --- The Ogg Theora decoder (MOVMovie_Ogg.cpp) ---
    // Opens the path (the resource's own file when it is empty) as a streamed binary file and reads the
    // headers. True when the movie is open, or when the opening waits for data (kOpenPending).
    bool OpenStream(const String& path);
    // Undoes the opening: the PCM queue emptied, the decoder state cleared, the file closed unless the opening
    // is pending, the frame rate 0.
    void CloseStream();
    // Moves the next chunk of the file into the Ogg sync state; the bytes moved.
    uint32_t ReadChunk();
    // Hands every complete page of the sync state to the streams that exist.
    void QueuePages();
    // Hands the current packet to the Theora decoder and counts its frame.
    void DecodeTheoraPacket();
    bool DecodeTheoraFrame();
    bool DecodeVorbisSamples();
    bool ConvertYUVFrame();
    float GetOggBufferingProgress();
    float GetOggPlaybackProgress();
    // Two movie times closer than this share of a frame period count as equal: the clock is a float summed
    // turn by turn, so a frame due on the clock may lie a rounding away from it.
    static constexpr float kFrameTimeSlack = 1.0f / 16.0f;
    // The clock has reached the time (seconds), to the slack.
    bool IsFrameTimeReached(double time) const;
    // Nothing of the sound is left to play: no sound track, no sound device's stream taking its samples, or
    // every packet decoded and the clock at the end of the last sample.
    bool IsSoundOver() const;
    // The steps' *More data*: what to do when a stream has no packet left.
    enum MoreData { kMoreDataRead, kMoreDataEnd, kMoreDataWait };
    MoreData FetchMoreData(bool isVideo);
    // Drops the consumed front of an arriving file's buffer once more than a quarter of the streaming block
    // was read; true when it did.
    bool TrimConsumedData();
    // The file's data is still arriving (streamed, and not all of its source appended yet); the Locked form
    // with the File's lock held.
    bool IsArriving();
    bool IsArrivingLocked() const;
    void ClearDecoder();
    uint32_t GetStreamBlockSize() const;

    std::atomic<uint32_t> m_flags;
    std::atomic<float> m_clock;
    std::atomic<float> m_frameRate;
    float m_framePeriod;
    float m_lastUploadClock;
    float m_audioLead;
    uint32_t m_leadCountdown;
    uint16_t m_pictureWidth;
    uint16_t m_pictureHeight;
    uint16_t m_pictureLeft;  // the picture's place in the coded frame
    uint16_t m_pictureTop;
    uint8_t m_chromaShiftX;  // chroma subsampling of the stream's pixel format
    uint8_t m_chromaShiftY;
    uint16_t m_textureWidth;
    uint16_t m_textureHeight;
    GFXTexture* m_texture;
    uint8_t* m_frameBuffer;
    uint32_t m_frameBufferBytes;
    std::atomic<uint8_t> m_isFrameDecoded;
    std::atomic<uint8_t> m_isFrameConverted;
    uint32_t m_colorKey;
    MOVDecoderKind m_decoderKind;
    Buffer m_audioSamples;
    Mutex m_audioSampleMutex;
    Mutex m_movieMutex;

    // The Ogg, Theora and Vorbis state, and which parts of it are initialised.
    ogg_packet m_packet;
    ogg_sync_state m_oggSync;
    ogg_page m_page;
    ogg_stream_state m_vorbisStream;
    ogg_stream_state m_theoraStream;
    theora_info m_theoraInfo;
    theora_comment m_theoraComment;
    theora_state m_theoraDecoder;
    vorbis_info m_vorbisInfo;
    vorbis_dsp_state m_vorbisDSP;
    vorbis_block m_vorbisBlock;
    vorbis_comment m_vorbisComment;
    bool m_isSyncReady;
    bool m_isTheoraInfoReady;
    bool m_isVorbisInfoReady;
    bool m_isTheoraDecoderReady;
    bool m_isVorbisDecoderReady;
    int32_t m_theoraHeaderCount;
    uint32_t m_vorbisHeaderCount;
    int32_t m_headersStarted;
    int32_t m_audioChannelCount;
    int32_t m_audioSampleRate;
    uint32_t m_frameRateNumerator;
    uint32_t m_frameRateDenominator;

    String m_externalPath;
    File m_file;
    std::atomic<uint32_t> m_readOffset;
    uint32_t m_frameReady;
    bool m_isPictureConverted;  // the picture the decoder holds (its last decoded frame) reached the frame buffer
    bool m_hasDecoderPicture;   // the decoder took a frame packet since it was made, and so holds a picture
    uint32_t m_framesDecoded;  // the frame index of the next Theora packet
    std::atomic<double> m_videoTime;
    std::atomic<int32_t> m_bytesConsumed;
    int32_t m_postProcessingMaximum;
    int32_t m_postProcessingLevel;
    int32_t m_postProcessingStep;
    std::atomic<bool> m_isAudioStreamActive;
    // The sound device's stream takes the sound's samples (from OpenSoundStream to CloseSoundStream): the
    // movie then ends at the end of its sound when that comes after its last picture.
    std::atomic<bool> m_hasSoundStream;
    bool m_isSoundDecoded;  // every Vorbis packet of the complete file decoded
    bool m_isDataEnded;     // every byte of the complete file handed to the streams
    double m_audioTime;
    float m_playbackProgressForTests;
};

}  // namespace EngineCore
}  // namespace Nalvora
