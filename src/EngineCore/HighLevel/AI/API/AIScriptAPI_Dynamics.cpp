// The script package "dynamics": its singleton, over the shared tables that hold only their end entries.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Dynamics.h"

namespace Nalvora {
namespace EngineCore {

AIScriptAPI_Dynamics::AIScriptAPI_Dynamics()
    : StaticScriptAPIPackage("dynamics", kScriptAPINoFunctions, kScriptAPINoConstants) {}

AIScriptAPI_Dynamics& AIScriptAPI_Dynamics::GetInstance() {
    static AIScriptAPI_Dynamics instance;
    return instance;
}

}  // namespace EngineCore
}  // namespace Nalvora
