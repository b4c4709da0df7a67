// The engine's list of script packages.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"

namespace Nalvora {
namespace EngineCore {

// No package is built yet: the list starts empty (ai comes first once it exists).
AIScriptAPI::AIScriptAPI() {}

}  // namespace EngineCore
}  // namespace Nalvora
