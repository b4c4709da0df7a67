// Takes arbitrary bytes as one AI message at the client session's message hook: its target and handler are
// looked into, it is forwarded when it names a user known only through a connection, and its arguments are
// decoded for the host hook of its model and handler. Every read must stay inside the message.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "ClientCore/Engine/ClientSession.h"
#include "ClientCore/Network/KXBIN/KXBINConnectionManager.h"
#include "ClientCore/Network/NetworkManager.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameFactory.h"
#include "ClientSessionFuzzSupport.h"
#include "EngineCore/Kernel/Kernel.h"

using namespace Nalvora::ClientCore;
using namespace Nalvora::EngineCore;

namespace {

uint32_t calls = 0;

void CountHook(uint8_t count, const void* arguments, void*) {
    const Q3VX::AIVariable* values = static_cast<const Q3VX::AIVariable*>(arguments);
    for (uint8_t i = 0; i < count; ++i) {
        if (values[i].GetType() == Q3VX::AIVariable::kTypeString) calls += values[i].GetStringValue()[0];
    }
    ++calls;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    StartClientSessionWorld();
    g_world.session->InstallEventHook("M", "onPing", &CountHook, nullptr);
    g_world.session->InstallEventHook("A", "", &CountHook, nullptr);
    KXBINConnectionManager* kxbin = g_world.network->GetKXBINConnectionManager();
    kxbin->CreateLocalConnections();
    kxbin->SetUserRequest(kxbin->GetClientConnection(), 9);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 0x20000) return 0;
    Kernel::GetInstance()->GetNetworkState()->status = size % 2 == 0 ? Kernel::kNetworkStatusAuthenticated
                                                                     : Kernel::kNetworkStatusNone;
    CommandBuffer message;
    message.AddData(static_cast<uint32_t>(size), data);
    g_world.session->OnAIMessage(message);
    return 0;
}
