// The script API's package list.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"

namespace Nalvora {
namespace EngineCore {

// No package is built yet: the list starts empty.
AIScriptAPI::AIScriptAPI() {}

AIScriptAPI::~AIScriptAPI() { m_packages.Clear(); }

}  // namespace EngineCore
}  // namespace Nalvora
