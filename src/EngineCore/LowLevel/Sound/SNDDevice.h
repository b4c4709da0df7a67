// The sound device: a guarded front end over an audio backend that hands out channel ids, applies the
// master, music and sound gains, mute and spatialization, and forwards sample buffers and streams.
//
// The Kernel creates it at start-up with the built-in OpenAL backend selected; the host initializes it once
// (Initialize). Until the backend's initialization succeeds, and while suspended, every operation is refused
// with its neutral value (false, 0, -1) and nothing is logged.
//
// Channels: a backend plays on small slots (0..255) that it may reuse at any time. The device turns a slot
// into an id, ((serial mod 2^20) << 8) | slot, and keeps the current id of every slot; an operation with an
// id that is no longer current (or negative) does nothing, so an old id never reaches the sound that took
// its slot. The table is fixed (kChannelCount entries): no allocation.
//
// Native plug-ins may offer audio backends of their own (PluginBackend): the device keeps up to eight and at
// most one is active. That is bookkeeping only; playback always goes through the selected built-in backend.
// The objects belong to their plug-in; the game empties the slots before it unloads the plug-ins.
//
// Microphone: Update measures what the backend captured (activity level, spectrum bands) and feeds the
// recording: a music recording collects the samples in the capture buffer (under its own mutex) and is
// encoded to Ogg Vorbis when it stops; a diffusion hands them to its outgoing voice stream. The spectrum
// analyser and the voice stream are allocated under kMemoryTagSounds when they start.
//
// Threads: everything runs on the main thread except OpenPCMStream and ClosePCMStream, which the voice
// converter thread may call. The stream mutex serialises every operation that reaches the backend's stream
// table (Update, the movie, PCM and music stream operations, PlayMusic, StopSound, StopAllSounds and
// progress queries), so a stream opened or closed on another thread never changes the table under Update.
#pragma once

#include <cstdint>

#include "EngineCore/LowLevel/Core/Base/Buffer.h"
#include "EngineCore/LowLevel/Core/Base/Thread.h"
#include "EngineCore/LowLevel/Core/Math/FFTransform.h"
#include "EngineCore/LowLevel/Core/Math/MathTypes.h"
#include "EngineCore/LowLevel/Core/Text/String.h"

namespace Nalvora {
namespace EngineCore {

// Audio backends the host can choose before the device is initialized.
enum SNDBackend : int32_t {
    kSNDBackendNone = 0,     // no audio: the device runs silent
    kSNDBackendDefault = 1,  // the built-in OpenAL backend
};

class MOVMovie;
class SNDMusic;
class SNDSound;
class SNDConverterThread;
class SNDVoiceStream;

class SNDDevice {
public:
    static constexpr uint32_t kPluginBackendSlotCount = 8;
    static constexpr uint32_t kChannelCount = 256;

    // What the backend offers, filled by its initialization; zero until then.
    struct Capabilities {
        uint32_t maxMusicStreams;       // 2 or more: the scene music crossfades on two streams
        bool isCaptureSupported;        // the microphone can be opened
        bool isSuspendSupported;        // Suspend acts only when set
        bool isMusicFromMemory;         // musics open their stream over their bytes in memory
        bool decodesCompressedSamples;  // the backend decodes Ogg Vorbis sample files itself
        bool hasEFX;
        bool hasEAX20;
        bool hasEAX30;
        bool hasEAX40;
        bool hasEAX50;
        bool hasASA;
    };

    // 16-bit PCM handed to the backend as a stream: the producer appends to `data` under `mutex`; the
    // backend takes the whole content under the same mutex and empties it.
    struct PCMSource {
        Buffer data;
        uint16_t rate = 22050;
        uint8_t channelCount = 1;  // 1 or 2
        Mutex mutex;
    };

    // An audio backend. Its operations, in this order, are the contract with the backends; none is a
    // destructor, since backends are never deleted through this interface. Channels are the backend's own
    // slots; gains arrive with the device's gains applied. The device calls Update and the movie and PCM
    // stream operations under its stream mutex (OpenPCMStream and ClosePCMStream may come from the
    // converter thread); everything else comes from the main thread.
    class AudioBackend {
    public:
        // A name for logs.
        virtual const char* GetName() = 0;
        // Opens the output and fills every field of the record; false leaves the device disabled.
        virtual bool Init(Capabilities& capabilities) = 0;
        // Stops everything and closes the output.
        virtual bool Shutdown() = 0;
        virtual void Suspend(bool on) = 0;
        // Once per frame: places the listener and keeps every playing stream fed.
        virtual void Update(const Vector3& position, const Vector3& forward, const Vector3& up) = 0;
        // True with the 16-bit mono samples captured since the last clear; the bytes stay valid until
        // ClearCapturedSamples.
        virtual bool GetCapturedSamples(uint32_t& byteCount, const uint8_t*& data) = 0;
        virtual void ClearCapturedSamples() = 0;
        // A channel, or negative when the sound cannot start. A null position or velocity means zero.
        virtual int32_t PlaySound(SNDSound* sound, float gain, bool loop, float priority, float startProgress,
                                  bool spatialized, const Vector3* position, const Vector3* velocity,
                                  float rolloffFactor, float referenceDistance) = 0;
        virtual int32_t PlayMusic(SNDMusic* music, float gain, bool loop, float priority, float startProgress) = 0;
        virtual bool OpenMovieStream(MOVMovie* movie) = 0;
        virtual void CloseMovieStream(MOVMovie* movie) = 0;
        virtual bool OpenPCMStream(PCMSource* source) = 0;
        virtual void ClosePCMStream(PCMSource* source) = 0;
        // Seconds of the movie's sound queued in the output.
        virtual float GetMovieStreamTime(MOVMovie* movie) = 0;
        virtual void SetChannelPosition(int32_t channel, const Vector3* position) = 0;
        virtual void SetChannelVelocity(int32_t channel, const Vector3* velocity) = 0;
        virtual void SetChannelRolloff(int32_t channel, float factor) = 0;
        virtual void SetChannelRefDistance(int32_t channel, float distance) = 0;
        // True while the channel plays, is paused or loops.
        virtual bool IsChannelPlaying(int32_t channel) = 0;
        virtual bool IsChannelPaused(int32_t channel) = 0;
        // 0..1 of the sample or music.
        virtual float GetChannelProgress(int32_t channel) = 0;
        virtual void SetChannelProgress(int32_t channel, float progress) = 0;
        virtual bool PauseAll(bool pause) = 0;
        virtual bool PauseChannel(int32_t channel, bool pause) = 0;
        // True lets the device free every id.
        virtual bool StopAll() = 0;
        // True lets the device free the channel's id.
        virtual bool StopChannel(int32_t channel) = 0;
        virtual void SetMasterVolume(float gain) = 0;
        virtual void SetAllChannelsVolume(float gain) = 0;
        virtual void SetChannelVolume(int32_t channel, float gain) = 0;
        virtual void SetChannelPitch(int32_t channel, float pitch) = 0;
        virtual void SetChannelLooping(int32_t channel, bool loop) = 0;
        // Raw PCM: 16-bit samples with the given channels and rate; otherwise a whole sound file image.
        // On false the handle is 0.
        virtual bool CreateSampleBuffer(uint32_t& handle, const void* data, uint32_t size, bool isRawPCM,
                                        uint32_t channelCount, uint32_t rate) = 0;
        // Detaches the sample from every channel that plays it, then releases it.
        virtual void DestroySampleBuffer(uint32_t handle) = 0;
        // Seconds; 0 when the sample's format cannot be read.
        virtual float GetSampleDuration(uint32_t handle) = 0;
        // Over an Ogg Vorbis image that the caller keeps alive until CloseMusicStream.
        virtual bool OpenMusicStream(uint32_t& handle, const void* data, uint32_t size) = 0;
        virtual void CloseMusicStream(uint32_t handle) = 0;
        virtual float GetMusicDuration(uint32_t handle) = 0;
        virtual float GetMusicPosition(uint32_t handle) = 0;
        // Opens or closes the microphone; when it opens at another rate it writes that rate back.
        virtual bool EnableCapture(bool on, uint32_t* rate) = 0;
        virtual bool SetReverbPreset(int32_t preset) = 0;
        virtual void SetReverbLevel(float level) = 0;

    protected:
        ~AudioBackend() = default;
    };

    // A backend object a native plug-in hands over. The device calls only slots 2, 3 and 5; the slot order
    // is the contract with separately built plug-in libraries: never reorder or insert operations.
    class PluginBackend {
    public:
        // Slots 0 and 1 (never called: the plug-in owns the object).
        virtual ~PluginBackend() {}
        // Slot 2: a name, compared byte for byte by SelectPluginBackend.
        virtual const char* GetName() = 0;
        // Slot 3: true when the backend could be activated.
        virtual bool Activate() = 0;
        // Slot 4: the plug-in's own, never called.
        virtual void Reserved() {}
        // Slot 5.
        virtual void Deactivate() = 0;
    };

    // Decodes one Ogg Vorbis sound file into 16-bit PCM on a worker thread ("OGGDecompressorThread", group 4,
    // priority -0.5), while the sound that owns it waits in the resource factory's pending list. The
    // decompressor owns a private copy of the file and the output block; the owner reads the output only
    // once the thread has stopped (IsRunning false), so no lock is needed. The destructor waits for the
    // thread in 1 ms sleeps. Blocks come from Memory under kMemoryTagSounds.
    class OGGDecompressor : public Thread {
    public:
        OGGDecompressor();
        ~OGGDecompressor() override;

        // Copies the file; false when the copy cannot be allocated.
        bool SetInput(const void* data, uint32_t size);
        // An output block of `capacity` bytes; false when it cannot be allocated.
        bool AllocateOutput(uint32_t capacity);
        void SetFormat(uint32_t channelCount, uint32_t rate) {
            m_channelCount = channelCount;
            m_rate = rate;
        }
        // Decodes the input into the output (on the worker, or on the caller when no thread could start):
        // the length stays 0 unless the input is an Ogg Vorbis stream whose decoded size fits the output;
        // a size that does not fit sets the too-small flag.
        int Run() override;

        const uint8_t* GetOutput() const { return m_output; }
        uint32_t GetOutputLength() const { return m_outputLength; }
        uint32_t GetOutputCapacity() const { return m_outputCapacity; }
        uint32_t GetChannelCount() const { return m_channelCount; }
        uint32_t GetRate() const { return m_rate; }
        bool IsOutputTooSmall() const { return m_outputTooSmall; }

    private:
        uint8_t* m_input = nullptr;
        uint32_t m_inputSize = 0;
        uint32_t m_outputCapacity = 0;
        uint8_t* m_output = nullptr;
        uint32_t m_outputLength = 0;
        uint32_t m_rate = 0;
        uint32_t m_channelCount = 0;
        bool m_outputTooSmall = false;
    };

    // --- Ogg Vorbis files (SNDDevice_OGG.cpp; any thread) ---
    // False unless the bytes are an Ogg Vorbis stream; then the channels and rate it decodes to (at most two
    // channels, the first link's rate: see OGGMemoryStream), its duration in seconds and decoded size in bytes
    // (samples x channels x 2; 0 when unknown or more than the file can hold, see GetOggDecodedSizeLimit).
    static bool GetOggInfo(const void* data, uint32_t size, uint32_t& channelCount, uint32_t& rate, float& duration,
                           uint32_t& decodedBytes);
    // Decodes the stream into output when its decoded size is positive and fits the capacity (length = bytes
    // decoded, true); a size that does not fit sets tooSmall and answers false.
    static bool DecodeOgg(const void* data, uint32_t size, void* output, uint32_t capacity, uint32_t& length,
                          bool& tooSmall);
    // The most PCM bytes `size` file bytes of `channelCount` channels can decode to: every audio packet
    // takes at least one byte and adds at most 4096 samples per channel (half the largest Vorbis block).
    static uint64_t GetOggDecodedSizeLimit(uint32_t size, uint32_t channelCount);

    // The built-in backend selected, disabled, master gain 0.5, every channel free, serial 1.
    SNDDevice();
    // Runs the shutdown steps again when still enabled, then frees the buffers.
    ~SNDDevice();
    SNDDevice(const SNDDevice&) = delete;
    SNDDevice& operator=(const SNDDevice&) = delete;

    // --- Lifecycle and selection ---
    // Refused (false) once enabled. 0: no backend; 1: the built-in one (both true). Other values change
    // nothing and answer whether they equal the current selection.
    bool SelectBackend(int32_t index);
    int32_t GetSelectedBackend() const { return m_selectedBackend; }
    // When not enabled and a backend is set: enabled = the backend's Init.
    void Initialize();
    // Once a game runs: when an Initialize failed and the device is still not enabled, the notice "No sound
    // device could be opened: the game runs without sound", once. A run that ends before any game runs (a pack
    // that cannot be loaded) says nothing of sound.
    void ReportSilence();
    bool IsInitialized() const { return m_enabled; }
    bool IsSuspended() const { return m_suspended; }
    bool IsMuted() const { return m_muted; }
    // Acts only when enabled, the backend supports it and the state changes ("Audio device suspended",
    // "Audio device resumed").
    void Suspend(bool on);
    // Only when enabled, not suspended and changed: the backend's master gain becomes 0, or the master gain.
    void Mute(bool on);
    // The per-frame step: places the listener, feeds the streams and collects the captured samples.
    void Update(const Vector3& position, const Vector3& forward, const Vector3& up);
    // When a game stops: ends a recording, stops every sound, closes the microphone, resets reverb. 0.
    int32_t Reset();
    // At kernel shutdown: closes the microphone and the backend; nothing when not enabled. True.
    bool Shutdown();
    const Capabilities* GetCapabilities() const { return &m_capabilities; }
    // The device's native handle for native plug-ins: none on this platform.
    void* GetNativeHandle() const { return nullptr; }

    // --- Gains (0..1, clamped) ---
    // Only when enabled and not suspended; the backend is told unless muted.
    void SetMasterVolume(float gain);
    // Only when enabled; sounds and musics already playing keep their volume.
    void SetSoundVolume(float gain);
    void SetMusicVolume(float gain);
    float GetMasterVolume() const { return m_masterGain; }
    float GetSoundVolume() const { return m_soundGain; }
    float GetMusicVolume() const { return m_musicGain; }

    // --- Starting sounds and music (an id, or -1) ---
    // Waits for a sound still loading in the background; position and velocity reach the backend only
    // while spatialization is on.
    int32_t PlaySound(SNDSound* sound, float volume, bool loop, float priority, float startProgress,
                      bool spatialized, const Vector3* position, const Vector3* velocity, float rolloffFactor,
                      float referenceDistance);
    int32_t PlayMusic(SNDMusic* music, float volume, bool loop, float priority, float startProgress);

    // --- Channel operations (refused unless the id is current) ---
    bool IsSoundPlaying(int32_t id);
    bool IsSoundPaused(int32_t id);
    float GetSoundPlaybackProgress(int32_t id);
    void SetSoundPlaybackProgress(int32_t id, float progress);
    bool PauseSound(int32_t id, bool pause);
    // On success the id is freed.
    bool StopSound(int32_t id);
    void SetSoundChannelVolume(int32_t id, float volume);
    void SetMusicChannelVolume(int32_t id, float volume);
    void SetSoundPitch(int32_t id, float pitch);
    void SetSoundLooping(int32_t id, bool loop);
    // These four are also refused while spatialization is off.
    void SetSoundPosition(int32_t id, const Vector3* position);
    void SetSoundVelocity(int32_t id, const Vector3* velocity);
    void SetSoundRolloffFactor(int32_t id, float factor);
    void SetSoundReferenceDistance(int32_t id, float distance);

    // --- Device-wide and stream operations ---
    bool PauseAllSounds(bool pause);
    // On success every id is freed.
    bool StopAllSounds();
    void SetAllSoundsVolume(float gain);
    bool SetReverbPreset(int32_t preset);
    void SetReverbLevel(float level);
    bool OpenMovieStream(MOVMovie* movie);
    void CloseMovieStream(MOVMovie* movie);
    float GetMovieStreamTime(MOVMovie* movie);
    // Any thread.
    bool OpenPCMStream(PCMSource* source);
    void ClosePCMStream(PCMSource* source);
    // The name is for the caller's logs; the backend does not receive it.
    bool CreateSampleBuffer(uint32_t& handle, const char* name, const void* data, uint32_t size, bool isRawPCM,
                            uint32_t channelCount, uint32_t rate);
    void DestroySampleBuffer(uint32_t handle);
    float GetSampleDuration(uint32_t handle);
    bool OpenMusicStream(uint32_t& handle, const char* name, const void* data, uint32_t size);
    void CloseMusicStream(uint32_t handle);
    float GetMusicDuration(uint32_t handle);
    float GetMusicPosition(uint32_t handle);

    // --- Spatialization ---
    void EnableSpatialization(bool enable) { m_spatialization = enable; }
    bool IsSpatializationEnabled() const { return m_spatialization; }
    // min(1, reference / (reference + rolloff x (max(distance, reference) - reference))).
    static float ComputeSpatializationGain(float distance, float rolloffFactor, float referenceDistance);
    // The distance at which a sound has the gain.
    static float ComputeSpatializationDistance(float gain, float rolloffFactor, float referenceDistance);

    // --- Microphone (SNDDevice_Microphone.cpp; main thread unless said otherwise) ---
    // Captured samples are 16-bit signed little-endian mono. Update measures every block the backend
    // captured (activity level, and the spectrum while the analyser exists) and, while a recording runs,
    // appends it to the capture buffer, or to the voice stream's input during a diffusion.
    static constexpr uint32_t kMaxSpectrumBands = 256;
    // The analyser's largest transform, in samples.
    static constexpr uint32_t kSpectrumTransformSize = 2048;

    // Only while enabled and not suspended: 44100 for rates from 44100 up, 22050 from 22050, 11025 from
    // 11025, 8000 from 8000, 5000 below.
    void SetMicrophoneRate(uint32_t rate);
    uint32_t GetMicrophoneRate() const { return m_microphoneRate; }
    // Microphone samples are always mono.
    static uint32_t GetMicrophoneChannelCount() { return 1; }
    // False unless enabled and not suspended; switching off ends a recording first. Then the backend's
    // answer; the backend may open another rate than asked and stores it as the microphone rate.
    bool EnableMicrophone(bool on);
    // Peak of the last captured block, 0..1.
    float GetMicrophoneActivityLevel() const { return m_activityLevel; }
    // Vorbis quality of recordings and of the diffused voice, clamped to 0..1 (0.1 at first).
    void SetRecordingQuality(float quality);
    float GetRecordingQuality() const { return m_recordingQuality; }

    // Starts collecting samples for the music file `name` + ".mus" in the cache. False unless enabled,
    // not suspended and not recording, and for a name that is no safe relative path (a warning).
    bool StartRecordingAsMusic(const String& name);
    // Starts diffusing: a new outgoing voice stream (mono, the microphone rate, the recording quality)
    // registered with the device. False unless enabled, not suspended and not recording, and when the
    // stream cannot be allocated (nothing changes then).
    bool StartDiffusion();
    // Ends a recording or diffusion (only while enabled, not suspended and recording). A music recording
    // with captured samples is normalized, encoded and written to the cache; the voice stream of a
    // diffusion is unregistered, closed and freed. Both buffers end empty with their storage freed.
    void StopRecording();
    bool IsRecording() const { return m_recording; }
    bool IsDiffusing() const { return m_recording && m_voiceStream != nullptr; }
    // Sets the voice stream up and registers it with the converter thread (SNDConverterThread::AddStream);
    // its owner keeps it. False while not ready, or when the converter refuses it.
    bool AddVoiceStream(SNDVoiceStream* stream);
    // Unregisters and stops it, closing a PCM stream of its own (nothing for a stream not registered).
    void RemoveVoiceStream(SNDVoiceStream* stream);
    // The converter thread (null until the first stream is added).
    SNDConverterThread* GetConverterThread() const { return m_converter; }
    SNDVoiceStream* GetVoiceStream() const { return m_voiceStream; }

    // The bytes a reader takes while recording: the voice stream's output during a diffusion (under its
    // output lock), the capture buffer otherwise (under the capture mutex). Any thread, between the lock
    // and the unlock.
    void LockCaptureBuffer();
    void UnlockCaptureBuffer();
    Buffer* GetCaptureBuffer();
    // Empties what GetCaptureBuffer answers (storage kept); under the lock.
    void ClearCaptureBuffer();
    // Scales the capture buffer so that its peak reaches full scale (nothing for silence or a peak
    // already at 32767 or 32768).
    void NormalizeCaptureBuffer();
    // Measures one captured block: activity level, and the spectrum levels when the analyser exists and
    // the block holds at least 128 samples. Allocates nothing.
    void AnalyseCapturedSamples(const uint8_t* data, uint32_t byteCount);

    // On: false without capture support or when the analyser cannot be allocated (nothing changes);
    // true when it exists. Off: frees it; true.
    bool EnableSpectrumAnalyzer(bool on);
    bool IsSpectrumAnalyzerEnabled() const { return m_analyser != nullptr; }
    // Band count = min(count, 256).
    void SetSpectrumWidth(uint32_t count) { m_spectrumBandCount = count < kMaxSpectrumBands ? count : kMaxSpectrumBands; }
    uint32_t GetSpectrumWidth() const { return m_spectrumBandCount; }
    // Level of a band below the band count; not clamped (may exceed 1).
    float GetSpectrumLevel(uint32_t band) const { return band < kMaxSpectrumBands ? m_spectrumLevels[band] : 0.0f; }
    // The analyser (null while off); its count tells how many samples the last analysis took.
    const FFTransform* GetSpectrumAnalyzer() const { return m_analyser; }

    // --- Encoders (SNDEncoders.cpp) ---
    // Encodes the capture buffer (mono at the microphone rate) into the encoded output as an Ogg Vorbis
    // stream at the recording quality. False when libvorbis refuses the rate or quality.
    bool EncodeRecording();
    const Buffer& GetEncodedOutput() const { return m_encodedOutput; }
    // Bytes a VAG image of `sampleCount` samples takes: the 64-byte preamble, one block per 28 samples and
    // the end block.
    static uint32_t GetVAGSize(uint32_t sampleCount);
    // 16-bit mono 44100 Hz PCM to VAG. False (logged) for another rate or channel count, or when the
    // capacity is below GetVAGSize. The predictor search carries its state from one call to the next:
    // one thread at a time.
    static bool CompressVAG(const void* pcm, uint32_t byteCount, uint32_t capacity, void* output,
                            uint32_t& outputSize, uint32_t channelCount, uint32_t rate);
    // The same from a WAVE file image holding such PCM. The format chunk must lie inside the image and the
    // data chunk follow it directly; the data chunk's length is cut to the bytes present.
    static bool CompressVAG(const void* wave, uint32_t waveSize, uint32_t capacity, void* output,
                            uint32_t& outputSize);
    // VAG image to 16-bit PCM: whole 16-byte blocks from offset 64 until the end block, a block that
    // does not fit, a filter outside 0..4, or a full output; never writes past the capacity. True.
    static bool DecompressVAG(const void* vag, uint32_t vagSize, uint32_t capacity, void* output,
                              uint32_t& outputSize);

    // --- Plug-in audio backends (SNDDevice_Plugins.cpp) ---
    // The game hands over each backend a native plug-in offers, in the plug-in's order.
    // Puts a non-null backend into the first free slot ("Registered audio backend: %s"; with every slot taken
    // "Failed to register audio backend: %s" and the backend is left out); the first one while none is active
    // is selected. Null is skipped.
    void RegisterPluginBackend(PluginBackend* backend);
    // Deactivates the active plug-in backend, then empties every slot.
    void UnregisterAllPluginBackends();
    // Forgets a backend (deactivating it when it is the active one).
    void UnregisterPluginBackend(PluginBackend* backend);
    // Null or "": no active plug-in backend. Otherwise the active one is deactivated and the slots whose
    // backend has that name are activated in order until one answers true; false when none did.
    bool SelectPluginBackend(const char* name);
    uint32_t GetPluginBackendCount() const;
    // The name of the backend in the slot; "" for an empty slot or an index past the last.
    const char* GetPluginBackendName(uint32_t index) const;
    PluginBackend* GetActivePluginBackend() const { return m_activePluginBackend; }

    // --- Test seam ---
    // Replaces the backend before initialization (null: none); the selection index is left as it is.
    void SetBackendForTests(AudioBackend* backend) { m_backend = backend; }
    AudioBackend* GetBackend() const { return m_backend; }

private:
    // Enabled, not suspended and a backend set.
    bool IsReady() const { return m_enabled && !m_suspended && m_backend != nullptr; }
    // The slot of a current id while ready; -1 otherwise.
    int32_t CurrentSlot(int32_t id) const;
    // A new id for the slot the backend answered; -1 for a negative slot.
    int32_t IssueId(int32_t slot);
    void FreeAllIds();
    // The samples the backend captured since the last frame: recorded while recording, then analysed (an
    // answer of no samples sets the activity level to 0).
    void CollectCapturedSamples();
    // Unregisters, closes and frees the voice stream.
    void DestroyVoiceStream();
    // Stops the converter thread and frees it.
    void DestroyConverterThread();
    // Appends to a buffer that grows for a whole recording: its storage at least doubles, so that a long
    // recording is not copied again at every append.
    static bool AppendGrowing(Buffer& buffer, uint32_t byteCount, const void* data);

    Capabilities m_capabilities;
    int32_t m_selectedBackend;
    bool m_enabled;
    bool m_hasOpenFailed;      // an Initialize found no device
    bool m_isSilenceReported;  // the user was told that the game runs without sound
    bool m_suspended;
    bool m_recording;
    bool m_spatialization;
    bool m_muted;
    float m_masterGain;
    float m_musicGain;
    float m_soundGain;
    int32_t m_channelIds[kChannelCount];
    uint32_t m_channelSerial;
    uint32_t m_microphoneRate;
    float m_activityLevel;
    uint32_t m_spectrumBandCount;
    float m_recordingQuality;
    float m_spectrumLevels[kMaxSpectrumBands];
    String m_recordingName;
    SNDVoiceStream* m_voiceStream;
    Mutex m_captureMutex;
    Buffer m_captureBuffer;
    Buffer m_encodedOutput;
    FFTransform* m_analyser;
    FFTransform::SampleBlock* m_analyserInput;
    Mutex m_streamMutex;
    AudioBackend* m_backend;
    PluginBackend* m_activePluginBackend;
    PluginBackend* m_pluginBackends[kPluginBackendSlotCount];
    SNDConverterThread* m_converter = nullptr;
};

}  // namespace EngineCore
}  // namespace Nalvora
