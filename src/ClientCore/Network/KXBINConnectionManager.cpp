// The KXBIN connections, the user tables and the frame writers.
#include "ClientCore/Network/KXBINConnectionManager.h"

#include <cstring>
#include <initializer_list>
#include <new>

#include "ClientCore/Network/KXBINRequest.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"

namespace Nalvora {
namespace ClientCore {

using namespace EngineCore;

namespace {

// Creates, registers and destroys connections, and turns AI message records and voice data into
// framed bytes. MakeRequest puts a new connection in the list, and the register methods then bind
// user ids to it in one of two tables that the find methods search. The list owns the connections,
// while the tables and the two local connection members merely point at them, so destruction
// clears those pointers too. Changes to the list and tables are made under one mutex. The frame
// writers touch neither and work on the caller's buffers.
constexpr uint32_t kInvalidIndex = 0xFFFFFFFFu;

void AppendU32(Buffer& buffer, uint32_t value) { buffer.AddData(sizeof(value), &value); }

// AddData reads four bytes whatever the string holds, so a magic shorter than four characters is
// replaced by the player's default; a longer one is cut to its first four.
void AppendMagic(Buffer& buffer, const String& magic) {
    buffer.AddData(4, magic.GetLength() >= 4 ? magic.GetBuffer() : KXBINConnectionManager::kClientFrameMagic);
}

}  // namespace

KXBINConnectionManager::KXBINConnectionManager(NetworkManager* networkManager)
    : m_networkManager(networkManager),
      m_frameMagic(kClientFrameMagic),
      m_serverRunning(false),
      m_clientConnection(nullptr),
      m_streamConnection(nullptr) {}

// StopThread uses the Kernel instance without a null test, so the Kernel must outlive this object.
KXBINConnectionManager::~KXBINConnectionManager() { StopThread(); }

// Allocates and constructs a connection, then lists it under the mutex. If the list cannot grow,
// the connection is destroyed again, so a non-null result is always in the list.
KXBINRequest* KXBINConnectionManager::MakeRequest(bool clientSide) {
    void* block = Q3V_ALLOC(sizeof(KXBINRequest), kMemoryTagNetwork);
    if (block == nullptr) return nullptr;
    KXBINRequest* request = new (block) KXBINRequest(this, clientSide);
    m_connectionMutex.Lock();
    const bool added = m_connections.Add(request) != kInvalidIndex;
    m_connectionMutex.Unlock();
    if (!added) {
        DestroyRequest(request);
        return nullptr;
    }
    return request;
}

// Ends the placement new of MakeRequest: explicit destructor, then the block is freed with its
// size. It does not touch the list or the tables, so the caller must have taken the request out of
// them first.
void KXBINConnectionManager::DestroyRequest(KXBINRequest* request) {
    if (request == nullptr) return;
    request->~KXBINRequest();
    Memory::Free(request, sizeof(KXBINRequest));
}

void KXBINConnectionManager::RemoveAndDestroy(KXBINRequest*& request) {
    if (request == nullptr) return;
    m_connectionMutex.Lock();
    const uint32_t index = m_connections.Find(request);
    if (index != kInvalidIndex) m_connections.RemoveAt(index);
    // A user bound to this connection keeps its entry with a null value: HasUser still answers
    // true, while the find methods answer null.
    for (RequestTable* table : {&m_userRequests, &m_userStreamRequests}) {
        for (uint32_t i = 0; i < table->GetCount(); ++i) {
            if (table->GetValueAt(i) == request) table->GetValueAt(i) = nullptr;
        }
    }
    m_connectionMutex.Unlock();
    // Destroyed after the unlock, when neither the list nor the tables lead to it any more.
    DestroyRequest(request);
    request = nullptr;
}

bool KXBINConnectionManager::CreateLocalConnections() {
    RemoveAndDestroy(m_clientConnection);
    RemoveAndDestroy(m_streamConnection);
    m_clientConnection = MakeRequest(true);
    if (m_clientConnection == nullptr) return false;
    m_clientConnection->SetState(KXBINRequest::kChannelControl | KXBINRequest::kChannelMessages);
    m_streamConnection = MakeRequest(true);
    if (m_streamConnection == nullptr) return false;
    m_streamConnection->SetState(KXBINRequest::kChannelStream);
    return true;
}

uint8_t KXBINConnectionManager::GetProtocolLevel() const {
    return m_clientConnection != nullptr ? m_clientConnection->GetServerLevel() : 0;
}

KXBINRequest* KXBINConnectionManager::AddAcceptedConnection(int socket) {
    (void)socket;
    // The new connection is not kept in a member: it is reached through the list, or by user id
    // once a register method binds it.
    return MakeRequest(false);
}

void KXBINConnectionManager::StopThread() {
    m_connectionMutex.Lock();
    m_userRequests.Clear(true);
    m_userStreamRequests.Clear(true);
    // The list is copied and emptied under the mutex, and the connections are closed and destroyed
    // from the copy after the unlock. The mutex is thus not held during the closes, and a lookup
    // made meanwhile finds nothing.
    Array<KXBINRequest*, kMemoryTagNetwork> connections = m_connections;
    m_connections.RemoveAll(true);
    m_connectionMutex.Unlock();
    for (KXBINRequest* request : connections) {
        request->Close();
        DestroyRequest(request);
    }
    // Both pointed at connections that the loop has just destroyed.
    m_clientConnection = nullptr;
    m_streamConnection = nullptr;
    Kernel::NetworkState* state = Kernel::GetInstance()->GetNetworkState();
    if (state != nullptr) {
        state->ResetWords();
    }
}

void KXBINConnectionManager::Connect(const String& host, int32_t port) {
    m_connectHost = host;
    m_connectPort = port;
    // The count rises even when host and port are the same as before, so a repeated request can
    // still be told from the earlier one.
    ++m_connectCount;
}

void KXBINConnectionManager::SearchForServers(uint32_t port) {
    // Keeps the low 16 bits: 0x1FFFF is recorded as 0xFFFF.
    m_searchPort = port & 0xFFFFu;
    ++m_searchCount;
}

int32_t KXBINConnectionManager::CreateServer(uint16_t port) {
    m_createdServerPort = port;
    return 0;
}

bool KXBINConnectionManager::RegisterUserRequest(KXBINRequest* request, uint32_t userID) {
    // The channels are set before the connection can be found through the table.
    if (request != nullptr) request->SetState(KXBINRequest::kChannelControl | KXBINRequest::kChannelMessages);
    m_connectionMutex.Lock();
    uint32_t index;
    if (m_userRequests.Find(userID, index)) {
        // Replacing the value leaves the former connection in the list; it just stops being this
        // user's.
        m_userRequests.GetValueAt(index) = request;
    } else {
        m_userRequests.Add(userID, request);
    }
    m_connectionMutex.Unlock();
    return true;
}

bool KXBINConnectionManager::SetUserStreamRequest(KXBINRequest* request, uint32_t userID) {
    if (request != nullptr) {
        request->SetState(KXBINRequest::kChannelControl | KXBINRequest::kChannelMessages | KXBINRequest::kChannelStream);
    }
    m_connectionMutex.Lock();
    uint32_t index;
    if (m_userStreamRequests.Find(userID, index)) {
        m_userStreamRequests.GetValueAt(index) = request;
    } else {
        m_userStreamRequests.Add(userID, request);
    }
    m_connectionMutex.Unlock();
    return true;
}

void KXBINConnectionManager::UnregisterUser(uint32_t userID) {
    m_connectionMutex.Lock();
    // The connections themselves stay listed and open, because removing a user ends the binding
    // and not the connection.
    m_userRequests.Remove(userID);
    m_userStreamRequests.Remove(userID);
    m_connectionMutex.Unlock();
}

// The caller must hold the connection mutex, since the index is good only while the table does not
// change. A closing connection counts as none, so new traffic is not handed to it.
KXBINRequest* KXBINConnectionManager::FindIn(const RequestTable& table, uint32_t userID) {
    uint32_t index;
    if (!table.Find(userID, index)) return nullptr;
    KXBINRequest* request = table.GetValueAt(index);
    return request != nullptr && !request->IsClosing() ? request : nullptr;
}

KXBINRequest* KXBINConnectionManager::FindRequest(uint32_t userID) {
    m_connectionMutex.Lock();
    KXBINRequest* request = FindIn(m_userRequests, userID);
    m_connectionMutex.Unlock();
    return request;
}

KXBINRequest* KXBINConnectionManager::FindStreamRequest(uint32_t userID) {
    m_connectionMutex.Lock();
    KXBINRequest* request = FindIn(m_userStreamRequests, userID);
    m_connectionMutex.Unlock();
    return request;
}

bool KXBINConnectionManager::HasUser(uint32_t userID) {
    m_connectionMutex.Lock();
    uint32_t index;
    const bool found = m_userRequests.Find(userID, index);
    m_connectionMutex.Unlock();
    return found;
}

bool KXBINConnectionManager::WriteMessageFrame(CommandBuffer* messages, uint32_t idA, uint32_t idB, Buffer* out) {
    if (messages == nullptr) return true;
    const uint32_t start = messages->GetCursor();
    // Two size bytes and the kind byte must be there before they are read.
    if (messages->GetRemainingSize() < 3) return false;
    const uint8_t* record = messages->GetData() + start;
    uint16_t size;
    std::memcpy(&size, record, sizeof(size));
    // The sum is made in 32 bits, so the largest size, 65535, gives 65537 and does not wrap. A
    // size of 10 gives a 12-byte record, and the frame is 4 + 1 + 12 + 12 = 29 bytes.
    const uint32_t total = uint32_t(size) + 2;
    if (total > messages->GetRemainingSize()) return false;
    const uint8_t kind = record[2];
    if (out != nullptr) {
        const char letter = kind == 17 ? 'M' : kind == 34 ? 'B' : 0;
        // Room for the whole frame is taken first, so running out of memory leaves no partial
        // frame in out and the cursor stays at the record.
        if (!out->Reserve(out->GetSize() + KXBINRequest::kFrameHeaderSize + total)) return false;
        AppendMagic(*out, m_frameMagic);
        out->AddData(1, &letter);
        AppendU32(*out, total);
        AppendU32(*out, idA);
        AppendU32(*out, idB);
        out->AddData(total, record);
        // The frame has been written although the answer is false. To get past such a record the
        // caller can call again with a null out, which skips this return.
        if (kind == 34) return false;
    }
    messages->SetCursor(start + total);
    return true;
}

bool WriteKXBINStreamFrame(KXBINConnectionManager* manager, const Buffer* data, uint32_t idA, uint32_t idB,
                           uint32_t format, Buffer& out) {
    if (manager == nullptr || data == nullptr) return true;
    // The data is copied out before out is cleared, because both may be the same Buffer. The
    // scratch belongs to the manager and is overwritten by the next call.
    Buffer& scratch = manager->GetStreamScratch();
    scratch.Clear(false);
    scratch.AddData(data->GetSize(), data->GetData());
    out.Clear(false);
    if (!out.Reserve(KXBINRequest::kFrameHeaderSize + 8 + scratch.GetSize())) return true;
    AppendMagic(out, manager->GetFrameMagic());
    const char letter = 'N';
    out.AddData(1, &letter);
    // The payload length counts the two words ahead of the data: 160 bytes of voice give 168 here
    // and 160 in the size word below, in a frame of 185 bytes.
    AppendU32(out, scratch.GetSize() + 8);
    AppendU32(out, idA);
    AppendU32(out, idB);
    AppendU32(out, scratch.GetSize());
    AppendU32(out, format);
    out.AddData(scratch.GetSize(), scratch.GetData());
    return true;
}

}  // namespace ClientCore
}  // namespace Nalvora
