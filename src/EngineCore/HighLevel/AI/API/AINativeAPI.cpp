// The native function table's registration entry.
#include "EngineCore/HighLevel/AI/API/AINativeAPI.h"

namespace Nalvora {
namespace EngineCore {

AINativeAPI::AINativeAPI() {
    for (uint32_t i = 0; i < kFunctionCount; ++i) m_functions[i] = nullptr;
}

void AINativeAPI::SetFunction(uint32_t /*identifier*/, Q3VX::AINativeFunction /*function*/) {
    // The identifier table arrives with the native functions; until then no identifier selects a slot.
}

}  // namespace EngineCore
}  // namespace Nalvora
