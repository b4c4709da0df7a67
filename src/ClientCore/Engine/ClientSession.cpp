// The client session's links, attach and reset.
#include "ClientCore/Engine/ClientSession.h"

#include "ClientCore/Engine/ClientConfigFile.h"
#include "ClientCore/Network/NetworkManager.h"
#include "EngineCore/LowLevel/Core/FileUtils.h"

namespace Nalvora {
namespace ClientCore {

using namespace EngineCore;

ClientSession::ClientSession()
    : m_networkManager(nullptr), m_game(nullptr), m_gameID(0), m_savesFolderCreated(false) {}

ClientSession::~ClientSession() {
    if (m_networkManager != nullptr) m_networkManager->SetClientSession(nullptr);
    m_networkManager = nullptr;
    m_game = nullptr;
}

void ClientSession::AttachGame(Game* game, const String& packName) {
    m_game = game;
    if (game == nullptr) {
        m_gameID = 0;
        return;
    }
    m_packKey = MakeStringKey(packName);
    m_savesFolderCreated = false;
}

void ClientSession::Reset(bool flag) {
    if (m_networkManager != nullptr) m_networkManager->Reset(flag);
}

void ClientSession::Update() {}

void ClientSession::SetSavesFolder(const String& folder) {
    m_savesFolderOverride = folder;
    FileUtils::NormalizePath(m_savesFolderOverride);
}

}  // namespace ClientCore
}  // namespace Nalvora
