// The script package "input": its singleton, over the shared tables that hold only their end entries.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Input.h"

namespace Nalvora {
namespace EngineCore {

AIScriptAPI_Input::AIScriptAPI_Input()
    : StaticScriptAPIPackage("input", kScriptAPINoFunctions, kScriptAPINoConstants) {}

AIScriptAPI_Input& AIScriptAPI_Input::GetInstance() {
    static AIScriptAPI_Input instance;
    return instance;
}

}  // namespace EngineCore
}  // namespace Nalvora
