// The script package "sfx": its singleton, over the shared tables that hold only their end entries.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Sfx.h"

namespace Nalvora {
namespace EngineCore {

AIScriptAPI_Sfx::AIScriptAPI_Sfx() : StaticScriptAPIPackage("sfx", kScriptAPINoFunctions, kScriptAPINoConstants) {}

AIScriptAPI_Sfx& AIScriptAPI_Sfx::GetInstance() {
    static AIScriptAPI_Sfx instance;
    return instance;
}

}  // namespace EngineCore
}  // namespace Nalvora
