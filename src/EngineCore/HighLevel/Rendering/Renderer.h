// The renderer: draws a scene view (render maps, reflections, the scene from its active camera,
// post-processing, then the HUD trees listed for the frame) into the graphic device's current render
// target, and the full-screen movie and texture frames.
//
// The drawing operations are virtual, so that a host or a test can watch or replace what a view draws.
//
// Memory contract: the Kernel creates the renderer on first need (general tag) and destroys it at
// shut-down; it holds its HUD and shadow renderers by value. Main thread only.
#pragma once

#include <cstdint>

#include "EngineCore/HighLevel/Rendering/HUDRenderer.h"
#include "EngineCore/HighLevel/Rendering/ShadowRenderer.h"

namespace Nalvora {
namespace EngineCore {

class GFXDevice;
class GFXTexture;
class MOVMovie;
class Scene;

// The stereoscopic settings a game's options give, passed on as the game stores them.
struct StereoscopicSettings {
    float separation;
    float convergence;
    float centerOffset[2];
    float distortion[4];
    float scale[2];
    uint8_t mode;
};

class Renderer {
public:
    // Takes the Kernel's graphic device.
    Renderer();
    virtual ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    GFXDevice* GetGraphicDevice() const { return m_device; }
    HUDRenderer& GetHUDRenderer() { return m_hudRenderer; }
    ShadowRenderer& GetShadowRenderer() { return m_shadowRenderer; }

    // --- Drawing (nothing while the Kernel is stopping) ---
    // One view of the scene (or of nothing) into the current target, between the device's BeginScene (clearing
    // colour, depth and stencil when asked, the colour being the default clear colour) and EndScene; then the
    // HUD trees listed for the frame, which leave the list (also when the scene cannot be begun). False while the
    // Kernel is stopping or when the current render target has no size; true otherwise.
    virtual bool Render(Scene* scene, bool clear);
    // The scene once per eye, each through Render.
    virtual bool RenderStereoscopic(Scene* scene, const StereoscopicSettings& settings, bool clear);
    // The movie's current picture over the cleared target, letterboxed.
    virtual bool RenderFullScreenMovie(MOVMovie* movie);
    // The texture over the cleared target.
    virtual bool RenderFullScreenTexture(GFXTexture* texture);

    // Drops the shadow buffers; they are made again when next needed.
    void ReleaseShadowBuffers() { m_shadowRenderer.ReleaseBuffers(); }

    // The colour a view without a scene is cleared to: packed red, green, blue, alpha from the high byte down.
    void SetDefaultClearColor(uint32_t color) { m_defaultClearColor = color; }
    uint32_t GetDefaultClearColor() const { return m_defaultClearColor; }

    // --- Switches the game options write ---
    void SetUseSoftParticles(bool use) { m_useSoftParticles = use; }
    bool GetUseSoftParticles() const { return m_useSoftParticles; }
    void SetUseLowResolutionParticles(bool use) { m_useLowResolutionParticles = use; }
    bool GetUseLowResolutionParticles() const { return m_useLowResolutionParticles; }
    void SetUseAutomaticRuntimeBatching(bool use) { m_useAutomaticRuntimeBatching = use; }
    bool GetUseAutomaticRuntimeBatching() const { return m_useAutomaticRuntimeBatching; }
    // Hardware occlusion queries cull the objects hidden behind others.
    void SetUseOcclusionQueries(bool use) { m_useOcclusionQueries = use; }
    bool GetUseOcclusionQueries() const { return m_useOcclusionQueries; }

private:
    GFXDevice* m_device;
    HUDRenderer m_hudRenderer;
    ShadowRenderer m_shadowRenderer;
    uint32_t m_defaultClearColor = 0x000000FFu;  // opaque black
    bool m_useSoftParticles = false;
    bool m_useLowResolutionParticles = false;
    bool m_useAutomaticRuntimeBatching = true;
    bool m_useOcclusionQueries = true;
};

}  // namespace EngineCore
}  // namespace Nalvora
