// An animated texture: a resource holding an ordered list of texture frames played over a duration, asked for the
// frame to show at a time.
//
// This version holds the frames and the duration and answers the frame at a time; reading clips from their files
// comes with the texture file readers.
//
// Memory contract: made with Memory::Alloc(sizeof(GFXTextureClip)) and placement new (kMemoryTagTextures); the
// last Release destroys it. The frame list grows by the Array rule (general tag) and holds one reference on each
// frame, released with the clip. Main thread only.
#pragma once

#include <cstdint>

#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/LowLevel/Core/Base/Array.h"

namespace Nalvora {
namespace EngineCore {

class GFXTexture;

class GFXTextureClip : public Resource {
public:
    // Kind 17, no frames, duration 0.
    GFXTextureClip();
    // Releases every frame.
    ~GFXTextureClip() override;

    uint32_t Release() override { return ReleaseObject(this); }

    bool Load() override { return false; }
    bool LoadAndNotify() override { return false; }
    bool Save(const String& /*targetPath*/) override { return false; }

    // Appends a frame (retained); false for null or when the list cannot grow.
    bool AddFrame(GFXTexture* frame);
    uint32_t GetFrameCount() const { return m_frames.GetCount(); }
    // Seconds one play of all frames lasts.
    void SetDuration(float seconds) { m_duration = seconds; }
    float GetDuration() const { return m_duration; }
    // The frame at the fraction of time / duration times the frame count (a duration within 1e-6 of 0, or a
    // time that is not finite, counts as time 0); null for a clip without frames.
    GFXTexture* GetFrameAt(float time) const;

private:
    Array<GFXTexture*> m_frames;
    float m_duration;
};

}  // namespace EngineCore
}  // namespace Nalvora
