// The client session's links, attach and reset.
#include "ClientCore/Engine/ClientSession.h"

#include "ClientCore/Engine/ClientConfigFile.h"
#include "ClientCore/Network/NetworkManager.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Base/Buffer.h"
#include "EngineCore/LowLevel/Core/Base/CRC32.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/System/FileUtils.h"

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
    const String& name = game->GetName();
    m_gameID = game->GetGameID() != 0 ? game->GetGameID() : (CRC32::Compute(name.GetLength(), name.GetBuffer(), 0) ^ 0x203Cu);
    m_gameIDText.Format("%.8x", m_gameID);
    m_packKey = MakeStringKey(packName);
    if (!m_savesFolderOverride.IsEmpty()) {
        m_savesFolder = m_savesFolderOverride;
    } else {
        m_savesFolder = Kernel::GetInstance()->GetHomePath();
        m_savesFolder += ".saves";
        if (!packName.IsEmpty()) {
            m_savesFolder += "/";
            m_savesFolder += m_gameIDText;
        }
    }
    m_savesFolderCreated = false;
    // The game starts (again) under the session.
    game->Stop();
    game->Start();
}

void ClientSession::Reset(bool flag) {
    if (m_networkManager != nullptr) m_networkManager->Reset(flag);
}

void ClientSession::Update() {
    if (m_game == nullptr) return;
    if (!IsEmpty()) Clear();
}

bool ClientSession::RequestConfiguration(const String& uri) {
    if (uri.IsEmpty()) return false;
    if (uri.Find("file:/") == String::kNotFound) {
        // Remote configurations arrive through the HTTP client, which this version's network manager lacks.
        Log::WarningF(kLogCategoryNetwork, "Cannot request the configuration '%s': no HTTP transfer", uri.GetBuffer());
        return true;
    }
    String path = uri;
    FileUtils::NormalizePath(path);
    Buffer data;
    if (!data.LoadFromFile(path.GetBuffer(), 0, 0) || data.IsEmpty()) return true;
    String text;
    text.AppendBytes(data.GetSize(), data.GetData());
    if (!CreateFromString(text.GetBuffer())) {
        Log::WarningF(kLogCategoryNetwork, "incomplete XML : %s", path.GetBuffer());
        Clear();
    }
    return true;
}

void ClientSession::SetSavesFolder(const String& folder) {
    m_savesFolderOverride = folder;
    FileUtils::NormalizePath(m_savesFolderOverride);
}

}  // namespace ClientCore
}  // namespace Nalvora
