// The client's tables of game servers and web hosts.
#include "ClientCore/Network/ClientServerList.h"

#include "EngineCore/LowLevel/Core/Base/CRC32.h"

namespace Nalvora {
namespace ClientCore {

namespace {

ServerInfos* FindIn(ServerTable& table, uint32_t id) {
    uint32_t index;
    return table.Find(id, index) ? &table.GetValueAt(index) : nullptr;
}

// After either path index is the record's place in the table, so a null result means only that the
// insertion failed.
ServerInfos* FindOrAdd(ServerTable& table, uint32_t id) {
    uint32_t index;
    if (!table.Find(id, index)) {
        if (!table.InsertEmpty(id, index)) return nullptr;
        // An empty record starts with id 0, which ResolveCookie's callers read as no host, so the
        // key is copied in.
        table.GetValueAt(index).id = id;
    }
    return &table.GetValueAt(index);
}

}  // namespace

// The bytes are hashed as given, so names differing only in case get different ids.
uint32_t MakeServerID(const String& text) {
    return EngineCore::CRC32::Compute(text.GetLength(), text.GetBuffer(), 0);
}

// Without the zero test, an unset server id would add a record under key 0.
ServerInfos* ClientServerList::GetWebHost(uint32_t id) { return id == 0 ? nullptr : FindOrAdd(webHosts, id); }

ServerInfos* ClientServerList::FindHost(const String& host) { return FindIn(webHosts, MakeServerID(host)); }

ServerInfos* ClientServerList::FindHostById(uint32_t id) { return FindIn(webHosts, id); }

// An existing record's cookie is overwritten; ResolveCookie therefore calls this only after
// FindHost has failed.
ServerInfos* ClientServerList::AddHost(const String& host, const String& cookie) {
    const uint32_t id = MakeServerID(host);
    ServerInfos* record = FindOrAdd(webHosts, id);
    if (record == nullptr) return nullptr;
    record->id = id;
    record->host = host;
    // Cookies are never shared between hosts: one domain's hosts may belong to different owners.
    record->cookie = cookie;
    return record;
}

ServerInfos* ClientServerList::GetOrAddGameServer(uint32_t id) { return FindOrAdd(gameServers, id); }

void ClientServerList::Clear(bool clearSession) {
    gameServers.Clear(true);
    webHosts.Clear(true);
    // With the ids at 0, the server getters return null instead of adding empty records again.
    environmentServerId = 0;
    authenticationServerId = 0;
    dataServerId = 0;
    networkStatus = kNetworkStatusNone;
    currentServerId = 0;
    serverStatus = kConnectionStatusNone;
    if (clearSession) currentSessionId = 0;
    sessionStatus = kConnectionStatusNone;
}

}  // namespace ClientCore
}  // namespace Nalvora
