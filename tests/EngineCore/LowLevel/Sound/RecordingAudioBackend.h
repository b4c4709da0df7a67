// An audio backend for tests: it plays nothing, keeps a small channel table (music or sound, gain, pause,
// progress, looping) and records what the sound device handed it, so device and scene-music tests can see
// the slots, gains, positions and listener that reached a backend; it answers the captured samples a test
// gives it.
#pragma once

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "EngineCore/LowLevel/Sound/SNDDevice.h"

namespace SoundTestSupport {

using Nalvora::EngineCore::MOVMovie;
using Nalvora::EngineCore::SNDDevice;
using Nalvora::EngineCore::SNDMusic;
using Nalvora::EngineCore::SNDSound;
using Nalvora::EngineCore::Vector3;

// Keeps the device's calls as plain public state that a test sets up beforehand and inspects
// afterwards. PlaySound and PlayMusic both go through Start, which takes a slot from TakeSlot and
// fills its entry in the channel table; the channel setters and queries then work on that entry by
// index. Time does not pass here: progress moves only when it is set, so a channel keeps playing
// until it is stopped or overwritten. PCM streams are tracked apart from the table, under their
// own mutex, while the remaining state has no lock.
class RecordingAudioBackend : public SNDDevice::AudioBackend {
public:
    static constexpr int32_t kSlotCount = 64;

    // A default-constructed Channel is a free slot, so stopping a channel is an assignment of
    // Channel(). That drops the music and sound pointers without deleting what they point to.
    struct Channel {
        bool isPlaying = false;
        bool isPaused = false;
        bool isLooping = false;
        float gain = 0.0f;
        float progress = 0.0f;
        float pitch = 1.0f;
        SNDMusic* music = nullptr;
        SNDSound* sound = nullptr;
    };

    // --- What the test sets ---
    bool initResult = true;
    // Copied into the capabilities by Init, so it has to be set before the device initializes.
    // PlayMusic does not enforce it.
    uint32_t maxMusicStreams = 2;
    bool isSuspendSupported = false;
    // A slot PlaySound and PlayMusic answer instead of the first free one (-1: the first free one).
    int32_t forcedSlot = -1;
    // While capturing, each frame answers the captured bytes (none once cleared).
    bool capturing = false;
    std::vector<uint8_t> captured;

    // --- What the backend saw ---
    std::vector<std::string> calls;     // operation names in order
    std::vector<float> masterVolumes;   // every SetMasterVolume
    // The lastPlay fields are written by PlaySound alone; PlayMusic leaves them as they were.
    bool lastPlayHadPosition = false;
    bool lastPlayHadVelocity = false;
    bool lastPlaySpatialized = false;
    float lastPlayGain = 0.0f;
    // The negative start value tells "no sound played yet" from a real 0, as it does for the start
    // progress below.
    float lastPlayRolloff = -1.0f;
    float lastPlayStartProgress = -1.0f;
    Vector3 lastVelocity;
    uint32_t lastSampleBytes = 0;
    bool lastSampleRaw = false;
    float reverbLevel = 0.0f;
    // One shared count for the position, velocity, rolloff and reference distance setters.
    int positionCalls = 0;
    Vector3 listenerPosition;
    Vector3 listenerForward;
    Vector3 listenerUp;
    uint32_t updateCount = 0;
    Channel channels[kSlotCount];

    // Matches whole entries, argument included: "Suspend(on)" is counted, while plain "Suspend"
    // finds none. Plays and single-channel stops are not logged, so they count 0.
    uint32_t CountCalls(const std::string& name) const {
        uint32_t count = 0;
        for (const std::string& call : calls) count += call == name ? 1 : 0;
        return count;
    }
    // Paused channels are included, since pausing leaves isPlaying set.
    uint32_t PlayingCount() const {
        uint32_t count = 0;
        for (const Channel& channel : channels) count += channel.isPlaying ? 1 : 0;
        return count;
    }

    const char* GetName() override { return "Recording"; }
    // The capabilities are filled in even when initResult makes the call fail.
    bool Init(SNDDevice::Capabilities& capabilities) override {
        calls.push_back("Init");
        capabilities.maxMusicStreams = maxMusicStreams;
        capabilities.isSuspendSupported = isSuspendSupported;
        capabilities.isCaptureSupported = true;
        capabilities.isMusicFromMemory = true;
        return initResult;
    }
    bool Shutdown() override {
        calls.push_back("Shutdown");
        return true;
    }
    void Suspend(bool on) override { calls.push_back(on ? "Suspend(on)" : "Suspend(off)"); }
    void Update(const Vector3& position, const Vector3& forward, const Vector3& up) override {
        listenerPosition = position;
        listenerForward = forward;
        listenerUp = up;
        ++updateCount;
    }
    // Returns false with both outputs untouched while not capturing, and true with 0 bytes and a
    // null pointer once the samples are cleared. Otherwise data points into the captured vector,
    // so changing that vector can invalidate it, and the same bytes come back on each call until
    // they are cleared.
    bool GetCapturedSamples(uint32_t& byteCount, const uint8_t*& data) override {
        if (!capturing) return false;
        byteCount = static_cast<uint32_t>(captured.size());
        data = captured.empty() ? nullptr : captured.data();
        return true;
    }
    void ClearCapturedSamples() override { captured.clear(); }
    int32_t PlaySound(SNDSound* sound, float gain, bool loop, float, float startProgress, bool spatialized,
                      const Vector3* position, const Vector3* velocity, float rolloff, float) override {
        // Recorded before a slot is sought, so the arguments are kept even when the table is full.
        lastPlaySpatialized = spatialized;
        lastPlayRolloff = rolloff;
        lastPlayStartProgress = startProgress;
        lastPlayHadPosition = position != nullptr;
        lastPlayHadVelocity = velocity != nullptr;
        lastPlayGain = gain;
        const int32_t slot = Start(gain, loop, startProgress);
        // Start may answer -1 or a forced slot beyond the table. With forcedSlot = 100 the caller
        // gets 100 and no channel is touched.
        if (slot >= 0 && slot < kSlotCount) channels[slot].sound = sound;
        return slot;
    }
    int32_t PlayMusic(SNDMusic* music, float gain, bool loop, float, float startProgress) override {
        // Tiny or negative starts become exactly 0: 5e-7 is stored as 0, 0.25 stays 0.25.
        // PlaySound stores its value unchanged.
        const int32_t slot = Start(gain, loop, startProgress > 1e-6f ? startProgress : 0.0f);
        if (slot >= 0 && slot < kSlotCount) channels[slot].music = music;
        return slot;
    }
    bool OpenMovieStream(MOVMovie*) override { return true; }
    void CloseMovieStream(MOVMovie*) override {}
    bool OpenPCMStream(SNDDevice::PCMSource* source) override {
        std::lock_guard<std::mutex> lock(pcmMutex);
        // Compares against the streams open now, not the total ever opened, so a close makes room
        // again. A limit of 0 refuses every open, and refused opens are not counted.
        if (openPCMStreams.size() >= pcmStreamLimit) return false;
        openPCMStreams.push_back(source);
        ++pcmOpens;
        return true;
    }
    void ClosePCMStream(SNDDevice::PCMSource* source) override {
        std::lock_guard<std::mutex> lock(pcmMutex);
        for (size_t i = 0; i < openPCMStreams.size(); ++i) {
            if (openPCMStreams[i] == source) {
                openPCMStreams.erase(openPCMStreams.begin() + long(i));
                // Only the first match goes; a source opened twice stays listed until its second
                // close.
                break;
            }
        }
        // Counted even if the source was not in the open list.
        ++pcmCloses;
        // What the source still held when the backend let go of it.
        closedPCMCapacities.push_back({source, source->data.GetCapacity()});
    }
    // PCM streams (any thread): the open ones, every open and close, and the opens allowed at once.
    std::mutex pcmMutex;
    std::vector<SNDDevice::PCMSource*> openPCMStreams;
    std::vector<std::pair<SNDDevice::PCMSource*, uint32_t>> closedPCMCapacities;
    uint32_t pcmOpens = 0;
    uint32_t pcmCloses = 0;
    size_t pcmStreamLimit = 16;
    // The storage the source held when it was last closed (-1: never closed).
    int64_t ClosedPCMCapacity(SNDDevice::PCMSource* source) {
        std::lock_guard<std::mutex> lock(pcmMutex);
        int64_t capacity = -1;
        // Runs to the end without breaking, because entries are appended in order and the latest
        // close has to win.
        for (const auto& closed : closedPCMCapacities) {
            if (closed.first == source) capacity = closed.second;
        }
        return capacity;
    }
    bool IsPCMStreamOpen(SNDDevice::PCMSource* source) {
        // The mutex is not recursive, so a test that already holds pcmMutex must not call this.
        std::lock_guard<std::mutex> lock(pcmMutex);
        for (SNDDevice::PCMSource* open : openPCMStreams) {
            if (open == source) return true;
        }
        return false;
    }
    float GetMovieStreamTime(MOVMovie*) override { return 0.0f; }
    void SetChannelPosition(int32_t, const Vector3*) override { ++positionCalls; }
    void SetChannelVelocity(int32_t, const Vector3* velocity) override {
        ++positionCalls;
        // A null velocity is counted but keeps the last real one.
        if (velocity != nullptr) lastVelocity = *velocity;
    }
    void SetChannelRolloff(int32_t, float) override { ++positionCalls; }
    void SetChannelRefDistance(int32_t, float) override { ++positionCalls; }
    // Channel indices are used directly here and in the methods below, so they must lie in 0 to
    // 63.
    bool IsChannelPlaying(int32_t channel) override { return channels[channel].isPlaying; }
    bool IsChannelPaused(int32_t channel) override { return channels[channel].isPaused; }
    float GetChannelProgress(int32_t channel) override { return channels[channel].progress; }
    void SetChannelProgress(int32_t channel, float progress) override { channels[channel].progress = progress; }
    bool PauseAll(bool pause) override {
        // Idle channels end up unpaused either way, and resuming also releases channels paused one
        // by one through PauseChannel.
        for (Channel& channel : channels) channel.isPaused = channel.isPlaying && pause;
        return true;
    }
    bool PauseChannel(int32_t channel, bool pause) override {
        channels[channel].isPaused = pause;
        return true;
    }
    bool StopAll() override {
        calls.push_back("StopAll");
        for (Channel& channel : channels) channel = Channel();
        return true;
    }
    bool StopChannel(int32_t channel) override {
        channels[channel] = Channel();
        return true;
    }
    void SetMasterVolume(float gain) override { masterVolumes.push_back(gain); }
    void SetAllChannelsVolume(float gain) override {
        // Idle slots get the gain too, but Start replaces it on the next play.
        for (Channel& channel : channels) channel.gain = gain;
    }
    void SetChannelVolume(int32_t channel, float gain) override { channels[channel].gain = gain; }
    void SetChannelPitch(int32_t channel, float pitch) override { channels[channel].pitch = pitch; }
    void SetChannelLooping(int32_t channel, bool loop) override { channels[channel].isLooping = loop; }
    bool CreateSampleBuffer(uint32_t& handle, const void*, uint32_t size, bool isRawPCM, uint32_t, uint32_t) override {
        lastSampleBytes = size;
        lastSampleRaw = isRawPCM;
        // Every buffer gets the same handle, so handles cannot tell samples apart.
        handle = 1;
        return true;
    }
    void DestroySampleBuffer(uint32_t) override {}
    float GetSampleDuration(uint32_t) override { return 0.0f; }
    bool OpenMusicStream(uint32_t& handle, const void*, uint32_t) override {
        handle = 1;
        return true;
    }
    void CloseMusicStream(uint32_t) override {}
    float GetMusicDuration(uint32_t) override { return 0.0f; }
    float GetMusicPosition(uint32_t) override { return 0.0f; }
    bool EnableCapture(bool on, uint32_t*) override {
        // Logs the switch only; whether samples are delivered depends on the capturing flag.
        calls.push_back(on ? "EnableCapture(on)" : "EnableCapture(off)");
        return true;
    }
    bool SetReverbPreset(int32_t preset) override {
        calls.push_back("SetReverbPreset(" + std::to_string(preset) + ")");
        // Only preset 0 is accepted. Preset 3 is logged as "SetReverbPreset(3)" and answered with
        // false.
        return preset == 0;
    }
    void SetReverbLevel(float level) override { reverbLevel = level; }

private:
    // A playing channel on the next slot; a slot outside the table is answered but not kept.
    int32_t Start(float gain, bool loop, float progress) {
        const int32_t slot = TakeSlot();
        if (slot < 0 || slot >= kSlotCount) return slot;
        // Wipes the previous occupant first, so its pause flag, pitch and music or sound pointer
        // do not leak into the new play.
        channels[slot] = Channel();
        channels[slot].isPlaying = true;
        channels[slot].isLooping = loop;
        channels[slot].gain = gain;
        channels[slot].progress = progress;
        return slot;
    }
    int32_t TakeSlot() {
        // Returned without checking whether the slot is busy, so repeated plays overwrite the same
        // channel.
        if (forcedSlot >= 0) return forcedSlot;
        for (int32_t slot = 0; slot < kSlotCount; ++slot) {
            if (!channels[slot].isPlaying) return slot;
        }
        // All 64 slots are playing; PlaySound and PlayMusic pass this -1 on to their caller.
        return -1;
    }
};

}  // namespace SoundTestSupport
