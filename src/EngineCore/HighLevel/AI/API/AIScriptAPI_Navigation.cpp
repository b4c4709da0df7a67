// The script package "navigation": its singleton, over the shared tables that hold only their end entries.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Navigation.h"

namespace Nalvora {
namespace EngineCore {

AIScriptAPI_Navigation::AIScriptAPI_Navigation()
    : StaticScriptAPIPackage("navigation", kScriptAPINoFunctions, kScriptAPINoConstants) {}

AIScriptAPI_Navigation& AIScriptAPI_Navigation::GetInstance() {
    static AIScriptAPI_Navigation instance;
    return instance;
}

}  // namespace EngineCore
}  // namespace Nalvora
