// The built-in audio backend over OpenAL and freealut: sample buffers played on a pool of up to 64 sources,
// Ogg Vorbis music, movie sound and PCM voice streamed through 16 stream slots that own the first 16
// sources, and the microphone through a capture source.
//
// One static object (GetInstance) with one static state record. Sounds use sources 16 and up; when none is
// free, the oldest non-looping sound of a priority not above the new one is stolen. A stream owns 64 OpenAL
// buffers of up to 16384 bytes of PCM; Update refills at most 2 of them per stream per frame from a stack
// block, so a frame decodes at most 32 KiB per stream and allocates nothing. Stream records are allocated
// with kMemoryTagSounds when a stream opens and freed when it closes; the capture buffer grows to the
// largest capture read and keeps its storage.
//
// Threads: see SNDDevice::AudioBackend (the device serialises the stream operations under its stream
// mutex). A PCM source is read under its own mutex, a movie's samples under its audio sample lock.
#pragma once

#include <cstdint>

#include "EngineCore/LowLevel/Sound/SNDDevice.h"

namespace Nalvora {
namespace EngineCore {

class SNDCaptureSource;

class AudioBackend_OpenAL : public SNDDevice::AudioBackend {
public:
    static constexpr uint32_t kMaxSourceCount = 64;
    static constexpr uint32_t kStreamSlotCount = 16;
    static constexpr uint32_t kStreamBufferCount = 64;
    static constexpr uint32_t kStreamBufferBytes = 16384;
    static constexpr uint32_t kRefillsPerUpdate = 2;
    static constexpr uint32_t kCaptureRingSamples = 16384;

    static AudioBackend_OpenAL& GetInstance();

    const char* GetName() override { return "OpenAL"; }
    bool Init(SNDDevice::Capabilities& capabilities) override;
    bool Shutdown() override;
    void Suspend(bool on) override;
    void Update(const Vector3& position, const Vector3& forward, const Vector3& up) override;
    bool GetCapturedSamples(uint32_t& byteCount, const uint8_t*& data) override;
    void ClearCapturedSamples() override;
    int32_t PlaySound(SNDSound* sound, float gain, bool loop, float priority, float startProgress, bool spatialized,
                      const Vector3* position, const Vector3* velocity, float rolloffFactor,
                      float referenceDistance) override;
    int32_t PlayMusic(SNDMusic* music, float gain, bool loop, float priority, float startProgress) override;
    bool OpenMovieStream(MOVMovie* movie) override;
    void CloseMovieStream(MOVMovie* movie) override;
    bool OpenPCMStream(SNDDevice::PCMSource* source) override;
    void ClosePCMStream(SNDDevice::PCMSource* source) override;
    float GetMovieStreamTime(MOVMovie* movie) override;
    void SetChannelPosition(int32_t channel, const Vector3* position) override;
    void SetChannelVelocity(int32_t channel, const Vector3* velocity) override;
    void SetChannelRolloff(int32_t channel, float factor) override;
    void SetChannelRefDistance(int32_t channel, float distance) override;
    bool IsChannelPlaying(int32_t channel) override;
    bool IsChannelPaused(int32_t channel) override;
    float GetChannelProgress(int32_t channel) override;
    void SetChannelProgress(int32_t channel, float progress) override;
    // Resuming plays only the sources that are paused, so a sound that ended does not start again.
    bool PauseAll(bool pause) override;
    bool PauseChannel(int32_t channel, bool pause) override;
    bool StopAll() override;
    bool StopChannel(int32_t channel) override;
    void SetMasterVolume(float gain) override;
    void SetAllChannelsVolume(float gain) override;
    void SetChannelVolume(int32_t channel, float gain) override;
    // Pitches below 1/32 become 1/32.
    void SetChannelPitch(int32_t channel, float pitch) override;
    void SetChannelLooping(int32_t channel, bool loop) override;
    // Raw PCM (refused, AL_INVALID_ENUM, in a channel count no 16-bit OpenAL format holds), or a file image: a
    // WAVE image freealut cannot read as it is (a 24-bit, 32-bit or float one, the extensible format, more than
    // 2 channels, sizes left unknown by a streaming writer, the RF64 form) is converted to 16-bit PCM here;
    // freealut decodes the others. A failure logs "SND Driver Error : ..." (after "MP3 files not supported
    // anymore. Use OGG Vorbis instead." for data starting with 0xFF).
    bool CreateSampleBuffer(uint32_t& handle, const void* data, uint32_t size, bool isRawPCM, uint32_t channelCount,
                            uint32_t rate) override;
    void DestroySampleBuffer(uint32_t handle) override;
    float GetSampleDuration(uint32_t handle) override;
    // False unless the data begins with "OggS"; the handle is the stream slot + 1.
    bool OpenMusicStream(uint32_t& handle, const void* data, uint32_t size) override;
    void CloseMusicStream(uint32_t handle) override;
    float GetMusicDuration(uint32_t handle) override;
    float GetMusicPosition(uint32_t handle) override;
    // A refused rate falls back to 44100, 22050, 11025, 8000 and 5000 Hz in turn.
    bool EnableCapture(bool on, uint32_t* rate) override;
    // No reverb on this backend: false, and no effect.
    bool SetReverbPreset(int32_t preset) override;
    void SetReverbLevel(float level) override;

    // --- WAVE images ---
    // Sample encodings of a WAVE image (the extensible format's sub-format resolved).
    enum WaveEncoding : uint32_t {
        kWaveEncodingPCM = 1,    // integer: 8-bit unsigned, 16-, 24- or 32-bit signed
        kWaveEncodingFloat = 3,  // 32- or 64-bit IEEE float
        kWaveEncodingMuLaw = 7,  // 8-bit, decoded by freealut
    };
    // What a WAVE image holds, read with every chunk walked by its size inside the image.
    struct WaveImage {
        uint32_t encoding = 0;
        uint32_t channelCount = 0;
        uint32_t rate = 0;
        uint32_t bitsPerSample = 0;
        const uint8_t* samples = nullptr;  // the data chunk's payload, inside the image
        uint32_t frameCount = 0;           // whole frames of the payload; a size of 0 or 0xFFFFFFFF (left
                                           // unknown by a streaming writer) runs to the end of the image
        bool isPlain = false;              // freealut reads it as it is: 8- or 16-bit PCM or mu-law in 1 or 2
                                           // channels in the basic format chunk, the data chunk's size given
    };
    // Reads a WAVE image ("RIFF", or "RF64" whose data size of 0xFFFFFFFF stands for the 64-bit one of its
    // "ds64" chunk); 0 (with `wave` filled) when it is one that plays, else the ALUT error that refuses it
    // (0xFFFFFFFF when the image is no WAVE image at all). Reads nothing beyond `size` bytes.
    static uint32_t ReadWaveImage(const uint8_t* data, uint32_t size, WaveImage& wave);
    // The samples of a PCM or float WAVE image as interleaved 16-bit PCM (frame count x channel count values):
    // 8-bit centred, 24- and 32-bit cut to their top 16 bits, floats scaled by 32768, rounded and clamped.
    static void ConvertWaveSamples(const WaveImage& wave, int16_t* out);

    // --- Queries and test seams ---
    // Sources generated by Init (0 before and after a session).
    uint32_t GetSourceCount() const;
    // The OpenAL name of a channel's source; 0 for a channel that has none.
    uint32_t GetSourceName(int32_t channel) const;
    // Where capture reads from; null restores the OpenAL capture device. Set while capture is off.
    void SetCaptureSource(SNDCaptureSource* source);

private:
    AudioBackend_OpenAL() = default;
};

}  // namespace EngineCore
}  // namespace Nalvora
