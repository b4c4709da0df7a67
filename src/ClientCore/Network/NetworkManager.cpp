// The network manager's links, settings and per-frame step.
#include "ClientCore/Network/NetworkManager.h"

#include <cstring>
#include <new>

#include "ClientCore/Engine/ClientSystemInfo.h"
#include "ClientCore/Network/KXBINConnectionManager.h"
#include "EngineCore/Kernel/Kernel.h"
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

}  // namespace ClientCore
}  // namespace Nalvora
