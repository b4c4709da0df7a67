// A movie that plays over time: started, paused and rewound by its owner, with its playback progress.
//
// This version holds the playback state only; decoding belongs to the movie player's thread, which joins it
// with the movie resources. Memory contract: reference counted; the owner allocates it with
// Memory::Alloc(sizeof(MOVMovie)) and placement new, the last Release frees sizeof(MOVMovie). Main thread
// only.
#pragma once

#include "EngineCore/LowLevel/Core/Base/RefCounter.h"

namespace Nalvora {
namespace EngineCore {

class MOVMovie : public RefCounter {
public:
    // Count 1, stopped, at the start.
    MOVMovie() = default;
    ~MOVMovie() override = default;

    uint32_t Release() override { return ReleaseObject(this); }

    // Starts or resumes the movie. True.
    bool Play() {
        m_playing = true;
        return true;
    }
    // Pauses the movie and asks for a rewind.
    void Stop() {
        m_playing = false;
        m_progress = 0.0f;
    }
    bool IsPlaying() const { return m_playing; }
    // Fraction of the movie played: below 1 until its end, 1 at the end; 0 while nothing was decoded.
    float GetPlaybackProgress() const { return m_progress; }

protected:
    // For the decoder: where playback has come to.
    void SetPlaybackProgress(float progress) { m_progress = progress; }

private:
    bool m_playing = false;
    float m_progress = 0.0f;
};

}  // namespace EngineCore
}  // namespace Nalvora
