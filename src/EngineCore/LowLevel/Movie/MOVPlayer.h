// The movie player: creates the movies that scripts, the HUD and the game play, decodes the playing movies
// on its movie thread and offers the full-screen overlay that a platform layer may provide.
//
// The Kernel creates it at start-up and destroys it at shut-down. Main thread only, except the movie thread.
#pragma once

#include "EngineCore/LowLevel/Core/Text/String.h"

namespace Nalvora {
namespace EngineCore {

class GFXTexture;
class MOVMovie;

class MOVPlayer {
public:
    // No overlay texture; the movie thread is not started.
    MOVPlayer();
    // Stops and destroys the movie thread.
    ~MOVPlayer();
    MOVPlayer(const MOVPlayer&) = delete;
    MOVPlayer& operator=(const MOVPlayer&) = delete;

    // --- Movies (the caller receives one reference) ---
    // The movie resource of the pack named by the folder of the resource being loaded followed by the name,
    // found or loaded by the resource factory; null when it cannot be loaded (the factory logs why).
    MOVMovie* CreateMovie(const String& name);
    // A new temporary movie opened from a file name or "file://" URL outside the pack
    // (MOVMovie::OpenExternal); null, the movie released, when it cannot be opened.
    MOVMovie* CreateExternalMovie(const String& name);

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
