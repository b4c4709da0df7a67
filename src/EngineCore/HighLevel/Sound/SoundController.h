// The sound controller of an object: its sound bank and the channels it plays, spatialized at its position.
//
// This version keeps its settings (bank, spatialization, reference distance, rolloff, Doppler) and plays
// nothing. Memory contract: the owning object makes it under kMemoryTagSounds and destroys it; the bank is
// not retained yet. Main thread only.
#pragma once

#include <cstdint>

namespace Nalvora {
namespace EngineCore {

class Object;
class ResourceRefArray;
class SoundBank;

class SoundController {
public:
    // Bits of the flag word.
    static constexpr uint32_t kSoundFlagSpatialized = 0x02;
    static constexpr uint32_t kSoundFlagDoppler = 0x04;

    SoundController() {}
    virtual ~SoundController() {}
    SoundController(const SoundController&) = delete;
    SoundController& operator=(const SoundController&) = delete;

    // The object that owns the controller, set by the owner after construction.
    Object* GetOwner() const { return m_owner; }
    void SetOwner(Object* owner) { m_owner = owner; }

    // --- Playing (nothing plays in this version) ---
    void Update(float /*frameTime*/) {}
    void StopAll() {}
    void Suspend() {}
    void ResumeSuspended() {}
    void UpdateChannelPositions() {}

    // --- Settings ---
    void SetSoundBank(SoundBank* bank) { m_soundBank = bank; }
    SoundBank* GetSoundBank() const { return m_soundBank; }
    void EnableSpatialization(bool enable) { SetFlag(kSoundFlagSpatialized, enable); }
    bool IsSpatialized() const { return (m_flags & kSoundFlagSpatialized) != 0; }
    void SetSpatializationReferenceDistance(float distance) { m_referenceDistance = distance; }
    float GetSpatializationReferenceDistance() const { return m_referenceDistance; }
    void SetSpatializationRolloffFactor(float factor) { m_rolloffFactor = factor; }
    float GetSpatializationRolloffFactor() const { return m_rolloffFactor; }
    void EnableDopplerEffect(bool enable) { SetFlag(kSoundFlagDoppler, enable); }
    bool IsDopplerEffectEnabled() const { return (m_flags & kSoundFlagDoppler) != 0; }

    // Appends the resources the controller uses; true when something was appended.
    bool CollectDependencies(uint32_t /*kind*/, ResourceRefArray& /*list*/, bool /*onlyModified*/) const {
        return false;
    }

private:
    void SetFlag(uint32_t flag, bool on) { m_flags = on ? (m_flags | flag) : (m_flags & ~flag); }

    Object* m_owner = nullptr;
    SoundBank* m_soundBank = nullptr;
    uint32_t m_flags = 0;
    float m_referenceDistance = 1.0f;
    float m_rolloffFactor = 1.0f;
};

}  // namespace EngineCore
}  // namespace Nalvora
