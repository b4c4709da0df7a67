// The script package "group": its singleton, over the shared tables that hold only their end entries.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Group.h"

namespace Nalvora {
namespace EngineCore {

AIScriptAPI_Group::AIScriptAPI_Group()
    : StaticScriptAPIPackage("group", kScriptAPINoFunctions, kScriptAPINoConstants) {}

AIScriptAPI_Group& AIScriptAPI_Group::GetInstance() {
    static AIScriptAPI_Group instance;
    return instance;
}

}  // namespace EngineCore
}  // namespace Nalvora
