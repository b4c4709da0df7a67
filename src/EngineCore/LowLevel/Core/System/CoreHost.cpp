// The registered host of the core library and the stand-alone answers given without one.
#include "EngineCore/LowLevel/Core/System/CoreHost.h"

#include <atomic>
#include <new>

namespace Nalvora {
namespace EngineCore {

namespace {

// No engine: no roots, the player's client kind.
class StandAloneHost : public CoreHost {
public:
    const String& GetHomePath() const override { return m_empty; }
    const String& GetAlternativeRoot() const override { return m_empty; }
    int32_t GetClientKind() const override { return 1; }

private:
    String m_empty;
};

// Built in static storage on first use and never destroyed, so that it answers during static
// initialisation and at exit alike.
const CoreHost& GetStandAloneHost() {
    alignas(StandAloneHost) static unsigned char storage[sizeof(StandAloneHost)];
    static const CoreHost* const host = new (storage) StandAloneHost();
    return *host;
}

std::atomic<CoreHost*> g_host{nullptr};

}  // namespace

CoreHost* CoreHost::Register(CoreHost* host) { return g_host.exchange(host); }

void CoreHost::Unregister(CoreHost* host) {
    CoreHost* expected = host;
    g_host.compare_exchange_strong(expected, nullptr);
}

const CoreHost& CoreHost::Get() {
    const CoreHost* host = g_host.load();
    return host != nullptr ? *host : GetStandAloneHost();
}

}  // namespace EngineCore
}  // namespace Nalvora
