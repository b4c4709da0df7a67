// The network manager's links, settings and per-frame step.
#include "ClientCore/Network/NetworkManager.h"

#include <cstring>
#include <new>

#include "ClientCore/Engine/ClientSystemInfo.h"
#include "ClientCore/Network/HTTPConnectionManager.h"
#include "ClientCore/Network/KXBINConnectionManager.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Base/CRC32.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"

namespace Nalvora {
namespace ClientCore {

NetworkManager::NetworkManager()
    : m_kernel(nullptr),
      m_session(nullptr),
      m_http(nullptr),
      m_kxbin(nullptr),
      m_proxyPort(0),
      m_clientType(1),
      m_socketTimeout(kDefaultSocketTimeout),
      m_active(true) {}

NetworkManager::~NetworkManager() {
    if (m_kxbin != nullptr) {
        m_kxbin->~KXBINConnectionManager();
        EngineCore::Memory::Free(m_kxbin, sizeof(KXBINConnectionManager));
        m_kxbin = nullptr;
    }
    if (m_http != nullptr) {
        m_http->~HTTPConnectionManager();
        EngineCore::Memory::Free(m_http, sizeof(HTTPConnectionManager));
        m_http = nullptr;
    }
    m_session = nullptr;
}

bool NetworkManager::Initialize(EngineCore::Kernel* kernel, ClientSession* session) {
    m_kernel = kernel;
    m_session = session;
    if (m_kxbin == nullptr) {
        void* block = Q3V_ALLOC(sizeof(KXBINConnectionManager), EngineCore::kMemoryTagNetwork);
        if (block == nullptr) return false;
        m_kxbin = new (block) KXBINConnectionManager(this);
        m_kxbin->SetFrameMagic(KXBINConnectionManager::kClientFrameMagic);
    }
    if (m_http == nullptr) {
        void* block = Q3V_ALLOC(sizeof(HTTPConnectionManager), EngineCore::kMemoryTagNetwork);
        if (block == nullptr) return false;
        m_http = new (block) HTTPConnectionManager();
    }
    // Without a system proxy the manager keeps its own settings and says nothing about it.
    String host;
    int32_t port = 0;
    if (GetSystemSocksProxy(host, port)) {
        m_proxyHost = host;
        m_proxyPort = port;
    }
    return true;
}

void NetworkManager::ResetNetworkState(bool flag) {
    EngineCore::Kernel::NetworkState* state = EngineCore::Kernel::GetInstance()->GetNetworkState();
    if (state != nullptr) {
        state->status = EngineCore::Kernel::kNetworkStatusNone;
        std::memset(state->words, 0, sizeof(state->words));
    }
    if (m_kxbin != nullptr) m_kxbin->StopThread();
    m_active = !flag;
}

void NetworkManager::Update() {}

void NetworkManager::UpdateKernelServerInfos() {
    EngineCore::Kernel::NetworkState* state = EngineCore::Kernel::GetInstance()->GetNetworkState();
    if (state == nullptr) return;
    const String& url = state->environmentURL;
    const uint32_t id = url.IsEmpty() ? 0 : EngineCore::CRC32::Compute(url.GetLength(), url.GetBuffer(), 0);
    if (id == m_servers.GetEnvironmentServerID()) return;
    m_servers.SetEnvironmentServerID(id);
    if (m_servers.GetDataServerID() == 0) m_servers.SetDataServerID(id);
    ServerInfos* server = m_servers.GetCurrentServer();
    if (server == nullptr) return;
    if (!server->host.EqualsText(url.GetBuffer())) server->host = url;
    server->cookie.Empty();
}

}  // namespace ClientCore
}  // namespace Nalvora
