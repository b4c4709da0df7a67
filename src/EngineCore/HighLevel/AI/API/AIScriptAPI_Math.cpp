// The script package "math": its singleton, over the shared tables that hold only their end entries.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Math.h"

namespace Nalvora {
namespace EngineCore {

AIScriptAPI_Math::AIScriptAPI_Math() : StaticScriptAPIPackage("math", kScriptAPINoFunctions, kScriptAPINoConstants) {}

AIScriptAPI_Math& AIScriptAPI_Math::GetInstance() {
    static AIScriptAPI_Math instance;
    return instance;
}

}  // namespace EngineCore
}  // namespace Nalvora
