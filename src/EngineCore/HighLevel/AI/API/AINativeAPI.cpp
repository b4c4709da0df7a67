// The native function table, its registration and the process-wide current table.
#include "EngineCore/HighLevel/AI/API/AINativeAPI.h"

#include "EngineCore/LowLevel/Core/Base/Log.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// One engine native function with its fixed identifier.
struct NativeFunctionEntry {
    uint32_t identifier;
    Q3VX::AINativeFunction function;
};

// The engine's native functions, in registration order. They arrive with the script packages they mirror;
// the end entry (identifier 0, no function) is not counted.
const NativeFunctionEntry kNativeFunctions[] = {
    {0, nullptr},
};
constexpr uint32_t kNativeFunctionCount = sizeof(kNativeFunctions) / sizeof(kNativeFunctions[0]) - 1;

AINativeAPI* g_current = nullptr;

}  // namespace

AINativeAPI::AINativeAPI() {
    for (uint32_t i = 0; i < kFunctionCount; ++i) m_functions[i] = nullptr;
}

AINativeAPI::~AINativeAPI() {
    if (g_current == this) g_current = nullptr;
}

bool AINativeAPI::RegisterFunctions(Q3VX::AIEngineAPI* api) {
    if (api == nullptr) return false;
    for (uint32_t i = 0; i < kNativeFunctionCount; ++i) {
        api->SetFunction(kNativeFunctions[i].identifier, kNativeFunctions[i].function);
    }
    Log::MessageF(kLogCategoryDebug, "Registered %d native API functions", static_cast<int>(kNativeFunctionCount));
    return true;
}

uint32_t AINativeAPI::GetRegisteredFunctionCount() { return kNativeFunctionCount; }

AINativeAPI* AINativeAPI::GetCurrent() { return g_current; }

void AINativeAPI::SetCurrent(AINativeAPI* api) { g_current = api; }

void AINativeAPI::SetFunction(uint32_t /*identifier*/, Q3VX::AINativeFunction /*function*/) {
    // The identifier table arrives with the native functions; until then no identifier selects a slot.
}

}  // namespace EngineCore
}  // namespace Nalvora
