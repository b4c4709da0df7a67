// The Kernel's current game, set around each game's step and drawing and by the game around its events.
// Defined with the games: setting it makes the game's AI engine the current one.
#include "EngineCore/HighLevel/AI/AIEngine.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/Kernel/Kernel.h"

namespace Nalvora {
namespace EngineCore {

void Kernel::SetCurrentGame(Game* game) {
    if (game == m_currentGame) return;
    // Before the release, which may destroy the previous game and its engine. A game keeps its engine from
    // its construction to its destruction, and the reference taken here keeps the game.
    AIEngine::SetCurrent(game != nullptr ? game->GetAIEngine() : nullptr);
    if (m_currentGame) m_currentGame->Release();
    m_currentGame = game;
    m_currentGameOptions = game != nullptr ? game->GetOptionWords() : nullptr;
    m_currentGameOptionCount = game != nullptr ? Game::kOptionCount : 0;
    if (game) game->AddRef();
}

}  // namespace EngineCore
}  // namespace Nalvora
