// A movie: the resource of kind 16, an Ogg file from the "Movies/" folder of the resources or from a file
// outside the pack, with its playback state (not started, paused, rewind asked) and its playback progress.
//
// This version opens the file and checks that it begins an Ogg stream; it decodes nothing, so it has no
// picture and its progress stays 0 until a decoder advances it (SetPlaybackProgress).
//
// Memory contract: made by Create with Memory::Alloc(sizeof(MOVMovie), kMemoryTagMovies) and placement new,
// given back by the last Release. The open file is a File whose content the file layer fills (a movie is a
// streamed kind: its bytes may keep arriving after the opening); it is closed by CloseStream, a reload and
// the destructor. A class derived from this one overrides Release with its own size.
//
// Sound: the decoder queues the movie's 16-bit PCM (QueueAudioSamples) and the sound device's stream takes
// all of it at once under the audio sample lock. This version decodes nothing, so a movie has no sound
// track until a decoder sets its Vorbis stream (SetAudioFormat).
//
// Threads: main thread only, except the audio sample queue, which the sound device's update (or the thread
// that opens its stream) reads under LockAudioSamples. The file manager's worker may extend the open file
// under the File's lock.
#pragma once

#include <cstdint>

#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/LowLevel/Core/Base/Buffer.h"
#include "EngineCore/LowLevel/Core/Base/Thread.h"
#include "EngineCore/LowLevel/Core/Files/File.h"
#include "EngineCore/LowLevel/Core/Text/String.h"

namespace Nalvora {
namespace EngineCore {

class GFXTexture;

class MOVMovie : public Resource {
public:
    // Playback flags.
    enum Flag : uint32_t {
        kPaused      = 0x01,  // the clock does not advance (Pause, Stop, the end of the data)
        kRewind      = 0x02,  // asked by Stop: the next picture starts the movie over
        kOpenPending = 0x10,  // the file's first bytes have not arrived yet; the opening is retried
        kNotStarted  = 0x40,  // never played, paused or stopped
    };
    static constexpr uint32_t kInitialFlags = kPaused | kNotStarted;

    // How the bytes at the start of a file stand as the start of an Ogg stream.
    enum StreamStart {
        kStreamStart,       // a complete page header (with its segment table) that begins a stream
        kStreamIncomplete,  // nothing contradicts it yet, but the header is not all there
        kStreamRefused,     // not an Ogg page, a page of another version, or a page that begins no stream
    };

    // The creator the factory calls for kResourceTypeMovie: a new movie in out and true; on failure out is
    // null, "Not enough memory to allocate movie" is logged and the answer is false.
    static bool Create(Resource** out);
    // Checks the first page header of an Ogg stream ("OggS", version 0, the begin-of-stream bit, then the
    // segment count and table); reads nothing beyond `size` bytes.
    static StreamStart CheckStreamStart(const uint8_t* bytes, uint32_t size);

    // Kind 16, not started and paused, no file.
    MOVMovie();
    // Closes the file.
    ~MOVMovie() override;

    uint32_t Release() override { return ReleaseObject(this); }

    // --- Resource operations ---
    // Opens the resource's own file ("Movies/" + name + ".ogg" under the resources) and checks its start.
    // False, with the warning "Error while opening movie '%s'" (the name), when it cannot be opened or does
    // not begin an Ogg stream.
    bool Load() override;
    // Closes the file, then Load; OnLoaded when that worked.
    bool LoadAndNotify() override;
    // A movie has no saved form: false, nothing written.
    bool Save(const String& targetPath) override;

    // --- Opening a file outside the pack ---
    // The name must end in '.' and a three-letter extension (otherwise false, nothing logged), and that
    // extension must be "ogg" in any case (otherwise "Error while opening movie '%s' : unsupported file
    // extension."). A "file://" URL opens the path after those 7 characters, any other name the data root
    // followed by the name: opening the file the caller names is the job, so the path is not restricted. A
    // file that cannot be opened or begins no Ogg stream logs "Error while opening movie '%s'" and answers
    // false.
    bool OpenExternal(const String& name);
    // The path opened by OpenExternal; empty for a movie of the pack.
    const String& GetExternalPath() const { return m_externalPath; }
    // Closes the file and clears the pending opening and the progress.
    void CloseStream();
    bool IsStreamOpen() const { return m_file.IsOpen(); }

    // --- Playback ---
    // Starts or resumes the movie: clears kPaused and kNotStarted. True.
    bool Play();
    // Sets kPaused, clears kNotStarted.
    void Pause();
    // Pauses the movie and asks for a rewind: sets kPaused and kRewind, clears kNotStarted.
    void Stop();
    uint32_t GetFlags() const { return m_flags; }
    // The texture showing the current picture; null while the movie has none (this version decodes no picture).
    GFXTexture* GetTexture() const { return nullptr; }
    // Size of the movie's pictures in pixels (0 while none is decoded).
    uint16_t GetFrameWidth() const { return 0; }
    uint16_t GetFrameHeight() const { return 0; }
    // Fraction of the movie played: below 1 until its end, 1 at the end; 0 while nothing was decoded.
    float GetPlaybackProgress() const { return m_playbackProgress; }

    // --- Sound track (the queue under the audio sample lock) ---
    // Header packets of the Vorbis stream read (0: no sound track).
    uint32_t GetVorbisHeaderCount() const { return m_vorbisHeaderCount; }
    // Samples are queued and not yet taken.
    bool IsAudioStreamActive() const { return m_isAudioStreamActive; }
    // 0 when no Vorbis stream is open.
    int32_t GetAudioChannelCount() const { return m_audioChannelCount; }
    int32_t GetAudioSampleRate() const { return m_audioSampleRate; }
    void LockAudioSamples() { m_audioSampleMutex.Lock(); }
    void UnlockAudioSamples() { m_audioSampleMutex.Unlock(); }
    // The queued interleaved 16-bit samples; under the lock.
    const int16_t* GetAudioSamples() const { return reinterpret_cast<const int16_t*>(m_audioSamples.GetData()); }
    uint32_t GetAudioSampleCount() const { return m_audioSamples.GetSize() / sizeof(int16_t); }
    // Empties the queue (its storage is kept) and clears the active flag; under the lock.
    void ClearAudioSamples();

protected:
    // For the decoder: where playback has come to.
    void SetPlaybackProgress(float progress) { m_playbackProgress = progress; }
    // For the decoder: the Vorbis stream's header count, channels and rate.
    void SetAudioFormat(uint32_t headerCount, int32_t channelCount, int32_t sampleRate);
    // For the decoder: appends samples under the lock and marks the stream active; false when memory is short.
    bool QueueAudioSamples(const int16_t* samples, uint32_t count);

private:
    // Opens the path (the resource's own file when it is empty) as a streamed binary file and checks its
    // start. True when it begins an Ogg stream, or when its first bytes are still to come (kOpenPending);
    // false, with the file closed, otherwise.
    bool OpenStream(const String& path);

    uint32_t m_flags;
    float m_playbackProgress;
    String m_externalPath;
    File m_file;
    uint32_t m_vorbisHeaderCount;
    int32_t m_audioChannelCount;
    int32_t m_audioSampleRate;
    bool m_isAudioStreamActive;
    Buffer m_audioSamples;
    Mutex m_audioSampleMutex;
};

}  // namespace EngineCore
}  // namespace Nalvora
