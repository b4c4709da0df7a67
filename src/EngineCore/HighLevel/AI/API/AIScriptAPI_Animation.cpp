// The script package "animation": its singleton, over the shared tables that hold only their end entries.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Animation.h"

namespace Nalvora {
namespace EngineCore {

AIScriptAPI_Animation::AIScriptAPI_Animation()
    : StaticScriptAPIPackage("animation", kScriptAPINoFunctions, kScriptAPINoConstants) {}

AIScriptAPI_Animation& AIScriptAPI_Animation::GetInstance() {
    static AIScriptAPI_Animation instance;
    return instance;
}

}  // namespace EngineCore
}  // namespace Nalvora
