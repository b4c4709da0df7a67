// The script package "shape": its singleton, over the shared tables that hold only their end entries.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Shape.h"

namespace Nalvora {
namespace EngineCore {

AIScriptAPI_Shape::AIScriptAPI_Shape()
    : StaticScriptAPIPackage("shape", kScriptAPINoFunctions, kScriptAPINoConstants) {}

AIScriptAPI_Shape& AIScriptAPI_Shape::GetInstance() {
    static AIScriptAPI_Shape instance;
    return instance;
}

}  // namespace EngineCore
}  // namespace Nalvora
