// The base of every drawable instance the renderer draws from per-object data (particle emitters, polygon trails):
// a time stamp the renderer refreshes whenever it draws the instance, so that the per-frame updaters can tell how
// long an instance has gone unseen.
//
// Time is the engine clock: the elapsed seconds of the Kernel's timer (0 without one). Main thread only.
#pragma once

namespace Nalvora {
namespace EngineCore {

class GFXRenderable {
public:
    // Stamped with the current engine time.
    GFXRenderable();
    virtual ~GFXRenderable() = default;
    GFXRenderable(const GFXRenderable&) = delete;
    GFXRenderable& operator=(const GFXRenderable&) = delete;

    // Stamps the instance with the current engine time.
    void ResetTime();
    // Seconds since construction or the last ResetTime.
    float GetAge() const;
    float GetTimeStamp() const { return m_timeStamp; }

    // The engine time the stamps are taken from.
    static float GetEngineTime();
    // Test seam: the engine time read from the caller's float instead of the Kernel's timer (null restores it).
    static void SetEngineTimeForTests(const float* seconds);

private:
    float m_timeStamp;
};

}  // namespace EngineCore
}  // namespace Nalvora
