// The script host's registrations and frame step.
#include "EngineCore/HighLevel/AI/AIEngine.h"

namespace Nalvora {
namespace EngineCore {

bool AIEngine::RegisterScriptAPI(AIScriptAPI* api) {
    if (api == nullptr) return false;
    m_scriptAPI = api;
    return true;
}

void AIEngine::CollectGarbage(bool /*forced*/) {
    // No interpreter runs yet, so there is nothing to collect; the step is counted.
    ++m_collectCount;
}

}  // namespace EngineCore
}  // namespace Nalvora
