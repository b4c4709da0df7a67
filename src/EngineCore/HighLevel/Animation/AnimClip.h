// An animation clip: one channel per animated node (the object itself or a joint), each filed under the CRC-32
// of its name, with the key-frame range of all their tracks; read from and written to the clip file.
//
// The process-wide bake switch has clips baked (their keys sampled ahead into frames) when they load, instead
// of interpolated while they play; clips already loaded keep what they have.
//
// Memory contract: made with Memory::New<AnimClip> under kMemoryTagAnimations
// (Create); the last Release destroys it. Each channel is its own kMemoryTagAnimations block held by pointer
// in the channel table (growth by the Array rule), freed with the table by RemoveAllChannels, a reload and the
// destructor. Main thread only.
#pragma once

#include <cstdint>

#include "EngineCore/HighLevel/Animation/AnimChannel.h"
#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/LowLevel/Core/Text/HashTable.h"

namespace Nalvora {
namespace EngineCore {

class AnimClip : public Resource {
public:
    typedef IntegerHashTable<AnimChannel*, kMemoryTagAnimations> ChannelTable;

    // The clip file's version: 2 stores keys instead of names, 3 keys and names, 5 and up keep redundant keys.
    static constexpr uint8_t kFileVersion = 6;

    static void SetBakeAnimations(bool bake) { s_bakeAnimations = bake; }
    static bool GetBakeAnimations() { return s_bakeAnimations; }

    // The resource factory's creator for kind 9: "Not enough memory to allocate anim clip" when the heap
    // refuses.
    static bool Create(Resource** out);
    // The key of a channel name: the CRC-32 of its characters.
    static uint32_t GetChannelKey(const String& name);

    AnimClip();
    ~AnimClip() override;

    uint32_t Release() override { return ReleaseObject(this, kMemoryTagAnimations); }

    // --- Channels (read each frame by the controllers) ---
    const ChannelTable& GetChannels() const { return m_channels; }
    uint32_t GetChannelCount() const { return m_channels.GetCount(); }
    // The channel filed under the key, or null.
    AnimChannel* FindChannel(uint32_t key) const;
    uint32_t GetFirstKeyFrame() const { return m_firstKeyFrame; }
    uint32_t GetLastKeyFrame() const { return m_lastKeyFrame; }

    // --- Editing ---
    // Adds an empty channel named name under its key (or the key given); false, nothing changed, when the key
    // is taken or memory runs out.
    bool AddChannel(const String& name);
    bool AddChannel(uint32_t key, const String& name);
    // Files a copy of the channel at index under the new name's key and removes the old one; false for an
    // index past the end or a taken key.
    bool RenameChannel(uint32_t index, const String& name);
    void RemoveAllChannels();
    // Recomputes the key-frame range from the tracks (0 and 0 without keys); true.
    bool UpdateKeyFrameRange();
    void BakeChannels();
    void RemoveBakedTracks();
    bool ScaleTranslations(float factor);
    bool RemoveRedundantKeys();

    // --- Resource operations ---
    // The base size plus the key bytes of every channel's tracks (baked tracks not counted).
    uint32_t GetMemorySize() const override;
    // Replaces the channels with the file's (count bounded by the bytes left); then the key range, the clean-up
    // of files before version 5 and, with the bake switch on, the bake. False when the file cannot be opened or
    // holds two entries of one key (the channels read before stay).
    bool Load() override;
    bool LoadAndNotify() override;
    // Writes the header (version 6) and every channel with its key and name, baked tracks left out.
    bool Save(const String& targetPath) override;

private:
    // Adds an empty channel under the key; null when the key is taken or memory runs out.
    AnimChannel* InsertChannel(uint32_t key, uint32_t& index);
    static void DestroyChannel(AnimChannel* channel);

    static inline bool s_bakeAnimations = true;

    ChannelTable m_channels;
    uint32_t m_firstKeyFrame;
    uint32_t m_lastKeyFrame;
};

}  // namespace EngineCore
}  // namespace Nalvora
