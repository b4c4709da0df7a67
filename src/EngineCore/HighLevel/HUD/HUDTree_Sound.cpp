// The HUD's sounds: the sound bank of the tree, one channel record per sound number, and the volume fades that
// the tree's update advances.
#include <cmath>

#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/HighLevel/Sound/SoundBank.h"
#include "EngineCore/Kernel/KernelServices.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"

namespace Nalvora {
namespace EngineCore {

namespace {

constexpr float kSmallestFadeTime = 1e-6f;
constexpr float kHUDSoundPriority = 0.5f;

SNDDevice* GetDevice() { return KernelServices::GetSoundDevice(); }

// Zero, negative and NaN times all mean "at once". Every division by a fade time in this file is
// made after this test has passed, so it never divides by zero.
bool IsFade(float fadeTime) { return fadeTime >= kSmallestFadeTime; }

}  // namespace

// Gives the record of a sound number, adding records up to it when needed: number 5 with two
// records present adds four. It returns null without a bank, for a number outside the bank or when
// the array cannot grow. The pointer goes into the array, so do not keep it across a call that may
// add or remove records.
HUDTree::SoundChannel* HUDTree::TakeSoundChannel(int32_t number) {
    if (m_soundBank == nullptr || number < 0 || static_cast<uint32_t>(number) >= m_soundBank->GetSoundCount()) {
        return nullptr;
    }
    const uint32_t index = static_cast<uint32_t>(number);
    while (m_soundChannels.GetCount() <= index) {
        if (m_soundChannels.Add(SoundChannel()) == Array<SoundChannel>::kInvalidIndex) return nullptr;
    }
    return &m_soundChannels[index];
}

// The read-only counterpart of TakeSoundChannel: it adds no records. A record counts while it has
// a channel, so paused and fading sounds are found too.
const HUDTree::SoundChannel* HUDTree::FindPlayingSoundChannel(int32_t number) const {
    if (m_soundBank == nullptr || number < 0 || static_cast<uint32_t>(number) >= m_soundChannels.GetCount()) {
        return nullptr;
    }
    const SoundChannel& record = m_soundChannels[static_cast<uint32_t>(number)];
    return record.channel >= 0 ? &record : nullptr;
}

void HUDTree::SetSoundBank(SoundBank* bank) {
    // Setting the same bank again must do nothing: going on would stop its sounds and could
    // release the last reference before AddRef is reached.
    if (bank == m_soundBank) return;
    if (m_soundBank != nullptr) {
        // Sounds of the old bank are stopped while the tree still holds its reference to it.
        StopAllSounds(0.0f);
        m_soundBank->Release();
    }
    m_soundBank = bank;
    if (m_soundBank != nullptr) m_soundBank->AddRef();
}

void HUDTree::StopAllSounds(float fadeTime) {
    SNDDevice* device = GetDevice();
    // With a suspended device the records are left as they are.
    if (device == nullptr || device->IsSuspended() || m_soundChannels.IsEmpty()) return;
    const bool isFade = IsFade(fadeTime);
    for (SoundChannel& record : m_soundChannels) {
        if (record.channel == -1 || !device->IsSoundPlaying(record.channel)) continue;
        if (record.flags & SoundChannel::kStopAtFadeEnd) continue;
        if (isFade) {
            record.targetVolume = 0.0f;
            record.flags = SoundChannel::kStopAtFadeEnd;
            // The rate is volume per unit of time and negative for a fade out: 0.8 over a time of
            // 2 gives -0.4. UpdateSoundFades applies it and stops the sound at the end.
            record.fadeRate = -record.currentVolume / fadeTime;
        } else {
            record.flags = 0;
            if (device->StopSound(record.channel)) record.channel = -1;
        }
    }
    // Without a fade the records go (their storage stays); with one they stay until their fades end.
    if (!isFade) m_soundChannels.RemoveAll(false);
}

// Works in one of three ways: a sound without a channel is started, one that plays normally is
// left alone, and one that is paused or fading out is brought back on the channel it has.
void HUDTree::PlaySound(int32_t number, float volume, bool loop, float fadeTime) {
    if (m_soundBank == nullptr || number < 0) return;
    SNDSound* sound = m_soundBank->GetSound(static_cast<uint32_t>(number));
    if (sound == nullptr) return;
    SoundChannel* record = TakeSoundChannel(number);
    SNDDevice* device = GetDevice();
    if (record == nullptr || device == nullptr) return;
    const bool isFade = IsFade(fadeTime);
    if (record->channel == -1) {
        record->flags = 0;
        record->volume = volume;
        record->targetVolume = volume;
        // A fade in starts silent and climbs: volume 0.8 over a time of 2 gives a rate of 0.4. The
        // record's volume field keeps the requested level, which ResumeSound later returns to.
        record->currentVolume = isFade ? 0.0f : volume;
        record->fadeRate = isFade ? volume / fadeTime : 0.0f;
        record->channel = device->PlaySound(sound, record->currentVolume, loop, kHUDSoundPriority, 0.0f, false, nullptr,
                                            nullptr, 0.0f, 1.0f);
        return;
    }
    const bool isPaused = device->IsSoundPaused(record->channel);
    // A sound that plays normally is neither restarted nor changed.
    if (!isPaused && record->flags == 0) return;
    // Clearing the flags cancels a pause or stop that was waiting for the end of a fade.
    record->flags = 0;
    record->volume = volume;
    if (!isFade) {
        record->currentVolume = volume;
        record->targetVolume = volume;
        record->fadeRate = 0.0f;
        device->SetSoundChannelVolume(record->channel, volume);
    } else {
        // A paused sound fades in from silence. One caught while fading out goes on from its
        // present level, so there is no jump: from 0.3 to 0.8 over a time of 1 the rate is 0.5.
        if (isPaused) {
            record->currentVolume = 0.0f;
            device->SetSoundChannelVolume(record->channel, 0.0f);
        }
        record->targetVolume = volume;
        record->fadeRate = (volume - record->currentVolume) / fadeTime;
    }
    // Resumed after the volume is set, so that nothing is heard at the old level.
    device->PauseSound(record->channel, false);
    device->SetSoundLooping(record->channel, loop);
}

void HUDTree::StopSound(int32_t number, float fadeTime) {
    SoundChannel* record = TakeSoundChannel(number);
    SNDDevice* device = GetDevice();
    if (record == nullptr || device == nullptr || record->channel == -1) return;
    // A sound already fading out to a stop is left to finish that fade.
    if (!device->IsSoundPlaying(record->channel) || (record->flags & SoundChannel::kStopAtFadeEnd)) return;
    if (!IsFade(fadeTime)) {
        record->flags = 0;
        // The channel is forgotten only when the device reports that it stopped; otherwise the
        // record still refers to it.
        if (device->StopSound(record->channel)) record->channel = -1;
        return;
    }
    record->targetVolume = 0.0f;
    // Replaces any earlier flag, so a fade that was to end in a pause now ends in a stop.
    record->flags = SoundChannel::kStopAtFadeEnd;
    record->fadeRate = -record->currentVolume / fadeTime;
}

void HUDTree::PauseSound(int32_t number, float fadeTime) {
    SoundChannel* record = TakeSoundChannel(number);
    SNDDevice* device = GetDevice();
    if (record == nullptr || device == nullptr || record->channel == -1) return;
    // A fade towards a pause or a stop has its flag set and is left alone; a fade in has none and
    // can be paused.
    if (!device->IsSoundPlaying(record->channel) || device->IsSoundPaused(record->channel) || record->flags != 0) {
        return;
    }
    if (!IsFade(fadeTime)) {
        record->flags = 0;
        device->PauseSound(record->channel, true);
        return;
    }
    // The record's volume field is not touched here, since ResumeSound needs it to find the level
    // again.
    record->targetVolume = 0.0f;
    record->flags = SoundChannel::kPauseAtFadeEnd;
    record->fadeRate = -record->currentVolume / fadeTime;
}

void HUDTree::ResumeSound(int32_t number, float fadeTime) {
    SoundChannel* record = TakeSoundChannel(number);
    SNDDevice* device = GetDevice();
    if (record == nullptr || device == nullptr || record->channel == -1) return;
    const bool isPaused = device->IsSoundPaused(record->channel);
    // A set flag means a fade out under way, so this also rescues a sound that was about to be
    // stopped. One playing normally needs nothing.
    if (!isPaused && record->flags == 0) return;
    record->flags = 0;
    if (!IsFade(fadeTime)) {
        record->fadeRate = 0.0f;
        record->currentVolume = record->volume;
        record->targetVolume = record->volume;
        device->SetSoundChannelVolume(record->channel, record->volume);
    } else {
        if (isPaused) {
            // As in PlaySound, a paused sound rises from silence, while one still fading out turns
            // around at its present level.
            record->currentVolume = 0.0f;
            device->SetSoundChannelVolume(record->channel, 0.0f);
        }
        record->targetVolume = record->volume;
        record->fadeRate = (record->volume - record->currentVolume) / fadeTime;
    }
    device->PauseSound(record->channel, false);
}

void HUDTree::SetSoundVolume(int32_t number, float volume, float /*fadeTime*/) {
    SoundChannel* record = TakeSoundChannel(number);
    SNDDevice* device = GetDevice();
    if (record == nullptr || device == nullptr || record->channel == -1) return;
    record->volume = volume;
    record->currentVolume = volume;
    device->SetSoundChannelVolume(record->channel, volume);
}

// True for a paused sound as well, since it still has its channel; ask IsSoundPaused to tell the
// two apart.
bool HUDTree::IsSoundPlaying(int32_t number) const { return FindPlayingSoundChannel(number) != nullptr; }

bool HUDTree::IsSoundPaused(int32_t number) const {
    const SoundChannel* record = FindPlayingSoundChannel(number);
    SNDDevice* device = GetDevice();
    return record != nullptr && device != nullptr && device->IsSoundPaused(record->channel);
}

float HUDTree::GetSoundPlaybackProgress(int32_t number) const {
    const SoundChannel* record = FindPlayingSoundChannel(number);
    SNDDevice* device = GetDevice();
    return record != nullptr && device != nullptr ? device->GetSoundPlaybackProgress(record->channel) : 0.0f;
}

void HUDTree::UpdateSoundFades(float frameTime) {
    SNDDevice* device = GetDevice();
    if (m_soundBank == nullptr || m_soundChannels.IsEmpty() || device == nullptr || device->IsSuspended()) return;
    for (SoundChannel& record : m_soundChannels) {
        // A sound that has ended gives up its channel number here. PlaySound starts a sound afresh
        // only when the record holds -1.
        if (record.channel >= 0 && !device->IsSoundPlaying(record.channel)) {
            record.channel = -1;
            continue;
        }
        if (!(std::fabs(record.fadeRate) > 0.0f)) continue;
        const float step = record.fadeRate * frameTime;
        // The step that would reach or pass the target lands exactly on it: at 0.75 with a target
        // of 0.8, a step of 0.1 ends at 0.8 and not 0.85.
        if (std::fabs(step) >= std::fabs(record.targetVolume - record.currentVolume)) {
            record.currentVolume = record.targetVolume;
            record.fadeRate = 0.0f;
            device->SetSoundChannelVolume(record.channel, record.targetVolume);
            // What the fade was for happens now. A pause keeps the channel so that the sound can
            // be resumed; a stop gives it up.
            if (record.flags & SoundChannel::kPauseAtFadeEnd) {
                device->PauseSound(record.channel, true);
            } else if (record.flags & SoundChannel::kStopAtFadeEnd) {
                device->StopSound(record.channel);
                record.channel = -1;
            }
            // With the flags back at 0 the sound counts as settled, and from here on the device
            // alone tells whether it is paused.
            record.flags = 0;
        } else {
            record.currentVolume += step;
            device->SetSoundChannelVolume(record.channel, record.currentVolume);
        }
    }
}

}  // namespace EngineCore
}  // namespace Nalvora
