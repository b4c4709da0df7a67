// The Kernel's list of loaded games, in load order, with the folder of the game files.
//
// Memory contract: the list grows by the Array rule (general tag) and holds no reference: whoever asked for
// a game holds it, and a game's destructor takes it off the list. The Kernel creates the factory at start-up
// and destroys it at shut-down; the destructor logs the list and releases every game still listed. Main
// thread only.
#pragma once

#include <cstdint>

#include "EngineCore/LowLevel/Core/Base/Array.h"
#include "EngineCore/LowLevel/Core/Text/String.h"

namespace Nalvora {
namespace EngineCore {

class Game;

class GameFactory {
public:
    // Empty list, folder "Games/".
    GameFactory();
    // Dump, then ReleaseAllGames, then frees the folder and the list.
    ~GameFactory();
    GameFactory(const GameFactory&) = delete;
    GameFactory& operator=(const GameFactory&) = delete;

    // The game of that name (names compare case-sensitively): a listed one gets one more reference, else a
    // new game is made, named and loaded from its game file, then listed. The caller owns one reference.
    // Null when memory runs out or the game file cannot be loaded (Game::Load logs why); a game that could
    // not be listed is still returned.
    Game* LoadGame(const String& name);
    // A new unnamed game appended to the list; the caller owns its one reference. Null when memory runs out.
    // A game that could not be listed is still returned.
    Game* CreateGame();
    // Removes the first entry equal to the game, keeping the order of the others; false when absent.
    bool RemoveGame(Game* game);

    // --- The list (read by index: a game's step may change it) ---
    uint32_t GetGameCount() const { return m_games.GetCount(); }
    Game* GetGameAt(uint32_t index) const { return m_games[index]; }
    const String& GetFolder() const { return m_folder; }

    // --- Batch operations, in list order ---
    void StopAllGames();
    // Stop then Start on each game.
    void RestartAllGames();
    // True when every Start succeeded (an empty list gives true).
    bool StartAllGames();
    void PauseAllGames();
    void ResumeAllGames();
    // Releases the first game until the list is empty, so every listed game is destroyed.
    void ReleaseAllGames();
    // Logs the games with their reference counts.
    void Dump() const;

private:
    Array<Game*> m_games;
    String m_folder;
};

}  // namespace EngineCore
}  // namespace Nalvora
