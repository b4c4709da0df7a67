// The client session's links, attach, frame, users, voice streams and configuration request.
#include "ClientCore/Engine/ClientSession.h"

#include "ClientCore/Engine/ClientConfigFile.h"
#include "ClientCore/Network/HTTP/HTTPConnectionManager.h"
#include "ClientCore/Network/KXBIN/KXBINConnectionManager.h"
#include "ClientCore/Network/KXBIN/KXBINRequest.h"
#include "ClientCore/Network/NetworkDocuments.h"
#include "ClientCore/Network/NetworkManager.h"
#include "EngineCore/HighLevel/AI/AIMessageManager.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Base/Buffer.h"
#include "EngineCore/LowLevel/Core/Base/CRC32.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Files/FileManager.h"
#include "EngineCore/LowLevel/Core/System/FileUtils.h"
#include "EngineCore/LowLevel/Core/Text/PrintableText.h"

namespace Nalvora {
namespace ClientCore {

using namespace EngineCore;

namespace {

// Why a configuration document that arrived is not taken.
constexpr const char* kNotAConfiguration = "it is not a network configuration";

// The void pointer is the session that AttachGame registered. The destructor registers null in its
// place, and a null pointer makes the call do nothing.
void OnUserSceneChangedCallback(GamePlayer* user, void* userData) {
    if (userData != nullptr) static_cast<ClientSession*>(userData)->OnUserSceneChanged(user);
}

// Passes the message queue to the session and hands its answer back unchanged; without a session
// the answer is false.
bool OnAIMessageCallback(AIMessageManager& manager, void* userData) {
    if (userData == nullptr) return false;
    return static_cast<ClientSession*>(userData)->OnAIMessage(manager.GetQueue());
}

// A missing manager and a missing connection manager both come out as null, so callers need a
// single test.
KXBINConnectionManager* GetKXBIN(NetworkManager* network) {
    return network != nullptr ? network->GetKXBINConnectionManager() : nullptr;
}

// The user's stream connection, else its control connection.
KXBINRequest* FindStreamTarget(KXBINConnectionManager* kxbin, uint32_t userID) {
    // The connection manager is used untested here: SendUserStreams calls this only after it has
    // skipped the user when there is none.
    KXBINRequest* request = kxbin->FindStreamRequest(userID);
    return request != nullptr ? request : kxbin->FindRequest(userID);
}

// Only the authenticated status counts, so a connection still being set up sends no user requests
// and no scene messages.
bool IsConnected() {
    const Kernel::NetworkState* state = Kernel::GetInstance()->GetNetworkState();
    return state != nullptr && state->status == Kernel::kNetworkStatusAuthenticated;
}

}  // namespace

ClientSession::ClientSession()
    : m_networkManager(nullptr),
      m_game(nullptr),
      m_gameID(0),
      m_savesFolderCreated(false),
      m_hasConfigurationFailed(false),
      m_eventQueueSwap(0) {}

// The network manager and the game hold plain pointers to this session, so each link is cut before
// the session goes. The callbacks are cleared before the remote users are destroyed, and m_game is
// set to null only afterwards because DestroyRemoteUsers returns at once without it. The game
// itself is not deleted here.
ClientSession::~ClientSession() {
    if (m_networkManager != nullptr) m_networkManager->SetClientSession(nullptr);
    m_networkManager = nullptr;
    if (m_game != nullptr) {
        m_game->SetUserSceneChangedCallback(nullptr, nullptr);
        SetStorageCallbacks(m_game, false);
        if (m_game->GetMessageManager() != nullptr) m_game->GetMessageManager()->SetMessageHook(nullptr, nullptr);
        DestroyRemoteUsers();
    }
    m_game = nullptr;
    for (Q3VX::AIVariable& argument : m_hookArguments) argument.SetNil();
}

// Null detaches: the id becomes 0 and the queued calls are dropped, as Update runs none without a
// game and they would otherwise wait for the next one. A game gets its id and saves folder first,
// then the callbacks, and is restarted last.
void ClientSession::AttachGame(Game* game, const String& packName) {
    m_game = game;
    if (game == nullptr) {
        m_gameID = 0;
        m_queuedActionCallsWithText.RemoveAll(true);
        m_queuedActionCalls.RemoveAll(true);
    } else {
        const String& name = game->GetName();
        // A game id of 0 counts as none, and one is then computed from the name. The same name
        // gives the same id, so the saves folder built from it stays the same from run to run.
        m_gameID = game->GetGameID() != 0 ? game->GetGameID()
                                          : (CRC32::Compute(name.GetLength(), name.GetBuffer(), 0) ^ 0x203Cu);
        // Eight hexadecimal digits, padded with zeros: id 0x1A2B becomes "00001a2b".
        m_gameIDText.Format("%.8x", m_gameID);
        m_packKey = MakeStringKey(packName);
        // The override is taken as it is, with no folder per game below it. Otherwise, with a home
        // path of "/home/u/" and the id 0x1A2B, a named pack gets "/home/u/.saves/00001a2b", while
        // an empty pack name gets "/home/u/.saves".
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
        // The callbacks are in place before the restart below, so that what the game raises while
        // starting already reaches the session.
        game->SetUserSceneChangedCallback(&OnUserSceneChangedCallback, this);
        SetStorageCallbacks(game, true);
        if (game->GetMessageManager() != nullptr) game->GetMessageManager()->SetMessageHook(&OnAIMessageCallback, this);
        // The game starts (again) under the session.
        game->Stop();
        game->Start();
    }
    // Done for a null game as well as for a new one.
    if (KXBINConnectionManager* kxbin = GetKXBIN(m_networkManager)) kxbin->StopThread();
}

void ClientSession::DestroyRemoteUsers() {
    if (m_game == nullptr) return;
    // Collect first: destroying a user reorders the game's table.
    Array<uint32_t> remote;
    for (uint32_t i = 0; i < m_game->GetPlayerCount(); ++i) {
        const GamePlayer* user = m_game->GetPlayerAt(i);
        if (user != nullptr && !user->IsLocal()) remote.Add(user->GetUserID());
    }
    // Ids stay valid while the table is reordered; indexes would not.
    for (uint32_t id : remote) m_game->DestroyPlayer(id);
}

// The game stays attached and keeps its local users. Without a game the network state is still
// reset and the packs are still unmounted.
void ClientSession::Reset(bool flag) {
    DestroyRemoteUsers();
    if (m_networkManager != nullptr) m_networkManager->ResetNetworkState(flag);
    FileManager* files = Kernel::GetInstance()->GetFileManager();
    if (files != nullptr) files->UnmountAllPacks(true);
}

void ClientSession::Update() {
    if (m_game == nullptr) return;
    // The session is itself the XML document that is read here. It is cleared even when it has no
    // "VE" element, so that one document is looked at in one frame only.
    if (!IsEmpty()) {
        const XMLNode* root = GetRootElement();
        const XMLNode* environment = root != nullptr ? root->GetChildByName("VE") : nullptr;
        if (environment != nullptr) ReadUserEnvironmentXML(environment, m_game);
        Clear();
    }
    KXBINConnectionManager* kxbin = GetKXBIN(m_networkManager);
    if (kxbin != nullptr && IsConnected()) {
        for (uint32_t i = 0; i < m_game->GetLocalPlayerCount(); ++i) {
            const GamePlayer* user = m_game->GetLocalPlayerAt(i);
            // The main local user is passed over; the loop asks for a connection for each further
            // local user, over the main one.
            if (user == nullptr || user->GetUserID() == m_game->GetLocalUserID()) continue;
            KXBINRequest* main = kxbin->GetClientConnection();
            if (main == nullptr || kxbin->GetProtocolLevel() < 2 || kxbin->HasUser(user->GetUserID())) continue;
            // The user is entered without a request before the message goes out, so that the
            // HasUser test above keeps later frames from asking again.
            kxbin->SetUserRequest(nullptr, user->GetUserID());
            main->SendMessage(KXBINRequest::kCodeAdditionalUserIDRequest, user->GetUserID(), 0, 0);
        }
    }
    // These steps run without a connection too. Calls with text go before the plain ones, and
    // voice goes last.
    FlushEvents();
    RunQueuedActionCallsWithText();
    RunQueuedActionCalls();
    SendUserStreams();
}

// For a file, true means that the configuration was read and parsed. For other addresses it means
// only that the request started: a refusal comes later through OnConfigurationData, which sets
// m_hasConfigurationFailed. Failures found here are told by the false result and the reason text;
// an empty address leaves no reason.
bool ClientSession::RequestConfiguration(const String& uri) {
    m_configurationFailure.Empty();
    if (uri.IsEmpty()) return false;
    m_hasConfigurationFailed = false;
    if (uri.Find("file:/") == String::kNotFound) {
        HTTPConnectionManager* http =
            m_networkManager != nullptr ? m_networkManager->GetHTTPConnectionManager() : nullptr;
        if (http == nullptr) {
            Log::WarningF(kLogCategoryNetwork, "Cannot request the configuration '%s': no HTTP client",
                          PrintableText(uri).GetBuffer());
            m_configurationFailure = "it cannot be requested";
            return false;
        }
        HTTPRequestCallbacks callbacks;
        callbacks.data = &OnConfigurationData;
        // The session arrives in the callbacks as context and the network manager as userData;
        // OnConfigurationData relies on this order.
        callbacks.dataContext1 = this;
        callbacks.dataContext2 = m_networkManager;
        callbacks.failure = &OnConfigurationFailure;
        if (http->Get(uri, String(), callbacks)) return true;
        m_configurationFailure = "it cannot be requested";
        return false;
    }
    String path = uri;
    FileUtils::NormalizePath(path);
    Buffer data;
    if (!data.LoadFromFile(path.GetBuffer(), 0, 0) || data.IsEmpty()) {
        Log::WarningF(kLogCategoryNetwork, "Cannot read the configuration file '%s'", PrintableText(path).GetBuffer());
        // The reason separates a file that is there but unusable from one that is missing.
        m_configurationFailure = FileUtils::FileExists(path) ? "it cannot be read or is empty" : "not found";
        return false;
    }
    if (m_networkManager == nullptr) {
        Log::WarningF(kLogCategoryNetwork, "Cannot read the configuration file '%s': no network manager",
                      PrintableText(path).GetBuffer());
        m_configurationFailure = "it cannot be read";
        return false;
    }
    String text;
    text.AppendBytes(data.GetSize(), data.GetData());
    if (ParseNetworkConfigurationText(text, m_networkManager)) return true;
    m_configurationFailure = kNotAConfiguration;
    return false;
}

// The parser works on the network manager, passed as userData, and its answer goes back unchanged.
// Only a refusal touches the session.
int32_t ClientSession::OnConfigurationData(const void* data, int32_t length, int64_t contentLength, bool complete,
                                           const char* header, void* context, void* userData) {
    const int32_t answer = ParseNetworkConfiguration(data, length, contentLength, complete, header, nullptr, userData);
    if (answer == kHTTPDataRefused && context != nullptr) {
        ClientSession* self = static_cast<ClientSession*>(context);
        self->m_hasConfigurationFailed = true;
        // A refused transfer was told why first; a document that arrived whole and does not parse was not.
        if (self->m_configurationFailure.IsEmpty()) self->m_configurationFailure = kNotAConfiguration;
    }
    return answer;
}

// Stores the reason alone and leaves m_hasConfigurationFailed as it is. OnConfigurationData keeps
// a reason already stored here instead of its general one.
void ClientSession::OnConfigurationFailure(const char* reason, void* context, void*) {
    if (context != nullptr && reason != nullptr) static_cast<ClientSession*>(context)->m_configurationFailure = reason;
}

// Takes effect at the next AttachGame, which builds the folder in use; an empty folder brings back
// the default one.
void ClientSession::SetSavesFolder(const String& folder) {
    m_savesFolderOverride = folder;
    FileUtils::NormalizePath(m_savesFolderOverride);
}

void ClientSession::ChangeUserID(uint32_t oldID, uint32_t newID) {
    // The old id leaves the connection manager even when there is no game or both ids are equal.
    if (KXBINConnectionManager* kxbin = GetKXBIN(m_networkManager)) kxbin->RemoveUser(oldID);
    if (m_game == nullptr || oldID == newID) return;
    m_game->ChangeUserID(oldID, newID);
    m_savesFolderCreated = false;
}

// A remote user is destroyed at once. A local one stays in the game: only a leave message goes out
// on its connection, and without a connection nothing happens.
void ClientSession::RemoveUser(uint32_t userID) {
    if (m_game == nullptr) return;
    GamePlayer* user = m_game->GetPlayer(userID);
    if (user == nullptr) return;
    if (!user->IsLocal()) {
        m_game->DestroyPlayer(userID);
        return;
    }
    KXBINConnectionManager* kxbin = GetKXBIN(m_networkManager);
    KXBINRequest* request = kxbin != nullptr ? kxbin->FindRequest(userID) : nullptr;
    if (request != nullptr) request->SendMessage(KXBINRequest::kCodeLeave, userID, 0, 0);
}

// Removing a remote user reorders the table, so an index should be taken afresh for each call.
void ClientSession::RemoveUserAt(uint32_t index) {
    if (m_game == nullptr || index >= m_game->GetPlayerCount()) return;
    const GamePlayer* user = m_game->GetPlayerAt(index);
    if (user != nullptr) RemoveUser(user->GetUserID());
}

void ClientSession::AddRemoteUser(uint32_t userID, uint32_t sceneID) {
    if (m_game == nullptr) return;
    GamePlayer* user = m_game->GetPlayer(userID);
    if (user != nullptr) {
        // A known remote user just moves to the scene; a local user with this id is left alone.
        if (!user->IsLocal()) user->SetSceneID(sceneID);
        return;
    }
    user = m_game->CreatePlayer(userID, Game::kRuntimeObjectFlag, Game::kRuntimeObjectFlag);
    if (user == nullptr) return;
    // Marked remote before the scene is set, so that OnUserSceneChanged, if called for it, sends
    // nothing. DestroyRemoteUsers later finds the user by the same mark.
    user->SetLocal(false);
    user->SetSceneID(sceneID);
}

void ClientSession::OnUserSceneChanged(GamePlayer* user) {
    KXBINConnectionManager* kxbin = GetKXBIN(m_networkManager);
    if (user == nullptr || !user->IsLocal() || kxbin == nullptr || !IsConnected()) return;
    KXBINRequest* request = kxbin->FindRequest(user->GetUserID());
    if (request == nullptr) return;
    // Scene 0 means that the user is in no scene and has a message code of its own.
    request->SendMessage(user->GetSceneID() != 0 ? KXBINRequest::kCodeScene : KXBINRequest::kCodeNoScene,
                         user->GetUserID(), 0, 0);
}

void ClientSession::SendUserStreams() {
    if (m_game == nullptr) return;
    KXBINConnectionManager* kxbin = GetKXBIN(m_networkManager);
    for (uint32_t i = 0; i < m_game->GetPlayerCount(); ++i) {
        GamePlayer* user = m_game->GetPlayerAt(i);
        if (user == nullptr || !user->IsLocal()) continue;
        uint8_t format = 0;
        uint16_t rate = 0;
        m_streamBuffer.Clear(false);
        if (!user->ReadMicrophoneData(m_streamBuffer, format, rate)) continue;
        // Voice read while there are no listeners or no connection manager is dropped, not kept
        // for a later frame.
        if (user->GetDiffusionListCount() == 0 || kxbin == nullptr) {
            m_streamBuffer.Clear(false);
            continue;
        }
        const uint32_t userID = user->GetUserID();
        // The list goes out ahead of the voice frame. The flag is cleared only once a connection
        // has taken the message; until then, later frames with voice try again.
        if ((user->GetFlags() & GamePlayer::kFlagDiffusionListChanged) != 0) {
            KXBINRequest* request = kxbin->FindRequest(userID);
            if (request != nullptr) {
                request->SendMessage(KXBINRequest::kCodeDiffusionList, userID, 0, 0);
                user->ClearDiffusionListChanged();
            }
        }
        // The format sits above the 16 bits of the rate: format 1 at 22050 gives 0x00015622. The
        // buffer is both source and target, so from here on it holds the finished frame.
        WriteKXBINStreamFrame(kxbin, &m_streamBuffer, userID, 0, (uint32_t(format) << 16) | rate, m_streamBuffer);
        // Without a running server, one copy goes out on the speaker's own connection. With one,
        // each listener gets a copy on theirs, and listeners with no connection are skipped.
        if (!kxbin->IsServerRunning()) {
            KXBINRequest* request = FindStreamTarget(kxbin, userID);
            if (request != nullptr) request->QueueSend(m_streamBuffer.GetSize(), m_streamBuffer.GetData());
        } else {
            for (uint32_t j = 0; j < user->GetDiffusionListCount(); ++j) {
                KXBINRequest* request = FindStreamTarget(kxbin, user->GetDiffusionListUserAt(j));
                if (request != nullptr) request->QueueSend(m_streamBuffer.GetSize(), m_streamBuffer.GetData());
            }
        }
        m_streamBuffer.Clear(false);
    }
}

}  // namespace ClientCore
}  // namespace Nalvora
