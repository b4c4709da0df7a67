// A running application: its users (in table order, local ones, and local ones in render order), its
// option words, its overlay movie, and its start, stop, pause and resume.
//
// Memory contract: reference counted; the GameFactory allocates games with Memory::Alloc(sizeof(Game)) and
// placement new, the last Release destroys the game (which takes itself off the factory's list) and frees
// sizeof(Game). Users are allocated under the general tag; the user tables grow by the Array rule under
// kMemoryTagMisc and are freed with the game. Main thread only.
#pragma once

#include <cstdint>

#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/HashTable.h"
#include "EngineCore/LowLevel/Core/RefCounter.h"
#include "EngineCore/LowLevel/Core/String.h"

namespace Nalvora {
namespace EngineCore {

class GamePlayer;
class MOVMovie;

// Option ids (indices into the option words); float options hold the bits of a 32-bit float.
enum GameOption : uint32_t {
    kOptionShadersQuality = 11,
    kOptionViewportRotation = 12,
    kOptionRenderingEnabled = 25,
    kOptionStereoscopic3DMode = 30,
    kOptionStereoscopic3DSeparation = 31,
    kOptionStereoscopic3DConvergence = 32,
    kOptionUseAntialiasingFilter = 35,
    kOptionStereoscopic3DDistortionCoefficient0 = 63,
    kOptionStereoscopic3DDistortionCoefficient1 = 64,
    kOptionStereoscopic3DDistortionCoefficient2 = 65,
    kOptionStereoscopic3DDistortionCoefficient3 = 66,
    kOptionStereoscopic3DDistortionScaleX = 67,
    kOptionStereoscopic3DDistortionScaleY = 68,
    kOptionStereoscopic3DDistortionCenterOffsetX = 69,
    kOptionStereoscopic3DDistortionCenterOffsetY = 70,
};

// Events the Kernel's render sends to the game's native plug-ins around the drawing of its users.
constexpr uint32_t kPluginEventBeforeRender = 2107227833u;  // 0x7D99BEB9
constexpr uint32_t kPluginEventAfterRender = 1590476533u;   // 0x5ECCBEF5

class Game : public RefCounter {
public:
    static constexpr uint32_t kOptionCount = 96;

    // Count 1, not started, no user, the option defaults.
    Game();
    // Destroys every user and takes the game off the Kernel's GameFactory list.
    ~Game() override;

    uint32_t Release() override { return ReleaseObject(this); }

    // --- Identity ---
    void SetName(const String& name) { m_name = name; }
    const String& GetName() const { return m_name; }

    // --- Lifecycle ---
    // Marks the game started (and not paused); true.
    bool Start();
    void Stop();
    void Pause();
    bool Resume();
    bool IsStarted() const { return m_started; }
    bool IsPaused() const { return m_paused; }
    // One frame of the game; false on failure (a game that is not started fails).
    bool Run();

    // --- Options: 32-bit words by id; ids outside the table are ignored (Get answers 0) ---
    // Stores the value; apply would hand it to the service the option governs (none in this build).
    void SetOption(uint32_t id, uint32_t value, bool apply);
    void SetOptionFloat(uint32_t id, float value, bool apply);
    uint32_t GetOption(uint32_t id) const { return id < kOptionCount ? m_options[id] : 0; }
    float GetOptionFloat(uint32_t id) const;

    // --- Users ---
    GamePlayer* GetPlayer(uint32_t userID) const;
    // The user of that id, created when absent (0xFFFFFFFF picks a free id); the game holds its reference.
    // Null when memory runs out. mainObjectID and mainCameraID number the main objects that later versions
    // create for the local user.
    GamePlayer* CreatePlayer(uint32_t userID, uint32_t mainObjectID, uint32_t mainCameraID);
    void DestroyPlayer(uint32_t userID);
    void DestroyAllPlayers();
    // Rebuilds the local-user list (table order) and the render list (display ascending, render priority
    // descending, user id ascending).
    void RebuildPlayerLists();
    uint32_t GetPlayerCount() const { return m_players.GetCount(); }
    uint32_t GetLocalPlayerCount() const { return m_localPlayers.GetCount(); }
    GamePlayer* GetLocalPlayerAt(uint32_t index) const { return m_localPlayers[index]; }
    // The local users in render order.
    uint32_t GetRenderPlayerCount() const { return m_renderPlayers.GetCount(); }
    GamePlayer* GetRenderPlayerAt(uint32_t index) const { return m_renderPlayers[index]; }

    // --- Overlay movie: a name that is not empty means one plays; the movie is null when the host plays it ---
    const String& GetOverlayMovieName() const { return m_overlayMovieName; }
    MOVMovie* GetOverlayMovie() const { return m_overlayMovie; }

    // --- Native plug-ins ---
    // Passes the event code to every native plug-in of the game (none are loaded in this build).
    void SendPluginEvent(uint32_t code);

private:
    typedef IntegerHashTable<GamePlayer*, kMemoryTagMisc> PlayerTable;

    String m_name;
    bool m_started;
    bool m_paused;
    PlayerTable m_players;
    Array<GamePlayer*> m_localPlayers;
    Array<GamePlayer*> m_renderPlayers;
    uint32_t m_options[kOptionCount];
    String m_overlayMovieName;
    MOVMovie* m_overlayMovie;
};

}  // namespace EngineCore
}  // namespace Nalvora
