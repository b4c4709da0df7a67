// The script package "video": its singleton, over the shared tables that hold only their end entries.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Video.h"

namespace Nalvora {
namespace EngineCore {

AIScriptAPI_Video::AIScriptAPI_Video()
    : StaticScriptAPIPackage("video", kScriptAPINoFunctions, kScriptAPINoConstants) {}

AIScriptAPI_Video& AIScriptAPI_Video::GetInstance() {
    static AIScriptAPI_Video instance;
    return instance;
}

}  // namespace EngineCore
}  // namespace Nalvora
