// The script package "collider": its singleton, over the shared tables that hold only their end entries.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Collider.h"

namespace Nalvora {
namespace EngineCore {

AIScriptAPI_Collider::AIScriptAPI_Collider()
    : StaticScriptAPIPackage("collider", kScriptAPINoFunctions, kScriptAPINoConstants) {}

AIScriptAPI_Collider& AIScriptAPI_Collider::GetInstance() {
    static AIScriptAPI_Collider instance;
    return instance;
}

}  // namespace EngineCore
}  // namespace Nalvora
