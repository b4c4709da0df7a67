// The script package "string": its singleton, over the shared tables that hold only their end entries.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_String.h"

namespace Nalvora {
namespace EngineCore {

AIScriptAPI_String::AIScriptAPI_String()
    : StaticScriptAPIPackage("string", kScriptAPINoFunctions, kScriptAPINoConstants) {}

AIScriptAPI_String& AIScriptAPI_String::GetInstance() {
    static AIScriptAPI_String instance;
    return instance;
}

}  // namespace EngineCore
}  // namespace Nalvora
