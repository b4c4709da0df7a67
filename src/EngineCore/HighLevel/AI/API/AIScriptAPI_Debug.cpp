// The script package "debug": its singleton, over the shared tables that hold only their end entries.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Debug.h"

namespace Nalvora {
namespace EngineCore {

AIScriptAPI_Debug::AIScriptAPI_Debug()
    : StaticScriptAPIPackage("debug", kScriptAPINoFunctions, kScriptAPINoConstants) {}

AIScriptAPI_Debug& AIScriptAPI_Debug::GetInstance() {
    static AIScriptAPI_Debug instance;
    return instance;
}

}  // namespace EngineCore
}  // namespace Nalvora
