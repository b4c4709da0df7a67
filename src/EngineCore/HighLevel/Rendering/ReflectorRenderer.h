// The reflector renderer: draws the reflection and refraction maps of the scene's reflector objects through the
// renderer's scene pass, before the frame that shows them.
//
// This version walks no reflector yet: the reflector pass comes with the reflectors' own drawing.
// Memory contract: owned by the renderer; holds nothing. Main thread only.
#pragma once

namespace Nalvora {
namespace EngineCore {

class Renderer;

class ReflectorRenderer {
public:
    ReflectorRenderer() = default;
    ReflectorRenderer(const ReflectorRenderer&) = delete;
    ReflectorRenderer& operator=(const ReflectorRenderer&) = delete;

    void SetRenderer(Renderer* renderer) { m_renderer = renderer; }
    Renderer* GetRenderer() const { return m_renderer; }
    // Draws the reflection and refraction maps of the renderer's current scene. True.
    bool Render();

private:
    Renderer* m_renderer = nullptr;
};

}  // namespace EngineCore
}  // namespace Nalvora
