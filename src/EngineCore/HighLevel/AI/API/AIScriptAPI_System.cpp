// The script package "system": its singleton, over the shared tables that hold only their end entries.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_System.h"

namespace Nalvora {
namespace EngineCore {

AIScriptAPI_System::AIScriptAPI_System()
    : StaticScriptAPIPackage("system", kScriptAPINoFunctions, kScriptAPINoConstants) {}

AIScriptAPI_System& AIScriptAPI_System::GetInstance() {
    static AIScriptAPI_System instance;
    return instance;
}

}  // namespace EngineCore
}  // namespace Nalvora
