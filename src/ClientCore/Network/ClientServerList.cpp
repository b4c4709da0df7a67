// The client's table of web servers.
#include "ClientCore/Network/ClientServerList.h"

namespace Nalvora {
namespace ClientCore {

ServerInfos* ClientServerList::GetServer(uint32_t id) {
    if (id == 0) return nullptr;
    uint32_t index;
    if (!m_webHosts.Find(id, index)) {
        if (!m_webHosts.InsertEmpty(id, index)) return nullptr;
        m_webHosts.GetValueAt(index).id = id;
    }
    return &m_webHosts.GetValueAt(index);
}

void ClientServerList::Clear() {
    m_webHosts.Clear(true);
    m_environmentServerID = 0;
    m_dataServerID = 0;
}

}  // namespace ClientCore
}  // namespace Nalvora
