// The sound controller of an object: its sound bank and one record per sound number for the channel on which
// that sound plays on the Kernel's sound device, spatialized at the object's global position with an optional
// Doppler velocity. When the object leaves the active set its sounds stop with their progress saved
// (Suspend) and restart from there when it comes back (ResumeSuspended).
//
// Operations on sound n act only while a bank is held and n is below its sound count (which the bank keeps
// below SoundBank::kSoundNumberLimit), so the record list never grows past that. A list that cannot grow
// leaves the operation undone. Channel ids may be stale; the device recognises them.
//
// Memory contract: the owning object makes it under kMemoryTagSounds and destroys it; the bank is held with
// one reference; the records are an Array under kMemoryTagSounds, freed by the destructor. Main thread only.
#pragma once

#include <cstdint>

#include "EngineCore/LowLevel/Core/Base/Array.h"
#include "EngineCore/LowLevel/Core/Math/MathTypes.h"

namespace Nalvora {
namespace EngineCore {

class File;
class Object;
class ResourceRefArray;
class SNDDevice;
class SNDSound;
class SoundBank;

class SoundController {
public:
    // Bits of the flag word.
    static constexpr uint32_t kSoundFlagSpatialized = 0x02;
    static constexpr uint32_t kSoundFlagDoppler = 0x04;
    // Object records up to this version hold only the bank's name.
    static constexpr uint8_t kLastRecordVersionWithoutSettings = 41;
    // The smallest rolloff factor kept, and the change below which a distance setting is ignored.
    static constexpr float kSmallestDistanceSetting = 1e-6f;

    // One sound number's channel.
    struct Channel {
        int32_t channelId = -1;
        float volume = 1.0f;
        float pitch = 1.0f;
        float priority = 1.0f;
        float progress = 0.0f;
        uint8_t loop = 0;
        uint8_t paused = 0;
        uint8_t suspended = 0;
    };

    SoundController() {}
    // Releases the bank and frees the records; channels still playing are not stopped.
    virtual ~SoundController();
    SoundController(const SoundController&) = delete;
    SoundController& operator=(const SoundController&) = delete;

    // The object that owns the controller, set by the owner after construction.
    Object* GetOwner() const { return m_owner; }
    void SetOwner(Object* owner) { m_owner = owner; }

    // --- Sounds by number ---
    // Starts sound n (or takes a paused one up again with the new volume and loop); a sound that plays
    // already is left alone. Spatialized sounds start at the owner's global position with the controller's
    // velocity and distances; others without position, with rolloff 0.
    void PlaySound(uint32_t n, float volume, bool loop, float priority);
    // On a suspended record: Stop keeps it from restarting; Pause and Resume change only its mark; the
    // setters store their value for the restart (SetPlaybackProgress its start progress).
    void Stop(uint32_t n);
    void Pause(uint32_t n);
    void Resume(uint32_t n);
    void SetVolume(uint32_t n, float volume);
    void SetPitch(uint32_t n, float pitch);
    void SetPlaybackProgress(uint32_t n, float progress);
    // 0 or false for a number without a record; a suspended record plays (its saved progress) and is not
    // paused.
    float GetPlaybackProgress(uint32_t n) const;
    bool IsPlaying(uint32_t n) const;
    bool IsPaused(uint32_t n) const;
    // Stops every channel and resets its record; suspended records stay. True.
    bool StopAll();
    void Suspend();
    // Restarts every suspended record from its saved progress (playing, even when it was paused: its paused
    // mark stays until Resume).
    void ResumeSuspended();
    // Moves the playing channels of a spatialized controller to the owner's global position.
    void UpdateChannelPositions();
    // Forgets ended channels and, with spatialization and Doppler on, gives the playing channels the
    // owner's velocity: the displacement since the last stored position over the time since it was stored.
    void Update(float frameTime);

    // --- Settings ---
    // Holds the bank (a reference; null allowed); the records are left as they are.
    void SetSoundBank(SoundBank* bank);
    SoundBank* GetSoundBank() const { return m_soundBank; }
    void EnableSpatialization(bool enable) { SetFlag(kSoundFlagSpatialized, enable); }
    bool IsSpatialized() const { return (m_flags & kSoundFlagSpatialized) != 0; }
    // Both ignore a change below 1e-6, keep the value at 1e-6 or more and pass it to the playing channels.
    void SetSpatializationReferenceDistance(float distance);
    float GetSpatializationReferenceDistance() const { return m_referenceDistance; }
    void SetSpatializationRolloffFactor(float factor);
    float GetSpatializationRolloffFactor() const { return m_rolloffFactor; }
    // Resets the velocity; switching the effect off gives the playing channels a zero velocity.
    void EnableDopplerEffect(bool enable);
    bool IsDopplerEffectEnabled() const { return (m_flags & kSoundFlagDoppler) != 0; }
    const Vector3& GetVelocity() const { return m_velocity; }
    uint32_t GetChannelCount() const { return m_channels.GetCount(); }
    const Channel& GetChannel(uint32_t n) const { return m_channels[n]; }

    // --- Object record ---
    // One section: the bank's name, then the flags, reference distance and rolloff factor.
    bool Save(File& file) const;
    // Releases the bank, then reads the section; the bank is the factory's, named by the current load folder
    // and the name (none for an empty name or a bank that cannot be had). Records up to version 41 keep the
    // default settings. False only when the section cannot be opened.
    bool Load(File& file, uint8_t objectRecordVersion);

    // Appends the bank (filter kResourceTypeSoundBank or kResourceTypeAll) and what the bank collects; true
    // when something was appended.
    bool CollectDependencies(uint32_t kind, ResourceRefArray& list, bool onlyModified) const;

private:
    void SetFlag(uint32_t flag, bool on) { m_flags = on ? (m_flags | flag) : (m_flags & ~flag); }
    // The record of sound n, the list grown to hold it; null without a bank, for n at or beyond the bank's
    // sound count, and when the list cannot grow.
    Channel* TakeRecord(uint32_t n);
    // The record of sound n when the list holds it and a bank is held; null otherwise.
    const Channel* FindRecord(uint32_t n) const;
    Vector3 GetOwnerPosition() const;
    // Starts the sound at the progress with the spatial arguments the spatialization bit chooses.
    int32_t StartChannel(SNDSound* sound, const Channel& record, float startProgress);
    // Whether the device is ready for the per-channel spatial updates.
    bool CanUpdateChannels(const SNDDevice* device) const;

    Object* m_owner = nullptr;
    SoundBank* m_soundBank = nullptr;
    uint32_t m_flags = 0;
    Array<Channel, kMemoryTagSounds> m_channels;
    float m_referenceDistance = 1.0f;
    float m_rolloffFactor = 1.0f;
    Vector3 m_lastPosition = Vector3(0.0f, 0.0f, 0.0f);
    Vector3 m_velocity = Vector3(0.0f, 0.0f, 0.0f);
    // Seconds since m_lastPosition was stored.
    float m_timeSinceLastPosition = 0.0f;
};

}  // namespace EngineCore
}  // namespace Nalvora
