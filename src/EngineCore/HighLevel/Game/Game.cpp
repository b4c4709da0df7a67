// The game's life, lifecycle, options, users and plug-in events.
#include "EngineCore/HighLevel/Game/Game.h"

#include <cstring>
#include <new>

#include "EngineCore/HighLevel/Game/GameFactory.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/Memory.h"

namespace Nalvora {
namespace EngineCore {

namespace {

uint32_t FloatBits(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// Display ascending, then render priority descending, then user id ascending.
bool RendersBefore(const GamePlayer* a, const GamePlayer* b) {
    if (a->GetDisplay() != b->GetDisplay()) return a->GetDisplay() < b->GetDisplay();
    if (a->GetRenderPriority() != b->GetRenderPriority()) return a->GetRenderPriority() > b->GetRenderPriority();
    return a->GetUserID() < b->GetUserID();
}

}  // namespace

Game::Game() : m_started(false), m_paused(false), m_overlayMovie(nullptr) {
    std::memset(m_options, 0, sizeof(m_options));
    SetOption(kOptionViewportRotation, 0, true);
    SetOption(kOptionRenderingEnabled, 1, true);
    SetOptionFloat(kOptionStereoscopic3DSeparation, 0.064f, true);
    SetOptionFloat(kOptionStereoscopic3DConvergence, 0.0f, true);
    for (uint32_t id = kOptionStereoscopic3DDistortionCoefficient0; id <= kOptionStereoscopic3DDistortionCoefficient3; ++id) {
        SetOptionFloat(id, 0.0f, true);
    }
    // A distortion scale of 1 leaves the picture's size as it is.
    SetOptionFloat(kOptionStereoscopic3DDistortionScaleX, 1.0f, true);
    SetOptionFloat(kOptionStereoscopic3DDistortionScaleY, 1.0f, true);
    SetOptionFloat(kOptionStereoscopic3DDistortionCenterOffsetX, 0.0f, true);
    SetOptionFloat(kOptionStereoscopic3DDistortionCenterOffsetY, 0.0f, true);
}

Game::~Game() {
    DestroyAllPlayers();
    m_overlayMovieName.Empty();
    m_name.Empty();
    GameFactory* factory = Kernel::GetInstance()->GetGameFactory();
    if (factory) factory->RemoveGame(this);
}

bool Game::Start() {
    m_started = true;
    m_paused = false;
    return true;
}

void Game::Stop() {
    m_started = false;
    m_paused = false;
}

void Game::Pause() {
    if (m_started) m_paused = true;
}

bool Game::Resume() {
    m_paused = false;
    return m_started;
}

bool Game::Run() { return m_started; }

void Game::SetOption(uint32_t id, uint32_t value, bool /*apply*/) {
    if (id < kOptionCount) m_options[id] = value;
}

void Game::SetOptionFloat(uint32_t id, float value, bool apply) { SetOption(id, FloatBits(value), apply); }

float Game::GetOptionFloat(uint32_t id) const {
    const uint32_t bits = GetOption(id);
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

GamePlayer* Game::GetPlayer(uint32_t userID) const {
    uint32_t index;
    return m_players.Find(userID, index) ? m_players.GetValueAt(index) : nullptr;
}

GamePlayer* Game::CreatePlayer(uint32_t userID, uint32_t /*mainObjectID*/, uint32_t /*mainCameraID*/) {
    uint32_t index;
    if (userID == 0xFFFFFFFFu) {
        // Among the n + 1 ids 0..n at least one is free.
        userID = m_players.GetCount();
        while (userID > 0 && m_players.Find(userID, index)) --userID;
    }
    if (m_players.Find(userID, index)) return m_players.GetValueAt(index);
    if (!m_players.Add(userID, nullptr)) return nullptr;

    void* block = Q3V_ALLOC(sizeof(GamePlayer), kMemoryTagNone);
    if (block == nullptr) {
        m_players.Remove(userID);
        return nullptr;
    }
    GamePlayer* player = new (block) GamePlayer();
    m_players.Find(userID, index);
    m_players.GetValueAt(index) = player;
    player->SetUserID(userID);
    player->SetGame(this);
    RebuildPlayerLists();
    Log::MessageF(kLogCategoryGame, "Created player %d", static_cast<int>(userID));
    return player;
}

void Game::DestroyPlayer(uint32_t userID) {
    uint32_t index;
    if (!m_players.Find(userID, index)) return;
    GamePlayer* player = m_players.GetValueAt(index);
    bool wasLocal = false;
    if (player) {
        wasLocal = player->IsLocal();
        player->Release();
        Log::MessageF(kLogCategoryGame, "Destroyed player %d", static_cast<int>(userID));
    }
    m_players.RemoveAt(index);
    if (wasLocal) RebuildPlayerLists();
}

void Game::DestroyAllPlayers() {
    while (m_players.GetCount() > 0) {
        GamePlayer* player = m_players.GetValueAt(0);
        if (player) player->SetScene(nullptr);
        DestroyPlayer(m_players.GetKeyAt(0));
    }
    m_localPlayers.Clear();
    m_renderPlayers.Clear();
}

void Game::RebuildPlayerLists() {
    m_localPlayers.RemoveAll(false);
    m_renderPlayers.RemoveAll(false);
    for (uint32_t i = 0; i < m_players.GetCount(); ++i) {
        GamePlayer* player = m_players.GetValueAt(i);
        if (player == nullptr || !player->IsLocal()) continue;
        m_localPlayers.Add(player);
        m_renderPlayers.Add(player);
    }
    // Insertion sort: a handful of users, and ids are unique, so the order is total.
    for (uint32_t i = 1; i < m_renderPlayers.GetCount(); ++i) {
        GamePlayer* player = m_renderPlayers[i];
        uint32_t j = i;
        while (j > 0 && RendersBefore(player, m_renderPlayers[j - 1])) {
            m_renderPlayers[j] = m_renderPlayers[j - 1];
            --j;
        }
        m_renderPlayers[j] = player;
    }
}

void Game::SendPluginEvent(uint32_t /*code*/) {}

}  // namespace EngineCore
}  // namespace Nalvora
