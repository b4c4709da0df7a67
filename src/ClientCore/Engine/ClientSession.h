// The client's link between the running application and the outside: the attached game, its identifier and
// saves folder, the network manager it reports to, the users other machines own, the events and HUD action
// calls the host queues for the game, the host's event hooks, and (as an XML document itself) the
// environment and configuration answers that the network code parses into it.
//
// Memory contract: one instance, made by ClientEngine::Init (Memory::New, tag 0), owned by the client
// engine and destroyed before the network manager. The game is not owned and no reference is taken. The
// queues, hook tables and buffers grow under tag 0 and keep their storage until the session goes (the action
// queues are freed when the game is detached). The environment scratch table (tag 0) holds the variables of
// the last .sts file read until the next read empties it; reading a file takes one Buffer for the file and
// one for its unpacked records, both freed before the call returns. Main thread only.
//
// Sources: ClientSession.cpp (attach, frame, users, streams, configuration), ClientSession_Events.cpp (host
// events and event hooks), ClientSession_Actions.cpp (host-to-script actions), ClientSession_Environment.cpp
// (users' environments and user files).
#pragma once

#include <cstdint>

#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/XML/XMLObject.h"
#include "EngineCore/LowLevel/Core/Base/Array.h"
#include "EngineCore/LowLevel/Core/Base/Buffer.h"
#include "EngineCore/LowLevel/Core/Text/HashTable.h"
#include "EngineCore/LowLevel/Core/Text/String.h"
#include "EngineCore/Q3VX/Q3VXAIVariable.h"

namespace Nalvora {
namespace EngineCore {
class AIMessageManager;
class Game;
class GamePlayer;
class HUDAction;
}  // namespace EngineCore
namespace ClientCore {

using EngineCore::String;

class NetworkManager;

class ClientSession : public EngineCore::XMLObject {
public:
    // A host event hook: (argument count, the arguments as an array of Q3VX::AIVariable, user data). The
    // strings point into the message and live only during the call.
    typedef void (*EventHook)(uint8_t argumentCount, const void* arguments, void* userData);
    static constexpr uint32_t kMaxHookArguments = 64;
    static constexpr uint32_t kMaxActionArguments = 4;

    // A HUD action call queued with separate argument texts.
    struct ActionCall {
        String name;
        uint32_t argumentCount = 0;
        String arguments[kMaxActionArguments];
    };
    // A HUD action call queued with its arguments in one comma-separated text.
    struct ActionCallText {
        String name;
        uint32_t argumentCount = 0;
        String argumentText;
    };

    ClientSession();
    // Clears the network manager's link back; with a game still attached removes the callbacks and the
    // message hook it installed and destroys the remote users.
    ~ClientSession();
    ClientSession(const ClientSession&) = delete;
    ClientSession& operator=(const ClientSession&) = delete;

    void SetNetworkManager(NetworkManager* manager) { m_networkManager = manager; }
    NetworkManager* GetNetworkManager() const { return m_networkManager; }

    // Attaches a game under the pack name it came from: its identifier (the game's, else the CRC-32 of its
    // name XOR 0x203C), the pack key and saves folder, the scene-change callback and the message hook, then
    // restarts the game (Stop, then Start). Null detaches: game and identifier cleared, both action queues
    // emptied. Either way the KXBIN connections are reset.
    void AttachGame(EngineCore::Game* game, const String& packName);
    const String& GetSavesFolder() const { return m_savesFolder; }
    const String& GetGameIDText() const { return m_gameIDText; }
    EngineCore::Game* GetGame() const { return m_game; }
    uint32_t GetGameID() const { return m_gameID; }
    // The last user id the local server assigned (a counter it increments for each new id).
    uint32_t GetLastAssignedUserID() const { return m_lastAssignedUserID; }
    void SetLastAssignedUserID(uint32_t id) { m_lastAssignedUserID = id; }

    // Destroys the remote users, resets the network state (flag: for a reload) and unmounts the packs.
    void Reset(bool flag);
    // The per-frame step; nothing without a game: a received environment element applied, extra local users
    // announced, the host's events flushed, the queued action calls run, the voice streams sent.
    void Update();
    // Asks for the configuration at the URI: a "file:/" URI is read at once and parsed; another is fetched by
    // the network manager's HTTP client. False, with the reason logged (and kept for GetConfigurationFailure),
    // for an empty URI, an unreadable file or a document that does not parse, and a request that could not be
    // sent.
    bool RequestConfiguration(const String& uri);
    // True once a configuration fetched over HTTP was refused, failed, timed out or did not parse (the
    // application then runs without it); a new request clears it.
    bool HasConfigurationFailed() const { return m_hasConfigurationFailed; }
    // Why the last configuration asked for could not be taken, in words a user reads ("the server answered 404
    // Not Found", "it is not a network configuration"); empty while none failed.
    const String& GetConfigurationFailure() const { return m_configurationFailure; }

    // The folder that replaces the game's saves folder at the next attach ("file://" and a trailing '/'
    // removed).
    void SetSavesFolder(const String& folder);
    const String& GetSavesFolderOverride() const { return m_savesFolderOverride; }

    // --- Users (ClientSession.cpp) ---
    // Renumbers a user: the KXBIN tables drop the old id; with a game and different ids the game's user
    // changes id.
    void ChangeUserID(uint32_t oldID, uint32_t newID);
    // A remote user is destroyed; a local one with a connection tells the server it leaves (code 2) and
    // stays.
    void RemoveUser(uint32_t userID);
    void RemoveUserAt(uint32_t index);
    // Makes the remote user of that id in that scene (a present remote user only takes the scene id; a local
    // one is left alone). Nothing without a game.
    void AddRemoteUser(uint32_t userID, uint32_t sceneID);
    // Tells the server a local user's scene (code 16, or 32 for none) while connected.
    void OnUserSceneChanged(EngineCore::GamePlayer* user);
    // Sends each local user's captured voice to the users of its diffusion list.
    void SendUserStreams();

    // --- Host events and hooks (ClientSession_Events.cpp) ---
    // Queues a handler call (kind 17) to the user's instance of the model (the text after its last '/'),
    // arguments tagged number, string, boolean, anything else nil. False, nothing queued, for a null or empty
    // model name or an event too long for the message's 16-bit size.
    bool SendEventToUser(uint32_t userID, const char* model, const char* handler, uint8_t argumentCount,
                         const Q3VX::AIVariable* arguments);
    // Hands one of the two event queues to the game's message manager (they take turns); false without a
    // game.
    bool FlushEvents();
    // False when a hook of that model (after its last '/') and handler exists or the table cannot grow.
    bool InstallEventHook(const char* model, const char* handler, EventHook hook, void* userData);
    void UninstallEventHook(const char* model, const char* handler);
    uint32_t GetEventHookCount() const { return m_eventHooks.GetCount(); }
    // The message hook: forwards messages for users of other machines (true: not dispatched here), and calls
    // the host hook of a kind-17 message's model and handler with its decoded arguments.
    bool OnAIMessage(EngineCore::CommandBuffer& message);
    // The two event queues (tests and the host's flush read them).
    const EngineCore::CommandBuffer& GetEventQueue(uint32_t index) const { return m_eventQueues[index & 1]; }
    uint8_t GetEventQueueSwap() const { return m_eventQueueSwap; }

    // --- Host-to-script actions (ClientSession_Actions.cpp) ---
    // Queues a call of the local user's HUD action with up to four argument texts. False for a null or empty
    // name; true otherwise (a call the queue cannot take is dropped).
    bool QueueActionCall(const char* name, uint16_t argumentCount, const char* const* arguments);
    // The same with the arguments in one comma-separated text.
    bool QueueActionCallWithText(const String& name, uint32_t argumentCount, const String& argumentText);
    // Run the queued calls in order; a call whose action runs stops its queue until the next frame. False
    // without a game.
    bool RunQueuedActionCallsWithText();
    bool RunQueuedActionCalls();
    uint32_t GetQueuedActionCallCount() const { return m_queuedActionCalls.GetCount(); }
    uint32_t GetQueuedActionCallWithTextCount() const { return m_queuedActionCallsWithText.GetCount(); }

    // --- Users' environments and user files (ClientSession_Environment.cpp) ---
    // Reached through the game's storage callbacks, which AttachGame installs. Environments go to the
    // environment server when the network configuration names one with an address (a form post, true once
    // handed over), otherwise to the file <savesFolder>/<name>.sts. Names come from scripts: a name that is
    // not a safe relative path is logged and refused (false, no file touched). Log category 102.
    //
    // .sts file: version byte 2, u32 raw length, then the record set compressed as one zlib stream. Record
    // set: u32 count, then per record u32 name size (zero included), the name and its zero, the type byte and
    // the value (number: 32-bit float; string: u32 size with its zero, the text and its zero; boolean: one
    // byte; other types: nothing, read back as nil). Version 1 files hold environment XML and are only read.
    static constexpr uint8_t kEnvironmentFileVersion = 2;
    static constexpr uint32_t kEnvironmentFileHeaderSize = 5;
    // The largest record set a file may unpack to, whatever raw length it claims.
    static constexpr uint32_t kMaxEnvironmentContentSize = 64u << 20;

    bool SaveEnvironment(EngineCore::GamePlayer* user, const String& name);
    // Empties the user's environment, then asks the server or reads the file; from a file, the user gets the
    // name and every stored variable ready (the nil "__Dummy__" when there is none).
    bool LoadEnvironment(EngineCore::GamePlayer* user, const String& name);
    // False when a data server is configured, and when the file stays (a missing one counts as deleted).
    bool DeleteEnvironment(const String& name);
    // Saves the user's variables that match the name or pattern into the stored environment (merged with
    // what the file holds), or posts them.
    bool SaveEnvironmentVariables(EngineCore::GamePlayer* user, const String& name, const String& pattern);
    // Loads the stored variables that match; the user's matching variables not found end kStatusNone.
    bool LoadEnvironmentVariables(EngineCore::GamePlayer* user, const String& name, const String& pattern);
    // Uploads the bytes to the data server when one is configured, otherwise writes <savesFolder>/<name>.
    bool WriteUserFile(const String& fileName, const EngineCore::Buffer& data);
    // Compresses the record set into the environment's file (written beside it, then renamed over it, so a
    // failed write keeps the old file); empty content deletes the file.
    bool WriteEnvironmentFile(const String& name, const EngineCore::Buffer& content);
    // Fills the scratch table from the first readable of this game's environment files.
    bool ReadEnvironmentFile(const String& name);
    const EngineCore::StringHashTable<EngineCore::AIVariable>& GetEnvironmentVariables() const {
        return m_environmentVariables;
    }
    const String& GetPackKey() const { return m_packKey; }

    // Appends the record set of the table's variables that pass the filter (all of them for null) to out.
    static bool WriteEnvironmentRecords(const EngineCore::StringHashTable<EngineCore::AIVariable>& variables,
                                        const String* filter, EngineCore::Buffer& out);
    // Decodes the bytes of a whole .sts file into the table (emptied first). False, with the table empty,
    // for a file that is too short, does not unpack within its raw length, or whose records are cut short.
    static bool DecodeEnvironmentFile(const uint8_t* data, uint32_t size,
                                      EngineCore::StringHashTable<EngineCore::AIVariable>& out);

private:
    enum RunResult { kRunDone, kRunBlocked };

    // Destroys every remote user of the attached game.
    void DestroyRemoteUsers();
    // Runs one call on the local user's action: kRunBlocked when the action is running.
    RunResult RunActionCall(const String& name, const String* arguments, uint32_t argumentCount, bool quotedStrings,
                            bool emptyIsString, const String& logText);
    // Appends the event in messageBuffer's place to the queue whose turn it is; the hook side.
    void CallEventHook(EngineCore::CommandBuffer& message);
    // Installs the game's six storage callbacks with this session as their data, or removes them.
    void SetStorageCallbacks(EngineCore::Game* game, bool install);
    // <savesFolder>/<name><extension>, the folder created first unless `createFolder` is clear; false (logged)
    // for a name that is not a safe relative path.
    bool MakeSavesPath(const String& name, const char* extension, bool createFolder, String& path);
    // Posts the user's variables (those that pass the filter, all for null) to the environment server.
    bool PostEnvironment(EngineCore::GamePlayer* user, const String& name, const String* filter);
    // The data callback of a configuration fetched over HTTP (context: the session, userData: the network
    // manager): ParseNetworkConfiguration, remembering a failure.
    static int32_t OnConfigurationData(const void* data, int32_t length, int64_t contentLength, bool complete,
                                       const char* header, void* context, void* userData);
    // The failure note of that request: keeps the HTTP client's reason.
    static void OnConfigurationFailure(const char* reason, void* context, void* userData);

    NetworkManager* m_networkManager;
    EngineCore::Game* m_game;
    uint32_t m_gameID;
    uint32_t m_lastAssignedUserID = 0;
    EngineCore::Buffer m_messageBuffer;
    EngineCore::Buffer m_streamBuffer;
    String m_savesFolderOverride;
    String m_savesFolder;
    String m_gameIDText;
    String m_packKey;
    EngineCore::StringHashTable<EngineCore::AIVariable> m_environmentVariables;
    bool m_savesFolderCreated;
    bool m_hasConfigurationFailed;
    String m_configurationFailure;
    EngineCore::Array<ActionCallText> m_queuedActionCallsWithText;
    EngineCore::Array<ActionCall> m_queuedActionCalls;
    struct InstalledHook {
        EventHook hook;
        void* userData;
    };
    EngineCore::StringHashTable<InstalledHook> m_eventHooks;
    Q3VX::AIVariable m_hookArguments[kMaxHookArguments];
    String m_hookKey;
    EngineCore::CommandBuffer m_pendingEventArguments;
    EngineCore::CommandBuffer m_eventQueues[2];
    uint8_t m_eventQueueSwap;
};

}  // namespace ClientCore
}  // namespace Nalvora
