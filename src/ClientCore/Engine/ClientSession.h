// The client's link between the running application and the outside: the attached game, its identifier and
// saves folder, the network manager it reports to, and (as an XML document itself) the environment and
// configuration answers that the network code parses into it.
//
// Memory contract: one instance, made by ClientEngine::Init (Memory::Alloc, tag 0), owned by the client
// engine and destroyed before the network manager. The game is not owned and no reference is taken. This
// version keeps the links, the folders and the document; the per-frame work arrives with the game layer.
// Main thread only.
#pragma once

#include <cstdint>

#include "EngineCore/HighLevel/XML/XMLObject.h"
#include "EngineCore/LowLevel/Core/Text/String.h"

namespace Nalvora {
namespace EngineCore {
class Game;
}
namespace ClientCore {

using EngineCore::String;

class NetworkManager;

class ClientSession : public EngineCore::XMLObject {
public:
    ClientSession();
    // Clears the network manager's link back to this session.
    ~ClientSession();
    ClientSession(const ClientSession&) = delete;
    ClientSession& operator=(const ClientSession&) = delete;

    void SetNetworkManager(NetworkManager* manager) { m_networkManager = manager; }
    NetworkManager* GetNetworkManager() const { return m_networkManager; }

    // Attaches a game under the pack name it came from: its identifier (the game's, else the CRC-32 of its
    // name XOR 0x203C), the pack key and saves folder, then restarts the game (Stop, then Start). Null
    // detaches: game and identifier cleared.
    void AttachGame(EngineCore::Game* game, const String& packName);
    const String& GetSavesFolder() const { return m_savesFolder; }
    EngineCore::Game* GetGame() const { return m_game; }
    uint32_t GetGameID() const { return m_gameID; }

    // Drops the remote users and resets the network manager (flag: for a reload).
    void Reset(bool flag);
    // The per-frame step; nothing without a game. A received document is taken in and emptied (applying its
    // environment element comes with the player environments).
    void Update();
    // Asks for the configuration at the URI: a "file:/" URI is read at once and parsed into the document;
    // another is fetched by the network manager's HTTP client when there is one. False only for an empty
    // URI.
    bool RequestConfiguration(const String& uri);

    // The folder that replaces the game's saves folder at the next attach ("file://" and a trailing '/'
    // removed).
    void SetSavesFolder(const String& folder);
    const String& GetSavesFolderOverride() const { return m_savesFolderOverride; }

private:
    NetworkManager* m_networkManager;
    EngineCore::Game* m_game;
    uint32_t m_gameID;
    String m_savesFolderOverride;
    String m_savesFolder;
    String m_gameIDText;
    String m_packKey;
    bool m_savesFolderCreated;
};

}  // namespace ClientCore
}  // namespace Nalvora
