// The player's KXBIN connections: the main connection to a server with its stream connection, the
// connections a local server accepted, the tables that bind user ids to the connection carrying their
// control and AI message traffic and to the one carrying their voice, and the frame writers for AI messages
// and voice data.
//
// Memory contract: one instance per NetworkManager, made by NetworkManager::Initialize (Memory::Alloc,
// kMemoryTagNetwork) and destroyed with it; it owns its connections (kMemoryTagNetwork). The tables and the
// list grow by the Array rule under kMemoryTagNetwork. The socket thread, searches and the server's listener
// belong to the networking subsystem; this version starts no thread.
//
// Threads: the request tables and the connection list are changed under the connection mutex, because the
// socket thread walks them; everything else runs on the main thread.
#pragma once

#include <cstdint>

#include "EngineCore/LowLevel/Core/Base/Array.h"
#include "EngineCore/LowLevel/Core/Base/Buffer.h"
#include "EngineCore/LowLevel/Core/Base/Thread.h"
#include "EngineCore/LowLevel/Core/Text/HashTable.h"
#include "EngineCore/LowLevel/Core/Text/String.h"

namespace Nalvora {
namespace ClientCore {

using EngineCore::Buffer;
using EngineCore::CommandBuffer;
using EngineCore::String;

class KXBINRequest;
class NetworkManager;

class KXBINConnectionManager {
public:
    // Frame magics: the player writes "KMN3"; both are read.
    static constexpr const char* kClientFrameMagic = "KMN3";
    static constexpr const char* kServerFrameMagic = "KMS3";

    explicit KXBINConnectionManager(NetworkManager* networkManager);
    // Destroys every connection.
    ~KXBINConnectionManager();
    KXBINConnectionManager(const KXBINConnectionManager&) = delete;
    KXBINConnectionManager& operator=(const KXBINConnectionManager&) = delete;

    NetworkManager* GetNetworkManager() const { return m_networkManager; }
    // The 4-character magic at the head of every frame written.
    void SetFrameMagic(const String& magic) { m_frameMagic = magic; }
    const String& GetFrameMagic() const { return m_frameMagic; }
    // Set while a local server runs: frames go to every peer's connection instead of the main one.
    bool IsServerRunning() const { return m_serverRunning; }
    void SetServerRunning(bool running) { m_serverRunning = running; }

    // --- Connections ---
    // Replaces the main connection (control and AI messages, channel bits 3) and the stream connection
    // (channel bits 4) by new ones this side opens; false when memory runs out.
    bool CreateLocalConnections();
    // The main connection (null when there is none) and its protocol level (the server's, 0 without one).
    KXBINRequest* GetClientConnection() const { return m_clientConnection; }
    KXBINRequest* GetStreamConnection() const { return m_streamConnection; }
    uint8_t GetProtocolLevel() const;
    // A connection a local server accepted (the socket is the networking subsystem's; -1 for none); null
    // when memory runs out.
    KXBINRequest* AddAcceptedConnection(int socket);
    uint32_t GetConnectionCount() const { return m_connections.GetCount(); }
    KXBINRequest* GetConnectionAt(uint32_t index) const { return m_connections[index]; }
    // Closes every connection and clears the request tables and the Kernel's network state (the socket
    // thread, when one ran, would start again).
    void StopThread();

    // --- Servers (recorded here; the socket thread that acts on them belongs to the networking subsystem) ---
    // The server to connect to; an empty host with port -1 closes every connection.
    void Connect(const String& host, int32_t port);
    // A search of the local network on the port (0xFFFF ends a search in progress).
    void SearchForServers(uint32_t port);
    // A local server on the port; answers 0 while no listener can be made.
    int32_t CreateServer(uint16_t port);
    const String& GetConnectHost() const { return m_connectHost; }
    int32_t GetConnectPort() const { return m_connectPort; }
    uint32_t GetConnectCount() const { return m_connectCount; }
    uint32_t GetSearchPort() const { return m_searchPort; }
    uint32_t GetSearchCount() const { return m_searchCount; }
    int32_t GetCreatedServerPort() const { return m_createdServerPort; }

    // --- Users ---
    // Binds the id to the connection (or to none) in the request table, adding or replacing the entry; the
    // stream form in the stream table. A connection given gets channel bits 3 (respectively 7).
    bool RegisterUserRequest(KXBINRequest* request, uint32_t userID);
    bool SetUserStreamRequest(KXBINRequest* request, uint32_t userID);
    // Drops the id from both tables.
    void UnregisterUser(uint32_t userID);
    // The connection registered for the id, null when absent, none or closing.
    KXBINRequest* FindRequest(uint32_t userID);
    KXBINRequest* FindStreamRequest(uint32_t userID);
    // Whether the request table holds the id, with or without a connection.
    bool HasUser(uint32_t userID);

    // --- Frames ---
    // The record at the messages' cursor (u16 size L, kind K, ...) becomes one frame appended to out: the
    // magic, 'M' for kind 17, 'B' for 34, 0 for others, L + 2, idA, idB and the record's L + 2 bytes. Kind 34
    // leaves the cursor at the record and answers false; other kinds move it past and answer true; a null out
    // only moves past. A record that passes the end of the messages writes nothing and answers false.
    bool WriteMessageFrame(CommandBuffer* messages, uint32_t idA, uint32_t idB, Buffer* out);
    // Scratch copy of the voice data a stream frame is written from.
    Buffer& GetStreamScratch() { return m_streamScratch; }

private:
    typedef EngineCore::IntegerHashTable<KXBINRequest*, EngineCore::kMemoryTagNetwork> RequestTable;

    KXBINRequest* MakeRequest(bool clientSide);
    void DestroyRequest(KXBINRequest* request);
    // Takes the request out of the list (under the mutex) and destroys it.
    void RemoveAndDestroy(KXBINRequest*& request);
    static KXBINRequest* FindIn(const RequestTable& table, uint32_t userID);

    NetworkManager* m_networkManager;
    String m_frameMagic;
    bool m_serverRunning;
    KXBINRequest* m_clientConnection;
    KXBINRequest* m_streamConnection;
    EngineCore::Array<KXBINRequest*, EngineCore::kMemoryTagNetwork> m_connections;
    RequestTable m_userRequests;
    RequestTable m_userStreamRequests;
    EngineCore::Mutex m_connectionMutex;
    Buffer m_streamScratch;
    String m_connectHost;
    int32_t m_connectPort = -1;
    uint32_t m_connectCount = 0;
    uint32_t m_searchPort = 0;
    uint32_t m_searchCount = 0;
    int32_t m_createdServerPort = -1;
};

// Replaces out's content by one 'N' frame carrying the data (data and out may be the same Buffer): the
// manager's magic, 'N', the payload length (data size + 8), idA, idB, the data size, the format word, the
// data. Nothing for a null manager or data. True.
bool WriteKXBINStreamFrame(KXBINConnectionManager* manager, const Buffer* data, uint32_t idA, uint32_t idB,
                           uint32_t format, Buffer& out);

}  // namespace ClientCore
}  // namespace Nalvora
