// The sound controller: channel records by sound number, spatialization and Doppler, suspension, and its
// section of the object record.
#include "EngineCore/HighLevel/Sound/SoundController.h"

#include <algorithm>
#include <cmath>

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Sound/SoundBank.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Files/File.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"
#include "EngineCore/LowLevel/Sound/SNDSound.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Plays the sounds of a bank on behalf of an owner object, with one record per sound number that
// ties the number to a device channel, or to -1 when it has none. The methods that take a number
// find its record and then act on the device; for a suspended record they work on stored values,
// from which ResumeSuspended starts the sound again. Update has to run regularly: it frees the
// records of ended channels, without which a sound could not be started again, and it derives the
// Doppler velocity from the owner's movement. Positions travel separately, through
// UpdateChannelPositions.
constexpr float kSmallestMove2 = 1e-6f;
constexpr float kSmallestTime = 1e-6f;
constexpr float kVelocityTolerance = 1e-6f;

// May be null, so each caller tests it before use.
SNDDevice* GetDevice() { return Kernel::GetInstance()->GetSoundDevice(); }

}  // namespace

SoundController::~SoundController() {
    if (m_soundBank != nullptr) m_soundBank->Release();
    m_soundBank = nullptr;
    m_channels.Clear();
}

// --- Records ---

SoundController::Channel* SoundController::TakeRecord(uint32_t n) {
    // The bank's count limits how far the loop below can grow the array, whatever number a caller
    // passes.
    if (m_soundBank == nullptr || n >= m_soundBank->GetSoundCount()) return nullptr;
    // Records are indexed by sound number, so the gaps are filled too: with 2 records, asking for
    // number 5 adds four and leaves 6.
    while (m_channels.GetCount() <= n) {
        if (m_channels.Add(Channel()) == Array<Channel>::kInvalidIndex) return nullptr;
    }
    // Points into the array, which a later call may grow, so callers use it at once and do not
    // keep it.
    return &m_channels[n];
}

// The read-only lookup never adds records. A number without one gives null, which the queries
// report as silent: progress 0, not playing, not paused.
const SoundController::Channel* SoundController::FindRecord(uint32_t n) const {
    if (m_soundBank == nullptr || n >= m_channels.GetCount()) return nullptr;
    return &m_channels[n];
}

Vector3 SoundController::GetOwnerPosition() const {
    return m_owner != nullptr ? m_owner->GetTransform().GetTranslation(kGlobalSpace) : Vector3();
}

bool SoundController::CanUpdateChannels(const SNDDevice* device) const {
    return device != nullptr && !m_channels.IsEmpty() && !device->IsSuspended();
}

// Returns the device's channel id, or -1 when there is no device or no sound. It does not change
// the record; storing the id is left to the caller.
int32_t SoundController::StartChannel(SNDSound* sound, const Channel& record, float startProgress) {
    SNDDevice* device = GetDevice();
    if (device == nullptr || sound == nullptr) return -1;
    if (IsSpatialized()) {
        // Position and velocity are passed at the start, so a new channel does not have to wait
        // for the next update to be placed.
        const Vector3 position = GetOwnerPosition();
        return device->PlaySound(sound, record.volume, record.loop != 0, record.priority, startProgress, true,
                                 &position, &m_velocity, m_rolloffFactor, m_referenceDistance);
    }
    // Still flagged as the controller's own channel; without a position and rolloff it plays unattenuated.
    return device->PlaySound(sound, record.volume, record.loop != 0, record.priority, startProgress, true, nullptr,
                             nullptr, 0.0f, 1.0f);
}

// --- Sounds by number ---

void SoundController::PlaySound(uint32_t n, float volume, bool loop, float priority) {
    if (m_soundBank == nullptr) return;
    SNDSound* sound = m_soundBank->GetSound(n);
    if (sound == nullptr) return;
    Channel* record = TakeRecord(n);
    // A suspended sound is not started here; ResumeSuspended will bring it back with its stored
    // settings.
    if (record == nullptr || record->suspended) return;
    SNDDevice* device = GetDevice();
    if (record->channelId != -1) {
        // A sound that plays (or ended since the last update) is left alone; a paused one is taken up again.
        if (device == nullptr || !device->IsSoundPaused(record->channelId)) return;
        device->PauseSound(record->channelId, false);
        device->SetSoundChannelVolume(record->channelId, volume);
        device->SetSoundLooping(record->channelId, loop);
        if (IsSpatialized()) {
            const Vector3 position = GetOwnerPosition();
            // The owner may have moved since the sound was paused.
            device->SetSoundPosition(record->channelId, &position);
        }
        record->paused = 0;
    } else {
        // The new settings go into a copy first. If the device gives no channel, the record keeps
        // its earlier volume, loop and priority.
        Channel start = *record;
        start.volume = volume;
        start.loop = loop ? 1 : 0;
        start.priority = priority;
        record->channelId = StartChannel(sound, start, 0.0f);
        if (record->channelId == -1) return;
    }
    record->volume = volume;
    record->priority = priority;
    record->loop = loop ? 1 : 0;
}

void SoundController::Stop(uint32_t n) {
    Channel* record = TakeRecord(n);
    if (record == nullptr) return;
    if (record->suspended) {
        // Suspend has already stopped the channel and set the id to -1, so clearing the mark is
        // enough to keep ResumeSuspended from starting the sound.
        record->suspended = 0;
    } else if (record->channelId != -1) {
        if (SNDDevice* device = GetDevice()) device->StopSound(record->channelId);
        record->channelId = -1;
    }
}

void SoundController::Pause(uint32_t n) {
    Channel* record = TakeRecord(n);
    if (record == nullptr) return;
    if (record->suspended) {
        record->paused = 1;
    } else if (record->channelId != -1 && !record->paused) {
        // The record's own flag decides, so pausing twice reaches the device once.
        if (SNDDevice* device = GetDevice()) device->PauseSound(record->channelId, true);
        record->paused = 1;
    }
}

void SoundController::Resume(uint32_t n) {
    Channel* record = TakeRecord(n);
    if (record == nullptr) return;
    if (record->suspended) {
        record->paused = 0;
    } else if (record->channelId != -1 && record->paused) {
        // Unlike PlaySound on a paused sound, this leaves volume, looping and position as they
        // were.
        if (SNDDevice* device = GetDevice()) device->PauseSound(record->channelId, false);
        record->paused = 0;
    }
}

void SoundController::SetVolume(uint32_t n, float volume) {
    Channel* record = TakeRecord(n);
    if (record == nullptr) return;
    if (record->suspended) {
        // Takes effect when ResumeSuspended starts the sound with the record's volume. A record
        // that is neither suspended nor on a channel ignores the call, since PlaySound brings its
        // own volume.
        record->volume = volume;
    } else if (record->channelId != -1) {
        record->volume = volume;
        if (SNDDevice* device = GetDevice()) device->SetSoundChannelVolume(record->channelId, volume);
    }
}

void SoundController::SetPitch(uint32_t n, float pitch) {
    Channel* record = TakeRecord(n);
    if (record == nullptr) return;
    if (record->suspended) {
        record->pitch = pitch;
    } else if (record->channelId != -1) {
        record->pitch = pitch;
        if (SNDDevice* device = GetDevice()) device->SetSoundPitch(record->channelId, pitch);
    }
}

void SoundController::SetPlaybackProgress(uint32_t n, float progress) {
    Channel* record = TakeRecord(n);
    if (record == nullptr) return;
    if (record->suspended) {
        // Becomes the starting point for ResumeSuspended. For a live channel the device holds the
        // progress, and the record's copy is refreshed only by Suspend.
        record->progress = progress;
    } else if (record->channelId != -1) {
        if (SNDDevice* device = GetDevice()) device->SetSoundPlaybackProgress(record->channelId, progress);
    }
}

float SoundController::GetPlaybackProgress(uint32_t n) const {
    const Channel* record = FindRecord(n);
    if (record == nullptr) return 0.0f;
    if (record->suspended) return record->progress;
    SNDDevice* device = GetDevice();
    return record->channelId != -1 && device != nullptr ? device->GetSoundPlaybackProgress(record->channelId) : 0.0f;
}

bool SoundController::IsPlaying(uint32_t n) const {
    const Channel* record = FindRecord(n);
    if (record == nullptr) return false;
    // A suspended sound counts as playing, because it is due to start again; IsPaused reports
    // false for it.
    if (record->suspended) return true;
    SNDDevice* device = GetDevice();
    return record->channelId != -1 && device != nullptr && device->IsSoundPlaying(record->channelId);
}

bool SoundController::IsPaused(uint32_t n) const {
    const Channel* record = FindRecord(n);
    if (record == nullptr || record->suspended) return false;
    SNDDevice* device = GetDevice();
    return record->channelId != -1 && device != nullptr && device->IsSoundPaused(record->channelId);
}

bool SoundController::StopAll() {
    SNDDevice* device = GetDevice();
    for (Channel& record : m_channels) {
        if (record.channelId == -1) continue;
        if (device != nullptr) device->StopSound(record.channelId);
        // Puts the whole record back to its defaults, not just the channel id.
        record = Channel();
    }
    m_lastPosition = Vector3();
    m_velocity = Vector3();
    m_timeSinceLastPosition = 0.0f;
    return true;
}

void SoundController::Suspend() {
    SNDDevice* device = GetDevice();
    for (Channel& record : m_channels) {
        // Records without a channel are not marked, so sounds that were silent stay silent after
        // ResumeSuspended. A second Suspend finds no channels and leaves the saved progress alone.
        if (record.channelId == -1) continue;
        if (device != nullptr) {
            // Has to be read before StopSound, while the channel still has a playback position.
            record.progress = device->GetSoundPlaybackProgress(record.channelId);
            device->StopSound(record.channelId);
        }
        record.channelId = -1;
        record.suspended = 1;
    }
}

void SoundController::ResumeSuspended() {
    for (uint32_t i = 0; i < m_channels.GetCount(); ++i) {
        Channel& record = m_channels[i];
        if (!record.suspended) continue;
        // The bank may have changed since Suspend. A missing sound gives null, for which
        // StartChannel returns -1, and the record simply becomes idle.
        SNDSound* sound = m_soundBank != nullptr ? m_soundBank->GetSound(i) : nullptr;
        record.channelId = StartChannel(sound, record, record.progress);
        // Cleared even when the start failed, so the sound is not tried again by a later call.
        record.suspended = 0;
    }
}

void SoundController::UpdateChannelPositions() {
    SNDDevice* device = GetDevice();
    // Sounds that are not spatialized were started without a position, so there is nothing to
    // move.
    if (!IsSpatialized() || !CanUpdateChannels(device)) return;
    const Vector3 position = GetOwnerPosition();
    for (const Channel& record : m_channels) {
        if (record.channelId != -1 && device->IsSoundPlaying(record.channelId)) {
            device->SetSoundPosition(record.channelId, &position);
        }
    }
}

void SoundController::Update(float frameTime) {
    SNDDevice* device = GetDevice();
    if (m_soundBank == nullptr || m_owner == nullptr || device == nullptr || device->IsSuspended()) return;
    for (Channel& record : m_channels) {
        // PlaySound leaves a record with a channel id alone, so an ended sound can be played again
        // only after this reset.
        if (record.channelId >= 0 && !device->IsSoundPlaying(record.channelId)) record.channelId = -1;
    }
    const uint32_t doppler = kSoundFlagSpatialized | kSoundFlagDoppler;
    // Both bits are required: Doppler without spatialization does nothing.
    if ((m_flags & doppler) != doppler) return;
    m_timeSinceLastPosition += frameTime;
    const Vector3 position = GetOwnerPosition();
    const Vector3 move = position - m_lastPosition;
    const float distance2 = move.x * move.x + move.y * move.y + move.z * move.z;
    // The limit is on the squared distance, so it stands for a move of 0.001. Returning here keeps
    // the old position and the elapsed time, so slow movement adds up: at 0.0005 per frame the
    // third frame reaches 0.0015 and passes, and is divided by the time of all three frames.
    if (distance2 <= kSmallestMove2) return;
    // The displacement over the time it took, however many frames that was.
    const float invTime = std::fabs(m_timeSinceLastPosition) >= kSmallestTime ? 1.0f / m_timeSinceLastPosition : 0.0f;
    const Vector3 velocity = move * invTime;
    // At a steady speed nothing is sent. Position and time are both left to accumulate, so the
    // quotient stays right: 1 unit in 0.5 and then 2 units in 1.0 both give 2.
    if (std::fabs(velocity.x - m_velocity.x) < kVelocityTolerance &&
        std::fabs(velocity.y - m_velocity.y) < kVelocityTolerance &&
        std::fabs(velocity.z - m_velocity.z) < kVelocityTolerance) {
        return;
    }
    // Position and time must be restarted together, since the next velocity is the displacement
    // from here over the time from here.
    m_lastPosition = position;
    m_velocity = velocity;
    m_timeSinceLastPosition = 0.0f;
    for (const Channel& record : m_channels) {
        if (record.channelId != -1 && device->IsSoundPlaying(record.channelId)) {
            device->SetSoundVelocity(record.channelId, &m_velocity);
        }
    }
}

// --- Settings ---

void SoundController::SetSoundBank(SoundBank* bank) {
    // Setting the same bank must stop here: the release below could otherwise drop its last
    // reference before AddRef.
    if (bank == m_soundBank) return;
    if (m_soundBank != nullptr) m_soundBank->Release();
    m_soundBank = bank;
    if (m_soundBank != nullptr) m_soundBank->AddRef();
}

void SoundController::SetSpatializationRolloffFactor(float factor) {
    if (std::fabs(factor - m_rolloffFactor) < kSmallestDistanceSetting) return;
    // Stored even when no channel can be updated now; StartChannel passes it to spatialized sounds
    // that start later.
    m_rolloffFactor = std::max(factor, kSmallestDistanceSetting);
    SNDDevice* device = GetDevice();
    if (!IsSpatialized() || !CanUpdateChannels(device)) return;
    for (const Channel& record : m_channels) {
        if (record.channelId != -1 && device->IsSoundPlaying(record.channelId)) {
            device->SetSoundRolloffFactor(record.channelId, m_rolloffFactor);
        }
    }
}

void SoundController::SetSpatializationReferenceDistance(float distance) {
    if (std::fabs(distance - m_referenceDistance) < kSmallestDistanceSetting) return;
    // Kept positive, as the rolloff factor: a distance of 0 or less gives negative gains, which the audio
    // library refuses.
    m_referenceDistance = std::max(distance, kSmallestDistanceSetting);
    SNDDevice* device = GetDevice();
    // Only spatialized channels use the distance, and a suspended device gets no updates. Sounds
    // started later receive the stored value.
    if (!IsSpatialized() || !CanUpdateChannels(device)) return;
    for (const Channel& record : m_channels) {
        if (record.channelId != -1 && device->IsSoundPlaying(record.channelId)) {
            device->SetSoundReferenceDistance(record.channelId, m_referenceDistance);
        }
    }
}

void SoundController::EnableDopplerEffect(bool enable) {
    if (IsDopplerEffectEnabled() == enable) return;
    SetFlag(kSoundFlagDoppler, enable);
    m_lastPosition = Vector3();
    m_velocity = Vector3();
    m_timeSinceLastPosition = 0.0f;
    SNDDevice* device = GetDevice();
    // When the effect is switched on, Update supplies the velocities. When it is switched off,
    // Update no longer sends any, so the playing channels are set to a standstill here or they
    // would keep their last shift.
    if (enable || !CanUpdateChannels(device)) return;
    const Vector3 still;
    for (const Channel& record : m_channels) {
        if (record.channelId != -1 && device->IsSoundPlaying(record.channelId)) {
            device->SetSoundVelocity(record.channelId, &still);
        }
    }
}

// --- Object record ---

bool SoundController::Save(File& file) const {
    if (!file.BeginWriteSection()) return false;
    // Without a bank an empty name is written, so the fields after it keep their places; Load
    // takes an empty name as no bank.
    file.WriteString(m_soundBank != nullptr ? m_soundBank->GetName() : String());
    file.WriteUInt32(m_flags);
    file.WriteFloat(m_referenceDistance);
    file.WriteFloat(m_rolloffFactor);
    file.EndWriteSection();
    return true;
}

bool SoundController::Load(File& file, uint8_t objectRecordVersion) {
    // The old bank goes first, so a record without a usable bank leaves the controller with none.
    SetSoundBank(nullptr);
    if (!file.BeginReadSection()) return false;
    String name;
    file.ReadString(name);
    if (!file.HasReadFailed() && !name.IsEmpty()) {
        String path = Kernel::GetInstance()->GetCurrentLoadFolder();
        path += name;
        // The factory refuses names that would leave the data root, with its own log line.
        ResourceFactory* factory = GetResourceFactory();
        Resource* bank = factory != nullptr ? factory->GetResource(kResourceTypeSoundBank, path) : nullptr;
        if (bank != nullptr) {
            SetSoundBank(static_cast<SoundBank*>(bank));
            // SetSoundBank holds its own reference by now, so the one from the factory is given
            // back.
            bank->Release();
        }
    }
    // Older records end after the bank name; the controller then keeps the settings it has.
    if (objectRecordVersion > kLastRecordVersionWithoutSettings) {
        uint32_t flags = 0;
        float referenceDistance = 1.0f;
        float rolloffFactor = 1.0f;
        file.ReadUInt32(flags).ReadFloat(referenceDistance).ReadFloat(rolloffFactor);
        // The three values are read into locals first, so a section that ends early changes none
        // of the settings.
        if (!file.HasReadFailed()) {
            // Only the two known bits are taken from the file.
            m_flags = flags & (kSoundFlagSpatialized | kSoundFlagDoppler);
            m_referenceDistance = referenceDistance;
            m_rolloffFactor = rolloffFactor;
        }
    }
    file.EndReadSection();
    return true;
}

bool SoundController::CollectDependencies(uint32_t kind, ResourceRefArray& list, bool onlyModified) const {
    if (m_soundBank == nullptr) return false;
    bool appended = false;
    if ((kind == kResourceTypeAll || kind == kResourceTypeSoundBank) &&
        (!onlyModified || m_soundBank->IsModified())) {
        appended = list.AddUnique(ResourceRef(kResourceTypeSoundBank, m_soundBank->GetName()));
    }
    // The bank's call stands before the or, so it runs even when the bank itself was just added.
    // In the other order its sounds would be skipped in that case.
    return m_soundBank->CollectDependencies(kind, list, onlyModified, false) || appended;
}

}  // namespace EngineCore
}  // namespace Nalvora
