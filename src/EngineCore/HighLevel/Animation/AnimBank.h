// An animation bank: the clips one animated object can play, each under its clip index (ascending), read from
// and written to the bank file (the clips by resource name, loaded through the resource factory and so shared
// with every other user).
//
// Memory contract: made with Memory::New<AnimBank> under kMemoryTagAnimations
// (Create); the last Release destroys it. The clip table grows by the Array rule under kMemoryTagAnimations
// and is freed by RemoveAllClips and the destructor; each entry holds one reference to its clip. Main thread
// only.
#pragma once

#include <cstdint>

#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/LowLevel/Core/Text/HashTable.h"

namespace Nalvora {
namespace EngineCore {

class AnimClip;

class AnimBank : public Resource {
public:
    typedef IntegerHashTable<AnimClip*, kMemoryTagAnimations> ClipTable;

    // The bank file's version: 2 stores each entry's clip index before its name.
    static constexpr uint8_t kFileVersion = 2;

    // The resource factory's creator for kind 10: "Not enough memory to allocate anim Bank" when the heap
    // refuses.
    static bool Create(Resource** out);

    AnimBank();
    // Releases every clip.
    ~AnimBank() override;

    uint32_t Release() override { return ReleaseObject(this, kMemoryTagAnimations); }

    // --- Clips ---
    const ClipTable& GetClips() const { return m_clips; }
    uint32_t GetClipCount() const { return m_clips.GetCount(); }
    // The clip under the index, or null; no reference added.
    AnimClip* FindClip(uint32_t key) const;
    // The clip under the smallest index, or null.
    AnimClip* GetFirstClip() const { return m_clips.GetCount() != 0 ? m_clips.GetValueAt(0) : nullptr; }
    // Stores the clip under the key (retained), replacing (and releasing) the one there; a null clip removes
    // the entry. True.
    bool SetClip(uint32_t key, AnimClip* clip);
    void RemoveAllClips();

    // --- Resource operations ---
    // Adds a clip reference per distinct clip (filter kResourceTypeAnimClip or kResourceTypeAll; with
    // modifiedOnly only modified clips); true when something was added.
    bool CollectDependencies(uint32_t typeFilter, ResourceRefArray& list, bool modifiedOnly, bool passOn) override;
    // Replaces the clips with the file's: the count (never more than the bytes left can name), each name
    // prefixed with the current load folder and got from the resource factory, which refuses unsafe names; an
    // empty name or a clip it cannot give is skipped without moving later keys. False when the file cannot be
    // opened.
    bool Load() override;
    bool LoadAndNotify() override;
    // Writes the header (version 2), the count, and each entry's key and clip resource name.
    bool Save(const String& targetPath) override;

private:
    ClipTable m_clips;
};

}  // namespace EngineCore
}  // namespace Nalvora
