// The script package "camera": its singleton, over the shared tables that hold only their end entries.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Camera.h"

namespace Nalvora {
namespace EngineCore {

AIScriptAPI_Camera::AIScriptAPI_Camera()
    : StaticScriptAPIPackage("camera", kScriptAPINoFunctions, kScriptAPINoConstants) {}

AIScriptAPI_Camera& AIScriptAPI_Camera::GetInstance() {
    static AIScriptAPI_Camera instance;
    return instance;
}

}  // namespace EngineCore
}  // namespace Nalvora
