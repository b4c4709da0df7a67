// The script package "light": its singleton, over the shared tables that hold only their end entries.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Light.h"

namespace Nalvora {
namespace EngineCore {

AIScriptAPI_Light::AIScriptAPI_Light()
    : StaticScriptAPIPackage("light", kScriptAPINoFunctions, kScriptAPINoConstants) {}

AIScriptAPI_Light& AIScriptAPI_Light::GetInstance() {
    static AIScriptAPI_Light instance;
    return instance;
}

}  // namespace EngineCore
}  // namespace Nalvora
