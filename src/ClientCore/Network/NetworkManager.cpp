// The network manager's links, settings and per-frame step.
#include "ClientCore/Network/NetworkManager.h"

#include "ClientCore/Engine/ClientSystemInfo.h"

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

NetworkManager::~NetworkManager() { m_session = nullptr; }

bool NetworkManager::Initialize(EngineCore::Kernel* kernel, ClientSession* session) {
    m_kernel = kernel;
    m_session = session;
    // Without a system proxy the manager keeps its own settings and says nothing about it.
    String host;
    int32_t port = 0;
    if (GetSystemSocksProxy(host, port)) {
        m_proxyHost = host;
        m_proxyPort = port;
    }
    return true;
}

void NetworkManager::Reset(bool flag) { m_active = !flag; }

void NetworkManager::Update() {}

}  // namespace ClientCore
}  // namespace Nalvora
