// A sound bank: the sounds one object or one user's HUD plays, each under its sound number (ascending), read
// from and written to the bank file (the sounds by resource name, loaded through the resource factory and so
// shared with every other user). Numbers need not be contiguous: the sound count, the bound every user checks
// first, is one more than the largest number held.
//
// Sound numbers are below kSoundNumberLimit: users keep one record per number up to the count, so a larger
// number (from a file or a caller) would make them grow tables to that size; SetSound refuses it and Load
// skips it with a warning.
//
// Memory contract: made with Memory::New<SoundBank> under kMemoryTagSounds
// (Create); the last Release destroys it. The table grows by the Array rule under kMemoryTagSounds and is
// freed by RemoveAllSounds, Load and the destructor; each entry holds one reference to its sound. Main
// thread only.
#pragma once

#include <cstdint>

#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/LowLevel/Core/Text/HashTable.h"

namespace Nalvora {
namespace EngineCore {

class SNDSound;

class SoundBank : public Resource {
public:
    typedef IntegerHashTable<SNDSound*, kMemoryTagSounds> SoundTable;

    // The bank file's version: 2 stores each entry's number before its name.
    static constexpr uint8_t kFileVersion = 2;
    // Numbers from here up are refused.
    static constexpr uint32_t kSoundNumberLimit = 65536;

    // The resource factory's creator for kind 18: "Not enough memory to allocate sound bank" when the heap
    // refuses.
    static bool Create(Resource** out);

    // Kind 18, saveable, empty.
    SoundBank();
    // Releases every sound.
    ~SoundBank() override;
    uint32_t Release() override { return ReleaseObject(this, kMemoryTagSounds); }

    // --- Sounds ---
    // 1 + the largest number held; 0 when empty.
    uint32_t GetSoundCount() const { return m_soundCount; }
    // The sound under the number, or null; no reference added.
    SNDSound* GetSound(uint32_t number) const;
    const SoundTable& GetSounds() const { return m_sounds; }
    // Stores the sound under the number (retained), replacing (and releasing) the one there; a null sound
    // removes the entry. False only for a number at or above kSoundNumberLimit (nothing changes).
    bool SetSound(uint32_t number, SNDSound* sound);
    // Releases every sound; count 0.
    void RemoveAllSounds();

    // --- Resource operations ---
    // Adds a sound reference per distinct sound (filter kResourceTypeSound or kResourceTypeAll; with
    // modifiedOnly only modified sounds); true when something was added.
    bool CollectDependencies(uint32_t typeFilter, ResourceRefArray& list, bool modifiedOnly, bool passOn) override;
    // Replaces the sounds with the file's: each name prefixed with the current load folder and got from the
    // resource factory (which refuses unsafe names); files of version 0 and 1 number their entries in order.
    // An empty name, a sound that cannot be loaded and a number at or above kSoundNumberLimit (warned about)
    // leave the number empty. False, with an empty bank, when the file cannot be opened or names more entries
    // than its bytes can hold.
    bool Load() override;
    bool LoadAndNotify() override;
    // Writes the header (version 2), the count, and each entry's number and sound resource name.
    bool Save(const String& targetPath) override;

private:
    void UpdateSoundCount();

    SoundTable m_sounds;
    uint32_t m_soundCount = 0;
};

}  // namespace EngineCore
}  // namespace Nalvora
