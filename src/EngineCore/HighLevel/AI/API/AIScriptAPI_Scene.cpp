// The script package "scene": its singleton, over the shared tables that hold only their end entries.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Scene.h"

namespace Nalvora {
namespace EngineCore {

AIScriptAPI_Scene::AIScriptAPI_Scene()
    : StaticScriptAPIPackage("scene", kScriptAPINoFunctions, kScriptAPINoConstants) {}

AIScriptAPI_Scene& AIScriptAPI_Scene::GetInstance() {
    static AIScriptAPI_Scene instance;
    return instance;
}

}  // namespace EngineCore
}  // namespace Nalvora
