// An animated texture: an ordered list of frame textures played in a loop over a duration, read from and written
// to its clip file (the frames by name, loaded through the resource factory and so shared with every other user).
//
// Memory contract: made with Memory::New<GFXTextureClip> under kMemoryTagTextures
// (Create); the last Release destroys it. The frame array grows by the Array rule under kMemoryTagTextures and is
// freed by the destructor; each entry holds one reference to its texture. Main thread only.
#pragma once

#include <cstdint>

#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/LowLevel/Core/Base/Array.h"

namespace Nalvora {
namespace EngineCore {

class GFXTexture;

class GFXTextureClip : public Resource {
public:
    // The clip file's version: 2 adds the duration after the frame names.
    static constexpr uint8_t kFileVersion = 2;

    // The resource factory's creator for kind 17: "Not enough memory to allocate texture clip." when the heap
    // refuses.
    static bool Create(Resource** out);

    // An empty, saveable clip of duration 1.
    GFXTextureClip();
    // Releases every frame, first to last.
    ~GFXTextureClip() override;

    uint32_t Release() override { return ReleaseObject(this, kMemoryTagTextures); }

    // --- Playing ---
    // The frame shown at a time: the clip loops over its duration (a duration below 0.000001 in absolute value
    // always shows frame 0; negative times count back from the end). Null without frames; no reference added.
    GFXTexture* GetFrameAt(float time) const;
    uint32_t GetFrameCount() const { return m_frames.GetCount(); }
    GFXTexture* GetFrame(uint32_t index) const { return index < m_frames.GetCount() ? m_frames[index] : nullptr; }
    float GetDuration() const { return m_duration; }
    void SetDuration(float duration) { m_duration = duration; }

    // --- Frames (each added frame is retained, each removed one released) ---
    // Appends the texture as the last frame; false for a null texture. The second form gives its index.
    bool AddFrame(GFXTexture* texture);
    bool AddFrame(GFXTexture* texture, uint32_t& index);
    // Shows the texture at the index; false for a null texture or an index at or past the count.
    bool SetFrameAt(uint32_t index, GFXTexture* texture);
    // Removes the frame at the index (later frames move down); the new count. An index past the count changes
    // nothing.
    uint32_t RemoveFrameAt(uint32_t index);
    // Removes every frame showing the texture.
    void RemoveFrame(GFXTexture* texture);
    void RemoveAllFrames();

    // --- Resource operations ---
    // Adds a texture reference per distinct frame (filter kResourceTypeTexture or kResourceTypeAll; with
    // modifiedOnly only modified textures); true when something was added.
    bool CollectDependencies(uint32_t typeFilter, ResourceRefArray& list, bool modifiedOnly, bool passOn) override;
    // Appends the file's frames to the clip: the count (never more than the bytes left can name), each name
    // prefixed with the current load folder and got from the resource factory ("Could not load texture" for a
    // name it cannot provide), then from version 2 the duration. False when the file cannot be opened.
    bool Load() override;
    // Empties the clip, loads and notifies.
    bool LoadAndNotify() override;
    // Writes the header (version 2), the frame count, each frame's resource name and the duration.
    bool Save(const String& targetPath) override;

private:
    Array<GFXTexture*, kMemoryTagTextures> m_frames;
    float m_duration;
};

}  // namespace EngineCore
}  // namespace Nalvora
