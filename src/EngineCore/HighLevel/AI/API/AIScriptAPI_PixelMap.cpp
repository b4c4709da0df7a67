// The script package "pixelmap": its singleton, over the shared tables that hold only their end entries.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_PixelMap.h"

namespace Nalvora {
namespace EngineCore {

AIScriptAPI_PixelMap::AIScriptAPI_PixelMap()
    : StaticScriptAPIPackage("pixelmap", kScriptAPINoFunctions, kScriptAPINoConstants) {}

AIScriptAPI_PixelMap& AIScriptAPI_PixelMap::GetInstance() {
    static AIScriptAPI_PixelMap instance;
    return instance;
}

}  // namespace EngineCore
}  // namespace Nalvora
