// The script package "projector": its singleton, over the shared tables that hold only their end entries.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Projector.h"

namespace Nalvora {
namespace EngineCore {

AIScriptAPI_Projector::AIScriptAPI_Projector()
    : StaticScriptAPIPackage("projector", kScriptAPINoFunctions, kScriptAPINoConstants) {}

AIScriptAPI_Projector& AIScriptAPI_Projector::GetInstance() {
    static AIScriptAPI_Projector instance;
    return instance;
}

}  // namespace EngineCore
}  // namespace Nalvora
