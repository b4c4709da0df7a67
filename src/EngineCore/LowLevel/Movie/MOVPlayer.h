// The movie player: creates the movies that scripts, the HUD and the game play, decodes the playing movies
// on its movie thread and offers the full-screen overlay that a platform layer may provide.
//
// The Kernel creates it at start-up and destroys it at shut-down. Main thread only, except the movie thread.
//
// The movie thread (MOVPlayerThread, group 4) starts with the first movie added, serves every listed movie
// about once a millisecond (1 ms sleep per turn) and ends at the first turn that finds its list empty; the
// next AddMovie starts it again. The list holds no references: a movie leaves it (RemoveMovie) before it is
// destroyed or reloaded. Lock order: the thread holds the list mutex for a whole turn and takes each movie
// only by try-lock; the main thread may hold a movie's mutex and then add it (list mutex).
//
// Memory contract: the list starts with room for 32 movies (kMemoryTagMovies) and grows as every Array does;
// it is freed with the player.
#pragma once

#include <atomic>

#include "EngineCore/LowLevel/Core/Base/Array.h"
#include "EngineCore/LowLevel/Core/Base/Thread.h"
#include "EngineCore/LowLevel/Core/Text/String.h"

namespace Nalvora {
namespace EngineCore {

class GFXTexture;
class MOVMovie;

// The worker that advances and decodes the listed movies.
class MOVPlayerThread : public Thread {
public:
    static constexpr uint32_t kTurnSleepMicroseconds = 1000;

    // Named "MOVPlayerThread", group 4, not started; the list has room for 32 movies.
    MOVPlayerThread();
    // Stops the thread and waits until it has left its loop.
    ~MOVPlayerThread() override;

    // Under the list mutex: appends the movie unless listed. When the loop was on its way out at that moment
    // (it found its list empty and will not serve the movie), waits until it has left and answers true: the
    // caller then starts the thread again (EnsureStarted).
    bool AddMovie(MOVMovie* movie);
    // Under the list mutex: removes the movie if listed, keeping the order; the thread no longer touches it
    // once this returns.
    void RemoveMovie(MOVMovie* movie);
    uint32_t GetMovieCount();
    // One turn's service of every listed movie with the elapsed seconds (the list mutex held by the caller).
    void ServeMovies(float elapsedSeconds);

protected:
    int Run() override;

private:
    void ServeMovie(MOVMovie& movie, float elapsedSeconds);

    Mutex m_listMutex;
    Array<MOVMovie*, kMemoryTagMovies> m_movies;
    bool m_isEnding;  // under the list mutex: the loop found the list empty and is leaving
};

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

    // --- The movie thread's list (main thread) ---
    // Lists the movie and makes sure the thread runs to serve it (a thread that was just ending is waited for
    // and started again).
    void AddMovie(MOVMovie* movie);
    // Unlists the movie; returns after the thread's current turn.
    void RemoveMovie(MOVMovie* movie);
    uint32_t GetMovieCount() { return m_thread.GetMovieCount(); }
    bool IsThreadRunning() const { return m_thread.IsRunning(); }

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
    MOVPlayerThread m_thread;
    GFXTexture* m_overlayTexture;
};

}  // namespace EngineCore
}  // namespace Nalvora
