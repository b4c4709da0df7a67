// The script package "object": its singleton, over the shared tables that hold only their end entries.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Object.h"

namespace Nalvora {
namespace EngineCore {

AIScriptAPI_Object::AIScriptAPI_Object()
    : StaticScriptAPIPackage("object", kScriptAPINoFunctions, kScriptAPINoConstants) {}

AIScriptAPI_Object& AIScriptAPI_Object::GetInstance() {
    static AIScriptAPI_Object instance;
    return instance;
}

}  // namespace EngineCore
}  // namespace Nalvora
