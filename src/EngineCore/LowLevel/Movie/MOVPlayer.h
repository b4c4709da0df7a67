// The movie player: decodes the playing movies on its movie thread and offers the full-screen overlay that
// a platform layer may provide.
//
// The Kernel creates it at start-up and destroys it at shut-down. Main thread only, except the movie thread.
#pragma once

namespace Nalvora {
namespace EngineCore {

class GFXTexture;

class MOVPlayer {
public:
    // No overlay texture; the movie thread is not started.
    MOVPlayer();
    // Stops and destroys the movie thread.
    ~MOVPlayer();
    MOVPlayer(const MOVPlayer&) = delete;
    MOVPlayer& operator=(const MOVPlayer&) = delete;

    // The texture of a full-screen overlay provided by a platform layer, or null; the player's own movie
    // code never sets it.
    GFXTexture* GetOverlayTexture() const { return m_overlayTexture; }

    // --- Platform overlay: a platform layer that plays overlay movies itself ---
    // None exists on this platform: the flag stays clear and the hooks do nothing.
    bool HasPlatformOverlay() const { return false; }
    bool IsPlatformOverlayPlaying() const { return false; }
    void PausePlatformOverlay(bool /*pause*/) {}
    void StopPlatformOverlay() {}
    void UpdatePlatformOverlay() {}

private:
    GFXTexture* m_overlayTexture;
};

}  // namespace EngineCore
}  // namespace Nalvora
