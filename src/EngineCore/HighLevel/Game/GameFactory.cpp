// The game list: loading by name, creation, removal, batch operations and dump.
#include "EngineCore/HighLevel/Game/GameFactory.h"

#include <new>

#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/Kernel/PackFolders.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Core/Text/HashTable.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Keeps the games as raw pointers in the order they were listed, while the references belong to
// whoever asked for the games. Loading and creating append to one shared array, which the batch
// calls walk by index and the dump prints. At the end of the factory's life the remaining games
// are logged, then released until the array is empty, so pointers to them must not be used after
// that.
const char* const kRule = "========================";

}  // namespace

GameFactory::GameFactory() : m_folder(kGameFolder) {}

GameFactory::~GameFactory() {
    // The dump comes first, while the games and their reference counts can still be read.
    Dump();
    ReleaseAllGames();
    m_folder.Empty();
    m_games.Clear();
}

Game* GameFactory::LoadGame(const String& name) {
    for (Game* game : m_games) {
        // Lengths are compared first, so names of different length never reach the key comparison.
        if (game->GetName().GetSize() == name.GetSize() && CompareHashKeys(game->GetName(), name) == 0) {
            game->AddRef();
            return game;
        }
    }
    Game* game = Memory::New<Game>(kMemoryTagNone);
    if (game == nullptr) return nullptr;
    game->SetName(name);
    if (!game->Load()) {
        // The failed game is not listed yet, so dropping its only reference is the whole cleanup.
        game->Release();
        return nullptr;
    }
    m_games.Add(game);
    return game;
}

Game* GameFactory::CreateGame() {
    Game* game = Memory::New<Game>(kMemoryTagNone);
    if (game == nullptr) return nullptr;
    m_games.Add(game);
    return game;
}

bool GameFactory::RemoveGame(Game* game) {
    for (uint32_t i = 0; i < m_games.GetCount(); ++i) {
        if (m_games[i] == game) {
            // Returning right after the removal matters: the later entries have moved down and the
            // index no longer fits them.
            m_games.RemoveAt(i);
            return true;
        }
    }
    return false;
}

void GameFactory::StopAllGames() {
    // The count is read again on each pass, so a game that leaves the list during its Stop cannot
    // push the index past the end.
    for (uint32_t i = 0; i < m_games.GetCount(); ++i) m_games[i]->Stop();
}

void GameFactory::RestartAllGames() {
    for (uint32_t i = 0; i < m_games.GetCount(); ++i) {
        m_games[i]->Stop();
        m_games[i]->Start();
    }
}

bool GameFactory::StartAllGames() {
    bool result = true;
    for (uint32_t i = 0; i < m_games.GetCount(); ++i) {
        // A failure is remembered but does not end the loop: with three games and the second
        // failing, the third is still started and the result is false.
        if (!m_games[i]->Start()) result = false;
    }
    return result;
}

void GameFactory::PauseAllGames() {
    for (uint32_t i = 0; i < m_games.GetCount(); ++i) m_games[i]->Pause();
}

void GameFactory::ResumeAllGames() {
    for (uint32_t i = 0; i < m_games.GetCount(); ++i) m_games[i]->Resume();
}

void GameFactory::ReleaseAllGames() {
    // Each release that destroys a game takes it off the list (the Kernel's factory, from the game's
    // destructor); a destroyed game still listed, as in a factory the Kernel does not own, is taken off here
    // so that the loop ends.
    while (m_games.GetCount() > 0) {
        Game* game = m_games[0];
        const uint32_t count = m_games.GetCount();
        // A game with two references takes two passes: the first Release returns 1 and leaves it
        // at the front, the second returns 0. If its destructor has already shortened the list,
        // the count differs and nothing more is removed. After the Release the pointer is only
        // compared, never followed.
        if (game->Release() == 0 && m_games.GetCount() == count && m_games[0] == game) m_games.RemoveAt(0);
    }
}

void GameFactory::Dump() const {
    Log::Message(kLogCategoryNone, kRule);
    Log::Message(kLogCategoryNone, "Dumping Game Factory :");
    Log::Message(kLogCategoryNone, kRule);
    Log::MessageF(kLogCategoryNone, "Games (%d) :", static_cast<int>(m_games.GetCount()));
    for (const Game* game : m_games) {
        const char* name = game->GetName().IsEmpty() ? "Unknown" : game->GetName().GetBuffer();
        Log::MessageF(kLogCategoryNone, "    -> '%s' (%d)", name, static_cast<int>(game->GetReferenceCount()));
    }
    Log::Message(kLogCategoryNone, kRule);
}

}  // namespace EngineCore
}  // namespace Nalvora
